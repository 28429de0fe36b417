#include "ui/win32/win32_view.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <string>

#include "app/texts.h"
#include "resource_ids.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik {

// The numbers that the dialog classes use are those of the resource script.
static_assert(CInstallDlg::kTemplate == TOVIK_DIALOG_INSTALL);
static_assert(CInstallDlg::kMainTextId == TOVIK_ID_MAIN_TEXT);
static_assert(CInstallDlg::kFooterId == TOVIK_ID_FOOTER);
static_assert(CInstallDlg::kInstallButtonId == TOVIK_ID_INSTALL_BUTTON);
static_assert(CInstallDlg::kHeadingId == TOVIK_ID_HEADING);
static_assert(CInstallDlg::kGadgetPictureId == TOVIK_ID_GADGET_PICTURE);
static_assert(CGoTovikDlg::kTemplate == TOVIK_DIALOG_HOST_MISSING);
static_assert(CGoTovikDlg::kCloseButtonId == IDOK);
static_assert(CGoTovikDlg::kLinkId == TOVIK_ID_LINK);
static_assert(CGoTovikDlg::kFooterId == TOVIK_ID_HOST_MISSING_FOOTER);
// The dialogs' result codes are the ones Windows gives Esc and the close box.
static_assert(kDialogCancelled == IDCANCEL);

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLinkBlue = RGB(0, 0, 255);
// One line, centred both ways; what does not fit is cut at the edges.
constexpr UINT kLinkTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
static_assert(kLinkTextFormat == 0x25);

constexpr int kHeadingFontHeight = 12;
constexpr int kFooterFontHeight = 10;

HINSTANCE ProgramModule() { return GetModuleHandleA(nullptr); }

// The fixed-pitch Gothic face of the heading and the footer line.
HFONT MakeFixedPitchFont(int height, int weight) {
  return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                     FF_MODERN | FIXED_PITCH, texts::kFixedPitchFace);
}

// The text of a window in the local code page.
std::string WindowText(HWND window) {
  std::string text(static_cast<size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  int length = GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(length, 0)));
  return text;
}

// Sets a text only when it differs, so that a refresh does not redraw (and
// flicker) what it did not change.
void SetTextIfChanged(HWND window, const std::string& text) {
  if (window != nullptr && WindowText(window) != text) SetWindowTextA(window, text.c_str());
}

// Centres the dialog on the work area of its monitor, as the dialog
// framework does for a dialog without an owner; the title bar stays on the
// screen.
void CentreOnScreen(HWND window) {
  RECT frame;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowRect(window, &frame) ||
      !GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return;
  }
  const RECT& area = monitor.rcWork;
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  int x = std::max(area.left + (area.right - area.left - width) / 2, area.left);
  int y = std::max(area.top + (area.bottom - area.top - height) / 2, area.top);
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// What a dialog holds while it is on the screen: the window, the program's
// icon and the GDI objects made at initialisation, released when it ends.
struct Win32View::OpenDialog {
  OpenDialog(Win32View& owner)
      : view(owner), appIcon(LoadIconA(ProgramModule(), MAKEINTRESOURCEA(TOVIK_ICON_APP))) {}
  ~OpenDialog() {
    view.openWindow_ = nullptr;
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(backgroundBrush), static_cast<HGDIOBJ>(headingFont),
                           static_cast<HGDIOBJ>(footerFont)}) {
      if (object != nullptr) DeleteObject(object);
    }
  }
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

  // The first steps of both dialogs' initialisation: the window becomes the
  // owner of message boxes, and gets its icons and white brush.
  void Attach(HWND dialogWindow) {
    window = dialogWindow;
    view.openWindow_ = dialogWindow;
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(appIcon));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(appIcon));
    backgroundBrush = CreateSolidBrush(kWhite);
  }

  void GiveFont(int id, HFONT font) {
    SendDlgItemMessageA(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }

  // WM_CTLCOLORDLG and WM_CTLCOLORSTATIC: the dialog and its static controls
  // on white. Other controls are not asked here: they keep the default answer.
  INT_PTR Colour(UINT message, WPARAM context) const {
    if (backgroundBrush == nullptr) return FALSE;
    if (message == WM_CTLCOLORSTATIC) SetBkColor(reinterpret_cast<HDC>(context), kWhite);
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORDLG) {
      return reinterpret_cast<INT_PTR>(backgroundBrush);
    }
    return FALSE;
  }

  // WM_PAINT: a minimised dialog shows its icon in the middle of its client
  // area; otherwise the default painting (false).
  bool PaintMinimised() const {
    if (!IsIconic(window)) return false;
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    SendMessageA(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
    RECT client;
    GetClientRect(window, &client);
    int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(context, x, y, appIcon);
    EndPaint(window, &paint);
    return true;
  }

  // Ends the window once the dialog class has ended the dialog.
  void EndIfEnded(bool ended, int code) const {
    if (ended) EndDialog(window, code);
  }

  Win32View& view;
  HWND window = nullptr;
  HICON appIcon;
  HBRUSH backgroundBrush = nullptr;
  HFONT headingFont = nullptr;
  HFONT footerFont = nullptr;
  // The installer dialog or the host-missing dialog, whichever runs.
  CInstallDlg* install = nullptr;
  CGoTovikDlg* hostMissing = nullptr;
  // The link's cursor while it holds the mouse capture.
  HCURSOR savedCursor = nullptr;
};

