#include "xml/xml_serializable.h"

#include "platform/ascii.h"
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
  return platform::EqualsIgnoringAsciiCase(encoding, "utf-8");
}

// These defaults hold no content: Parse accepts its input unread, while Load and Save report
// failure until a derived class overrides them.
bool XmlSerializable::Parse(const char* /*data*/, unsigned /*len*/) { return true; }

std::string XmlSerializable::Serialize() { return std::string(); }

bool XmlSerializable::Load() { return false; }

bool XmlSerializable::Save() { return false; }

std::string XmlSerializable::DecodeText(const char* data, unsigned len) const {
  std::string result;
  if (data != nullptr) {
    // Enough for the whole result, since a reference only shrinks: the four bytes of "&lt;" become
    // one.
    result.reserve(len);
    AppendDecoded(std::string_view(data, len), &result);
  }
  return IsUtf8Encoding(encoding) ? Utf8ToLocal(result) : result;
}

std::string XmlSerializable::TextOf(const XmlNode* node) const {
  if (node == nullptr) return std::string();
  return DecodeText(node->text.data(), static_cast<unsigned>(node->text.size()));
}

void XmlSerializable::DetectEncoding(const XmlNode* document) {
  // Set before the attributes are read, because DecodeText below depends on it; it also stands
  // when there is no declaration.
  encoding = "utf-8";
  if (document == nullptr) return;
  const XmlNode* declaration = document->FindChild("?xml");
  if (declaration == nullptr) return;
  for (const XmlAttribute& attribute : declaration->attributes) {
    std::string name =
        DecodeText(attribute.name.data(), static_cast<unsigned>(attribute.name.size()));
    if (!platform::EqualsIgnoringAsciiCase(name, "encoding")) continue;
    // Later attributes are decoded under the encoding just named.
    encoding = DecodeText(attribute.value.data(), static_cast<unsigned>(attribute.value.size()));
  }
}

std::string XmlSerializable::Escape(const std::string& text) const {
  std::string result;
  result.reserve(text.size());
  AppendEscaped(text, &result);
  return IsUtf8Encoding(encoding) ? LocalToUtf8(result) : result;
}

void AppendDecoded(std::string_view text, std::string* out) {
  // Decoded bytes are not scanned again, so "&amp;lt;" gives "&lt;". In "a&b&lt;c" the name is
  // "b&lt", which matches nothing, and the result is "ac".
  for (;;) {
    const size_t amp = text.find('&');
    out->append(text.substr(0, amp));
    if (amp == std::string_view::npos) return;
    // A reference runs to the next ";", whatever lies between.
    const size_t semicolon = text.find(';', amp + 1);
    if (semicolon == std::string_view::npos) return;
    const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
    for (const Reference& r : kReferences) {
      if (platform::EqualsIgnoringAsciiCase(name, r.name)) {
        out->push_back(r.byte);
        break;
      }
    }
    text.remove_prefix(semicolon + 1);
  }
}

namespace {

// What each byte becomes in escaped text: its reference, or itself (the
// reference null, the size 1).
struct EscapeTable {
  constexpr EscapeTable() {
    // 1 can mark a plain byte because the shortest reference has four.
    for (unsigned char& n : size) n = 1;
    Set('&', "&amp;");
    Set('<', "&lt;");
    Set('>', "&gt;");
    Set('"', "&quot;");
    Set('\'', "&apos;");
  }
  constexpr void Set(unsigned char c, std::string_view r) {
    // The pointer stays valid because the constructor passes string literals.
    reference[c] = r.data();
    size[c] = static_cast<unsigned char>(r.size());
  }
  unsigned char size[256] = {};
  const char* reference[256] = {};
};
constexpr EscapeTable kEscapes;

}  // namespace

std::string WithXmlLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
    } else {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

void AppendEscaped(std::string_view text, std::string* out) {
  size_t plain = 0;  // where the run of bytes that stand for themselves began
  for (size_t i = 0; i < text.size(); ++i) {
    // A plain char may be negative for bytes above 127 and would index outside the table.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (kEscapes.size[c] == 1) continue;
    // For "a<b" this writes "a" at i = 1, the reference follows, and the append after the loop
    // writes "b".
    out->append(text.data() + plain, i - plain);
    out->append(kEscapes.reference[c], kEscapes.size[c]);
    plain = i + 1;
  }
  out->append(text.data() + plain, text.size() - plain);
}

// Counts before any conversion to UTF-8: "a<b" gives 1 + 4 + 1 = 6.
size_t EscapedLength(std::string_view text) {
  size_t length = 0;
  for (char c : text) length += kEscapes.size[static_cast<unsigned char>(c)];
  return length;
}

}  // namespace tovik
