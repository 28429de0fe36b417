// tovik-stand-in-signer.exe: a signer for the tests under Wine, which has no
// signtool. Copied under the name of the signer it stands for, it takes that
// signer's command line: a name that begins with "signtool" takes
//   sign /fd sha256 /f CERT [/tr URL /td sha256] /d TITLE /du URL FILE
// and signs FILE in place; any other name takes osslsigncode's
//   sign (-pkcs12 CERT | -certs CERT -key KEY) [-readpass FILE] -h sha256
//        -n TITLE -i URL [-ts URL] -in FILE -out FILE
// and writes the signed copy to -out. It refuses (status 2, one line on
// standard error) any other form, a file named that does not exist, and a
// password on its command line: the contents of -readpass's file, or of
// TOVIK_SIGNER_SECRET when that is set. "Signed" means a certificate table
// after the program's bytes (aligned to 8 with zero bytes) that the security
// directory points at, holding a marker, the form and the texts it was given.
//
// TOVIK_SIGNER_LOG names a file to which each run appends its own path and
// then its arguments, one a line in UTF-8; TOVIK_SIGNER_FAIL makes it fail
// with that text on standard error and status 1, having written nothing.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::optional<std::string> Environment(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  if (n == 0 || n >= 32768) return std::nullopt;
  return Utf8(std::wstring(buffer, n));
}

