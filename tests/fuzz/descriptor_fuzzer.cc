// The add-on's descriptor read from arbitrary bytes: a clear yes or no, and a
// no leaves every field as it was.
#include <cstddef>
#include <cstdint>

#include "package/gadget_descriptor.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string kBefore = "\x01untouched";
  tovik::GadgetDescriptor descriptor;
  descriptor.gadgetname = descriptor.guid = descriptor.title = descriptor.dirname = kBefore;
  bool parsed = descriptor.Parse(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
  FUZZ_CHECK(parsed || (descriptor.gadgetname == kBefore && descriptor.guid == kBefore &&
                        descriptor.title == kBefore && descriptor.dirname == kBefore),
             "a rejected descriptor changed a field");
  FUZZ_CHECK(descriptor.encoding == "utf-8", "the encoding changed to " << descriptor.encoding);
  if (parsed) {
    // The same bytes give the same answer.
    tovik::GadgetDescriptor again;
    FUZZ_CHECK(again.Parse(reinterpret_cast<const char*>(data), static_cast<unsigned>(size)),
               "a second reading of the same bytes failed");
  }
  return 0;
}
