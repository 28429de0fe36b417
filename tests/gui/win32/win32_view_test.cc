// The Win32 view on the program's own dialog templates: what only a real
// window shows (position, texts in their controls, fonts, colours, pictures,
// keys, the link's cursor). Each test opens a dialog modally and drives it
// from a timer of the test's thread, which runs inside the dialog's message
// loop. The texts are read back in UTF-16, so that they hold whatever the
// machine's ANSI code page; the sizes are checked at the window's DPI. The
// tests run in Wine prefixes with code page 932 and 1252 and at 144 DPI
// (tests/win32/windows_tests.cmake).
// clang-format off
#include <windows.h>
// clang-format on

#include "ui/win32/win32_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/texts.h"
#include "bundle/own_resources.h"
#include "platform/local_text.h"
#include "platform/resources.h"
#include "resources/resource_ids.h"
#include "tests/app/fakes.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik {
namespace {

// "ソフト時計": a title with a second byte 0x5C.
constexpr char kTitle[] = "\x83\x5C\x83\x74\x83\x67\x8E\x9E\x8C\x76";
constexpr char kDownloadPage[] = "https://tovik.example/download/";

// The settings as start-up fills them from this program's resources, which
// are the installer's (resources/installer.rc).
InstallSettings SettingsFromResources(const std::string& kind) {
  auto resources = bundle::OpenOwnResources();
  InstallSettings settings;
  resources->LoadString(129, &settings.promptText);
  resources->LoadString(130, &settings.footerText);
  settings.kind = kind;
  settings.title = kTitle;
  return settings;
}

// A window's text as Windows holds it, in UTF-16.
std::u16string TextOf(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return std::u16string(text, text + wcslen(text));
}

// One of our Shift_JIS texts as a window must show it.
std::u16string U(const std::string& local) { return platform::LocalToUtf16(local); }

std::string ClassOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return std::string(name, name + wcslen(name));
}