namespace {

using OpenDialog = Win32View::OpenDialog;

// The state of the dialog whose procedure runs; set at WM_INITDIALOG.
OpenDialog* StateOf(HWND window, UINT message, LPARAM parameter) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(window, DWLP_USER, parameter);
    return reinterpret_cast<OpenDialog*>(parameter);
  }
  return reinterpret_cast<OpenDialog*>(GetWindowLongPtrA(window, DWLP_USER));
}

INT_PTR CALLBACK InstallDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenDialog* open = StateOf(window, message, lParam);
  if (open == nullptr) return FALSE;
  CInstallDlg& dialog = *open->install;
  switch (message) {
    case WM_INITDIALOG:
      open->Attach(window);
      open->headingFont = MakeFixedPitchFont(kHeadingFontHeight, FW_BOLD);
      open->GiveFont(CInstallDlg::kHeadingId, open->headingFont);
      open->footerFont = MakeFixedPitchFont(kFooterFontHeight, FW_NORMAL);
      open->GiveFont(CInstallDlg::kFooterId, open->footerFont);
      dialog.OnInitDialog();
      CentreOnScreen(window);
      // The focus goes to the first tab stop, the push button.
      return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return open->Colour(message, wParam);
    case WM_PAINT:
      return open->PaintMinimised();
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(open->appIcon);
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        // Esc and the close box.
        dialog.EndDialog(kDialogCancelled);
      } else if (LOWORD(wParam) == CInstallDlg::kInstallButtonId && HIWORD(wParam) == BN_CLICKED) {
        dialog.OnCommand(CInstallDlg::kInstallButtonId);
      } else {
        return FALSE;
      }
      open->EndIfEnded(dialog.ended(), dialog.endCode());
      return TRUE;
    default:
      return FALSE;
  }
}

// The link: blue text on white, centred on one line, the same in every
// state (no focus rectangle, no pressed look).
void DrawLink(const DRAWITEMSTRUCT& item, const std::string& address) {
  RECT area = item.rcItem;
  HBRUSH white = CreateSolidBrush(kWhite);
  FillRect(item.hDC, &area, white);
  DeleteObject(white);
  COLORREF previous = SetTextColor(item.hDC, kLinkBlue);
  SetBkMode(item.hDC, TRANSPARENT);
  DrawTextA(item.hDC, address.c_str(), -1, &area, kLinkTextFormat);
  SetTextColor(item.hDC, previous);
}

// The link's mouse moves: the hand cursor while the pointer is over it. The
// link holds the mouse capture meanwhile, so that it learns when the pointer
// leaves, however fast.
LRESULT CALLBACK LinkProcedure(HWND link, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*id*/, DWORD_PTR data) {
  if (message == WM_MOUSEMOVE) {
    OpenDialog& open = *reinterpret_cast<OpenDialog*>(data);
    RECT area;
    GetWindowRect(link, &area);
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(link, &point);
    bool inside = PtInRect(&area, point) != FALSE;
    if (GetCapture() == link && !inside) {
      SetCursor(open.savedCursor);
      ReleaseCapture();
    }
    if (GetCapture() != link && inside) {
      open.savedCursor = SetCursor(LoadCursorA(nullptr, IDC_HAND));
      SetCapture(link);
    }
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(link, LinkProcedure, 0);
  }
  return DefSubclassProc(link, message, wParam, lParam);
}

