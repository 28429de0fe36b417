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
    Question which;
    bool overwrite;
    MessageBoxResult answer;
  } cases[] = {
      {texts::kHostRunningQuestion, Question::CloseHost, false, MessageBoxResult::Yes},
      {std::string("x") + texts::kFolderExistsQuestion, Question::Overwrite, false,
       MessageBoxResult::No},
      {std::string("x") + texts::kFolderExistsQuestion, Question::Overwrite, true,
       MessageBoxResult::Yes},
      // A question is told by what it asks, never by its text.
      {texts::kHostRunningQuestion, Question::None, true, MessageBoxResult::No},
      {"another question?", Question::None, true, MessageBoxResult::No},
  };
  for (const Case& c : cases) {
    SilentView view(c.overwrite);
    MessageBoxRequest question{c.text, "caption", MessageBoxButtons::YesNo,
                               MessageBoxIcon::Question, c.which};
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
