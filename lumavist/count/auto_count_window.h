// The automatic count of an image view: a modeless window listing the view's count
// classes, where classes are added, deleted, switched on and off, renamed and recoloured,
// their options edited and whole class lists kept as presets. Every change counts again at
// once through the segmentation engine; the view draws the result and the result pane
// lists it. The classes belong to the view, so closing and reopening shows them again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <wx/dialog.h>

#include "view/count_classes.h"
#include "count/count_presets.h"
#include "ui/cell_editor.h"
#include "view/image_view_window.h"

class wxListCtrl;
class wxButton;
class wxCheckBox;
class wxTextCtrl;

namespace lumavist::ui {
class CColorButton;
class CMFCColorPopupMenuEx;
class IColorBarListener;
}  // namespace lumavist::ui

namespace lumavist::count {

class SegmentationEngine;
class CountMethodDialog;

// Command "&Auto..." of an image view.
inline constexpr int kCmdAutoCount = 31672;
// The Add menu: one command per method.
inline constexpr int kCmdAddRgb = 30255, kCmdAddHsv = 30254, kCmdAddCube = 30262, kCmdAddWatershed = 30256,
                     kCmdAddOtsuDark = 30257, kCmdAddOtsuBright = 30258;
// The 20 colours of the class list's colour pop-up (0x00BBGGRR).
inline constexpr std::array<std::uint32_t, 20> kClassPalette = {
    0x0000FF, 0x00FF00, 0xFF0000, 0x000080, 0xFFFF00, 0x008000, 0xFF00FF, 0x008080, 0x800000, 0x00FFFF,
    0x800080, 0x808000, 0xC0DCC0, 0xF0CAA6, 0x8080C0, 0x0080C0, 0x8000C0, 0x80C000, 0xFFC000, 0x00C0A8};

// Whether the command may run on `view`: no automatic count window yet and either a count
// running or an image of 24 bits or deep colour without a manual count attached.
bool CanStartAutoCount(view::ImageViewWindow& view);

// The label colour, object colour and area and perimeter limits of one class.
class CountOptionsDialog final : public wxDialog {
 public:
  CountOptionsDialog(wxWindow* parent, std::uint32_t objectColour, const CountOptions& options,
                     const settings::Profile* profile);
  // Reads the controls; on a limit that does not parse the focus goes to its edit, the
  // user is told and false comes back.
  bool ReadOptions();
  std::uint32_t ObjectColour() const { return objectColour_; }
  const CountOptions& Options() const { return options_; }
  wxCheckBox* AreaBox() const { return area_; }
  wxCheckBox* PerimeterBox() const { return perimeter_; }
  wxTextCtrl* Edit(int index) const { return edits_[static_cast<std::size_t>(index)]; }  // min/max area, min/max perimeter
  ui::CColorButton* LabelColourButton() const { return labelColour_; }
  ui::CColorButton* ObjectColourButton() const { return objectColourButton_; }
  // Options presets ("CountOption"/"preset"): saving reads the controls first.
  const std::vector<CountOptionsSave>& Presets() const { return presets_; }
  bool SavePreset(const std::u16string& name);
  void LoadPreset(std::size_t index);

 private:
  void ShowPresetMenu();
  void ShowOptions();
  void Changed();
  void OnOk(wxCommandEvent&);
  const settings::Profile* profile_;
  std::uint32_t objectColour_;
  CountOptions options_;
  ui::CColorButton* labelColour_ = nullptr;
  ui::CColorButton* objectColourButton_ = nullptr;
  wxCheckBox* area_ = nullptr;
  wxCheckBox* perimeter_ = nullptr;
  std::array<wxTextCtrl*, 4> edits_{};
  wxButton* preset_ = nullptr;
  std::vector<CountOptionsSave> presets_;
  bool showing_ = false;
};

class AutoCountWindow final : public wxDialog {
 public:
  // Attaches a new window to `view` and shows it; null when CanStartAutoCount refuses.
  static AutoCountWindow* Open(view::ImageViewWindow& view);
  ~AutoCountWindow() override;

