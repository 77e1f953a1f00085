// The 60-byte position record that cameras with a satellite receiver put into their
// frames, and the UTC times of the frame information. Digits in the record are byte
// values 0 to 9, not characters.
//
//   0  15  UTC start: year (2 digits, 2000 + value), month (2), day (2), hour, minute,
//          second (one byte each), milliseconds, microseconds, nanoseconds (LE16 each)
//   15 15  UTC end, the same layout
//   30  2  satellites (2 digits); 21, 21 means "no position"
//   32  3  longitude degrees (3 digits)     35 7  longitude minutes (2 + 5 decimals)
//   42  1  'W' for west, else east
//   43  2  latitude degrees (2 digits)      45 7  latitude minutes
//   52  1  'S' for south, else north
//   53  1  record valid (non-zero)
//   54  6  altitude (DecodeAltitude)
#pragma once

#include <cstddef>
#include <cstdint>

#include "vondra/vondra.h"

namespace vondra {

inline constexpr std::size_t kGpsRecordBytes = 60;

struct UtcTime {
  std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint16_t milliseconds = 0, microseconds = 0, nanoseconds = 0;
};

// Nanoseconds since 1970 as UTC calendar time; false when it cannot be converted.
bool NsToUtcTime(std::uint64_t ns, UtcTime& out);
// The time as log lines show it, "YYYYMMDDTHH:MM:SS.mmm.uuu.nnn", or the plain number when
// it cannot be converted; returns `text`.
const char* UtcText(std::uint64_t ns, char* text, std::size_t size);
// A 15-byte UTC time of the record, in nanoseconds since 1970.
std::uint64_t ParseGpsTime(const std::uint8_t* bytes);
// The six altitude bytes (the fifth is the decimal point), in millimetres; 0 for a
// form the record does not use.
std::int32_t DecodeAltitude(const std::uint8_t* bytes);
// Fills the UTC times, and unless the record says "no position" the longitude, latitude
// (millionths of a degree), altitude (mm) and satellite count. False when the record is
// not marked valid (nothing is written then).
bool ParseGpsRecord(FrameInfoV4& out, const std::uint8_t* record);

}  // namespace vondra
