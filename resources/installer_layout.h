// The installer's dialogs as every front end lays them out: the size of each
// dialog and the rectangle of each of its controls, in dialog units (x, y,
// width, height of the top-left corner), and the host's download page. The
// resource script (installer.rc, through the resource compiler's C
// preprocessor), the GTK view and tovik-mkinstaller take them from here, so
// that they cannot drift apart. The controls are listed in the order of the
// templates, which is their tab and stacking order.
#pragma once

#include "resource_ids.h"

// The host's download page: string 133, the caption of the host-missing
// dialog's link, and the default of tovik-mkinstaller's --download-page.
#define TOVIK_DOWNLOAD_PAGE "https://tovik.example/download/"

// The installer dialog (TOVIK_DIALOG_INSTALL).
#define TOVIK_INSTALL_DIALOG_SIZE 167, 100
#define TOVIK_RECT_INSTALL_BUTTON 60, 53, 46, 16
#define TOVIK_RECT_MAIN_TEXT 49, 22, 112, 19
#define TOVIK_RECT_FOOTER 3, 90, 114, 8
#define TOVIK_RECT_HEADING 49, 11, 112, 8
#define TOVIK_RECT_INSTALL_WORD_MARK 117, 84, 49, 13
#define TOVIK_RECT_GADGET_PICTURE 12, 11, 29, 33

// The host-missing dialog (TOVIK_DIALOG_HOST_MISSING).
#define TOVIK_HOST_MISSING_DIALOG_SIZE 195, 92
#define TOVIK_RECT_CLOSE_BUTTON 89, 47, 50, 14
#define TOVIK_RECT_HOST_MISSING_MESSAGE 51, 10, 131, 26
#define TOVIK_RECT_LINK 41, 46, 113, 14
#define TOVIK_RECT_HOST_MISSING_WORD_MARK 138, 77, 57, 12
#define TOVIK_RECT_HOST_MISSING_PICTURE 11, 10, 33, 31
#define TOVIK_RECT_HOST_MISSING_FOOTER 3, 83, 134, 9

#ifdef __cplusplus
namespace tovik::layout {

struct DialogSize {
  int width, height;
};
struct DialogRect {
  int x, y, width, height;
};

inline constexpr char kDownloadPage[] = TOVIK_DOWNLOAD_PAGE;

inline constexpr DialogSize kInstallDialog{TOVIK_INSTALL_DIALOG_SIZE};
inline constexpr DialogRect kInstallButton{TOVIK_RECT_INSTALL_BUTTON};
inline constexpr DialogRect kMainText{TOVIK_RECT_MAIN_TEXT};
inline constexpr DialogRect kFooter{TOVIK_RECT_FOOTER};
inline constexpr DialogRect kHeading{TOVIK_RECT_HEADING};
inline constexpr DialogRect kInstallWordMark{TOVIK_RECT_INSTALL_WORD_MARK};
inline constexpr DialogRect kGadgetPicture{TOVIK_RECT_GADGET_PICTURE};

inline constexpr DialogSize kHostMissingDialog{TOVIK_HOST_MISSING_DIALOG_SIZE};
inline constexpr DialogRect kCloseButton{TOVIK_RECT_CLOSE_BUTTON};
inline constexpr DialogRect kHostMissingMessage{TOVIK_RECT_HOST_MISSING_MESSAGE};
inline constexpr DialogRect kLink{TOVIK_RECT_LINK};
inline constexpr DialogRect kHostMissingWordMark{TOVIK_RECT_HOST_MISSING_WORD_MARK};
inline constexpr DialogRect kHostMissingPicture{TOVIK_RECT_HOST_MISSING_PICTURE};
inline constexpr DialogRect kHostMissingFooter{TOVIK_RECT_HOST_MISSING_FOOTER};

}  // namespace tovik::layout
#endif
