/*
 * Computes CRC-32 sums over a file while leaving given byte ranges out, and uses them to check a
 * bundle or a Windows program against a stored checksum. Files are reached through a ReadAt
 * callback, so the same loop, Crc32OfFile, serves both checks. For a program, FindPeCheckLayout
 * first finds the stored value in the resource tree and the header fields to skip, then
 * PeCheckPasses sums the rest. PieceCrcs lets other threads reuse the sums of a running check: the
 * check hands over pieces in file order, readers wait for them, and End must follow the last one.
 */
#include "bundle/resource_check.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bundle/bundle_format.h"
#include "platform/crc32.h"
#include "platform/little_endian.h"
#include "platform/resources.h"

namespace tovik::bundle {

using platform::Crc32;
using platform::GetLe;
using platform::GetLe16;
using platform::GetLe32;
using platform::kLanguageJapanese;
using platform::PutLe;
using platform::PutLe32;
namespace {

constexpr char kTag[] = "TOVIKCHK";
constexpr uint32_t kPeCheckFormat = 2;

constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kHighBit = 0x80000000u;
// Signing aligns the certificate table to 8 bytes with zeros before it.
constexpr uint64_t kCertificateAlignment = 8;

// The resource tree of a program, walked to one resource.
class TreeWalk {
 public:
  // Keeps a reference to read, so the callback must outlive the walk.
  TreeWalk(const ReadAt& read, uint64_t root) : read_(read), root_(root) {}

  // The target of the entry of the directory at offset (from the tree's
  // start) whose name field matches; false when there is none.
  bool Entry(uint32_t directory, const std::function<bool(uint32_t)>& matches, uint32_t* target) {
    char head[16];
    if (!read_(root_ + directory, head, sizeof head)) return false;
    // Named entries are counted at byte 12 and numbered ones at 14; both kinds follow the header
    // in one array of 8-byte entries.
    const size_t count = size_t{GetLe16(head + 12)} + GetLe16(head + 14);
    std::string entries(8 * count, '\0');
    if (!read_(root_ + directory + 16, entries.data(), entries.size())) return false;
    for (size_t i = 0; i < count; ++i) {
      if (matches(GetLe32(entries.data() + 8 * i))) {
        *target = GetLe32(entries.data() + 8 * i + 4);
        return true;
      }
    }
    return false;
  }

  // Whether a name field names the ASCII name, compared as Windows compares
  // resource names, without regard to case.
  bool Named(uint32_t field, std::string_view name) {
    // A set high bit means that the other bits are the offset of a length-prefixed UTF-16 string
    // from the tree's start; a clear one means a number, which has no name to compare.
    if ((field & kHighBit) == 0) return false;
    char length[2];
    if (!read_(root_ + (field & ~kHighBit), length, 2) || GetLe16(length) != name.size()) {
      return false;
    }
    std::string units(2 * name.size(), '\0');
    if (!read_(root_ + (field & ~kHighBit) + 2, units.data(), units.size())) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      uint16_t c = GetLe16(units.data() + 2 * i);
      // Only the file's letters are folded, so the name passed in must be in upper case already.
      if (c >= 'a' && c <= 'z') c = static_cast<uint16_t>(c - 32);
      if (c != static_cast<unsigned char>(name[i])) return false;
    }
    return true;
  }

 private:
  const ReadAt& read_;
  uint64_t root_;
};

}  // namespace

// The callback refers to file, which must stay alive, and moves its position with each read.
ReadAt ReadAtOf(File& file) {
  return [&file](uint64_t offset, char* out, size_t size) {
    file.Seek(offset);
    return file.Read(out, size) == size;
  };
}

// Continues crc over data, whose first byte lies at offset at in the file. Hole bytes are left
// out, not counted as zeros, and the holes must be sorted by offset, since one pass goes over
// them. With at 100, size 50 and a hole of 4 bytes at 110, it sums 100 to 109 and then 114 to 149.
uint32_t Crc32Skipping(const char* data, size_t size, uint64_t at,
                       const std::vector<ByteSpan>& holes, uint32_t crc) {
  const uint64_t end = at + size;
  uint64_t from = at;
  for (const ByteSpan& hole : holes) {
    const uint64_t holeEnd = hole.offset + hole.size;
    if (hole.size == 0 || holeEnd <= from || hole.offset >= end) continue;
    if (hole.offset > from) crc = Crc32(data + (from - at), hole.offset - from, crc);
    // The end of the hole is capped at the end of data, so a hole that runs on into the next piece
    // leaves nothing to sum here.
    from = std::min(holeEnd, end);
  }
  if (from < end) crc = Crc32(data + (from - at), end - from, crc);
  return crc;
}

