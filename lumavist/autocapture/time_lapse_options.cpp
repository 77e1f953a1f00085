/*
 * Moves the time-lapse options between the profile and TimeLapseOptions, and checks what the user
 * typed. Reading forces the ranged numbers into their bounds, but writing stores them as given, so
 * a caller runs the checks before the Write functions. The functions keep no state and show no
 * messages: they hand back a text key, a warning or an empty result for the caller to act on.
 */
#include "autocapture/time_lapse_options.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace lumavist::autocapture {

namespace {
constexpr const char* kSection = "Auto";

// A stored quality of 10 comes back as 25. The low bound must not exceed the high one, or
// std::clamp is undefined.
std::int32_t ReadClamped(const settings::Profile& p, const char* name, std::int32_t def, std::int32_t low,
                         std::int32_t high) {
  return std::clamp(p.GetInt(kSection, name, def), low, high);
}
}  // namespace

TimeLapseOptions ReadTimeLapseOptions(const settings::Profile& p) {
  TimeLapseOptions o;
  o.avi = p.GetInt(kSection, "Avi", 0) != 0;
  o.mjpg = p.GetInt(kSection, "Mjpg", 0) != 0;
  o.sequence = p.GetInt(kSection, "SeqEnable", 0) != 0;
  o.captureAll = p.GetInt(kSection, "CaptureAll", 0) != 0;
  // A missing key means a limited run, so a new profile gives 100 pictures and not an endless
  // series.
  o.limit = p.GetInt(kSection, "Limit", 1) != 0;
  o.interval = ReadClamped(p, "Slot", 6, kIntervalMin, kIntervalMax);
  o.count = ReadClamped(p, "Times", 100, kCountMin, kCountMax);
  o.sequenceNumber = p.GetInt(kSection, "SeqStart", 1);
  o.quality = ReadClamped(p, "Quality", 100, kQualityMin, kQualityMax);
  o.frameRate = ReadClamped(p, "FrameRate", 5, kFrameRateMin, kFrameRateMax);
  o.path = p.GetString(kSection, "Path");
  return o;
}

void WriteTimeLapseStep1(const settings::Profile& p, const TimeLapseOptions& o) {
  p.WriteInt(kSection, "Avi", o.avi ? 1 : 0);
  p.WriteInt(kSection, "CaptureAll", o.captureAll ? 1 : 0);
  p.WriteInt(kSection, "Limit", o.limit ? 1 : 0);
  p.WriteInt(kSection, "Slot", static_cast<std::uint32_t>(o.interval));
  p.WriteInt(kSection, "Times", static_cast<std::uint32_t>(o.count));
}

void WriteTimeLapseStep3(const settings::Profile& p, const TimeLapseOptions& o) {
  p.WriteInt(kSection, "Mjpg", o.mjpg ? 1 : 0);
  // Without compression the quality was not checked: it is not stored.
  if (o.mjpg) p.WriteInt(kSection, "Quality", static_cast<std::uint32_t>(o.quality));
  p.WriteInt(kSection, "FrameRate", static_cast<std::uint32_t>(o.frameRate));
}

// Reports one problem at a time: with both values wrong, only the interval is named.
std::optional<RangeWarning> CheckIntervalAndCount(std::int32_t interval, std::int32_t count) {
  if (interval < kIntervalMin || interval > kIntervalMax) return RangeWarning{"ids_intminmax", kIntervalMin, kIntervalMax};
  if (count < kCountMin || count > kCountMax) return RangeWarning{"ids_intminmax", kCountMin, kCountMax};
  return std::nullopt;
}

// Writes to value only when the result is Ok, so the caller's number survives a refused entry.
EntryCheck CheckIntegerEntry(const wxString& text, std::int32_t low, std::int32_t high, std::int32_t* value) {
  const std::string s = text.Strip(wxString::both).utf8_string();
  if (s.empty()) return EntryCheck::NotInteger;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars accepts a minus but no plus, so the plus is skipped by hand.
  if (*first == '+') ++first;
  std::int64_t v = 0;
  const auto [end, error] = std::from_chars(first, last, v);
  // A number too long even for 64 bits is still an integer, so it counts as out of range.
  if (error == std::errc::result_out_of_range) return EntryCheck::OutOfRange;
  // Text left over, as in "12a", or a lone "+" is not an integer.
  if (error != std::errc() || end != last || first == last) return EntryCheck::NotInteger;
  if (v < low || v > high) return EntryCheck::OutOfRange;
  if (value) *value = static_cast<std::int32_t>(v);
  return EntryCheck::Ok;
}

const char* EntryCheckKey(EntryCheck check) {
  switch (check) {
    case EntryCheck::NotInteger:
      return "ids_integerinvalid";
    case EntryCheck::OutOfRange:
      return "ids_outofrange";
    case EntryCheck::Ok:
      break;
  }
  return nullptr;
}

wxString WithAviExtension(const wxString& name) {
  // Only the comparison is in lower case; "X.AVI" is returned unchanged.
  if (name.Lower().EndsWith(".avi")) return name;
  return name.EndsWith(".") ? name + "avi" : name + ".avi";
}

// For example, " night " with the section folder /data/auto gives /data/auto/night.avi.
std::optional<std::filesystem::path> ResolveAviEntry(const wxString& entry, const std::filesystem::path& sectionFolder) {
  const wxString trimmed = entry.Strip(wxString::both);
  if (trimmed.empty()) return std::nullopt;
  std::filesystem::path file(WithAviExtension(trimmed).utf8_string());
  if (file.is_relative()) {
    if (sectionFolder.empty()) return std::nullopt;
    file = sectionFolder / file;
  }
  file = file.lexically_normal();
  // A bare folder ("x/") has no file name left to write to.
  if (!file.has_filename() || file.filename() == ".avi") return std::nullopt;
  return file;
}

}  // namespace lumavist::autocapture
