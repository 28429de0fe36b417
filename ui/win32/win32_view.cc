#include "ui/win32/win32_view.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <string>
#include <vector>

#include "app/texts.h"
#include "platform/local_text.h"
#include "resources/resource_ids.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik {

// The dialog classes take their numbers from the resource script's header;
// the hidden default button is Windows' own.
static_assert(CGoTovikDlg::kCloseButtonId == IDOK);
// The dialogs' result codes are the ones Windows gives Esc and the close box.
static_assert(kDialogCancelled == IDCANCEL);

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLinkBlue = RGB(0, 0, 255);
// One line, centred both ways; what does not fit is cut at the edges.
constexpr UINT kLinkTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
static_assert(kLinkTextFormat == 0x25);
// The system's hand cursor (IDC_HAND, whose macro is of the ANSI kind).
constexpr WORD kHandCursor = 32649;
constexpr WORD kAppStartingCursor = 32650;  // the arrow with the hourglass

// The fonts' cell heights at 96 DPI; they grow with the window's DPI.
constexpr int kHeadingFontHeight = 12;
constexpr int kFooterFontHeight = 10;
constexpr UINT kDefaultDpi = USER_DEFAULT_SCREEN_DPI;

HINSTANCE ProgramModule() { return GetModuleHandleW(nullptr); }

// Our texts are Shift_JIS (with the escape of the characters it lacks):
// Windows is given them in UTF-16, whatever the machine's ANSI code page.
std::wstring Wide(const std::string& local) {
  std::u16string wide = platform::LocalToUtf16(local);
  return std::wstring(wide.begin(), wide.end());
}

// The text of a window in UTF-16.
std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(length, 0)));
  return text;
}

// Sets a text only when it differs, so that a refresh does not redraw (and
// flicker) what it did not change.
void SetTextIfChanged(HWND window, const std::string& local) {
  if (window == nullptr) return;
  std::wstring text = Wide(local);
  if (WindowText(window) != text) SetWindowTextW(window, text.c_str());
}

// A function of user32 that Windows 7 lacks, looked up when first needed;
// null where it is missing.
template <typename Function>
Function User32Function(const char* name) {
  FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  // Through a generic function type, which any function pointer converts from.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The DPI that window is drawn at: its monitor's with per-monitor awareness
// (Windows 10), else the system's, which Windows 7 gives through the screen's
// device context.
UINT WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    UINT dpi = getDpiForWindow(window);
    if (dpi != 0) return dpi;
  }
  HDC context = GetDC(window);
  int dpi = context != nullptr ? GetDeviceCaps(context, LOGPIXELSY) : 0;
  if (context != nullptr) ReleaseDC(window, context);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

// A system metric at dpi. Without GetSystemMetricsForDpi (Windows 7) the
// system's metric, which is at the system's DPI, the only one there.
int MetricForDpi(int index, UINT dpi) {
  static const auto forDpi = User32Function<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  return forDpi != nullptr ? forDpi(index, dpi) : GetSystemMetrics(index);
}

int ScaleToDpi(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), kDefaultDpi); }

// The fixed-pitch Gothic face of the heading and the footer line, its cell
// height96 pixels high at 96 DPI.
HFONT MakeFixedPitchFont(int height96, int weight, UINT dpi) {
  return CreateFontW(ScaleToDpi(height96, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                     SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                     FF_MODERN | FIXED_PITCH, Wide(texts::kFixedPitchFace).c_str());
}

// Centres the dialog on the work area of its monitor, as the dialog
// framework does for a dialog without an owner; the title bar stays on the
// screen.
void CentreOnScreen(HWND window) {
  RECT frame;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowRect(window, &frame) ||
      !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return;
  }
  const RECT& area = monitor.rcWork;
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  int x = std::max(area.left + (area.right - area.left - width) / 2, area.left);
  int y = std::max(area.top + (area.bottom - area.top - height) / 2, area.top);
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP shape{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof shape, &shape) == 0) return {0, 0};
  return {shape.bmWidth, shape.bmHeight};
}

