/*
 * Checks how the program-wide download manager answers a closing program, cancels by key and shuts
 * down. Tests install a manager through the reference DownloadManagerInstance() returns, and
 * TearDown empties that slot with StopDownloads, so the next test starts without one. Cancels and
 * dumps travel as tasks posted to the manager's reactor, so entry states are read after a waited
 * dump or once the reactor has ended.
 */
#include "update/download_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ostrel_log.h"

namespace lumavist::update {
namespace {

namespace fs = std::filesystem;

class DownloadList : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dlist_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The manager goes first: its entries hold files in dir_ open and its stop writes to the log,
    // so closing the log and removing the folder have to wait.
    StopDownloads();
    core::ostrel_log_close();
    fs::remove_all(dir_);
  }

  // An entry with a real open output file.
  DownloadEntry Entry(std::int32_t key, std::int32_t state) {
    DownloadEntry e;
    e.info.key = key;
    e.info.state = state;
    e.info.total = 100;
    e.info.received = 40;
    e.info.url = "https://example.org/" + std::to_string(key);
    e.info.path = dir_ / ("file" + std::to_string(key));
    // Opening for writing creates the file at once, so tests can look for it on disk although no
    // bytes arrive. The open handle leaves with the entry; the fixture never closes it.
    e.file = std::fopen(e.info.path.c_str(), "wb");
    return e;
  }

  fs::path dir_;
};

TEST_F(DownloadList, WithoutAManagerClosingIsNeverHeldUpAndStopDoesNothing) {
  ASSERT_FALSE(DownloadManagerInstance());
  bool asked = false;
  EXPECT_TRUE(ConfirmPendingDownloads([&](const std::vector<DownloadInfo>&) { return asked = true; }));
  EXPECT_FALSE(asked);
  StopDownloads();
  EXPECT_FALSE(DownloadManagerInstance());
}

TEST_F(DownloadList, OnlyDownloadingOrPausedEntriesAskBeforeClosing) {
  auto& manager = DownloadManagerInstance();
  manager = core::ostrel_make<DownloadManager>();
  manager->add(Entry(1, kDownloadCompleted));
  manager->add(Entry(2, kDownloadError));
  manager->add(Entry(3, kDownloadCancelled));
  int asked = 0;
  auto ask = [&](bool answer) {
    return [&asked, answer](const std::vector<DownloadInfo>& entries) {
      ++asked;
      // The callback gets the whole list, finished entries included: three ended ones plus the
      // paused one make four.
      EXPECT_GE(entries.size(), 4u);
      return answer;
    };
  };
  EXPECT_TRUE(ConfirmPendingDownloads(ask(false)));
  EXPECT_EQ(asked, 0);

  manager->add(Entry(4, kDownloadPaused));
  EXPECT_FALSE(ConfirmPendingDownloads(ask(false)));  // the user keeps the program running
  EXPECT_TRUE(ConfirmPendingDownloads(ask(true)));
  EXPECT_FALSE(ConfirmPendingDownloads({}));           // nobody to ask: stay open
  EXPECT_EQ(asked, 2);
}

TEST_F(DownloadList, CancelTaskStopsPendingEntriesDeletesTheirFilesAndTellsTheWindow) {
  auto& manager = DownloadManagerInstance();
  manager = core::ostrel_make<DownloadManager>();
  manager->add(Entry(1, kDownloading));
  manager->add(Entry(2, kDownloadPaused));
  manager->add(Entry(3, kDownloadCompleted));
  std::mutex m;
  std::vector<std::int32_t> told;
  manager->set_window([&](std::int32_t key) {
    std::lock_guard g(m);
    told.push_back(key);
  });

  // Cancels are posted without waiting, so this relies on the reactor running tasks in posting
  // order: once the dump has been waited for, the cancel before it is done too.
  auto dump = [&] {
    std::vector<DownloadInfo> entries;
    auto task = core::ostrel_make<dltask_dump>(manager.get(), &entries);
    EXPECT_EQ(manager->reactor().post_task(task, true), 0);
    task->wait();
    return entries;
  };

  manager->reactor().post_task(core::ostrel_make<dltask_cancel>(manager.get(), 2), false);
  auto entries = dump();
  EXPECT_EQ(entries[0].state, kDownloading);
  EXPECT_EQ(entries[1].state, kDownloadCancelled);
  EXPECT_FALSE(fs::exists(dir_ / "file2"));
  EXPECT_TRUE(fs::exists(dir_ / "file1"));

  // Key 0 belongs to no entry here and stands for every pending one.
  manager->reactor().post_task(core::ostrel_make<dltask_cancel>(manager.get(), 0), false);
  entries = dump();
  EXPECT_EQ(entries[0].state, kDownloadCancelled);
  EXPECT_EQ(entries[2].state, kDownloadCompleted);  // finished work is left alone
  EXPECT_FALSE(fs::exists(dir_ / "file1"));
  EXPECT_TRUE(fs::exists(dir_ / "file3"));
  std::lock_guard g(m);
  // Key 2 is told once although the second cancel covers the whole list, since it was already
  // cancelled; key 3 had completed and is not told.
  EXPECT_EQ(told, (std::vector<std::int32_t>{2, 1}));
}

TEST_F(DownloadList, StopCancelsEverythingEndsTheReactorAndDropsTheManager) {
  std::ofstream(dir_ / "ostrel.log") << "";
  ASSERT_TRUE(core::ostrel_log_open(dir_ / "ostrel.log"));
  auto& slot = DownloadManagerInstance();
  slot = core::ostrel_make<DownloadManager>();
  slot->add(Entry(7, kDownloading));
  // A second reference keeps the manager alive after the slot is emptied, so its last state can be
  // checked; the count goes from 2 to 1.
  core::ostrel_smartptr<DownloadManager> watcher = slot;
  EXPECT_EQ(watcher->ref_count(), 2);

  StopDownloads();
  EXPECT_FALSE(DownloadManagerInstance());
  EXPECT_EQ(watcher->ref_count(), 1);
  // Entries can be read directly here because the reactor has ended; a later post returns -1.
  EXPECT_EQ(watcher->entries()[0].state, kDownloadCancelled);
  EXPECT_FALSE(fs::exists(dir_ / "file7"));
  EXPECT_EQ(watcher->reactor().post_task(core::ostrel_make<dltask_cancel>(watcher.get(), 0), false), -1);

  std::ifstream in(dir_ / "ostrel.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("] ostrel_reactor(91): terminate\r\n"), std::string::npos) << text.str();
  EXPECT_EQ(DownloadStateKey(kDownloadPaused), std::string("ids_dlpaused"));
  EXPECT_EQ(DownloadStateKey(9), std::string(""));
  EXPECT_EQ(DownloadSizeText(watcher->entries()[0]), "40 / 100");
}

}  // namespace
}  // namespace lumavist::update
