// The engine started as the program starts it, with windows that collect the messages it
// posts and a frame-ready hook that counts (and may sleep).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_sink.h"
#include "ravek/ravek.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace ravek::testing {

inline constexpr UINT kMsgCameraEvent = 1128, kMsgSizeChanged = 1131, kMsgCaptureState = 1126, kMsgDarkField = 1127,
                      kMsgFlatField = 1137, kMsgFrameShown = 2124, kMsgStillReady = 2125, kMsgDeviceStatus = 2138,
                      kMsgDeviceList = 1164;

struct Message {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

struct HookState {
  std::atomic<int> calls{0};
  std::atomic<int> inside{0};
  std::atomic<int> sleepMs{0};
  // The program's own frame-ready work, when a test puts one in.
  std::atomic<void (*)()> forward{nullptr};
};
inline HookState& Hook() {
  static HookState h;
  return h;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Hook().calls = 0;
    Hook().sleepMs = 0;
    Hook().forward = nullptr;
    view_ = queue_.Register([this](UINT m, WPARAM w, LPARAM l) { viewMessages_.push_back({m, w, l}); });
    frame_ = queue_.Register([this](UINT m, WPARAM w, LPARAM l) { frameMessages_.push_back({m, w, l}); });
    main_ = queue_.Register([this](UINT m, WPARAM w, LPARAM l) { mainMessages_.push_back({m, w, l}); });
    RavekInitParams p{};
    p.profileRoot = RAVEK_HKEY_CURRENT_USER;
    p.company = u"Varnoth";
    p.application = u"Lumavist";
    p.cameraLibrary = cameraLibrary_.c_str();
    p.networkLibrary = networkLibrary_.c_str();
    p.msgCameraEvent = kMsgCameraEvent;
    p.msgSizeChanged = kMsgSizeChanged;
    p.msgCaptureState = kMsgCaptureState;
    p.msgDarkFieldProgress = kMsgDarkField;
    p.msgFlatFieldProgress = kMsgFlatField;
    p.msgFrameShown = kMsgFrameShown;
    p.msgStillReady = kMsgStillReady;
    p.msgDeviceStatus = kMsgDeviceStatus;
    p.msgDeviceListChanged = kMsgDeviceList;
    p.uvc = uvc_ ? 1 : 0;
    p.networkCameras = networkCameras_ ? 1 : 0;
    p.rgbGain = rgbGain_ ? 1 : 0;
    p.mainWindow = main_;
    p.frameReady = [] {
      ++Hook().inside;
      if (const int ms = Hook().sleepMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      if (void (*forward)() = Hook().forward.load()) forward();
      ++Hook().calls;
      --Hook().inside;
    };
    ASSERT_EQ(S_OK, ravek_init(&p));
  }
  void TearDown() override { ravek_fini(); }

  // Messages of one number the view got so far (after pumping).
  std::vector<Message> ViewMessages(UINT msg) {
    queue_.Pump();
    std::vector<Message> out;
    for (const auto& m : viewMessages_)
      if (m.msg == msg) out.push_back(m);
    return out;
  }
  std::size_t Count(UINT msg) { return ViewMessages(msg).size(); }
  std::size_t NewFrames() {
    std::size_t n = 0;
    for (const auto& m : ViewMessages(kMsgFrameShown)) n += (m.wParam == 1 && m.lParam != 0) ? 1 : 0;
    return n;
  }
  // Pumps until `done` holds or the deadline passes.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      queue_.PumpFor(5);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
  }

  // The user's settings (the engine's record options, the cameras' stores) in a folder of
  // the test's own: nothing is read from or left for another test.
  testsupport::TempDir profile_{"ravek-profile"};
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", profile_.path().string()};
  std::u16string cameraLibrary_;
  bool networkCameras_ = false;  // the start record asks for network cameras
  bool rgbGain_ = false;         // the start record sets white balance by RGB gains
  bool uvc_ = true;              // and for video-class cameras
#ifdef RAVEK_TEST_NETWORK_LIBRARY
  std::u16string networkLibrary_ = u"" RAVEK_TEST_NETWORK_LIBRARY;
#else
  std::u16string networkLibrary_;
#endif
  platform::MessageQueue queue_;
  platform::HWND view_ = nullptr, frame_ = nullptr, main_ = nullptr;
  std::vector<Message> viewMessages_, frameMessages_, mainMessages_;
};

}  // namespace ravek::testing