PieceCrcs::PieceCrcs(ReadAt read, uint64_t length)
    : read_(std::move(read)),
      length_(length),
      crcs_(static_cast<size_t>((length + kCheckPiece - 1) / kCheckPiece)),
      kept_(crcs_.size()) {}

void PieceCrcs::Took(size_t index, uint32_t crc, bool kept) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pieces count only in order: a repeated, skipped or out-of-range index is dropped, so count_
    // is also the next index expected.
    if (index >= crcs_.size() || index != count_) return;
    crcs_[index] = crc;
    kept_[index] = kept;
    count_ = index + 1;
  }
  taken_.notify_all();
}

// Wakes the readers waiting for pieces that will not come. Without this call after a check that
// stopped early, Wait would block forever.
void PieceCrcs::End() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  taken_.notify_all();
}

bool PieceCrcs::Wait(size_t index, uint32_t* crc) {
  std::unique_lock<std::mutex> lock(mutex_);
  taken_.wait(lock, [&] { return count_ > index || ended_; });
  // A piece taken before End can still be used; false tells the caller to read the bytes itself.
  if (count_ <= index || !kept_[index]) return false;
  *crc = crcs_[index];
  return true;
}

// Extends *crc as if the bytes at offset followed those already summed; on a failed read *crc
// keeps its value.
bool PieceCrcs::ReadCrc(uint64_t offset, uint64_t size, uint32_t* crc) {
  uint32_t read = 0;
  if (!Crc32OfFile([this, offset](uint64_t at, char* out,
                                  size_t count) { return read_(offset + at, out, count); },
                   size, {}, nullptr, &read))
    return false;
  *crc = platform::Crc32Combine(*crc, read, size);
  return true;
}

bool PieceCrcs::CrcOf(uint64_t offset, uint64_t size, uint32_t* crc) {
  // Compares by subtraction, since offset + size could overflow.
  if (offset > length_ || length_ - offset < size) return false;
  // The whole pieces inside the bytes come from the check; the bytes before
  // the first and after the last, and any piece that it did not keep, are
  // read here.
  const uint64_t end = offset + size;
  // Rounds the start up and the end down to whole pieces. With a piece of P bytes, offset P/2 and
  // size 3P, first is 1 and last is 3: P/2 to P is read, pieces 1 and 2 are reused, and 3P to 3.5P
  // is read.
  const uint64_t first = (offset + kCheckPiece - 1) / kCheckPiece;
  const uint64_t last = end / kCheckPiece;
  uint32_t sum = 0;
  if (first >= last) {
    if (!ReadCrc(offset, size, &sum)) return false;
    *crc = sum;
    return true;
  }
  if (!ReadCrc(offset, first * kCheckPiece - offset, &sum)) return false;
  for (uint64_t i = first; i < last; ++i) {
    uint32_t piece = 0;
    // This can block until the check reaches the piece, so the thread that runs the check must not
    // ask for pieces it has yet to take.
    if (Wait(static_cast<size_t>(i), &piece)) {
      sum = platform::Crc32Combine(sum, piece, kCheckPiece);
    } else if (!ReadCrc(i * kCheckPiece, kCheckPiece, &sum)) {
      return false;
    }
  }
  if (!ReadCrc(last * kCheckPiece, end - last * kCheckPiece, &sum)) return false;
  *crc = sum;
  return true;
}

// Reads in steps of kCheckPiece from offset 0, so at / kCheckPiece is the piece's index. On a stop
// or a failed read it returns false and leaves *crc untouched; it does not call End on pieces.
bool Crc32OfFile(const ReadAt& read, uint64_t length, const std::vector<ByteSpan>& holes,
                 const std::atomic<bool>* stop, uint32_t* crc, PieceCrcs* pieces) {
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kCheckPiece);
  uint32_t sum = 0;
  for (uint64_t at = 0; at < length;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length - at, kCheckPiece));
    if ((stop != nullptr && *stop) || !read(at, buffer.get(), want)) return false;
    if (pieces == nullptr) {
      sum = Crc32Skipping(buffer.get(), want, at, holes, sum);
      at += want;
      continue;
    }
    // A piece that holds no hole is taken whole, and kept for those who copy it.
    const bool whole = std::none_of(holes.begin(), holes.end(), [&](const ByteSpan& hole) {
      return hole.size != 0 && hole.offset < at + want && hole.offset + hole.size > at;
    });
    if (whole) {
      // Summed from zero, not continued from sum, so that the piece's CRC can be combined after
      // other bytes too.
      const uint32_t piece = Crc32(buffer.get(), want);
      sum = platform::Crc32Combine(sum, piece, want);
      pieces->Took(static_cast<size_t>(at / kCheckPiece), piece, true);
    } else {
      sum = Crc32Skipping(buffer.get(), want, at, holes, sum);
      // A piece with a hole is still reported, as not kept, because Took would refuse the later
      // indexes if this one were missing.
      pieces->Took(static_cast<size_t>(at / kCheckPiece), 0, false);
    }
    at += want;
  }
  *crc = sum;
  return true;
}

