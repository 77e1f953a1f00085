/*
 * Tests the commands on a view's file: renaming an untitled view, the rules that enable each
 * command, handing the file to an external program and browsing to its folder. The external
 * program is a real shell script that writes its arguments to a file, which the fixture waits for
 * and splits again. The folder browser is replaced by a recorder, so the order of its calls can be
 * compared.
 */
#include "viewfile/file_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <thread>

#include "test_images.h"

namespace lumavist::viewfile {
namespace {

using namespace viewfile_test;

// Surplus length is cut, not refused: 300 characters come back as kMaxNameLength. A forbidden
// character refuses the whole name instead of being dropped from it.
TEST(RenameTest, NamesAreTrimmedCutAndRefusedForTheNineCharacters) {
  EXPECT_EQ(CheckFileName("  cell 1  ").value_or("?"), "cell 1");
  EXPECT_EQ(CheckFileName(wxString(300, 'x'))->length(), kMaxNameLength);
  for (const char* bad : {"a<b", "a>b", "a:b", "a\"b", "a/b", "a\\b", "a|b", "a?b", "a*b"})
    EXPECT_FALSE(CheckFileName(bad).has_value()) << bad;
  EXPECT_TRUE(CheckFileName("a;b$(c)`d`&e").has_value()) << "shell characters are plain name characters";
}

// ApplyName returns whether the name changed. givenName is set by a real change alone, so
// confirming "0004" unchanged leaves the view with its automatic number.
TEST(RenameTest, TheSameTextChangesNothing) {
  ViewFile file;
  file.path = "0004";
  EXPECT_FALSE(ApplyName(file, "0004"));
  EXPECT_FALSE(file.givenName);
  EXPECT_TRUE(ApplyName(file, "sample"));
  EXPECT_TRUE(file.givenName);
  EXPECT_EQ(file.path, "sample");
  EXPECT_FALSE(file.hasFile) << "no file is touched";
}

// The rules turn on hasFile: folder and properties need a file, while renaming is for views
// without one. Copying the path works for the untitled view too.
TEST(FileCommandRulesTest, EnableRules) {
  ViewFile untitled;
  untitled.path = "0001";
  EXPECT_TRUE(FileCommandRules::CopyFullPath(untitled));
  EXPECT_FALSE(FileCommandRules::ContainingFolder(untitled));
  EXPECT_FALSE(FileCommandRules::FileProperties(untitled));
  EXPECT_TRUE(FileCommandRules::Rename(untitled));
  ViewFile filed;
  filed.path = "/data/a.png";
  filed.hasFile = true;
  EXPECT_TRUE(FileCommandRules::ContainingFolder(filed));
  EXPECT_TRUE(FileCommandRules::FileProperties(filed));
  EXPECT_FALSE(FileCommandRules::Rename(filed));
  // The root keeps its slash, since "/a.png" cut before the last slash would give an empty folder.
  // A bare name has no folder and gives the empty string.
  EXPECT_EQ(ContainingFolder("/data/a.png"), "/data");
  EXPECT_EQ(ContainingFolder("/a.png"), "/");
  EXPECT_EQ(ContainingFolder("a.png"), "");
}

// The external program: a script that writes each argument it got, NUL-terminated.
class ExternalProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script_ = folder_.path() / "external.sh";
    output_ = folder_.path() / "arguments";
    WriteBytes(script_, {});
    // The script writes to a ".part" file and then moves it into place, so output_ appears
    // complete; Arguments() waits for its existence and could otherwise read half of it. The
    // shell's printf repeats its format for each argument, ending each with a NUL byte.
    const std::string text = "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + output_.string() + ".part'\nmv '" +
                             output_.string() + ".part' '" + output_.string() + "'\n";
    WriteBytes(script_, std::vector<std::uint8_t>(text.begin(), text.end()));
    // A file made by WriteBytes has no execute permission, and the script is started directly as a
    // program.
    chmod(script_.c_str(), 0755);
  }
  // The arguments the program got, once it has written them.
  std::vector<std::string> Arguments() {
    // Waits at most 500 times 10 ms, about five seconds. If the file never comes, the read gives
    // no bytes and the empty list fails the comparison instead of hanging the test.
    for (int i = 0; i < 500 && !std::filesystem::exists(output_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::uint8_t> bytes = FileBytes(output_);
    std::vector<std::string> args;
    std::string current;
    // An argument cannot contain a NUL byte, so splitting there keeps spaces and newlines inside a
    // name intact.
    for (const std::uint8_t b : bytes) {
      if (b == 0) {
        args.push_back(current);
        current.clear();
      } else {
        current.push_back(static_cast<char>(b));
      }
    }
    return args;
  }
  TempFolder folder_;
  std::filesystem::path script_, output_;
};

TEST_F(ExternalProgramTest, UnsafeNamesArriveAsOneArgument) {
  // The program runs in the user's locale; file names are UTF-8 there.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C.UTF-8");
  const std::string names[] = {
      "a b;touch PWNED;$(touch PWNED2)`touch PWNED3`&|<>'\"*?.png",
      std::string("caf\xC3\xA9 \xFF\xFE raw.png"),  // not UTF-8
      "-rf --help.png",
      "\n newline.png",
  };
  for (const std::string& name : names) {
    // Without this, Arguments() would find the previous round's output at once and return the
    // previous name.
    std::filesystem::remove(output_);
    const std::filesystem::path file = folder_.path() / name;
    WriteBytes(file, {1});
    const wxString path(file.c_str(), *wxConvFileName);
    ASSERT_FALSE(path.empty()) << "wx keeps undecodable names";
    // The conversion to wxString and back must give the same bytes, including those of the name
    // that is not UTF-8.
    ASSERT_EQ(FileSystemBytes(path), file.string());
    ASSERT_TRUE(StartExternalApplication(wxString(script_.c_str(), *wxConvFileName), path));
    EXPECT_EQ(Arguments(), std::vector<std::string>{file.string()});
  }
  // Each marker belongs to one shell construct in the first name: the semicolon, the dollar
  // brackets and the backticks. A shell reading the name would create them in its working folder,
  // so both likely folders are checked.
  for (const char* marker : {"PWNED", "PWNED2", "PWNED3"}) {
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / marker));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / marker));
  }
  // The locale is shared by the whole process, so it is put back for later tests. It was copied
  // into a string because a later setlocale call may overwrite the text returned earlier.
  std::setlocale(LC_ALL, previous.c_str());
}

