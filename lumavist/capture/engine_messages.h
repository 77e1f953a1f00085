// Window messages the capture engine posts to the program's windows, by start-record
// field. The main frame puts them into the record; the live window handles them.
#pragma once

#include <cstdint>

namespace lumavist::capture {

inline constexpr std::uint32_t kMsgEngineCameraEvent = 1128;
inline constexpr std::uint32_t kMsgEngineSizeChanged = 1131;
inline constexpr std::uint32_t kMsgEngineCaptureState = 1126;
inline constexpr std::uint32_t kMsgEngineDarkFieldProgress = 1127;
inline constexpr std::uint32_t kMsgEngineFlatFieldProgress = 1137;
inline constexpr std::uint32_t kMsgEngineFrameShown = 2124;
inline constexpr std::uint32_t kMsgEngineStillReady = 2125;
inline constexpr std::uint32_t kMsgEngineDeviceStatus = 2138;
inline constexpr std::uint32_t kMsgEngineDeviceListChanged = 1164;

}  // namespace lumavist::capture
