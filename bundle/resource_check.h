// The check value of an installer file: a CRC-32 of every byte of the file
// but the value itself and what signing the program changes, so that an
// installer whose download was damaged anywhere (its code, its texts, its
// dialogs, its add-on) is known as damaged before it writes anything.
//
// A Linux installer keeps the value in its bundle's trailer
// (docs/resource-bundle.md), which leaves out only the value's own 4 bytes. A
// Windows installer keeps it as its resource "BIN" 155, which leaves out the
// value, the optional header's CheckSum, the security directory's entry and
// the certificate table that it points at: the parts that an Authenticode
// signature writes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/crc32.h"
#include "platform/file.h"
#include "resources/resource_ids.h"

namespace tovik::bundle {

// True when bytes begin as every Windows program does: with the DOS header's
// "MZ".
inline bool BeginsAsWindowsProgram(std::string_view bytes) { return bytes.substr(0, 2) == "MZ"; }

using platform::File;

inline constexpr uint16_t kResourceCheckNumber = TOVIK_BIN_RESOURCE_CHECK;

// size bytes of a file from offset.
struct ByteSpan {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Reads size bytes at offset of the file being checked into out; false when
// they are not all there.
using ReadAt = std::function<bool(uint64_t offset, char* out, size_t size)>;

// A ReadAt over an open file; errors of reading throw FileError.
ReadAt ReadAtOf(File& file);

// The CRC-32 of the size bytes at data, which lie at offset at of the file,
// continuing from crc and leaving out the bytes of the holes.
uint32_t Crc32Skipping(const char* data, size_t size, uint64_t at,
                       const std::vector<ByteSpan>& holes, uint32_t crc);

// The CRC-32s of the pieces of a file that a check has read, kept for
// whoever copies those bytes without reading them: piece i holds the bytes
// from i * kCheckPiece. A piece that holds a hole is not kept. The check
// runs on its own thread; CrcOf, on another, waits for the pieces it needs
// and reads the rest through read (which no other thread uses).
inline constexpr size_t kCheckPiece = 1024 * 1024;
class PieceCrcs : public platform::RangeCrcs {
 public:
  PieceCrcs(ReadAt read, uint64_t length);
  // Piece index, of size bytes, has the CRC-32 crc; the pieces come in order.
  void Took(size_t index, uint32_t crc, bool kept);
  // The check has ended: no piece comes after those taken.
  void End();
  bool CrcOf(uint64_t offset, uint64_t size, uint32_t* crc) override;

 private:
  // Waits until piece index is taken or the check has ended; whether it was kept.
  bool Wait(size_t index, uint32_t* crc);
  bool ReadCrc(uint64_t offset, uint64_t size, uint32_t* crc);

  ReadAt read_;
  uint64_t length_;
  std::vector<uint32_t> crcs_;
  std::vector<char> kept_;
  std::mutex mutex_;
  std::condition_variable taken_;
  size_t count_ = 0;  // pieces taken
  bool ended_ = false;
};

// The CRC-32 of the file's first length bytes without the holes, read a piece
// at a time in the same small memory whatever the length. False when the file
// ends before them, or once stop (when given) is set. pieces, when given, is
// told each piece's CRC-32 and the end.
[[nodiscard]] bool Crc32OfFile(const ReadAt& read, uint64_t length,
                               const std::vector<ByteSpan>& holes, const std::atomic<bool>* stop,
                               uint32_t* crc, PieceCrcs* pieces = nullptr);

// The CRC-32 of a check, computed a piece at a time in the order of the file
// as it is written, leaving out the holes; a piece whose CRC-32 is already
// known (an archive, counted when it was read) is added by that CRC-32.
class CheckCrc {
 public:
  explicit CheckCrc(std::vector<ByteSpan> holes = {}) : holes_(std::move(holes)) {}
  void Add(const char* data, size_t size);
  // size bytes whose CRC-32 is crc; they must hold no hole.
  void AddCounted(uint32_t crc, uint64_t size);
  uint32_t crc() const { return crc_; }
  uint64_t length() const { return length_; }

 private:
  std::vector<ByteSpan> holes_;
  uint32_t crc_ = 0;
  uint64_t length_ = 0;
};

// --- Linux programs -------------------------------------------------------

// What the checksum in a bundle's trailer covers of the file of length bytes
// whose body starts at bodyStart: in this format (kBundleVersion) every byte
// of the file but the checksum's own 4; in the first one, the body alone.
struct BundleCoverage {
  uint64_t start = 0, end = 0;
  std::vector<ByteSpan> holes;
};
BundleCoverage BundleCheckCoverage(uint32_t version, uint64_t bodyStart, uint64_t length);

// True when the covered bytes of the file have the CRC-32 crc, read a piece
// at a time; false once stop (when given) is set. Errors of reading throw
// FileError.
[[nodiscard]] bool BundleCheckPasses(const ReadAt& read, const BundleCoverage& coverage,
                                     uint32_t crc, const std::atomic<bool>* stop,
                                     PieceCrcs* pieces = nullptr);

// --- Windows programs -----------------------------------------------------

// The value in "BIN" 155: the tag "TOVIKCHK", the format (2) in 4 bytes, the
// CRC-32 in 4 and the number of bytes it covers in 8, little endian.
inline constexpr size_t kPeCheckValueSize = 24;
std::string MakePeCheckValue(uint64_t coveredLength, uint32_t crc);

// Where the parts of a Windows program lie that its check leaves out.
struct PeCheckLayout {
  ByteSpan value;          // "BIN" 155 in Japanese
  ByteSpan checksum;       // the optional header's CheckSum
  ByteSpan securityEntry;  // the security directory's entry; empty without one
  ByteSpan certificates;   // the table that it points at; empty when unsigned

  // All of them that are not empty, in the order of the file.
  std::vector<ByteSpan> Holes() const;
};

// Finds the layout through the program's headers, section table and resource
// tree, every offset checked against what read can give. False for anything
// that is not a PE image carrying "BIN" 155 in Japanese in a section's data.
[[nodiscard]] bool FindPeCheckLayout(const ReadAt& read, PeCheckLayout* layout);

// True when the Windows program of length bytes carries a check value that
// matches it: the bytes it covers are the file's first ones, and only a
// signature follows them (after the fewer than 8 zero bytes that align it).
[[nodiscard]] bool PeCheckPasses(const ReadAt& read, uint64_t length);

}  // namespace tovik::bundle
