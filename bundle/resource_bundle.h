// The resource bundle: the portable container of an installer's resources,
// appended to the installer program and found through a trailer at the end of
// the file (format in docs/resource-bundle.md). tovik-mkinstaller writes it;
// the installer reads it through a ResourceSource.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bundle/bundle_format.h"
#include "platform/resources.h"

namespace tovik::bundle {

using platform::ResourceSource;

class ResourceBundle {
 public:
  // Adds or replaces the resource with the same type, number and language.
  void Add(const std::string& type, uint16_t number, uint16_t language, std::string data);
  // Adds or replaces the named resource with the same type, name and language.
  void AddNamed(const std::string& type, const std::string& name, uint16_t language,
                std::string data);

  // The resource in exactly this language; with kLanguageNeutral, one stored
  // with the neutral language, else the first stored in any language. Null
  // when there is none.
  const BundleEntry* Find(const std::string& type, uint16_t number, uint16_t language) const;
  const BundleEntry* FindNamed(const std::string& type, const std::string& name,
                               uint16_t language) const;

  const std::vector<BundleEntry>& entries() const { return entries_; }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

  // The installer file of program with the bundle appended: body and
  // trailer, whose checksum covers the program's bytes too. Empty when a
  // field does not fit the format (a type longer than 255 bytes, a resource
  // or a bundle of 4 GiB or more).
  std::string Serialize(std::string_view program = {}) const;

  // Reads a bundle from the end of bytes (a program, body and trailer). On
  // any damage (no trailer, bad magic, a size beyond the bytes, a wrong
  // checksum, a truncated record) returns false and leaves the bundle empty.
  [[nodiscard]] bool Parse(const std::string& bytes);

  // Reads the bundle at the end of the file at nativePath. False, with an
  // empty bundle, when the file has none or it is damaged. programSize, when
  // given, receives the length of the file without its bundle (the whole
  // length when it has no valid bundle).
  [[nodiscard]] bool ReadFromFile(const std::string& nativePath, uint64_t* programSize = nullptr);

 private:
  friend std::unique_ptr<ResourceSource> OpenBundleFile(const std::string& nativePath);

  BundleEntry* FindExact(const std::string& type, const std::string& name, uint16_t number,
                         uint16_t language);
  const BundleEntry* Lookup(const std::string& type, const std::string& name, uint16_t number,
                            uint16_t language) const;

  std::vector<BundleEntry> entries_;
};

// A ResourceSource over a bundle: strings and settings are converted from
// UTF-8 to the local code page when they are loaded; strings are looked up
// with the neutral language, settings by name in any language.
std::unique_ptr<ResourceSource> MakeBundleSource(ResourceBundle bundle);

// A ResourceSource over the bundle at the end of the file at nativePath, read
// where it lies: its structure is checked on opening and the checksum of the
// whole file beside what follows (ContentsIntact), and only small
// resources are kept in memory; large ones (an add-on's archive) are read, or
// copied by the kernel, from the file when they are asked for. The file stays
// open while the source lives. An empty source when the file has no bundle or
// it is damaged.
std::unique_ptr<ResourceSource> OpenBundleFile(const std::string& nativePath);

}  // namespace tovik::bundle
