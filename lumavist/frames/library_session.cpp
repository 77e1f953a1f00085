/*
 * Collects what a new session needs to know about its camera, asking through callbacks that may
 * each be missing. The I/O questions are put only when the model has I/O lines and the trigger
 * flag, and the UART settings are read only after the camera has answered for a UART. The stored
 * sequence depends on the trigger flag, the profile and the model name, not on the I/O count.
 */
#include "frames/library_session.h"

#include <algorithm>

#include <wx/string.h>

#include "platform/utf16.h"
#include "platform/wintypes.h"
#include "settings/profile.h"

namespace lumavist::frames {

LibrarySessionFacts StartLibrarySession(const LibraryCameraCalls& camera, const VondraModel& model,
                                        const std::u16string& modelName, bool astronomy,
                                        const settings::Profile* profile) {
  LibrarySessionFacts facts;
  // Calling an empty std::function throws, so a missing callback counts as a no.
  const auto answered = [](const std::function<bool(std::uint32_t)>& f, std::uint32_t v) { return f && f(v); };
  facts.capabilities.option58 = answered(camera.optionAnswered, 58);
  const bool triggers = (model.flags & capture::kModelFlagTrigger) != 0;
  if (model.ioCtrol > 0 && triggers) {
    facts.capabilities.mix = camera.queryValue && camera.queryValue("triggermix") != 0;
    facts.capabilities.sequencer = answered(camera.optionAnswered, 51);
    facts.capabilities.exposureActive = answered(camera.ioAnswered, 47);
    facts.capabilities.uart = answered(camera.ioAnswered, 41);
    if (facts.capabilities.uart) {
      const auto setting = [profile](const char* name) { return profile ? profile->GetInt("Settings", name, 0) : 0; };
      UartSettings uart;
      uart.enable = static_cast<std::uint8_t>(setting("UartEnable"));
      // Clamped before the narrowing cast: a stored -1 becomes 0 and a 9 becomes 4, where the cast
      // alone would turn -1 into 255.
      uart.baudIndex = static_cast<std::uint8_t>(std::clamp(setting("UartBaudrate"), 0, 4));
      uart.lineMode = static_cast<std::uint8_t>(setting("UartLinemode"));
      facts.uart = uart;
    }
  }
  if (astronomy && camera.putHz) camera.putHz(2);
  if ((model.flags & kModelFlagFocusMotor) && camera.focusMotor) {
    VondraFocusMotor motor{};
    if (SUCCEEDED(camera.focusMotor(&motor))) facts.focusMotor = motor;
  }
  // The sequence stored for this model, when it holds exactly one.
  if (triggers && profile && !modelName.empty()) {
    const std::optional<std::vector<std::uint8_t>> blob =
        profile->GetBinary("Sequencer", wxString::FromUTF8(platform::Utf16ToUtf8(modelName)));
    if (blob && blob->size() > 32) {
      std::vector<capture::TriggerSequence> stored = capture::ReadSequenceBlob(*blob);
      if (stored.size() == 1) facts.sequence = std::move(stored.front());
    }
  }
  return facts;
}

}  // namespace lumavist::frames
