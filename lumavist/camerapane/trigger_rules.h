// The trigger group's rules apart from its window: the mode the camera is put in, the
// trigger sources of a model, which run buttons are usable, when a frame asks for the next
// software trigger, the time-out after which a lost trigger is sent again, and the count
// field's value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "capture/trigger_state.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

// Model flags that decide the trigger face.
inline constexpr std::uint64_t kModelTriggerSoftware = VONDRA_FLAG_TRIGGER_SOFTWARE,
                               kModelTriggerExternal = VONDRA_FLAG_TRIGGER_EXTERNAL,
                               kModelTriggerSingle = VONDRA_FLAG_TRIGGER_SINGLE,
                               kModelTriggerAny = kModelTriggerSoftware | kModelTriggerExternal | kModelTriggerSingle;
// The trigger counts of ICam::trigger: stop, and without end.
inline constexpr std::uint16_t kTriggerStop = 0, kTriggerEndless = 0xFFFF;
// I/O control types: the trigger source and the trigger count.
inline constexpr unsigned kIoTriggerSource = 14, kIoTriggerCount = 18;
// The trigger count of a run: 1 to 65534.
inline constexpr std::uint32_t kTriggerCountMin = 1, kTriggerCountMax = 65534;

// The value of the trigger option: 3 external with software triggers mixed in, else the mode.
std::int32_t CameraTriggerOption(capture::TriggerMode mode, bool mixSupported, bool mixOn);

// The translation keys of the trigger-source list, and its profile value ("IoSource" with
// I/O lines, else "Source").
std::vector<std::string_view> TriggerSourceKeys(std::uint32_t ioLines);
std::string_view TriggerSourceSetting(std::uint32_t ioLines);
// The stored index, clamped to the list.
int ClampTriggerSource(std::int32_t stored, std::uint32_t ioLines);
// The mode a source selects: with I/O lines item 5 is software, any other external; without,
// item 1 is external. A model without external triggers is always software.
capture::TriggerMode ModeOfSource(int index, std::uint32_t ioLines, std::uint64_t modelFlags);

// Whether Single, Loop and Multiple are usable; nullopt: a model without trigger flags
// leaves them as they are.
struct RunButtons {
  bool single = false, loop = false, multiple = false;
  friend bool operator==(const RunButtons&, const RunButtons&) = default;
};
std::optional<RunButtons> RunButtonsFor(const capture::TriggerState& s, std::uint64_t modelFlags);

// Whether an arrived frame (or a lost one) asks for the next software trigger.
bool ShouldRetrigger(capture::TriggerRun run, std::uint64_t modelFlags, std::int32_t sequenceMode,
                     bool loopTriggerSupported);

// The time-out of a software trigger on a single-trigger model: the larger of
// ⌊(⌊e × percent / 100⌋ + base × 1000) / 1000⌋ and ⌊e / 1000⌋ + extra (milliseconds; e in µs).
struct TriggerTimeout {
  std::uint32_t percent = 102, base = 4000, extra = 8000;
};
std::uint32_t TriggerTimeoutMs(std::uint32_t exposureUs, const TriggerTimeout& t);

// The count field: a number within 1..65534, or why not.
enum class CountEntry { Ok, Invalid, OutOfRange, Empty };
struct TriggerCountEntry {
  CountEntry status = CountEntry::Ok;
  std::uint32_t count = 0;
};
TriggerCountEntry ParseTriggerCount(const wxString& text);

}  // namespace lumavist::camerapane
