// The request a player sends before the broadcast server streams to it: read from the
// network, so every byte is outside input. Only the request line is looked at; the head
// must end within kMaxRequestHead bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace ravek::broadcast {

inline constexpr std::size_t kMaxRequestHead = 8192;

enum class RequestVerdict {
  Incomplete,        // the head has not ended yet: read more
  Stream,            // GET of "/" or "/live.ts" (a query is ignored)
  NotFound,          // GET of another path
  MethodNotAllowed,  // a method other than GET
  Bad,               // not an HTTP/1.x request line, or a head past the limit
};

// Judges the bytes received so far.
RequestVerdict JudgeRequest(std::string_view received);

// The response head for a verdict other than Incomplete (for Stream: the stream's head,
// the stream follows it).
std::string_view ResponseHead(RequestVerdict verdict);
// What a player that finds every place taken gets.
std::string_view BusyResponse();

}  // namespace ravek::broadcast
