// The colour composite dialog: open images of one size as channels (image variant) or
// frames captured one by one from a live window (live variant), each shown in its own
// colour or dye, with visibility, registration offsets and levels per channel or for the
// whole, best fit, export and presets. The finished composite goes to the main window
// through the notice, which shows it in an image window of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <wx/dialog.h>

#include "compose/colour_composite.h"
#include "compose/composite_presets.h"
#include "compose/composition.h"
#include "compose/dye_table.h"
#include "compose/live_composite.h"
#include "compose/select_colour_dialog.h"

struct RavekCapture;

class wxButton;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxMenu;
class wxRadioButton;
class wxSlider;
class wxStaticText;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::compose {

// One open image offered to the composite.
struct CompositeSource {
  wxString path;
  const image::PackedDib* image = nullptr;
  double resolution = 0;
};

// The live variant's source: the live window's capture, its picture size and its camera's
// exposure (read at each capture, replayed before the next one when the option is on).
struct LiveCompositeSetup {
  RavekCapture* capture = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool exposureSettings = false;
  // Fills what it could read (time and gain only with automatic exposure off); false on failure.
  std::function<bool(CameraExposure&)> readExposure;
  std::function<void(const CameraExposure&)> writeExposure;
};

// What the dialog needs of the program.
struct CompositeSetup {
  // Sends a notice with its code to the main window and returns once it is handled.
  std::function<void(CompositeNotice&, int code)> notify;
  const settings::Profile* profile = nullptr;
  std::filesystem::path dyeTableUser;
  std::filesystem::path dyeTableDefault;
};

class CDialogColorComposite final : public wxDialog {
 public:
  // Control and command ids.
  static constexpr int kSourceId = 1178, kSourcesDialogId = 1101, kAddId = 1175, kItemId = 1181, kDyeId = 1255,
                       kPresetId = 1092, kListId = 1185, kAllId = 1195, kSelectedId = 1200, kUpId = 1346,
                       kLeftId = 1225, kZeroId = 1205, kRightId = 1213, kDownId = 1350, kOffsetXId = 1228,
                       kOffsetYId = 1230, kBrightnessId = 1232, kContrastId = 1240, kGammaId = 1242,
                       kBrightnessTextId = 1237, kContrastTextId = 1245, kGammaTextId = 1308, kBestFitId = 1247,
                       kResetLevelsId = 1251;
  static constexpr int kCmdItemDelete = 31676, kCmdItemExport = 31675, kCmdItemReset = 31677;
  static constexpr int kCmdPresetManage = 31470, kCmdPresetSave = 31479, kCmdPresetFirst = 31481,
                       kCmdPresetExposure = 31668;
  static constexpr int kNoticeChanged = 0, kNoticeReset = 1, kNoticeExport = 2, kNoticeClosed = 3;
  // The live variant's item menu.
  static constexpr int kCmdDeleteItem = 31665, kCmdDeleteImage = 31664, kCmdDeleteAllItems = 31667,
                       kCmdDeleteAllImages = 31666;
  // The worker's message to its dialog (wParam kLiveRecomputed or kLiveBestFitDone).
  static constexpr int kMsgLiveComposite = 2024;

  // Opens the image variant over `sources` (their images stay owned by their windows):
  // the sources the composite accepts become channels offered for adding.
  static CDialogColorComposite* CreateWithImages(wxWindow* owner, CompositeSetup setup,
                                                 const std::vector<CompositeSource>& sources);
  // Opens the live variant over a live window's capture: the worker starts and the frame
  // hook is set; null when the picture has no size or the hook cannot be set.
  static CDialogColorComposite* CreateLive(wxWindow* owner, CompositeSetup setup, LiveCompositeSetup live);
  ~CDialogColorComposite() override;
  // The owner is told and the borrowed images are let go at once; the window goes later.
  bool Destroy() override;

