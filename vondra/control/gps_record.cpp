/*
 * Decodes the GPS block of a frame into nanosecond UTC times, position, altitude and satellite
 * count, and formats such times as text. ParseGpsRecord drives the decoding and reads up to byte
 * 59, so the caller must supply at least 60 bytes. Decimal digits arrive as raw values 0 to 9,
 * whereas separators and hemisphere letters are ASCII. Nothing is kept between calls.
 */
#include "control/gps_record.h"

#include <cstdio>
#include <ctime>

namespace vondra {
namespace {

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
bool IsDigit(std::uint8_t b) { return b <= 9; }

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March, which puts the leap day at the end: January 2024 belongs to 2023
  // here.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years; 719468 shifts the origin from 0000-03-01 to
  // 1970-01-01.
  return era * 146097 + doe - 719468;
}

// Degrees and 7-digit minutes (2 integer and 5 decimal digits) in millionths of a degree.
std::int32_t Coordinate(const std::uint8_t* degrees, int degreeDigits, const std::uint8_t* minutes) {
  std::int64_t deg = 0;
  for (int i = 0; i < degreeDigits; ++i) deg = deg * 10 + degrees[i];
  std::int64_t min = 0;
  for (int i = 0; i < 7; ++i) min = min * 10 + minutes[i];
  // The minutes are in units of 1/100000, so dividing by 6 gives millionths of a degree: 113
  // degrees and 30.00000 minutes give 113000000 + 500000.
  return static_cast<std::int32_t>(deg * 1000000 + min / 6);
}

}  // namespace

bool NsToUtcTime(std::uint64_t ns, UtcTime& out) {
  const auto seconds = static_cast<std::time_t>(ns / 1000000000u);
  std::tm tm{};
  if (gmtime_r(&seconds, &tm) == nullptr) return false;
  const std::uint64_t rest = ns % 1000000000u;
  out.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
  out.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
  out.day = static_cast<std::uint16_t>(tm.tm_mday);
  out.hour = static_cast<std::uint16_t>(tm.tm_hour);
  out.minute = static_cast<std::uint16_t>(tm.tm_min);
  out.second = static_cast<std::uint16_t>(tm.tm_sec);
  out.milliseconds = static_cast<std::uint16_t>(rest / 1000000u);
  out.microseconds = static_cast<std::uint16_t>(rest / 1000u % 1000u);
  out.nanoseconds = static_cast<std::uint16_t>(rest % 1000u);
  return true;
}

// Returns the caller's buffer so it can stand in an argument list; two times in one call need two
// buffers. 1700000000123456789 prints as 20231114T22:13:20.123.456.789.
const char* UtcText(std::uint64_t ns, char* text, std::size_t size) {
  UtcTime t;
  if (NsToUtcTime(ns, t)) {
    std::snprintf(text, size, "%04hu%02hu%02huT%02hu:%02hu:%02hu.%03hu.%03hu.%03hu", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.milliseconds, t.microseconds, t.nanoseconds);
  } else {
    std::snprintf(text, size, "%llu", static_cast<unsigned long long>(ns));
  }
  return text;
}

// Reads 15 bytes: six date digits, then hour, minute and second as whole bytes, then three
// little-endian words for milli-, micro- and nanoseconds.
std::uint64_t ParseGpsTime(const std::uint8_t* b) {
  const std::int64_t year = 2000 + 10 * b[0] + b[1];
  const std::int64_t month = 10 * b[2] + b[3];
  const std::int64_t day = 10 * b[4] + b[5];
  const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + b[6] * 3600 + b[7] * 60 + b[8];
  const std::uint64_t s = static_cast<std::uint64_t>(seconds < 0 ? 0 : seconds);
  return ((s * 1000 + Le16(b + 9)) * 1000 + Le16(b + 11)) * 1000 + Le16(b + 13);
}

// The places of the comma, sign and M show how many integer digits there are; the last byte is the
// tenths digit. The result is in thousandths: comma, 1, 2, 3, any byte, 5 gives 123500. Unmatched
// patterns give 0.
std::int32_t DecodeAltitude(const std::uint8_t* d) {
  const std::int32_t d1 = d[1], d2 = d[2], d3 = d[3], d5 = d[5];
  if (d[0] == ',' && d[1] == 'M' && d[2] == ',') return 1000 * d3 + 100 * d5;
  if (d[0] == 'M' && d[1] == ',' && d[2] == '-') return -(1000 * d3 + 100 * d5);
  if (d[0] == 'M' && d[1] == ',' && IsDigit(d[2])) return 10000 * d2 + 1000 * d3 + 100 * d5;
  if (d[0] == ',' && d[1] == '-' && IsDigit(d[2])) return -(10000 * d2 + 1000 * d3 + 100 * d5);
  if (d[0] == ',' && IsDigit(d[1]) && IsDigit(d[2])) return 100 * (10 * (100 * d1 + 10 * d2 + d3) + d5);
  if (d[0] == '-' && IsDigit(d[1]) && IsDigit(d[2])) return -100 * (10 * (100 * d1 + 10 * d2 + d3) + d5);
  if (IsDigit(d[0]) && IsDigit(d[1]) && IsDigit(d[2]))
    return 100 * (10 * (100 * d1 + 10 * d2 + d3) + d5 + 10000 * std::int32_t{d[0]});
  return 0;
}

bool ParseGpsRecord(FrameInfoV4& out, const std::uint8_t* b) {
  if (b[53] == 0) return false;
  out.utcStart = ParseGpsTime(b);
  out.utcEnd = ParseGpsTime(b + 15);
  // The times are still valid in this case, so the result is true, but the position fields stay as
  // the caller left them.
  if (b[30] == 21 && b[31] == 21) return true;
  out.longitude = Coordinate(b + 32, 3, b + 35);
  if (b[42] == 'W') out.longitude = -out.longitude;
  out.latitude = Coordinate(b + 43, 2, b + 45);
  if (b[52] == 'S') out.latitude = -out.latitude;
  out.altitude = DecodeAltitude(b + 54);
  out.satellites = static_cast<std::uint16_t>(10 * b[30] + b[31]);
  return true;
}

}  // namespace vondra
