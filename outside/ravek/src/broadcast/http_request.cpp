/*
 * Judges a request head from the bytes received so far and supplies the fixed answer for a
 * verdict. The caller passes the whole head again after each read until the verdict is no longer
 * Incomplete. The line's form is checked first, then the method, then the path, so a malformed
 * line is Bad whatever its method.
 */
#include "broadcast/http_request.h"

#include <algorithm>

namespace ravek::broadcast {
namespace {

// Capitals only, so "get" is judged Bad rather than MethodNotAllowed.
bool IsTokenChar(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

RequestVerdict JudgeRequest(std::string_view received) {
  // The head ends at an empty line ("\n\n" too, for lenient clients) within the limit.
  received = received.substr(0, kMaxRequestHead);
  // npos is the largest value, so the minimum is the earlier end found, or npos when neither is
  // there.
  const std::size_t end = std::min(received.find("\r\n\r\n"), received.find("\n\n"));
  if (end == std::string_view::npos)
    return received.size() >= kMaxRequestHead ? RequestVerdict::Bad : RequestVerdict::Incomplete;
  std::string_view line = received.substr(0, received.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // METHOD SP target SP HTTP/1.x
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos || first == 0) return RequestVerdict::Bad;
  const std::string_view method = line.substr(0, first);
  for (const char c : method)
    if (!IsTokenChar(c)) return RequestVerdict::Bad;
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos || second == first + 1) return RequestVerdict::Bad;
  std::string_view target = line.substr(first + 1, second - first - 1);
  // Everything after the second space, so a further one makes the line Bad: "GET /a b HTTP/1.1"
  // leaves "b HTTP/1.1".
  const std::string_view version = line.substr(second + 1);
  if (version != "HTTP/1.0" && version != "HTTP/1.1") return RequestVerdict::Bad;
  // front() needs at least one character, which the refusal of two adjacent spaces above ensures.
  if (target.front() != '/') return RequestVerdict::Bad;
  for (const char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return RequestVerdict::Bad;
  if (method != "GET") return RequestVerdict::MethodNotAllowed;
  if (const std::size_t query = target.find('?'); query != std::string_view::npos) target = target.substr(0, query);
  return target == "/" || target == "/live.ts" ? RequestVerdict::Stream : RequestVerdict::NotFound;
}

std::string_view ResponseHead(RequestVerdict verdict) {
  switch (verdict) {
    case RequestVerdict::Stream:
      // No length is given: the stream lasts until the connection closes.
      return "HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
    case RequestVerdict::NotFound:
      return "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case RequestVerdict::MethodNotAllowed:
      return "HTTP/1.0 405 Method Not Allowed\r\nAllow: GET\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case RequestVerdict::Incomplete:
    case RequestVerdict::Bad:
      break;
  }
  return "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string_view BusyResponse() {
  return "HTTP/1.0 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

}  // namespace ravek::broadcast
