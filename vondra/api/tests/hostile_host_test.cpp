// The built libvondra.so as a careless or hostile host drives it, through dlopen only: settings
// files that would exhaust a recursive reader, flash blocks of absurd size, and the simulated
// camera's faults chosen through VONDRA_SIMULATE. Each case loads a fresh copy of the library
// (its own file, so its own state), with the environment it names.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "library_copy.h"
#include "platform/utf16.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Library = test::LibraryCopy;

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// ---- settings files -------------------------------------------------------------------------

// 80 KB of '[' once overflowed the stack of the recursive reader inside the open. A file
// nested deeper than the registry's 512 levels reads as empty, as a malformed one does.
TEST(HostileHost, ADeeplyNestedSettingsFileOpensTheCameraWithEmptySettings) {
  Library lib("usb");
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  const std::u16string id = lib.FirstCameraId();
  ASSERT_FALSE(id.empty());
  std::string deepObject;
  for (int i = 0; i < 600; ++i) deepObject += "{\"a\":";
  deepObject += "1" + std::string(600, '}');
  const std::pair<const char*, std::string> files[] = {
      {"malformed.json", R"({"Expo": )"},
      {"brackets.json", std::string(80 * 1024, '[')},
      {"deep-object.json", deepObject},
      {"deep-strings.json", std::string(80 * 1024, '[') + "\"]]]\"" + std::string(80 * 1024, ']')},
  };
  const auto getExpo = lib.Bind<decltype(&Vondra_get_ExpoTime)>("Vondra_get_ExpoTime");
  std::set<unsigned> expoTimes;
  for (const auto& [name, text] : files) {
    const fs::path path = lib.Dir() / name;
    WriteFile(path, text);
    HVondra h = lib.Open(id + u";json=" + platform::Utf8ToUtf16(path.string()));
    ASSERT_NE(h, nullptr) << name;
    unsigned time = 0;
    EXPECT_EQ(getExpo(h, &time), VONDRA_S_OK) << name;
    expoTimes.insert(time);
    lib.Close(h);
  }
  EXPECT_EQ(expoTimes.size(), 1u) << "every file read as the malformed one does";
}

// ---- flash blocks -----------------------------------------------------------------------------

// A block size beyond any flash block once cost 8 GB and half a minute before the device
// refused it; under a memory limit the failed allocation aborted the host.
TEST(HostileHost, AnAbsurdFlashBlockIsRefusedBeforeAnythingIsAllocated) {
  Library lib("usb");
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  HVondra h = lib.Open(lib.FirstCameraId());
  ASSERT_NE(h, nullptr);
  const auto write = lib.Bind<decltype(&DllWriteFlashBlock)>("DllWriteFlashBlock");
  const std::uint8_t data[16] = {1, 2, 3};
  const auto begin = Clock::now();
  for (const std::uint32_t blockSize : {0xFFFFFFFFu, 0x80000000u, 4097u}) {
    EXPECT_EQ(write(h, 0, 255, data, sizeof data, 0, blockSize), VONDRA_E_INVALIDARG) << blockSize;
    EXPECT_EQ(write(h, 1, 255, data, 0xFFFFFFFFu, 0, blockSize), VONDRA_E_INVALIDARG) << blockSize;
  }
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2));
  lib.Close(h);
}

// ---- faults chosen by the environment ------------------------------------------------------------

struct StreamOutcome {
  bool opened = false;
  HRESULT started = VONDRA_E_FAIL;
  unsigned pulled = 0;
  std::set<unsigned> events;
  HRESULT restarted = VONDRA_E_FAIL;  // a second start after the stream ended
};

struct EventLog {
  std::mutex lock;
  std::set<unsigned> events;
  std::atomic<unsigned> images{0};
};

void OnEvent(unsigned event, void* ctx) {
  auto* log = static_cast<EventLog*>(ctx);
  if (event == VONDRA_EVENT_IMAGE) ++log->images;
  std::lock_guard<std::mutex> guard(log->lock);
  log->events.insert(event);
}

