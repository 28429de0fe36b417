// tovik-mkinstaller --sign: a certificate authority and a code-signing
// certificate made with openssl for the tests, installers signed through
// osslsigncode and verified by it, and every failure leaving nothing behind.
// Skipped where openssl or osslsigncode is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bundle/resource_check.h"
#include "maker/pe_image.h"
#include "platform/run_program.h"
#include "tests/maker/maker_test_util.h"
#include "tests/maker/pe_test_util.h"
#include "tests/mkinstaller/mkinstaller_fixture.h"
#include "tests/platform/platform_test_util.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::MkInstallerTest;
using test::ReadBytes;
using test::Result;
using test::WriteBytes;

constexpr char kPassword[] = "s3cret-Pa55";

// Runs a program; its status, or -1 with the reason in *errors.
int RunTool(const std::string& program, const std::vector<std::string>& arguments,
            std::string* errors = nullptr) {
  // A status of -1 means that the program could not be run at all. Otherwise its own error output
  // is handed over even when it ended with 0, so callers judge by the status and use the text only
  // to explain it.
  platform::ProgramRun run;
  std::string error;
  if (!platform::RunProgram(program, arguments, &run, &error)) {
    if (errors != nullptr) *errors = error;
    return -1;
  }
  if (errors != nullptr) *errors = run.errors;
  return run.status;
}

// Whether a Windows program held in memory passes its check.
bool CheckPasses(const std::string& bytes) {
  return bundle::PeCheckPasses(
      [&bytes](uint64_t offset, char* out, size_t size) {
        // The offset is compared first so that the subtraction cannot wrap below zero, and
        // subtracting avoids an offset + size that could overflow. With 100 bytes, an offset of 90
        // and a size of 20, 10 bytes remain, 10 < 20, and the read is refused.
        if (offset > bytes.size() || bytes.size() - offset < size) return false;
        std::copy_n(bytes.data() + offset, size, out);
        return true;
      },
      bytes.size());
}

// The name travels as the positional parameter $1, with the second "sh" filling $0, so the shell
// does not parse it as part of the script. If sh itself cannot be started, RunTool gives -1 and
// the program counts as missing.
bool Available(const char* program) {
  return RunTool("sh", {"-c", "command -v \"$1\" >/dev/null", "sh", program}) == 0;
}

// ca.pem (the authority), signer.pem and signer.key (its code-signing
// certificate and key), signer.p12 and signer-locked.key under the password
// in password.txt, other.key (a key of no certificate), made once.
class Certificates {
 public:
  // A failing step is kept in problem_ rather than reported here, since a constructor cannot use
  // gtest's fatal assertions. SetUp asserts that problem() is empty, so a failure shows up in the
  // tests with openssl's own words.
  Certificates() {
    const fs::path d = folder_.path();
    WriteBytes(d / "password.txt", kPassword);
    // These extensions reach the certificate through -extfile in the x509 step. By default openssl
    // x509 -req takes none from the request, and without codeSigning the result would not be
    // marked as a certificate for signing code.
    WriteBytes(d / "signer.ext",
               "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
               "extendedKeyUsage=codeSigning\n");
    auto path = [&](const char* name) { return (d / name).string(); };
    // The order matters because later steps read what earlier ones wrote: the x509 step needs the
    // authority's key and certificate and the request, and the pkcs12 step needs the finished
    // signer.pem. signer-locked.key is the key of signer.key again, encrypted, so both fit the
    // same certificate, while other.key is generated on its own and fits none.
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"), "-out",
         path("ca.pem"), "-days", "2", "-subj", "/CN=TOVIK Test Authority", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("signer.key"), "-out",
         path("signer.csr"), "-subj", "/CN=TOVIK Test Signer"},
        {"x509", "-req", "-in", path("signer.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
         "-CAcreateserial", "-out", path("signer.pem"), "-days", "2", "-extfile",
         path("signer.ext")},
        {"pkcs12", "-export", "-inkey", path("signer.key"), "-in", path("signer.pem"), "-certfile",
         path("ca.pem"), "-out", path("signer.p12"), "-passout", "file:" + path("password.txt")},
        {"pkey", "-in", path("signer.key"), "-aes256", "-passout", "file:" + path("password.txt"),
         "-out", path("signer-locked.key")},
        {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
         path("other.key")},
    };
    // Stops at the first failure, so problem_ names the step that went wrong and not a later one
    // that merely lacked its input.
    for (const auto& step : steps) {
      std::string errors;
      if (RunTool("openssl", step, &errors) != 0) {
        problem_ = "openssl " + step.front() + ": " + errors;
        return;
      }
    }
  }
  std::string File(const char* name) const { return (folder_.path() / name).string(); }
  const std::string& problem() const { return problem_; }

 private:
  test::TestFolder folder_{"mkinstaller"};
  std::string problem_;
};