// A copy of picture at size, smoothed rather than with dropped or doubled
// pixels; null when it cannot be made.
HBITMAP ScaledCopy(HBITMAP picture, SIZE from, SIZE size) {
  HDC screen = GetDC(nullptr);
  HDC source = CreateCompatibleDC(screen);
  HDC target = CreateCompatibleDC(screen);
  HBITMAP copy = CreateCompatibleBitmap(screen, size.cx, size.cy);
  if (source != nullptr && target != nullptr && copy != nullptr) {
    HGDIOBJ oldSource = SelectObject(source, picture);
    HGDIOBJ oldTarget = SelectObject(target, copy);
    SetStretchBltMode(target, HALFTONE);
    SetBrushOrgEx(target, 0, 0, nullptr);
    StretchBlt(target, 0, 0, size.cx, size.cy, source, 0, 0, from.cx, from.cy, SRCCOPY);
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
  }
  if (source != nullptr) DeleteDC(source);
  if (target != nullptr) DeleteDC(target);
  ReleaseDC(nullptr, screen);
  return copy;
}

// A picture control of a dialog and the bitmap that its template gave it,
// which stays the source of every scaled copy.
struct Picture {
  HWND control;
  HBITMAP original;
  SIZE size;
};

// The dialog's bitmap controls, with their pictures as the template loaded
// them (at their own size, for 96 DPI).
std::vector<Picture> PicturesOf(HWND dialog) {
  std::vector<Picture> found;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[16] = L"";
    GetClassNameW(child, className, 16);
    LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (lstrcmpiW(className, L"Static") != 0 || (style & SS_TYPEMASK) != SS_BITMAP) continue;
    auto original = reinterpret_cast<HBITMAP>(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (original != nullptr) found.push_back({child, original, BitmapSize(original)});
  }
  return found;
}

}  // namespace

// What a dialog holds while it is on the screen: the window, the program's
// icons and the GDI objects made at initialisation, released when it ends.
struct Win32View::OpenDialog {
  explicit OpenDialog(Win32View& owner) : view(owner) {}
  ~OpenDialog() {
    view.openWindow_ = nullptr;
    // The window is gone: nothing uses these any more.
    ReleaseDpiObjects();
    if (backgroundBrush != nullptr) DeleteObject(backgroundBrush);
  }
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

  // The first steps of both dialogs' initialisation: the window becomes the
  // owner of message boxes, and gets its white brush; the pictures and icons
  // follow the window's DPI.
  void Attach(HWND dialogWindow, int headingId, int footerId) {
    window = dialogWindow;
    view.openWindow_ = dialogWindow;
    headingControl = headingId;
    footerControl = footerId;
    backgroundBrush = CreateSolidBrush(kWhite);
    pictures = PicturesOf(window);
    FollowDpi(WindowDpi(window));
  }

  // Makes what is drawn in pixels for dpi: the icons, the heading and footer
  // fonts and the pictures; then lets the old ones go.
  void FollowDpi(UINT newDpi) {
    dpi = newDpi;
    HICON oldBig = bigIcon;
    HICON oldSmall = smallIcon;
    HFONT oldHeading = headingFont;
    HFONT oldFooter = footerFont;
    std::vector<HBITMAP> oldScaled = std::move(scaled);
    scaled.clear();

    bigIcon = LoadIconAt(SM_CXICON, SM_CYICON);
    smallIcon = LoadIconAt(SM_CXSMICON, SM_CYSMICON);
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    if (headingControl != 0) {
      headingFont = MakeFixedPitchFont(kHeadingFontHeight, FW_BOLD, dpi);
      GiveFont(headingControl, headingFont);
    }
    footerFont = MakeFixedPitchFont(kFooterFontHeight, FW_NORMAL, dpi);
    GiveFont(footerControl, footerFont);
    for (const Picture& picture : pictures) ShowPicture(picture);

    for (HICON icon : {oldBig, oldSmall}) {
      if (icon != nullptr) DestroyIcon(icon);
    }
    for (HFONT font : {oldHeading, oldFooter}) {
      if (font != nullptr) DeleteObject(font);
    }
    for (HBITMAP bitmap : oldScaled) DeleteObject(bitmap);
  }

