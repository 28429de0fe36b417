// What the fuzz targets share: a failed property ends the process the way a
// sanitizer report does, so that libFuzzer keeps the input that broke it.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace tovik::fuzz {

// The bytes as a C++ escaped string, short enough for one line of a report.
inline std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (bytes.size() > 200) out += "...";
  return out;
}

[[noreturn]] inline void Fail(const char* file, int line, const char* condition,
                              const std::string& detail) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n%s\n", file, line, condition, detail.c_str());
  std::abort();
}

}  // namespace tovik::fuzz

// Checks a property of the code under test. detail is streamed (a << b << c)
// into the report, and only when the property fails.
#define FUZZ_CHECK(condition, detail)                                        \
  do {                                                                       \
    if (!(condition)) {                                                      \
      std::ostringstream fuzzDetail;                                         \
      fuzzDetail << detail;                                                  \
      ::tovik::fuzz::Fail(__FILE__, __LINE__, #condition, fuzzDetail.str()); \
    }                                                                        \
  } while (false)

namespace tovik::fuzz {

// Caps the growth of the calling thread's stack (libFuzzer runs every input on
// the main thread) at about bytes, so that anything whose stack grows with the
// depth of its input overflows at the depths that a fuzzer's short inputs
// reach, and the sanitizer reports it. Call once, from LLVMFuzzerInitialize.
inline void LimitMainStack(rlim_t bytes) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_STACK, &limit);
}

}  // namespace tovik::fuzz
