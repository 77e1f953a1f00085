// The single-instance rule of the microscope edition. The first instance holds the
// toolkit's single-instance check (a lock file named after the instance mutex, holding
// the owner's process id, so a lock left by a process that died is taken over) and, once
// its main frame exists, serves a local socket named after the main window's class. A
// second instance finds the check taken, hands its files to the first over the socket
// and ends.
//
// Both live in the user's runtime folder ($XDG_RUNTIME_DIR, else /tmp/lumavist-<uid>,
// owner-only). The socket is owner-only too, and each side checks that its peer runs as
// the same user.
//
// Wire format of one request, as the copy-data record it stands for:
//   u32 dwData (little-endian), u32 cbData, cbData bytes of data
// answered by one byte, 1 (accepted) or 0. "OPEN" requests carry a zero-terminated
// UTF-16LE path; a "SKIP" request carries a path the same way, one the second instance
// did not hand over (a kind it does not open from its command line), for the first to
// name; a "SHOW" request (no data) raises the first instance's window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <wx/string.h>

class wxSingleInstanceChecker;

namespace lumavist::shell {

inline constexpr const char* kInstanceMutexName = "{1330F37E-709F-44BF-850A-EF43FBFD1662}";
inline constexpr const char* kMainWindowClassName = "{514CAF40-BC61-4056-A7FD-D9B6252DC724}";
inline constexpr std::uint32_t kCopyDataOpen = 0x4E45504F;  // "OPEN" in memory order
inline constexpr std::uint32_t kCopyDataShow = 0x574F4853;  // "SHOW"
inline constexpr std::uint32_t kCopyDataSkipped = 0x50494B53;  // "SKIP"
// Longest path handed over, in UTF-16 units without the terminator.
inline constexpr std::size_t kMaxHandOverPathUnits = 4096;
inline constexpr std::uint32_t kMaxCopyDataBytes = (kMaxHandOverPathUnits + 1) * 2;
// Requests served on one connection before it is closed.
inline constexpr std::size_t kMaxRequestsPerConnection = 1024;
// How long either side waits for the other's next bytes.
inline constexpr int kHandOverTimeoutMs = 5000;

// The user's runtime folder for the lock and the socket; empty when no safe one exists
// (then the rule cannot be kept and every instance runs on its own).
std::filesystem::path RuntimeFolder();
std::filesystem::path InstanceLockPath(const std::filesystem::path& runtimeFolder);
std::filesystem::path HandOverSocketPath(const std::filesystem::path& runtimeFolder);

// The instance lock: held for the whole run by the first instance; its file goes with
// the lock, and a file whose process is gone counts as free.
class InstanceLock {
 public:
  enum class State { Acquired, HeldByOther, Unavailable };
  InstanceLock();
  explicit InstanceLock(const std::filesystem::path& lockFile);
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  State state() const { return state_; }

 private:
  std::unique_ptr<wxSingleInstanceChecker> checker_;
  State state_ = State::Unavailable;
};

// One request as sent.
std::vector<std::uint8_t> EncodeCopyData(std::uint32_t dwData, std::span<const std::uint8_t> data);
// The data of an "OPEN" request: the UTF-16LE path and its terminating zero.
std::vector<std::uint8_t> OpenRequestData(const wxString& path);

// The receiving rule: accepted only with dwData "OPEN" and non-empty data that holds a
// zero-terminated UTF-16 path of at most kMaxHandOverPathUnits units, which is valid
// UTF-16 and either empty, absolute or a web address. Returns the path (empty: accepted,
// nothing to open); nothing when refused.
std::optional<wxString> AcceptOpenRequest(std::uint32_t dwData, std::span<const std::uint8_t> data);

// The form of a command-line argument the first instance can use: web addresses as
// they are, files made absolute against this process's folder.
wxString HandOverPath(const wxString& argument);

// The first instance's side. Requests are served on a thread of the server's own; the
// handlers run there and must hand their work to the user-interface thread.
class HandOverServer {
 public:
  using OpenHandler = std::function<void(const wxString& path)>;
  using RaiseHandler = std::function<void()>;
  // A path the second instance did not hand over, to be named to the user.
  using SkippedHandler = std::function<void(const wxString& path)>;

  HandOverServer() = default;
  ~HandOverServer();
  HandOverServer(const HandOverServer&) = delete;
  HandOverServer& operator=(const HandOverServer&) = delete;

  // Binds the socket (replacing a stale one: the caller holds the instance lock) and
  // starts serving. False when the socket cannot be made.
  bool Start(const std::filesystem::path& socketPath, OpenHandler open, RaiseHandler raise,
             SkippedHandler skipped = {});
  // Stops serving and removes the socket.
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  void Serve();
  void ServeConnection(int fd);

  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::filesystem::path socketPath_;
  OpenHandler open_;
  RaiseHandler raise_;
  SkippedHandler skipped_;
  std::thread thread_;
};

// The second instance's side: hands every path over in order, names each of `skipped`,
// then asks the first instance to raise its window. NoFirstInstance when nobody serves the socket (its
// window does not exist yet, or it is gone).
enum class HandOverResult { Delivered, NoFirstInstance };
HandOverResult SendToFirstInstance(const std::filesystem::path& socketPath, const std::vector<wxString>& paths,
                                   std::vector<bool>* accepted = nullptr,
                                   const std::vector<wxString>& skipped = {});

}  // namespace lumavist::shell
