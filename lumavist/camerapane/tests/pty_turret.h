// The turret's side of a pseudo-terminal pair: the nosepiece port opens the terminal side
// by its name, the test reads what the port wrote and answers as the turret would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumavist::camerapane::testing {

class PtyTurret {
 public:
  using Bytes = std::vector<std::uint8_t>;
  PtyTurret() {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    name_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyTurret() {
    if (slave_ >= 0) ::close(slave_);
    Unplug();
  }
  PtyTurret(const PtyTurret&) = delete;
  PtyTurret& operator=(const PtyTurret&) = delete;

  bool Ok() const { return master_ >= 0; }
  const std::string& Name() const { return name_; }
  // The next n bytes the port wrote, waiting at most `limit`; `between` runs while waiting
  // (a window test pumps its events there).
  Bytes Read(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(10),
             const std::function<void()>& between = {}) {
    Bytes out;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (out.size() < n && std::chrono::steady_clock::now() < until) {
      if (between) between();
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, between ? 20 : 100) <= 0) continue;
      std::uint8_t b[64];
      const ssize_t got = ::read(master_, b, std::min(sizeof b, n - out.size()));
      if (got > 0) out.insert(out.end(), b, b + got);
    }
    return out;
  }
  void Write(const Bytes& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The turret goes away: the port sees its line closed.
  void Unplug() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
};

}  // namespace lumavist::camerapane::testing
