// Which program signs a Windows installer and what it is given, on a file
// system of the test's own: the same choice on every system.
#include "maker/signer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tovik::maker {
namespace {

// Checks how a signer is picked and driven without running one: ChooseSigner settles the program
// and its form, and the form then decides what SignerTakes refuses and which arguments
// SignerArguments builds. FakeWindows turns a set of file paths into the lookups a search needs,
// so each Windows row states its whole disk. This folder must stay below the programFilesX86 that
// FakeWindows sets, or the Sdk() paths would lie outside the searched tree.
constexpr char kKits[] = "C:\\PF86\\Windows Kits\\10";

// A Windows search over the files given, their folders derived from them.
SignerSearch FakeWindows(std::vector<std::string> path, std::set<std::string> files) {
  SignerSearch search;
  search.windows = true;
  search.pathFolders = std::move(path);
  search.programFilesX86 = "C:\\PF86";
  // Both lambdas hold their own copy of files, because the search outlives this call's parameters.
  search.isFile = [files](const std::string& p) { return files.count(p) != 0; };
  search.folderNames = [files](const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& file : files) {
      // Starting rfind at 0 makes this a prefix test, and the added backslash keeps a sibling such
      // as bin2 from passing for bin.
      if (file.rfind(folder + "\\", 0) != 0) continue;
      std::string rest = file.substr(folder.size() + 1);
      // Only a rest with a further backslash names a subfolder: below bin,
      // "10.0.9600.0\x64\signtool.exe" gives "10.0.9600.0", while a file directly in the folder
      // gives nothing. The set drops repeats.
      if (rest.find('\\') != std::string::npos) names.insert(rest.substr(0, rest.find('\\')));
    }
    return std::vector<std::string>(names.begin(), names.end());
  };
  return search;
}

std::string Sdk(const std::string& rest) { return std::string(kKits) + "\\" + rest; }

