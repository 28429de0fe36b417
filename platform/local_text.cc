#include "platform/local_text.h"

#include <cstdio>
#include <string_view>

#include "platform/codepage.h"

namespace tovik::platform {
namespace {

// The primitives take zero-terminated texts, so a text is converted piece by
// piece between its zero bytes.
// The converted text is written straight into the string that is returned:
// a string of count - 1 units has room for count with its terminator.
std::u16string PieceToUtf16(unsigned codePage, const std::string& piece) {
  int count = CodePageToUtf16(codePage, piece.c_str(), nullptr, 0);
  if (count <= 1) return {};
  std::u16string out(static_cast<size_t>(count - 1), u'\0');
  if (CodePageToUtf16(codePage, piece.c_str(), out.data(), count) != count) return {};
  return out;
}

std::string PieceFromUtf16(unsigned codePage, const std::u16string& piece) {
  int count = Utf16ToCodePage(codePage, piece.c_str(), nullptr, 0);
  if (count <= 1) return {};
  std::string out(static_cast<size_t>(count - 1), '\0');
  if (Utf16ToCodePage(codePage, piece.c_str(), out.data(), count) != count) return {};
  return out;
}

std::string Convert(unsigned from, unsigned to, const std::string& text) {
  // Most texts hold no zero byte and convert in one piece, without a copy.
  if (text.find('\0') == std::string::npos) return PieceFromUtf16(to, PieceToUtf16(from, text));
  std::string out;
  size_t start = 0;
  while (true) {
    size_t zero = text.find('\0', start);
    std::string piece =
        text.substr(start, zero == std::string::npos ? std::string::npos : zero - start);
    out += PieceFromUtf16(to, PieceToUtf16(from, piece));
    if (zero == std::string::npos) break;
    out.push_back('\0');
    start = zero + 1;
  }
  return out;
}

constexpr unsigned char kCharEscape = 0xFF;
constexpr size_t kCharDigits = 6;
constexpr unsigned char kByteEscape = 0xFE;
constexpr size_t kByteDigits = 2;

bool IsEscapeByte(unsigned char b) { return b == kCharEscape || b == kByteEscape; }

std::u16string Utf16Of(char32_t cp) {
  if (cp < 0x10000) return std::u16string(1, static_cast<char16_t>(cp));
  cp -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
}

// True when the local code page holds the non-ASCII character cp exactly: it
// converts there and back to itself, and its local form is no escape.
bool LocalFormOf(char32_t cp, std::string* local) {
  std::u16string wide = Utf16Of(cp);
  std::string bytes = PieceFromUtf16(LocalCodePage(), wide);
  if (bytes.empty() || IsEscapeByte(static_cast<unsigned char>(bytes[0])) ||
      PieceToUtf16(LocalCodePage(), bytes) != wide) {
    return false;
  }
  *local = bytes;
  return true;
}

void AppendEscape(std::string* out, unsigned char escape, char32_t value, size_t digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out->push_back(static_cast<char>(escape));
  for (size_t k = digits; k-- > 0;) out->push_back(kHex[(value >> (4 * k)) & 0xF]);
}

// Reads an escape of the given kind at pos; only upper-case digits count, so
// that each value has one spelling.
bool ReadEscape(std::string_view s, size_t pos, unsigned char escape, size_t digits,
                char32_t* value) {
  if (pos + 1 + digits > s.size() || static_cast<unsigned char>(s[pos]) != escape) return false;
  char32_t v = 0;
  for (size_t k = 1; k <= digits; ++k) {
    char c = s[pos + k];
    if (c >= '0' && c <= '9') {
      v = v * 16 + static_cast<char32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      v = v * 16 + static_cast<char32_t>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  *value = v;
  return true;
}

// A character escape is restored only when Utf8ToLocalEscaped makes it: a
// non-ASCII character that the code page cannot hold.
bool IsCanonicalCharEscape(char32_t cp) {
  std::string ignored;
  return cp >= 0x80 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF) && !LocalFormOf(cp, &ignored);
}

// Bytes from a run of byte escapes are restored only when no UTF-8 character
// starts among them: else Utf8ToLocalEscaped would have kept that character.
// What stands beside a run is a whole character or nothing, so the run alone
// decides.
bool HoldsNoUtf8Char(std::string_view raw) {
  char32_t ignored;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (Utf8CharAt(raw, i, &ignored) != 0) return false;
  }
  return true;
}

}  // namespace

size_t Utf8CharAt(std::string_view s, size_t pos, char32_t* cp) {
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t n = b >= 0xC2 && b <= 0xDF   ? 2
             : b >= 0xE0 && b <= 0xEF ? 3
             : b >= 0xF0 && b <= 0xF4 ? 4
                                      : 0;
  if (n == 0 || pos + n > s.size()) return 0;
  char32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    auto t = static_cast<unsigned char>(s[pos + k]);
    if ((t & 0xC0) != 0x80) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return n;
}

std::string Utf8ToLocalText(const std::string& utf8) {
  return Convert(kCodePageUtf8, LocalCodePage(), utf8);
}

std::string LocalToUtf8Text(const std::string& local) {
  return Convert(LocalCodePage(), kCodePageUtf8, local);
}

bool LocalCodePageHolds(const std::string& utf8) {
  if (utf8.find('\0') != std::string::npos) return false;
  // Bad UTF-8 becomes "?" on the way and so does not come back either.
  return LocalToUtf8Text(Utf8ToLocalText(utf8)) == utf8;
}

std::string Utf8ToLocalEscaped(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    size_t n = Utf8CharAt(bytes, i, &cp);
    std::string local;
    if (n == 0) {
      AppendEscape(&out, kByteEscape, static_cast<unsigned char>(bytes[i]), kByteDigits);
      n = 1;
    } else if (n == 1) {
      out.push_back(bytes[i]);
    } else if (LocalFormOf(cp, &local)) {
      out += local;
    } else {
      AppendEscape(&out, kCharEscape, cp, kCharDigits);
    }
    i += n;
  }
  return out;
}

