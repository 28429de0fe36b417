// The Win32 view on the program's own dialog templates: what only a real
// window shows (position, texts in their controls, fonts, colours, keys, the
// link's cursor). Each test opens a dialog modally and drives it from a timer
// of the test's thread, which runs inside the dialog's message loop.
// clang-format off
#include <windows.h>
// clang-format on

#include "ui/win32/win32_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/texts.h"
#include "platform/resources.h"
#include "tests/installer/fakes.h"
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
  auto resources = platform::OpenOwnResources();
  InstallSettings settings;
  resources->LoadString(129, &settings.promptText);
  resources->LoadString(130, &settings.footerText);
  settings.kind = kind;
  settings.title = kTitle;
  return settings;
}

std::string TextOf(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string ClassOf(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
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
  PostMessageA(focus, WM_KEYDOWN, key, 1);
  PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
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
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT& area = monitor.rcWork;
  EXPECT_NEAR(frame.left + frame.right, area.left + area.right, 2);
  EXPECT_NEAR(frame.top + frame.bottom, area.top + area.bottom, 2);
  EXPECT_GT(frame.left, area.left);
  EXPECT_GT(frame.top, area.top);
}

void ExpectFixedPitchFont(HWND control, int height, int weight) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTA shape{};
  ASSERT_NE(GetObjectA(font, sizeof shape, &shape), 0);
  EXPECT_EQ(shape.lfHeight, height);
  EXPECT_EQ(shape.lfWidth, 0);
  EXPECT_EQ(shape.lfWeight, weight);
  EXPECT_EQ(shape.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(shape.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(shape.lfPitchAndFamily, FF_MODERN | FIXED_PITCH);
  EXPECT_STREQ(shape.lfFaceName, texts::kFixedPitchFace);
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

HICON ProgramIcon() { return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(153)); }

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class InstallDialogTest : public ::testing::Test {
 protected:
  int Run(std::vector<Script::Step> steps, bool installs = true) {
    int code = -100;
    Script::Run(std::move(steps), [&] {
      CInstallDlg dialog(settings, view, [&](std::string*) {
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
         EXPECT_EQ(TextOf(window), texts::kGadgetInstallerCaption);
         EXPECT_EQ(TextOf(Item(CInstallDlg::kHeadingId)),
                   std::string(kTitle) + texts::kGadgetSuffix);
         // String 129 of the resources, on two lines.
         EXPECT_EQ(TextOf(Item(CInstallDlg::kMainTextId)),
                   "\x83K\x83W\x83"
                   "F\x83"
                   "b\x83g\x82\xF0\x83"
                   "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xB5\x82\xDC\x82\xB7\x81"
                   "B\n\x83"
                   "C\x83\x93\x83X\x83g\x81[\x83\x8B\x83{\x83^\x83\x93\x82\xF0\x89\x9F"
                   "\x82\xB7\x82\xC6\x8A"
                   "J\x8En\x82\xB5\x82\xDC\x82\xB7\x81"
                   "B");
         EXPECT_EQ(TextOf(Item(CInstallDlg::kFooterId)), settings.footerText);
         EXPECT_FALSE(settings.footerText.empty());
         EXPECT_EQ(TextOf(Item(CInstallDlg::kInstallButtonId)), texts::kInstallButton);
         ExpectFixedPitchFont(Item(CInstallDlg::kHeadingId), 12, FW_BOLD);
         ExpectFixedPitchFont(Item(CInstallDlg::kFooterId), 10, FW_NORMAL);
         EXPECT_EQ(GetFocus(), Item(CInstallDlg::kInstallButtonId));
         HICON icon = ProgramIcon();
         EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
         EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL, 0),
                   reinterpret_cast<LRESULT>(icon));
         EXPECT_EQ(SendMessageA(window, WM_QUERYDRAGICON, 0, 0), reinterpret_cast<LRESULT>(icon));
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
             if (TextOf(Item(CInstallDlg::kInstallButtonId)) != texts::kFinishButton) {
               return false;
             }
             EXPECT_EQ(TextOf(Item(CInstallDlg::kMainTextId)),
                       std::string(texts::kOpeningBracket) + kTitle + texts::kGadgetCompleted);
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
                    EXPECT_EQ(TextOf(box), std::string(kTitle) + texts::kInstallationOf);
                    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)),
                              std::string(kTitle) + texts::kInstallFailed);
                    EXPECT_EQ(GetDlgItem(box, IDYES), nullptr);
                    PressKey(VK_RETURN);
                    return true;
                  }},
                 false);
  EXPECT_EQ(code, kDialogFailed);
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
                  EXPECT_EQ(TextOf(box), texts::kGadgetInstallCaption);
                  EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), texts::kHostRunningQuestion);
                  EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
                  if (pressEnter) {
                    PressKey(VK_RETURN);
                  } else {
                    PostMessageA(box, WM_COMMAND, IDNO, 0);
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
      CGoTovikDlg dialog(settings, kDownloadPage, view, processes);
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
  void MoveOverLink(int x, int y) { SendMessageA(Link(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

  InstallSettings settings = SettingsFromResources("ss");
  testing::FakeProcesses processes;
  Win32View view;
  HWND window = nullptr;
};

TEST_F(HostMissingDialogTest, ComesUpCentredWithTheBlueLinkFocused) {
  int code =
      Run({Shown(), [&] {
             ExpectCentred(window);
             EXPECT_EQ(TextOf(window), texts::kScreenSaverInstallerCaption);
             EXPECT_EQ(TextOf(GetDlgItem(window, CGoTovikDlg::kFooterId)), settings.footerText);
             ExpectFixedPitchFont(GetDlgItem(window, CGoTovikDlg::kFooterId), 10, FW_NORMAL);
             // The link shows the address that string 133 holds.
             EXPECT_EQ(TextOf(Link()), kDownloadPage);
             std::string page;
             platform::OpenOwnResources()->LoadString(platform::kDownloadPageStringNumber, &page);
             EXPECT_EQ(page, kDownloadPage);
             EXPECT_EQ(GetFocus(), Link());
             EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDOK)));
             EXPECT_EQ(ColourAt(Link(), 0, 0), kWhite);
             EXPECT_TRUE(HasColourIn(Link(), kBlue));
             EXPECT_EQ(ColourAt(window, 1, 1), kWhite);
             EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_BIG, 0),
                       reinterpret_cast<LRESULT>(ProgramIcon()));
             PressKey(VK_ESCAPE);
             return true;
           }});
  EXPECT_EQ(code, kDialogCancelled);
  EXPECT_TRUE(processes.opened.empty());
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
  HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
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
