// The code-page conversions on arbitrary bytes: they never fail or crash, the
// two homes of whole-text conversion (xml/charset.h for the readers,
// platform/local_text.h below them) agree, and what the local code page holds
// comes back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "platform/local_text.h"
#include "tests/fuzz/fuzz_util.h"
#include "xml/charset.h"

namespace {

using tovik::fuzz::Printable;
namespace platform = tovik::platform;

constexpr unsigned kUnknownCodePage = 1;

// Checks the contract of a converted buffer: count units, the last of them
// the only zero.
template <typename Unit>
void CheckTerminated(const std::shared_ptr<Unit[]>& buffer, int32_t count, const char* what) {
  FUZZ_CHECK(count >= 1, what << ": count " << count);
  FUZZ_CHECK(buffer[count - 1] == 0, what << ": no terminator at count " << count);
  FUZZ_CHECK(std::find(buffer.get(), buffer.get() + count - 1, Unit(0)) == buffer.get() + count - 1,
             what << ": a zero inside the " << count << " units");
}

void CheckBuffers(const std::string& text, const std::u16string& units) {
  const unsigned codePages[] = {platform::LocalCodePage(), 932, platform::kCodePageUtf8};
  for (unsigned from : codePages) {
    int32_t count = -7;
    std::shared_ptr<char16_t[]> wide = tovik::MultiByteToWide(text.c_str(), count, from);
    FUZZ_CHECK(wide != nullptr, "MultiByteToWide from " << from << " failed");
    CheckTerminated(wide, count, "MultiByteToWide");
    for (unsigned to : codePages) {
      int32_t bytes = -7;
      std::shared_ptr<char[]> back = tovik::WideToMultiByte(wide.get(), bytes, to);
      FUZZ_CHECK(back != nullptr, "WideToMultiByte to " << to << " failed");
      CheckTerminated(back, bytes, "WideToMultiByte");
    }
  }
  for (unsigned to : codePages) {
    int32_t count = -7;
    std::shared_ptr<char[]> bytes = tovik::WideToMultiByte(units.c_str(), count, to);
    FUZZ_CHECK(bytes != nullptr, "WideToMultiByte of raw units to " << to << " failed");
    CheckTerminated(bytes, count, "WideToMultiByte of raw units");
  }
  int32_t count = -7;
  FUZZ_CHECK(tovik::MultiByteToWide(text.c_str(), count, kUnknownCodePage) == nullptr &&
                 tovik::WideToMultiByte(units.c_str(), count, kUnknownCodePage) == nullptr &&
                 count == -7,
             "an unknown code page converted, or changed the count");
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

  // The readers' conversions and the platform layer's give the same text.
  const std::string utf8 = tovik::LocalToUtf8(text);
  const std::string local = tovik::Utf8ToLocal(text);
  FUZZ_CHECK(utf8 == platform::LocalToUtf8Text(text),
             "LocalToUtf8 and LocalToUtf8Text differ on " << Printable(text));
  FUZZ_CHECK(local == platform::Utf8ToLocalText(text),
             "Utf8ToLocal and Utf8ToLocalText differ on " << Printable(text));

  // What the conversion to UTF-8 makes is valid UTF-8, which goes through
  // UTF-16 and back unchanged.
  const std::string utf8Whole = platform::LocalToUtf8Text(whole);
  int32_t count = 0;
  std::shared_ptr<char16_t[]> wide =
      tovik::MultiByteToWide(utf8.c_str(), count, platform::kCodePageUtf8);
  FUZZ_CHECK(wide != nullptr, "UTF-8 does not convert to UTF-16");
  std::shared_ptr<char[]> again =
      tovik::WideToMultiByte(wide.get(), count, platform::kCodePageUtf8);
  FUZZ_CHECK(again != nullptr && std::string(again.get()) == utf8,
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