class SigningTest : public MkInstallerTest {
 protected:
  // One set of certificates serves the whole suite. Where a tool is missing the pointer stays
  // null, which SetUp reads as the sign to skip.
  static void SetUpTestSuite() {
    if (Available("openssl") && Available("osslsigncode")) certificates_ = new Certificates();
  }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }

  // The null check has to come first, because the next line goes through the pointer. A skip or a
  // failed assertion here also keeps the test body from running, so the bodies may call Cert()
  // without checking again.
  void SetUp() override {
    if (certificates_ == nullptr) GTEST_SKIP() << "openssl or osslsigncode is missing";
    ASSERT_EQ(certificates_->problem(), "");
    fs::create_directories(root_ / "out");
    fs::create_directories(root_ / "tmp");
    WriteBytes(root_ / "stub.exe", test::MakePeFixture(test::PeFixtureOf(test::PeStubResources())));
  }

  std::string Cert(const char* name) const { return certificates_->File(name); }

  // The arguments that make a Windows installer of the test's add-on.
  std::vector<std::string> Windows(std::vector<std::string> more) {
    // The caller's options are appended last, so a test spells out only its signing options, while
    // the add-on folder, the title, the stub and the output stay the same from run to run.
    std::vector<std::string> args = {
        (root_ / "MyGadget").string(), "--title", test::kTitleUtf8, "--stub",
        (root_ / "stub.exe").string(), "-o",      Output()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // What is left in a folder, by name.
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // The order of a directory_iterator is unspecified, so comparing this list with a fixed one
    // works only for folders expected to hold at most one entry. Subfolders would be listed by
    // name but not entered.
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The temporary files go to the test's own folder, where what stays is seen.
  test::ScopedEnv tmp_{"TMPDIR", (root_ / "tmp").string()};
  // Owned by the suite: made in SetUpTestSuite, deleted in TearDownTestSuite, and null where
  // openssl or osslsigncode is missing.
  static Certificates* certificates_;
};

Certificates* SigningTest::certificates_ = nullptr;

// Each way of giving the key is judged three times: by osslsigncode as an independent verifier, by
// the program's own check on intact and damaged copies, and by reading the resources back from the
// signed file.
TEST_F(SigningTest, SignsWithPkcs12OrPemCertificateAndKeyAndTheSignatureVerifies) {
  const std::vector<std::string> kinds[] = {
      {"--sign-cert", Cert("signer.p12"), "--sign-password-file", Cert("password.txt")},
      {"--sign-cert", Cert("signer.pem"), "--sign-key", Cert("signer.key")},
      {"--sign-cert", Cert("signer.pem"), "--sign-key", Cert("signer-locked.key"),
       "--sign-password-file", Cert("password.txt")},
  };
  for (const auto& kind : kinds) {
    // The certificate file and the last option's value together tell the rounds apart: signer.p12
    // with password.txt, signer.pem with signer.key, and signer.pem with password.txt.
    SCOPED_TRACE(kind[1] + " " + kind.back());
    std::vector<std::string> more = {"--sign", "--author", "Tester"};
    more.insert(more.end(), kind.begin(), kind.end());
    // The rounds share one output path, so the second and third also show that a signed installer
    // can replace an older one.
    Result r = Run(Windows(more));
    ASSERT_EQ(r.status, 0) << r.errors;
    // A successful run has to be silent, so nothing the signer prints may come through as an error
    // of the tool.
    EXPECT_EQ(r.errors, "");
    std::string errors;
    // The test authority is in no system store, so it has to be named with -CAfile for the chain
    // to verify.
    EXPECT_EQ(
        RunTool("osslsigncode", {"verify", "-CAfile", Cert("ca.pem"), "-in", Output()}, &errors), 0)
        << errors;

    // signed_installer_fails_its_check: the signature lies where the check
    // leaves room for it; a flip in the program is still found, and one in
    // the signature is the signature's own to find.
    std::string signedBytes = ReadBytes(Output());
    EXPECT_TRUE(CheckPasses(signedBytes));
    std::string damaged = signedBytes;
    // The text belongs to a dialog resource of the stub, so the flipped byte, the "a" of "dialog",
    // lies in the part that the check covers.
    damaged[damaged.find("dialog 102 template") + 2] ^= 1;
    EXPECT_FALSE(CheckPasses(damaged));
    damaged = signedBytes;
    // The signature is the last thing in the file, and an RSA-2048 signature value alone takes 256
    // bytes, so 100 bytes from the end is inside it. The check passes over that region, which is
    // why this damaged copy still passes.
    damaged[damaged.size() - 100] ^= 1;
    EXPECT_TRUE(CheckPasses(damaged));
    EXPECT_FALSE(CheckPasses(signedBytes + "x")) << "a byte after the signature";

    // The signature leaves the resources readable.
    maker::PeImage image = OutputImage();
    EXPECT_EQ(ArchiveMagic(image), "AP");
    const maker::PeResource* version =
        image.Find(maker::PeId::Number(maker::kPeTypeVersion), maker::PeId::Number(1), 1041);
    ASSERT_NE(version, nullptr);
    // The key is the language and the code page in hexadecimal: 0411 is 1041, the language asked
    // for in Find above, and 03A4 is 932.
    EXPECT_EQ(test::ReadVersion(version->data).strings["041103A4\\CompanyName"], u"Tester");
    // Any intermediate file left beside the installer, such as an unsigned copy, would appear here
    // as a second name.
    EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"setup"});
    EXPECT_TRUE(Names(root_ / "tmp").empty());
  }
}