// Opens the first camera of a library loaded with `simulate`, streams in pull mode for up to
// `seconds` (or until `enough` images were pulled), and tries a second start after a stop.
StreamOutcome Stream(const std::string& simulate, int seconds, unsigned enough) {
  StreamOutcome out;
  Library lib(simulate);
  if (!lib.Loaded()) return out;
  HVondra h = lib.Open(lib.FirstCameraId());
  out.opened = h != nullptr;
  if (!h) return out;
  EventLog log;
  out.started =
      lib.Bind<decltype(&Vondra_StartPullModeWithCallback)>("Vondra_StartPullModeWithCallback")(h, OnEvent, &log);
  const auto pull = lib.Bind<decltype(&Vondra_PullImageV4)>("Vondra_PullImageV4");
  std::vector<unsigned char> image(4096 * 3040 * 3);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  const auto lost = [&] {
    std::lock_guard<std::mutex> guard(log.lock);
    return log.events.count(VONDRA_EVENT_DISCONNECTED) || log.events.count(VONDRA_EVENT_ERROR);
  };
  while (out.started >= 0 && Clock::now() < end && out.pulled < enough && !lost()) {
    FrameInfoV4 info{};
    if (pull(h, image.data(), 0, 24, 0, &info) == VONDRA_S_OK) {
      ++out.pulled;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  {
    std::lock_guard<std::mutex> guard(log.lock);
    out.events = log.events;
  }
  lib.Bind<decltype(&Vondra_Stop)>("Vondra_Stop")(h);
  out.restarted =
      lib.Bind<decltype(&Vondra_StartPullModeWithCallback)>("Vondra_StartPullModeWithCallback")(h, OnEvent, &log);
  lib.Bind<decltype(&Vondra_Stop)>("Vondra_Stop")(h);
  lib.Close(h);
  return out;
}

TEST(HostileHost, WithoutAFaultFramesFlow) {
  const StreamOutcome s = Stream("usb/fps=50", 10, 5);
  ASSERT_TRUE(s.opened);
  EXPECT_EQ(s.started, VONDRA_S_OK);
  EXPECT_GE(s.pulled, 5u);
  EXPECT_EQ(s.restarted, VONDRA_S_OK);
}

// The open hands out a camera object whatever the device said; the device's own answer is
// option 59, and a start on a camera whose device refused the open fails.
TEST(HostileHost, ABusyCameraIsReportedAsBusy) {
  Library lib("usb/fault=busy:2");  // one open in two is refused
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  const std::u16string id = lib.FirstCameraId();
  ASSERT_FALSE(id.empty());
  const auto option = lib.Bind<decltype(&Vondra_get_Option)>("Vondra_get_Option");
  const auto start = lib.Bind<decltype(&Vondra_StartPullModeWithCallback)>("Vondra_StartPullModeWithCallback");
  EventLog log;
  std::vector<int> openResults;
  for (int i = 0; i < 4; ++i) {
    HVondra h = lib.Open(id);
    ASSERT_NE(h, nullptr);
    int result = 1;
    EXPECT_EQ(option(h, 59, &result), VONDRA_S_OK);
    openResults.push_back(result);
    EXPECT_EQ(start(h, OnEvent, &log) >= 0, result == VONDRA_S_OK) << i;
    lib.Bind<decltype(&Vondra_Stop)>("Vondra_Stop")(h);
    lib.Close(h);
  }
  EXPECT_EQ(openResults, (std::vector<int>{VONDRA_S_OK, VONDRA_E_BUSY, VONDRA_S_OK, VONDRA_E_BUSY}));
}

TEST(HostileHost, ACameraGoneMidFrameReportsItAndCannotStartAgain) {
  // Frames of 1280x1024 come in several blocks: the 7th block read is inside a frame.
  const StreamOutcome s = Stream("usb/fps=50/fault=gone:7", 10, 1000);
  ASSERT_TRUE(s.opened);
  EXPECT_EQ(s.started, VONDRA_S_OK);
  EXPECT_TRUE(s.events.count(VONDRA_EVENT_DISCONNECTED) || s.events.count(VONDRA_EVENT_ERROR))
      << "events seen: " << s.events.size();
  // The device is not there: not answering, or not found once it has left the bus.
  EXPECT_TRUE(s.restarted == VONDRA_E_NOTANSWERING || s.restarted == VONDRA_E_BADPATH) << std::hex << s.restarted;
}

// A camera that fails some transfers keeps delivering the frames that came whole; one that
// fails nearly every transfer delivers nothing but still stops and restarts cleanly.
TEST(HostileHost, TransferFaultsLoseFramesNotTheStream) {
  for (const char* fault : {"timeout:60", "stall:60", "short:60"}) {
    const StreamOutcome s = Stream(std::string("usb/fps=50/fault=") + fault, 20, 10);
    ASSERT_TRUE(s.opened) << fault;
    EXPECT_EQ(s.started, VONDRA_S_OK) << fault;
    EXPECT_GE(s.pulled, 10u) << fault;
    EXPECT_EQ(s.restarted, VONDRA_S_OK) << fault;
  }
  const StreamOutcome s = Stream("usb/fps=50/fault=timeout:5", 2, 1);
  ASSERT_TRUE(s.opened);
  EXPECT_EQ(s.started, VONDRA_S_OK);
  EXPECT_EQ(s.pulled, 0u);  // every frame has a block that timed out
  EXPECT_EQ(s.restarted, VONDRA_S_OK);
}

}  // namespace
}  // namespace vondra
