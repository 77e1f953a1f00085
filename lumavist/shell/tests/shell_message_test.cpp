// Private window messages posted from other threads reach their window as events on the
// user-interface thread, in order, and stop once the window's registration ends.
#include "shell_message.h"
#include "testsupport/wx_session.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/utils.h>

namespace {

using namespace lumavist::shell;

class ShellMessages : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("shell_message_test"));
    ShellMessageRouter::Attach(wxTheApp);
  }
  static void TearDownTestSuite() {
    ShellMessageRouter::Detach();
    testsupport::StopWx();
  }
  // Runs the event loop until `done`, at most `rounds` times 10 ms.
  template <typename Done>
  static void RunUntil(Done done, int rounds = 500) {
    for (int i = 0; i < rounds && !done(); ++i) {
      wxMilliSleep(10);
      wxTheApp->ProcessPendingEvents();
      if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
      else wxYield();
    }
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
  RunUntil([] { return false; }, 20);
  EXPECT_EQ(received.size(), 3u);
  frame->Destroy();
}

}  // namespace
