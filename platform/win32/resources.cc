#include "platform/resources.h"

#include "platform/win32/module_resources.h"
// <windows.h> makes these names macros of their A and W functions; the
// interface's operations carry the same names.
#undef FindResource
#undef LoadString

#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/process.h"

namespace tovik::platform {
namespace {

// The resource type as the module's resource directory names it: the
// standard types by number, any other by its name (ASCII, such as "BIN"),
// which the W calls take in UTF-16.
struct TypeName {
  explicit TypeName(const std::string& type) {
    if (type == "BITMAP") {
      id = MAKEINTRESOURCEW(2);  // RT_BITMAP
    } else if (type == "ICON") {
      id = MAKEINTRESOURCEW(14);  // RT_GROUP_ICON
    } else {
      name.assign(type.begin(), type.end());
      id = name.c_str();
    }
  }
  std::wstring name;
  LPCWSTR id = nullptr;
};

// The resource type/number in language. The neutral language is looked up as
// Windows does when no language is asked for: the thread's languages first,
// then the neutral language, then Japanese, where the installer's resources
// are stored.
HRSRC Find(HMODULE module, const std::string& type, uint16_t number, uint16_t language) {
  const TypeName typeName(type);
  LPCWSTR name = MAKEINTRESOURCEW(number);
  if (language != kLanguageNeutral) return FindResourceExW(module, typeName.id, name, language);
  HRSRC found = FindResourceW(module, name, typeName.id);
  if (found == nullptr) found = FindResourceExW(module, typeName.id, name, kLanguageNeutral);
  if (found == nullptr) found = FindResourceExW(module, typeName.id, name, kLanguageJapanese);
  return found;
}

// The bytes of a resource as they lie in the mapped module; false when it
// cannot be found, loaded or locked.
bool Lock(HMODULE module, const std::string& type, uint16_t number, uint16_t language,
          const char** data, DWORD* size) {
  if (number == 0) return false;
  HRSRC found = Find(module, type, number, language);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return false;
  *size = SizeofResource(module, found);
  *data = static_cast<const char*>(LockResource(loaded));
  return *data != nullptr || *size == 0;
}

// The place in the module's file of size bytes at data in the loaded image,
// through the section that holds them; false unless they lie whole in the
// file part of one section of an image that the loader mapped.
bool FileOffsetOf(HMODULE module, const char* data, DWORD size, uint64_t* offset) {
  // A module loaded as a data file has the low bits of its handle set and
  // keeps the file's own layout: no section table applies.
  if ((reinterpret_cast<uintptr_t>(module) & 3) != 0) return false;
  const auto* base = reinterpret_cast<const char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE || data < base) return false;
  const uint64_t rva = static_cast<uint64_t>(data - base);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const uint64_t start = section->VirtualAddress;
    if (rva >= start && rva + size <= start + section->SizeOfRawData) {
      *offset = section->PointerToRawData + (rva - start);
      return true;
    }
  }
  return false;
}

// A module's resources as the system finds them; the check of its file is
// its caller's.
class ModuleResources : public ResourceSource {
 public:
  explicit ModuleResources(HMODULE module) : module_(module) {}

  bool FindResource(const std::string& type, uint16_t number, uint16_t language,
                    std::string* bytes) const override {
    const char* data = nullptr;
    DWORD size = 0;
    if (!Lock(module_, type, number, language, &data, &size)) return false;
    bytes->assign(data == nullptr ? "" : data, data == nullptr ? 0 : size);
    return true;
  }

  // Written straight from the mapped module, so that a large resource is
  // never copied in memory.
  bool CopyResourceTo(const std::string& type, uint16_t number, uint16_t language,
                      File& out) const override {
    const char* data = nullptr;
    DWORD size = 0;
    if (!Lock(module_, type, number, language, &data, &size)) return false;
    if (size > 0) out.Write(data, size);
    return true;
  }

  // Only for the running program, whose file Windows keeps from being
  // written while it runs: the bytes at the place are the ones mapped and
  // checked.
  bool LocateResource(const std::string& type, uint16_t number, uint16_t language,
                      ResourcePlace* place) const override {
    HMODULE own = GetModuleHandleW(nullptr);
    if (module_ != nullptr && module_ != own) return false;
    const char* data = nullptr;
    DWORD size = 0;
    uint64_t offset = 0;
    if (!Lock(own, type, number, language, &data, &size) || data == nullptr ||
        !FileOffsetOf(own, data, size, &offset))
      return false;
    std::string path = OwnExecutablePath();
    if (path.empty()) return false;
    *place = ResourcePlace{ProgramPath(path), offset, size};
    return true;
  }

  // Strings are UTF-16 in the module's string table; they are converted to
  // the local code page.
  bool LoadString(uint16_t number, std::string* text) const override {
    const wchar_t* stored = nullptr;
    int length = LoadStringW(module_ == nullptr ? GetModuleHandleW(nullptr) : module_, number,
                             reinterpret_cast<LPWSTR>(&stored), 0);
    if (length <= 0 || stored == nullptr) return false;
    std::u16string wide(reinterpret_cast<const char16_t*>(stored), static_cast<size_t>(length));
    int count = Utf16ToCodePage(LocalCodePage(), wide.c_str(), nullptr, 0);
    if (count <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(count));
    if (Utf16ToCodePage(LocalCodePage(), wide.c_str(), buffer.data(), count) != count) return false;
    text->assign(buffer.data(), static_cast<size_t>(count - 1));
    return true;
  }

  // A module has no named settings.
  bool LoadSetting(const std::string&, std::string*) const override { return false; }

 private:
  HMODULE module_;
};

}  // namespace

std::unique_ptr<ResourceSource> OpenModuleResources(HMODULE module) {
  return std::make_unique<ModuleResources>(module);
}

std::unique_ptr<ResourceSource> OpenProgramResources() { return OpenModuleResources(nullptr); }

}  // namespace tovik::platform