std::string LocalEscapedToUtf8(const std::string& local) {
  std::string out;
  std::string literal;
  auto flushLiteral = [&] {
    out += LocalToUtf8Text(literal);
    literal.clear();
  };
  for (size_t i = 0; i < local.size();) {
    char32_t value = 0;
    if (ReadEscape(local, i, kCharEscape, kCharDigits, &value) && IsCanonicalCharEscape(value)) {
      flushLiteral();
      out += PieceFromUtf16(kCodePageUtf8, Utf16Of(value));
      i += 1 + kCharDigits;
      continue;
    }
    std::string raw;
    size_t end = i;
    while (ReadEscape(local, end, kByteEscape, kByteDigits, &value) && value >= 0x80) {
      raw.push_back(static_cast<char>(value));
      end += 1 + kByteDigits;
    }
    if (!raw.empty()) {
      if (HoldsNoUtf8Char(raw)) {
        flushLiteral();
        out += raw;
      } else {
        literal.append(local, i, end - i);
      }
      i = end;
      continue;
    }
    size_t n = LocalCharLength(local, i);
    literal.append(local, i, n);
    i += n;
  }
  flushLiteral();
  return out;
}

std::u16string LocalToUtf16(const std::string& local) {
  const std::string utf8 = LocalEscapedToUtf8(local);
  std::u16string out;
  size_t start = 0;
  while (true) {
    size_t zero = utf8.find('\0', start);
    out += PieceToUtf16(
        kCodePageUtf8,
        utf8.substr(start, zero == std::string::npos ? std::string::npos : zero - start));
    if (zero == std::string::npos) break;
    out.push_back(u'\0');
    start = zero + 1;
  }
  return out;
}

std::string Utf16ToLocalEscaped(const std::u16string& wide) {
  std::string utf8;
  size_t start = 0;
  while (true) {
    size_t zero = wide.find(u'\0', start);
    utf8 += PieceFromUtf16(
        kCodePageUtf8,
        wide.substr(start, zero == std::u16string::npos ? std::u16string::npos : zero - start));
    if (zero == std::u16string::npos) break;
    utf8.push_back('\0');
    start = zero + 1;
  }
  return Utf8ToLocalEscaped(utf8);
}

std::string LocalToDisplayText(const std::string& local) {
  std::string utf8 = LocalEscapedToUtf8(local.substr(0, local.find('\0')));
  // Decoding and encoding UTF-8 turns every stray byte into U+FFFD.
  return Convert(kCodePageUtf8, kCodePageUtf8, utf8);
}

std::string OnOneLine(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      shown += escaped;
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

}  // namespace tovik::platform
