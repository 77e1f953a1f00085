// The miscellaneous group of camera-library cameras (negative, low noise, low power, high
// full-well capacity, debayer method, tone mapping, tail light) in its microscope and
// astronomy forms; for network cameras only Negative and Defaults act.
#pragma once

#include <array>
#include <cstdint>

#include "camerapane/network_calls.h"
#include "camerapane/option_dialog_base.h"

namespace lumavist::camerapane {

inline constexpr std::uint32_t kOptionLowNoise = 56, kOptionLowPower = 102, kOptionHighFullwell = 85,
                               kOptionDebayer = 18, kOptionToneMapping = 10, kOptionTailLight = 106;
// Debayer entries and their option-18 values.
struct DebayerEntry {
  const char* key;
  std::int32_t value;
};
inline constexpr std::array<DebayerEntry, 4> kDebayerEntries = {
    {{"ids_bilinear", 0}, {"ids_ea", 4}, {"ids_vng", 1}, {"ids_ahd", 3}}};
// Tone-mapping entries 0, 1, 2 are the option-10 values 2 (logarithmic), 1 (polynomial), 0 (off).
constexpr std::int32_t ToneValueOfEntry(int entry) { return entry == 0 ? 2 : entry == 1 ? 1 : 0; }
constexpr int ToneEntryOfValue(std::int32_t v) { return v == 0 ? 2 : v == 1 ? 1 : 0; }

class CCameraMiscLibraryDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdNegative = 1351, kIdLowNoise = 1354, kIdLowPower = 1382, kIdFullwell = 1355,
                       kIdDebayer = 1147, kIdTone = 1143, kIdTailLight = 1152, kIdDefaults = 1352;
  CCameraMiscLibraryDlg(const CameraPaneContext& c, bool astronomy);
  wxString GetTemplateName() const override { return "IDD_CAMERAMISC"; }
  const char* LayoutSuffix() const override { return astronomy_ ? "ASTRO" : "MICRO"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnNegative();
  void OnLowNoise();
  void OnDefaults();
  bool Astronomy() const { return astronomy_; }

 private:
  const NetworkCameraCalls& Net() const;
  bool Colour() const { return Cam() && !(context_.ModelFlags() & 0x10); }
  void ReadLowPower();
  bool astronomy_;
};

void RegisterMiscDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
