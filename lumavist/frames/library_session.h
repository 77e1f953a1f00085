// What the start of a camera-library live session asks of the camera beyond the picture:
// the trigger group's capabilities, the UART settings, the focus motor, the mains
// frequency of the astronomy edition and the model's stored trigger sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "capture/trigger_sequence.h"
#include "capture/trigger_state.h"
#include "vondra/vondra.h"

namespace lumavist::settings {
class Profile;
}

namespace lumavist::frames {

// The camera's answers the start needs (the frame fills them from the camera object).
struct LibraryCameraCalls {
  std::function<bool(std::uint32_t option)> optionAnswered;  // get_Option without a result: not E_NOTIMPL
  std::function<HRESULT(const char* name)> queryValue;
  std::function<bool(std::uint32_t type)> ioAnswered;        // IoControl(0, type, 0): not E_NOTIMPL
  std::function<HRESULT(int mode)> putHz;
  std::function<HRESULT(VondraFocusMotor*)> focusMotor;
};

// The serial port of the trigger's I/O lines: on/off, line mode, baud-rate index 0..4.
struct UartSettings {
  std::uint8_t enable = 0, lineMode = 0, baudIndex = 0;
  bool operator==(const UartSettings&) const = default;
};

struct LibrarySessionFacts {
  capture::TriggerCapabilities capabilities;
  std::optional<UartSettings> uart;                 // only with a UART
  std::optional<VondraFocusMotor> focusMotor;       // models with a focus motor (flag bit 37)
  std::optional<capture::TriggerSequence> sequence; // the model's one stored sequence
};

inline constexpr std::uint64_t kModelFlagFocusMotor = 0x2000000000ull;

// Asks the camera what the trigger group and the frame need, in the order of the start;
// the astronomy edition also switches the mains-frequency compensation off (mode 2).
// `modelName` names the stored sequence; `profile` may be null (defaults, no sequence).
LibrarySessionFacts StartLibrarySession(const LibraryCameraCalls& camera, const VondraModel& model,
                                        const std::u16string& modelName, bool astronomy,
                                        const settings::Profile* profile);

}  // namespace lumavist::frames
