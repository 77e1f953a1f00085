// What a time-lapse run takes pictures of and where they go: the options the live window
// keeps, read from and written to the profile's "Auto" section, and the checks the
// time-lapse wizard makes on each step before it stores anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <wx/string.h>

#include "settings/profile.h"

namespace lumavist::autocapture {

inline constexpr std::int32_t kIntervalMin = 1, kIntervalMax = 86400;  // seconds
inline constexpr std::int32_t kCountMin = 1, kCountMax = 99999;
inline constexpr std::int32_t kQualityMin = 25, kQualityMax = 100;
inline constexpr std::int32_t kFrameRateMin = 1, kFrameRateMax = 30;
// A count that stands for "until stopped".
inline constexpr std::int32_t kNoLimit = 2147483647;

struct TimeLapseOptions {
  bool avi = false;         // one AVI file instead of single pictures
  bool mjpg = false;        // the AVI is MJPG-compressed
  bool sequence = false;    // counter names start at `sequenceNumber`
  bool captureAll = false;  // every camera frame instead of one per interval
  bool limit = true;        // stop after `count`
  std::int32_t interval = 6;
  std::int32_t count = 100;
  std::int32_t sequenceNumber = 1;  // during a run: the next number
  std::int32_t quality = 100;
  std::int32_t frameRate = 5;
  wxString path;  // the picture folder, or the AVI file
};

// The "Auto" values, each clamped to its range.
TimeLapseOptions ReadTimeLapseOptions(const settings::Profile& profile);

// Step 1's values as it stores them on Next: "Avi", "CaptureAll", "Limit", "Slot", "Times".
void WriteTimeLapseStep1(const settings::Profile& profile, const TimeLapseOptions& options);
// Step 3's values on Finish: "Mjpg", "Quality" (with MJPG only) and "FrameRate".
void WriteTimeLapseStep3(const settings::Profile& profile, const TimeLapseOptions& options);

// A value outside its range: the text key of the warning and the two bounds it names.
struct RangeWarning {
  const char* key = "ids_intminmax";
  std::int32_t low = 0, high = 0;
  bool operator==(const RangeWarning&) const = default;
};
// Step 1's check of the interval and then the count.
std::optional<RangeWarning> CheckIntervalAndCount(std::int32_t interval, std::int32_t count);

// An integer entry checked against a range.
enum class EntryCheck { Ok, NotInteger, OutOfRange };
// The whole trimmed text must be a decimal integer (an optional sign first).
EntryCheck CheckIntegerEntry(const wxString& text, std::int32_t low, std::int32_t high, std::int32_t* value);
// "ids_integerinvalid", "ids_outofrange", or null for Ok.
const char* EntryCheckKey(EntryCheck check);

// The AVI file of step 3: a name that does not end in ".avi" (any case) gets "avi",
// after a "." unless it already ends with one.
wxString WithAviExtension(const wxString& name);

// Step 3's file entry made a full path: trimmed, a relative entry taken against the
// section folder, the ".avi" rule applied. Empty when nothing usable is left.
std::optional<std::filesystem::path> ResolveAviEntry(const wxString& entry, const std::filesystem::path& sectionFolder);

}  // namespace lumavist::autocapture
