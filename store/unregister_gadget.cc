#include "store/unregister_gadget.h"

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/replace_file.h"
#include "store/list_format.h"
#include "xml/xml_serializable.h"

namespace tovik {
namespace {

// A stretch of the document whose bytes go (cut) or stay: the entries of the
// gadget, and the other entries that stand inside one of them. The stretches
// nest as the elements do; inside a stretch, what lies in no stretch nested
// in it shares its fate.
struct Stretch {
  uint64_t begin;
  uint64_t end;
  bool cut;
};

// Finds the stretches while the entries are read, in document order (an
// entry before those inside it). Only the entries that change what goes are
// kept: a list the host wrote has no nesting, and then only the gadget's.
class CutFinder : public ListEntrySink {
 public:
  explicit CutFinder(std::string_view listName) : listName_(listName) {}

  void Add(const ListEntryView& entry) override {
    while (!around_.empty() && around_.back().end <= entry.begin) around_.pop_back();
    const bool gadget = entry.basename == "gadget" && entry.name == listName_;
    const bool inCut = !around_.empty() && around_.back().cut;
    if (gadget != inCut) stretches_.push_back({entry.begin, entry.end, gadget});
    around_.push_back({entry.begin, entry.end, gadget});
    found_ = found_ || gadget;
  }
  void Restart() override {
    stretches_.clear();
    around_.clear();
    found_ = false;
  }

  bool found() const { return found_; }
  const std::vector<Stretch>& stretches() const { return stretches_; }

 private:
  std::string_view listName_;
  std::vector<Stretch> stretches_;
  std::vector<Stretch> around_;  // the entries around the one at hand
  bool found_ = false;
};

}  // namespace

GadgetCut CutGadgetEntries(std::string_view document, std::string_view listName, std::string* out) {
  CutFinder finder(listName);
  std::string encoding;
  if (!ReadList(document, &finder, &encoding)) return GadgetCut::NoList;
  if (!finder.found()) return GadgetCut::NotListed;
  // The list writer puts nothing between entries, so an entry's own bytes
  // are all there is to cut: a list it wrote, cut, is the list it would
  // write without the entry.
  std::string text;
  text.reserve(document.size());
  std::vector<Stretch> open;
  uint64_t at = 0;
  auto moveTo = [&](uint64_t to) {
    if (open.empty() || !open.back().cut) text.append(document.substr(at, to - at));
    at = to;
  };
  for (const Stretch& s : finder.stretches()) {
    while (!open.empty() && open.back().end <= s.begin) {
      moveTo(open.back().end);
      open.pop_back();
    }
    moveTo(s.begin);
    open.push_back(s);
  }
  while (!open.empty()) {
    moveTo(open.back().end);
    open.pop_back();
  }
  moveTo(document.size());
  *out = std::move(text);
  return GadgetCut::Cut;
}

bool UnregisterGadget(platform::Disk& disk, const std::string& listPath,
                      const std::string& listName, bool* wasListed,
                      platform::FileProblem* problem) {
  if (wasListed != nullptr) *wasListed = false;
  auto change = [&](platform::FileProblem* why) {
    std::string list;
    auto begin = [&list](uint64_t length) { list.reserve(static_cast<size_t>(length)); };
    auto take = [&list](std::string_view piece) { list.append(piece); };
    // Without a list there is nothing to take the gadget out of.
    if (!ReadFileInPieces(listPath, begin, take, why)) return !platform::PathExists(listPath);
    std::string cut;
    switch (CutGadgetEntries(list, listName, &cut)) {
      case GadgetCut::NotListed:
        return true;
      case GadgetCut::NoList:
        *why = platform::FileProblem::Unreadable;
        return false;
      case GadgetCut::Cut:
        break;
    }
    // Only the new list is held while it is written.
    std::string().swap(list);
    if (!platform::ReplaceFileContents(disk, listPath, cut, why)) return false;
    if (wasListed != nullptr) *wasListed = true;
    return true;
  };
  return ChangeListFile(change, problem);
}

}  // namespace tovik
