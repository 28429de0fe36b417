#include "xml/xml_serializable.h"

#include "xml/charset.h"

namespace tovik {
namespace {

// The five references that Escape writes; a name outside them decodes to nothing.
struct Reference {
  std::string_view name;
  char byte;
};
constexpr Reference kReferences[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
};

}  // namespace

bool IsUtf8Encoding(const std::string& encoding) {
  return EqualsIgnoringAsciiCase(encoding, "utf-8");
}

bool XmlSerializable::Parse(const char* /*data*/, unsigned /*len*/) { return true; }

std::string XmlSerializable::Serialize() { return std::string(); }

bool XmlSerializable::Load() { return false; }

bool XmlSerializable::Save() { return false; }

std::string XmlSerializable::DecodeText(const char* data, unsigned len) const {
  std::string result;
  if (data != nullptr) {
    result.reserve(len);
    std::string reference;
    bool inReference = false;
    for (unsigned i = 0; i < len; ++i) {
      char c = data[i];
      if (!inReference) {
        if (c == '&') {
          inReference = true;
          reference.clear();
        } else {
          result.push_back(c);
        }
      } else if (c == ';') {
        inReference = false;
        for (const Reference& r : kReferences) {
          if (EqualsIgnoringAsciiCase(reference, r.name)) {
            result.push_back(r.byte);
            break;
          }
        }
      } else {
        reference.push_back(c);
      }
    }
    // A reference still open at the end is dropped with its "&".
  }
  return IsUtf8Encoding(encoding) ? Utf8ToLocal(result) : result;
}

std::string XmlSerializable::TextOf(const XmlNode* node) const {
  if (node == nullptr) return std::string();
  return DecodeText(node->text.data(), static_cast<unsigned>(node->text.size()));
}

void XmlSerializable::DetectEncoding(const XmlNode* document) {
  encoding = "utf-8";
  if (document == nullptr) return;
  const XmlNode* declaration = document->FindChild("?xml");
  if (declaration == nullptr) return;
  for (const XmlAttribute& attribute : declaration->attributes) {
    std::string name =
        DecodeText(attribute.name.data(), static_cast<unsigned>(attribute.name.size()));
    if (!EqualsIgnoringAsciiCase(name, "encoding")) continue;
    // Later attributes are decoded under the encoding just named.
    encoding = DecodeText(attribute.value.data(), static_cast<unsigned>(attribute.value.size()));
  }
}

std::string XmlSerializable::Escape(const std::string& text) const {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '"':
        result += "&quot;";
        break;
      case '\'':
        result += "&apos;";
        break;
      default:
        result.push_back(c);
        break;
    }
  }
  return IsUtf8Encoding(encoding) ? LocalToUtf8(result) : result;
}

}  // namespace tovik
