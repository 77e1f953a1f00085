/*
 * Turns engine events, trigger counts and grey statistics into plans and texts for the caller to
 * act on. No function here touches a window or the engine, and the batch record handed to
 * OnRecordingStopped is the only state changed.
 */
#include "frames/live_events.h"

namespace lumavist::frames {

CameraEventPlan PlanCameraEvent(std::int32_t cameraKind, std::intptr_t code, capture::TriggerMode mode) {
  CameraEventPlan plan;
  constexpr std::intptr_t kStreamEnded = -1, kNetworkPicture = 28;
  // Network cameras are settled here and return early, so the codes in the switch below never
  // apply to them: 0x81 from one only refreshes the parameter group.
  if (cameraKind == kCameraKindNetwork) {
    if (code == kStreamEnded) {
      plan.stop = true;
      plan.stopCode = 0;
    }
    plan.repaint = code == kNetworkPicture;
    plan.pane = PaneGroup::CameraParameter;
    return plan;
  }
  // A stream end outside the network branch does not set stop; it only ends the exposure
  // countdown, and that for a library camera alone.
  if (code == kStreamEnded) {
    plan.stopExposureCountdown = cameraKind == kCameraKindLibrary;
    return plan;
  }
  switch (code) {
    case 2: plan.pane = PaneGroup::ColourTemperature; break;
    case 6: plan.pane = PaneGroup::WhiteBalance; break;
    // In video mode no trigger is awaited, so the event leaves the plan empty.
    case 7: plan.triggerFailed = mode != capture::TriggerMode::Video; break;
    case 9: plan.pane = PaneGroup::FlatField; break;
    case 10: plan.pane = PaneGroup::DarkField; break;
    case 11: plan.pane = PaneGroup::FrameRate; break;
    case 12: plan.pane = PaneGroup::HistogramRange; break;
    case 15: plan.pane = PaneGroup::FixedPatternNoise; break;
    case 132: plan.pane = PaneGroup::CameraParameter; break;
    case 0x8001: plan.defaultsRestored = true; break;
    case 0x80:  // error
    case 0x81:  // disconnected
    case 0x82:  // no frame within the time-out
    case 0x85:  // no packet within the time-out
      // Other kinds leave with an empty plan. The event code itself becomes the stop code, unlike
      // the 0 of a network stream end.
      if (cameraKind == kCameraKindLibrary) {
        plan.stopTimeLapse = true;
        plan.stop = true;
        plan.stopCode = static_cast<std::int32_t>(code);
      }
      break;
    default:
      break;
  }
  return plan;
}

wxString TriggerStatusText(const capture::TriggerState& s, std::uint32_t counted, const TriggerTexts& t,
                           const wxString& rate, const wxString& frames) {
  if (!s.SoftwareRunActive()) return {};
  wxString prefix;
  if (s.source == capture::TriggerSource::Hardware)
    prefix = t.hardware + ": ";
  else if (s.source == capture::TriggerSource::Software)
    prefix = t.software + ": ";
  // Rate and frame texts appear together or not at all; one missing text drops both.
  if (rate.empty() || frames.empty()) return wxString::Format("%s%u/%u", prefix, counted, s.count);
  return wxString::Format("%s%u/%u; %s: %s; %s: %s", prefix, counted, s.count, t.rateLabel, rate, t.frameLabel, frames);
}

std::uint32_t OnRecordingStopped(BatchRecording& b, bool stopped, bool capturing) {
  if (!b.on || !stopped || capturing) return 0;
  // Counted before the comparison: with a total of 3, the first two stops return the delay and the
  // third switches the batch off.
  ++b.done;
  if (b.done >= b.total) {
    b.on = false;
    return 0;
  }
  return b.intervalSeconds * 1000u;
}

wxString GreyCalibrationText(const GreyTexts& t, std::uint64_t sum, double mean, double deviation, std::int32_t flags) {
  const auto total = static_cast<unsigned long long>(sum);
  // Only the two low bits choose the layout; the mean is shown in each one.
  switch (flags & 3) {
    case 3:
      return wxString::Format("%s (%s: %.1f; %s: %llu; %s: %.1f)", t.label, t.mean, mean, t.sum, total, t.deviation,
                              deviation);
    case 1: return wxString::Format("%s (%s: %.1f; %s: %llu)", t.label, t.mean, mean, t.sum, total);
    case 2: return wxString::Format("%s (%s: %.1f; %s: %.1f)", t.label, t.mean, mean, t.deviation, deviation);
    default: return wxString::Format("%s (%s: %.1f)", t.label, t.mean, mean);
  }
}

}  // namespace lumavist::frames
