// The GTK view, loaded from the module that this program carries when a
// display is named (Linux; ui/gtk_module/).
#pragma once

#include <memory>

#include "platform/resources.h"
#include "ui/dialog_view.h"

namespace tovik {

// The GTK view when a display is named, its module loads and the display
// opens; null otherwise, and the caller falls back to the console view.
// Without a display nothing is loaded. resources must outlive the view.
std::unique_ptr<DialogView> LoadGtkView(const platform::ResourceSource& resources);

}  // namespace tovik
