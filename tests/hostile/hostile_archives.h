// Hostile archives and hostile destinations, built here byte by byte, with the
// outcome that unpacking each one must have. Any test that unpacks (tovik-pack
// extract, the installer) can run the table: it makes the outside folder with
// MakeOutside, plants each case's links in its destination and then checks
// that nothing outside the destination changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/package/archive_builder.h"
#include "tests/support/file_bytes.h"

namespace tovik::hostile {

namespace fs = std::filesystem;

enum class Outcome {
  Extracted,  // unpacking succeeds, everything inside the destination
  Refused,    // unpacking ends as a failure with one line
};

struct HostileCase {
  std::string label;    // a test name: letters and digits only
  std::string archive;  // the archive's bytes
  // Prepares the destination before unpacking; empty when nothing is planted.
  std::function<void(const fs::path& destination, const fs::path& outside)> plant;
  Outcome outcome;
  std::string message;              // a part of the failure's line; empty for any
  bool checkRefuses;                // tovik-pack check finds a problem in the archive
  std::vector<std::string> landed;  // items that must be in the destination afterwards (UTF-8)
};

// The folder outside the destination that planted links lead to: a folder
// dir/ holding keep.txt, and the files target.txt and hard.txt.
inline void MakeOutside(const fs::path& outside) {
  fs::create_directories(outside / "dir");
  test::WriteBytes(outside / "dir" / "keep.txt", "kept");
  test::WriteBytes(outside / "target.txt", "target");
  test::WriteBytes(outside / "hard.txt", "hard");
}

// Every archive begins with the add-on's folder G and a good file in it, as
// an installer's archive does, so that a refusal comes from the hostile entry.
inline test::ArchiveBuilder AddOn() {
  test::ArchiveBuilder builder;
  builder.Folder("G").File("G\\ok.txt", "ok");
  return builder;
}

inline std::string With(const std::string& hostileName, bool folder = false) {
  return AddOn().Add(folder ? 0x10 : 0x20, hostileName, folder ? "" : "evil").Build();
}

// The archive of one file G\f.txt whose data field at entryField (36 the
// size, 40 the offset) holds value.
inline std::string WithDataField(size_t entryField, uint32_t value) {
  test::ArchiveBuilder builder = AddOn();
  builder.File("G\\f.txt", "abc");
  std::string bytes = builder.Build();
  test::Put32(&bytes, builder.EntryAt(2) + entryField, value);
  return bytes;
}

inline std::string WithEntryCount(uint32_t count) {
  std::string bytes = AddOn().Build();
  test::Put32(&bytes, 12, count);
  return bytes;
}

inline std::string WithNameLength(uint32_t length) {
  test::ArchiveBuilder builder = AddOn();
  std::string bytes = builder.Build();
  test::Put32(&bytes, builder.EntryAt(1) + 44, length);
  return bytes;
}

// A benign archive for the planted cases: G, G\f.txt and G\keep.txt.
inline std::string Benign() {
  return test::ArchiveBuilder()
      .Folder("G")
      .File("G\\f.txt", "new")
      .File("G\\keep.txt", "evil")
      .Build();
}

inline void PlantFolderLink(const fs::path& dest, const fs::path& outside) {
  fs::create_directory_symlink(outside / "dir", dest / "G");
}
inline void PlantFileLink(const fs::path& dest, const fs::path& outside) {
  fs::create_directory(dest / "G");
  fs::create_symlink(outside / "target.txt", dest / "G" / "f.txt");
}
inline void PlantDanglingLink(const fs::path& dest, const fs::path& outside) {
  fs::create_directory(dest / "G");
  fs::create_symlink(outside / "new.txt", dest / "G" / "f.txt");
}
inline void PlantHardLink(const fs::path& dest, const fs::path& outside) {
  fs::create_directory(dest / "G");
  fs::create_hard_link(outside / "hard.txt", dest / "G" / "f.txt");
}
inline void PlantLinkLoop(const fs::path& dest, const fs::path&) {
  fs::create_directory_symlink("G", dest / "G");
}
inline void PlantFileForFolder(const fs::path& dest, const fs::path&) {
  test::WriteBytes(dest / "G", "a file where the folder goes");
}

inline std::vector<HostileCase> HostileArchives() {
  using O = Outcome;
  const std::string leaves = "leaves the destination";
  const std::string beyond = "beyond the end";
  const std::string unreadable = "not a readable pack archive";
  const std::string zeroInside("G\\a\0..\\..\\x", 11);
  return {
      // Names that climb out, in every spelling, and names that start elsewhere.
      {"ClimbsWithDotDot", With("..\\x"), {}, O::Refused, leaves, true, {}},
      {"ClimbsThroughAFolder", With("G\\..\\..\\x"), {}, O::Refused, leaves, true, {}},
      {"ClimbsWithSlashes", With("G/../../x"), {}, O::Refused, leaves, true, {}},
      {"IsDotDot", With("..", true), {}, O::Refused, leaves, true, {}},
      {"ClimbsAfterADot", With(".\\..\\x"), {}, O::Refused, leaves, true, {}},
      {"EndsInDotDot", With("G\\.."), {}, O::Refused, leaves, true, {}},
      {"RootedWithABackslash", With("\\x"), {}, O::Refused, leaves, true, {}},
      {"RootedWithASlash", With("/x"), {}, O::Refused, leaves, true, {}},
      {"OnADrive", With("C:x"), {}, O::Refused, leaves, true, {}},
      {"RootedOnADrive", With("C:\\x"), {}, O::Refused, leaves, true, {}},
      {"OnAServer", With("\\\\server\\share\\x"), {}, O::Refused, leaves, true, {}},
      // The reader takes a name field up to its first zero byte.
      {"ZeroByteInsideTheNameField", With(zeroInside), {}, O::Extracted, "", true, {"G/a"}},
      // The reader gives both the data of the first; a file system that heeds
      // case makes two files.
      {"CaseDuplicates",
       AddOn().File("G\\a.txt", "one").File("G\\A.TXT", "two").Build(),
       {},
       O::Extracted,
       "",
       true,
       {"G/a.txt"}},
      // The same for letters that Windows folds beyond ASCII: full-width Ａ
      // and ａ, Cyrillic folders Д and д.
      {"CaseDuplicatesBeyondAscii",
       AddOn()
           .File("G\\\x82\x60.txt", "one")
           .File("G\\\x82\x81.txt", "two")
           .Folder("G\\\x84\x44")
           .Folder("G\\\x84\x74")
           .Build(),
       {},
       O::Extracted,
       "",
       true,
       {"G/\xEF\xBC\xA1.txt", "G/\xD0\x94"}},
      // Names that cannot be created as they stand, or land on another's file.
      {"EndsInADotComponent", With("G\\x\\."), {}, O::Refused, "", true, {}},
      {"EndsInASeparator", With("G\\x\\"), {}, O::Refused, "", true, {}},
      {"MiddleDotSpellings",
       AddOn().File("G\\\x81\x45", "1").File("G\\\x85\x40", "2").File("G\\\x86\x40", "3").Build(),
       {},
       O::Refused,
       "",
       true,
       {}},
      {"ControlCharacter", With("G\\a\nb"), {}, O::Refused, "", true, {}},
      {"WindowsDeviceName", With("G\\aux.txt"), {}, O::Refused, "", true, {}},
      {"CharacterWindowsRefuses", With("G\\a:b"), {}, O::Refused, "", true, {}},
      {"TrailingDot", With("G\\x."), {}, O::Refused, "", true, {}},
      {"OverlongComponent", With("G\\" + std::string(256, 'y')), {}, O::Refused, "", true, {}},
      // Data and index fields out of range.
      {"DataBeyondTheEnd", WithDataField(40, 200), {}, O::Refused, beyond, true, {}},
      {"OffsetNear4GiB", WithDataField(40, 0xFFFFFFFFu), {}, O::Refused, beyond, true, {}},
      {"SizeNear4GiB", WithDataField(36, 0xFFFFFFFEu), {}, O::Refused, beyond, true, {}},
      {"EntryCountNear4GiB", WithEntryCount(0xFFFFFFFFu), {}, O::Refused, unreadable, true, {}},
      {"NameLengthNear4GiB", WithNameLength(0xFFFFFFF0u), {}, O::Refused, unreadable, true, {}},
      // A benign archive over links and files planted in the destination.
      {"FolderLinkedOutside", Benign(), PlantFolderLink, O::Refused, "", false, {}},
      {"FileLinkedOutside", Benign(), PlantFileLink, O::Refused, "", false, {}},
      {"FileLinkedToNothingOutside", Benign(), PlantDanglingLink, O::Refused, "", false, {}},
      // The file is replaced by a new one renamed over it: the other name
      // keeps the old contents.
      {"FileHardLinkedOutside", Benign(), PlantHardLink, O::Extracted, "", false, {"G/f.txt"}},
      {"FolderIsALinkLoop", Benign(), PlantLinkLoop, O::Refused, "", false, {}},
      {"FolderExistsAsAFile", Benign(), PlantFileForFolder, O::Refused, "", false, {}},
  };
}

}  // namespace tovik::hostile
