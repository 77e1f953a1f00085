// The broadcast server's listening socket: the address the user typed resolved to one of
// this computer's, bound and listening, or the reason it cannot be.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace ravek::broadcast {

// A listening TCP socket (non-blocking, close-on-exec); closed with the object.
class ListenSocket {
 public:
  ListenSocket() = default;
  ~ListenSocket();
  ListenSocket(ListenSocket&& other) noexcept;
  ListenSocket& operator=(ListenSocket&& other) noexcept;
  ListenSocket(const ListenSocket&) = delete;
  ListenSocket& operator=(const ListenSocket&) = delete;

  // `address`: a numeric IPv4 or IPv6 address or a host name; empty means every interface.
  // E_INVALIDARG for a port outside 1..65535 or an address with control characters;
  // RAVEK_E_ADDRESS_INVALID when the name resolves to nothing or to no address of this
  // computer; RAVEK_E_ADDRESS_IN_USE when the port is taken; E_ACCESSDENIED for a port the
  // user may not take.
  HRESULT Open(const std::string& address, std::int32_t port);
  int fd() const { return fd_; }
  // The bound address as players write it: "[v6]" in brackets; this computer's loopback
  // address when listening on every interface.
  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }

 private:
  void Close();
  int fd_ = -1;
  std::string host_;
  std::uint16_t port_ = 0;
};

}  // namespace ravek::broadcast