// The visible dialog windows of this thread (dialogs and message boxes).
std::vector<HWND> ShownDialogs() {
  std::vector<HWND> found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM list) -> BOOL {
        if (IsWindowVisible(window) && ClassOf(window) == "#32770") {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The shown dialog that has a control controlId, or null.
HWND FindDialog(int controlId) {
  for (HWND window : ShownDialogs()) {
    if (GetDlgItem(window, controlId) != nullptr) return window;
  }
  return nullptr;
}

// The shown message box that owner owns (null: one without an owner).
HWND FindMessageBox(HWND owner) {
  for (HWND window : ShownDialogs()) {
    if (window != owner && GetWindow(window, GW_OWNER) == owner &&
        (GetDlgItem(window, IDOK) != nullptr || GetDlgItem(window, IDYES) != nullptr)) {
      return window;
    }
  }
  return nullptr;
}

// A key as the keyboard gives it: to the window with the focus, through the
// dialog's message loop.
void PressKey(WPARAM key) {
  HWND focus = GetFocus();
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

// Runs open (which shows a dialog modally) while the steps run one after
// the other, each on a tick of a timer, until each has returned true. A
// dialog that never comes up or never ends fails the test instead of
// hanging it.
class Script {
 public:
  using Step = std::function<bool()>;

  static void Run(std::vector<Step> steps, const std::function<void()>& open) {
    Script script{std::move(steps)};
    current_ = &script;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, Tick);
    open();
    KillTimer(nullptr, timer);
    current_ = nullptr;
    EXPECT_EQ(script.next_, script.steps_.size()) << "the script stopped at this step";
  }

 private:
  explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {}

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* script = current_;
    if (script == nullptr || script->running_) return;
    script->running_ = true;
    if (script->next_ < script->steps_.size()) {
      if (script->steps_[script->next_]()) script->next_++;
      if (++script->ticks_ > kMostTicks) {
        ADD_FAILURE() << "step " << script->next_ << " never happened";
        for (HWND window : ShownDialogs()) EndDialog(window, IDCANCEL);
        script->next_ = script->steps_.size() + 1;
      }
    }
    script->running_ = false;
  }

  static constexpr int kMostTicks = 1500;
  static inline Script* current_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int ticks_ = 0;
  bool running_ = false;
};

// Where a window is against the middle of its monitor's work area.
void ExpectCentred(HWND window) {
  RECT frame;
  ASSERT_TRUE(GetWindowRect(window, &frame));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT& area = monitor.rcWork;
  EXPECT_NEAR(frame.left + frame.right, area.left + area.right, 2);
  EXPECT_NEAR(frame.top + frame.bottom, area.top + area.bottom, 2);
  EXPECT_GT(frame.left, area.left);
  EXPECT_GT(frame.top, area.top);
}

// Pixels at 96 DPI as they are at the window's DPI.
int AtDpi(HWND window, int pixels) {
  return MulDiv(pixels, static_cast<int>(GetDpiForWindow(window)), 96);
}

// height96: the cell height at 96 DPI, which grows with the DPI.
void ExpectFixedPitchFont(HWND control, int height96, int weight) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW shape{};
  ASSERT_NE(GetObjectW(font, sizeof shape, &shape), 0);
  EXPECT_EQ(shape.lfHeight, AtDpi(control, height96));
  EXPECT_EQ(shape.lfWidth, 0);
  EXPECT_EQ(shape.lfWeight, weight);
  EXPECT_EQ(shape.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(shape.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(shape.lfPitchAndFamily, FF_MODERN | FIXED_PITCH);
  EXPECT_EQ(std::u16string(shape.lfFaceName, shape.lfFaceName + wcslen(shape.lfFaceName)),
            u"ＭＳ ゴシック");
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP shape{};
  if (GetObjectW(bitmap, sizeof shape, &shape) == 0) return {0, 0};
  return {shape.bmWidth, shape.bmHeight};
}

SIZE IconSize(HICON icon) {
  ICONINFO parts{};
  if (!GetIconInfo(icon, &parts)) return {0, 0};
  SIZE size = BitmapSize(parts.hbmColor != nullptr ? parts.hbmColor : parts.hbmMask);
  if (parts.hbmColor == nullptr) size.cy /= 2;
  DeleteObject(parts.hbmColor);
  DeleteObject(parts.hbmMask);
  return size;
}

// The window's icons: icon 153 at the sizes of the window's DPI.
void ExpectIconsAtDpi(HWND window) {
  UINT dpi = GetDpiForWindow(window);
  for (auto [which, metric] :
       {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
    ASSERT_NE(icon, nullptr);
    SIZE size = IconSize(icon);
    EXPECT_EQ(size.cx, GetSystemMetricsForDpi(metric, dpi)) << "icon " << which;
    EXPECT_EQ(size.cx, size.cy);
  }
}

RECT ClientRectOf(HWND control) {
  RECT area{};
  GetClientRect(control, &area);
  return area;
}

// Nothing of the dialog is cut: each picture is at its own size (83 x 21 and
// 50 x 50 at 96 DPI) scaled to the DPI, in a control at least that large;
// each text fits its control, in the control's font, wrapped as it is
// drawn; and what each control draws lies inside the dialog.
void ExpectNothingClipped(HWND window) {
  RECT client = ClientRectOf(window);
  std::vector<std::pair<LONG, LONG>> pictures;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT area = ClientRectOf(child);
    RECT needed = area;
    LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (ClassOf(child) == "Static" && (style & SS_TYPEMASK) == SS_BITMAP) {
      auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
      SIZE size = BitmapSize(bitmap);
      pictures.emplace_back(size.cx, size.cy);
      needed = {0, 0, size.cx, size.cy};
    } else {
      std::u16string text = TextOf(child);
      if (text.empty()) continue;
      bool oneLine = ClassOf(child) == "Button";
      HDC context = GetDC(child);
      HGDIOBJ old =
          SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
      DrawTextW(context, reinterpret_cast<const wchar_t*>(text.c_str()), -1, &needed,
                DT_CALCRECT | (oneLine ? DT_SINGLELINE : DT_WORDBREAK));
      SelectObject(context, old);
      ReleaseDC(child, context);
    }
    int id = GetDlgCtrlID(child);
    EXPECT_LE(needed.right - needed.left, area.right) << "control " << id;
    EXPECT_LE(needed.bottom - needed.top, area.bottom) << "control " << id;
    MapWindowPoints(child, window, reinterpret_cast<POINT*>(&needed), 2);
    EXPECT_GE(needed.left, client.left) << "control " << id;
    EXPECT_GE(needed.top, client.top) << "control " << id;
    EXPECT_LE(needed.right, client.right) << "control " << id;
    EXPECT_LE(needed.bottom, client.bottom) << "control " << id;
  }
  std::sort(pictures.begin(), pictures.end());
  std::vector<std::pair<LONG, LONG>> wanted{{AtDpi(window, 50), AtDpi(window, 50)},
                                            {AtDpi(window, 83), AtDpi(window, 21)}};
  EXPECT_EQ(pictures, wanted);
}

// The colour at client point (x, y) of window, as drawn.
COLORREF ColourAt(HWND window, int x, int y) {
  UpdateWindow(window);
  HDC context = GetDC(window);
  COLORREF colour = GetPixel(context, x, y);
  ReleaseDC(window, context);
  return colour;
}

bool HasColourIn(HWND window, COLORREF wanted) {
  UpdateWindow(window);
  RECT client;
  GetClientRect(window, &client);
  HDC context = GetDC(window);
  bool found = false;
  for (int y = client.top; y < client.bottom && !found; ++y) {
    for (int x = client.left; x < client.right && !found; ++x) {
      found = GetPixel(context, x, y) == wanted;
    }
  }
  ReleaseDC(window, context);
  return found;
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class InstallDialogTest : public ::testing::Test {
 protected:
  int Run(std::vector<Script::Step> steps, bool installs = true) {
    int code = -100;
    Script::Run(std::move(steps), [&] {
      CInstallDlg dialog(settings, view, [&](std::string*, InstallProgress&) {
        ++installs_run;
        return installs;
      });
      code = dialog.DoModal();
    });
    return code;
  }
  HWND Item(int id) const { return GetDlgItem(window, id); }
  // The first step of every script: the dialog is on the screen.
  Script::Step Shown() {
    return [this] { return (window = FindDialog(CInstallDlg::kInstallButtonId)) != nullptr; };
  }

  InstallSettings settings = SettingsFromResources("GADGET");
  Win32View view;
  HWND window = nullptr;
  int installs_run = 0;
};

TEST_F(InstallDialogTest, ComesUpCentredWithItsTextsFontsIconAndWhiteBackground) {
  int code = Run(
      {Shown(), [&] {
         ExpectCentred(window);
         EXPECT_EQ(TextOf(window), u"ガジェットインストーラ");
         EXPECT_EQ(TextOf(Item(CInstallDlg::kHeadingId)), u"ソフト時計" + U(texts::kGadgetSuffix));
         // String 129 of the resources, on two lines.
         EXPECT_EQ(TextOf(Item(CInstallDlg::kMainTextId)),
                   u"ガジェットをインストールします。\nインストールボタンを押すと開始します。");
         EXPECT_EQ(TextOf(Item(CInstallDlg::kFooterId)), u"TOVIK ガジェット インストーラ");
         EXPECT_EQ(TextOf(Item(CInstallDlg::kInstallButtonId)), u"インストール");
         ExpectFixedPitchFont(Item(CInstallDlg::kHeadingId), 12, FW_BOLD);
         ExpectFixedPitchFont(Item(CInstallDlg::kFooterId), 10, FW_NORMAL);
         EXPECT_EQ(GetFocus(), Item(CInstallDlg::kInstallButtonId));
         ExpectIconsAtDpi(window);
         EXPECT_EQ(SendMessageW(window, WM_QUERYDRAGICON, 0, 0),
                   SendMessageW(window, WM_GETICON, ICON_BIG, 0));
         ExpectNothingClipped(window);
         // The dialog's corner and the heading's free end are white.
         EXPECT_EQ(ColourAt(window, 1, 1), kWhite);
         RECT heading;
         GetClientRect(Item(CInstallDlg::kHeadingId), &heading);
         EXPECT_EQ(ColourAt(Item(CInstallDlg::kHeadingId), heading.right - 2, 1), kWhite);
         PressKey(VK_ESCAPE);
         return true;
       }});
  EXPECT_EQ(code, kDialogCancelled);
  EXPECT_EQ(installs_run, 0);
}

TEST_F(InstallDialogTest, EnterInstallsThenFinishesWithTheFontsKept) {
  int code =
      Run({Shown(),
           [&] {
             PressKey(VK_RETURN);
             return true;
           },
           [&] {
             if (TextOf(Item(CInstallDlg::kInstallButtonId)) != u"終了") return false;
             EXPECT_EQ(TextOf(Item(CInstallDlg::kMainTextId)),
                       U(std::string(texts::kOpeningBracket) + kTitle + texts::kGadgetCompleted));
             ExpectNothingClipped(window);
             ExpectFixedPitchFont(Item(CInstallDlg::kHeadingId), 12, FW_BOLD);
             ExpectFixedPitchFont(Item(CInstallDlg::kFooterId), 10, FW_NORMAL);
             PressKey(VK_RETURN);
             return true;
           }});
  EXPECT_EQ(code, kDialogFinished);
  EXPECT_EQ(installs_run, 1);
}

TEST_F(InstallDialogTest, AFailedInstallationIsReportedOverTheDialogAndEndsIt) {
  int code = Run({Shown(),
                  [&] {
                    PressKey(VK_RETURN);
                    return true;
                  },
                  [&] {
                    HWND box = FindMessageBox(window);
                    if (box == nullptr) return false;
                    EXPECT_EQ(TextOf(box), u"ソフト時計" + U(texts::kInstallationOf));
                    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)),
                              U(std::string(kTitle) + texts::kInstallFailed));
                    EXPECT_EQ(GetDlgItem(box, IDYES), nullptr);
                    PressKey(VK_RETURN);
                    return true;
                  }},
                 false);
  EXPECT_EQ(code, kDialogFailed);
}

