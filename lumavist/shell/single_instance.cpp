/*
 * Keeps one running instance per user and carries file paths from a later one to the first.
 * InstanceLock decides who is first; the first runs HandOverServer, whose thread accepts
 * connections one after another and answers each complete request with one byte. A later instance
 * calls SendToFirstInstance, which builds matching frames with OpenRequestData and EncodeCopyData.
 * The lock must be held before Start, because Start removes whatever file lies at the socket path.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/snglinst.h>

#include "platform/debug_output.h"
#include "platform/utf16.h"
#include "startup_state.h"

namespace lumavist::shell {
namespace {

// Puts the low byte first whatever the machine's own order: 0x4E45504F goes out as 4F 50 45 4E.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A folder only this user can reach: a real directory (not a link), owned by us,
// without group or other access.
bool IsPrivateFolder(const std::filesystem::path& folder) {
  struct stat st {};
  // lstat examines a link itself, so a symbolic link to a suitable directory still fails the
  // S_ISDIR test.
  if (lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool FitsSocketAddress(const std::filesystem::path& path) {
  // Strictly less keeps room for the terminating zero: with the 108-byte sun_path of Linux, the
  // longest path is 107 bytes.
  return path.native().size() < sizeof(sockaddr_un{}.sun_path);
}

bool MakeAddress(const std::filesystem::path& path, sockaddr_un& address) {
  if (!FitsSocketAddress(path)) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  return true;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == geteuid();
}

// Waits for the fd to become readable (or writable) within the hand-over time-out.
bool WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = poll(&p, 1, kHandOverTimeoutMs);
    // A hang-up counts as ready, so that recv can still collect queued bytes or report the end. An
    // error condition alone gives false.
    if (r > 0) return (p.revents & (events | POLLHUP)) != 0;
    if (r == 0) return false;
    // After a signal the poll starts again with the full time-out, so an interrupted wait can last
    // longer than kHandOverTimeoutMs.
    if (errno != EINTR) return false;
  }
}

// The time-out covers each wait, not the whole read, so a slow peer that keeps sending is not cut
// off. On false, the buffer may be partly filled.
bool ReadExactly(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (!WaitFor(fd, POLLIN)) return false;
    const ssize_t n = recv(fd, data + done, size - done, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (!WaitFor(fd, POLLOUT)) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE would by
    // default end the process. send may take fewer bytes than offered, hence the loop.
    const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Setting the descriptor to -1 makes a repeated call do nothing, instead of closing a number the
// system has since given to something else.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::filesystem::path RuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (IsPrivateFolder(runtime)) return runtime;
  }
  const std::filesystem::path fallback = "/tmp/lumavist-" + std::to_string(geteuid());
  // EEXIST is normal once the folder has been made, but it does not tell who made it, so
  // IsPrivateFolder has the last word.
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(fallback) ? fallback : std::filesystem::path();
}

// An empty folder, RuntimeFolder's sign of failure, would give a relative name here and in
// HandOverSocketPath, so callers must test for it first.
std::filesystem::path InstanceLockPath(const std::filesystem::path& folder) {
  std::string name(kInstanceMutexName);
  name += ".instance";
  return folder / name;
}

std::filesystem::path HandOverSocketPath(const std::filesystem::path& folder) {
  std::string name(kMainWindowClassName);
  name += ".sock";
  return folder / name;
}

InstanceLock::InstanceLock(const std::filesystem::path& lockFile) {
  // The check reports its own troubles through the log, which would show them as boxes:
  // here they only mean that the rule cannot be kept.
  wxLogNull quiet;
  auto checker = std::make_unique<wxSingleInstanceChecker>();
  // state_ is still Unavailable here, so returning early is enough to report that the check could
  // not be set up.
  if (!checker->Create(wxString::FromUTF8(lockFile.filename().string()),
                       wxString::FromUTF8(lockFile.parent_path().string())))
    return;
  if (checker->IsAnotherRunning()) {
    state_ = State::HeldByOther;
    return;
  }
  // The lock lasts as long as the checker object, so it moves into the member only when this
  // process is the owner.
  checker_ = std::move(checker);
  state_ = State::Acquired;
}

// Defined here because destroying the unique_ptr needs the complete wxSingleInstanceChecker, which
// the header only declares.
InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : checker_(std::move(other.checker_)), state_(other.state_) {
  // Moving empties the source's pointer but merely copies its state; without this reset the source
  // would still claim the lock.
  other.state_ = State::Unavailable;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    checker_ = std::move(other.checker_);
    state_ = other.state_;
    other.state_ = State::Unavailable;
  }
  return *this;
}

// The data for the path /a is 6 bytes, two units and a zero, so its frame is 14 bytes long. A show
// request is the 8-byte header alone.
std::vector<std::uint8_t> EncodeCopyData(std::uint32_t dwData, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  out.reserve(8 + data.size());
  PutU32(out, dwData);
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<std::uint8_t> OpenRequestData(const wxString& path) {
  const std::u16string wide = platform::Utf8ToUtf16(path.utf8_string());
  std::vector<std::uint8_t> out;
  out.reserve((wide.size() + 1) * 2);
  for (const char16_t c : wide) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

std::optional<wxString> AcceptOpenRequest(std::uint32_t dwData, std::span<const std::uint8_t> data) {
  if (dwData != kCopyDataOpen || data.empty() || data.size() > kMaxCopyDataBytes) return std::nullopt;
  std::u16string wide;
  bool terminated = false;
  // Stopping at i + 1 leaves out an odd last byte: of 5 bytes, only the pairs at 0 and 2 are read.
  // Anything after the first zero unit is ignored.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) {
      terminated = true;
      break;
    }
    wide.push_back(c);
  }
  if (!terminated || wide.size() > kMaxHandOverPathUnits) return std::nullopt;
  const std::string utf8 = platform::Utf16ToUtf8(wide);
  if (platform::Utf8ToUtf16(utf8) != wide) return std::nullopt;  // unpaired surrogates
  const wxString path = wxString::FromUTF8(utf8);
  if (path.empty()) return path;
  if (!path.StartsWith("/") && !IsUrl(path)) return std::nullopt;  // the sender's folder is not ours
  return path;
}

// Has to run in the second instance, whose working folder gives a relative name its meaning:
// started in /data, a.tif becomes /data/a.tif. AcceptOpenRequest refuses relative paths.
wxString HandOverPath(const wxString& argument) {
  if (argument.empty() || IsUrl(argument)) return argument;
  wxFileName name(argument);
  name.MakeAbsolute();
  return name.GetFullPath();
}

HandOverServer::~HandOverServer() { Stop(); }

bool HandOverServer::Start(const std::filesystem::path& socketPath, OpenHandler open, RaiseHandler raise,
                           SkippedHandler skipped) {
  // Starting again while serving would overwrite descriptors in use, and assigning to a joinable
  // std::thread ends the program.
  if (Running()) return false;
  sockaddr_un address{};
  if (!MakeAddress(socketPath, address)) return false;
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  // bind refuses a name that already exists, even if nobody listens there, so the old file has to
  // go first.
  unlink(socketPath.c_str());  // a socket left by a process that died
  // Clients cannot connect before listen, so the mode is already 0600 when connections become
  // possible. The pipe comes last, which leaves only the socket and its file to undo on failure.
  if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socketPath.c_str(), 0600) != 0 || listen(listenFd_, 8) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
    CloseFd(listenFd_);
    unlink(socketPath.c_str());
    return false;
  }
  socketPath_ = socketPath;
  open_ = std::move(open);
  raise_ = std::move(raise);
  skipped_ = std::move(skipped);
  // The thread starts last because it reads the descriptors and handlers without a lock; they must
  // stay unchanged until Stop has joined it.
  thread_ = std::thread(&HandOverServer::Serve, this);
  return true;
}

// A repeated call finds no thread and no open descriptors, so the destructor can call it at any
// time. A handler must not call it, since the serving thread cannot join itself.
void HandOverServer::Stop() {
  if (thread_.joinable()) {
    const char byte = 1;
    // The byte wakes Serve from a poll that has no time limit. A connection already being served
    // is not interrupted, so the join may have to wait for it.
    [[maybe_unused]] const ssize_t n = write(stopPipe_[1], &byte, 1);
    thread_.join();
  }
  CloseFd(stopPipe_[0]);
  CloseFd(stopPipe_[1]);
  if (listenFd_ >= 0) {
    CloseFd(listenFd_);
    unlink(socketPath_.c_str());
  }
}

void HandOverServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looking at the stop pipe first lets a stop win over a connection that arrives at the same
    // moment.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (PeerIsSameUser(fd)) ServeConnection(fd);
    CloseFd(fd);
  }
}

void HandOverServer::ServeConnection(int fd) {
  std::vector<std::uint8_t> data;
  for (std::size_t served = 0; served < kMaxRequestsPerConnection; ++served) {
    std::uint8_t header[8];
    // This is also the ordinary way out: once the sender closes after its last request, the read
    // meets the end of the stream.
    if (!ReadExactly(fd, header, sizeof header)) return;
    const std::uint32_t dwData = GetU32(header);
    const std::uint32_t cbData = GetU32(header + 4);
    std::uint8_t answer = 0;
    // Tested before the resize, so the number received cannot make the buffer larger than 8194
    // bytes, that is (4096 + 1) * 2.
    if (cbData > kMaxCopyDataBytes) {
      WriteAll(fd, &answer, 1);
      return;  // the data cannot be skipped safely: end the connection
    }
    // Needed even for a length of 0, or the checks below would see the previous request's bytes.
    data.resize(cbData);
    if (cbData && !ReadExactly(fd, data.data(), cbData)) return;
    // A handler that throws refuses that request only: leaving this thread, the exception
    // would end the program and its unsaved work.
    try {
      if (dwData == kCopyDataShow) {
        if (raise_) raise_();
        answer = 1;
      } else if (const auto path = AcceptOpenRequest(dwData, data)) {
        if (!path->empty() && open_) open_(*path);
        answer = 1;
      } else if (dwData == kCopyDataSkipped) {
        // A skipped path has the same form as one to open, so passing kCopyDataOpen applies the
        // same checks to it. An unknown dwData matches no branch and keeps the answer 0.
        if (const auto named = AcceptOpenRequest(kCopyDataOpen, data)) {
          if (!named->empty() && skipped_) skipped_(*named);
          answer = 1;
        }
      }
    } catch (const std::exception& e) {
      answer = 0;
      platform::OutputDebugString(std::string("hand-over refused: ") + e.what() + "\n");
    } catch (...) {
      answer = 0;
      platform::OutputDebugString("hand-over refused: unknown fault\n");
    }
    if (!WriteAll(fd, &answer, 1)) return;
  }
}

HandOverResult SendToFirstInstance(const std::filesystem::path& socketPath, const std::vector<wxString>& paths,
                                   std::vector<bool>* accepted, const std::vector<wxString>& skipped) {
  // Cleared before any return, so after NoFirstInstance the list is empty rather than filled with
  // refusals.
  if (accepted) accepted->clear();
  sockaddr_un address{};
  if (!MakeAddress(socketPath, address)) return HandOverResult::NoFirstInstance;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HandOverResult::NoFirstInstance;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !PeerIsSameUser(fd)) {
    CloseFd(fd);
    return HandOverResult::NoFirstInstance;
  }
  const auto request = [&](std::uint32_t dwData, std::span<const std::uint8_t> data) {
    const auto frame = EncodeCopyData(dwData, data);
    std::uint8_t answer = 0;
    // False stands for a refusal as well as for a broken or silent connection; the loops below go
    // on to the next path either way.
    return WriteAll(fd, frame.data(), frame.size()) && ReadExactly(fd, &answer, 1) && answer == 1;
  };
  for (const wxString& path : paths) {
    const bool ok = request(kCopyDataOpen, OpenRequestData(path));
    if (accepted) accepted->push_back(ok);
  }
  for (const wxString& path : skipped) request(kCopyDataSkipped, OpenRequestData(path));
  request(kCopyDataShow, {});
  CloseFd(fd);
  // Delivered means that a first instance was reached, not that it took every path; the entries in
  // accepted tell that.
  return HandOverResult::Delivered;
}

}  // namespace lumavist::shell
