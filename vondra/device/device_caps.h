// The device's capability word: the 32 bits that `Cam::GetCaps` answers, one feature of
// the device each. Model flags say what a kind of camera offers; these say what the
// connected device (its firmware) can do.
#pragma once

#include <cstdint>

namespace vondra::device_cap {

inline constexpr std::uint32_t kReload = 1u << 0;             // resends the last triggered frame
inline constexpr std::uint32_t kTriggerMix = 1u << 1;         // external and software trigger together
inline constexpr std::uint32_t kForceSoftIsp = 1u << 2;       // the device's processor leaves tone to software
inline constexpr std::uint32_t kDeviceSharpening = 1u << 3;   // the device sharpens by itself
inline constexpr std::uint32_t kTailLight = 1u << 4;
inline constexpr std::uint32_t kDenoise = 1u << 5;
inline constexpr std::uint32_t kLoopTrigger = 1u << 6;
inline constexpr std::uint32_t kHwPercent = 1u << 7;          // exposure in the device: percent target, time and gain in one call
inline constexpr std::uint32_t kAntiShutter = 1u << 8;
inline constexpr std::uint32_t kDelay = 1u << 9;              // exposure and line delays
inline constexpr std::uint32_t kGlobalReset = 1u << 10;
inline constexpr std::uint32_t kSequencerPrecise = 1u << 11;  // sequencer times follow the precise frame rate
inline constexpr std::uint32_t kLowPower = 1u << 12;
inline constexpr std::uint32_t kReadout = 1u << 13;
inline constexpr std::uint32_t kHdrKb = 1u << 14;
inline constexpr std::uint32_t kHwFpnc = 1u << 15;
inline constexpr std::uint32_t kHwDefect = 1u << 16;          // defect correction in the device
inline constexpr std::uint32_t kIspRectangles = 1u << 17;     // the processor takes balance rectangles, black balance
inline constexpr std::uint32_t kExpoActiveMode = 1u << 18;
inline constexpr std::uint32_t kOemId = 1u << 19;
inline constexpr std::uint32_t kCds = 1u << 20;
inline constexpr std::uint32_t kIspCurve = 1u << 21;          // the processor applies the tone curve
inline constexpr std::uint32_t kZeroOffset = 1u << 22;
inline constexpr std::uint32_t kResetSeqTimestamp = 1u << 23;
inline constexpr std::uint32_t kTriggerCancel = 1u << 24;
inline constexpr std::uint32_t kMechanicalShutter = 1u << 25;  // also: dark fields only from flagged frames
inline constexpr std::uint32_t kUptime = 1u << 26;
inline constexpr std::uint32_t kBitRange = 1u << 27;
inline constexpr std::uint32_t kSequencer = 1u << 28;
inline constexpr std::uint32_t kUart = 1u << 29;
inline constexpr std::uint32_t kSeqTimestampMode = 1u << 30;
inline constexpr std::uint32_t kTimedTrigger = 1u << 31;

// Either time-stamp bit: the sequence time-stamp mode can be set.
inline constexpr std::uint32_t kSeqTimestamp = kResetSeqTimestamp | kSeqTimestampMode;

}  // namespace vondra::device_cap
