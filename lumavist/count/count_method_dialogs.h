// The dialogs that make or edit one class of the automatic count, one per kind of method:
// Otsu and watershed (name, colour and options only), colour cube (boxes picked on the
// image) and the RGB or HSV range. Each previews its class on the view while it is open and
// hands the class back to the count window when it closes. Also the preset manager that
// the count dialogs share and the name question of their "Save...".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "count/count_presets.h"
#include "view/count_classes.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxSpinButton;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;
class wxWindow;

namespace lumavist::settings {
class Profile;
}
namespace lumavist::processing {
class LevelEditorPanel;
}

namespace lumavist::count {

class AutoCountWindow;

// ---------------------------------------------------------------------------------------
// Presets

// One kind of preset list as the manager edits it.
class PresetListEditor {
 public:
  virtual ~PresetListEditor() = default;
  virtual std::size_t Size() const = 0;
  virtual std::u16string Name(std::size_t index) const = 0;
  virtual void Rename(std::size_t index, std::u16string name) = 0;
  virtual void Remove(std::size_t index) = 0;
  virtual std::u16string_view Extension() const = 0;
  // The preset file of the whole list; empty for an empty list.
  virtual std::vector<std::uint8_t> FileBytes() const = 0;
  // Replaces the whole list on Ok.
  virtual AutoPresetFileResult ReadFile(std::span<const std::uint8_t> file) = 0;
  virtual bool Store(const settings::Profile* profile) const = 0;
};

template <class Save>
class PresetList final : public PresetListEditor {
 public:
  using ToBlob = std::vector<std::uint8_t> (*)(const std::vector<Save>&);
  using FromBlob = std::vector<Save> (*)(std::span<const std::uint8_t>);
  using StoreList = bool (*)(const settings::Profile*, const std::vector<Save>&);
  PresetList(std::vector<Save> list, std::u16string_view extension, ToBlob toBlob, FromBlob fromBlob, StoreList store)
      : list_(std::move(list)), extension_(extension), toBlob_(toBlob), fromBlob_(fromBlob), store_(store) {}
  const std::vector<Save>& List() const { return list_; }
  std::size_t Size() const override { return list_.size(); }
  std::u16string Name(std::size_t index) const override { return list_.at(index).name; }
  void Rename(std::size_t index, std::u16string name) override { list_.at(index).name = std::move(name); }
  void Remove(std::size_t index) override {
    if (index < list_.size()) list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  std::u16string_view Extension() const override { return extension_; }
  std::vector<std::uint8_t> FileBytes() const override {
    return list_.empty() ? std::vector<std::uint8_t>{} : PresetFileBytes(extension_, toBlob_(list_));
  }
  AutoPresetFileResult ReadFile(std::span<const std::uint8_t> file) override {
    std::span<const std::uint8_t> blob;
    if (const AutoPresetFileResult r = PresetFileBlob(file, extension_, blob); r != AutoPresetFileResult::Ok) return r;
    std::vector<Save> read = fromBlob_(blob);
    if (read.empty()) return AutoPresetFileResult::BadFormat;
    list_ = std::move(read);
    return AutoPresetFileResult::Ok;
  }
  bool Store(const settings::Profile* profile) const override { return store_(profile, list_); }

 private:
  std::vector<Save> list_;
  std::u16string_view extension_;
  ToBlob toBlob_;
  FromBlob fromBlob_;
  StoreList store_;
};

// "Management...": renames, removes, imports and exports presets on a copy of a list; OK
// stores the copy in the profile, Cancel drops it.
class CountPresetManager final : public wxDialog {
 public:
  CountPresetManager(wxWindow* parent, PresetListEditor& list, const settings::Profile* profile);
  wxListCtrl* List() const { return list_; }
  // The steps behind the buttons; the file ones take the chosen path. Failures are told.
  void Rename(long index, const std::u16string& name);
  void Remove(long index);
  bool ImportFrom(const wxString& path);
  bool ExportTo(const wxString& path);
  void Accept();

