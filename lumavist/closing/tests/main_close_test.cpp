/*
 * Checks the order in which closing the main window asks its questions, the order of the exit
 * steps, and which folders the removal of a private folder agrees to delete. The first two use
 * hosts that append a word to a trace on each recorded call, so one comparison proves both which
 * calls were made and their sequence. The folder tests work on real directories below the system's
 * temporary path and look at what is left on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "closing/exit_sequence.h"
#include "closing/main_close.h"

namespace lumavist::closing {
// Named apart: the tests of one program share a unity batch.
namespace main_close_test {
namespace {

namespace fs = std::filesystem;
using Trace = std::vector<std::string>;

struct TraceHost final : MainCloseHost {
  bool TimeLapseRunning() const override { return timeLapse; }
  std::size_t QueuedSaves() const override { return queued; }
  bool AskYesNo(const char* key) override {
    trace.push_back(std::string("ask ") + key);
    return yes;
  }
  bool ConfirmPendingDownloads() override {
    trace.push_back("downloads");
    return downloadsAgree;
  }
  void CloseAllChildren() override {
    trace.push_back("close children");
    // A failing save is modelled by its effect alone: a view still needs saving once the children
    // were closed, which AnyViewNeedsSaving then reports.
    if (saveFails) stillModified = true;
  }
  bool AnyViewNeedsSaving() const override { return stillModified; }
  void DestroyModelessDialogs() override { trace.push_back("dialogs"); }

  bool timeLapse = false;
  std::size_t queued = 0;
  bool yes = true;
  bool downloadsAgree = true;
  bool saveFails = false;
  bool stillModified = false;
  Trace trace;
};

TEST(MainClose, OrderAndVetoes) {
  struct Row {
    const char* what;
    bool timeLapse;
    std::size_t queued;
    bool yes, downloads, saveFails, result;
    Trace trace;
  };
  // A trace that stops short proves a veto: with a time-lapse running, 3 queued saves and the
  // answer No, only ids_exacp is asked and the children are not touched. In the last row the
  // children were closed first, so the result is false but the dialogs survive.
  const Row rows[] = {
      {"nothing running", false, 0, true, true, false, true, {"downloads", "close children", "dialogs"}},
      {"time-lapse, Yes goes on to the downloads", true, 0, true, true, false, true,
       {"ask ids_exacp", "downloads", "close children", "dialogs"}},
      {"time-lapse asked before queued saves", true, 3, false, true, false, false, {"ask ids_exacp"}},
      {"queued saves, No keeps the window", false, 1, false, true, false, false, {"ask ids_exdeq"}},
      {"queued saves, Yes", false, 2, true, true, false, true,
       {"ask ids_exdeq", "downloads", "close children", "dialogs"}},
      {"downloads kept", false, 0, true, false, false, false, {"downloads"}},
      {"an unsaved window left open", false, 0, true, true, true, false, {"downloads", "close children"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TraceHost host;
    host.timeLapse = row.timeLapse;
    host.queued = row.queued;
    host.yes = row.yes;
    host.downloadsAgree = row.downloads;
    host.saveFails = row.saveFails;
    EXPECT_EQ(MayCloseMainFrame(host), row.result);
    EXPECT_EQ(host.trace, row.trace);
  }
  // With nothing running there is no question to ask, and null says so.
  EXPECT_EQ(CloseQuestionKey(false, 0), nullptr);
}

struct ExitTrace final : ExitSteps {
  void StopWorkerQueues() override { trace.push_back("queues"); }
  void WriteMeasurementFiles() override { trace.push_back("measurement files"); }
  void StopBrowser() override { trace.push_back("browser"); }
  void CloseImageOptions() override { trace.push_back("image options"); }
  void WriteProfile() override { trace.push_back("profile"); }
  void StopCaptureEngine() override { trace.push_back("engine"); }
  void WriteMagnificationFile() override { trace.push_back("magnifications"); }
  void WriteRecentFiles() override { trace.push_back("recent"); }
  void StopEnginesAndDownloads() override { trace.push_back("engines, update, downloads"); }
  void ForgetMainFrame() override { trace.push_back("frame"); }
  void RemoveTemporaryFolder() override { trace.push_back("temporary"); }
  Trace trace;
};

// The flag adds two steps in the middle of the sequence rather than at its end: measurement files
// right after the queues, magnifications right after the engine. So true gives 11 entries and
// false 9, the rest keeping their order.
TEST(ExitSteps, RunInOrderWithTheEditionSteps) {
  ExitTrace microscope;
  RunExitSteps(microscope, true);
  EXPECT_EQ(microscope.trace, (Trace{"queues", "measurement files", "browser", "image options", "profile", "engine",
                                     "magnifications", "recent", "engines, update, downloads", "frame",
                                     "temporary"}));
  ExitTrace astronomy;
  RunExitSteps(astronomy, false);
  EXPECT_EQ(astronomy.trace, (Trace{"queues", "browser", "image options", "profile", "engine", "recent",
                                    "engines, update, downloads", "frame", "temporary"}));
}

class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; the removal first clears
    // what a former process with the same id may have left.
    base_ = fs::temp_directory_path() / ("closing_" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "outside" / "keep") << "x";
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path MakePrivate(const std::string& name) {
    const fs::path p = base_ / name;
    fs::create_directory(p);
    // Sets the mode explicitly, because the one create_directory gives depends on the umask.
    chmod(p.c_str(), 0700);
    return p;
  }
  fs::path base_;
};

TEST_F(PrivateFolder, RemovesOnlyAPrivateFolderAndNeverFollowsLinks) {
  const fs::path mine = MakePrivate("mine");
  fs::create_directories(mine / "sub");
  std::ofstream(mine / "sub" / "f") << "x";
  // A link inside the folder must go as a link; if the removal descended through it, outside/keep
  // would vanish.
  fs::create_directory_symlink(base_ / "outside", mine / "link");
  EXPECT_TRUE(RemovePrivateFolder(mine));
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(base_ / "outside" / "keep"));

  const fs::path open = MakePrivate("open");
  chmod(open.c_str(), 0755);
  EXPECT_FALSE(RemovePrivateFolder(open));
  EXPECT_TRUE(fs::exists(open));

  const fs::path target = MakePrivate("target");
  std::ofstream(target / "f") << "x";
  // The target alone would qualify, being a private folder, so the refusal comes from the path
  // itself being a link.
  fs::create_directory_symlink(target, base_ / "alias");
  EXPECT_FALSE(RemovePrivateFolder(base_ / "alias"));
  EXPECT_TRUE(fs::exists(target / "f"));

  // Files that must outlive the run (an instance lock sharing the folder) are kept, and
  // so is the folder then.
  const fs::path shared = MakePrivate("shared");
  std::ofstream(shared / "lock") << "x";
  std::ofstream(shared / "temp1") << "x";
  fs::create_directories(shared / "temp2" / "deep");
  // True although the folder stays: the result covers what was allowed to go, and the lock is the
  // only thing left.
  EXPECT_TRUE(RemovePrivateFolder(shared, {shared / "lock"}));
  EXPECT_TRUE(fs::exists(shared / "lock"));
  EXPECT_FALSE(fs::exists(shared / "temp1"));
  EXPECT_FALSE(fs::exists(shared / "temp2"));

  // Empty, relative, root and nonexistent paths are refused with false, not with an exception,
  // which would fail the test.
  for (const fs::path& bad : {fs::path(), fs::path("relative"), fs::path("/"), base_ / "missing"})
    EXPECT_FALSE(RemovePrivateFolder(bad)) << bad;
}

}  // namespace
}  // namespace main_close_test
}  // namespace lumavist::closing
