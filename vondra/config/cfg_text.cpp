/*
 * Converts single setting values between text and numbers, switches or bytes, and measures how
 * deep JSON text nests. The functions keep no state and report bad input through their result
 * (nothing, 0 or no bytes) without throwing for it. ParseWholeNumber is strict and rejects
 * trailing text, while LeadingInteger, and ParseBoolText through it, accept whatever follows the
 * digits.
 */
#include "config/cfg_text.h"

#include <charconv>
#include <limits>
#include <type_traits>

namespace vondra {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The sign is taken off first and the digits are read as a 64-bit magnitude, so one path serves
// every T and the range check comes last. For an unsigned T "-0" gives 0 and "-1" gives nothing.
template <typename T>
std::optional<T> ParseWholeNumber(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A digit must follow the sign directly: "- 5", "+-5" and a lone sign give nothing.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if constexpr (std::is_signed_v<T>) {
    // The negative side reaches one further: for int32_t "-2147483648" is accepted and
    // "2147483648" is not.
    const std::uint64_t limit = negative ? std::uint64_t{std::numeric_limits<T>::max()} + 1
                                         : std::uint64_t{std::numeric_limits<T>::max()};
    if (magnitude > limit) return std::nullopt;
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return static_cast<T>(value);
  } else {
    if (negative && magnitude != 0) return std::nullopt;
    if (magnitude > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(magnitude);
  }
}

// The template's body is visible only in this source file, so a further type needs a line here and
// its extern declaration in the header, or callers will not link.
template std::optional<std::int32_t> ParseWholeNumber<std::int32_t>(std::string_view);
template std::optional<std::uint32_t> ParseWholeNumber<std::uint32_t>(std::string_view);
template std::optional<std::uint16_t> ParseWholeNumber<std::uint16_t>(std::string_view);
template std::optional<std::uint8_t> ParseWholeNumber<std::uint8_t>(std::string_view);

std::int64_t LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' ||
                             text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = std::uint64_t{std::numeric_limits<std::int64_t>::max()};
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (magnitude > kLimit) {
      magnitude = kLimit;
      // Skip the remaining digits; the value stays saturated.
      while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
    }
  }
  return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

// The two words are matched exactly. "True" and "yes" have no leading digits, count as 0 and give
// false; "2" and "-1" give true.
bool ParseBoolText(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return LeadingInteger(text) != 0;
}

std::vector<std::uint8_t> HexToBytes(std::string_view text) {
  std::string_view digits;
  // Parity decides whether the "x" is a prefix. "x0a" (3 characters) decodes "0a"; "x0ab" (4) is
  // decoded whole and fails on the "x"; a lone "x", which BytesToHex writes for no bytes, gives no
  // bytes again.
  if (text.size() > 1 && text.front() == 'x' && text.size() % 2 == 1) {
    digits = text.substr(1);
  } else if (!text.empty() && text.size() % 2 == 0) {
    digits = text;
  } else {
    return {};
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = HexDigit(digits[i]);
    const int lo = HexDigit(digits[i + 1]);
    // One bad digit discards the bytes decoded so far, so a caller does not get a shortened blob.
    if (hi < 0 || lo < 0) return {};
    bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return bytes;
}

std::string BytesToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(1 + 2 * bytes.size());
  text.push_back('x');
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xF]);
  }
  return text;
}

bool JsonNestingWithin(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 2, "[[1]]" passes and the third bracket of "[[[" fails at once.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The check for depth > 0 keeps a stray closing bracket from wrapping the unsigned count.
      // Bracket kinds are not matched here; malformed text is left for the JSON reader to reject.
      --depth;
    }
  }
  return true;
}

}  // namespace vondra
