// The live stacking group: preview frames of the attached camera added up or averaged by
// the image-processing library's stacker while they arrive, and shown in place of the
// live picture; its options kept in the profile section "LiveStack".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <wx/timer.h>

#include "camerapane/camera_dialogs.h"
#include "camerapane/group_messages.h"
#include "ravek/ravek.h"

struct PixoranLiveStack;
class wxTextCtrl;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::camerapane {

// The stored options, clamped as they are read.
struct LiveStackOptions {
  std::int32_t number = 10;  // 1..99
  bool average = false;      // else additive
  bool deepSky = false;      // else planet
  bool align = true;
};
LiveStackOptions ReadLiveStackOptions(const settings::Profile* profile);

class CCameraLiveStackDlg final : public CCameraBaseDlg, public CameraMessageTarget {
 public:
  static constexpr int kIdEnable = 1059, kIdAlign = 1066, kIdNumber = 1039, kIdSpin = 1149, kIdAdditive = 1197,
                       kIdAverage = 1207, kIdPlanet = 1206, kIdDeepSky = 1029, kIdInput = 1138, kIdOutput = 1336,
                       kIdStatus = 1141;
  static constexpr unsigned kMsgStatusChanged = 1175;
  static constexpr int kTimerId = 1;

  explicit CCameraLiveStackDlg(const CameraPaneContext& context);
  ~CCameraLiveStackDlg() override;
  wxString GetTemplateName() const override { return "IDD_CAMERALIVESTACK"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnCameraMessage(unsigned msg, std::intptr_t wParam) override;

  // Enable as its click: on when off, off when on.
  void OnEnable();
  // The number edit's finished entry (also each spin step): applied while running.
  void ApplyNumber();
  // The 1 s timer's work: the two counters shown while running.
  void ShowCounters();
  bool Running() const { return stack_.load() != nullptr; }
  // The stacker while running (for its number), else null.
  PixoranLiveStack* Stacker() const { return stack_.load(); }
  std::int32_t FramesFed() const { return fed_.load(); }
  std::int32_t FramesStacked() const { return stacked_.load(); }

  // The engine's and the stacker's callbacks (their threads).
  static void OnPreviewFrame(void* context, const std::uint8_t* rows, std::int32_t width, std::int32_t height);
  static void OnStackEvent(void* context, std::int32_t width, std::int32_t height, std::int32_t frames,
                           std::int32_t status, const std::uint8_t* stacked);

 private:
  const settings::Profile* Profile() const;
  bool HasCamera() const { return context_.camera != nullptr; }
  bool Checked(int id) const;
  void Store(const char* key, std::uint32_t value) const;
  void SwitchOff();
  void UpdateControls();

  std::atomic<PixoranLiveStack*> stack_{nullptr};
  // Where stacked frames go back to the engine; the engine's hook and the stacker's thread
  // meet here, so it is filled and cleared under the lock the stacker calls it under.
  std::mutex sinkMutex_;
  RavekFrameSink sink_{nullptr, nullptr};
  RavekCapture* hookedCapture_ = nullptr;  // the capture the hook was set on
  std::atomic<const char*> statusKey_{nullptr};
  std::atomic<std::int32_t> fed_{0};
  std::atomic<std::int32_t> stacked_{0};
  wxTextCtrl* number_ = nullptr;
  wxTimer timer_;
};

void RegisterLiveStackDialog(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
