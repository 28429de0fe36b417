#include "platform/codepage.h"

#include <windows.h>

#ifndef TOVIK_LOCAL_CODE_PAGE
#define TOVIK_LOCAL_CODE_PAGE 932
#endif

namespace tovik::platform {
namespace {

// WC_NO_BEST_FIT_CHARS keeps a character that the code page lacks from
// becoming a look-alike it has: without it, code page 932 turns "¥" into the
// backslash, which a path then takes for a separator. The character becomes
// the code page's default character instead ("?"), as on Linux. UTF-8, UTF-7
// and a few stateful code pages refuse every flag.
DWORD EncodeFlags(unsigned codePage) {
  if (codePage == CP_UTF8 || codePage == CP_UTF7 || codePage == 54936 || codePage == 42 ||
      (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011)) {
    return 0;
  }
  return WC_NO_BEST_FIT_CHARS;
}

// The code pages that the calls take as "the current ANSI code page" and the
// like (0 to 3) are no code pages of their own here.
bool IsRealCodePage(unsigned codePage) { return codePage > CP_THREAD_ACP; }

}  // namespace

// The program's texts are Shift_JIS whatever language the machine runs for
// programs that are not Unicode: the ANSI code page of an English or a
// Chinese Windows would read them as other characters.
unsigned LocalCodePage() { return TOVIK_LOCAL_CODE_PAGE; }

bool IsLocalLeadByte(unsigned char b) { return IsDBCSLeadByteEx(LocalCodePage(), b) != 0; }

int CodePageToUtf16(unsigned codePage, const char* source, char16_t* target, int targetCount) {
  if (source == nullptr || targetCount < 0 || (targetCount > 0 && target == nullptr) ||
      !IsRealCodePage(codePage)) {
    return 0;
  }
  return MultiByteToWideChar(codePage, 0, source, -1, reinterpret_cast<wchar_t*>(target),
                             targetCount);
}

int Utf16ToCodePage(unsigned codePage, const char16_t* source, char* target, int targetCount) {
  if (source == nullptr || targetCount < 0 || (targetCount > 0 && target == nullptr) ||
      !IsRealCodePage(codePage)) {
    return 0;
  }
  const auto* wide = reinterpret_cast<const wchar_t*>(source);
  int n = WideCharToMultiByte(codePage, EncodeFlags(codePage), wide, -1, target, targetCount,
                              nullptr, nullptr);
  if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    n = WideCharToMultiByte(codePage, 0, wide, -1, target, targetCount, nullptr, nullptr);
  }
  return n;
}

}  // namespace tovik::platform
