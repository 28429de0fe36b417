// A pack archive of arbitrary bytes read and extracted into a fresh folder
// inside a scratch folder. Whatever the bytes, nothing outside the destination
// changes; and an archive that the authors' check passes extracts in full, to
// exactly its entries. Most mutations work on the entries and lay the archive
// out afresh, so that the check passes often enough for the second property
// to be tried on names of every kind.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "package/pack_archive.h"
#include "package/pack_check.h"
#include "package/pack_names.h"
#include "platform/file.h"
#include "tests/fuzz/fuzz_util.h"
#include "tests/package/archive_builder.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using fuzz::Printable;

// One item of a folder tree as the file system shows it.
struct Item {
  enum Kind { File, Folder, Other } kind = Other;
  std::string content;
  bool operator==(const Item&) const = default;
};
// Items by their native path relative to the tree's root, "/" between components.
using Listing = std::map<std::string, Item>;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything below root, links not followed; the folder skip (below root) is
// left out with its contents.
Listing ListTree(const fs::path& root, const fs::path& skip = {}) {
  Listing listing;
  std::vector<std::pair<fs::path, std::string>> pending{{root, ""}};
  while (!pending.empty()) {
    auto [folder, relative] = pending.back();
    pending.pop_back();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path() == skip) continue;
      std::string name =
          (relative.empty() ? "" : relative + "/") + entry.path().filename().string();
      Item item;
      fs::file_status status = entry.symlink_status();
      if (fs::is_directory(status)) {
        item.kind = Item::Folder;
        pending.emplace_back(entry.path(), name);
      } else if (fs::is_regular_file(status)) {
        item.kind = Item::File;
        item.content = ReadWhole(entry.path());
      }
      listing.emplace(name, item);
    }
  }
  return listing;
}

std::string Describe(const Listing& listing) {
  std::string out;
  for (const auto& [name, item] : listing) {
    out += "\n  " + Printable(name);
    if (item.kind == Item::Folder) out += "/";
    if (item.kind == Item::File) out += " (" + std::to_string(item.content.size()) + " bytes)";
    if (item.kind == Item::Other) out += " (neither file nor folder)";
  }
  return out;
}

// The scratch folder of the process: the archive, and the destination, made
// afresh for every input, two levels down, with bait at every level above it,
// so that a write that climbs one or two levels out is seen.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tovik-fuzz-archive-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "no scratch folder under %s\n", pattern.c_str());
      std::abort();
    }
    root_ = pattern;
    for (const fs::path& level : {root_, root_ / "up2", root_ / "up2" / "up1"}) {
      fs::create_directories(level / "bait");
      std::ofstream(level / "bait" / "inner.txt") << "inner";
      std::ofstream(level / "outside.txt") << "outside";
    }
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }
  fs::path archive() const { return root_ / "input.pack"; }
  fs::path destination() const { return root_ / "up2" / "up1" / "destination"; }

 private:
  fs::path root_;
};

// What extraction must make of an archive that passes the check: each entry at
// its name (empty and "." components make no difference), files with their
// data.
Listing Expected(const PackArchive& archive, const std::string& bytes) {
  Listing expected;
  for (const std::shared_ptr<PackFile>& entry : archive.entries()) {
    // Each component in the file system's form, found here without the
    // name rules' own keys, so that the check is not measured by itself.
    std::string native;
    for (std::string_view component : SplitName(entry->name)) {
      if (component.empty() || component == ".") continue;
      if (!native.empty()) native += '/';
      native += platform::NativePath(std::string(component));
    }
    Item item;
    item.kind = entry->IsFolder() ? Item::Folder : Item::File;
    if (!entry->IsFolder()) item.content = bytes.substr(entry->dataOffset, entry->dataSize);
    auto [earlier, added] = expected.emplace(native, item);
    FUZZ_CHECK(added, "the check passes two entries that name the same item \""
                          << Printable(native) << "\": \"" << Printable(entry->name) << "\"");
  }
  return expected;
}

void FuzzOne(const Scratch& scratch, const std::string& bytes) {
  std::ofstream(scratch.archive(), std::ios::binary | std::ios::trunc) << bytes;
  const Listing before = ListTree(scratch.root(), scratch.destination());
  fs::create_directory(scratch.destination());

  const std::string archivePath = platform::ProgramPath(scratch.archive().string());
  const std::vector<std::string> problems = CheckPackArchive(archivePath);
  PackArchive archive;
  archive.SetPath(archivePath);
  bool read = archive.ReadIndex();
  bool extracted = false;
  std::string failure;
  if (read) {
    try {
      platform::RealDisk disk;
      extracted =
          archive.ExtractAll(disk, platform::ProgramPath(scratch.destination().string()), &failure);
    } catch (const platform::FileError& error) {
      failure = error.what();
    }
  }

  const Listing after = ListTree(scratch.root(), scratch.destination());
  FUZZ_CHECK(after == before, "extraction changed the scratch folder outside the destination:"
                                  << "\nbefore:" << Describe(before)
                                  << "\nafter:" << Describe(after));
  if (problems.empty()) {
    FUZZ_CHECK(read, "the check passes an archive whose index cannot be read");
    FUZZ_CHECK(extracted,
               "the check passes an archive that does not extract: " << Printable(failure));
    const Listing expected = Expected(archive, bytes);
    const Listing made = ListTree(scratch.destination());
    FUZZ_CHECK(made == expected, "the destination does not hold exactly the archive's entries:"
                                     << "\nexpected:" << Describe(expected)
                                     << "\nmade:" << Describe(made));
  }
  fs::remove_all(scratch.destination());
}