TEST(Signer, TheChoiceFollowsTheNamedToolThenPathThenTheNewestSdk) {
  struct Case {
    const char* label;
    // Unset means that no tool was named and the search decides; a set but empty string is a
    // different case, refused after the loop.
    std::optional<std::string> tool;
    SignerSearch search;
    std::string program;  // empty: none found
    SignerForm form;
  };
  const std::string oss = "C:\\tools\\osslsigncode.exe", sign = "C:\\bin\\signtool.exe";
  // Rows hold traps for simpler rules. C:\bin stands before C:\tools, yet osslsigncode wins, so
  // the program outranks the folder order. PATH entries may be empty, quoted or end in a
  // backslash, and the result must still be a plain path. As text, 10.0.9600.0 sorts after
  // 10.0.22621.0, and 10.0.99999.0 holds only an x86 tool, so neither may win. In the last row
  // osslsigncode lacks its .exe and does not count.
  const Case cases[] = {
      {"Linux: osslsigncode, which the system looks up",
       {},
       SignerSearch{},
       "osslsigncode",
       SignerForm::Osslsigncode},
      {"Linux: a named signtool gets signtool's form", "/opt/x/SignTool-wrap", SignerSearch{},
       "/opt/x/SignTool-wrap", SignerForm::Signtool},
      {"a named tool wins over everything found", "my-signer.exe",
       FakeWindows({"C:\\tools"}, {oss}), "my-signer.exe", SignerForm::Osslsigncode},
      {"a named signtool.exe by its path", "D:\\x\\signtool.exe", FakeWindows({}, {}),
       "D:\\x\\signtool.exe", SignerForm::Signtool},
      {"osslsigncode in PATH wins over signtool in PATH",
       {},
       FakeWindows({"C:\\bin", "C:\\tools\\"}, {oss, sign}),
       oss,
       SignerForm::Osslsigncode},
      {"signtool in PATH wins over the SDK",
       {},
       FakeWindows({"", "\"C:\\bin\"", "C:\\bin"},
                   {sign, Sdk("bin\\10.0.22621.0\\x64\\signtool.exe")}),
       sign,
       SignerForm::Signtool},
      {"the newest SDK by its numbers, not its spelling",
       {},
       FakeWindows(
           {"C:\\bin"},
           {Sdk("bin\\10.0.9600.0\\x64\\signtool.exe"), Sdk("bin\\10.0.22621.0\\x64\\signtool.exe"),
            Sdk("bin\\10.0.19041.0\\x64\\signtool.exe"),
            Sdk("bin\\10.0.99999.0\\x86\\signtool.exe"), Sdk("bin\\x64\\signtool.exe"),
            Sdk("App Certification Kit\\signtool.exe")}),
       Sdk("bin\\10.0.22621.0\\x64\\signtool.exe"),
       SignerForm::Signtool},
      {"an SDK without version folders",
       {},
       FakeWindows({}, {Sdk("bin\\x64\\signtool.exe"), Sdk("App Certification Kit\\signtool.exe")}),
       Sdk("bin\\x64\\signtool.exe"),
       SignerForm::Signtool},
      {"the App Certification Kit last",
       {},
       FakeWindows({}, {Sdk("bin\\10.0.22621.0\\x86\\signtool.exe"),
                        Sdk("App Certification Kit\\signtool.exe")}),
       Sdk("App Certification Kit\\signtool.exe"),
       SignerForm::Signtool},
      {"nothing anywhere",
       {},
       FakeWindows({"C:\\bin"}, {"C:\\bin\\osslsigncode"}),
       "",
       SignerForm::Osslsigncode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh Signer for each row, so that a result left from the row before cannot satisfy the
    // checks.
    Signer signer;
    std::string error;
    bool chosen = ChooseSigner(c.tool, c.search, &signer, &error);
    // With no signer found there is no program or form to compare, so the row's form is only a
    // filler.
    if (c.program.empty()) {
      EXPECT_FALSE(chosen);
      EXPECT_EQ(error,
                "--sign: no signer found: neither osslsigncode.exe nor signtool.exe is in PATH, "
                "and no Windows SDK holds signtool.exe; give --sign-tool PROGRAM");
      continue;
    }
    ASSERT_TRUE(chosen) << error;
    EXPECT_EQ(signer.program, c.program);
    EXPECT_EQ(signer.form, c.form);
  }
  Signer signer;
  std::string error;
  // The same search with no tool set yields osslsigncode in the first row; an empty name must fail
  // instead of falling back to that.
  EXPECT_FALSE(ChooseSigner(std::string(), SignerSearch{}, &signer, &error));
  EXPECT_EQ(error, "--sign-tool: no program named");
}

TEST(Signer, EachFormGetsItsOwnArgumentsAndNeverAPassword) {
  // The fields are filled by position: certificate, key, password file, then a time stamp address,
  // as the expected arguments show. Reordering the struct's string fields would still compile and
  // shift the values.
  SigningSpec pkcs12{"c.p12", {}, {}, {}, {}};
  SigningSpec locked{"c.p12", {}, "pass.txt", "http://ts.example/", {}};
  SigningSpec pem{"chain.pem", "k.pem", {}, {}, {}};
  const Signer oss{"osslsigncode", SignerForm::Osslsigncode};
  const Signer tool{"signtool.exe", SignerForm::Signtool};
  using V = std::vector<std::string>;
  struct Case {
    const Signer& signer;
    // A reference, so the named specs must outlive the table. The SigningSpec written inside the
    // last row lives as long as the array only because aggregate initialization with braces
    // extends it; a constructor in Case would end that.
    const SigningSpec& signing;
    V arguments;
  };
  const Case cases[] = {
      {oss, pkcs12,
       V{"sign", "-pkcs12", "c.p12", "-h", "sha256", "-n", "時計 \"1\"", "-i", "https://x/", "-in",
         "in.exe", "-out", "out.exe"}},
      {oss, locked,
       V{"sign", "-pkcs12", "c.p12", "-readpass", "pass.txt", "-h", "sha256", "-n", "時計 \"1\"",
         "-i", "https://x/", "-ts", "http://ts.example/", "-in", "in.exe", "-out", "out.exe"}},
      {oss, pem,
       V{"sign", "-certs", "chain.pem", "-key", "k.pem", "-h", "sha256", "-n", "時計 \"1\"", "-i",
         "https://x/", "-in", "in.exe", "-out", "out.exe"}},
      {tool, pkcs12,
       V{"sign", "/fd", "sha256", "/f", "c.p12", "/d", "時計 \"1\"", "/du", "https://x/",
         "in.exe"}},
      {tool, SigningSpec{"c.p12", {}, {}, "http://ts.example/", {}},
       V{"sign", "/fd", "sha256", "/f", "c.p12", "/tr", "http://ts.example/", "/td", "sha256", "/d",
         "時計 \"1\"", "/du", "https://x/", "in.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signer.program + " " + c.signing.certificate);
    // The title's quotes must arrive unescaped within one argument. out.exe is passed for both
    // forms, but signtool's list ends with in.exe, since signtool signs the file in place. For a
    // password, only the file's name appears.
    EXPECT_EQ(SignerArguments(c.signer, c.signing, "時計 \"1\"", "https://x/", "in.exe", "out.exe"),
              c.arguments);
    std::string error;
    EXPECT_TRUE(SignerTakes(c.signer, c.signing, &error)) << error;
  }
}

// signtool reads a password from its command line only and no PEM key: both
// are refused before anything is made, with the way out.
TEST(Signer, SigntoolRefusesAPasswordFileAndAKeyAndSaysWhatToDo) {
  const Signer tool{"C:\\k\\signtool.exe", SignerForm::Signtool};
  struct Case {
    SigningSpec signing;
    std::string error;
  };
  const Case cases[] = {
      {{"c.p12", {}, "pass.txt", {}, {}},
       "--sign-password-file: C:\\k\\signtool.exe takes a password only on its command line, "
       "where other users can read it; sign with osslsigncode (--sign-tool osslsigncode.exe) or "
       "with a certificate without a password"},
      {{"c.pem", "k.pem", {}, {}, {}},
       "--sign-key: C:\\k\\signtool.exe takes no PEM key; sign with osslsigncode (--sign-tool "
       "osslsigncode.exe) or give the certificate and its key as one PKCS#12 file without a "
       "password"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(SignerTakes(tool, c.signing, &error));
    EXPECT_EQ(error, c.error);
    // The same spec must pass for osslsigncode, which shows that the refusal comes from the form
    // and not from the spec. The refusal's text is compared first because this call is handed the
    // same string.
    EXPECT_TRUE(SignerTakes({"osslsigncode", SignerForm::Osslsigncode}, c.signing, &error));
  }
}

TEST(Signer, TheFormOfANamedToolFollowsItsFileName) {
  // The part after the last slash or backslash counts, whatever system the test runs on, and it
  // must begin with signtool in either case: signtool-wine matches, my-signtool.exe does not.
  // Other names, the empty one included, get osslsigncode's form.
  const std::pair<const char*, SignerForm> cases[] = {
      {"signtool.exe", SignerForm::Signtool},
      {"C:\\SDK\\x64\\SIGNTOOL.EXE", SignerForm::Signtool},
      {"/usr/local/bin/signtool-wine", SignerForm::Signtool},
      {"osslsigncode.exe", SignerForm::Osslsigncode},
      {"C:\\signtool\\sign.exe", SignerForm::Osslsigncode},  // the folder does not count
      {"my-signtool.exe", SignerForm::Osslsigncode},
      {"", SignerForm::Osslsigncode},
  };
  for (const auto& [program, form] : cases) EXPECT_EQ(FormByName(program), form) << program;
}

}  // namespace
}  // namespace tovik::maker
