#include "store/register_gadget.h"

#include <memory>

#include "platform/file.h"
#include "store/enabled_gadget_list.h"

namespace tovik {

bool RegisterGadget(const std::string& listPath, const std::string& listName) {
  try {
    EnabledGadgetList list(listPath);
    // A list that exists but cannot be read is kept: writing ours over it
    // would drop every gadget the host had enabled.
    if (!list.Load() && platform::PathExists(listPath)) return false;

    std::shared_ptr<EnabledGadget> gadget;
    for (const auto& [key, entry] : list.entries) {
      if (entry->name == listName) {
        gadget = entry;
        break;
      }
    }
    if (!gadget) {
      auto added = list.entries.emplace(listName, std::make_shared<EnabledGadget>(listName));
      // A read key has the form basename/name, so only a name with a slash,
      // which no folder name has, could meet one; the gadget would be lost.
      if (!added.second) return false;
      gadget = added.first->second;
    }
    gadget->isOpen = true;
    gadget->basename = "gadget";
    return list.Save();
  } catch (const platform::FileError&) {
    return false;
  }
}

}  // namespace tovik