  // The picture at the DPI: the template's own bitmap at 96 DPI, a scaled
  // copy otherwise; the control is sized to it, so that none of it is cut.
  void ShowPicture(const Picture& picture) {
    SIZE size{ScaleToDpi(picture.size.cx, dpi), ScaleToDpi(picture.size.cy, dpi)};
    HBITMAP shown = picture.original;
    if (size.cx != picture.size.cx || size.cy != picture.size.cy) {
      HBITMAP copy = ScaledCopy(picture.original, picture.size, size);
      if (copy != nullptr) {
        scaled.push_back(copy);
        shown = copy;
      } else {
        size = picture.size;
      }
    }
    SendMessageW(picture.control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(shown));
    SetWindowPos(picture.control, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The window icon at the size of a system metric for the DPI: the .ico's image of
  // that size, or one scaled from the nearest.
  HICON LoadIconAt(int widthMetric, int heightMetric) const {
    return static_cast<HICON>(LoadImageW(ProgramModule(), MAKEINTRESOURCEW(TOVIK_ICON_APP),
                                         IMAGE_ICON, MetricForDpi(widthMetric, dpi),
                                         MetricForDpi(heightMetric, dpi), LR_DEFAULTCOLOR));
  }

  void GiveFont(int id, HFONT font) {
    SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }

  // WM_DPICHANGED: the window moves to the rectangle Windows suggests for
  // the new monitor, and what is drawn in pixels is made again.
  void DpiChanged(WPARAM wParam, LPARAM lParam) {
    const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    FollowDpi(LOWORD(wParam));
    InvalidateRect(window, nullptr, TRUE);
  }

  void ReleaseDpiObjects() {
    for (HICON icon : {bigIcon, smallIcon}) {
      if (icon != nullptr) DestroyIcon(icon);
    }
    for (HFONT font : {headingFont, footerFont}) {
      if (font != nullptr) DeleteObject(font);
    }
    for (HBITMAP bitmap : scaled) DeleteObject(bitmap);
    bigIcon = smallIcon = nullptr;
    headingFont = footerFont = nullptr;
    scaled.clear();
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
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
    RECT client;
    GetClientRect(window, &client);
    int x = (client.right - client.left - MetricForDpi(SM_CXICON, dpi) + 1) / 2;
    int y = (client.bottom - client.top - MetricForDpi(SM_CYICON, dpi) + 1) / 2;
    DrawIcon(context, x, y, bigIcon);
    EndPaint(window, &paint);
    return true;
  }

  // Ends the window once the dialog class has ended the dialog.
  void EndIfEnded(bool ended, int code) const {
    if (ended) EndDialog(window, code);
  }

  Win32View& view;
  HWND window = nullptr;
  UINT dpi = kDefaultDpi;
  // The controls in the fixed-pitch fonts (0: the dialog has no heading).
  int headingControl = 0;
  int footerControl = 0;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  HBRUSH backgroundBrush = nullptr;
  HFONT headingFont = nullptr;
  HFONT footerFont = nullptr;
  std::vector<Picture> pictures;
  // The scaled copies that the picture controls show.
  std::vector<HBITMAP> scaled;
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
    SetWindowLongPtrW(window, DWLP_USER, parameter);
    return reinterpret_cast<OpenDialog*>(parameter);
  }
  return reinterpret_cast<OpenDialog*>(GetWindowLongPtrW(window, DWLP_USER));
}

// The messages that both dialogs answer alike; true when message was one.
bool CommonMessage(OpenDialog& open, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      *result = open.Colour(message, wParam);
      return true;
    case WM_PAINT:
      *result = open.PaintMinimised();
      return true;
    case WM_DPICHANGED:
      open.DpiChanged(wParam, lParam);
      *result = TRUE;
      return true;
    default:
      return false;
  }
}

