/*
 * Every function here is a plain decision over the arguments it is given and reaches neither the
 * camera nor a window. The source functions share one rule: a nonzero ioLines selects the
 * six-entry list and zero the two-entry one, so the list, its setting name, the clamp and the mode
 * mapping have to change together.
 */
#include "camerapane/trigger_rules.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace lumavist::camerapane {

using capture::TriggerMode;
using capture::TriggerRun;

std::int32_t CameraTriggerOption(TriggerMode mode, bool mixSupported, bool mixOn) {
  if (mode == TriggerMode::External) return mixSupported && mixOn ? 3 : 2;
  return static_cast<std::int32_t>(mode);
}

std::vector<std::string_view> TriggerSourceKeys(std::uint32_t ioLines) {
  if (ioLines != 0) return {"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1", "ids_ioctrlco", "ids_ioctrlpw", "ids_sw"};
  return {"ids_sw", "ids_extrigger"};
}

std::string_view TriggerSourceSetting(std::uint32_t ioLines) { return ioLines != 0 ? "IoSource" : "Source"; }

int ClampTriggerSource(std::int32_t stored, std::uint32_t ioLines) {
  // The bound comes from the list itself: 5 with I/O lines, 1 without. A stored 4 read back for a
  // model without lines becomes 1, the external entry.
  const int last = static_cast<int>(TriggerSourceKeys(ioLines).size()) - 1;
  return std::clamp(stored, 0, last);
}

TriggerMode ModeOfSource(int index, std::uint32_t ioLines, std::uint64_t modelFlags) {
  if (!(modelFlags & kModelTriggerExternal)) return TriggerMode::Software;
  // Index 5 is the position of "ids_sw" in TriggerSourceKeys; reordering that list breaks this
  // test.
  if (ioLines != 0) return index == 5 ? TriggerMode::Software : TriggerMode::External;
  return index == 1 ? TriggerMode::External : TriggerMode::Software;
}

std::optional<RunButtons> RunButtonsFor(const capture::TriggerState& s, std::uint64_t modelFlags) {
  if (s.mode == TriggerMode::Video) return RunButtons{};
  if ((modelFlags & kModelTriggerExternal) && s.mode == TriggerMode::External && !s.mix) return RunButtons{};
  if (!(modelFlags & (kModelTriggerSoftware | kModelTriggerExternal))) return std::nullopt;
  // A running run keeps only its own button (which then reads "Stop").
  const TriggerRun r = s.run;
  return RunButtons{r == TriggerRun::Idle || r == TriggerRun::Single, r == TriggerRun::Idle || r == TriggerRun::Loop,
                    r == TriggerRun::Idle || r == TriggerRun::Counted};
}

bool ShouldRetrigger(TriggerRun run, std::uint64_t modelFlags, std::int32_t sequenceMode, bool loopTriggerSupported) {
  // Without the single-trigger flag, StartMultiple has already sent the whole count, so another
  // trigger per frame would add unwanted ones.
  if (run == TriggerRun::Counted) return (modelFlags & kModelTriggerSingle) != 0 || sequenceMode == 1;
  if (loopTriggerSupported) return sequenceMode == 1;
  return true;
}

std::uint32_t TriggerTimeoutMs(std::uint32_t e, const TriggerTimeout& t) {
  // With the defaults and e = 100000, first is (102000 + 4000000) / 1000 = 4102 and second is 100
  // + 8000 = 8100, so 8100 wins. The 64-bit casts keep the product from wrapping.
  const std::uint64_t first =
      (static_cast<std::uint64_t>(e) * t.percent / 100 + static_cast<std::uint64_t>(t.base) * 1000) / 1000;
  const std::uint64_t second = static_cast<std::uint64_t>(e) / 1000 + t.extra;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(first, second), 0xFFFFFFFFu));
}

TriggerCountEntry ParseTriggerCount(const wxString& text) {
  const std::string s = text.ToStdString();
  if (s.empty()) return {CountEntry::Empty, 0};
  std::uint64_t value = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, value);
  // On overflow from_chars still moves ptr past the digits, so a huge number passes this test and
  // is reported as OutOfRange below; "12a" and "-5" stop here.
  if (ptr == s.data() || ptr != end) return {CountEntry::Invalid, 0};
  if (ec == std::errc::result_out_of_range || value < kTriggerCountMin || value > kTriggerCountMax)
    return {CountEntry::OutOfRange, 0};
  return {CountEntry::Ok, static_cast<std::uint32_t>(value)};
}

}  // namespace lumavist::camerapane