// Windows moves a dialog to a monitor of another DPI by WM_DPICHANGED: the
// dialog takes the suggested rectangle, and its fonts, pictures and icons
// follow the new DPI; moved back, it is as it was.
TEST_F(InstallDialogTest, ADpiChangeMovesTheDialogAndRemakesItsFontsAndPictures) {
  auto pictureOf = [&] {
    auto bitmap = reinterpret_cast<HBITMAP>(
        SendMessageW(Item(CInstallDlg::kGadgetPictureId), STM_GETIMAGE, IMAGE_BITMAP, 0));
    return BitmapSize(bitmap);
  };
  auto headingHeight = [&] {
    LOGFONTW shape{};
    GetObjectW(
        reinterpret_cast<HFONT>(SendMessageW(Item(CInstallDlg::kHeadingId), WM_GETFONT, 0, 0)),
        sizeof shape, &shape);
    return shape.lfHeight;
  };
  int code = Run({Shown(), [&] {
                    UINT dpi = GetDpiForWindow(window);
                    RECT before;
                    GetWindowRect(window, &before);
                    for (UINT newDpi : {dpi * 2, dpi}) {
                      RECT suggested{10, 20, 10 + MulDiv(before.right - before.left, newDpi, dpi),
                                     20 + MulDiv(before.bottom - before.top, newDpi, dpi)};
                      SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
                                   reinterpret_cast<LPARAM>(&suggested));
                      RECT now;
                      GetWindowRect(window, &now);
                      EXPECT_TRUE(EqualRect(&now, &suggested));
                      EXPECT_EQ(headingHeight(), MulDiv(12, newDpi, 96));
                      SIZE picture = pictureOf();
                      EXPECT_EQ(picture.cx, MulDiv(50, newDpi, 96));
                      EXPECT_EQ(picture.cy, MulDiv(50, newDpi, 96));
                      RECT area = ClientRectOf(Item(CInstallDlg::kGadgetPictureId));
                      EXPECT_GE(area.right, picture.cx);
                      EXPECT_GE(area.bottom, picture.cy);
                      auto icon =
                          reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
                      EXPECT_EQ(IconSize(icon).cx, GetSystemMetricsForDpi(SM_CXICON, newDpi));
                    }
                    PressKey(VK_ESCAPE);
                    return true;
                  }});
  EXPECT_EQ(code, kDialogCancelled);
}

