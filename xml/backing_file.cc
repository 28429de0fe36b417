// Reading and writing the backing file of an XmlSerializable.

#include <limits>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/replace_file.h"
#include "xml/xml_serializable.h"

namespace tovik {

bool XmlSerializable::LoadFromFile(const std::string& path) {
  platform::File file;
  if (!file.OpenRead(path)) return false;
  const uint64_t length = file.Length();
  // Parse takes an unsigned length; a larger file cannot be a document of ours.
  if (length > std::numeric_limits<unsigned>::max()) return false;
  const size_t n = static_cast<size_t>(length);
  auto buffer = std::make_unique_for_overwrite<char[]>(n == 0 ? 1 : n);
  // A file that shrank while it was read is not handed on as a document: its
  // missing tail would be garbage, and a half-written list must not be taken
  // for the whole one.
  if (file.Read(buffer.get(), n) != n) return false;
  const bool parsed = Parse(buffer.get(), static_cast<unsigned>(n));
  file.Close();
  return parsed;
}

bool XmlSerializable::SaveToFile(const std::string& path) {
  return platform::ReplaceFileContents(path, Serialize());
}

}  // namespace tovik
