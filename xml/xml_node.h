// One node of a parsed XML document, and the two searches that readers use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

struct XmlAttribute {
  std::string name;
  std::string value;
};

// Texts hold the document's bytes as they stood: references undecoded, in the
// document's encoding. The kind of a node shows in its name ("?xml", "!DOCTYPE
// r", "!CDATA x", "a/" for a self-closed element, empty for the document node).
class XmlNode {
 public:
  XmlNode() = default;
  // Frees the whole subtree without recursion, so that any depth of nesting is safe.
  ~XmlNode();
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  // The first direct child whose name equals name with ASCII letters folded; null if none.
  XmlNode* FindChild(std::string_view name) const;
  // Appends every node below this one (not this one) whose name matches, depth
  // first in document order, to out without clearing it; returns how many.
  int32_t CollectByName(std::string_view name, std::vector<XmlNode*>* out) const;

  bool selfClosed = true;
  int32_t textOffset = 0;
  std::string name;
  std::string text;
  std::vector<XmlAttribute> attributes;
  std::vector<std::unique_ptr<XmlNode>> children;
  XmlNode* parent = nullptr;
};

}  // namespace tovik