// An archive taken apart into its entries, to be changed and laid out again
// by ArchiveBuilder with every offset and size right.
struct RawEntry {
  uint8_t attributes = 0;
  std::string name;  // up to the first 0 byte
  std::string data;
};

uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

constexpr size_t kMaxEntries = 64;

bool TakeApart(const std::string& bytes, std::vector<RawEntry>* entries) {
  if (bytes.size() < kPackHeaderSize || bytes[0] != 'A' || bytes[1] != 'P') return false;
  uint32_t count = Get32(bytes, 12);
  size_t at = kPackHeaderSize;
  for (uint32_t i = 0; i < count && i < kMaxEntries; ++i) {
    if (bytes.size() - at < kPackEntryHeaderSize) return false;
    RawEntry entry;
    entry.attributes = static_cast<uint8_t>(bytes[at]);
    uint32_t dataSize = Get32(bytes, at + 36);
    uint32_t dataOffset = Get32(bytes, at + 40);
    uint32_t nameLength = Get32(bytes, at + 44);
    at += kPackEntryHeaderSize;
    if (bytes.size() - at < nameLength) return false;
    entry.name = bytes.substr(at, nameLength);
    entry.name.resize(std::min(entry.name.size(), entry.name.find('\0')));
    at += nameLength;
    if (dataOffset < bytes.size()) entry.data = bytes.substr(dataOffset, dataSize);
    entries->push_back(std::move(entry));
  }
  return true;
}

std::string LayOut(const std::vector<RawEntry>& entries) {
  test::ArchiveBuilder builder;
  for (const RawEntry& e : entries) builder.Add(e.attributes, e.name, e.data);
  return builder.Build();
}

}  // namespace
}  // namespace tovik

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace tovik {
namespace {

// libFuzzer's own mutation of bytes (with the dictionary) on a string.
void MutateBytes(std::string* bytes, size_t maxSize) {
  if (bytes->empty()) bytes->push_back('a');
  size_t size = bytes->size();
  bytes->resize(std::max(maxSize, size));
  bytes->resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(bytes->data()), size, maxSize));
}

// One change to the entries: a name, a file's data, an entry added, removed,
// turned from file to folder or moved.
void MutateEntries(std::vector<RawEntry>* entries, std::minstd_rand& random) {
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  if (entries->empty()) {
    RawEntry entry;
    entry.attributes = kPackFileAttribute;
    entry.name = "a";
    entries->push_back(entry);
    return;
  }
  RawEntry& some = (*entries)[pick(entries->size())];
  switch (pick(6)) {
    case 0:
    case 1:
      MutateBytes(&some.name, some.name.size() + 8);
      break;
    case 2:
      MutateBytes(&some.data, some.data.size() + 16);
      break;
    case 3: {
      // A new entry inside an existing one's folder, or beside it.
      if (entries->size() >= kMaxEntries) break;
      RawEntry entry = some;
      entry.attributes = pick(2) ? kPackFileAttribute : kPackFolderAttribute;
      if (pick(2)) entry.name += '\\';
      MutateBytes(&entry.name, entry.name.size() + 8);
      entries->insert(entries->begin() + pick(entries->size() + 1), std::move(entry));
      break;
    }
    case 4:
      entries->erase(entries->begin() + pick(entries->size()));
      break;
    default:
      some.attributes ^= kPackFolderAttribute | kPackFileAttribute;
      std::swap(some, (*entries)[pick(entries->size())]);
      break;
  }
}

}  // namespace
}  // namespace tovik

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::minstd_rand random(seed);
  std::vector<tovik::RawEntry> entries;
  // One time in four, and for what is no archive at all, the bytes as bytes:
  // the header and the index need their faults found too.
  if (random() % 4 == 0 ||
      !tovik::TakeApart(std::string(reinterpret_cast<const char*>(data), size), &entries)) {
    return LLVMFuzzerMutate(data, size, maxSize);
  }
  tovik::MutateEntries(&entries, random);
  std::string bytes = tovik::LayOut(entries);
  if (bytes.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::copy(bytes.begin(), bytes.end(), data);
  return bytes.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovik::Scratch scratch;
  tovik::FuzzOne(scratch, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
