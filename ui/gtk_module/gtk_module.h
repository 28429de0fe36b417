// The one entry point of the GTK view's module: the installer program carries
// the module inside itself and loads it only when it is to show windows, so
// that a silent or console run never loads GTK and the libraries under it.
#pragma once

#include "platform/resources.h"
#include "ui/dialog_view.h"

namespace tovik {

// Makes the GTK view, or returns null when no display can be opened. The
// caller owns the view; resources must outlive it.
using MakeGtkViewEntry = DialogView* (*)(const platform::ResourceSource* resources);

// The name under which the module exports its MakeGtkViewEntry.
inline constexpr char kMakeGtkViewEntryName[] = "tovik_make_gtk_view";

}  // namespace tovik
