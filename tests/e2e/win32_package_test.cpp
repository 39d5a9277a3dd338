// The Windows folder as it is packed (the build's package/ directory, which
// the zip is made of) and the programs in it: the version each .exe says it
// is, texts a Windows editor shows as they are, a README that speaks of
// Windows, and a sample QUILLET.INI that quillet.exe reads as the board's
// own.

#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/test_env.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;

std::string Packaged(const std::string& name) {
  return std::string(QUILLET_BINARY_DIR) + "/package/" + name;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The version in the project() line of the top CMakeLists.txt.
std::string ProjectVersion() {
  const std::string cmake = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/CMakeLists.txt");
  const std::string key = "project(quillet VERSION ";
  const size_t at = cmake.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return cmake.substr(from, cmake.find_first_of(" )", from) - from);
}

// LICENSE's copyright line.
std::string CopyrightLine() {
  const std::string licence = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/LICENSE");
  const size_t at = licence.find("Copyright ");
  if (at == std::string::npos) return "";
  return licence.substr(at, licence.find('\n', at) - at);
}

std::wstring Widened(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

std::string Narrowed(const std::wstring& ascii) {
  std::string s;
  for (wchar_t c : ascii) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

// The version resource of a file, read as Explorer reads it. version.dll is
// loaded here, so the tests need no import library of their own.
class VersionInfo {
 public:
  explicit VersionInfo(const std::string& file) {
    HMODULE dll = LoadLibraryW(L"version.dll");
    if (dll == nullptr) return;
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    auto size = reinterpret_cast<SizeFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(dll, "GetFileVersionInfoSizeW")));
    auto info = reinterpret_cast<InfoFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(dll, "GetFileVersionInfoW")));
    query_ = reinterpret_cast<QueryFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(dll, "VerQueryValueW")));
    if (size == nullptr || info == nullptr || query_ == nullptr) return;
    const std::wstring path = Widened(file);
    DWORD ignored = 0;
    DWORD n = size(path.c_str(), &ignored);
    if (n == 0) return;
    data_.resize(n);
    if (!info(path.c_str(), 0, n, data_.data())) data_.clear();
  }

  bool found() const { return !data_.empty(); }

  const VS_FIXEDFILEINFO* Fixed() {
    void* p = nullptr;
    UINT n = 0;
    if (!found() || !query_(data_.data(), L"\\", &p, &n) || n < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(p);
  }

  // A value of the U.S. English, Unicode string table.
  std::string Text(const std::string& name) {
    void* p = nullptr;
    UINT n = 0;
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + Widened(name);
    if (!found() || !query_(data_.data(), key.c_str(), &p, &n) || n == 0) return "<none>";
    std::wstring value(static_cast<const wchar_t*>(p), n);
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return Narrowed(value);
  }

 private:
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  QueryFn query_ = nullptr;
  std::vector<char> data_;
};

TEST(WindowsPackage, EachProgramCarriesTheProjectsVersionAndNames) {
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty());
  // "1.00": 1,0 in the fixed numbers, the text as written.
  const size_t dot = version.find('.');
  const DWORD major = static_cast<DWORD>(std::stoul(version.substr(0, dot)));
  const DWORD minor =
      dot == std::string::npos ? 0 : static_cast<DWORD>(std::stoul(version.substr(dot + 1)));
  struct Case {
    const char* file;
    const char* name;
  };
  for (const Case& c :
       {Case{QUILLET_BINARY, "quillet.exe"}, Case{QUILLET_BBSFILE, "bbsfile.exe"}}) {
    SCOPED_TRACE(c.name);
    VersionInfo v(c.file);
    ASSERT_TRUE(v.found()) << "no version resource in " << c.file;
    const VS_FIXEDFILEINFO* fixed = v.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(v.Text("FileVersion"), version);
    EXPECT_EQ(v.Text("ProductVersion"), version);
    EXPECT_EQ(v.Text("ProductName"), "Quillet");
    EXPECT_EQ(v.Text("OriginalFilename"), c.name);
    EXPECT_EQ(v.Text("LegalCopyright"), CopyrightLine());
    EXPECT_NE(v.Text("FileDescription"), "<none>");
  }
  // The program says the same version as its resource.
  CommandResult r = RunCommand({QUILLET_BINARY, "--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out, "v" + version)) << r.out;
}

// Every line of a text of the folder ends with CR LF, as Notepad of every
// Windows shows it and as cmd reads a batch file's labels.
TEST(WindowsPackage, TextsAreDosText) {
  for (const char* name : {"README.TXT", "BOARD.TXT", "SAMPLE.INI", "NIGHTLY.BAT", "LICENSE.TXT"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadFile(Packaged(name));
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare line feed at byte " << i;
      } else if (text[i] == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "a bare CR at byte " << i;
      }
    }
  }
  // Unpacked into a board's directory, the folder must replace none of its
  // files.
  EXPECT_FALSE(FileExists(Packaged("QUILLET.INI")));
}

