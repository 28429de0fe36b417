// Helpers shared by the XML tests: feeding a whole document the way readers
// do, and a compact picture of a tree for comparing in tables.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace tovik::test {

struct FeedResult {
  std::unique_ptr<XmlParser> parser;
  // Index of the first byte refused with -1, or -1 when every byte was taken.
  long refusedAt = -1;
};

// Feeds the bytes in order and stops at the first nonzero result.
inline FeedResult FeedAll(std::string_view bytes) {
  FeedResult r;
  r.parser = std::make_unique<XmlParser>();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (r.parser->Feed(bytes[i]) != 0) {
      r.refusedAt = static_cast<long>(i);
      break;
    }
  }
  return r;
}

// One node as name{attr=value;...}'text'@offset, with "!" when selfClosed is
// false, followed by its children in parentheses. Small trees only.
inline std::string Picture(const XmlNode& node) {
  std::string s = node.name;
  if (!node.attributes.empty()) {
    s += "{";
    for (size_t i = 0; i < node.attributes.size(); ++i) {
      if (i > 0) s += ";";
      s += node.attributes[i].name + "=" + node.attributes[i].value;
    }
    s += "}";
  }
  // Appended piece by piece: GCC 12 at -O3 misreads "'" + std::string as an
  // overlapping copy (a false -Wrestrict).
  if (!node.text.empty()) s.append("'").append(node.text).append("'");
  if (node.textOffset != 0) s.append("@").append(std::to_string(node.textOffset));
  if (!node.selfClosed) s += "!";
  if (!node.children.empty()) {
    s += "(";
    for (size_t i = 0; i < node.children.size(); ++i) {
      if (i > 0) s += " ";
      s += Picture(*node.children[i]);
    }
    s += ")";
  }
  return s;
}

}  // namespace tovik::test
