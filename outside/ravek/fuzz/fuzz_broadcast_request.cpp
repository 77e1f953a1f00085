// What players send the broadcast server before it streams: any bytes, in any pieces. A
// verdict other than "read more" always comes by the head's limit, and a request judged on
// a prefix is judged the same once more bytes follow.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "broadcast/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ravek::broadcast::JudgeRequest;
  using ravek::broadcast::RequestVerdict;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const RequestVerdict whole = JudgeRequest(text);
  if (size >= ravek::broadcast::kMaxRequestHead && whole == RequestVerdict::Incomplete) __builtin_trap();
  // The server judges after each piece and stops at the first verdict.
  for (std::size_t cut = 0; cut <= size; cut += 1 + cut / 7) {
    const RequestVerdict early = JudgeRequest(text.substr(0, cut));
    if (early != RequestVerdict::Incomplete && early != whole) __builtin_trap();
  }
  (void)ravek::broadcast::ResponseHead(whole);
  return 0;
}
