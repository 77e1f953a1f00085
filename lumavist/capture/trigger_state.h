// The trigger state the live window reads and advances: one application-wide value that
// the camera pane's trigger group sets (mode, run, mix and the expected count) and the
// live window moves on as triggered frames arrive. What a counted frame becomes is the
// output mode "Auto"/"seqmode" (startup settings), which the output page keeps.
#pragma once

#include <cstdint>

namespace lumavist::capture {

enum class TriggerMode : std::int32_t { Video = 0, Software = 1, External = 2 };
enum class TriggerRun : std::int32_t { Idle = 0, Single = 1, Loop = 2, CaptureOnTrigger = 3, Counted = 4 };
// Where the triggers of a counted run come from (the status text's prefix).
enum class TriggerSource : std::int32_t { None = 0, Software = 1, Hardware = 2 };

// What the camera of the live session offers the trigger group, found when the session
// starts (all false until then): option 58 answered, trigger mix ("triggermix"), the
// sequencer (option 51), the exposure-active output (I/O control 47) and the UART (41).
struct TriggerCapabilities {
  bool option58 = false;
  bool mix = false;
  bool sequencer = false;
  bool exposureActive = false;
  bool uart = false;
  bool operator==(const TriggerCapabilities&) const = default;
};

struct TriggerState {
  TriggerCapabilities capabilities;
  TriggerMode mode = TriggerMode::Video;
  TriggerRun run = TriggerRun::Idle;
  bool mix = false;
  TriggerSource source = TriggerSource::None;
  std::uint32_t count = 0;     // frames a run expects (0: no count)
  std::uint32_t received = 0;  // frames the run has received

  bool Triggered() const { return mode != TriggerMode::Video; }
  // A counted run of software triggers (or with software triggers mixed in).
  bool SoftwareRunActive() const {
    return run == TriggerRun::Counted && (mode == TriggerMode::Software || mix);
  }
};

// A new camera frame: whether the live window counts it (a counted software run, or
// external mode while idle).
bool CountsLiveFrame(const TriggerState& s);

// What a triggered frame (arrived) or a trigger failure (camera event 7) asks for.
struct TriggerStep {
  bool statusText = false;  // rebuild the live status text
  bool retrigger = false;   // trigger the camera once more
  bool runEnded = false;    // the run went back to idle
};
TriggerStep OnTriggerFrame(TriggerState& s, bool arrived);

// Output modes of triggered frames ("Auto"/"seqmode"): 0 shown in the live window, 1 each
// captured as a still into a window of its own, 2 each saved to disk.
inline constexpr std::uint8_t kTriggerOutputLive = 0, kTriggerOutputWindow = 1, kTriggerOutputSave = 2;

// What the live window does with a frame it counted: with output mode 2 (the frame-ready
// hook saves it) or the RAW capture format only the status text follows; with mode 1 it
// captures the frame as a still; in mode 0 the frame stays in the live picture.
enum class CountedFrameUse { Shown, StatusText, CaptureStill };
CountedFrameUse UseOfCountedFrame(std::uint8_t outputMode, bool raw);

// Whether the frame-ready hook saves a triggered frame: a camera-library camera whose
// trigger counts the frame, with output mode 2 or the RAW capture format (RAW frames never
// open a window).
bool SavesTriggeredFrames(const TriggerState& s, bool cameraLibrary, std::uint8_t outputMode, bool raw);

// Back to free-running video: the live window closing, the camera gone, defaults loaded.
void ResetTrigger(TriggerState& s);

// Model flags of a camera that takes triggers, and of one that takes external triggers.
inline constexpr std::uint64_t kModelFlagTrigger = 0x180000, kModelFlagTriggerExternal = 0x100000;
// The trigger mode a camera-library session starts in: free-running, unless the service
// switch is on and the camera takes triggers; then the stored mode ("CameraTrigger" /
// "Trigger"), where a value outside 0..2 is free-running and external becomes software on
// a camera without external triggers.
TriggerMode StartTriggerMode(bool serviceMode, std::uint64_t modelFlags, std::int32_t stored);

}  // namespace lumavist::capture