void CheckCrc::Add(const char* data, size_t size) {
  // length_ is the file offset of the next byte, which places the holes, so data must be added in
  // file order.
  crc_ = Crc32Skipping(data, size, length_, holes_, crc_);
  length_ += size;
}

// Joins a CRC computed elsewhere without looking at the holes, so the counted bytes must contain
// none.
void CheckCrc::AddCounted(uint32_t crc, uint64_t size) {
  crc_ = platform::Crc32Combine(crc_, crc, size);
  length_ += size;
}

BundleCoverage BundleCheckCoverage(uint32_t version, uint64_t bodyStart, uint64_t length) {
  // Needs length to be at least kBundleTrailerSize, or the unsigned subtraction wraps.
  const uint64_t trailerStart = length - kBundleTrailerSize;
  if (version == kBundleFirstVersion) return {bodyStart, trailerStart, {}};
  return {0, length, {{trailerStart + 8, 4}}};
}

// Crc32OfFile counts from coverage.start, so holes must be relative to it as well;
// BundleCheckCoverage gives holes only with a start of 0.
bool BundleCheckPasses(const ReadAt& read, const BundleCoverage& coverage, uint32_t crc,
                       const std::atomic<bool>* stop, PieceCrcs* pieces) {
  uint32_t found = 0;
  // The pieces count from the file's start, so only a check from there keeps them.
  return Crc32OfFile([&](uint64_t at, char* out,
                         size_t size) { return read(coverage.start + at, out, size); },
                     coverage.end - coverage.start, coverage.holes, stop, &found,
                     coverage.start == 0 ? pieces : nullptr) &&
         found == crc;
}

// Lays out the tag in bytes 0 to 7, the format at 8, the CRC at 12 and the covered length at 16,
// little-endian; PeCheckPasses reads these same offsets.
std::string MakePeCheckValue(uint64_t coveredLength, uint32_t crc) {
  std::string value(kTag);
  PutLe32(&value, kPeCheckFormat);
  PutLe32(&value, crc);
  PutLe(&value, coveredLength, 8);
  return value;
}

std::vector<ByteSpan> PeCheckLayout::Holes() const {
  std::vector<ByteSpan> holes;
  for (const ByteSpan& span : {value, checksum, securityEntry, certificates}) {
    if (span.size != 0) holes.push_back(span);
  }
  // Crc32Skipping needs the holes in file order, which the order of the fields does not promise.
  std::sort(holes.begin(), holes.end(),
            [](const ByteSpan& a, const ByteSpan& b) { return a.offset < b.offset; });
  return holes;
}

