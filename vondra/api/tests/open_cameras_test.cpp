// The table of open camera handles: which calls a close lets in and which it turns away.
#include "api/open_cameras.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace vondra {
namespace {

// Any address stands for a camera: the table never touches what it points at.
ICam* const kCamera = reinterpret_cast<ICam*>(0x1000);

// An export that forwards to another (a legacy name calling the current one) enters twice on
// one thread. A close that began between the two entries refused the inner one, so a call
// made on an open handle was answered as one on a closed handle.
TEST(OpenCameras, ACallAlreadyInsideIsAdmittedAgainWhileTheHandleCloses) {
  // Shared with the closing thread, which a close that never ends leaves behind.
  struct State {
    OpenCameras cameras;
    std::promise<void> begun;
    std::promise<void> carryOn;
    std::promise<OpenCameras::Closing> closed;
  };
  const auto state = std::make_shared<State>();
  OpenCameras& cameras = state->cameras;
  cameras.Add(kCamera);
  ASSERT_TRUE(cameras.Enter(kCamera));  // the forwarding export
  auto begun = state->begun.get_future();
  auto closed = state->closed.get_future();
  // A close that stops once it has marked the handle closing, until this thread lets it on.
  std::thread closing([state] {
    OpenCameras::Closer closer;
    closer.begin = [&](ICam&) {
      state->begun.set_value();
      state->carryOn.get_future().wait();
    };
    state->closed.set_value(state->cameras.Close(kCamera, closer));
  });
  if (begun.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
    EXPECT_TRUE(cameras.Enter(kCamera)) << "the export it forwards to";
    cameras.Leave(kCamera);
    std::promise<bool> other;
    std::thread([&] { other.set_value(cameras.Enter(kCamera)); }).join();
    EXPECT_FALSE(other.get_future().get()) << "a call from another thread after the close began";
  } else {
    ADD_FAILURE() << "the close did not begin within 10 s";
  }
  cameras.Leave(kCamera);
  state->carryOn.set_value();
  if (closed.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the close did not end within 10 s";
    closing.detach();
    return;
  }
  closing.join();
  EXPECT_EQ(closed.get(), OpenCameras::Closing::kClosed);
  EXPECT_FALSE(cameras.IsOpen(kCamera));
  EXPECT_FALSE(cameras.Enter(kCamera)) << "after the close";
}

}  // namespace
}  // namespace vondra
