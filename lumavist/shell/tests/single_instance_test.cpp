// The single-instance lock and the hand-over of files between instances: the request
// layout, the receiving rule, and a server taking requests from real sockets, hostile
// ones included.
#include "single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/utf16.h"
#include "temp_dir.h"

namespace {

using namespace lumavist::shell;
namespace fs = std::filesystem;

// Writes each UTF-16 unit low byte first and does not look at surrogate pairs, so ill-formed text
// passes through unchanged. With terminate false the two closing zero bytes are left out, which
// gives the malformed requests below.
std::vector<std::uint8_t> Utf16Le(std::u16string_view text, bool terminate = true) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

TEST(HandOverFormat, RequestLayout) {
  // The two UTF-8 bytes C3 A4 become the single unit 0x00E4, so the path has eight units. With the
  // terminator that makes nine units or 18 bytes, the number expected in the frame's size field.
  const auto data = OpenRequestData(wxString::FromUTF8("/t/\xc3\xa4.png"));
  EXPECT_EQ(data, (std::vector<std::uint8_t>{'/', 0, 't', 0, '/', 0, 0xE4, 0, '.', 0, 'p', 0, 'n', 0, 'g', 0, 0, 0}));
  const auto frame = EncodeCopyData(kCopyDataOpen, data);
  ASSERT_EQ(frame.size(), 8 + data.size());
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.begin() + 8),
            (std::vector<std::uint8_t>{'O', 'P', 'E', 'N', 18, 0, 0, 0}));
  // A request without data is the bare eight-byte header with size zero.
  EXPECT_EQ(EncodeCopyData(kCopyDataShow, {}), (std::vector<std::uint8_t>{'S', 'H', 'O', 'W', 0, 0, 0, 0}));
}

