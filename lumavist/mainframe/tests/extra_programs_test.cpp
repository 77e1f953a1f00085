/*
 * Checks how an entry of the extra programs list becomes a path, and that opening such a path runs
 * the file itself. The path checks need only a list and an executable path. The start check needs
 * a wx session and a script that leaves a marker file behind.
 */
#include "mainframe/extra_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <wx/app.h>

#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"

namespace lumavist::mainframe {
namespace {

namespace fs = std::filesystem;

TEST(ExtraPrograms, PathFromTheFolderAboveTheProgramsFolder) {
  std::vector<shell::ExtraProgram> extras(4);
  extras[0].x86 = "tools\\x86\\a.exe";
  extras[0].x64 = "tools\\x64\\a.exe";  // both set: the 64-bit one
  extras[1].x86 = "viewer/b";
  extras[2].x64 = "/c.pdf";  // stays below the base folder
  // The base is two levels up, /opt/lumavist, and backslashes in an entry become separators.
  const fs::path exe = "/opt/lumavist/bin/lumavist";
  struct Row {
    std::size_t index;
    std::optional<fs::path> path;
  };
  const Row rows[] = {
      {0, fs::path("/opt/lumavist/tools/x64/a.exe")},
      {1, fs::path("/opt/lumavist/viewer/b")},
      {2, fs::path("/opt/lumavist/c.pdf")},
      {3, std::nullopt},   // no path in the record
      {4, std::nullopt},   // past the list
      {10, std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(ExtraProgramPath(extras, r.index, exe), r.path) << r.index;
  EXPECT_EQ(ExtraProgramPath(extras, 0, fs::path()), std::nullopt);
}

TEST(ExtraPrograms, AProgramStartsWithoutAShell) {
  ASSERT_TRUE(testsupport::StartWx("extra_programs_test"));
  testsupport::TempDir dir("extra-programs");
  // A file name a shell would split into a second command.
  const fs::path program = dir.path() / "run;touch injected";
  {
    std::ofstream out(program);
    out << "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n";
  }
  chmod(program.c_str(), 0700);
  OpenExtraProgram(program);
  // Waits up to 400 rounds of 10 ms, ending early once the marker exists.
  for (int i = 0; i < 400 && !fs::exists(dir.path() / "started"); ++i) {
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(dir.path() / "started"));
  EXPECT_FALSE(fs::exists(dir.path() / "injected"));
  // A shell would run touch in the working directory, so that is checked too.
  EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
  testsupport::StopWx();
}

}  // namespace
}  // namespace lumavist::mainframe