  view::ImageViewWindow* View() const { return view_; }
  std::vector<CountAutoClass>& Classes() { return view_->Counting().classes; }
  // The change steps behind the list and the buttons; each counts again once (posted).
  void AddClass(std::int32_t method);
  void DeleteClass(std::int32_t index);
  void SetEnabled(std::int32_t index, bool on);
  void RenameClass(std::int32_t index, const wxString& name);
  // -1 gives the default colour (255 for objects, 65280 for labels).
  void SetObjectColour(std::int32_t index, std::int64_t colour);
  void SetLabelColour(std::int32_t index, std::int64_t colour);
  void SetOptions(std::int32_t index, std::uint32_t objectColour, const CountOptions& options);
  // The count run: the classes to the engine, the view and the result pane follow.
  void Recount();
  // Opens the method dialog of `method` for class `index` (-1: a new class); nothing while
  // one is open. Edit opens the selected class's.
  CountMethodDialog* OpenMethodDialog(std::int32_t method, std::int32_t index);
  void EditSelected();
  CountMethodDialog* MethodDialog() const { return methodDialog_; }
  // A method dialog closes: accepted, its class is added (index -1) or replaces class
  // `index` (enabled again) and the count runs; cancelled, its preview goes.
  void MethodDialogDone(bool accepted, std::int32_t index, const CountAutoClass& result);
  // Shows `preview` counted alone on the view, the list's classes untouched.
  void Preview(const CountAutoClass& preview);
  // "Management..." of the class-list presets; true when it ended with OK.
  bool ManagePresets();
  void ReloadPresets();
  std::int32_t RecountRuns() const { return runs_; }
  // Presets of whole class lists; only presets of the image's bit count are offered.
  const std::vector<CountAutoSave>& Presets() const { return presets_; }
  bool SavePreset(const wxString& name);
  void LoadPreset(std::size_t index);
  std::vector<std::size_t> OfferedPresets() const;
  wxListCtrl* List() const { return list_; }
  wxButton* DeleteButton() const { return delete_; }
  wxButton* OptionsButton() const { return options_; }
  // The selected row, or -1.
  std::int32_t Selected() const;
  // Clicks on the list as a person makes them (row, column, x inside the cell).
  void ClickCell(long row, long column, int xInCell);
  wxTextCtrl* NameEditor() const { return nameEdit_.Control(); }
  void EndNameEdit(bool commit);
  ui::CMFCColorPopupMenuEx* ColourPopup() const { return colourPopup_; }

 private:
  explicit AutoCountWindow(view::ImageViewWindow& view);
  void Fill();
  // Lets go of the view: the method dialog closes, the view's hooks are cleared.
  void ReleaseView();
  void RefreshRow(std::int32_t index);
  void UpdateButtons();
  void PostRecount();
  void RunModal(const std::function<void()>& run);
  void ShowAddMenu();
  void ShowPresetMenu();
  void OpenOptions();
  void OnListClick(wxMouseEvent& event);
  void StartNameEdit(long row);
  void ShowColourPopup(long row, long column);
  SegmentationEngine* Engine() const;
  // Hands the list's classes to the engine.
  void CountClasses(SegmentationEngine& engine);
  void AfterResultsChanged();
  settings::Profile* Profile() const;

  view::ImageViewWindow* view_;
  AppContext& context_;
  std::vector<CountAutoSave> presets_;
  wxListCtrl* list_ = nullptr;
  wxWindow* listArea_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* delete_ = nullptr;
  wxButton* edit_ = nullptr;
  wxButton* options_ = nullptr;
  wxButton* preset_ = nullptr;
  ui::CellEditor nameEdit_;
  long currentRow_ = -1;
  ui::CMFCColorPopupMenuEx* colourPopup_ = nullptr;
  std::shared_ptr<ui::IColorBarListener> colourListener_;
  std::int32_t runs_ = 0;
  CountMethodDialog* methodDialog_ = nullptr;
  bool previewing_ = false;
};

}  // namespace lumavist::count
