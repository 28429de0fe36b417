// The list of enabled gadgets read, written and read again: whatever the host
// accepted must survive being written back, and writing is stable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/enabled_gadget_list.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using tovik::EnabledGadgetList;
using tovik::fuzz::Printable;

// The length goes along with the pointer, so a zero byte in the input does not cut it short.
bool Read(EnabledGadgetList& list, const std::string& bytes) {
  return list.Parse(bytes.data(), static_cast<unsigned>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnabledGadgetList first("engadget.xml");
  if (!Read(first, std::string(reinterpret_cast<const char*>(data), size))) {
    // Malformed input is an expected outcome, and passes as long as Parse has left the list empty.
    FUZZ_CHECK(first.entries.empty(), "a rejected list kept entries");
    return 0;
  }
  const std::string written = first.Serialize();
  // A separate list, so that whatever it holds after reading can only have come from the written
  // text.
  EnabledGadgetList second("engadget.xml");
  FUZZ_CHECK(Read(second, written), "the written list is not read back: " << Printable(written));
  // Must precede the loop below, which is bounded by second alone: with 3 entries written and 2
  // read back it would miss the third, and with 2 and 3 it would run a past its end.
  FUZZ_CHECK(second.entries.size() == first.entries.size(),
             first.entries.size() << " entries written, " << second.entries.size()
                                  << " read back from " << Printable(written));
  auto a = first.entries.begin();
  for (auto b = second.entries.begin(); b != second.entries.end(); ++a, ++b) {
    FUZZ_CHECK(
        a->first == b->first && a->second->name == b->second->name &&
            a->second->basename == b->second->basename && a->second->isOpen == b->second->isOpen,
        "entry \"" << Printable(a->first) << "\" came back as \"" << Printable(b->first)
                   << "\" (name \"" << Printable(b->second->name) << "\", basename \""
                   << Printable(b->second->basename) << "\", isOpen " << b->second->isOpen << ")");
  }
  const std::string rewritten = second.Serialize();
  // Compared with the first writing, not with the fuzzer's input, whose layout may differ from
  // what Serialize produces.
  FUZZ_CHECK(rewritten == written, "writing is not stable:\n"
                                       << Printable(written) << "\n"
                                       << Printable(rewritten));
  return 0;
}
