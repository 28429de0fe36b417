#include "ui/silent/silent_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/texts.h"
#include "platform/local_text.h"

namespace tovik {
namespace {

TEST(SilentView, OnlyTheKnownQuestionsAreAnsweredYes) {
  struct Case {
    std::string text;
    bool overwrite;
    MessageBoxResult answer;
  } cases[] = {
      {texts::kHostRunningQuestion, false, MessageBoxResult::Yes},
      {std::string("x") + texts::kFolderExistsQuestion, false, MessageBoxResult::No},
      {std::string("x") + texts::kFolderExistsQuestion, true, MessageBoxResult::Yes},
      {"another question?", true, MessageBoxResult::No},
  };
  for (const Case& c : cases) {
    SilentView view(c.overwrite);
    MessageBoxRequest question{c.text, "caption", MessageBoxButtons::YesNo,
                               MessageBoxIcon::Question};
    EXPECT_EQ(view.ShowMessageBox(question), c.answer) << c.text;
  }
}

TEST(SilentView, DisplayLineIsOneLineOfUtf8) {
  std::string local = std::string(texts::kFolderExistsQuestion) + "\ttab\r";
  std::string expected = platform::LocalToUtf8Text(texts::kFolderExistsQuestion);
  std::replace(expected.begin(), expected.end(), '\n', ' ');
  EXPECT_EQ(DisplayLine(local), expected + "\\x09tab\\x0D");
}

}  // namespace
}  // namespace tovik
