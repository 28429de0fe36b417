// The text of an XML document in UTF-8 and in the local code page. A document
// holds no zero byte (the character U+0000 is not allowed in XML), so these
// read up to the first zero byte: what follows one is no text of the document.
// Every other text is converted with platform/local_text.h.
#pragma once

#include <string>

namespace tovik {

// The UTF-8 text of a document, up to its first zero byte, in the local code
// page. Never fails: what the code page cannot hold is substituted as
// platform::Utf8ToLocalText does.
std::string DocumentTextToLocal(const std::string& utf8);
// The local text, up to its first zero byte, in UTF-8 for a document, with
// the substitutions of platform::LocalToUtf8Text.
std::string LocalToDocumentText(const std::string& local);

}  // namespace tovik