// The prefix is what the test entry says: its ANSI code page
// (TOVIK_EXPECTED_CODE_PAGE) and DPI (TOVIK_EXPECTED_DPI), so that a prefix
// that fell back to 932 or 96 DPI does not pass for another.
TEST(Win32PrefixTest, HasTheCodePageAndDpiItWasMadeFor) {
  const char* codePage = std::getenv("TOVIK_EXPECTED_CODE_PAGE");
  EXPECT_EQ(GetACP(), codePage != nullptr ? static_cast<UINT>(std::atoi(codePage)) : 932u);
  const char* dpi = std::getenv("TOVIK_EXPECTED_DPI");
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi != nullptr ? std::atoi(dpi) : 96);
  ReleaseDC(nullptr, screen);
}

TEST(Win32MessageBoxTest, YesNoQuestionWithoutADialogAnswersWhatWasPressed) {
  Win32View view;
  MessageBoxRequest question;
  question.text = texts::kHostRunningQuestion;
  question.caption = texts::kGadgetInstallCaption;
  question.buttons = MessageBoxButtons::YesNo;
  question.icon = MessageBoxIcon::Question;
  // Enter answers the default button, Yes; the No button answers No.
  for (auto [pressEnter, answer] :
       {std::pair{true, MessageBoxResult::Yes}, std::pair{false, MessageBoxResult::No}}) {
    MessageBoxResult result = MessageBoxResult::Cancel;
    Script::Run({[&, pressEnter = pressEnter] {
                  HWND box = FindMessageBox(nullptr);
                  if (box == nullptr) return false;
                  EXPECT_EQ(TextOf(box), U(texts::kGadgetInstallCaption));
                  EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), U(texts::kHostRunningQuestion));
                  EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
                  if (pressEnter) {
                    PressKey(VK_RETURN);
                  } else {
                    PostMessageW(box, WM_COMMAND, IDNO, 0);
                  }
                  return true;
                }},
                [&] { result = view.ShowMessageBox(question); });
    EXPECT_EQ(result, answer);
  }
}

