// The small XML document that names the add-on an installer carries.
#pragma once

#include <string>

#include "xml/xml_serializable.h"

namespace tovik {

// The values of the descriptor's root "exegadget", in the local code page.
// All four are empty until Parse finds them; encoding stays "utf-8".
class GadgetDescriptor : public XmlSerializable {
 public:
  // True when the len bytes at data form a complete XML document; the fields
  // then hold the texts of the root's direct children of the same names (a
  // field whose element is missing keeps its value). False, with every field
  // unchanged, for a malformed, truncated or empty document.
  [[nodiscard]] bool Parse(const char* data, unsigned len) override;

  std::string gadgetname;
  std::string guid;
  std::string title;
  std::string dirname;
};

}  // namespace tovik
