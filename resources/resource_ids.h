// The numbers of the installer's Windows resources (resources/installer.rc),
// readable by both the resource compiler and C++.
#pragma once

// String table: the installer's texts, then its settings.
#define TOVIK_STRING_UNUSED 128
#define TOVIK_STRING_PROMPT 129
#define TOVIK_STRING_FOOTER 130
#define TOVIK_STRING_KIND 131
#define TOVIK_STRING_LIST_NAME 132
#define TOVIK_STRING_DOWNLOAD_PAGE 133

// Dialog templates.
#define TOVIK_DIALOG_INSTALL 102
#define TOVIK_DIALOG_HOST_MISSING 135

// Pictures and the window icon.
#define TOVIK_BITMAP_WORD_MARK 140
#define TOVIK_BITMAP_INSTALL_PICTURE 148
#define TOVIK_BITMAP_HOST_MISSING_PICTURE 149
#define TOVIK_ICON_APP 153

// "BIN" resources: the add-on's pack archive and its descriptor.
#define TOVIK_BIN_PACK_ARCHIVE 151
#define TOVIK_BIN_DESCRIPTOR 154
// The check value of the two, which tovik-mkinstaller stamps in.
#define TOVIK_BIN_RESOURCE_CHECK 155

// Controls of the installer dialog.
#define TOVIK_ID_GADGET_PICTURE 1002
#define TOVIK_ID_MAIN_TEXT 1005
#define TOVIK_ID_FOOTER 1006
#define TOVIK_ID_INSTALL_BUTTON 1007
#define TOVIK_ID_HEADING 1008

// Controls of the host-missing dialog.
#define TOVIK_ID_LINK 1009
#define TOVIK_ID_HOST_MISSING_FOOTER 1013
