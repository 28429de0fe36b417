#include "xml/xml_node.h"

#include <utility>

#include "platform/ascii.h"

namespace tovik {

using platform::EqualsIgnoringAsciiCase;

XmlNode::~XmlNode() {
  // Each node's children are moved onto one heap-held stack before the node
  // goes, so no destructor ever runs another one deeper than a single level:
  // the stack of the process does not grow with the nesting of the document.
  std::vector<std::unique_ptr<XmlNode>> pending;
  for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(std::move(*it));
  children.clear();
  while (!pending.empty()) {
    std::unique_ptr<XmlNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      pending.push_back(std::move(*it));
    }
    node->children.clear();
    // node is destroyed here with no children left.
  }
}

XmlNode* XmlNode::FindChild(std::string_view name) const {
  for (const auto& child : children) {
    if (EqualsIgnoringAsciiCase(child->name, name)) return child.get();
  }
  return nullptr;
}

int32_t XmlNode::CollectByName(std::string_view name, std::vector<XmlNode*>* out) const {
  // A walk with an explicit stack of (node, next child) gives the same
  // depth-first document order as descending recursively, at any depth.
  struct Frame {
    const XmlNode* node;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({this, 0});
  int32_t count = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->children.size()) {
      stack.pop_back();
      continue;
    }
    XmlNode* child = top.node->children[top.next++].get();
    if (EqualsIgnoringAsciiCase(child->name, name)) {
      if (out != nullptr) out->push_back(child);
      ++count;
    }
    if (!child->children.empty()) stack.push_back({child, 0});
  }
  return count;
}

}  // namespace tovik
