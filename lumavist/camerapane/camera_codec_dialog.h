// The codec group: the streams a network camera offers (its list, chosen by index) or the
// pixel formats of a quib or codec-capable his camera (chosen by four-character code), with
// Defaults.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "camerapane/option_dialog_base.h"

struct RavekCapability;

namespace lumavist::camerapane {

// The distinct codes of capability records, in the order they first appear.
std::vector<std::uint32_t> DistinctCodecs(const RavekCapability* records, std::int32_t count);
// A pixel format's entry: 0 is "RGB", any other code its four characters, lowest byte first.
wxString PixelCodecText(std::uint32_t code);
// A network camera's entry: the code's four bytes as a narrow string (ending at a zero byte).
wxString NetworkCodecText(std::uint32_t code);

class CCameraCodecDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdList = 1143, kIdDefaults = 1352;
  static constexpr std::int32_t kMaxNetworkCodecs = 64;
  explicit CCameraCodecDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERACODEC"; }
  wxString LayoutName() const override { return "LAYOUT_IDD_CAMERACODEC"; }
  const char* LayoutSuffix() const override { return ""; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  // Network parameter 24: the camera changed its stream by itself.
  void OnCameraParam(std::int64_t id, std::int64_t value) override;
  void OnSelection();
  void OnDefaults();
  // The codes behind the entries (kind 3), in list order.
  const std::vector<std::uint32_t>& Codes() const { return codes_; }

 private:
  bool Network() const;   // kind 2 with a camera object and codec support
  bool PixelCodecs() const;  // kind 3 with family flag 8 or 0x100
  std::vector<std::uint32_t> ReadPixelCodecs() const;
  HRESULT SetLiveCodec(std::int32_t codec) const;
  // Selects the entry of the code the live stream reports (none when it reports none).
  void SelectLiveCode();
  std::vector<std::uint32_t> codes_;
};

void RegisterCodecDialog(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