 private:
  void Fill();
  void EnableButtons();
  PresetListEditor& presets_;
  const settings::Profile* profile_;
  wxListCtrl* list_ = nullptr;
};

// "Management..." of a Preset menu: the manager on the list stored in the profile, run
// through `runModal`; after OK `presets` is read again from the profile and true comes back.
template <class Save>
bool ManageStoredPresets(wxWindow* parent, const settings::Profile* profile, std::vector<Save>& presets,
                         std::u16string_view extension, void (*load)(const settings::Profile*, std::vector<Save>&),
                         typename PresetList<Save>::ToBlob toBlob, typename PresetList<Save>::FromBlob fromBlob,
                         typename PresetList<Save>::StoreList store,
                         const std::function<void(const std::function<void()>&)>& runModal) {
  std::vector<Save> stored;
  load(profile, stored);
  PresetList<Save> list(std::move(stored), extension, toBlob, fromBlob, store);
  CountPresetManager manager(parent, list, profile);
  int answer = wxID_CANCEL;
  runModal([&] { answer = manager.ShowModal(); });
  if (answer != wxID_OK) return false;
  presets.clear();
  load(profile, presets);
  return true;
}

// Asks for a preset name: trimmed, at most 63 characters, not empty and not the name of
// another preset (`previous`, the name it had, is allowed). nullopt when cancelled.
std::optional<std::u16string> AskCountPresetName(wxWindow* parent, const std::u16string& previous,
                                                 const std::vector<std::u16string>& existing);
// The same rule without asking.
std::optional<std::u16string> AcceptCountPresetName(const wxString& typed, const std::u16string& previous,
                                                    const std::vector<std::u16string>& existing);

// The Preset button's menu: "Save..." (31528), "Management..." (31561), then one load item
// per offered preset (31529 + its index). Returns the chosen id, or 0.
int PopUpPresetMenu(wxWindow* button, bool canSave, const std::vector<std::pair<std::size_t, std::u16string>>& offered);
inline constexpr int kCmdPresetSave = 31528, kCmdPresetManage = 31561, kCmdPresetLoad = 31529;

// ---------------------------------------------------------------------------------------
// Method dialogs

// What all three share: the class index (-1 for a new class), the category edit, the object
// colour and options (the options dialog), OK and Cancel, and the hand-back.
class CountMethodDialog : public wxDialog {
 public:
  ~CountMethodDialog() override;
  std::int32_t Index() const { return index_; }
  // The class as it would be handed back now.
  CountAutoClass Result() const;
  wxTextCtrl* CategoryEdit() const { return category_; }
  std::uint32_t ObjectColour() const { return colour_; }
  const CountOptions& Options() const { return options_; }
  void SetColourAndOptions(std::uint32_t colour, const CountOptions& options);
  // OK and Cancel as the buttons do them: the owner takes (or drops) the class, the window goes.
  void Accept();
  void Cancel();
  // The owner goes first: the view's hooks are let go, nothing is handed back.
  void ForgetOwner();
  virtual CountAutoParam Param() const = 0;

 protected:
  CountMethodDialog(AutoCountWindow& owner, const wxString& title, std::int32_t index, const CountAutoClass& start);
  // Builds the window: the method's own controls between the category and the buttons.
  void Finish(wxSizer* own);
  void Preview();
  settings::Profile* Profile() const;
  std::int32_t BitCount() const;
  virtual void OnAccepted() {}
  virtual void Closing() {}
  virtual void ShowPresetMenu() = 0;
  void RunModal(const std::function<void()>& run);
  // The Preset button's menu with `offered` as the loads: "Save..." asks a name (not one of
  // `names`, the whole list's) and hands it to `save`.
  void RunPresetMenu(const std::vector<std::pair<std::size_t, std::u16string>>& offered,
                     const std::vector<std::u16string>& names, const std::function<void(const std::u16string&)>& save,
                     const std::function<void()>& manage, const std::function<void(std::size_t)>& load);
  AutoCountWindow* owner_;
  wxButton* ok_ = nullptr;
  wxButton* preset_ = nullptr;

 private:
  void Done(bool accepted);
  void OpenOptions();
  std::int32_t index_;
  std::int32_t method_;
  wxTextCtrl* category_ = nullptr;
  std::uint32_t colour_;
  CountOptions options_;
  bool done_ = false;
};

// Watershed, Otsu dark and Otsu bright: the library finds the thresholds.
class CountOtsuDialog final : public CountMethodDialog {
 public:
  CountOtsuDialog(AutoCountWindow& owner, std::int32_t method, std::int32_t index, const CountAutoClass& start);
  CountAutoParam Param() const override;
  const std::vector<CountOtsuSave>& Presets() const { return presets_; }
  bool SavePreset(const std::u16string& name);
  void LoadPreset(std::size_t index);
  void ManagePresets();

 private:
  void OnAccepted() override;
  void ShowPresetMenu() override;
  std::int32_t method_;
  std::vector<CountOtsuSave> presets_;
};

// Colours picked on the image, each widened by the tolerances into a box; in remove mode a
// pick adds a box whose colours are taken out.
class CountColourCubeDialog final : public CountMethodDialog {
 public:
  CountColourCubeDialog(AutoCountWindow& owner, std::int32_t index, const CountAutoClass& start);
  ~CountColourCubeDialog() override;
  CountAutoParam Param() const override;
  // A click on the image at this colour (red, green, blue in levels).
  void AddPickedColour(const std::array<std::int32_t, 3>& rgb);
  void ShowPixelColour(const std::array<std::int32_t, 3>& rgb);
  void SetRemoveMode(bool remove);
  // The pick's averaging: a square of 1, 3 or 5 pixels (0, 1, 2); remembered at once.
  void SetAveraging(int index);
  wxChoice* AveragingChoice() const { return averaging_; }
  // Reads the tolerance edits; an edit that does not read is told and keeps its value.
  bool ReadTolerances();
  const std::array<std::int32_t, 3>& Tolerances() const { return tolerance_; }
  const std::vector<CountCube>& Cubes() const { return cubes_; }
  wxStaticText* Readout() const { return readout_; }
  wxTextCtrl* ToleranceEdit(int channel) const { return toleranceEdits_[static_cast<std::size_t>(channel)]; }
  wxSpinButton* ToleranceSpin(int channel) const { return toleranceSpins_[static_cast<std::size_t>(channel)]; }
  wxToggleButton* PickButton(bool remove) const { return remove ? removePick_ : addPick_; }
  const std::vector<CountColorCubeSave>& Presets() const { return presets_; }
  std::vector<std::size_t> OfferedPresets() const;
  bool SavePreset(const std::u16string& name);
  void LoadPreset(std::size_t index);

