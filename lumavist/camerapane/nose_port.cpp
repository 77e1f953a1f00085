/*
 * Talks to a nosepiece over a serial port from one worker thread. The worker sleeps in poll on the
 * device and on an eventfd, which Queue and Close write to wake it. Outgoing and incoming bytes
 * pass through two buffers guarded by lock_, and the notify callback runs on the worker.
 * WithReceived lends out the incoming buffer, in the form ParseNoseReports consumes.
 */
#include "camerapane/nose_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumavist::camerapane {
namespace {

// The last byte is the low 8 bits of the sum of bytes 2 to 8; the first two bytes are not counted.
// For command 0x83 with position byte 1 the sum is 0x9E.
NoseCommand Frame(std::uint8_t command, std::uint8_t position) {
  NoseCommand c = {0x5A, 0xA5, 0x06, command, 0x10, 0x03, 0x01, 0x00, position, 0};
  unsigned sum = 0;
  for (std::size_t i = 2; i <= 8; ++i) sum += c[i];
  c[9] = static_cast<std::uint8_t>(sum & 0xFF);
  return c;
}

int OpenDevice(const std::string& path) {
  // Not shared: a second opener is refused once TIOCEXCL is set.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::ioctl(fd, TIOCEXCL);
  return fd;
}

// 115200 8N1 without flow control; the rest of the port's settings stay. Written back only
// when something differs.
void Configure(int fd) {
  termios was{};
  // A device without terminal settings is left as it is, and Open still goes on with it.
  if (::tcgetattr(fd, &was) != 0) return;
  termios t = was;
  ::cfsetispeed(&t, B115200);
  ::cfsetospeed(&t, B115200);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ISIG | IEXTEN);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;  // 500 ms
  if (std::memcmp(&t, &was, sizeof t) != 0) ::tcsetattr(fd, TCSANOW, &t);
  ::ioctl(fd, TIOCCBRK);
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // A full output queue is waited for up to 500 ms at a time; a timeout abandons the rest of
      // the frame.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 500) <= 0) return false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Positions count from 0 in the program and from 1 in the frame, so position 0 sends 1.
NoseCommand NosepieceMoveCommand(std::size_t position) { return Frame(0x83, static_cast<std::uint8_t>(position + 1)); }
NoseCommand NosepieceQueryCommand() { return Frame(0x84, 0); }

// Takes every complete report out of the buffer, along with any bytes in front of it, and passes
// on its position byte. A report split over two reads stays in the buffer until the rest arrives.
void ParseNoseReports(std::vector<std::uint8_t>& buffer, const std::function<void(int)>& report) {
  while (buffer.size() >= kNoseReportHeader.size() + 1) {
    const auto end = buffer.end() - 1;  // the position byte must follow the header
    const auto at = std::search(buffer.begin(), end, kNoseReportHeader.begin(), kNoseReportHeader.end());
    if (at == end || at + static_cast<std::ptrdiff_t>(kNoseReportHeader.size()) >= buffer.end()) break;
    const int position = at[kNoseReportHeader.size()];
    buffer.erase(buffer.begin(), at + static_cast<std::ptrdiff_t>(kNoseReportHeader.size()) + 1);
    report(position);
  }
  // Bytes that hold no report header: keep only what could still start one.
  if (buffer.size() > kNoseReceiveLimit)
    buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(kNoseReportHeader.size()));
}

int NosePort::Open(const std::string& name, Notify notify) {
  Close();
  int fd = OpenDevice(name);
  // Saved at once, since later calls may overwrite errno.
  int error = errno;
  if (fd < 0 && name.find('/') == std::string::npos) {
    fd = OpenDevice("/dev/" + name);
    if (fd < 0) error = errno;
  }
  if (fd < 0) return error ? error : EIO;
  Configure(fd);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  notify_ = std::move(notify);
  running_ = true;
  // Started last, because Run reads the descriptors, notify_ and running_ set above.
  worker_ = std::thread([this] { Run(); });
  return 0;
}

// The worker is stopped and joined before the descriptors it polls are closed. Must not be called
// from the notify callback, where the worker would be joining itself.
void NosePort::Close() {
  if (worker_.joinable()) {
    // Cleared before the wake-up, because Run tests it right after reading the eventfd.
    running_ = false;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    worker_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  if (wake_ >= 0) ::close(wake_);
  fd_ = wake_ = -1;
  std::lock_guard hold(lock_);
  received_.clear();
  pending_.clear();
}

void NosePort::Queue(const NoseCommand& frame) {
  if (wake_ < 0) return;
  {
    std::lock_guard hold(lock_);
    // Replaces a frame not yet taken by the worker: of two moves queued in quick succession, the
    // first may never be sent.
    pending_.assign(frame.begin(), frame.end());
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void NosePort::WithReceived(const std::function<void(std::vector<std::uint8_t>&)>& f) {
  std::lock_guard hold(lock_);
  f(received_);
}

void NosePort::Run() {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  while (running_) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      if (notify_) notify_(errno);
      return;
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      // Reading resets the counter, so several wake-ups can merge into one.
      [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
      if (!running_) return;
      std::vector<std::uint8_t> frame;
      {
        std::lock_guard hold(lock_);
        // Swapped out under the lock but written after its release, so a slow port does not hold
        // up Queue.
        frame.swap(pending_);
      }
      // A failed write ends the worker without a report; the port stays open until closed.
      if (!frame.empty() && !WriteAll(fd_, frame)) return;
    }
    // Errors and hang-ups also go through read, which supplies the error code; an end of file is
    // reported as EIO.
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      std::uint8_t bytes[256];
      const ssize_t n = ::read(fd_, bytes, sizeof bytes);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        if (notify_) notify_(n < 0 ? errno : EIO);
        return;
      }
      {
        std::lock_guard hold(lock_);
        received_.insert(received_.end(), bytes, bytes + n);
      }
      // Called without the lock, so the callback may use WithReceived. Zero means new bytes;
      // another value is an error that ends the worker.
      if (notify_) notify_(0);
    }
  }
}

}  // namespace lumavist::camerapane
