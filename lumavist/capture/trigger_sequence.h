// Trigger sequences: the steps a triggered run walks through (exposure, gain, delay), and
// the tagged blob the profile keeps them in (the per-model current sequence under
// "Sequencer"/<model name>, the library under "Sequencer"/"save").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumavist::capture {

// One step, 12 bytes in the blob: exposure in microseconds, gain in the camera's own unit,
// delay in milliseconds. Exposure or gain 0: as the step before; delay 0: no wait.
struct SequenceStep {
  std::uint32_t exposure = 0;
  std::uint32_t gain = 0;
  std::uint32_t delay = 0;
  bool operator==(const SequenceStep&) const = default;
};

// A named list of steps (the current sequence has no name).
struct TriggerSequence {
  std::u16string name;
  std::vector<SequenceStep> steps;
  bool operator==(const TriggerSequence&) const = default;
};

// The trigger sequence of the live session: its kind (0 none, 1 stepped by the program, 2 run
// by the camera's sequencer; 0 at every session start) and its steps (the model's stored
// sequence at the start; step 0 stands for the camera's values when a run starts).
inline constexpr std::int32_t kSequenceNone = 0, kSequenceProgram = 1, kSequenceHardware = 2;
struct LiveTriggerSequence {
  std::int32_t mode = kSequenceNone;
  TriggerSequence current;
  const void* session = nullptr;  // the capture session the steps were loaded for
};

// The exposure (or gain) of step `index`: the nearest non-zero one at or before it, 0 when none.
std::uint32_t SequenceExposureAt(const std::vector<SequenceStep>& steps, std::size_t index);
std::uint32_t SequenceGainAt(const std::vector<SequenceStep>& steps, std::size_t index);
// The camera options that program the camera's sequencer with `steps` (option 52 the count,
// 0x1000000 + i the exposure and, with gain, 0x2000000 + i the gain of step i from 1 on).
struct SequencerOption {
  std::uint32_t option = 0;
  std::int32_t value = 0;
  bool operator==(const SequencerOption&) const = default;
};
std::vector<SequencerOption> SequencerProgram(const std::vector<SequenceStep>& steps, bool gain);

// Blob: 16-byte tag, MD5 of everything from byte 32 on, a u32 count, then per sequence a
// u32 name length (UTF-16 units), the UTF-16LE name, a u32 step count and its steps.
std::vector<std::uint8_t> WriteSequenceBlob(const std::vector<TriggerSequence>& sequences);
// Empty unless the blob is longer than 35 bytes and both tag and digest match. Otherwise as
// many sequences as the count says (at most as many as the bytes could hold): filled in order
// until a field would run past the end; those after it stay empty.
std::vector<TriggerSequence> ReadSequenceBlob(std::span<const std::uint8_t> blob);

}  // namespace lumavist::capture