bool ReadFile(const std::string& path, std::string* bytes) {
  FILE* f = _wfopen(Wide(path).c_str(), L"rb");
  if (f == nullptr) return false;
  char buffer[65536];
  size_t n;
  bytes->clear();
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  fclose(f);
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = _wfopen(Wide(path).c_str(), L"wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

int Refuse(const std::string& why) {
  fprintf(stderr, "stand-in signer: %s\n", why.c_str());
  return 2;
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

void PutU32(std::string* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Appends the certificate table and points the security directory at it;
// false for what is no PE image or is signed already.
bool AddSignature(std::string* program, const std::string& content) {
  if (program->size() < 0x40 || program->compare(0, 2, "MZ") != 0) return false;
  const size_t pe = U32(*program, 0x3C);
  if (pe + 24 + 2 > program->size() || program->compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return false;
  }
  const size_t optional = pe + 24;
  const unsigned magic = static_cast<unsigned char>((*program)[optional]) |
                         static_cast<unsigned char>((*program)[optional + 1]) << 8;
  const size_t directories = optional + (magic == 0x20B ? 112 : 96);
  const size_t security = directories + 4 * 8;
  if (security + 8 > program->size() || U32(*program, security + 4) != 0) return false;
  program->resize((program->size() + 7) / 8 * 8, '\0');
  std::string entry(8, '\0');
  entry += content;
  entry.resize((entry.size() + 7) / 8 * 8, '\0');
  PutU32(&entry, 0, static_cast<uint32_t>(entry.size()));
  entry[4] = 0x00;  // revision 2.0
  entry[5] = 0x02;
  entry[6] = 0x02;  // PKCS #7 signed data
  entry[7] = 0x00;
  PutU32(program, security, static_cast<uint32_t>(program->size()));
  PutU32(program, security + 4, static_cast<uint32_t>(entry.size()));
  *program += entry;
  return true;
}

bool Exists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return Refuse("no command line");
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  const std::string commandLine = Utf8(GetCommandLineW());

  wchar_t self[32768];
  DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  const std::string own = Utf8(std::wstring(self, n));
  std::string name = own.substr(own.find_last_of('\\') + 1);
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const bool signtool = name.rfind("signtool", 0) == 0;

  if (std::optional<std::string> log = Environment(L"TOVIK_SIGNER_LOG")) {
    std::string text = own + "\n";
    for (const std::string& arg : args) text += arg + "\n";
    std::string old;
    (void)ReadFile(*log, &old);
    WriteFile(*log, old + text);
  }
  if (std::optional<std::string> fail = Environment(L"TOVIK_SIGNER_FAIL")) {
    fprintf(stderr, "%s\n", fail->c_str());
    return 1;
  }
  std::vector<std::string> secrets;
  if (std::optional<std::string> secret = Environment(L"TOVIK_SIGNER_SECRET")) {
    secrets.push_back(*secret);
  }

  std::string certificate, title, address, in, out;
  if (signtool) {
    // sign /fd sha256 /f CERT [/tr URL /td sha256] /d TITLE /du URL FILE
    size_t i = 0;
    auto take = [&](const char* expected) { return i < args.size() && args[i++] == expected; };
    if (!take("sign") || !take("/fd") || !take("sha256") || !take("/f") || i >= args.size()) {
      return Refuse("not signtool's form: sign /fd sha256 /f CERT ...");
    }
    certificate = args[i++];
    if (i < args.size() && args[i] == "/tr") {
      if (i + 3 >= args.size() || args[i + 2] != "/td" || args[i + 3] != "sha256") {
        return Refuse("/tr URL needs /td sha256");
      }
      i += 4;
    }
    if (!take("/d") || i >= args.size()) return Refuse("/d TITLE is missing");
    title = args[i++];
    if (!take("/du") || i >= args.size()) return Refuse("/du URL is missing");
    address = args[i++];
    if (i + 1 != args.size()) return Refuse("one FILE to sign, last");
    in = out = args[i];
  } else {
    if (args.empty() || args[0] != "sign") return Refuse("not osslsigncode's form: sign ...");
    std::map<std::string, std::string> values;
    for (size_t i = 1; i < args.size(); i += 2) {
      static const char* const kKnown[] = {"-pkcs12", "-certs", "-key", "-readpass", "-h",
                                           "-n",      "-i",     "-ts",  "-in",       "-out"};
      bool known = false;
      for (const char* option : kKnown) known = known || args[i] == option;
      if (!known) return Refuse("an option osslsigncode is not given here: " + args[i]);
      if (i + 1 >= args.size()) return Refuse(args[i] + " needs a value");
      if (!values.emplace(args[i], args[i + 1]).second) return Refuse(args[i] + " twice");
    }
    const bool pkcs12 = values.count("-pkcs12") != 0, pem = values.count("-certs") != 0;
    if (pkcs12 == pem || pem != (values.count("-key") != 0)) {
      return Refuse("either -pkcs12 CERT or -certs CERT -key KEY");
    }
    if (values["-h"] != "sha256") return Refuse("-h sha256 is missing");
    for (const char* needed : {"-n", "-i", "-in", "-out"}) {
      if (values.count(needed) == 0) return Refuse(std::string(needed) + " is missing");
    }
    certificate = pkcs12 ? values["-pkcs12"] : values["-certs"];
    if (pem && !Exists(values["-key"])) return Refuse("no such key: " + values["-key"]);
    if (values.count("-readpass") != 0) {
      std::string password;
      if (!ReadFile(values["-readpass"], &password)) {
        return Refuse("no such password file: " + values["-readpass"]);
      }
      if (!Trimmed(password).empty()) secrets.push_back(Trimmed(password));
    }
    title = values["-n"];
    address = values["-i"];
    in = values["-in"];
    out = values["-out"];
    if (in == out) return Refuse("-in and -out are one file");
  }
  for (const std::string& secret : secrets) {
    if (!secret.empty() && commandLine.find(secret) != std::string::npos) {
      return Refuse("a password on the command line");
    }
  }
  if (!Exists(certificate)) return Refuse("no such certificate: " + certificate);
  std::string program;
  if (!ReadFile(in, &program)) return Refuse("no such program: " + in);
  const std::string content = std::string("TOVIK STAND-IN SIGNATURE\n") +
                              (signtool ? "signtool" : "osslsigncode") + "\n" + title + "\n" +
                              address + "\n";
  if (!AddSignature(&program, content)) return Refuse(in + ": not an unsigned Windows program");
  if (!WriteFile(out, program)) return Refuse("cannot write " + out);
  return 0;
}
