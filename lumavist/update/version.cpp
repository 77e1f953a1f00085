/*
 * Compares dotted version texts number by number and matches them against wildcard patterns,
 * working on views without copying the text.
 */
#include "update/version.h"

#include <cstdint>

namespace lumavist::update {
namespace {

std::uint32_t TakeComponent(std::string_view& rest) {
  const std::size_t dot = rest.find('.');
  std::string_view part = rest.substr(0, dot);
  // The last component leaves rest empty, which ends the loop in version_less; "4." therefore
  // reads like "4".
  rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  std::uint32_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');  // wraps like an unsigned read
  }
  return value;
}

}  // namespace

bool version_less(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const std::uint32_t x = TakeComponent(a);
    const std::uint32_t y = TakeComponent(b);
    if (x != y) return x < y;
  }
  return a.empty() && !b.empty();
}

bool VersionPatternMatch(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point for the latest '*': linear in practice,
  // never exponential on hostile patterns.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest '*' takes one more character and matching restarts behind it:
      // "4.*5" on "4.15.5" first pairs its 5 with the one in 15, then retries until the last 5
      // fits.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace lumavist::update
