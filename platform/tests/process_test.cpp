/*
 * Checks the Linux counterparts of three Windows facilities: loading libraries by their Windows
 * names, posting messages to window handles, and debug output on stderr. The message tests follow
 * one path: Register gives a handle, a post to that handle queues the message, and Pump runs the
 * handler on the thread that calls it. Handlers are registered before the first post, and the
 * tests compare what Pump reports with what the handlers recorded.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "platform/dynlib.h"
#include "platform/message_sink.h"

using namespace platform;

// The .dll ending is dropped in either letter case, "lib" goes in front unless already there, and
// the rest keeps its case: TARNELM.DLL becomes libTARNELM.so. A name holding a path comes back
// unchanged.
TEST(DynamicLibrary, WindowsNamesMapToSharedObjects) {
  EXPECT_EQ(LibraryFileName("pelnora.dll"), "libpelnora.so");
  EXPECT_EQ(LibraryFileName("TARNELM.DLL"), "libTARNELM.so");
  EXPECT_EQ(LibraryFileName("libvondra.dll"), "libvondra.so");
  EXPECT_EQ(LibraryFileName("libvondra.so"), "libvondra.so");
  EXPECT_EQ(LibraryFileName("/opt/x.dll"), "/opt/x.dll");
}

TEST(DynamicLibrary, LoadsFindsSymbolsAndReportsFailures) {
  DynamicLibrary libm("libm.so.6");
  ASSERT_TRUE(libm.IsLoaded()) << libm.Error();
  auto cosine = libm.Function<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(libm.Symbol("no_such_symbol_here"), nullptr);

  DynamicLibrary missing("surely-not-here.dll");
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_NE(missing.Error().find("libsurely-not-here.so"), std::string::npos) << missing.Error();

  DynamicLibrary moved = std::move(libm);
  EXPECT_TRUE(moved.IsLoaded());
  EXPECT_FALSE(libm.IsLoaded());  // NOLINT(bugprone-use-after-move): the move empties the source
}

TEST(DynamicLibrary, ModulePathNamesTheBinaryThatHoldsAnAddress) {
  // LibraryFileName is linked into the test program itself, so its address must lead back to the
  // executable; cos lives in the shared math library.
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&LibraryFileName)), ExecutablePath());
  const std::string libmPath = ModulePathOf(reinterpret_cast<const void*>(&::cos));
  EXPECT_NE(libmPath.find("libm"), std::string::npos) << libmPath;
  EXPECT_FALSE(ExecutableDirectory().empty());
}

TEST(MessageSink, PostMessageWFoundByNameDeliversOnThePumpingThread) {
  using PostFn = BOOL (*)(void*, UINT, WPARAM, LPARAM);
  auto post = reinterpret_cast<PostFn>(ProcessSymbol("PostMessageW"));
  ASSERT_NE(post, nullptr) << "hosts export PostMessageW";

  MessageQueue queue;
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> got;
  const auto owner = std::this_thread::get_id();
  HWND target = queue.Register([&](UINT m, WPARAM w, LPARAM l) {
    EXPECT_EQ(std::this_thread::get_id(), owner);
    got.emplace_back(m, w, l);
  });
  std::atomic<int> woken{0};
  queue.SetWakeUp([&] { ++woken; });

  std::thread worker([&] {
    EXPECT_EQ(post(target, 1128, 4, 0), TRUE);
    EXPECT_EQ(post(target, 2125, 0, -7), TRUE);
  });
  // Joining first puts both messages in the queue before Pump, which makes its count and the order
  // in got certain.
  worker.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_EQ(queue.Pump(), 2u);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_tuple(1128u, WPARAM(4), LPARAM(0)));
  EXPECT_EQ(got[1], std::make_tuple(2125u, WPARAM(0), LPARAM(-7)));

  // A closed target takes nothing, and its handle is not handed out again.
  queue.Unregister(target);
  EXPECT_EQ(post(target, 1, 0, 0), FALSE);
  HWND other = queue.Register([](UINT, WPARAM, LPARAM) {});
  EXPECT_NE(other, target);
  EXPECT_EQ(post(nullptr, 1, 0, 0), FALSE);
}

// A handler may take the further messages of one kind for its window out of the queue: they
// are never handled, and every other message keeps its place.
TEST(MessageSink, RemoveTakesOnlyOneMessageOfOneTarget) {
  MessageQueue queue;
  std::vector<std::tuple<HWND, UINT, LPARAM>> got;
  // The handlers capture these by reference, because Register returns the handle only after the
  // lambda exists.
  HWND a = nullptr, b = nullptr;
  std::vector<LPARAM> removed;
  a = queue.Register([&](UINT m, WPARAM, LPARAM l) {
    got.emplace_back(a, m, l);
    // Handling {a, 2124, 1} takes the later messages 4 and 0 for a out while Pump is still
    // running, so 6 posted less 2 removed leaves 4 handled.
    if (m == 2124 && l == 1) removed = queue.Remove(a, 2124);
  });
  b = queue.Register([&](UINT m, WPARAM, LPARAM l) { got.emplace_back(b, m, l); });
  for (const auto& [target, msg, l] : std::vector<std::tuple<HWND, UINT, LPARAM>>{
           {a, 2124, 1}, {b, 2124, 2}, {a, 1128, 3}, {a, 2124, 4}, {a, 2124, 0}, {b, 1131, 5}})
    ASSERT_EQ(PostToTarget(target, msg, 0, l), TRUE);
  EXPECT_EQ(queue.Pump(), 4u);
  EXPECT_EQ(removed, (std::vector<LPARAM>{4, 0}));
  EXPECT_EQ(got, (std::vector<std::tuple<HWND, UINT, LPARAM>>{{a, 2124, 1}, {b, 2124, 2}, {a, 1128, 3}, {b, 1131, 5}}));
  EXPECT_TRUE(queue.Remove(a, 2124).empty());
}

TEST(DebugOutput, SilentUnlessSwitchedOn) {
  SetDebugOutputEnabled(false);
  testing::internal::CaptureStderr();
  OutputDebugString("#:hidden\n");
  SetDebugOutputEnabled(true);
  OutputDebugString("#:shown\n");
  SetDebugOutputEnabled(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "#:shown\n");
}
