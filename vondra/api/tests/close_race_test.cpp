// Every export that takes a camera handle, called on one host thread while another closes
// that handle: the close must wait for the call inside to leave before the camera goes,
// and every call after the close must be refused without touching the freed camera. The
// exports come from the public header at build time (handle_exports.inc): a new export is
// raced without being named here. Under AddressSanitizer a call reaching a freed camera is
// a report; ThreadSanitizer sees the call and the close unordered.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "library_copy.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

using Library = test::LibraryCopy;
using Clock = std::chrono::steady_clock;

// What the calls read and write: inputs are zero (empty texts, zero tables), outputs go
// to a buffer as large as the largest frame of a simulated camera.
struct Scratch {
  std::vector<unsigned char> zero = std::vector<unsigned char>(1 << 20, 0);
  std::vector<unsigned char> out = std::vector<unsigned char>(4096 * 3040 * 4, 0);
};

// A callback of any type that does nothing.
template <class F>
struct Noop;
template <class R, class... A>
struct Noop<R(A...)> {
  static R Run(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// One argument by its type: small counts and codes (1), zero inputs, a large output.
template <class T>
T Arg(Scratch& s) {
  if constexpr (std::is_pointer_v<T>) {
    using Pointee = std::remove_pointer_t<T>;
    if constexpr (std::is_function_v<Pointee>) {
      return &Noop<Pointee>::Run;
    } else if constexpr (std::is_const_v<Pointee>) {
      return reinterpret_cast<T>(s.zero.data());
    } else {
      return reinterpret_cast<T>(s.out.data());
    }
  } else if constexpr (std::is_integral_v<T>) {
    return T{1};
  } else {
    static_assert(std::is_floating_point_v<T>, "an argument kind the close race does not know yet");
    return T{0};
  }
}

enum class Answer { kHresult, kPointer, kNothing };

struct Outcome {
  Answer kind;
  std::int64_t value;
};

template <class R, class... A>
Outcome Call(R (*f)(HVondra, A...), HVondra h, Scratch& s) {
  if constexpr (std::is_void_v<R>) {
    f(h, Arg<A>(s)...);
    return {Answer::kNothing, 0};
  } else if constexpr (std::is_pointer_v<R>) {
    return {Answer::kPointer, f(h, Arg<A>(s)...) != nullptr ? 1 : 0};
  } else {
    static_assert(std::is_same_v<R, HRESULT>);
    return {Answer::kHresult, f(h, Arg<A>(s)...)};
  }
}

struct HandleExport {
  const char* name;
  Outcome (*call)(const Library& lib, HVondra h, Scratch& s);
};

#define VONDRA_HANDLE_EXPORT(export_name)                                  \
  {#export_name, [](const Library& lib, HVondra h, Scratch& s) {           \
     return Call(lib.Bind<decltype(&::export_name)>(#export_name), h, s); \
   }},
const HandleExport kHandleExports[] = {
#include "handle_exports.inc"
};
#undef VONDRA_HANDLE_EXPORT

// Exports that carry a handle in their signature but never use it.
const std::set<std::string> kHandleIgnored = {"Vondra_get_ProcessMode", "Vondra_put_ProcessMode"};

void IgnoreEvent(unsigned, void*) {}

TEST(CloseRace, TheListCoversTheHeader) {
  // A header read wrong would race nothing and pass.
  EXPECT_GE(std::size(kHandleExports), 200u);
  std::set<std::string> names;
  for (const HandleExport& e : kHandleExports) names.insert(e.name);
  for (const char* known : {"Vondra_Close", "Vondra_PullImageV4", "Vondra_rwc_Flash", "DllVenReq", "HandleST4PlusGuide",
                            "DllWriteFlashBlock", "Vondra_query_Model"})
    EXPECT_TRUE(names.count(known)) << known;
  for (const std::string& name : kHandleIgnored) EXPECT_TRUE(names.count(name)) << name;
}

// Each export is raced against the close on idle and streaming cameras; the close comes
// after a varying number of calls, so it meets calls at their start, inside the camera and
// on their way out.
TEST(CloseRace, EveryExportTakingAHandleIsRefusedAfterTheCloseAndNeverRunsOnAFreedCamera) {
  Library lib("usb/fps=50");
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  const std::u16string id = lib.FirstCameraId();
  ASSERT_FALSE(id.empty());
  const auto start = lib.Bind<decltype(&Vondra_StartPullModeWithCallback)>("Vondra_StartPullModeWithCallback");
  constexpr int kRounds = 4;
  constexpr int kCallsAfterClose = 3;
  std::map<std::string, std::string> wrong;  // export -> what went wrong
  Scratch scratch;  // one caller at a time
  for (const HandleExport& e : kHandleExports) {
    for (int round = 0; round < kRounds; ++round) {
      HVondra h = lib.Open(id);
      ASSERT_NE(h, nullptr) << e.name;
      if (round % 2 == 1) {
        ASSERT_EQ(start(h, IgnoreEvent, nullptr), VONDRA_S_OK) << e.name;
      }
      std::atomic<int> begun{0};
      std::atomic<bool> closed{false};
      Outcome afterClose{Answer::kNothing, 0};
      bool answeredAfterClose = false;
      std::thread caller([&] {
        int after = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (after < kCallsAfterClose && Clock::now() < deadline) {
          const bool wasClosed = closed.load();
          ++begun;
          const Outcome o = e.call(lib, h, scratch);
          if (wasClosed) {
            ++after;
            afterClose = o;
            answeredAfterClose = true;
          }
        }
      });
      // The close comes after 1 to `kRounds` calls began.
      const auto wait = Clock::now() + std::chrono::seconds(5);
      while (begun.load() < 1 + round / 2 && Clock::now() < wait) std::this_thread::yield();
      lib.Close(h);
      closed = true;
      caller.join();
      if (!answeredAfterClose) {
        wrong[e.name] = "no call returned after the close";
      } else if (!kHandleIgnored.count(e.name)) {
        if (afterClose.kind == Answer::kHresult && afterClose.value != VONDRA_E_HANDLE)
          wrong[e.name] = "answered " + std::to_string(afterClose.value) + " after the close";
        if (afterClose.kind == Answer::kPointer && afterClose.value != 0) wrong[e.name] = "a record after the close";
      }
    }
  }
  for (const auto& [name, what] : wrong) ADD_FAILURE() << name << ": " << what;
}

// Two threads close the same handle at once: one closes it, the other is refused.
TEST(CloseRace, ASecondCloseOfTheSameHandleIsIgnored) {
  Library lib("usb");
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  const std::u16string id = lib.FirstCameraId();
  ASSERT_FALSE(id.empty());
  for (int round = 0; round < 20; ++round) {
    HVondra h = lib.Open(id);
    ASSERT_NE(h, nullptr);
    std::thread other([&] { lib.Close(h); });
    lib.Close(h);
    other.join();
  }
  // Every camera was closed once: the device opens again.
  HVondra h = lib.Open(id);
  ASSERT_NE(h, nullptr);
  int openResult = 1;
  EXPECT_EQ(lib.Bind<decltype(&Vondra_get_Option)>("Vondra_get_Option")(h, VONDRA_OPTION_OPEN_RESULT, &openResult),
            VONDRA_S_OK);
  EXPECT_EQ(openResult, VONDRA_S_OK);
  lib.Close(h);
}

// A host's event callback that closes its camera runs on one of the camera's own threads:
// the close cannot wait there for the stream to stop, so it is refused at once and the
// camera goes on. The host's own close then ends it.
struct CloseFromCallback {
  const Library* lib = nullptr;
  HVondra h = nullptr;
  std::atomic<int> closesReturned{0};
};

void CloseOnEvent(unsigned event, void* ctx) {
  auto* c = static_cast<CloseFromCallback*>(ctx);
  if (event != VONDRA_EVENT_IMAGE || c->closesReturned.load() > 0) return;
  c->lib->Close(c->h);
  ++c->closesReturned;
}

TEST(CloseRace, ACloseFromTheCamerasOwnThreadReturnsAndLeavesItOpen) {
  Library lib("usb/fps=50");
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  const std::u16string id = lib.FirstCameraId();
  ASSERT_FALSE(id.empty());
  CloseFromCallback c;
  c.lib = &lib;
  c.h = lib.Open(id);
  ASSERT_NE(c.h, nullptr);
  ASSERT_EQ(lib.Bind<decltype(&Vondra_StartPullModeWithCallback)>("Vondra_StartPullModeWithCallback")(
                c.h, CloseOnEvent, &c),
            VONDRA_S_OK);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (c.closesReturned.load() == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(c.closesReturned.load(), 1) << "the callback's close never returned";
  unsigned time = 0;
  EXPECT_EQ(lib.Bind<decltype(&Vondra_get_ExpoTime)>("Vondra_get_ExpoTime")(c.h, &time), VONDRA_S_OK);
  lib.Close(c.h);
  EXPECT_EQ(lib.Bind<decltype(&Vondra_get_ExpoTime)>("Vondra_get_ExpoTime")(c.h, &time), VONDRA_E_HANDLE);
}

}  // namespace
}  // namespace vondra
