/*
 * Checks how a view without a user answers yes/no questions, and what text it leaves behind for
 * the run's result. The answer has to follow from the request's Question value and the two flags
 * given to the constructor, whatever the wording says. Messages shown one after another gather in
 * lastMessage, a declined question with its answer added. DisplayLine then turns that text from
 * the program's code page into a single line of UTF-8.
 */
#include "ui/silent/silent_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/texts.h"
#include "platform/local_text.h"

namespace tovik {
namespace {

TEST(SilentView, OnlyTheKnownQuestionsAreAnsweredYes) {
  const std::string overwrite = std::string("x") + texts::kFolderExistsQuestion;
  // The downgrade text begins with the whole overwrite text, so a view that searched the wording
  // for the overwrite question would find it here too. The rows below that pair one text with the
  // other Question value rely on this.
  const std::string downgrade = overwrite + "\n" + texts::kVersionInstalled + "1.1" +
                                texts::kVersionDowngradeTo + "1.0" + texts::kVersionDowngradeEnd;
  const std::string uninstall =
      std::string(texts::kOpeningBracket) + "x" + texts::kUninstallQuestion;
  struct Case {
    std::string text;
    // This value alone says what is asked. With Question::None the answer is No even when both
    // flags are set and the text is a known question.
    Question which;
    bool overwrite;
    bool downgrade;
    MessageBoxResult answer;
  } cases[] = {
      {texts::kHostRunningQuestion, Question::CloseHost, false, false, MessageBoxResult::Yes},
      {overwrite, Question::Overwrite, false, false, MessageBoxResult::No},
      {overwrite, Question::Overwrite, true, false, MessageBoxResult::Yes},
      {overwrite, Question::Overwrite, true, true, MessageBoxResult::Yes},
      // An older version replaces a newer one only when both were asked for.
      {downgrade, Question::Downgrade, false, false, MessageBoxResult::No},
      {downgrade, Question::Downgrade, true, false, MessageBoxResult::No},
      {downgrade, Question::Downgrade, false, true, MessageBoxResult::No},
      {downgrade, Question::Downgrade, true, true, MessageBoxResult::Yes},
      // A silent removal was asked for on the command line.
      {uninstall, Question::Uninstall, false, false, MessageBoxResult::Yes},
      // A question is told by what it asks, never by its text.
      {texts::kHostRunningQuestion, Question::None, true, true, MessageBoxResult::No},
      {downgrade, Question::Overwrite, false, true, MessageBoxResult::No},
      {overwrite, Question::Downgrade, true, false, MessageBoxResult::No},
      {uninstall, Question::None, true, true, MessageBoxResult::No},
      {"another question?", Question::None, true, true, MessageBoxResult::No},
  };
  for (const Case& c : cases) {
    SilentView view(c.overwrite, c.downgrade);
    MessageBoxRequest question{c.text, "caption", MessageBoxButtons::YesNo,
                               MessageBoxIcon::Question, c.which};
    EXPECT_EQ(view.ShowMessageBox(question), c.answer)
        << c.text << " overwrite " << c.overwrite << " downgrade " << c.downgrade;
  }
}

// A declined downgrade ends the run as a declined overwrite whose line names
// both versions, as the question did.
TEST(SilentView, DeclinedDowngradeNamesBothVersions) {
  const std::string question = std::string(texts::kFolderExistsQuestion) + "\n" +
                               texts::kVersionInstalled + "2.0" + texts::kVersionDowngradeTo +
                               "1.5" + texts::kVersionDowngradeEnd;
  // Overwriting is allowed but downgrading is not, so the No below comes from the missing second
  // flag.
  SilentView view(true, false);
  EXPECT_EQ(view.ShowMessageBox({question, "caption", MessageBoxButtons::YesNo,
                                 MessageBoxIcon::Question, Question::Downgrade}),
            MessageBoxResult::No);
  // This second message must be added to the declined question, not replace it, or the versions
  // would be lost from the final line.
  view.ShowMessageBox({"not installed", "caption", MessageBoxButtons::Ok,
                       MessageBoxIcon::Information, Question::None});
  EXPECT_EQ(view.lastMessage(), question + " [No]\nnot installed");
  const std::string line = DisplayLine(view.lastMessage());
  EXPECT_NE(line.find("2.0"), std::string::npos) << line;
  EXPECT_NE(line.find("1.5"), std::string::npos) << line;
}

TEST(SilentView, DisplayLineIsOneLineOfUtf8) {
  // The tab and the carriage return are added to show that control characters other than a line
  // feed take a different path.
  std::string local = std::string(texts::kFolderExistsQuestion) + "\ttab\r";
  std::string expected = platform::LocalToUtf8Text(texts::kFolderExistsQuestion);
  // A line feed becomes a space, while the tab and the carriage return come out as the visible
  // four-character escapes \x09 and \x0D.
  std::replace(expected.begin(), expected.end(), '\n', ' ');
  EXPECT_EQ(DisplayLine(local), expected + "\\x09tab\\x0D");
}

}  // namespace
}  // namespace tovik