// A failure of osslsigncode ends the tool with one line that names its
// complaint, never the password, and leaves the older installer as it was
// and no file behind.
TEST_F(SigningTest, AFailedSignatureLeavesNothingAndTheOlderInstallerAsItWas) {
  WriteBytes(root_ / "wrong.txt", "not the password");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    // A piece of osslsigncode's own message that has to survive into the tool's single line, so
    // the user learns the cause and not just that signing failed.
    const char* complaint;
  };
  const Case cases[] = {
      {"wrong password",
       {"--sign-cert", Cert("signer.p12"), "--sign-password-file", (root_ / "wrong.txt").string()},
       "PKCS#12"},
      {"a key of another certificate",
       {"--sign-cert", Cert("signer.pem"), "--sign-key", Cert("other.key")},
       "private key"},
      {"a locked key without its password: the complaint, not the prompt before it",
       {"--sign-cert", Cert("signer.pem"), "--sign-key", Cert("signer-locked.key")},
       "(Wrong password?)"},
      {"a time-stamp server that is not there",
       {"--sign-cert", Cert("signer.pem"), "--sign-key", Cert("signer.key"), "--timestamp-url",
        "http://127.0.0.1:1/"},
       "127.0.0.1:1"},  // nothing listens on port 1 of the loopback
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Written anew for every case, so the comparison below shows what this case did to the file
    // and not what an earlier one left.
    WriteBytes(Output(), "the older installer");
    std::vector<std::string> more = {"--sign"};
    more.insert(more.end(), c.args.begin(), c.args.end());
    Result r = Run(Windows(more));
    // Status 1 stands for a run that failed; wrong use of the options ends with 2, as
    // SigningOptionsAreCheckedBeforeAnythingIsMade expects.
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.errors.rfind("tovik-mkinstaller: --sign: osslsigncode: ", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find(c.complaint), std::string::npos) << r.errors;
    // The first line break has to be the last character, which makes the message exactly one line.
    // Empty text would pass here, as npos equals 0 - 1 in size_t, but the prefix test above
    // already fails it.
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_EQ(r.errors.find(kPassword), std::string::npos) << r.errors;
    EXPECT_EQ(ReadBytes(Output()), "the older installer");
    EXPECT_EQ(Names(root_ / "out"), std::vector<std::string>{"setup"});
    EXPECT_TRUE(Names(root_ / "tmp").empty());
  }
}