INT_PTR CALLBACK InstallDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenDialog* open = StateOf(window, message, lParam);
  if (open == nullptr) return FALSE;
  CInstallDlg& dialog = *open->install;
  INT_PTR result = FALSE;
  if (CommonMessage(*open, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_INITDIALOG:
      open->Attach(window, CInstallDlg::kHeadingId, CInstallDlg::kFooterId);
      dialog.OnInitDialog();
      CentreOnScreen(window);
      // The focus goes to the first tab stop, the push button.
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(open->bigIcon);
    case WM_SETCURSOR:
      // The pointer says that the window works, and still answers.
      if (!dialog.working) return FALSE;
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kAppStartingCursor)));
      SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        // Esc, the close box and Alt+F4; while the installation runs, they
        // come through KeepAnswering and ask whether to stop.
        dialog.OnCancel();
      } else if (LOWORD(wParam) == CInstallDlg::kInstallButtonId && HIWORD(wParam) == BN_CLICKED) {
        if (dialog.working) return TRUE;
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
  DrawTextW(item.hDC, Wide(address).c_str(), -1, &area, kLinkTextFormat);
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
      open.savedCursor = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kHandCursor)));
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
  INT_PTR result = FALSE;
  if (CommonMessage(*open, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_INITDIALOG: {
      HWND link = GetDlgItem(window, CGoTovikDlg::kLinkId);
      SetWindowSubclass(link, LinkProcedure, 0, reinterpret_cast<DWORD_PTR>(open));
      // The link's own text is the address it shows and opens: what a screen
      // reader reads out, whatever address the installer was made with.
      SetWindowTextW(link, Wide(dialog.downloadPageAddress()).c_str());
      open->Attach(window, 0, CGoTovikDlg::kFooterId);
      dialog.OnInitDialog();
      CentreOnScreen(window);
      // The focus goes to the first visible tab stop, the link.
      return TRUE;
    }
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
  return static_cast<int>(DialogBoxParamW(ProgramModule(), MAKEINTRESOURCEW(templateNumber),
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
  int answer = MessageBoxW(static_cast<HWND>(openWindow_), Wide(request.text).c_str(),
                           Wide(request.caption).c_str(), type);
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
  HWND button = GetDlgItem(window, CInstallDlg::kInstallButtonId);
  if ((IsWindowEnabled(button) != FALSE) == dialog.working) {
    // The focus leaves the button first: a disabled button would hold it,
    // and the keys with it.
    if (dialog.working && GetFocus() == button) SetFocus(window);
    EnableWindow(button, dialog.working ? FALSE : TRUE);
    if (!dialog.working) SetFocus(button);
    // The pointer changes at once, not at its next move.
    POINT point;
    HWND under = GetCursorPos(&point) ? WindowFromPoint(point) : nullptr;
    if (under != nullptr && (under == window || IsChild(window, under) != FALSE)) {
      SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
  }
}

void Win32View::KeepAnswering(CInstallDlg& dialog) {
  (void)dialog;
  HWND window = static_cast<HWND>(openWindow_);
  if (window == nullptr) return;
  // Often enough for the pointer and the keys, and long before Windows
  // would take the window for one that hangs; seldom enough that a small
  // file costs no look at the queue.
  constexpr ULONGLONG kInterval = 20;
  ULONGLONG now = GetTickCount64();
  if (now - lastAnswered_ < kInterval) return;
  lastAnswered_ = now;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Left for the modal loop, which ends on it.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    // Esc reaches the dialog wherever the focus is, none included.
    if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) &&
        message.wParam == VK_ESCAPE &&
        (message.hwnd == window || IsChild(window, message.hwnd) != FALSE)) {
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      continue;
    }
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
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
  // The version 6 controls that the manifest selects: the buttons and static
  // controls of the dialogs, and the subclassing of the link.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  return std::make_unique<Win32View>();
}

}  // namespace tovik