  const ColourComposite& Composite() const { return live_ ? live_->Composite() : composite_; }
  bool IsLive() const { return live_ != nullptr; }
  RavekCapture* LiveCapture() const { return liveSetup_.capture; }
  // The live variant's engine (null for the image variant).
  LiveComposite* Live() const { return live_.get(); }
  bool ExposureOption() const { return exposureOption_; }
  const CompositePresets& Presets() const { return presets_; }
  bool ModeAll() const { return modeAll_; }
  // The channel the selected row shows; -1 when none.
  int SelectedChannel() const;
  // The tip of a row: its colour and, when known, its dye.
  wxString GetItemTip(long row) const;

  // The commands, as the controls run them; public so that tests drive them as a user would.
  void SelectSource(int comboIndex);
  // Add: `ask` answers the add-image form (colour, dye, background); by default the form runs.
  struct AddAnswer {
    std::uint32_t colour;
    wxString dyeName;
    bool background;
  };
  std::function<std::optional<AddAnswer>(const CompositeChannel&, bool backgroundAllowed)> askAdd;
  std::function<std::optional<ChosenDye>(const CompositeChannel&)> askDye;
  std::function<std::optional<wxString>(const wxString& initial)> askPresetName;
  void OnAdd();
  void OnDye();
  void SelectRow(int row);
  void SetMode(bool all);
  void Nudge(int id);
  void SetLevel(int sliderId, int level);
  void OnBestFit();
  void OnResetLevels();
  void ToggleVisible(int row);
  void OnItemCommand(int id);
  void OnPresetCommand(int id);
  // The preset menu as it drops down, and the item menu.
  std::unique_ptr<wxMenu> PresetMenu() const;
  std::unique_ptr<wxMenu> ItemMenu() const;
  void SavePreset();
  void LoadPreset(std::size_t index);
  void ManagePresets();
  // Live variant: the pending channel's colour becomes the tint; with the exposure option
  // on, its stored exposure goes to the camera.
  void SelectPendingChannel();
  // Live variant: the bitmap file a row's captured frame is dragged out as (empty for a
  // waiting channel, which does not drag).
  std::vector<std::uint8_t> DragData(long row) const;

 private:
  CDialogColorComposite(wxWindow* owner, CompositeSetup setup);
  void BuildControls();
  void FillLists();
  void UpdateControls();
  void Changed();
  void Recompute();
  std::vector<std::size_t> ListedChannels() const;
  std::vector<std::size_t> OfferedChannels() const;
  CompositeChannel* Selected();
  Levels& ActiveLevels();
  void UnlistChannel(CompositeChannel& channel);
  void OnSourceImages();
  void OnDestroyWindow();
  ColourComposite& C() { return live_ ? live_->Composite() : composite_; }
  const ColourComposite& C() const { return live_ ? live_->Composite() : composite_; }
  // Held while a live channel or level changes; empty for the image variant.
  std::unique_lock<std::mutex> LiveLock();
  void OnLiveMessage(int what);
  void FillLiveList();
  void StopLive();
  void OnLiveAdd();
  void OnLiveDye();
  void OnLiveItemCommand(int id);
  void ToggleExposureOption();
  wxString LiveItemTip(const CompositeChannel& c, const wxString& dye) const;
  void OnLiveBeginDrag(long row);
  wxBitmap SwatchBitmap(std::uint32_t colour) const;

  CompositeSetup setup_;
  ColourComposite composite_;
  CompositeNotice notice_;
  CompositePresets presets_;
  DyeNameMap dyeNames_;
  bool modeAll_ = false;
  int sourceIndex_ = 0;
  bool destroyed_ = false;
  bool liveFailureShown_ = false;  // a failed live recompute has been said
  std::unique_ptr<LiveComposite> live_;
  LiveCompositeSetup liveSetup_;
  bool exposureOption_ = true;

  wxChoice* source_ = nullptr;
  wxButton* sourcesDialog_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* item_ = nullptr;
  wxButton* dye_ = nullptr;
  wxButton* preset_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxRadioButton* all_ = nullptr;
  wxRadioButton* selected_ = nullptr;
  std::vector<wxButton*> nudges_;
  wxStaticText* offsetX_ = nullptr;
  wxStaticText* offsetY_ = nullptr;
  wxSlider* sliders_[3] = {};
  wxStaticText* levelTexts_[3] = {};
  wxButton* bestFit_ = nullptr;
  wxButton* resetLevels_ = nullptr;
};

}  // namespace lumavist::compose
