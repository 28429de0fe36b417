#include "xml/charset.h"

#include "platform/codepage.h"

namespace tovik {

std::shared_ptr<char16_t[]> MultiByteToWide(const char* source, int32_t& count, unsigned codePage) {
  int needed = platform::CodePageToUtf16(codePage, source, nullptr, 0);
  if (needed <= 0) return nullptr;
  // One unit more than asked for, held by the shared buffer from the start so
  // that every path below frees it.
  auto buffer = std::make_shared<char16_t[]>(static_cast<size_t>(needed) + 1);
  int converted = platform::CodePageToUtf16(codePage, source, buffer.get(), needed);
  if (converted <= 0) return nullptr;
  count = converted;
  return buffer;
}

std::shared_ptr<char[]> WideToMultiByte(const char16_t* source, int32_t& count, unsigned codePage) {
  int needed = platform::Utf16ToCodePage(codePage, source, nullptr, 0);
  if (needed <= 0) return nullptr;
  auto buffer = std::make_shared<char[]>(static_cast<size_t>(needed) + 1);
  int converted = platform::Utf16ToCodePage(codePage, source, buffer.get(), needed);
  if (converted <= 0) return nullptr;
  count = converted;
  return buffer;
}

namespace {

// The text up to its first zero from one code page to another through UTF-16;
// the empty string when either step fails.
std::string Convert(const std::string& text, unsigned from, unsigned to) {
  int32_t count = 0;
  std::shared_ptr<char16_t[]> wide = MultiByteToWide(text.c_str(), count, from);
  if (!wide) return std::string();
  std::shared_ptr<char[]> bytes = WideToMultiByte(wide.get(), count, to);
  if (!bytes) return std::string();
  return std::string(bytes.get());
}

}  // namespace

std::string LocalToUtf8(const std::string& text) {
  return Convert(text, platform::LocalCodePage(), platform::kCodePageUtf8);
}

std::string Utf8ToLocal(const std::string& text) {
  return Convert(text, platform::kCodePageUtf8, platform::LocalCodePage());
}

}  // namespace tovik
