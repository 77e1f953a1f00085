// The built libvondra.so as a careless or hostile host drives it, through dlopen only: settings
// files that would exhaust a recursive reader, flash blocks of absurd size, and the simulated
// camera's faults chosen through VONDRA_SIMULATE. Each case loads a fresh copy of the library
// (its own file, so its own state), with the environment it names.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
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

// ---- sizes and files a host hands in ---------------------------------------------------------------

// A package that is not a regular file once blocked for ever (a FIFO) or was read whole,
// whatever its size (/dev/zero until memory ran out). Only regular files up to the largest
// package are read, and nothing is allocated for the others.
TEST(HostileHost, AnUpdateReadsOnlyARegularPackageOfBoundedSize) {
  Library lib("usb");
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  const std::u16string id = lib.FirstCameraId();
  ASSERT_FALSE(id.empty());
  const auto update = lib.Bind<decltype(&Vondra_Update)>("Vondra_Update");
  const fs::path fifo = lib.Dir() / "package.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = lib.Dir() / "huge.pkg";
  {
    std::ofstream out(huge, std::ios::binary);
  }
  fs::resize_file(huge, std::uintmax_t{1} << 30);  // sparse: no disk space taken
  for (const fs::path& path : {fifo, fs::path("/dev/zero"), lib.Dir(), huge}) {
    const std::u16string file = platform::Utf8ToUtf16(path.string());
    const auto begin = Clock::now();
    auto result = std::async(std::launch::async, [&] { return update(id.c_str(), file.c_str(), nullptr, nullptr); });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << path << ": the update waits for a writer";
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // let it go
      if (writer >= 0) ::close(writer);
    }
    EXPECT_EQ(result.get(), VONDRA_E_INVALIDARG) << path;
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2)) << path;
  }
}

