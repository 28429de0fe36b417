// The code-page conversions on arbitrary bytes: they never fail or crash, the
// XML documents' conversions (xml/document_text.h) agree with the platform
// layer's that they stand on, and what the local code page holds comes back
// unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/local_text.h"
#include "tests/fuzz/fuzz_util.h"
#include "xml/document_text.h"

namespace {

using tovik::fuzz::Printable;
namespace platform = tovik::platform;

constexpr unsigned kUnknownCodePage = 1;

// Checks the contract of a converted buffer: count units, the last of them
// the only zero.
template <typename Unit>
void CheckTerminated(const std::vector<Unit>& buffer, int count, const char* what) {
  FUZZ_CHECK(count >= 1 && static_cast<size_t>(count) == buffer.size(),
             what << ": count " << count << " for " << buffer.size() << " units");
  FUZZ_CHECK(buffer[count - 1] == 0, what << ": no terminator at count " << count);
  FUZZ_CHECK(std::find(buffer.begin(), buffer.end() - 1, Unit(0)) == buffer.end() - 1,
             what << ": a zero inside the " << count << " units");
}

// A primitive's two calls, the first counting and the second writing.
template <typename From, typename To>
std::vector<To> Convert(int (*convert)(unsigned, const From*, To*, int), unsigned codePage,
                        const From* text, const char* what) {
  int count = convert(codePage, text, nullptr, 0);
  FUZZ_CHECK(count > 0, what << " with code page " << codePage << " failed");
  std::vector<To> buffer(static_cast<size_t>(count));
  CheckTerminated(buffer, convert(codePage, text, buffer.data(), count), what);
  return buffer;
}

std::vector<char16_t> ToUtf16(unsigned codePage, const char* text) {
  return Convert(platform::CodePageToUtf16, codePage, text, "CodePageToUtf16");
}

std::vector<char> FromUtf16(unsigned codePage, const char16_t* units) {
  return Convert(platform::Utf16ToCodePage, codePage, units, "Utf16ToCodePage");
}

void CheckBuffers(const std::string& text, const std::u16string& units) {
  const unsigned codePages[] = {platform::LocalCodePage(), 932, platform::kCodePageUtf8};
  for (unsigned from : codePages) {
    std::vector<char16_t> wide = ToUtf16(from, text.c_str());
    for (unsigned to : codePages) FromUtf16(to, wide.data());
  }
  for (unsigned to : codePages) FromUtf16(to, units.c_str());
  FUZZ_CHECK(platform::CodePageToUtf16(kUnknownCodePage, text.c_str(), nullptr, 0) == 0 &&
                 platform::Utf16ToCodePage(kUnknownCodePage, units.c_str(), nullptr, 0) == 0,
             "an unknown code page converted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string whole(reinterpret_cast<const char*>(data), size);
  const std::string text(whole.c_str());  // up to the first zero
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  CheckBuffers(text, units);

  // The documents' conversions and the platform layer's give the same text.
  const std::string utf8 = tovik::LocalToDocumentText(whole);
  const std::string local = tovik::DocumentTextToLocal(whole);
  FUZZ_CHECK(utf8 == platform::LocalToUtf8Text(text),
             "LocalToDocumentText and LocalToUtf8Text differ on " << Printable(text));
  FUZZ_CHECK(local == platform::Utf8ToLocalText(text),
             "DocumentTextToLocal and Utf8ToLocalText differ on " << Printable(text));

  // What the conversion to UTF-8 makes is valid UTF-8, which goes through
  // UTF-16 and back unchanged.
  const std::string utf8Whole = platform::LocalToUtf8Text(whole);
  std::vector<char16_t> wide = ToUtf16(platform::kCodePageUtf8, utf8.c_str());
  std::vector<char> again = FromUtf16(platform::kCodePageUtf8, wide.data());
  FUZZ_CHECK(std::string(again.data()) == utf8,
             "UTF-8 made from " << Printable(text) << " is not valid: " << Printable(utf8));

  // Zero bytes are kept by the whole-text conversions.
  auto zeros = [](const std::string& s) { return std::count(s.begin(), s.end(), '\0'); };
  const std::string localWhole = platform::Utf8ToLocalText(whole);
  FUZZ_CHECK(zeros(localWhole) == zeros(whole) && zeros(utf8Whole) == zeros(whole),
             "zero bytes lost in " << Printable(whole));

  // Text that the local code page holds comes back exactly.
  if (platform::LocalCodePageHolds(whole)) {
    FUZZ_CHECK(platform::LocalToUtf8Text(localWhole) == whole,
               "LocalCodePageHolds(\"" << Printable(whole) << "\"), but it comes back as \""
                                       << Printable(platform::LocalToUtf8Text(localWhole))
                                       << "\" through \"" << Printable(localWhole) << "\"");
  }
  return 0;
}
