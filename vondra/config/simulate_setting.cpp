/*
 * Turns a comma-separated device list into entries plus error strings. The whole text is trimmed
 * and lowercased once, then cut into items, and an item's options are split off before its count.
 * A bad item adds an error and the loop goes on, so good items around it still count.
 */
#include "config/simulate_setting.h"

#include <algorithm>
#include <charconv>

namespace vondra::sim {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

}  // namespace

SimulateSpec ParseSimulateSpec(std::string_view text) {
  SimulateSpec spec;
  const std::string whole = Lower(Trim(text));
  if (whole.empty() || whole == "0" || whole == "off" || whole == "no" || whole == "none") return spec;

  // The pieces below are views into `whole`, so it must outlive the loop; what the result keeps is
  // copied into strings.
  std::string_view rest = whole;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view item = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (item.empty()) continue;

    SimulateEntry e;
    std::string_view head = item;
    std::string_view opts;
    // The slash is cut first, so a colon inside an option is not taken for a count: "usb/a:b"
    // gives kind "usb", count 1 and option "a:b".
    if (const auto slash = item.find('/'); slash != std::string_view::npos) {
      head = item.substr(0, slash);
      opts = item.substr(slash + 1);
    }
    if (const auto colon = head.find(':'); colon != std::string_view::npos) {
      const std::string_view num = Trim(head.substr(colon + 1));
      unsigned n = 0;
      const auto r = std::from_chars(num.data(), num.data() + num.size(), n);
      // from_chars stops at the first non-digit, so the end check refuses "2x"; an empty count, as
      // in "usb:", fails as well.
      if (r.ec != std::errc() || r.ptr != num.data() + num.size() || n < 1 || n > 16) {
        spec.errors.push_back("bad count in \"" + std::string(item) + "\"");
        continue;
      }
      e.count = n;
      head = head.substr(0, colon);
    }
    e.kind = std::string(Trim(head));
    if (e.kind.empty()) {
      spec.errors.push_back("no device kind in \"" + std::string(item) + "\"");
      continue;
    }
    while (!opts.empty()) {
      const auto slash = opts.find('/');
      const std::string_view o = Trim(opts.substr(0, slash));
      if (!o.empty()) e.options.emplace_back(o);
      opts = slash == std::string_view::npos ? std::string_view{} : opts.substr(slash + 1);
    }
    spec.entries.push_back(std::move(e));
  }
  return spec;
}

}  // namespace vondra::sim