TEST(WindowsPackage, ReadmeSpeaksOfWindows) {
  const std::string readme = ReadFile(Packaged("README.TXT"));
  ASSERT_FALSE(readme.empty());
  for (const char* said : {"schtasks /Create", "/SC DAILY /ST 04:00", "NIGHTLY.BAT", "SAMPLE.INI",
                           "Start in", "cd /d", "mount c", "--dosbox", "quillet /V", "QUILLET.TXT",
                           "BOARD.TXT", "bbsfile check", "bbsfile preview"}) {
    EXPECT_TRUE(Has(readme, said)) << said;
  }
  for (const char* unsaid :
       {"systemd", "systemctl", "cron", "/srv/", "ln -s", "@PROJECT_VERSION@"}) {
    EXPECT_FALSE(Has(readme, unsaid)) << unsaid;
  }
  EXPECT_TRUE(Has(readme, "Quillet " + ProjectVersion() + " for Windows"));
}

// ---- SAMPLE.INI ----------------------------------------------------------

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Replaces every `from` in `text` with `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A board of bbsfile make's in `dir`, quillet.exe beside its QUILLET.INI.
void MakeBoard(const std::string& dir) {
  CommandResult r =
      RunCommand({QUILLET_BBSFILE, "make", Backslashed(dir), "--users", "40", "--seed", "7"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  fs::copy_file(QUILLET_BINARY, dir + "/quillet.exe");
}

CommandResult Pass(const std::string& dir) {
  const std::vector<std::string> environment = {"PROBOARD=" + Backslashed(dir)};
  return RunCommand({Backslashed(dir + "/quillet.exe"), "V"}, Backslashed(dir), &environment);
}

class SampleIni : public CommandTest {};

// The sample, its C:\PB made the board's directory, validates as the
// settings bbsfile make writes for the same board: the same levels to the
// same templates, and a log where its LOGPATH says.
TEST_F(SampleIni, QuilletExeValidatesTheBoardWithIt) {
  const std::string sample = ReadFile(Packaged("SAMPLE.INI"));
  ASSERT_TRUE(Has(sample, "C:\\PB\\QUILLET.LOG"));
  TempDir t;
  const std::string withSample = t / "sample";
  const std::string withMade = t / "made";
  MakeBoard(withSample);
  MakeBoard(withMade);
  const std::string users = ReadFile(withSample + "/USERS.BBS");
  WriteFile(withSample + "/QUILLET.INI", Replaced(sample, "C:\\PB", Backslashed(withSample)));

  CommandResult bySample = Pass(withSample);
  ASSERT_EQ(bySample.status, 0) << bySample.out << bySample.err;
  CommandResult byMade = Pass(withMade);
  ASSERT_EQ(byMade.status, 0) << byMade.out << byMade.err;
  EXPECT_TRUE(Has(bySample.out, "Validated ")) << bySample.out;
  EXPECT_NE(ReadFile(withSample + "/USERS.BBS"), users) << "nobody was validated";
  // Compared whole, and not shown: they are records of binary fields.
  for (const char* file : {"/USERS.BBS", "/USERSPB.BBS"}) {
    EXPECT_TRUE(ReadFile(withSample + file) == ReadFile(withMade + file))
        << file << " differs from the pass with bbsfile make's settings";
  }
  EXPECT_FALSE(ReadFile(withSample + "/QUILLET.LOG").empty()) << "no log at LOGPATH";
}

}  // namespace
}  // namespace quillet::testing

#endif  // _WIN32
