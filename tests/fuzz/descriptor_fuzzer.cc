// The add-on's descriptor read from arbitrary bytes: a clear yes or no, and a
// no leaves every field as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/gadget_descriptor.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string kBefore = "\x01untouched";
  tovik::GadgetDescriptor descriptor;
  descriptor.gadgetname = descriptor.guid = descriptor.title = descriptor.dirname = kBefore;
  descriptor.version = kBefore;
  descriptor.userfiles = {kBefore};
  bool parsed = descriptor.Parse(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
  FUZZ_CHECK(parsed || (descriptor.gadgetname == kBefore && descriptor.guid == kBefore &&
                        descriptor.title == kBefore && descriptor.dirname == kBefore &&
                        descriptor.version == kBefore &&
                        descriptor.userfiles == std::vector<std::string>{kBefore}),
             "a rejected descriptor changed a field");
  FUZZ_CHECK(descriptor.userfiles.size() <= tovik::GadgetDescriptor::kMaxUserFiles,
             "more settings files than the bound: " << descriptor.userfiles.size());
  // Where the maker adds elements: the start of an end tag, and only in a
  // document that Parse takes.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t endTag = tovik::DescriptorRootEndTag(text);
  FUZZ_CHECK(endTag == std::string_view::npos || (parsed && text.substr(endTag, 2) == "</"),
             "the root's end tag placed at " << endTag);
  FUZZ_CHECK(descriptor.encoding == "utf-8", "the encoding changed to " << descriptor.encoding);
  if (parsed) {
    // The same bytes give the same answer.
    tovik::GadgetDescriptor again;
    FUZZ_CHECK(again.Parse(reinterpret_cast<const char*>(data), static_cast<unsigned>(size)),
               "a second reading of the same bytes failed");
  }
  return 0;
}
