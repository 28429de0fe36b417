// The fixture of the start-up tests: an installer's resources in memory, a
// scripted view, fake windows and processes, in a sandbox.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "tests/installer/fakes.h"
#include "tests/installer/sandbox.h"
#include "ui/dialog_front_end.h"

namespace tovik::testing {

inline constexpr char kDescriptor[] =
    "<?xml version=\"1.0\" ?><exegadget>\n<title>Dummy</title>\n<dirname>dummygadget</dirname>\n"
    "</exegadget>";

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    resources.strings = {{129, "prompt"}, {130, "footer"}, {131, "GADGET"}, {132, "dummy"}};
    resources.settings = {{"downloadPageAddress", "https://tovik.example/download/"}};
    resources.Add("BIN", 154, 1041, kDescriptor);
    resources.Add("BIN", 151, 1041,
                  MakeArchive({{"dummygadget\\", ""}, {"dummygadget\\gadget.xml", "<g/>"}}));
  }

  int Run() {
    DialogFrontEnd ui(view, processes);
    Application application({resources, ui, windows, processes});
    application.closeWaitMilliseconds = 20;
    EXPECT_FALSE(application.InitInstance());
    settings = application.settings;
    return application.exitCode();
  }

  // Holds the host's mutex as a running host would.
  std::unique_ptr<testing::FakeHost> StartFakeHost() {
    auto host = std::make_unique<testing::FakeHost>();
    EXPECT_TRUE(host->held());
    windows.windows = {{7, 0}, {8, 1}, {9, 1}};
    return host;
  }

  Sandbox sandbox;
  FakeResources resources;
  ScriptedView view;
  FakeWindows windows;
  FakeProcesses processes;
  InstallSettings settings;
};

}  // namespace tovik::testing