// A pipe write took any length and handed it to the device (the simulated one copied that
// many bytes from the host's buffer).
TEST(HostileHost, APipeWriteIsBounded) {
  Library lib("usb");
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  HVondra h = lib.Open(lib.FirstCameraId());
  ASSERT_NE(h, nullptr);
  const auto write = lib.Bind<decltype(&Vondra_write_Pipe)>("Vondra_write_Pipe");
  const std::vector<unsigned char> data(VONDRA_MAX_PIPE_WRITE, 0x5A);
  for (const unsigned length : {0xFFFFFFFFu, 0x80000000u, VONDRA_MAX_PIPE_WRITE + 1}) {
    EXPECT_EQ(write(h, 1, data.data(), length), VONDRA_E_INVALIDARG) << length;
  }
  EXPECT_EQ(write(h, 1, data.data(), VONDRA_MAX_PIPE_WRITE), static_cast<HRESULT>(VONDRA_MAX_PIPE_WRITE));
  EXPECT_EQ(write(h, 1, data.data(), 64), 64);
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

// ---- a close racing the calls that wait ------------------------------------------------------------

// One export that waits without end until something ends it, with the camera it waits on:
// an idle one, or one streaming whose every block read times out, so no frame ever comes.
struct WaitingCall {
  const char* name;
  const char* simulate;
  bool started;      // streaming in pull mode
  bool triggerMode;  // software trigger mode
  const char* exportName;
  // Calls the export, bound beforehand on the test's thread.
  HRESULT (*call)(void* bound, HVondra, std::vector<unsigned char>& buffer);
};

// The system call a thread of this process is blocked in, from /proc; -1 while it runs.
long BlockedIn(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") return -1;
  char* end = nullptr;
  const long number = std::strtol(first.c_str(), &end, 10);
  return *end == 0 ? number : -1;
}

// Whether the thread sleeps as the library's waits do: on an event or condition (futex), or
// between the polls of a frame wait (nanosleep). Nothing else in the process holds a lock the
// waiter takes on its way in, so a thread asleep there is inside the wait.
bool AsleepInAWait(pid_t thread) {
  const long call = BlockedIn(thread);
  return call == SYS_futex || call == SYS_clock_nanosleep || call == SYS_nanosleep;
}

constexpr char kNoFrames[] = "usb/fps=50/fault=timeout:1";

const WaitingCall kWaitingCalls[] = {
    {"read_Pipe on an idle camera", "usb", false, false, "Vondra_read_Pipe",
     [](void* f, HVondra h, std::vector<unsigned char>& b) {
       return reinterpret_cast<decltype(&Vondra_read_Pipe)>(f)(h, 1, b.data(), 512);
     }},
    {"WaitImageV3", "usb", true, true, "Vondra_WaitImageV3",
     [](void* f, HVondra h, std::vector<unsigned char>& b) {
       FrameInfoV3 info{};
       return reinterpret_cast<decltype(&Vondra_WaitImageV3)>(f)(h, 0xFFFFFFFFu, b.data(), 0, 24, 0, &info);
     }},
    {"WaitImageV4 of a still", "usb", true, true, "Vondra_WaitImageV4",
     [](void* f, HVondra h, std::vector<unsigned char>& b) {
       FrameInfoV4 info{};
       return reinterpret_cast<decltype(&Vondra_WaitImageV4)>(f)(h, 0xFFFFFFFFu, b.data(), 1, 24, 0, &info);
     }},
    {"TriggerSync", kNoFrames, true, true, "Vondra_TriggerSync",
     [](void* f, HVondra h, std::vector<unsigned char>& b) {
       FrameInfoV3 info{};
       return reinterpret_cast<decltype(&Vondra_TriggerSync)>(f)(h, 0xFFFFFFFFu, b.data(), 24, 0, &info);
     }},
    {"TriggerSyncV4", kNoFrames, true, true, "Vondra_TriggerSyncV4",
     [](void* f, HVondra h, std::vector<unsigned char>& b) {
       FrameInfoV4 info{};
       return reinterpret_cast<decltype(&Vondra_TriggerSyncV4)>(f)(h, 0xFFFFFFFFu, b.data(), 24, 0, &info);
     }},
};

// A host thread waits in the call while another closes the handle: the close ends the wait
// and returns only after the call has left, so nothing runs on a freed camera. The call
// once went on waiting inside the freed device, or crashed.
TEST(HostileHost, CloseEndsEveryWaitOnTheHandleBeforeItReturns) {
  EventLog log;
  for (const WaitingCall& c : kWaitingCalls) {
    Library lib(c.simulate);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    const std::u16string id = lib.FirstCameraId();
    ASSERT_FALSE(id.empty()) << c.name;
    HVondra h = lib.Open(id);
    ASSERT_NE(h, nullptr) << c.name;
    if (c.triggerMode) {
      ASSERT_EQ(lib.Bind<decltype(&Vondra_put_Option)>("Vondra_put_Option")(h, VONDRA_OPTION_TRIGGER, 1),
                VONDRA_S_OK)
          << c.name;
    }
    if (c.started) {
      ASSERT_EQ(lib.Bind<decltype(&Vondra_StartPullModeWithCallback)>("Vondra_StartPullModeWithCallback")(
                    h, OnEvent, &log),
                VONDRA_S_OK)
          << c.name;
    }
    // Shared with the waiting thread, which a failed close may leave behind.
    struct Wait {
      std::vector<unsigned char> buffer = std::vector<unsigned char>(4096 * 3040 * 3);
      std::atomic<pid_t> thread{0};
      std::atomic<bool> returned{false};
      std::atomic<HRESULT> result{VONDRA_S_OK};
    };
    const auto wait = std::make_shared<Wait>();
    void* const bound = lib.Bind<void*>(c.exportName);
    ASSERT_NE(bound, nullptr) << c.exportName;
    std::thread waiter([wait, bound, h, call = c.call] {
      wait->thread = static_cast<pid_t>(::syscall(SYS_gettid));
      wait->result = call(bound, h, wait->buffer);
      wait->returned = true;
    });
    // A close before the call is inside answers the call as one on a closed handle; only a
    // close that meets it in its wait shows the wait ends.
    const auto inside = Clock::now() + std::chrono::seconds(10);
    while (!wait->returned && Clock::now() < inside &&
           !(wait->thread != 0 && AsleepInAWait(wait->thread)))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (wait->returned) {
      ADD_FAILURE() << c.name << " did not wait: 0x" << std::hex << wait->result.load();
    } else if (Clock::now() >= inside) {
      ADD_FAILURE() << c.name << ": the call was not seen waiting within 10 s";
    }
    const auto begin = Clock::now();
    lib.Close(h);
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5)) << c.name;
    // The call has left the library by now (under AddressSanitizer a call still inside a
    // freed camera is a report); its thread only has to note that.
    const auto noted = Clock::now() + std::chrono::seconds(2);
    while (!wait->returned && Clock::now() < noted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!wait->returned) {
      ADD_FAILURE() << c.name << ": the call still waits after the close";
      waiter.detach();  // stuck on a freed camera: leave it
      continue;
    }
    waiter.join();
    EXPECT_EQ(wait->result.load(), VONDRA_E_UNEXPECTED) << c.name << ": 0x" << std::hex << wait->result.load();
  }
}

}  // namespace
}  // namespace vondra
