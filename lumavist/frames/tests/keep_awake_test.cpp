// The keep-awake over a private session bus (a real dbus-daemon) with a stand-in for the
// desktop's screen saver on it.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "frames/keep_awake.h"

namespace lumavist::frames {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
    <method name="UnInhibit"><arg type="u" direction="in"/></method>
    <method name="SimulateUserActivity"/>
  </interface>
</node>)";

struct Calls {
  std::atomic<int> inhibit{0}, uninhibit{0}, activity{0};
  std::atomic<std::uint32_t> lastReleased{0};
  std::string application;
};

// The screen saver on its own thread and main context.
class ScreenSaverStandIn {
 public:
  explicit ScreenSaverStandIn(const std::string& address) {
    // Started in the body, once the members are initialised, because Run uses the loop and the
    // flags from its own thread.
    thread_ = std::thread([this, address] { Run(address); });
    // Waits up to 500 x 10 ms, 5 s, for the name to be requested on the bus; a failure ends the
    // wait early and leaves Ready() false.
    for (int i = 0; i < 500 && !ready_ && !failed_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Quitting the loop lets Run release the connection and the context on its own thread; the join
  // keeps the members alive until it has.
  ~ScreenSaverStandIn() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool Ready() const { return ready_; }
  Calls calls;

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* me = static_cast<ScreenSaverStandIn*>(self);
    const std::string m = method;
    if (m == "Inhibit") {
      const gchar* app = nullptr;
      const gchar* reason = nullptr;
      g_variant_get(parameters, "(&s&s)", &app, &reason);
      me->calls.application = app;
      // Cookies are 100 plus the running count, 101 then 102, so a release can be matched with its
      // inhibit.
      const int n = ++me->calls.inhibit;
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 100u + static_cast<guint32>(n)));
    } else if (m == "UnInhibit") {
      guint32 cookie = 0;
      g_variant_get(parameters, "(u)", &cookie);
      // Stored before the count goes up, so a reader that sees the new count also sees its cookie.
      me->calls.lastReleased = cookie;
      ++me->calls.uninhibit;
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      ++me->calls.activity;
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  void Run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // Must come before the object is registered: GDBus delivers its method calls to the context
    // that is the thread's default at that moment, and loop_ runs this one.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (!bus || !info) {
      failed_ = true;
    } else {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      static const GDBusInterfaceVTable vtable{&ScreenSaverStandIn::OnCall, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus, "/org/freedesktop/ScreenSaver", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (r) g_variant_unref(r);
      // Set only after RequestName has answered, when the object is already registered, so a
      // test's first call finds it.
      ready_ = r != nullptr;
      failed_ = r == nullptr;
      if (ready_) g_main_loop_run(loop_);
    }
    if (info) g_dbus_node_info_unref(info);
    if (bus) g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    g_main_context_unref(context);
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::atomic<bool> ready_{false}, failed_{false};
};

// A private bus daemon, stopped with the fixture.
class KeepAwakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    daemon_ = fork();
    ASSERT_GE(daemon_, 0);
    if (daemon_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address", static_cast<char*>(nullptr));
      // Reached only when exec fails; _exit skips the exit handlers and buffered output that fork
      // copied from the test process.
      _exit(127);
    }
    // Otherwise the parent's own write end would keep the pipe open, and the read below would
    // never see its end when the daemon does not start.
    close(out[1]);
    char buffer[512] = {};
    ssize_t got = 0;
    // One read may bring only part of the address, so reading goes on to the newline, the end of
    // the pipe, an error or 511 bytes.
    while (got < static_cast<ssize_t>(sizeof buffer) - 1) {
      const ssize_t n = read(out[0], buffer + got, sizeof buffer - 1 - static_cast<std::size_t>(got));
      if (n <= 0) break;
      got += n;
      if (buffer[got - 1] == '\n') break;
    }
    close(out[0]);
    address_ = std::string(buffer, static_cast<std::size_t>(got));
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
    if (address_.empty()) GTEST_SKIP() << "no dbus-daemon";
  }
  // Runs after a skip too, so a child that could not start the daemon is still reaped.
  void TearDown() override {
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
  }
  pid_t daemon_ = -1;
  std::string address_;
};

TEST_F(KeepAwakeTest, HoldsWhileActiveAndGivesBack) {
  ScreenSaverStandIn saver(address_);
  ASSERT_TRUE(saver.Ready());
  {
    // The inner scope ends the KeepAwake while the saver still runs, so the release by its
    // destructor can be counted.
    KeepAwake keep(address_);
    EXPECT_TRUE(keep.Tick(true, true));
    EXPECT_TRUE(keep.Holding());
    EXPECT_TRUE(keep.Tick(true, true));
    // One inhibit for the whole session; user activity at every tick.
    EXPECT_EQ(saver.calls.inhibit.load(), 1);
    EXPECT_EQ(saver.calls.activity.load(), 2);
    EXPECT_EQ(saver.calls.application, "lumavist");
    // The setting off: only the inhibit stays.
    EXPECT_TRUE(keep.Tick(true, false));
    EXPECT_EQ(saver.calls.activity.load(), 2);
    // Not previewing: given back with its cookie.
    EXPECT_TRUE(keep.Tick(false, true));
    EXPECT_FALSE(keep.Holding());
    EXPECT_EQ(saver.calls.uninhibit.load(), 1);
    EXPECT_EQ(saver.calls.lastReleased.load(), 101u);
    // A new hold after a release needs a new inhibit, which is given cookie 102.
    EXPECT_TRUE(keep.Tick(true, false));
    EXPECT_EQ(saver.calls.inhibit.load(), 2);
  }
  // The object going gives back what it holds.
  EXPECT_EQ(saver.calls.uninhibit.load(), 2);
  EXPECT_EQ(saver.calls.lastReleased.load(), 102u);
}

TEST_F(KeepAwakeTest, NoScreenSaverOnTheBus) {
  KeepAwake keep(address_);
  // The bus is there but nobody owns the name, so the inhibit fails; the later inactive tick, with
  // nothing held, is expected to answer false too.
  EXPECT_FALSE(keep.Tick(true, true));
  EXPECT_FALSE(keep.Holding());
  EXPECT_FALSE(keep.Tick(false, true));
}

// Not on the fixture, so it runs even where no dbus-daemon can be started.
TEST(KeepAwake, NoBusAtAll) {
  // A bus that is not there: nothing held, no failure beyond the answer.
  KeepAwake keep("unix:path=/nonexistent/lumavist-no-bus");
  EXPECT_FALSE(keep.Tick(true, true));
  EXPECT_FALSE(keep.Holding());
  // With nothing held, an explicit release has to return without a crash.
  keep.Release();
}

}  // namespace
}  // namespace lumavist::frames
