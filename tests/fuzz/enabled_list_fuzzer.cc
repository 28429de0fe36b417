// The list of enabled gadgets read, written and read again: whatever the host
// accepted must survive being written back, and writing is stable. A gadget
// cut out of the list leaves a list of exactly the other entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/enabled_gadget_list.h"
#include "store/unregister_gadget.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using tovik::EnabledGadgetList;
using tovik::GadgetCut;
using tovik::fuzz::Printable;

// The byte count goes along with the pointer, so a zero byte in a fuzzer input does not cut the
// text short here.
bool Read(EnabledGadgetList& list, const std::string& bytes) {
  return list.Parse(bytes.data(), static_cast<unsigned>(bytes.size()));
}

// Two lists read separately hold separate gadget objects, so the key and the fields behind second
// are compared. Comparing the second members themselves would not show equal contents.
bool SameEntry(const tovik::EnabledGadgetMap::value_type& a,
               const tovik::EnabledGadgetMap::value_type& b) {
  return a.first == b.first && a.second->name == b.second->name &&
         a.second->basename == b.second->basename && a.second->isOpen == b.second->isOpen;
}

// Cuts out a gadget of the list, the first one the list has or else one it
// lacks, and reads what is left.
void CheckCut(const std::string& document, const EnabledGadgetList& read) {
  // This fallback name stays when no entry has the basename "gadget", which lets such inputs try
  // the cut of a gadget that is usually not listed.
  std::string name = "clock";
  for (const auto& [key, gadget] : read.entries) {
    if (gadget->basename == "gadget") {
      name = gadget->name;
      break;
    }
  }
  // The expected answer comes from the map's own keys, not from whether the loop above found
  // something, so the fallback name is judged correctly even if its key is present.
  const bool listed = read.entries.count("gadget/" + name) != 0;
  std::string cut;
  const GadgetCut result = tovik::CutGadgetEntries(document, name, &cut);
  FUZZ_CHECK(result == (listed ? GadgetCut::Cut : GadgetCut::NotListed),
             "the cut of \"" << Printable(name) << "\" found " << static_cast<int>(result));
  if (!listed) return;
  FUZZ_CHECK(cut.size() < document.size(), "the cut took nothing out");
  EnabledGadgetList left("engadget.xml");
  FUZZ_CHECK(Read(left, cut), "the cut list is no list: " << Printable(cut));
  FUZZ_CHECK(left.encoding == read.encoding, "the cut list is in " << left.encoding);
  auto b = left.entries.begin();
  // Both lists are walked in step, and b moves only past entries that should remain. With the keys
  // gadget/a, gadget/clock and gadget/d and clock cut, b is compared with gadget/a, stays put for
  // gadget/clock, then is compared with gadget/d and reaches the end.
  for (const auto& entry : read.entries) {
    if (entry.first == "gadget/" + name) continue;
    FUZZ_CHECK(b != left.entries.end() && SameEntry(entry, *b),
               "entry \"" << Printable(entry.first) << "\" is not left after the cut of \""
                          << Printable(name) << "\": " << Printable(cut));
    ++b;
  }
  // The detail is evaluated only when the check fails, so b->first is read only while b still
  // points at an entry.
  FUZZ_CHECK(b == left.entries.end(),
             "the cut list has an entry \"" << Printable(b->first) << "\" more");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnabledGadgetList first("engadget.xml");
  if (!Read(first, std::string(reinterpret_cast<const char*>(data), size))) {
    FUZZ_CHECK(first.entries.empty(), "a rejected list kept entries");
    return 0;
  }
  // The cut works on the document's bytes, not on the parsed entries, so it gets the original
  // input along with what was read from it.
  CheckCut(std::string(reinterpret_cast<const char*>(data), size), first);
  const std::string written = first.Serialize();
  EnabledGadgetList second("engadget.xml");
  FUZZ_CHECK(Read(second, written), "the written list is not read back: " << Printable(written));
  // Equal sizes are established first, because the loop below tests only b against its end and
  // moves a along with it.
  FUZZ_CHECK(second.entries.size() == first.entries.size(),
             first.entries.size() << " entries written, " << second.entries.size()
                                  << " read back from " << Printable(written));
  auto a = first.entries.begin();
  for (auto b = second.entries.begin(); b != second.entries.end(); ++a, ++b) {
    FUZZ_CHECK(SameEntry(*a, *b), "entry \"" << Printable(a->first) << "\" came back as \""
                                             << Printable(b->first) << "\" (name \""
                                             << Printable(b->second->name) << "\", basename \""
                                             << Printable(b->second->basename) << "\", isOpen "
                                             << b->second->isOpen << ")");
  }
  // The input may be laid out differently from what Serialize writes, so stability is judged
  // between the first and the second writing, not against the input.
  const std::string rewritten = second.Serialize();
  FUZZ_CHECK(rewritten == written, "writing is not stable:\n"
                                       << Printable(written) << "\n"
                                       << Printable(rewritten));
  return 0;
}
