// The small XML document that names the add-on an installer carries.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/addon_version.h"
#include "xml/xml_serializable.h"

namespace tovik {

// The values of the descriptor's root "exegadget", in the local code page.
// All are empty until Parse finds them; encoding stays "utf-8". A descriptor
// without "version" and "userfile" elements is read as before they existed,
// and an installer that knows neither ignores them as any other child.
class GadgetDescriptor : public XmlSerializable {
 public:
  // The userfile elements read; a descriptor that tovik-mkinstaller makes
  // never has more, and the ones after them are not looked at.
  static constexpr size_t kMaxUserFiles = 256;

  // True when the len bytes at data form a complete XML document; the fields
  // then hold the texts of the root's direct children of the same names (a
  // field whose element is missing keeps its value). False, with every field
  // unchanged, for a malformed, truncated or empty document.
  [[nodiscard]] bool Parse(const char* data, unsigned len) override;

  std::string gadgetname;
  std::string guid;
  std::string title;
  std::string dirname;
  // The text of the "version" element, when there is one.
  std::optional<std::string> version;
  // The texts of the "userfile" elements, in their order: the patterns of
  // the add-on's settings files (package/user_file_patterns.h). Replaced as a
  // whole by a Parse that finds one.
  std::vector<std::string> userfiles;

  // The add-on's version; none without a version element, and none when its
  // text is not a version, which the installer takes as a descriptor without
  // one.
  std::optional<AddonVersion> Version() const;
};

// Where the end tag of the root that GadgetDescriptor::Parse reads begins in
// document (its "<"); npos when Parse would refuse the document or find no
// root. tovik-mkinstaller puts the elements it adds to a descriptor file there.
size_t DescriptorRootEndTag(std::string_view document);

}  // namespace tovik
