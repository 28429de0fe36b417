// Our own modal message box: caption, icon, text and the buttons that the
// core asks for, in the dialogs' fonts.
#pragma once

#include <gtk/gtk.h>

#include "app/user_interface.h"
#include "ui/gtk/dialog_layout.h"

namespace tovik::gtkui {

// Shows the box modally over owner, centred on it, or centred on the screen
// when owner is null, and returns the answer. Enter answers the focused
// button, at first the default one (Yes or OK); Y and N answer a Yes/No box,
// which has no other way out; Esc and the close box answer an OK box with OK.
MessageBoxResult RunMessageBox(const MessageBoxRequest& request, GtkWindow* owner,
                               const FontChoice& font);

}  // namespace tovik::gtkui
