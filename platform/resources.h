// The resources that an installer carries: typed, numbered entries with a
// language each. On Linux they are a bundle appended to the executable and
// found through a trailer at its end (docs/resource-bundle.md); on Windows the
// program's own PE resources (strings in its string table, types "BITMAP" and
// "ICON" the standard ones, any other type by its name).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/crc32.h"
#include "platform/file.h"

namespace tovik::platform {

inline constexpr uint16_t kLanguageNeutral = 0;
inline constexpr uint16_t kLanguageJapanese = 1041;
// Resource types as the installer names them: on Windows the
// standard types by number, any other by its name.
inline constexpr char kTypeBinary[] = "BIN";
inline constexpr char kTypeString[] = "STRING";
inline constexpr char kTypeBitmap[] = "BITMAP";
inline constexpr char kTypeIcon[] = "ICON";
inline constexpr char kTypeSetting[] = "SETTING";

// Where a resource's bytes lie in a file: the file's program path, and the
// place of the first byte and the number of bytes from there. file, when
// set, is the source's own open file of path, lent for as long as the
// source lives, so that a reader need not open the file again; reads move
// its position, which the source does not rely on. crcs, when set, tells
// the CRC-32 of any bytes of file, lent in the same way.
struct ResourcePlace {
  std::string path;
  uint64_t offset = 0;
  uint64_t size = 0;
  File* file = nullptr;
  RangeCrcs* crcs = nullptr;
};

class ResourceSource {
 public:
  virtual ~ResourceSource() = default;
  // The bytes of resource type/number in language; with kLanguageNeutral, the
  // first stored in any language. False when there is none.
  [[nodiscard]] virtual bool FindResource(const std::string& type, uint16_t number,
                                          uint16_t language, std::string* bytes) const = 0;
  // Writes the bytes of resource type/number in language (found as
  // FindResource finds them) at out's position: by the kernel where the
  // resource lies in a file, so it never has to fit in memory. False when
  // there is none; a failure to write throws FileError.
  [[nodiscard]] virtual bool CopyResourceTo(const std::string& type, uint16_t number,
                                            uint16_t language, File& out) const {
    std::string bytes;
    if (!FindResource(type, number, language, &bytes)) return false;
    out.Write(bytes.data(), bytes.size());
    return true;
  }
  // Where the bytes of resource type/number in language (found as
  // FindResource finds them) lie in a file that can be opened for reading, so
  // that they can be read where they lie. False when the source cannot tell
  // safely.
  [[nodiscard]] virtual bool LocateResource(const std::string& type, uint16_t number,
                                            uint16_t language, ResourcePlace* place) const {
    (void)type, (void)number, (void)language, (void)place;
    return false;
  }
  // True when the source's contents are as they were stamped. The check may
  // run beside other work from the moment the source is opened: this waits
  // for its end. Until it has passed, bytes read from the source may be
  // damaged; nothing lasting may be done with them.
  [[nodiscard]] virtual bool ContentsIntact() const { return true; }
  // String number of the string table, in the local code page.
  [[nodiscard]] virtual bool LoadString(uint16_t number, std::string* text) const = 0;
  // A named setting of the installer (e.g. "downloadPageAddress"), local code page.
  [[nodiscard]] virtual bool LoadSetting(const std::string& name, std::string* value) const = 0;
};

// The resources that Windows keeps in the running program's file, found,
// loaded and locked in place as the system finds them: unchecked, and with no
// settings (a string of the string table stands for each, which the caller
// knows). Windows only: a Linux program's resources are a bundle appended to
// it, which bundle/ reads.
std::unique_ptr<ResourceSource> OpenProgramResources();

}  // namespace tovik::platform