// The tool makes its own signed program first, and that installer then serves as the stub. The
// refusal has to come with and without --sign, since the fault lies in the stub and not in the
// options.
TEST_F(SigningTest, ASignedStubIsRefusedWithItsReason) {
  Result r =
      Run(Windows({"--sign", "--sign-cert", Cert("signer.pem"), "--sign-key", Cert("signer.key")}));
  ASSERT_EQ(r.status, 0) << r.errors;
  // SetUp has already written a stub.exe, so without overwrite_existing the copy would throw.
  fs::copy_file(Output(), root_ / "stub.exe", fs::copy_options::overwrite_existing);
  // With the first installer gone, a file found at the end of a round can only come from a refused
  // run.
  fs::remove(Output());
  for (bool sign : {false, true}) {
    std::vector<std::string> more;
    if (sign)
      more = {"--sign", "--sign-cert", Cert("signer.pem"), "--sign-key", Cert("signer.key")};
    r = Run(Windows(more));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "tovik-mkinstaller: " + (root_ / "stub.exe").string() +
                            ": a signed Windows program; sign the installer, not the bare "
                            "program\n");
    EXPECT_FALSE(fs::exists(Output()));
  }
}

// Wrong use of the signing options is a usage error, and a missing
// osslsigncode a one-line error; neither needs a certificate.
TEST_F(MkInstallerTest, SigningOptionsAreCheckedBeforeAnythingIsMade) {
  fs::create_directories(root_ / "out");
  WriteBytes(root_ / "stub.exe", test::MakePeFixture(test::PeFixtureOf()));
  // No certificate at all, which is enough because each run here has to end before a signer could
  // read it.
  WriteBytes(root_ / "cert.p12", "not looked at");
  const std::string gadget = (root_ / "MyGadget").string();
  const std::string cert = (root_ / "cert.p12").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The first three are misuse of the signing options and point to --help. The last is a bad
  // value, five numbers where four are the limit, and its message carries no such pointer.
  const Case cases[] = {
      {Args(gadget, {"--title", "t", "--sign", "--sign-cert", cert}),
       "tovik-mkinstaller: --sign signs Windows installers only; " + (root_ / "stub").string() +
           " is not a Windows program (see tovik-mkinstaller --help)\n"},
      {Args(gadget, {"--title", "t", "--sign"}),
       "tovik-mkinstaller: --sign needs the certificate (--sign-cert FILE) (see "
       "tovik-mkinstaller --help)\n"},
      {Args(gadget, {"--title", "t", "--sign-key", cert}),
       "tovik-mkinstaller: --sign-cert, --sign-key, --sign-password-file, --timestamp-url and "
       "--sign-tool are for --sign (see tovik-mkinstaller --help)\n"},
      {Args(gadget, {"--title", "t", "--addon-version", "1.2.3.4.5"}),
       "tovik-mkinstaller: --addon-version: \"1.2.3.4.5\" is not 1 to 4 numbers up to 65535 "
       "(X[.Y[.Z[.W]]])\n"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.args);
    // The expected status follows from the message: one with "(see " is a usage error and ends
    // with 2, the others end with 1. So the --addon-version case expects 1 and the three before it
    // 2.
    EXPECT_EQ(r.status, c.message.find("(see ") == std::string::npos ? 1 : 2) << r.errors;
    EXPECT_EQ(r.errors, c.message);
  }

  // PATH names an empty folder, so osslsigncode is not found even on a machine that has it, and
  // the outcome does not depend on what is installed.
  test::ScopedEnv path("PATH", (root_ / "out").string());
  Result r = Run({gadget, "--title", "t", "--stub", (root_ / "stub.exe").string(), "-o", Output(),
                  "--sign", "--sign-cert", cert});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "tovik-mkinstaller: --sign: osslsigncode: cannot be started: No such file or "
            "directory\n");
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
}

