// The output page of the trigger options sheet: what becomes of a triggered picture (shown
// in the live window, captured into a window of its own, or saved to disk) and, for saving,
// the folder and naming with the counter's start.
#pragma once

#include <cstdint>
#include <filesystem>

#include <wx/panel.h>

namespace lumavist {
struct AppContext;
}
namespace lumavist::autocapture {
class NamingPanel;
}

class wxRadioButton;

namespace lumavist::triggersheet {

class COutputPage final : public wxPanel {
 public:
  static constexpr int kIdVideoWindow = 1638, kIdNewWindow = 1492, kIdSaveToDisk = 1495;

  // `raw`: the camera pane captures RAW (only saving then, in a RAW file type).
  COutputPage(wxWindow* parent, AppContext& context, bool raw);

  // The output mode (0 live window, 1 new window, 2 save to disk); with RAW the radios show
  // saving and the mode stays.
  std::uint8_t Mode() const { return mode_; }
  void SetMode(std::uint8_t mode);
  autocapture::NamingPanel* Naming() const { return naming_; }
  // OK: checks folder and prefix (false: its message shown, nothing stored), then stores the
  // output mode, the counter and, when saving, the folder and naming.
  bool Apply();
  bool IsModified() const { return modified_; }

 private:
  void UpdateEnabling();

  AppContext& context_;
  bool raw_;
  std::uint8_t mode_ = 0;
  autocapture::NamingPanel* naming_ = nullptr;
  std::filesystem::path sectionFolder_;
  bool modified_ = false;
};

}  // namespace lumavist::triggersheet
