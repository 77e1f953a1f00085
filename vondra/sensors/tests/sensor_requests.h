// What the sensor family tests share: the requests a family sent, in the order sent, as
// (kind, register, value) triples, register tables as written down, and a frame sink that
// keeps each frame's mean level.
#pragma once

#include <atomic>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string_view>
#include <vector>

#include "vondra/vondra.h"
#include "sim/sim_usb_device.h"
#include "testsupport/wait.h"

namespace vondra::test {

// One request as these families send it: F format (0x11: width, height), L bridge state
// (0x01), B bridge register (0x51), S sensor register (masked 0x0B), R sensor read (0x0A).
struct Op {
  char kind;
  std::uint16_t reg;
  std::uint16_t value;
  friend bool operator==(const Op&, const Op&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Op& o) {
  return os << o.kind << " " << std::hex << o.reg << ":" << o.value << std::dec;
}
using Ops = std::vector<Op>;

inline Ops OpsOf(const std::vector<sim::RequestRecord>& log, bool withReads = false) {
  Ops out;
  for (const auto& r : log) {
    switch (r.request) {
      case 0x11: out.push_back({'F', r.plainValue, r.plainIndex}); break;
      case 0x01: out.push_back({'L', r.plainValue, 0}); break;
      case 0x51: out.push_back({'B', r.plainIndex, r.plainValue}); break;
      case 0x0B: out.push_back({'S', r.plainIndex, r.plainValue}); break;
      case 0x0A:
        if (withReads) out.push_back({'R', r.plainIndex, 0});
        break;
      default: break;
    }
  }
  return out;
}
inline Ops OnlyKind(const Ops& all, char kind) {
  Ops out;
  for (const Op& o : all)
    if (o.kind == kind) out.push_back(o);
  return out;
}

// "RRRR:VV RRRR:VV ..." in hexadecimal, as register tables are written down.
inline Ops Table(char kind, std::string_view text) {
  Ops out;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const std::size_t colon = text.find(':', i);
    std::size_t end = text.find(' ', colon);
    if (end == std::string_view::npos) end = text.size();
    std::uint16_t reg = 0, value = 0;
    std::from_chars(text.data() + i, text.data() + colon, reg, 16);
    std::from_chars(text.data() + colon + 1, text.data() + end, value, 16);
    out.push_back({kind, reg, value});
    i = end;
  }
  return out;
}
inline Ops Join(std::initializer_list<Ops> parts) {
  Ops out;
  for (const Ops& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
}  // namespace vondra::test
