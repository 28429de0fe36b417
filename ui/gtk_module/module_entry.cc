// The GTK view's module: the only symbol that it exports (exports.map).
#include "ui/gtk/gtk_view.h"
#include "ui/gtk_module/gtk_module.h"

extern "C" tovik::DialogView* tovik_make_gtk_view(
    const tovik::platform::ResourceSource* resources) {
  // The entry checks its own type against the loader's.
  [[maybe_unused]] constexpr tovik::MakeGtkViewEntry kEntry = &tovik_make_gtk_view;
  return tovik::MakeGtkView(*resources).release();
}