bool FindPeCheckLayout(const ReadAt& read, PeCheckLayout* layout) {
  *layout = PeCheckLayout();
  char dos[64];
  if (!read(0, dos, sizeof dos) || !BeginsAsWindowsProgram({dos, 2})) return false;
  const uint64_t pe = GetLe32(dos + 0x3C);
  char coff[24];
  if (!read(pe, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0) return false;
  const size_t sectionCount = GetLe16(coff + 6);
  const size_t optionalSize = GetLe16(coff + 20);
  const uint64_t optional = pe + sizeof coff;
  std::string header(optionalSize, '\0');
  if (optionalSize < 2 || !read(optional, header.data(), header.size())) return false;
  const uint16_t magic = GetLe16(header.data());
  const size_t directories = magic == kMagicPe32Plus ? 112 : magic == kMagicPe32 ? 96 : 0;
  if (directories == 0 || optionalSize < directories) return false;
  // Caps the declared count by what the header has room for, so the entries read below lie inside
  // it. A PE32+ header of 240 bytes has room for (240 - 112) / 8 = 16.
  const uint64_t directoryCount = std::min<uint64_t>(GetLe32(header.data() + directories - 4),
                                                     (optionalSize - directories) / 8);
  constexpr int kResource = 2, kSecurity = 4;
  if (directoryCount <= kResource) return false;
  layout->checksum = {optional + 64, 4};
  if (directoryCount > kSecurity) {
    const char* security = header.data() + directories + 8 * kSecurity;
    layout->securityEntry = {optional + directories + 8 * kSecurity, 8};
    // Unlike the other directories, this one holds a file offset, not a virtual address, so it
    // needs no mapping.
    layout->certificates = {GetLe32(security), GetLe32(security + 4)};
  }

  std::string table(kSectionHeaderSize * sectionCount, '\0');
  if (!read(optional + optionalSize, table.data(), table.size())) return false;
  // Maps a virtual address to a file offset if size bytes from there lie in one section's file
  // data. With a section at 0x2000, raw size 0x600 and file offset 0x800, address 0x2010 gives
  // 0x810.
  auto fileOffset = [&](uint64_t rva, uint64_t size, uint64_t* offset) {
    for (size_t i = 0; i < sectionCount; ++i) {
      const char* s = table.data() + kSectionHeaderSize * i;
      const uint64_t address = GetLe32(s + 12), rawSize = GetLe32(s + 16);
      if (rva >= address && rva - address <= rawSize && rawSize - (rva - address) >= size) {
        *offset = GetLe32(s + 20) + (rva - address);
        return true;
      }
    }
    return false;
  };
  uint64_t root = 0;
  if (!fileOffset(GetLe32(header.data() + directories + 8 * kResource), 16, &root)) return false;

  TreeWalk tree(read, root);
  uint32_t names = 0, languages = 0, data = 0;
  // The levels are type, number and language. The high bit of a target marks a subdirectory, so
  // the first two must have it and the last, a data entry, must not.
  if (!tree.Entry(
          0, [&](uint32_t field) { return tree.Named(field, "BIN"); }, &names) ||
      (names & kHighBit) == 0 ||
      !tree.Entry(
          names & ~kHighBit, [](uint32_t field) { return field == kResourceCheckNumber; },
          &languages) ||
      (languages & kHighBit) == 0 ||
      !tree.Entry(
          languages & ~kHighBit, [](uint32_t field) { return field == kLanguageJapanese; },
          &data) ||
      (data & kHighBit) != 0) {
    return false;
  }
  char entry[8];
  if (!read(root + data, entry, sizeof entry)) return false;
  layout->value.size = GetLe32(entry + 4);
  // The data entry holds a virtual address, not an offset in the tree, so it goes through the
  // section table again.
  return fileOffset(GetLe32(entry), layout->value.size, &layout->value.offset);
}

bool PeCheckPasses(const ReadAt& read, uint64_t length) {
  PeCheckLayout layout;
  if (!FindPeCheckLayout(read, &layout) || layout.value.size != kPeCheckValueSize) return false;
  char value[kPeCheckValueSize];
  if (!read(layout.value.offset, value, sizeof value) ||
      std::memcmp(value, kTag, sizeof kTag - 1) != 0 || GetLe32(value + 8) != kPeCheckFormat) {
    return false;
  }
  const uint32_t expected = GetLe32(value + 12);
  const uint64_t covered = GetLe(value + 16, 8);
  if (covered > length) return false;
  const ByteSpan& signature = layout.certificates;
  // Without a signature the covered length must be the whole file, so anything appended fails the
  // check.
  if (signature.size == 0) {
    if (covered != length) return false;
  } else {
    // Signing appends the table at the end, aligned with zeros.
    if (signature.offset < covered || signature.offset - covered >= kCertificateAlignment ||
        signature.offset > length || length - signature.offset != signature.size) {
      return false;
    }
    // The padding lies past the covered bytes and the CRC does not see it, so it is checked here.
    // With 1003 covered bytes and the table at 1008, five zeros are expected.
    char padding[kCertificateAlignment] = {};
    const size_t padded = static_cast<size_t>(signature.offset - covered);
    if (!read(covered, padding, padded)) return false;
    for (size_t i = 0; i < padded; ++i) {
      if (padding[i] != 0) return false;
    }
  }
  uint32_t crc = 0;
  // Signing rewrites the header checksum and the security entry, both holes, so a program signed
  // after its value was made still matches.
  return Crc32OfFile(read, covered, layout.Holes(), nullptr, &crc) && crc == expected;
}

}  // namespace tovik::bundle
