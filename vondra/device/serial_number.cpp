/*
 * Decides whether a byte run holds a serial number and returns its length, or 0 if not. One scan
 * finds the length and refuses unprintable bytes; the length then selects the short or the long
 * rules, so the digit parser runs on characters already known to exist.
 */
#include "device/serial_number.h"

#include "base/log.h"

namespace vondra {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// `count` two-digit numbers starting at `text`.
bool TwoDigitNumbers(const char* text, int count, unsigned out[]) {
  // Reads 2 * count characters without a bounds check, so the caller must know they exist: the
  // short form has at least 9 and needs characters 2-7 here.
  for (int i = 0; i < count; ++i) {
    const char hi = text[2 * i], lo = text[2 * i + 1];
    if (!IsDigit(hi) || !IsDigit(lo)) return false;
    out[i] = static_cast<unsigned>((hi - '0') * 10 + (lo - '0'));
  }
  return true;
}

}  // namespace

// Refusals are logged in the error class, so they show at the debug level as well.
std::int32_t ValidateSN(const char* text, std::size_t available) {
  if (!text) return 0;
  const std::size_t limit = available < kSerialMaxLength ? available : kSerialMaxLength;
  std::size_t length = 0;
  for (; length < limit && text[length] != '\0'; ++length) {
    const auto c = static_cast<unsigned char>(text[length]);
    if (c < 0x20 || c > 0x7E) {
      VONDRA_LOG_ERROR("%s: bad char, %hhu", "ValidateSN", c);
      return 0;
    }
  }
  // A short form must end inside what was given; the long form needs no terminator.
  const bool terminated = length < limit;
  if (length >= 9 && length <= 30 && terminated) {
    unsigned n[3];
    if (!TwoDigitNumbers(text + 2, 3, n)) {
      VONDRA_LOG_ERROR("%s: bad sscanf", "ValidateSN");
      return 0;
    }
    return static_cast<std::int32_t>(length);
  }
  if (length == 31) {
    unsigned d[6];
    if (!TwoDigitNumbers(text + 2, 6, d)) {
      VONDRA_LOG_ERROR("%s: bad sscanf", "ValidateSN");
      return 0;
    }
    // Parsing proves digits only; the ranges are checked here. The day limit is 31 whatever the
    // month.
    if (d[0] < 11 || d[0] > 99 || d[1] < 1 || d[1] > 12 || d[2] < 1 || d[2] > 31 || d[3] > 23 || d[4] > 59 ||
        d[5] >= 60) {
      VONDRA_LOG_ERROR("%s: bad date/time, %u, %u, %u, %u, %u, %u", "ValidateSN", d[0], d[1], d[2], d[3], d[4], d[5]);
      return 0;
    }
    for (std::size_t i = 14; i < 31; ++i) {
      if (!IsDigit(text[i]) && !IsCapital(text[i])) {
        VONDRA_LOG_ERROR("%s: bad tail char", "ValidateSN");
        return 0;
      }
    }
    if (!IsCapital(text[0]) || !IsCapital(text[1])) {
      VONDRA_LOG_ERROR("%s: bad first two char", "ValidateSN");
      return 0;
    }
    return 31;
  }
  // Also reached by 9 to 30 characters that fill the given buffer with no terminator, such as 20
  // characters with available = 20.
  VONDRA_LOG_ERROR("%s: bad snlen = %d", "ValidateSN", static_cast<int>(length));
  return 0;
}

}  // namespace vondra
