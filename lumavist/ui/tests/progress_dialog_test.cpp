// The progress dialog with a real worker thread: a task that finishes closes the dialog
// by itself (result Cancel, not cancelled); Cancel stops a running task, which leaves no
// partial output; a second Cancel while the first waits is ignored; the bar shows the
// last value received.
#include "ui/progress_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "testsupport/temp_dir.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "testsupport/wx_session.h"

namespace lumavist::ui {
namespace {

// Writes `steps` chunks to a file beside the target and moves it into place only when
// every step ran: a cancelled run removes what it wrote.
class FileTask final : public ProgressTask {
 public:
  FileTask(std::filesystem::path target, int steps, std::chrono::milliseconds pause)
      : target_(std::move(target)), steps_(steps), pause_(pause) {}
  void Run(ProgressReporter& progress) override {
    const std::filesystem::path part = target_.string() + ".part";
    {
      std::ofstream out(part, std::ios::binary);
      for (int i = 0; i < steps_; ++i) {
        if (progress.Cancelled()) break;
        out << "chunk " << i << "\n";
        out.flush();
        ++written;
        progress.Report(static_cast<unsigned>((i + 1) * 100 / steps_));
        std::this_thread::sleep_for(pause_);
      }
    }
    if (progress.Cancelled()) {
      std::filesystem::remove(part);
      stopped = true;
      return;
    }
    std::filesystem::rename(part, target_);
  }
  std::atomic<int> written{0};
  std::atomic<bool> stopped{false};

 private:
  std::filesystem::path target_;
  int steps_;
  std::chrono::milliseconds pause_;
};

class ProgressDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("progress_dialog_test")); }
  void SetUp() override {
    testsupport::FailOnWxAssert();
    frame_ = new wxFrame(nullptr, wxID_ANY, "host");
    frame_->Show();
  }
  void TearDown() override { frame_->Destroy(); }
  wxFrame* frame_ = nullptr;
  testsupport::TempDir dir_{"progress-dialog"};
};

TEST_F(ProgressDialogTest, ATaskThatFinishesClosesTheDialogByItself) {
  FileTask task(dir_ / "done.txt", 5, std::chrono::milliseconds(2));
  ProgressDialog dialog(frame_, task);
  EXPECT_EQ(dialog.GetTitle(), "Progress");
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_FALSE(dialog.Cancelled());
  EXPECT_EQ(dialog.Position(), 100);
  EXPECT_EQ(task.written, 5);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "done.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "done.txt.part"));
}

TEST_F(ProgressDialogTest, CancelStopsTheTaskAndLeavesNoPartialOutput) {
  FileTask task(dir_ / "big.txt", 100000, std::chrono::milliseconds(1));
  ProgressDialog dialog(frame_, task);
  int cancels = 0;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (task.written < 3) return;
    timer.Stop();
    ++cancels;
    // The second press arrives while the first still waits for the thread.
    dialog.CallAfter([&] {
      ++cancels;
      dialog.Cancel();
    });
    dialog.Cancel();
  });
  timer.Start(5);
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(dialog.Cancelled());
  EXPECT_TRUE(task.stopped);
  EXPECT_LT(task.written, 100000);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "big.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "big.txt.part"));
  wxTheApp->Yield(true);
  EXPECT_EQ(cancels, 2);
}

// Values arrive in any order: the bar shows the last one.
class OutOfOrderTask final : public ProgressTask {
 public:
  void Run(ProgressReporter& progress) override {
    progress.Report(60);
    progress.Report(20);
    std::unique_lock<std::mutex> lock(mutex);
    go.wait(lock, [&] { return release || progress.Cancelled(); });
  }
  std::mutex mutex;
  std::condition_variable go;
  bool release = false;
};

TEST_F(ProgressDialogTest, TheBarShowsTheLastValueReceived) {
  OutOfOrderTask task;
  ProgressDialog dialog(frame_, task);
  int seen = -1;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (dialog.Position() != 20) return;
    timer.Stop();
    seen = dialog.Position();
    {
      std::lock_guard<std::mutex> lock(task.mutex);
      task.release = true;
    }
    task.go.notify_all();
  });
  timer.Start(5);
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_EQ(seen, 20);
  EXPECT_FALSE(dialog.Cancelled());
}

// A task that throws ends the dialog with a message naming the fault, and the program goes
// on: an exception leaving the worker thread used to end it.
class ThrowingTask final : public ProgressTask {
 public:
  void Run(ProgressReporter& progress) override {
    progress.Report(30);
    throw std::length_error("vector::_M_default_append");
  }
};

TEST_F(ProgressDialogTest, ATaskThatThrowsEndsWithAMessage) {
  std::vector<wxString> boxes;
  ScopedMessageBoxHook hook([&](const MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  ThrowingTask task;
  EXPECT_FALSE(RunWithProgress(frame_, task)) << "a failed task is not a finished one";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].StartsWith(UiText("ids_taskfailed"))) << boxes[0];
  EXPECT_NE(boxes[0].Find("_M_default_append"), wxNOT_FOUND) << boxes[0];
}

}  // namespace
}  // namespace lumavist::ui
