// What network cameras send the library: replies of both protocols, parameter lists and
// camera addresses. A complete reply never claims more than it was given, and a list that
// is taken keeps every value in its range and chooses one of the sizes it lists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control_channel.h"
#include "param_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view protocol : {std::string_view("RTSP/1.0"), std::string_view("HTTP/1.1")}) {
    tarnelm::Reply reply;
    std::size_t consumed = 0;
    if (tarnelm::ParseReply(text, protocol, &reply, &consumed) == tarnelm::ParseStatus::Complete) {
      if (consumed > size || reply.body.size() > tarnelm::kMaxBodyBytes) __builtin_trap();
      (void)tarnelm::ParseParamList(reply.body);
    }
  }
  if (const auto list = tarnelm::ParseParamList(text)) {
    for (const auto& p : list->parameters)
      if (p.id >= 64 || p.value < p.minimum || p.value > p.maximum) __builtin_trap();
    // A size list is short, its sizes real, and the chosen size one of them.
    if (list->sizes.size() > tarnelm::kMaxStreamSizes) __builtin_trap();
    if (list->sizes.empty() ? list->sizeIndex != -1
                            : list->sizeIndex < 0 || static_cast<std::size_t>(list->sizeIndex) >= list->sizes.size())
      __builtin_trap();
    for (const auto& s : list->sizes)
      if (s.width < 1 || s.height < 1 || s.width > 65535 || s.height > 65535) __builtin_trap();
  }
  (void)tarnelm::ParseCameraAddress(text);
  return 0;
}