 private:
  void OnAccepted() override;
  void Closing() override;
  void ShowPresetMenu() override;
  void UpdateOk();
  std::array<std::int32_t, 3> tolerance_{};
  std::vector<CountCube> cubes_;
  bool remove_ = false;
  std::vector<CountColorCubeSave> presets_;
  wxToggleButton* addPick_ = nullptr;
  wxToggleButton* removePick_ = nullptr;
  wxStaticText* readout_ = nullptr;
  wxStaticText* cubeCount_ = nullptr;
  wxChoice* averaging_ = nullptr;
  std::array<wxTextCtrl*, 3> toleranceEdits_{};
  std::array<wxSpinButton*, 3> toleranceSpins_{};
};

// A range per channel: red, green, blue, or hue, saturation, value; every change previews.
// The image's histogram of one channel (or all three) shows with the shown channel's low
// and high level as markers to drag, and the same two levels in number boxes with arrows
// below it.
class CountRangeDialog final : public CountMethodDialog {
 public:
  // `low` and `high` per channel in the dialog's order (blue, green, red; or hue,
  // saturation, value), in levels.
  CountRangeDialog(AutoCountWindow& owner, bool rgb, std::int32_t index, const CountAutoClass& start);
  ~CountRangeDialog() override;
  CountAutoParam Param() const override;
  // Sets one channel's bounds (each clamped to the level range; the smaller is the low).
  void SetRange(int channel, std::int32_t low, std::int32_t high);
  std::int32_t Low(int channel) const { return low_[static_cast<std::size_t>(channel)]; }
  std::int32_t High(int channel) const { return high_[static_cast<std::size_t>(channel)]; }
  // The shown channel's level boxes and their arrows. A typed level counts on Return (or at
  // OK); an arrow counts at once.
  wxTextCtrl* LevelEdit(bool high) const { return levelEdits_[high ? 1 : 0]; }
  wxSpinButton* LevelSpin(bool high) const { return levelSpins_[high ? 1 : 0]; }
  // Takes the level typed in the low or high box for the shown channel: cut to the level
  // range; past the other level the two trade places. A box that does not read is ignored.
  void ApplyLevelEdit(bool high);
  // The channel the histogram editor shows and moves (0..2); remembered per mode.
  void SetChannel(int channel);
  int Channel() const { return channel_; }
  void SetShowAll(bool all);
  // The count scale of the histogram: logarithmic or linear.
  void SetLogScale(bool log);
  processing::LevelEditorPanel& Editor() const { return *editor_; }
  // The histogram of a channel as the editor draws it: 256 bins (deeper levels share a bin).
  const std::vector<std::uint64_t>& Bins(int channel) const { return bins_[static_cast<std::size_t>(channel)]; }
  // The values under the pointer (a negative first value: off the picture).
  void ShowPixelValue(const std::array<std::int32_t, 3>& values);
  wxStaticText* Readout() const { return readout_; }
  const std::vector<CountHistogramSave>& Presets() const { return presets_; }
  // The presets saved on images of this bit count (at most the first 32 of the list).
  std::vector<std::size_t> OfferedPresets() const;
  bool SavePreset(const std::u16string& name);
  void LoadPreset(std::size_t index);
  // "Management..." on this mode's list; true after OK.
  bool ManagePresets();

 private:
  void OnAccepted() override;
  void Closing() override;
  void ShowPresetMenu() override;
  void FeedEditor();
  void EditorMoved();
  void ShowLevelsInEditor();
  void ShowLevelsInEdits();
  bool rgb_;
  std::int32_t levelMax_ = 255;
  std::int32_t scale_ = 1;
  std::array<std::int32_t, 3> low_{}, high_{};
  std::array<wxTextCtrl*, 2> levelEdits_{};
  std::array<wxSpinButton*, 2> levelSpins_{};
  std::array<std::vector<std::uint64_t>, 3> bins_;
  int channel_ = 0;
  bool showAll_ = true;
  processing::LevelEditorPanel* editor_ = nullptr;
  wxChoice* channelChoice_ = nullptr;
  wxChoice* scaleChoice_ = nullptr;
  wxCheckBox* showAllBox_ = nullptr;
  wxStaticText* readout_ = nullptr;
  std::vector<CountHistogramSave> presets_;
};

// The parameters of a range dialog's levels: channel 0 is blue (hue), 2 red (value); each
// pair is ordered.
CountAutoParam MakeRangeParam(bool rgb, const std::array<std::int32_t, 3>& low, const std::array<std::int32_t, 3>& high);

}  // namespace lumavist::count
