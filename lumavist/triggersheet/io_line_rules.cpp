#include "triggersheet/io_line_rules.h"

#include <limits>

namespace lumavist::triggersheet {

std::vector<std::string_view> IoLineKeys(std::uint32_t ioLineCount) {
  if (ioLineCount == 0) return {};
  std::vector<std::string_view> keys = {"ids_ioctrlii", "ids_ioctrlio", "ids_ioctrlg0"};
  if (ioLineCount > 3) keys.push_back("ids_ioctrlg1");
  return keys;
}

LineDirection DirectionOfLine(int directionBits, int gpioModeRead) {
  LineDirection d;
  if ((directionBits & kIoLineInput) && (directionBits & kIoLineOutput)) {
    d.gpioEnabled = true;
    d.gpioSelection = gpioModeRead != 0 ? 1 : 0;
    d.input = d.gpioSelection == 0;
  } else {
    d.gpioSelection = (directionBits & kIoLineInput) ? 0 : 1;
    d.input = (directionBits & kIoLineInput) != 0;
  }
  return d;
}

LineEnabling EnablingOfLine(bool input, int outputMode) {
  LineEnabling e;
  if (input) {
    e.inputFields = true;
    return e;
  }
  e.inverter = true;
  e.strobe = outputMode == kOutputModeStrobe || outputMode == kOutputModeTimer;
  e.userValue = outputMode == kOutputModeUser;
  return e;
}

FieldValue ParseDialogUInt(const wxString& text, std::uint32_t maximum, std::uint32_t minimum) {
  const wxString t = wxString(text).Trim(true).Trim(false);
  if (t.empty()) return {};
  std::uint64_t v = 0;
  std::size_t i = 0;
  for (; i < t.length() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + static_cast<std::uint64_t>(t[i].GetValue() - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) v = std::numeric_limits<std::uint32_t>::max() + 1ull;
  }
  if (i == 0 || i != t.length()) return {FieldStatus::NotNumber, 0};
  if (v > maximum || v < minimum) return {FieldStatus::OutOfRange, 0};
  return {FieldStatus::Ok, static_cast<std::uint32_t>(v)};
}

namespace {

// Adds the field's write; false (and the fault noted) when the field stops the Apply.
bool AddField(IoApplyPlan& plan, IoField field, const wxString& text, std::uint32_t maximum, std::uint32_t minimum,
              unsigned line, unsigned type) {
  const FieldValue f = ParseDialogUInt(text, maximum, minimum);
  if (f.status == FieldStatus::Empty) return true;
  if (f.status != FieldStatus::Ok) {
    plan.fault = field;
    plan.faultStatus = f.status;
    return false;
  }
  plan.writes.push_back({line, type, static_cast<int>(f.value)});
  return true;
}

}  // namespace

IoApplyPlan PlanIoApply(const IoPageValues& v) {
  IoApplyPlan plan;
  const unsigned L = v.line;
  bool output = false;
  if ((v.directionBits & kIoLineInput) && (v.directionBits & kIoLineOutput)) {
    plan.writes.push_back({L, kIoGpioMode + 1, v.gpioMode != 0 ? 1 : 0});
    output = v.gpioMode != 0;
  } else {
    output = (v.directionBits & kIoLineOutput) != 0;
  }
  if (!output) {
    plan.writes.push_back({L, kIoActivation + 1, v.activation});
    if (!AddField(plan, IoField::Debounce, v.debounce, kDebounceMax, 0, L, kIoDebounce + 1)) return plan;
    if (!AddField(plan, IoField::TriggerDelay, v.triggerDelay, kTimeMax, 0, L, kIoTriggerDelay + 1)) return plan;
  } else {
    plan.writes.push_back({L, kIoInverter + 1, v.inverter});
    plan.writes.push_back({L, kIoOutputMode + 1, v.outputMode});
    // The strobe and the user value are one setting of the camera: written on line 0.
    if (v.outputMode == kOutputModeStrobe || v.outputMode == kOutputModeTimer) {
      if (!AddField(plan, IoField::StrobeDuration, v.strobeDuration, kTimeMax, 0, 0, kIoStrobeDuration + 1))
        return plan;
      if (!AddField(plan, IoField::StrobeDelayTime, v.strobeDelayTime, kTimeMax, 0, 0, kIoStrobeDelayTime + 1))
        return plan;
      plan.writes.push_back({0, kIoStrobeDelayMode + 1, v.strobeDelayMode != 0 ? 1 : 0});
    } else if (v.outputMode == kOutputModeUser) {
      // As typed: the field holds one digit.
      if (!AddField(plan, IoField::UserValue, v.userValue, std::numeric_limits<std::uint32_t>::max(), 0, 0,
                    kIoUserValue + 1))
        return plan;
    }
  }
  if (!AddField(plan, IoField::CounterValue, v.counterValue, kCounterMax, kCounterMin, 0, kIoCounterValue + 1))
    return plan;
  plan.writes.push_back({L, kIoPwmSource + 1, v.pwmSource});
  plan.writes.push_back({L, kIoCounterSource + 1, v.counterSource});
  return plan;
}

}  // namespace lumavist::triggersheet