class HostMissingDialogTest : public ::testing::Test {
 protected:
  int Run(std::vector<Script::Step> steps) {
    int code = -100;
    Script::Run(std::move(steps), [&] {
      CGoTovikDlg dialog(settings, address, view, processes);
      code = dialog.DoModal();
    });
    return code;
  }
  HWND Link() const { return GetDlgItem(window, CGoTovikDlg::kLinkId); }
  Script::Step Shown() {
    return [this] { return (window = FindDialog(CGoTovikDlg::kLinkId)) != nullptr; };
  }
  // The link's size in its own coordinates.
  SIZE LinkSize() const {
    RECT area;
    GetClientRect(Link(), &area);
    return {area.right, area.bottom};
  }
  void MoveOverLink(int x, int y) { SendMessageW(Link(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

  InstallSettings settings = SettingsFromResources("ss");
  std::string address = kDownloadPage;
  test::FakeProcesses processes;
  Win32View view;
  HWND window = nullptr;
};

TEST_F(HostMissingDialogTest, ComesUpCentredWithTheBlueLinkFocused) {
  int code =
      Run({Shown(), [&] {
             ExpectCentred(window);
             EXPECT_EQ(TextOf(window), u"スクリーンセーバーインストーラ");
             EXPECT_EQ(TextOf(GetDlgItem(window, CGoTovikDlg::kFooterId)),
                       u"TOVIK ガジェット インストーラ");
             EXPECT_EQ(TextOf(GetDlgItem(window, -1)),
                       u"TOVIKがインストールされていません。下記サイトにアクセスしインストールを"
                       u"完了の上、再度ご利用ください。");
             ExpectFixedPitchFont(GetDlgItem(window, CGoTovikDlg::kFooterId), 10, FW_NORMAL);
             // The link shows the address that string 133 holds.
             EXPECT_EQ(TextOf(Link()), u"https://tovik.example/download/");
             std::string page;
             bundle::OpenOwnResources()->LoadString(TOVIK_STRING_DOWNLOAD_PAGE, &page);
             EXPECT_EQ(page, kDownloadPage);
             EXPECT_EQ(GetFocus(), Link());
             EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDOK)));
             EXPECT_EQ(ColourAt(Link(), 0, 0), kWhite);
             EXPECT_TRUE(HasColourIn(Link(), kBlue));
             EXPECT_EQ(ColourAt(window, 1, 1), kWhite);
             ExpectIconsAtDpi(window);
             ExpectNothingClipped(window);
             PressKey(VK_ESCAPE);
             return true;
           }});
  EXPECT_EQ(code, kDialogCancelled);
  EXPECT_TRUE(processes.opened.empty());
}

