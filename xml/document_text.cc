#include "xml/document_text.h"

#include "platform/local_text.h"

namespace tovik {
namespace {

// text up to its first zero byte, converted by convert; a text without one,
// as nearly every text is, is not copied first.
std::string UpToFirstZero(const std::string& text, std::string (*convert)(const std::string&)) {
  size_t zero = text.find('\0');
  return zero == std::string::npos ? convert(text) : convert(text.substr(0, zero));
}

}  // namespace

std::string DocumentTextToLocal(const std::string& utf8) {
  return UpToFirstZero(utf8, platform::Utf8ToLocalText);
}

std::string LocalToDocumentText(const std::string& local) {
  return UpToFirstZero(local, platform::LocalToUtf8Text);
}

}  // namespace tovik
