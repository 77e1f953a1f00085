// Several instances of the same user, each a process of its own: every instance has its
// own temporary folder, one instance's exit removes only its own, files handed to desktop
// programs outlive the exit, and a later start clears what ended instances left behind.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "closing/app_exit.h"
#include "context/app_context.h"
#include "image/private_temp.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::closing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `body` in a child process (another instance); its exit code.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

class TemporaryFolders : public testing::Test {
 protected:
  testsupport::TempDir dir_{"closing-temp-folders"};
  testsupport::ScopedEnv tmp_{"TMPDIR", dir_.path().string()};
  fs::path user_ = dir_.path() / ("lumavist-" + std::to_string(getuid()));
};

TEST_F(TemporaryFolders, AnInstanceExitRemovesOnlyItsOwnFolderAndLeavesExports) {
  const auto mine = image::PrivateTempFolder();
  ASSERT_TRUE(mine);
  std::ofstream(*mine / "working.tif") << "mine";
  const fs::path report = dir_.path() / "child.txt";

  // The other instance: a folder of its own, a temporary file and a handed-out page, then
  // the program's exit step.
  const int code = InChild([&] {
    const auto theirs = image::PrivateTempFolder();
    if (!theirs || *theirs == *mine || theirs->parent_path() != user_) return 1;
    std::ofstream(*theirs / "working.tif") << "theirs";
    const auto page = image::CreateExportFile("measurements-", ".html", "<html>list</html>");
    if (!page) return 2;
    std::ofstream(report) << theirs->string() << '\n' << page->string();
    AppContext context;
    AppExitSteps steps(context, image::MadePrivateTempFolder().value_or(fs::path()));
    steps.RemoveTemporaryFolder();
    return 0;
  });
  ASSERT_EQ(code, 0);
  std::ifstream in(report);
  std::string theirs, page;
  std::getline(in, theirs);
  std::getline(in, page);

  EXPECT_FALSE(fs::exists(theirs));
  EXPECT_EQ(ReadText(*mine / "working.tif"), "mine");
  EXPECT_EQ(ReadText(page), "<html>list</html>");
  EXPECT_EQ(fs::path(page).parent_path(), user_ / "exports");
  struct stat st {};
  ASSERT_EQ(lstat(page.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const fs::path& folder : {*mine, user_ / "exports", user_}) {
    ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  // The name carries the pid and six characters nobody can guess.
  const std::string name = mine->filename().string();
  EXPECT_EQ(image::InstanceFolderPid(name), getpid());
  EXPECT_EQ(name.size(), ("instance-" + std::to_string(getpid()) + "-XXXXXX").size());

  // This instance's own exit: its folder goes, the export stays.
  AppContext context;
  AppExitSteps steps(context, image::MadePrivateTempFolder().value_or(fs::path()));
  steps.RemoveTemporaryFolder();
  EXPECT_FALSE(fs::exists(*mine));
  EXPECT_TRUE(fs::exists(page));
  EXPECT_FALSE(image::MadePrivateTempFolder());
  // The next use makes a new one.
  const auto next = image::PrivateTempFolder();
  ASSERT_TRUE(next);
  EXPECT_NE(*next, *mine);
}

TEST_F(TemporaryFolders, AStartClearsEndedInstancesAndOldExportsOnly) {
  const auto mine = image::PrivateTempFolder();
  ASSERT_TRUE(mine);
  // An instance that ended without its exit (killed, crashed).
  fs::path crashed;
  const pid_t child = fork();
  if (child == 0) {
    const auto folder = image::PrivateTempFolder();
    if (!folder) _exit(1);
    std::ofstream(*folder / "left.bin") << "x";
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const auto& entry : fs::directory_iterator(user_))
    if (image::InstanceFolderPid(entry.path().filename().string()) == child) crashed = entry.path();
  ASSERT_FALSE(crashed.empty());

  // Another instance still running (pid 1 always runs), a name of another kind, and a
  // link planted under an instance name pointing at a folder that must stay untouched.
  const fs::path running = user_ / "instance-1-abcdef";
  fs::create_directory(running);
  fs::permissions(running, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path other = user_ / "notes";
  fs::create_directory(other);
  const fs::path target = dir_.path() / "target";
  fs::create_directory(target);
  std::ofstream(target / "keep.txt") << "k";
  fs::create_directory_symlink(target, user_ / ("instance-" + std::to_string(child) + "-linked"));

  // Exports: one of eight days ago goes, one of yesterday stays.
  const auto old = image::CreateExportFile("ManualCount-", ".xlsx", "old");
  const auto recent = image::CreateExportFile("ManualCount-", ".xlsx", "recent");
  ASSERT_TRUE(old && recent);
  const auto now = std::chrono::system_clock::now();
  const auto fileNow = fs::file_time_type::clock::now();
  fs::last_write_time(*old, fileNow - 24h * 8);
  fs::last_write_time(*recent, fileNow - 24h);

  EXPECT_EQ(image::TidyTemporaryFolders(now, image::kExportKeepTime), 2);
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_FALSE(fs::exists(*old));
  EXPECT_EQ(ReadText(*recent), "recent");
  EXPECT_TRUE(fs::is_directory(*mine));
  EXPECT_TRUE(fs::is_directory(running));
  EXPECT_TRUE(fs::is_directory(other));
  EXPECT_EQ(ReadText(target / "keep.txt"), "k");
}

TEST_F(TemporaryFolders, InstanceFolderNames) {
  const struct {
    const char* name;
    int pid;  // 0: not an instance folder
  } cases[] = {{"instance-42-a1B2c3", 42}, {"instance-7-", 7},  {"instance-42", 0}, {"instance--5-x", 0},
               {"instance-x-abcdef", 0},   {"exports", 0},      {"instance-0-abc", 0}, {"Instance-3-abc", 0}};
  for (const auto& c : cases) {
    const auto pid = image::InstanceFolderPid(c.name);
    EXPECT_EQ(pid.value_or(0), c.pid) << c.name;
  }
}

TEST_F(TemporaryFolders, AnExportsFolderOthersCanEnterIsNotUsed) {
  ASSERT_TRUE(image::UserTempFolder());
  fs::create_directory(user_ / "exports");
  fs::permissions(user_ / "exports", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all,
                  fs::perm_options::replace);
  EXPECT_FALSE(image::CreateExportFile("measurements-", ".html", "x"));
  EXPECT_TRUE(fs::is_empty(user_ / "exports"));
}

}  // namespace
}  // namespace lumavist::closing
