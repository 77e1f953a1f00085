/*
 * Turns an address and port into a listening TCP socket and remembers the host text that players
 * can connect to. Open closes the old socket, resolves the name, then tries the candidates until
 * one binds and listens. The object owns the descriptor: moving hands it over and leaves -1
 * behind, so it is closed once.
 */
#include "broadcast/listen_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "ravek/ravek.h"

namespace ravek::broadcast {
namespace {

HRESULT FromBindError(int error) {
  switch (error) {
    case EADDRINUSE: return RAVEK_E_ADDRESS_IN_USE;
    case EADDRNOTAVAIL: return RAVEK_E_ADDRESS_INVALID;
    case EACCES:
    case EPERM: return E_ACCESSDENIED;
    default: return E_FAIL;
  }
}

std::string HostText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    // The wildcard address is no destination for a player, so the loopback address takes its place
    // in the text.
    if (IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr)) return "[::1]";
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return std::string("[").append(text).append("]");
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
  if (v4->sin_addr.s_addr == htonl(INADDR_ANY)) return "127.0.0.1";
  inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  return text;
}

}  // namespace

ListenSocket::~ListenSocket() { Close(); }

ListenSocket::ListenSocket(ListenSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_(std::move(other.host_)), port_(other.port_) {}

ListenSocket& ListenSocket::operator=(ListenSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    host_ = std::move(other.host_);
    port_ = other.port_;
  }
  return *this;
}

void ListenSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

HRESULT ListenSocket::Open(const std::string& address, std::int32_t port) {
  Close();
  if (port < 1 || port > 65535) return E_INVALIDARG;
  for (const char c : address)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return E_INVALIDARG;
  // "[v6]" as players write it is taken too.
  std::string host = address;
  // getaddrinfo expects no brackets: "[::1]" is looked up as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_PASSIVE makes a null host resolve to the wildcard address.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    return RAVEK_E_ADDRESS_INVALID;
  // Every interface: IPv4's wildcard, which every player can reach by 127.0.0.1.
  const addrinfo* chosen = found;
  // Without an IPv4 entry the first one found stays chosen.
  for (const addrinfo* a = found; a; a = a->ai_next)
    if (host.empty() && a->ai_family == AF_INET) chosen = a;
  HRESULT result = RAVEK_E_ADDRESS_INVALID;
  // An empty host gets this one try; a given one goes through the addresses it resolved to.
  for (const addrinfo* a = chosen; a; a = host.empty() ? nullptr : a->ai_next) {
    // Non-blocking, so the server's accept loop ends with EAGAIN instead of waiting.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      result = E_FAIL;
      continue;
    }
    // A restarted broadcast takes its port again while old connections linger.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
      // errno is read before close, which could change it.
      result = FromBindError(errno);
      ::close(fd);
      // These two end the search at once, so a later address cannot replace the reason. Otherwise
      // the last failure is what the caller gets.
      if (result == RAVEK_E_ADDRESS_IN_USE || result == E_ACCESSDENIED) break;
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    fd_ = fd;
    host_ = HostText(reinterpret_cast<const sockaddr*>(&bound));
    port_ = static_cast<std::uint16_t>(port);
    result = S_OK;
    break;
  }
  // Freed only after the loop, because `chosen` points into this list.
  freeaddrinfo(found);
  return result;
}

}  // namespace ravek::broadcast
