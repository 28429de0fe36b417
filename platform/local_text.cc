#include "platform/local_text.h"

#include <algorithm>
#include <vector>

#include "platform/codepage.h"

namespace tovik::platform {
namespace {

// The primitives take zero-terminated texts, so a text is converted piece by
// piece between its zero bytes.
std::u16string PieceToUtf16(unsigned codePage, const std::string& piece) {
  int count = CodePageToUtf16(codePage, piece.c_str(), nullptr, 0);
  if (count <= 1) return {};
  std::vector<char16_t> buffer(count);
  if (CodePageToUtf16(codePage, piece.c_str(), buffer.data(), count) != count) return {};
  return std::u16string(buffer.data(), count - 1);
}

std::string PieceFromUtf16(unsigned codePage, const std::u16string& piece) {
  int count = Utf16ToCodePage(codePage, piece.c_str(), nullptr, 0);
  if (count <= 1) return {};
  std::vector<char> buffer(count);
  if (Utf16ToCodePage(codePage, piece.c_str(), buffer.data(), count) != count) return {};
  return std::string(buffer.data(), count - 1);
}

std::string Convert(unsigned from, unsigned to, const std::string& text) {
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

}  // namespace

std::string Utf8ToLocalText(const std::string& utf8) {
  return Convert(kCodePageUtf8, LocalCodePage(), utf8);
}

std::string LocalToUtf8Text(const std::string& local) {
  return Convert(LocalCodePage(), kCodePageUtf8, local);
}

bool LocalCodePageHolds(const std::string& utf8) {
  if (utf8.find('\0') != std::string::npos) return false;
  std::u16string wide = PieceToUtf16(kCodePageUtf8, utf8);
  // Bad UTF-8 turns into U+FFFD, which does not give the same bytes back.
  if (PieceFromUtf16(kCodePageUtf8, wide) != utf8) return false;
  // An unmappable character becomes "?", so any "?" beyond the text's own
  // question marks is a character that the code page cannot hold.
  std::string local = PieceFromUtf16(LocalCodePage(), wide);
  if (local.empty() != utf8.empty()) return false;
  auto questionMarks = [](const auto& s) { return std::count(s.begin(), s.end(), '?'); };
  return questionMarks(local) == questionMarks(utf8);
}

}  // namespace tovik::platform
