#include "store/enabled_gadget_list.h"

#include "store/list_format.h"

namespace tovik {
namespace {

// Files the entries read under their keys; the first entry of a key stays.
class MapSink : public ListEntrySink {
 public:
  explicit MapSink(EnabledGadgetMap* entries) : entries_(entries) {}

  void Add(const ListEntryView& entry) override {
    auto gadget = std::make_shared<EnabledGadget>(std::string(entry.name));
    gadget->isOpen = entry.isOpen;
    gadget->basename = entry.basename;
    std::string key;
    key.reserve(entry.basename.size() + 1 + entry.name.size());
    key.append(entry.basename).append("/").append(entry.name);
    // A list that the host wrote is in key order: each key then goes at the end.
    entries_->emplace_hint(entries_->end(), std::move(key), std::move(gadget));
  }
  void Restart() override { entries_->clear(); }

 private:
  EnabledGadgetMap* entries_;
};

}  // namespace

bool EnabledGadgetList::Parse(const char* data, unsigned len) {
  entries.clear();
  MapSink sink(&entries);
  if (!ReadList(std::string_view(data, len), &sink, &encoding)) {
    entries.clear();
    return false;
  }
  return true;
}

std::string EnabledGadgetList::Serialize() {
  size_t length = kListHead.size() + kListTail.size();
  for (const auto& [key, gadget] : entries) {
    length += ListEntryLength(gadget->basename, gadget->name);
  }
  std::string text;
  text.reserve(length);
  text.append(kListHead);
  for (const auto& [key, gadget] : entries) {
    AppendListEntry(gadget->isOpen, gadget->basename, gadget->name, &text);
  }
  text.append(kListTail);
  return text;
}

bool EnabledGadgetList::Load() { return LoadFromFile(path); }

bool EnabledGadgetList::Save() { return SaveToFile(path); }

}  // namespace tovik
