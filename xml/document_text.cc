#include "xml/document_text.h"

#include "platform/local_text.h"

namespace tovik {
namespace {

std::string UpToFirstZero(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::string DocumentTextToLocal(const std::string& utf8) {
  return platform::Utf8ToLocalText(UpToFirstZero(utf8));
}

std::string LocalToDocumentText(const std::string& local) {
  return platform::LocalToUtf8Text(UpToFirstZero(local));
}

}  // namespace tovik