// A signer that ends well is not trusted to have signed: signtool signs in
// place, so one that did nothing would leave the unsigned program to pass for
// a signed one. What signtool cannot take is refused before anything runs.
TEST_F(MkInstallerTest, AnUnsignedResultOrWhatSigntoolCannotTakeLeavesTheOlderInstaller) {
  fs::create_directories(root_ / "out");
  WriteBytes(root_ / "stub.exe", test::MakePeFixture(test::PeFixtureOf()));
  WriteBytes(root_ / "cert.p12", "not looked at");
  WriteBytes(root_ / "pass.txt", kPassword);
  // The signers append to this file, which makes it a record of whether and how often they were
  // started.
  WriteBytes(root_ / "ran", "");
  // Each signer notes that it ran; the copying one copies -in to -out.
  const std::string note = "echo ran >>'" + (root_ / "ran").string() + "'\n";
  WriteBytes(root_ / "signtool-idle", "#!/bin/sh\n" + note + "exit 0\n");
  // The loop looks at each argument in turn and keeps the one after -in and the one after -out.
  // For "-in a -out b" it ends with i=a and o=b and copies a to b, so an output file does appear,
  // but without a signature.
  WriteBytes(root_ / "copier",
             "#!/bin/sh\n" + note +
                 "while [ $# -gt 0 ]; do case $1 in -in) i=$2;; -out) o=$2;; esac; shift; done\n"
                 "cp \"$i\" \"$o\"\n");
  for (const char* name : {"signtool-idle", "copier"}) {
    // The scripts are written as plain files and need the execute bit before they can be started.
    fs::permissions(root_ / name, fs::perms::owner_all);
  }
  const std::string cert = (root_ / "cert.p12").string();
  const std::string idle = (root_ / "signtool-idle").string();
  struct Case {
    std::vector<std::string> more;
    std::string message;
    int runs;  // of the signer
  };
  // The first two signers end with status 0, so only a look at the resulting file can reveal that
  // it is unsigned. The last two cases are refused for their options, before the signer is
  // started.
  const Case cases[] = {
      {{"--sign-tool", idle}, "--sign: " + idle + " wrote no signed program", 1},
      {{"--sign-tool", (root_ / "copier").string()},
       "--sign: " + (root_ / "copier").string() + " wrote no signed program",
       1},
      {{"--sign-tool", idle, "--sign-password-file", (root_ / "pass.txt").string()},
       "--sign-password-file: " + idle +
           " takes a password only on its command line, where other users can read it; sign "
           "with osslsigncode (--sign-tool osslsigncode.exe) or with a certificate without a "
           "password",
       0},
      {{"--sign-tool", idle, "--sign-key", cert},
       "--sign-key: " + idle +
           " takes no PEM key; sign with osslsigncode (--sign-tool osslsigncode.exe) or give the "
           "certificate and its key as one PKCS#12 file without a password",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WriteBytes(Output(), "the older installer");
    // Emptied for each case because the scripts append; otherwise the count would include earlier
    // runs.
    WriteBytes(root_ / "ran", "");
    // Spelled out here because Windows() belongs to SigningTest, while this test runs on the plain
    // fixture and so also where openssl and osslsigncode are missing.
    std::vector<std::string> args = {(root_ / "MyGadget").string(),
                                     "--title",
                                     "t",
                                     "--stub",
                                     (root_ / "stub.exe").string(),
                                     "-o",
                                     Output(),
                                     "--sign",
                                     "--sign-cert",
                                     cert};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "tovik-mkinstaller: " + c.message + "\n");
    // Each run appends "ran" and a line break, 4 bytes, so one run leaves 4 and a refusal before
    // the start leaves 0.
    EXPECT_EQ(ReadBytes(root_ / "ran").size(), 4u * static_cast<size_t>(c.runs));
    EXPECT_EQ(ReadBytes(Output()), "the older installer");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out"), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace tovik
