// The I/O line settings of a camera-library camera apart from their page: the lines a model
// offers, which controls a line's direction and output mode leave usable, the typed fields'
// checks, and the order in which Apply writes the settings through the camera's IoControl.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <wx/string.h>

namespace lumavist::triggersheet {

// IoControl types: odd types read, the next even type writes the same setting.
inline constexpr unsigned kIoDirections = 1, kIoGpioMode = 3, kIoInverter = 7, kIoActivation = 9, kIoDebounce = 11,
                          kIoTriggerDelay = 15, kIoCounterSource = 19, kIoCounterValue = 21, kIoCounterReset = 24,
                          kIoPwmSource = 29, kIoOutputMode = 31, kIoStrobeDelayMode = 33, kIoStrobeDelayTime = 35,
                          kIoStrobeDuration = 37, kIoUserValue = 39;
// Bits of the directions a line supports.
inline constexpr int kIoLineInput = 0x1, kIoLineOutput = 0x2;
// Upper ends of the typed fields (microseconds for the times).
inline constexpr std::uint32_t kDebounceMax = 20000, kTimeMax = 5000000, kCounterMin = 1, kCounterMax = 1023,
                               kUserValueMax = 7;
// Output modes that use the strobe settings, and the one that uses the user value.
inline constexpr int kOutputModeStrobe = 2, kOutputModeUser = 3, kOutputModeTimer = 5;

// The translation keys of the line list: the isolated input and output, GPIO0, and GPIO1
// only on a model with more than three lines. Empty without lines.
std::vector<std::string_view> IoLineKeys(std::uint32_t ioLineCount);

// A line's direction as the page shows it: GPIO Mode usable only for a line that goes both
// ways (then its read selection decides), else the one direction it has.
struct LineDirection {
  bool gpioEnabled = false;
  int gpioSelection = 0;  // 0 input, 1 output
  bool input = true;
  bool operator==(const LineDirection&) const = default;
};
LineDirection DirectionOfLine(int directionBits, int gpioModeRead);

// Which controls a line leaves usable: the input fields (activation, debouncer, trigger
// delay) for an input; the inverter for an output, the strobe fields for the strobe and timer
// output modes, the user value for the user output mode.
struct LineEnabling {
  bool inputFields = false, inverter = false, strobe = false, userValue = false;
  bool operator==(const LineEnabling&) const = default;
};
LineEnabling EnablingOfLine(bool input, int outputMode);

// A typed field: empty (nothing is written for it), a number within its range, not a number
// (characters after it), or above (or below) its range.
enum class FieldStatus { Empty, Ok, NotNumber, OutOfRange };
struct FieldValue {
  FieldStatus status = FieldStatus::Empty;
  std::uint32_t value = 0;
  bool operator==(const FieldValue&) const = default;
};
FieldValue ParseDialogUInt(const wxString& text, std::uint32_t maximum, std::uint32_t minimum = 0);

// The page's state when Apply is pressed.
struct IoPageValues {
  unsigned line = 0;
  int directionBits = 0;  // type 1 read on the line at Apply
  int gpioMode = 0, activation = 0, inverter = 0, outputMode = 0, strobeDelayMode = 0, pwmSource = 0,
      counterSource = 0;
  wxString debounce, triggerDelay, strobeDuration, strobeDelayTime, userValue, counterValue;
};
// Fields that can stop an Apply.
enum class IoField { None, Debounce, TriggerDelay, StrobeDuration, StrobeDelayTime, UserValue, CounterValue };
struct IoWrite {
  unsigned line = 0, type = 0;
  int value = 0;
  bool operator==(const IoWrite&) const = default;
};
// The writes of one Apply in order. A faulty field ends the list there: the writes before it
// are made, the page shows the fault ("ids_inputv" or "ids_outofrange") on that field.
struct IoApplyPlan {
  std::vector<IoWrite> writes;
  IoField fault = IoField::None;
  FieldStatus faultStatus = FieldStatus::Ok;
};
IoApplyPlan PlanIoApply(const IoPageValues& v);

}  // namespace lumavist::triggersheet