// An installer made with another download page: the link's own text, which
// a screen reader announces, is that address too, not the template's.
TEST_F(HostMissingDialogTest, TheLinkTextIsTheAddressItOpensWhenStampedWithAnother) {
  address = "https://downloads.example.org/tovik/";
  int code = Run({Shown(),
                  [&] {
                    EXPECT_EQ(TextOf(Link()), u"https://downloads.example.org/tovik/");
                    PressKey(VK_SPACE);
                    return true;
                  },
                  [&] {
                    if (processes.opened.empty()) return false;
                    PressKey(VK_ESCAPE);
                    return true;
                  }});
  EXPECT_EQ(code, kDialogCancelled);
  EXPECT_EQ(processes.opened, std::vector<std::string>{address});
}

TEST_F(HostMissingDialogTest, EnterClosesAndSpaceOpensThePageLeavingTheDialogOpen) {
  int code = Run({Shown(),
                  [&] {
                    PressKey(VK_SPACE);
                    return true;
                  },
                  [&] {
                    if (processes.opened.empty()) return false;
                    EXPECT_TRUE(IsWindowVisible(window));
                    PressKey(VK_SPACE);
                    return true;
                  },
                  [&] {
                    if (processes.opened.size() < 2) return false;
                    PressKey(VK_RETURN);
                    return true;
                  }});
  EXPECT_EQ(code, kDialogOk);
  EXPECT_EQ(processes.opened, (std::vector<std::string>{kDownloadPage, kDownloadPage}));
}

TEST_F(HostMissingDialogTest, TheHandCursorShowsExactlyWhileThePointerIsOverTheLink) {
  HCURSOR hand = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));
  int code = Run({Shown(), [&] {
                    HCURSOR before = GetCursor();
                    SIZE size = LinkSize();
                    MoveOverLink(size.cx / 2, size.cy / 2);
                    EXPECT_EQ(GetCapture(), Link());
                    EXPECT_EQ(GetCursor(), hand);
                    // The right edge is outside: the cursor that was showing comes back.
                    MoveOverLink(size.cx, size.cy / 2);
                    EXPECT_NE(GetCapture(), Link());
                    EXPECT_EQ(GetCursor(), before);
                    MoveOverLink(size.cx - 1, size.cy - 1);
                    EXPECT_EQ(GetCapture(), Link());
                    // The bottom edge is outside too.
                    MoveOverLink(0, size.cy);
                    EXPECT_NE(GetCapture(), Link());
                    // Far off the dialog in one move.
                    MoveOverLink(size.cx / 2, size.cy / 2);
                    MoveOverLink(-500, -500);
                    EXPECT_NE(GetCapture(), Link());
                    EXPECT_EQ(GetCursor(), before);
                    PressKey(VK_ESCAPE);
                    return true;
                  }});
  EXPECT_EQ(code, kDialogCancelled);
}

}  // namespace
}  // namespace tovik