TEST(HandOverFormat, ReceivingRule) {
  const std::uint32_t lowerOpen = 0x6E65706F;  // "open"
  // One request and its verdict. The length limit counts the leading slash but not the terminator:
  // a path of exactly kMaxHandOverPathUnits units is taken, one more unit is refused.
  struct Case {
    const char* what;
    std::uint32_t dwData;
    std::vector<std::uint8_t> data;
    // nullopt means the request is refused, while an empty string means it is accepted with an
    // empty path; the two must not be merged.
    std::optional<std::u16string> path;
  } cases[] = {
      {"path", kCopyDataOpen, Utf16Le(u"/home/u/a.png"), u"/home/u/a.png"},
      {"empty path", kCopyDataOpen, Utf16Le(u""), u""},
      {"address", kCopyDataOpen, Utf16Le(u"https://h/a.png"), u"https://h/a.png"},
      {"stops at the first zero", kCopyDataOpen, Utf16Le(std::u16string_view(u"/a\0junk", 7)), u"/a"},
      {"odd length", kCopyDataOpen, [] { auto d = Utf16Le(u"/a"); d.push_back(7); return d; }(), u"/a"},
      {"lower-case magic", lowerOpen, Utf16Le(u"/a.png"), std::nullopt},
      {"other magic", kCopyDataShow, Utf16Le(u"/a.png"), std::nullopt},
      {"no data", kCopyDataOpen, {}, std::nullopt},
      {"no terminator", kCopyDataOpen, Utf16Le(u"/a.png", false), std::nullopt},
      {"half a terminator", kCopyDataOpen, [] { auto d = Utf16Le(u"/a", false); d.push_back(0); return d; }(),
       std::nullopt},
      {"relative path", kCopyDataOpen, Utf16Le(u"a.png"), std::nullopt},
      {"unpaired surrogate", kCopyDataOpen, Utf16Le(u"/a\xD800.png"), std::nullopt},
      {"longest path", kCopyDataOpen, Utf16Le(u"/" + std::u16string(kMaxHandOverPathUnits - 1, u'x')),
       u"/" + std::u16string(kMaxHandOverPathUnits - 1, u'x')},
      {"path too long", kCopyDataOpen, Utf16Le(u"/" + std::u16string(kMaxHandOverPathUnits, u'x')), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = AcceptOpenRequest(c.dwData, c.data);
    // Stops the test on a mismatch, because the comparison below dereferences c.path whenever a
    // path was accepted.
    ASSERT_EQ(got.has_value(), c.path.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(platform::Utf8ToUtf16(got->utf8_string()), *c.path) << c.what;
    }
  }
}

TEST(InstanceLockTest, OneHolderAtATime) {
  shell_test::TempDir dir;
  const fs::path lockFile = InstanceLockPath(dir.path());
  EXPECT_EQ(lockFile.filename(), "{1330F37E-709F-44BF-850A-EF43FBFD1662}.instance");
  // The lock is between processes: another process asks for it.
  const auto stateInOtherProcess = [&] {
    const pid_t child = fork();
    // The temporary lock lives until the end of the full expression, and _exit does not return, so
    // its destructor does not run in the child. A child that acquired the lock therefore leaves
    // the lock file behind. _exit also keeps the child from running the test program's own exit
    // handlers.
    if (child == 0) _exit(static_cast<int>(InstanceLock(lockFile).state()));
    int status = -1;
    // Waiting also reaps the child, so its process id is gone before the lock is asked for again.
    // A child that did not exit normally is reported as Unavailable, which neither caller expects.
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? static_cast<InstanceLock::State>(WEXITSTATUS(status)) : InstanceLock::State::Unavailable;
  };
  // Optional so that reset can release the lock in the middle of the test.
  std::optional<InstanceLock> first;
  first.emplace(lockFile);
  EXPECT_EQ(first->state(), InstanceLock::State::Acquired);
  EXPECT_EQ(stateInOtherProcess(), InstanceLock::State::HeldByOther);
  first.reset();
  EXPECT_EQ(stateInOtherProcess(), InstanceLock::State::Acquired);
  // Takes over the file left by the child that just exited holding the lock, then removes it when
  // the temporary dies; the last check of this test depends on that.
  EXPECT_EQ(InstanceLock(lockFile).state(), InstanceLock::State::Acquired);
  // A parent folder that does not exist gives Unavailable, not HeldByOther, so a caller can tell a
  // rival instance from an unusable place.
  EXPECT_EQ(InstanceLock(dir.path() / "missing" / "x.lock").state(), InstanceLock::State::Unavailable);
  EXPECT_FALSE(fs::exists(lockFile));  // the file goes with the lock
}

TEST(InstanceLockTest, ALockLeftByAProcessThatDiedIsTakenOver) {
  shell_test::TempDir dir;
  const fs::path lockFile = InstanceLockPath(dir.path());
  {
    // Held only inside this block, so the file written by hand afterwards does not disturb a live
    // lock.
    const InstanceLock held(lockFile);
    ASSERT_EQ(held.state(), InstanceLock::State::Acquired);
    std::ifstream in(lockFile);
    long pid = 0;
    in >> pid;
    EXPECT_EQ(pid, static_cast<long>(getpid()));  // the owner is named in the file
  }
  // A process id no process has (above the kernel's largest).
  std::ofstream(lockFile) << 2147483000 << "\n";
  // The stream created the file with the mode left by the umask; this makes it readable and
  // writable by the owner only.
  chmod(lockFile.c_str(), 0600);
  EXPECT_EQ(InstanceLock(lockFile).state(), InstanceLock::State::Acquired);
}

TEST(InstanceLockTest, RuntimeFolderMustBePrivate) {
  shell_test::TempDir dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
  // replaced the variable.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  chmod(dir.path().c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(RuntimeFolder(), dir.path());
  // Read access for group and others is enough to reject the folder; the answer then becomes a
  // folder under /tmp named after the effective user id.
  chmod(dir.path().c_str(), 0755);
  const fs::path fallback = RuntimeFolder();
  EXPECT_NE(fallback, dir.path());
  EXPECT_EQ(fallback, "/tmp/lumavist-" + std::to_string(geteuid()));
  // Puts the variable back for the tests that follow in the same process, removing it if it was
  // not set before.
  if (saved) setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

// Starts a server on a socket in a temporary folder. Its handlers run on the server's thread, so
// what they record is guarded by mutex_, and tests read it under the same lock.
class HandOverServerTest : public testing::Test {
 protected:
  void SetUp() override {
    socket_ = HandOverSocketPath(dir_.path());
    ASSERT_TRUE(server_.Start(
        socket_,
        [this](const wxString& path) {
          // The window's side failing for one path, as a full memory would.
          if (path == "/throws.png") throw std::runtime_error("cannot queue");
          // Not derived from std::exception, so a server catching only that type would let it
          // through. Both throws come before the lock and the push, so neither path is recorded.
          if (path == "/throws-anything.png") throw 7;
          std::lock_guard lock(mutex_);
          opened_.push_back(path);
        },
        [this] {
          std::lock_guard lock(mutex_);
          ++raised_;
        },
        [this](const wxString& path) {
          std::lock_guard lock(mutex_);
          skipped_.push_back(path);
        }));
  }
  // Returns a copy made under the lock. A test must not hold mutex_ when calling it, as the mutex
  // is not recursive.
  std::vector<wxString> Opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // Connects without the client code, so a test can send any bytes it likes. The caller closes the
  // descriptor.
  int RawConnect() {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, socket_.c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  // Blocks for the one-byte answer: 1 for accepted, 0 for refused. The result is -1 when the
  // connection ended or failed.
  static int Answer(int fd) {
    std::uint8_t b = 0xFF;
    return recv(fd, &b, 1, 0) == 1 ? b : -1;
  }

  shell_test::TempDir dir_;
  fs::path socket_;
  HandOverServer server_;
  std::mutex mutex_;
  std::vector<wxString> opened_;
  std::vector<wxString> skipped_;
  int raised_ = 0;
};

TEST_F(HandOverServerTest, PathsArriveInOrderThenTheWindowIsRaised) {
  struct stat st {};
  ASSERT_EQ(stat(socket_.c_str(), &st), 0);
  // Only the owner may read or write the socket.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::vector<bool> accepted;
  // One verdict per path, in order. The relative path is refused without stopping the rest; the
  // empty one counts as accepted but does not reach the open handler.
  EXPECT_EQ(SendToFirstInstance(socket_, {"/data/one.png", "relative.png", "/data/two.tft", ""}, &accepted),
            HandOverResult::Delivered);
  EXPECT_EQ(accepted, (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(Opened(), (std::vector<wxString>{"/data/one.png", "/data/two.tft"}));
  std::lock_guard lock(mutex_);
  // Raised once for the whole hand-over, not once per path.
  EXPECT_EQ(raised_, 1);
}

// Paths the second instance did not hand over reach the first as names only, never opened;
// one that is not absolute is refused as an open request is.
TEST_F(HandOverServerTest, SkippedPathsAreNamedNotOpened) {
  // A refused name among the skipped ones does not change the result, and the null pointer shows
  // that the verdicts are optional.
  EXPECT_EQ(SendToFirstInstance(socket_, {"/data/one.png"}, nullptr, {"/data/night.ser", "cells.msm", "/data/a.pgt"}),
            HandOverResult::Delivered);
  EXPECT_EQ(Opened(), (std::vector<wxString>{"/data/one.png"}));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(skipped_, (std::vector<wxString>{"/data/night.ser", "/data/a.pgt"}));
  EXPECT_EQ(raised_, 1);
}

TEST_F(HandOverServerTest, HostilePeersAreRefusedAndServingGoesOn) {
  {  // wrong magic: refused, the connection stays usable
    const int fd = RawConnect();
    const auto bad = EncodeCopyData(0x6E65706F, Utf16Le(u"/x.png"));
    ASSERT_EQ(send(fd, bad.data(), bad.size(), 0), static_cast<ssize_t>(bad.size()));
    EXPECT_EQ(Answer(fd), 0);
    const auto good = EncodeCopyData(kCopyDataOpen, Utf16Le(u"/ok.png"));
    ASSERT_EQ(send(fd, good.data(), good.size(), 0), static_cast<ssize_t>(good.size()));
    EXPECT_EQ(Answer(fd), 1);
    close(fd);
  }
  {  // a size beyond any path: refused and the connection ends
    const int fd = RawConnect();
    // Announces 0xFFFFFFFF bytes and sends none of them. The answer must come from the header
    // alone, since a server waiting for the data would leave this test blocked.
    const std::uint8_t header[8] = {'O', 'P', 'E', 'N', 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(send(fd, header, sizeof header, 0), 8);
    EXPECT_EQ(Answer(fd), 0);
    EXPECT_EQ(Answer(fd), -1);
    close(fd);
  }
  {  // a request cut short: the peer goes away mid-data
    const int fd = RawConnect();
    auto frame = EncodeCopyData(kCopyDataOpen, Utf16Le(u"/cut.png"));
    // Cuts the terminator and the final letter, two bytes each, while the header still announces
    // the full size. The server meets the end of the stream in the middle of the data.
    frame.resize(frame.size() - 4);
    ASSERT_EQ(send(fd, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    close(fd);
  }
  {  // half a header
    const int fd = RawConnect();
    ASSERT_EQ(send(fd, "OPE", 3, 0), 3);
    close(fd);
  }
  std::vector<bool> accepted;
  // A normal request after the four bad connections shows that the server still runs, and the
  // opened list shows that the shortened path was not used.
  EXPECT_EQ(SendToFirstInstance(socket_, {"/after.png"}, &accepted), HandOverResult::Delivered);
  EXPECT_EQ(accepted, std::vector<bool>{true});
  EXPECT_EQ(Opened(), (std::vector<wxString>{"/ok.png", "/after.png"}));
}

// An open handler that throws refuses that path alone; the instance goes on serving (the
// exception leaving the server thread ended the program).
TEST_F(HandOverServerTest, AHandlerThatThrowsRefusesThatPathOnly) {
  std::vector<bool> accepted;
  EXPECT_EQ(SendToFirstInstance(socket_, {"/a.png", "/throws.png", "/throws-anything.png", "/b.png"}, &accepted),
            HandOverResult::Delivered);
  EXPECT_EQ(accepted, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(SendToFirstInstance(socket_, {"/c.png"}, &accepted), HandOverResult::Delivered);
  // The vector held four verdicts from the call before; each call replaces its contents.
  EXPECT_EQ(accepted, std::vector<bool>{true});
  EXPECT_EQ(Opened(), (std::vector<wxString>{"/a.png", "/b.png", "/c.png"}));
}

TEST_F(HandOverServerTest, NobodyListeningOnceStopped) {
  server_.Stop();
  EXPECT_FALSE(fs::exists(socket_));
  EXPECT_EQ(SendToFirstInstance(socket_, {"/a.png"}), HandOverResult::NoFirstInstance);
}

TEST(HandOverPathTest, ArgumentsBecomeAbsolute) {
  EXPECT_EQ(HandOverPath("https://h/a.png"), "https://h/a.png");
  EXPECT_EQ(HandOverPath("/abs/a.png"), "/abs/a.png");
  const wxString cwd = wxString::FromUTF8(fs::current_path().string());
  // Joined with this process's working folder, because the receiving instance may have another one
  // and refuses relative paths.
  EXPECT_EQ(HandOverPath("rel/a.png"), cwd + "/rel/a.png");
}

}  // namespace
