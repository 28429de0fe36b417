// What the maker's tests and the tool's tests make an installer from: an
// add-on's folder and a bare installer program, made in a test's folder.
#pragma once

#include <filesystem>
#include <string>

#include "platform/resource_bundle.h"
#include "tests/platform/platform_test_util.h"

namespace tovik::test {

inline const std::string kBareProgram =
    "\x7F"
    "ELF a bare installer";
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
inline std::string BundleData(const platform::ResourceBundle& bundle, const char* type,
                              uint16_t number) {
  const platform::BundleEntry* entry = bundle.Find(type, number, platform::kLanguageJapanese);
  return entry == nullptr ? "<none>" : entry->data;
}

}  // namespace tovik::test
