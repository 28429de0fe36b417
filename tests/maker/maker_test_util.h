// What the maker's tests and the tool's tests make an installer from: an
// add-on's folder and a bare installer program, made in a test's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "bundle/resource_bundle.h"
#include "platform/little_endian.h"
#include "resources/installer_mark.h"
#include "tests/platform/platform_test_util.h"

namespace tovik::test {

// A small ELF program for x86-64 whose one note segment holds the notes
// given: the shape that the maker takes for a bare installer when one of
// them is the installer's mark.
inline std::string ElfProgram(const std::string& notes) {
  std::string b =
      "\x7F"
      "ELF";
  b += std::string("\x02\x01\x01", 3);
  b.resize(16, '\0');
  platform::PutLe16(&b, 2);     // an executable
  platform::PutLe16(&b, 0x3E);  // for x86-64
  platform::PutLe32(&b, 1);
  platform::PutLe(&b, 0, 8);   // the entry point
  platform::PutLe(&b, 64, 8);  // the program headers
  platform::PutLe(&b, 0, 8);   // no section headers
  platform::PutLe32(&b, 0);
  platform::PutLe16(&b, 64);
  platform::PutLe16(&b, 56);
  platform::PutLe16(&b, 1);
  b.resize(64, '\0');
  platform::PutLe32(&b, 4);  // a note segment
  platform::PutLe32(&b, 4);
  platform::PutLe(&b, 120, 8);
  platform::PutLe(&b, 0, 8);  // no virtual address
  platform::PutLe(&b, 0, 8);  // no physical address
  platform::PutLe(&b, notes.size(), 8);
  platform::PutLe(&b, notes.size(), 8);
  platform::PutLe(&b, 4, 8);
  return b + notes + "a bare installer";
}

// One note as a segment aligned to alignment bytes holds it.
inline std::string ElfNote(const std::string& owner, uint32_t type, const std::string& text,
                           size_t alignment = 4) {
  auto pad = [alignment](std::string* s) {
    s->resize((s->size() + alignment - 1) / alignment * alignment, '\0');
  };
  std::string note;
  platform::PutLe32(&note, static_cast<uint32_t>(owner.size() + 1));
  platform::PutLe32(&note, static_cast<uint32_t>(text.size() + 1));
  platform::PutLe32(&note, type);
  note += owner;
  note.push_back('\0');
  pad(&note);
  note += text;
  note.push_back('\0');
  pad(&note);
  return note;
}

// The installer's mark as its note, after a note of another owner.
inline std::string ElfMarkNotes() {
  return ElfNote("GNU", 3, "build id") + ElfNote(mark::kOwner, mark::kType, mark::kText);
}

inline const std::string kBareProgram = ElfProgram(ElfMarkNotes());
// "ミニ時計" in UTF-8 and in Shift_JIS.
inline const std::string kTitleUtf8 = "\xE3\x83\x9F\xE3\x83\x8B\xE6\x99\x82\xE8\xA8\x88";
inline const std::string kTitleSjis = "\x83\x7E\x83\x6A\x8E\x9E\x8C\x76";

// root/MyGadget (gadget.xml, img/a.png) and the bare program root/stub.
inline void MakeAddOnAndStub(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "MyGadget" / "img");
  WriteBytes(root / "MyGadget" / "gadget.xml", "<gadget/>");
  WriteBytes(root / "MyGadget" / "img" / "a.png", "png");
  WriteBytes(root / "stub", kBareProgram);
  fs::permissions(root / "stub", fs::perms::owner_all);
}

// The data of a resource stored in Japanese; "<none>" when there is none.
inline std::string BundleData(const bundle::ResourceBundle& bundle, const char* type,
                              uint16_t number) {
  const bundle::BundleEntry* entry = bundle.Find(type, number, platform::kLanguageJapanese);
  return entry == nullptr ? "<none>" : entry->data;
}

}  // namespace tovik::test
