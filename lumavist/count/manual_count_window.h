// The manual count of an image view: a modeless window listing the view's categories of
// marks with their colours, counts and shares, where categories are added, deleted, reset,
// renamed and recoloured, erase mode and numbering are switched, category lists are kept
// as presets, and the table or the marked image is exported. Clicks on the picture place
// or erase the marks (the view's mouse does that while a count is attached). The window
// takes the view's own categories over while it is open and hands them back when it
// closes, so the marks stay with the view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <wx/dialog.h>

#include "count/count_method_dialogs.h"
#include "count/manual_count_model.h"
#include "ui/cell_editor.h"
#include "view/image_view_window.h"

class wxListCtrl;
class wxListEvent;
class wxButton;
class wxCheckBox;
class wxToggleButton;
class wxTextCtrl;
class wxChoice;
class wxOwnerDrawnComboBox;

namespace lumavist::ui {
class CColorButton;
class CMFCColorPopupMenuEx;
class IColorBarListener;
}

namespace lumavist::count {

// Command "&Manual..." of an image view.
inline constexpr int kCmdManualCount = 30237;
// The Preset menu: Save..., Management... and one item per preset from kCmdLoadPreset.
inline constexpr int kCmdSavePreset = 31528, kCmdLoadPreset = 31529, kCmdManagePresets = 31561;
// The Export menu.
inline constexpr int kCmdExportExcel = 31562, kCmdExportClipboard = 31563, kCmdExportImage = 31589;

// Whether the command may run on `view`: an image, no automatic counting window and no
// manual count attached already.
bool CanStartManualCount(view::ImageViewWindow& view);

// What "Add..." asks: the name, colour, size and shape of a new category.
class ManualCountAddDialog final : public wxDialog {
 public:
  // The size and shape start from the profile ("CountManual"/"size" and "shape").
  ManualCountAddDialog(wxWindow* parent, std::uint32_t defaultColour, const settings::Profile* profile);
  // The category chosen; OK writes the size and shape back to the profile.
  view::CountCategory Category() const;
  wxTextCtrl* NameEdit() const { return name_; }
  ui::CColorButton* ColourButton() const { return colour_; }
  wxChoice* SizeBox() const { return size_; }
  wxOwnerDrawnComboBox* ShapeBox() const { return shape_; }

 private:
  void OnOk(wxCommandEvent&);
  const settings::Profile* profile_;
  wxTextCtrl* name_ = nullptr;
  ui::CColorButton* colour_ = nullptr;
  wxChoice* size_ = nullptr;
  wxOwnerDrawnComboBox* shape_ = nullptr;
};

// The presets stored in the profile ("CountManual"/"save"); empty when none.
CountManualPresets LoadManualPresets(const settings::Profile* profile);
// The list as the shared preset manager edits it (".cmpst" files).
PresetList<CountManualSaveV2> ManualPresetList(CountManualPresets presets);
// A preset name as typed: trimmed, cut to 63 characters; nullopt when it is empty or names
// another preset (case-sensitive; the preset's own previous name is allowed).
std::optional<wxString> AcceptPresetName(const wxString& typed, const wxString& previous,
                                         const CountManualPresets& presets);

class ManualCountWindow final : public wxDialog {
 public:
  // Attaches a new window to `view` and shows it; null when CanStartManualCount refuses.
  static ManualCountWindow* Open(view::ImageViewWindow& view);
  ~ManualCountWindow() override;

  view::ImageViewWindow* View() const { return view_; }
  const view::ManualCount& Count() const { return count_; }
  // A new category with the next default colour, the given size and shape; it becomes the
  // current one.
  void AddCategory(const wxString& name);
  void AddCategory(view::CountCategory category);
  // The current category (-1: none) takes the clicks; choosing one leaves erase mode.
  void SetCurrent(std::int32_t index);
  // Deletes the current category with its marks (none is current afterwards); Reset
  // removes the current category's marks.
  void DeleteCurrent();
  void ResetMarks();
  // Erase mode; turning it on leaves no current category.
  void SetEraseMode(bool on);
  void SetShowSequence(bool on);
  bool ShowSequence() const { return showSequence_; }
  // A trimmed name that is not empty and differs replaces the category's name.
  void RenameCategory(std::int32_t index, const wxString& name);
  // -1 gives the row's default colour.
  void SetCategoryColour(std::int32_t index, std::int64_t colour);
  wxListCtrl* List() const { return list_; }
  // The window of the list's rows: clicks arrive there, in its coordinates.
  wxWindow* ListArea() const { return listArea_; }
  wxTextCtrl* NameEdit() const { return nameEdit_.Control(); }
  // Hands the categories back to the view and lets it go (also when the view closes); the
  // remembered categories follow the list handed back.
  void ReturnMarksToView();
  // Moves the window to another view: the categories go back to their view and the other
  // view's come in.
  void SetView(view::ImageViewWindow& view);

  // Presets: saved under a name (nothing with 32 presets or no category), loaded in place
  // of the categories (their marks go).
  const CountManualPresets& Presets() const { return presets_; }
  bool SavePreset(const wxString& name);
  void LoadPreset(std::size_t index);
  void ReloadPresets();
  // Runs a command of the Preset or Export menu.
  void RunCommand(int id);
  // The open colour pop-up of the list, if any.
  ui::CMFCColorPopupMenuEx* ColourPopup() const { return colourPopup_; }
  // The category table as tab-separated text, as the clipboard gets it.
  wxString ClipboardText() const;
  // The category table as a new workbook at `path`; false (after saying why) when it cannot
  // be written.
  bool ExportWorkbook(const wxString& path);
  // A new image window with the picture and the marks burnt in, at a size scale and weight.
  view::ImageViewWindow* ExportImage(std::int32_t scalePercent, std::int32_t weight);

 private:
  explicit ManualCountWindow(view::ImageViewWindow& view);
  void Fill();
  void UpdateButtons();
  void TakeViewsCategories(view::ImageViewWindow& view);
  void OnViewDestroyed(wxWindowDestroyEvent& event);
  void OnListClick(wxMouseEvent& event);
  void StartNameEdit(long row);
  void EndNameEdit(bool commit);
  void ShowMenu(wxButton* button, bool presets);
  void RunModal(const std::function<void()>& run);
  settings::Profile* Profile() const;

  view::ImageViewWindow* view_;
  view::ManualCount count_;
  AppContext& context_;
  bool showSequence_ = false;
  CountManualPresets presets_;
  wxListCtrl* list_ = nullptr;
  wxWindow* listArea_ = nullptr;  // where the list's rows are drawn and clicked
  wxButton* delete_ = nullptr;
  wxButton* reset_ = nullptr;
  wxButton* export_ = nullptr;
  wxButton* preset_ = nullptr;
  wxToggleButton* erase_ = nullptr;
  wxCheckBox* sequence_ = nullptr;
  ui::CellEditor nameEdit_;
  long clickedNameRow_ = -1;
  // Hears the colour pop-up of the list: the view's count interaction pauses while its full
  // colour dialog runs, and the pop-up is forgotten when it closes.
  std::shared_ptr<ui::IColorBarListener> colourListener_;
  ui::CMFCColorPopupMenuEx* colourPopup_ = nullptr;
};

}  // namespace lumavist::count
