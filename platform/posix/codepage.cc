#include "platform/codepage.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/little_endian.h"

#ifndef TOVIK_LOCAL_CODE_PAGE
#define TOVIK_LOCAL_CODE_PAGE 932
#endif

namespace tovik::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kKatakanaMiddleDot = 0x30FB;

// The Unicode character that stands for an invalid byte sequence of a code
// page, as the Windows tables give it.
char16_t DefaultUnicodeChar(unsigned codePage) {
  return codePage == 932 ? kKatakanaMiddleDot : u'?';
}

bool IsShiftJisLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsShiftJisTrail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// iconv descriptors are costly to open, so one per direction and code page is
// kept for the life of the process. They are reset before every use. A
// descriptor carries state during a conversion, so the caller holds mutex()
// from Get to the end of the conversion.
class IconvCache {
 public:
  IconvCache() = default;
  IconvCache(const IconvCache&) = delete;
  IconvCache& operator=(const IconvCache&) = delete;
  ~IconvCache() {
    for (auto& [key, cd] : descriptors_) {
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  }

  std::mutex& mutex() { return mutex_; }

  iconv_t Get(unsigned codePage, bool toUtf16) {
    auto key = std::make_pair(codePage, toUtf16);
    auto it = descriptors_.find(key);
    if (it != descriptors_.end()) return it->second;
    std::string name = "CP" + std::to_string(codePage);
    iconv_t cd =
        toUtf16 ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
    descriptors_.emplace(key, cd);
    return cd;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<unsigned, bool>, iconv_t> descriptors_;
};

IconvCache& Cache() {
  static IconvCache cache;
  return cache;
}

bool IsBad(iconv_t cd) { return cd == reinterpret_cast<iconv_t>(-1); }

void DecodeUtf8(const unsigned char* s, size_t n, std::u16string* out) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out->push_back(b);
      ++i;
      continue;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out->push_back(kReplacement);
      ++i;
      continue;
    }
    // A sequence broken after some valid bytes is replaced as one unit, and
    // the byte that broke it starts afresh.
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      unsigned char c = j < n ? s[j] : 0;
      if (j >= n || c < lo || c > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
      lo = 0x80, hi = 0xBF;
    }
    if (!ok) {
      out->push_back(kReplacement);
      i = j;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i = j;
  }
}

void EncodeUtf8(const char16_t* s, size_t n, std::string* out) {
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

bool DecodeWithIconv(unsigned codePage, const unsigned char* s, size_t n, std::u16string* out) {
  std::lock_guard<std::mutex> lock(Cache().mutex());
  iconv_t cd = Cache().Get(codePage, true);
  if (IsBad(cd)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string buffer(4 * n + 8, '\0');
  char* in = const_cast<char*>(reinterpret_cast<const char*>(s));
  size_t inLeft = n;
  while (inLeft > 0) {
    char* outStart = buffer.data();
    char* outPtr = outStart;
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    for (char* p = outStart; p + 1 < outPtr; p += 2) {
      out->push_back(static_cast<char16_t>(GetLe16(p)));
    }
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An invalid or unmappable sequence: one replacement, then go on after it.
    // A lead byte swallows a trailing byte that could belong to it.
    unsigned char b = static_cast<unsigned char>(in[0]);
    size_t skip = 1;
    if (codePage == 932 && IsShiftJisLead(b) && inLeft > 1 &&
        IsShiftJisTrail(static_cast<unsigned char>(in[1]))) {
      skip = 2;
    }
    out->push_back(DefaultUnicodeChar(codePage));
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

bool EncodeWithIconv(unsigned codePage, const char16_t* s, size_t n, std::string* out) {
  std::lock_guard<std::mutex> lock(Cache().mutex());
  iconv_t cd = Cache().Get(codePage, false);
  if (IsBad(cd)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string input;
  input.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    PutLe16(&input, static_cast<uint16_t>(s[i]));
  }
  std::string buffer(4 * n + 8, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out->append(buffer.data(), outPtr);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // The character the code page cannot hold (a surrogate pair counts as one)
    // becomes the default character.
    size_t skip = 2;
    char16_t unit = static_cast<char16_t>(GetLe16(in));
    if (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) {
      char16_t next = static_cast<char16_t>(GetLe16(in + 2));
      if (next >= 0xDC00 && next <= 0xDFFF) skip = 4;
    }
    out->push_back('?');
    in += skip;
    inLeft -= skip < inLeft ? skip : inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

// iconv's tables give some characters that the code page lacks a look-alike
// it has, one way only: for 932 "¥" becomes the backslash (which a path then
// takes for a separator) and "‾" the tilde. Windows does the same unless
// asked not to (WC_NO_BEST_FIT_CHARS, which the program always asks), and
// then gives the default character. So a text that does not come back as it
// went is converted again one character at a time, and a character that
// does not come back becomes "?".
bool EncodeWithoutBestFit(unsigned codePage, const char16_t* s, size_t n, std::string* out) {
  std::string converted;
  if (!EncodeWithIconv(codePage, s, n, &converted)) return false;
  std::u16string back;
  if (DecodeWithIconv(codePage, reinterpret_cast<const unsigned char*>(converted.data()),
                      converted.size(), &back) &&
      back.compare(0, std::u16string::npos, s, n) == 0) {
    *out += converted;
    return true;
  }
  for (size_t i = 0; i < n;) {
    size_t length = 1;
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      length = 2;
    }
    std::string one;
    std::u16string again;
    if (!EncodeWithIconv(codePage, s + i, length, &one) ||
        !DecodeWithIconv(codePage, reinterpret_cast<const unsigned char*>(one.data()), one.size(),
                         &again) ||
        again.compare(0, std::u16string::npos, s + i, length) != 0) {
      one = "?";
    }
    *out += one;
    i += length;
  }
  return true;
}

template <typename Unit>
int Deliver(const std::basic_string<Unit>& converted, Unit* target, int targetCount) {
  // The count includes the terminating zero, as the Windows calls count.
  size_t needed = converted.size() + 1;
  if (needed > static_cast<size_t>(0x7FFFFFFF)) return 0;
  if (targetCount == 0) return static_cast<int>(needed);
  if (targetCount < 0 || target == nullptr || static_cast<size_t>(targetCount) < needed) return 0;
  std::memcpy(target, converted.data(), converted.size() * sizeof(Unit));
  target[converted.size()] = 0;
  return static_cast<int>(needed);
}

}  // namespace

unsigned LocalCodePage() { return TOVIK_LOCAL_CODE_PAGE; }

bool IsLocalLeadByte(unsigned char b) { return LocalCodePage() == 932 && IsShiftJisLead(b); }

int CodePageToUtf16(unsigned codePage, const char* source, char16_t* target, int targetCount) {
  if (source == nullptr) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  size_t n = std::strlen(source);
  std::u16string converted;
  if (codePage == kCodePageUtf8) {
    DecodeUtf8(s, n, &converted);
  } else if (!DecodeWithIconv(codePage, s, n, &converted)) {
    return 0;
  }
  return Deliver(converted, target, targetCount);
}

int Utf16ToCodePage(unsigned codePage, const char16_t* source, char* target, int targetCount) {
  if (source == nullptr) return 0;
  size_t n = std::char_traits<char16_t>::length(source);
  std::string converted;
  if (codePage == kCodePageUtf8) {
    EncodeUtf8(source, n, &converted);
  } else if (!EncodeWithoutBestFit(codePage, source, n, &converted)) {
    return 0;
  }
  return Deliver(converted, target, targetCount);
}

}  // namespace tovik::platform