INT_PTR CALLBACK HostMissingDialogProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  OpenDialog* open = StateOf(window, message, lParam);
  if (open == nullptr) return FALSE;
  CGoTovikDlg& dialog = *open->hostMissing;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowSubclass(GetDlgItem(window, CGoTovikDlg::kLinkId), LinkProcedure, 0,
                        reinterpret_cast<DWORD_PTR>(open));
      open->Attach(window);
      open->footerFont = MakeFixedPitchFont(kFooterFontHeight, FW_NORMAL);
      open->GiveFont(CGoTovikDlg::kFooterId, open->footerFont);
      dialog.OnInitDialog();
      CentreOnScreen(window);
      // The focus goes to the first visible tab stop, the link.
      return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return open->Colour(message, wParam);
    case WM_PAINT:
      return open->PaintMinimised();
    case WM_DRAWITEM:
      if (wParam != static_cast<WPARAM>(CGoTovikDlg::kLinkId)) return FALSE;
      DrawLink(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), dialog.downloadPageAddress());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        dialog.EndDialog(kDialogCancelled);
      } else if ((LOWORD(wParam) == CGoTovikDlg::kLinkId ||
                  LOWORD(wParam) == CGoTovikDlg::kCloseButtonId) &&
                 HIWORD(wParam) == BN_CLICKED) {
        dialog.OnCommand(LOWORD(wParam));
      } else {
        return FALSE;
      }
      open->EndIfEnded(dialog.ended(), dialog.endCode());
      return TRUE;
    default:
      return FALSE;
  }
}

// Runs the dialog of template number templateNumber modally, without an
// owner, with open as its state; the code it ended with (-1 when it could
// not be made).
int RunModal(int templateNumber, DLGPROC procedure, OpenDialog& open) {
  return static_cast<int>(DialogBoxParamA(ProgramModule(), MAKEINTRESOURCEA(templateNumber),
                                          nullptr, procedure, reinterpret_cast<LPARAM>(&open)));
}

}  // namespace

MessageBoxResult Win32View::ShowMessageBox(const MessageBoxRequest& request) {
  UINT type = request.buttons == MessageBoxButtons::YesNo ? MB_YESNO : MB_OK;
  switch (request.icon) {
    case MessageBoxIcon::Question:
      type |= MB_ICONQUESTION;
      break;
    case MessageBoxIcon::Warning:
      type |= MB_ICONWARNING;
      break;
    case MessageBoxIcon::Information:
      type |= MB_ICONINFORMATION;
      break;
  }
  int answer = MessageBoxA(static_cast<HWND>(openWindow_), request.text.c_str(),
                           request.caption.c_str(), type);
  switch (answer) {
    case IDYES:
      return MessageBoxResult::Yes;
    case IDNO:
      return MessageBoxResult::No;
    case IDOK:
      return MessageBoxResult::Ok;
    default:
      // The box could not be shown: no answer was given.
      return MessageBoxResult::Cancel;
  }
}

int Win32View::RunInstallDialog(CInstallDlg& dialog) {
  OpenDialog open(*this);
  open.install = &dialog;
  return RunModal(CInstallDlg::kTemplate, InstallDialogProcedure, open);
}

void Win32View::RefreshInstallDialog(const CInstallDlg& dialog) {
  HWND window = static_cast<HWND>(openWindow_);
  if (window == nullptr) return;
  SetTextIfChanged(window, dialog.caption);
  SetTextIfChanged(GetDlgItem(window, CInstallDlg::kInstallButtonId), dialog.buttonCaption);
  SetTextIfChanged(GetDlgItem(window, CInstallDlg::kMainTextId), dialog.mainText);
  SetTextIfChanged(GetDlgItem(window, CInstallDlg::kFooterId), dialog.footerLine);
  SetTextIfChanged(GetDlgItem(window, CInstallDlg::kHeadingId), dialog.headingText);
}

int Win32View::RunHostMissingDialog(CGoTovikDlg& dialog) {
  OpenDialog open(*this);
  open.hostMissing = &dialog;
  return RunModal(CGoTovikDlg::kTemplate, HostMissingDialogProcedure, open);
}

void Win32View::RefreshHostMissingDialog(const CGoTovikDlg& dialog) {
  HWND window = static_cast<HWND>(openWindow_);
  if (window == nullptr) return;
  SetTextIfChanged(window, dialog.caption);
  SetTextIfChanged(GetDlgItem(window, CGoTovikDlg::kFooterId), dialog.footerLine);
}

std::unique_ptr<DialogView> MakeWin32View() {
  InitCommonControls();
  return std::make_unique<Win32View>();
}

}  // namespace tovik