// A program that cannot be started, an empty program name and an empty argument list all come back
// as false.
TEST_F(ExternalProgramTest, AMissingProgramIsReported) {
  EXPECT_FALSE(StartExternalApplication("/nonexistent/program", "/tmp/a.png"));
  EXPECT_FALSE(StartExternalApplication("", "/tmp/a.png"));
  EXPECT_FALSE(StartProgram({}));
}

// Records what Browse Containing Folder asked of the browser, in order.
class RecordingBrowser final : public FolderBrowser {
 public:
  void SelectFolder(const wxString& folder) override { calls.push_back("select " + folder); }
  void ShowBrowseWindow() override { calls.push_back("browse window"); }
  void PostShowFoldersPane() override { calls.push_back("1927"); }
  std::vector<wxString> calls;
};

// The pane is asked for last, and just when autoPane is set. An untitled name, an empty path and a
// web address have no folder to show, so nothing at all is called.
TEST(BrowseContainingFolderTest, TheFolderIsSelectedThenTheBrowserAndThePaneShown) {
  struct Case {
    const char* path;
    bool autoPane;
    std::vector<wxString> calls;
  };
  const Case cases[] = {
      {"/data/run 1/a.png", true, {"select /data/run 1", "browse window", "1927"}},
      {"/data/run 1/a.png", false, {"select /data/run 1", "browse window"}},
      {"/a.png", false, {"select /", "browse window"}},
      {"0001", true, {}},
      {"", true, {}},
      {"https://example.org/pics/a.png", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingBrowser browser;
    // The return value must be true exactly in the cases that expect calls.
    EXPECT_EQ(BrowseContainingFolder(c.path, browser, c.autoPane), !c.calls.empty());
    EXPECT_EQ(browser.calls, c.calls);
  }
}

}  // namespace
}  // namespace lumavist::viewfile
