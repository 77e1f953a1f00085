// Private window messages posted from other threads reach their window as events on the
// user-interface thread, in order, and stop once the window's registration ends.
#include "shell_message.h"
#include "testsupport/wx_pump.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/thread.h>

namespace {

using namespace lumavist::shell;
using namespace std::chrono_literals;

class ShellMessages : public testsupport::WxSuite {
 protected:
  static void SetUpTestSuite() {
    WxSuite::SetUpTestSuite();
    if (HasFatalFailure()) return;
    ShellMessageRouter::Attach(wxTheApp);
  }
  static void TearDownTestSuite() {
    ShellMessageRouter::Detach();
    WxSuite::TearDownTestSuite();
  }
  // Runs the event loop until `done`, at most `time`, a round each 10 ms.
  static void RunUntil(const std::function<bool()>& done, std::chrono::milliseconds time = 5s) {
    testsupport::PumpFor(time, {.rounds = 1, .nap = 10ms}, done);
  }
};

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool onUiThread;
  bool operator==(const Received&) const = default;
};

TEST_F(ShellMessages, PostsFromWorkersArriveInOrderOnTheWindow) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "target");
  std::vector<Received> received;
  frame->Bind(EVT_SHELL_MESSAGE, [&](ShellMessageEvent& e) {
    EXPECT_EQ(e.GetEventObject(), frame);
    received.push_back({e.Message(), e.WParam(), e.LParam(), wxThread::IsMain()});
  });
  auto target = std::make_unique<WindowMessageTarget>(frame);
  const platform::HWND hwnd = target->Handle();
  ASSERT_NE(hwnd, nullptr);

  std::thread worker([hwnd] {
    EXPECT_EQ(PostShellMessage(hwnd, kMsgRebuildCameraList, 0, 1), TRUE);
    EXPECT_EQ(PostShellMessage(hwnd, kMsgShowPane, 407, 0), TRUE);
    EXPECT_EQ(PostShellMessage(hwnd, kMsgDeviceChange, kDbtDeviceArrival, -5), TRUE);
  });
  worker.join();
  RunUntil([&] { return received.size() >= 3; });
  EXPECT_EQ(received, (std::vector<Received>{{1426, 0, 1, true}, {1927, 407, 0, true}, {0x219, 0x8000, -5, true}}));

  // Once the window's registration ends, posts are refused and nothing more arrives.
  target.reset();
  EXPECT_EQ(PostShellMessage(hwnd, kMsgConnectDatabase, 0, 0), FALSE);
  RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(received.size(), 3u);
  frame->Destroy();
}

// A record that counts its frees.
struct CountedRecord : MessagePayload {
  explicit CountedRecord(int* freed) : freed(freed) {}
  ~CountedRecord() override { ++*freed; }
  int* freed;
};

class Holder : public wxFrame {
 public:
  Holder() : wxFrame(nullptr, wxID_ANY, "holder"), target(this) {}
  WindowMessageTarget target;
};

TEST_F(ShellMessages, RecordsAreFreedByWhoeverEndsUpHoldingThem) {
  int freed = 0;
  // Taken by the handler: freed once it lets go.
  auto* taker = new Holder;
  int taken = 0;
  taker->Bind(EVT_SHELL_MESSAGE, [&](ShellMessageEvent& e) {
    if (auto record = e.TakePayload<CountedRecord>()) ++taken;
    EXPECT_FALSE(e.HasPayload());
  });
  ASSERT_TRUE(PostOwnedMessage(taker->target.Handle(), 1427, 0, std::make_unique<CountedRecord>(&freed)));
  EXPECT_EQ(freed, 0);
  RunUntil([&] { return taken == 1; });
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(freed, 1);

  // Nobody handles it: freed with the event.
  auto* deaf = new Holder;
  ASSERT_TRUE(PostOwnedMessage(deaf->target.Handle(), 1427, 0, std::make_unique<CountedRecord>(&freed)));
  RunUntil([&] { return freed == 2; }, 500ms);
  EXPECT_EQ(freed, 2);

  // Posted from a worker, then the window closes before the message is handled.
  auto* closing = new Holder;
  const platform::HWND handle = closing->target.Handle();
  std::thread([&] {
    for (int i = 0; i < 3; ++i) PostOwnedMessage(handle, 1428, 0, std::make_unique<CountedRecord>(&freed));
  }).join();
  EXPECT_EQ(freed, 2);
  delete closing;
  EXPECT_EQ(freed, 5);

  // Posted to a window that is gone: refused and freed at once.
  EXPECT_FALSE(PostOwnedMessage(handle, 1428, 0, std::make_unique<CountedRecord>(&freed)));
  EXPECT_EQ(freed, 6);

  // Sent: handled before the call returns; an untaken record is freed after it.
  EXPECT_TRUE(SendOwnedMessage(taker, 1427, 0, std::make_unique<CountedRecord>(&freed)));
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(freed, 7);
  EXPECT_FALSE(SendOwnedMessage(deaf, 1427, 0, std::make_unique<CountedRecord>(&freed)));
  EXPECT_EQ(freed, 8);
  // Queued on a window without a handle, which then closes.
  auto* plain = new wxFrame(nullptr, wxID_ANY, "plain");
  QueueOwnedMessage(plain, 1149, 0, std::make_unique<CountedRecord>(&freed));
  delete plain;
  EXPECT_EQ(freed, 9);

  delete taker;
  delete deaf;
}

}  // namespace
