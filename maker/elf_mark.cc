/*
 * Walks from the ELF header to the program header table and on to the note segments, stopping at
 * the first that holds the mark. Each part is read into a string, from which Fields decodes
 * numbers in the file's byte order. Fields checks no bounds, so lengths must be compared before it
 * is used.
 */
#include "maker/elf_mark.h"

#include <algorithm>
#include <cstring>

#include "maker/pe_bytes.h"
#include "resources/installer_mark.h"

namespace tovik::maker {
namespace {

using pe::AlignUp;
using pe::Fail;

constexpr uint32_t kSegmentNote = 4;
// The program headers and the note segments that are read at most: a real
// program has a dozen headers and notes of a few hundred bytes.
constexpr uint64_t kMaxHeaders = 1024;
constexpr uint64_t kMaxNotes = 64 * 1024;

constexpr char kNotElf[] = "not a bare installer (neither an ELF program nor a Windows program)";
constexpr char kDamaged[] = "not a bare installer (a damaged ELF program)";
constexpr char kUnmarked[] =
    "not a bare installer (an ELF program without the installer's mark; "
    "tovik-setup-stub carries it)";

// A field of an ELF file in its byte order.
struct Fields {
  const std::string& bytes;
  bool bigEndian;
  uint64_t At(size_t at, size_t size) const {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
      const uint64_t byte = static_cast<unsigned char>(bytes[at + i]);
      // The bytes 12 34 (hex) give 0x1234 in big endian and 0x3412 in little endian.
      value |= byte << (8 * (bigEndian ? size - 1 - i : i));
    }
    return value;
  }
};

std::string ReadAt(platform::File& file, uint64_t offset, uint64_t count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  file.Seek(offset);
  // A short read shrinks the string, so callers learn of it from the size.
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
}

// True when the notes of one segment hold the mark. A note's text, and the
// next note, begin at the segment's alignment from its start.
bool NotesHoldTheMark(const Fields& notes, uint32_t alignment) {
  const std::string& b = notes.bytes;
  const uint64_t ownerSize = sizeof(mark::kOwner), textSize = sizeof(mark::kText);
  for (uint64_t at = 0; at + 12 <= b.size();) {
    const uint64_t owner = notes.At(at, 4), text = notes.At(at + 4, 4);
    const uint64_t type = notes.At(at + 8, 4);
    // With an owner of 6 bytes in a note at 0, the text begins at 20 for alignment 4 (12 + 6 = 18,
    // rounded up) and at 24 for alignment 8. The 4-byte sizes are summed in 64 bits, so they
    // cannot wrap past the check of end.
    const uint64_t ownerAt = at + 12, textAt = AlignUp(ownerAt + owner, alignment);
    const uint64_t end = textAt + text;
    if (end > b.size()) return false;
    if (owner == ownerSize && text == textSize && type == mark::kType &&
        std::memcmp(b.data() + ownerAt, mark::kOwner, ownerSize) == 0 &&
        std::memcmp(b.data() + textAt, mark::kText, textSize) == 0) {
      return true;
    }
    at = AlignUp(end, alignment);
  }
  return false;
}

}  // namespace

bool CarriesInstallerMark(platform::File& file, uint64_t size, std::string* why) {
  const std::string header = ReadAt(file, 0, std::min<uint64_t>(size, 64));
  if (header.size() < 16 || header.compare(0, 4,
                                           "\x7F"
                                           "ELF") != 0)
    return Fail(why, kNotElf);
  const bool wide = header[4] == 2;
  if ((header[4] != 1 && !wide) || (header[5] != 1 && header[5] != 2)) return Fail(why, kDamaged);
  if (header.size() < (wide ? 64u : 52u)) return Fail(why, kDamaged);
  const Fields h{header, header[5] == 2};
  const uint64_t table = wide ? h.At(32, 8) : h.At(28, 4);
  const uint64_t entrySize = h.At(wide ? 54 : 42, 2), count = h.At(wide ? 56 : 44, 2);
  // The smallest entry sizes reach just past the alignment field read below (48 + 8 and 28 + 4)
  // and keep the divisor from being zero. Testing table first keeps the subtraction from wrapping.
  if (entrySize < (wide ? 56u : 32u) || count > kMaxHeaders || table > size ||
      (size - table) / entrySize < count) {
    return Fail(why, kDamaged);
  }
  const std::string entries = ReadAt(file, table, entrySize * count);
  if (entries.size() != entrySize * count) return Fail(why, kDamaged);
  const Fields e{entries, h.bigEndian};
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(entrySize * i);
    if (e.At(at, 4) != kSegmentNote) continue;
    const uint64_t offset = wide ? e.At(at + 8, 8) : e.At(at + 4, 4);
    const uint64_t length = wide ? e.At(at + 32, 8) : e.At(at + 16, 4);
    // Any alignment other than 8, 0 and 1 included, counts as 4.
    const uint32_t alignment = (wide ? e.At(at + 48, 8) : e.At(at + 28, 4)) == 8 ? 8 : 4;
    if (offset > size || size - offset < length) return Fail(why, kDamaged);
    // In a longer segment, a mark that is not wholly within the first kMaxNotes bytes is not
    // found.
    const std::string notes = ReadAt(file, offset, std::min(length, kMaxNotes));
    if (NotesHoldTheMark({notes, h.bigEndian}, alignment)) return true;
  }
  return Fail(why, kUnmarked);
}

}  // namespace tovik::maker
