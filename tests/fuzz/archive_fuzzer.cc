// A pack archive of arbitrary bytes read and extracted into a fresh folder
// inside a scratch folder. Whatever the bytes, nothing outside the destination
// changes; and an archive that the authors' check passes extracts in full, to
// exactly its entries.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "package/pack_archive.h"
#include "package/pack_check.h"
#include "package/pack_names.h"
#include "platform/file.h"
#include "tests/fuzz/fuzz_util.h"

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

// The scratch folder of the process: the archive, bait beside the
// destination, and the destination, made afresh for every input.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tovik-fuzz-archive-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "no scratch folder under %s\n", pattern.c_str());
      std::abort();
    }
    root_ = pattern;
    fs::create_directory(root_ / "bait");
    std::ofstream(root_ / "bait" / "inner.txt") << "inner";
    std::ofstream(root_ / "outside.txt") << "outside";
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }
  fs::path archive() const { return root_ / "input.pack"; }
  fs::path destination() const { return root_ / "destination"; }

 private:
  fs::path root_;
};

// What extraction must make of an archive that passes the check: each entry at
// its name (separators doubled and "." components make no difference), files
// with their data.
Listing Expected(const PackArchive& archive, const std::string& bytes) {
  Listing expected;
  for (const std::shared_ptr<PackFile>& entry : archive.entries()) {
    std::string native = platform::NativePath(NameKey(entry->name, false));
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
      extracted =
          archive.ExtractAll(platform::ProgramPath(scratch.destination().string()), &failure);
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
    FUZZ_CHECK(extracted, "the check passes an archive that does not extract: " << failure);
    const Listing expected = Expected(archive, bytes);
    const Listing made = ListTree(scratch.destination());
    FUZZ_CHECK(made == expected, "the destination does not hold exactly the archive's entries:"
                                     << "\nexpected:" << Describe(expected)
                                     << "\nmade:" << Describe(made));
  }
  fs::remove_all(scratch.destination());
}

}  // namespace
}  // namespace tovik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovik::Scratch scratch;
  tovik::FuzzOne(scratch, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
