/*
 * Runs the manual count window: it borrows a view's categories and marks, lets the user edit them
 * in a list, and hands them back when it closes or moves to another view. While it holds them, the
 * view reaches them through a pointer into this window and reports changes through callbacks. The
 * editing methods change the shared count and then call Fill, which rebuilds the list, the buttons
 * and the view's drawing. TakeViewsCategories and ReturnMarksToView form a pair: a view must be
 * returned before the next one is taken. Presets go through the profile, and exports go to a
 * workbook, the clipboard or a new image window.
 */
#include "count/manual_count_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include <wx/bmpbuttn.h>
#include <wx/utils.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/aui/tabmdi.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/odcombo.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "context/app_context.h"
#include "view/manual_count_marks.h"
#include "platform/atomic_file.h"
#include "image/clipboard_image.h"
#include "image/private_temp.h"
#include "office/new_workbook.h"
#include "platform/utf16.h"
#include "settings/profile.h"
#include "settings/text_rules.h"
#include "ui/color_picker.h"
#include "ui/colorref.h"
#include "ui/message_box.h"
#include "ui/name_dialogs.h"
#include "ui/ui_text.h"
#include "view/export_options_dialog.h"
#include "view/image_frame.h"
#include "view/render_overlays.h"

namespace lumavist::count {

namespace {
enum : int {
  kIdList = 1136,
  kIdAdd = 1092,
  kIdDelete = 1101,
  kIdReset = 1120,
  kIdErase = 1063,
  kIdSequence = 1059,
  kIdPreset = 1131,
  kIdExport = 1097,
  kIdAddName = 1039,
  kIdAddColour = 1071,
  kIdAddSize = 1143,
  kIdAddShape = 1639,
};
// The profile section that holds the last mark size and shape, the sequence switch and the preset
// blob.
constexpr char kSection[] = "CountManual";
// These values are the positions at which the constructor appends the list's columns; both must
// change together, since Fill and OnListClick address cells by them.
enum Column : int { kColCurrent = 0, kColName = 1, kColColour = 2, kColCount = 3, kColShare = 4 };

std::vector<wxColour> PaletteColours() {
  std::vector<wxColour> colours;
  for (const std::uint32_t c : kCountMarkPalette) colours.push_back(ui::ToWxColour(c));
  return colours;
}
std::string Utf8(const wxString& s) { return s.utf8_string(); }

// A new, unused file name for an exported workbook in the user's exports folder; the file
// outlives the run for the spreadsheet program that shows it.
std::optional<std::filesystem::path> NewWorkbookPath() { return image::CreateExportFile("ManualCount-", ".xlsx"); }

// Passes two events of the colour pop-up on to the count window: a full colour dialog opening or
// closing, and the pop-up going away. The chosen colour is ignored here because it arrives through
// the callback given to the pop-up itself.
class ColourPopupListener final : public ui::IColorBarListener {
 public:
  explicit ColourPopupListener(std::function<void(bool)> dialog, std::function<void()> gone)
      : dialog_(std::move(dialog)), gone_(std::move(gone)) {}
  void OnColorChosen(const wxColour&) override {}
  void OnColorBarDestroyed() override { gone_(); }
  void OnColorDialogShown(bool shown) override { dialog_(shown); }

 private:
  std::function<void(bool)> dialog_;
  std::function<void()> gone_;
};

// The shape box draws each item as its shape.
class ShapeCombo final : public wxOwnerDrawnComboBox {
 public:
  using wxOwnerDrawnComboBox::wxOwnerDrawnComboBox;
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override {
    // A negative item stands for no selection, which has no shape to draw.
    if (item < 0) return;
    const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
    const int gap = FromDIP(2);
    // A square of half the item height less the gap, centred vertically.
    const int s = std::max(2, (rect.height - gap) / 2);
    // With an 18-pixel row and a gap of 2, the side is (18 - 2) / 2 = 8 and the square starts (18
    // - 8) / 2 = 5 pixels below the row's top.
    const wxRect square(rect.x + gap, rect.y + (rect.height - s) / 2, s, s);
    const wxColour ink = wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT);
    DrawMarkShape(dc, static_cast<std::uint8_t>(item), square, ui::ToColorref(ink));
  }
  wxCoord OnMeasureItem(size_t) const override { return FromDIP(18); }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Add-category dialog

ManualCountAddDialog::ManualCountAddDialog(wxWindow* parent, std::uint32_t defaultColour,
                                           const settings::Profile* profile)
    : wxDialog(parent, wxID_ANY, "Add"), profile_(profile) {
  name_ = new wxTextCtrl(this, kIdAddName);
  colour_ = new ui::CColorButton(this, kIdAddColour, ui::ToWxColour(defaultColour));
  size_ = new wxChoice(this, kIdAddSize);
  for (const char* key : kSizeTextKeys) size_->Append(ui::UiText(key));
  shape_ = new ShapeCombo(this, kIdAddShape, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(90, -1)), 0, nullptr,
                          wxCB_READONLY);
  for (const char* name : kShapeNames) shape_->Append(name);
  // Sizes are stored from 1 but the box counts from 0, so the default 3 selects entry 2. Shapes
  // are stored as their index. Both are clamped below, because a stored value out of range would
  // select an entry that does not exist.
  const std::int32_t size = profile ? profile->GetInt(kSection, "size", 3) : 3;
  const std::int32_t shape = profile ? profile->GetInt(kSection, "shape", 0) : 0;
  size_->SetSelection(std::clamp<std::int32_t>(size, 1, 7) - 1);
  shape_->SetSelection(std::clamp<std::int32_t>(shape, 0, 6));

  auto* grid = new wxFlexGridSizer(2, FromDIP(wxSize(6, 6)));
  grid->AddGrowableCol(1);
  auto row = [&](const wxString& label, wxWindow* control) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
  };
  row(ui::UiText("ids_name"), name_);
  row(ui::UiText("ids_color"), colour_);
  row(ui::UiText("ids_lsize"), size_);
  row("Shape", shape_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 1, wxEXPAND | wxALL, FromDIP(8));
  sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, FromDIP(8));
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, &ManualCountAddDialog::OnOk, this, wxID_OK);
  // Typing starts in the name, not on a button.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
    e.Skip();
    name_->SetFocus();
  });
}

// Reads the controls into a category without marks. It can be called after the dialog has ended,
// as the count window does once ShowModal returns.
view::CountCategory ManualCountAddDialog::Category() const {
  view::CountCategory c;
  c.name = Utf8(settings::TrimBlanks(name_->GetValue()));
  // The automatic choice (where the button starts) means the proposed colour.
  const bool automatic = colour_->IsAutomatic() || !colour_->GetColor().IsOk();
  c.colour = ui::ToColorref(automatic ? colour_->GetAutomaticColor() : colour_->GetColor());
  // A box without a selection reports -1; the lower limit turns that into the first entry, size 1,
  // and keeps the cast to an unsigned byte from wrapping.
  c.markSize = static_cast<std::uint8_t>(std::max(size_->GetSelection(), 0) + 1);
  c.shape = static_cast<std::uint8_t>(std::max(shape_->GetSelection(), 0));
  return c;
}

// Remembers size and shape for the next category; name and colour are not stored, as the caller
// proposes a fresh colour each time. EndModal is valid just for a dialog shown modally, so
// otherwise the return code alone is set.
void ManualCountAddDialog::OnOk(wxCommandEvent&) {
  if (profile_) {
    const view::CountCategory c = Category();
    profile_->WriteInt(kSection, "size", c.markSize);
    profile_->WriteInt(kSection, "shape", c.shape);
  }
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
}

// ---------------------------------------------------------------------------------------
// Presets

CountManualPresets LoadManualPresets(const settings::Profile* profile) {
  if (!profile) return {};
  const std::optional<std::vector<std::uint8_t>> blob = profile->GetBinary(kSection, "save");
  // 32 bytes are the magic and the digest alone, so a value of that length or shorter holds no
  // presets and counts as none stored.
  if (!blob || blob->size() <= 32) return {};
  return CountManualPresetsFromBlob(*blob);
}

// Converts between the dialog's text and the UTF-16 names of the presets, and leaves the decision
// to AcceptCountPresetName. An empty result means that the name was not accepted.
std::optional<wxString> AcceptPresetName(const wxString& typed, const wxString& previous,
                                         const CountManualPresets& presets) {
  std::vector<std::u16string> names;
  for (const CountManualSaveV2& p : presets) names.push_back(p.name);
  const std::optional<std::u16string> name =
      AcceptCountPresetName(typed, platform::Utf8ToUtf16(Utf8(previous)), names);
  if (!name) return std::nullopt;
  return wxString::FromUTF8(platform::Utf16ToUtf8(*name));
}

namespace {
// Gives the loader the form that ManageStoredPresets is handed in RunCommand: the list is filled
// through a reference instead of being returned.
void LoadManualPresetsInto(const settings::Profile* profile, CountManualPresets& presets) {
  presets = LoadManualPresets(profile);
}

bool StoreManualPresets(const settings::Profile* profile, const CountManualPresets& presets) {
  // Without a profile the result is false and nothing is encoded.
  return profile && profile->WriteBinary(kSection, "save", CountManualPresetsToBlob(presets));
}

std::vector<std::u16string> PresetNames(const CountManualPresets& presets) {
  std::vector<std::u16string> names;
  for (const CountManualSaveV2& p : presets) names.push_back(p.name);
  return names;
}
}  // namespace

PresetList<CountManualSaveV2> ManualPresetList(CountManualPresets presets) {
  return PresetList<CountManualSaveV2>(std::move(presets), kManualPresetExtension, &CountManualPresetsToBlob,
                                       &CountManualPresetsFromBlob, &StoreManualPresets);
}

// ---------------------------------------------------------------------------------------
// The count window

bool CanStartManualCount(view::ImageViewWindow& view) {
  const view::ImageViewWindow::CountHooks& hooks = view.Counting();
  // The pointer is set while a count window holds this view's marks, so a second window cannot
  // take the same view.
  if (hooks.manual) return false;
  // A live view counts on its frames: the engine must be able to hand one out.
  if (view.IsLiveKind()) return view.LiveCapture() && ravek_can_grab(view.LiveCapture(), 0) != 0;
  return view.HasImage() && !hooks.dialogOpen;
}

// Returns null when the view cannot be counted. A window that is already open gives up its view
// before the new one is built, so two windows never hold borrowed marks together.
ManualCountWindow* ManualCountWindow::Open(view::ImageViewWindow& view) {
  if (!CanStartManualCount(view)) return nullptr;
  // The tool windows of every view close first, but those of a view whose count is in a
  // modal step of its own.
  view::CloseViewToolWindows(view.Context());
  // There is one count window at a time, whatever its view's state.
  if (auto* other = dynamic_cast<ManualCountWindow*>(view.Context().count.manualWindow)) {
    // The marks go back at once, because Destroy may delete the dialog later, from the idle loop.
    // The old destructor may then run when the new window is already registered, which is why it
    // compares the registered pointer with itself before clearing it.
    other->ReturnMarksToView();
    other->Destroy();
  }
  auto* window = new ManualCountWindow(view);
  window->CentreOnParent();
  window->Show();
  view.Refresh(false);
  return window;
}

ManualCountWindow::ManualCountWindow(view::ImageViewWindow& view)
    : wxDialog(wxGetTopLevelParent(&view), wxID_ANY, "Manual Count", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      view_(nullptr),
      context_(view.Context()) {
  showSequence_ = Profile() && Profile()->GetInt(kSection, "showSeq", 0) != 0;
  presets_ = LoadManualPresets(Profile());

  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, FromDIP(wxSize(420, 180)), wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->AppendColumn(ui::UiText("ids_current"), wxLIST_FORMAT_LEFT, FromDIP(50));
  // The name column takes what the others leave of the 420 units: 50 + 50 + 64 + 64 = 228, and 8
  // more stay free, which gives 184.
  list_->AppendColumn(ui::UiText("ids_type"), wxLIST_FORMAT_RIGHT, FromDIP(420 - 228 - 8));
  list_->AppendColumn(ui::UiText("ids_color"), wxLIST_FORMAT_RIGHT, FromDIP(50));
  list_->AppendColumn(ui::UiText("ids_count"), wxLIST_FORMAT_RIGHT, FromDIP(64));
  list_->AppendColumn(ui::UiText("ids_perct"), wxLIST_FORMAT_RIGHT, FromDIP(64));
  auto* add = new wxButton(this, kIdAdd, "Add...");
  delete_ = new wxButton(this, kIdDelete, "Delete");
  reset_ = new wxButton(this, kIdReset, "Reset");
  erase_ = new wxToggleButton(this, kIdErase, "Erase");
  sequence_ = new wxCheckBox(this, kIdSequence, "Show the sequence");
  sequence_->SetValue(showSequence_);
  preset_ = new wxButton(this, kIdPreset, wxString("Preset ") + wxString::FromUTF8("\u25BE"));
  export_ = new wxButton(this, kIdExport, wxString("Export ") + wxString::FromUTF8("\u25BE"));
  auto* close = new wxButton(this, wxID_CANCEL, "Close");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (wxWindow* b : std::initializer_list<wxWindow*>{add, delete_, reset_, erase_})
    buttons->Add(b, 0, wxRIGHT, FromDIP(4));
  auto* second = new wxBoxSizer(wxHORIZONTAL);
  second->Add(sequence_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
  second->AddStretchSpacer();
  for (wxWindow* b : std::initializer_list<wxWindow*>{preset_, export_}) second->Add(b, 0, wxRIGHT, FromDIP(4));
  second->Add(close);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(list_, 1, wxEXPAND | wxALL, FromDIP(6));
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(6));
  sizer->Add(second, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(6));
  SetSizerAndFit(sizer);

  add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The number of existing categories is the index of the new one, so the proposed colour is the
    // next in the palette.
    ManualCountAddDialog ask(this, DefaultMarkColour(count_.categories.size()), Profile());
    int answer = wxID_CANCEL;
    RunModal([&] { answer = ask.ShowModal(); });
    if (answer == wxID_OK) AddCategory(ask.Category());
  });
  delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteCurrent(); });
  reset_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetMarks(); });
  erase_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { SetEraseMode(e.IsChecked()); });
  sequence_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { SetShowSequence(e.IsChecked()); });
  preset_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowMenu(preset_, true); });
  export_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowMenu(export_, false); });
  // The generic list control takes its clicks in a child window of its own, which also
  // measures the hit tests and the cell rectangles.
  listArea_ = list_->GetMainWindowOfCompositeControl();
  if ((!listArea_ || listArea_ == list_) && !list_->GetChildren().empty()) listArea_ = list_->GetChildren().front();
  if (!listArea_) listArea_ = list_;
  listArea_->Bind(wxEVT_LEFT_DOWN, &ManualCountWindow::OnListClick, this);
  // A column starting to be resized ends the name edit.
  list_->Bind(wxEVT_LIST_COL_BEGIN_DRAG, [this](wxListEvent& e) {
    e.Skip();
    EndNameEdit(true);
  });
  list_->Bind(wxEVT_LIST_COL_BEGIN_DRAG, [this](wxListEvent& e) {
    EndNameEdit(true);
    e.Skip();
  });
  // Close and Esc end the window; the categories go back to the view.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
  // This comes after the controls are made, because it ends in Fill, which writes to the list and
  // the buttons.
  TakeViewsCategories(view);
  // The one count window follows the active view.
  context_.count.manualWindow = this;
  // Windows that are not image views are passed over, as are the view already held and a view
  // whose marks are already lent out.
  context_.count.viewActivated = [this](wxWindow* activated) {
    if (auto* v = dynamic_cast<view::ImageViewWindow*>(activated); v && v != view_ && !v->Counting().manual)
      SetView(*v);
  };
}

ManualCountWindow::~ManualCountWindow() {
  // A newer window may have registered itself by now; its registration and its activation callback
  // must stay.
  if (context_.count.manualWindow == this) {
    context_.count.manualWindow = nullptr;
    context_.count.viewActivated = nullptr;
  }
  // If the marks were returned earlier, or the view is gone, the view pointer is null and nothing
  // is handed back a second time.
  ReturnMarksToView();
}

settings::Profile* ManualCountWindow::Profile() const { return context_.profile.get(); }

void ManualCountWindow::RunModal(const std::function<void()>& run) {
  // The view's count interaction pauses while a modal step runs on its behalf.
  view::ImageViewWindow* v = view_;
  if (v) v->Counting().interaction = false;
  run();
  // The modal step runs its own event loop, in which the view can be destroyed or replaced. The
  // old pointer is therefore compared before use, and a view that is no longer held is not
  // touched.
  if (v && view_ == v) v->Counting().interaction = true;
}

// Lends a view's marks to this window and connects the callbacks. The window must hold no view at
// this point: its own count is empty then, so the swap leaves the view's store empty until the
// marks return.
void ManualCountWindow::TakeViewsCategories(view::ImageViewWindow& view) {
  view_ = &view;
  std::swap(count_, view.Counting().own);
  // A view without categories starts with those of the count handed back last, without their
  // marks. A view that has its own keeps them.
  if (count_.categories.empty())
    for (const RememberedCategory& r : context_.count.rememberedManual) {
      view::CountCategory c;
      c.name = r.name;
      c.colour = r.colour;
      c.markSize = r.size;
      c.shape = r.shape;
      count_.categories.push_back(std::move(c));
    }
  // Pulls an index past the end back to the last category: index 4 with three categories becomes
  // 2, and any index of 0 or more with an empty list becomes -1, meaning none.
  if (count_.category >= static_cast<std::int32_t>(count_.categories.size()))
    count_.category = static_cast<std::int32_t>(count_.categories.size()) - 1;
  // The view now works directly on this window's member, so the pointer has to be cleared before
  // the window is deleted; ReturnMarksToView does that.
  view.Counting().manual = &count_;
  // Lets the view have the list, percentages and buttons rebuilt after it has changed the marks.
  view.Counting().manualChanged = [this] { Fill(); };
  view.Counting().closeManual = [this] {
    ReturnMarksToView();
    Destroy();
  };
  context_.count.manualView = &view;
  view.Counting().showSequence = showSequence_;
  view.Bind(wxEVT_DESTROY, &ManualCountWindow::OnViewDestroyed, this);
  Fill();
}

void ManualCountWindow::OnViewDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  // Destroy events travel up from child windows too, so the sender is compared; a child of the
  // view going away must not end the count.
  if (event.GetEventObject() != view_) return;
  // The view goes: nothing is handed back, and the window goes with it.
  if (context_.count.manualView == view_) context_.count.manualView = nullptr;
  // Clearing the pointer before Destroy keeps the destructor from handing marks to a view that is
  // being torn down.
  view_ = nullptr;
  Destroy();
}

// Undoes TakeViewsCategories: remembers the categories, disconnects the view and swaps the marks
// back. A repeated call does nothing further, since the view pointer is null by then. The open
// name edit is committed first, so that a typed name reaches both the remembered list and the
// view.
void ManualCountWindow::ReturnMarksToView() {
  EndNameEdit(true);
  if (!view_) return;
  // The categories (without marks) are remembered for views that have none.
  context_.count.rememberedManual.clear();
  for (const view::CountCategory& c : count_.categories)
    context_.count.rememberedManual.push_back({c.name, c.colour, c.markSize, c.shape});
  view::ImageViewWindow& view = *view_;
  // The member is cleared early and the work goes on through the local reference, so a redraw
  // started from here on no longer regards the view as held.
  view_ = nullptr;
  view.Unbind(wxEVT_DESTROY, &ManualCountWindow::OnViewDestroyed, this);
  view.Counting().manual = nullptr;
  view.Counting().manualChanged = nullptr;
  view.Counting().showSequence = false;
  view.Counting().closeManual = nullptr;
  if (context_.count.manualView == &view) context_.count.manualView = nullptr;
  // The swap puts the edited marks into the view's store; whatever the store held comes over here
  // and is dropped, leaving an empty count for the next view.
  std::swap(count_, view.Counting().own);
  count_ = {};
  view.Refresh(false);
}

// Moves the window to another view. The current index and the erase mode belong to the window's
// state as the user sees it, so both are saved before the count is exchanged and put back
// afterwards.
void ManualCountWindow::SetView(view::ImageViewWindow& view) {
  if (&view == view_) return;
  const std::int32_t current = count_.category;
  const bool erase = count_.deleteMode;
  ReturnMarksToView();
  TakeViewsCategories(view);
  count_.deleteMode = erase;
  // The position is carried over, limited to the new list: index 4 becomes 2 in a view with three
  // categories. Without categories there is no current one.
  count_.category = count_.categories.empty()
                        ? -1
                        : std::min<std::int32_t>(current, static_cast<std::int32_t>(count_.categories.size()) - 1);
  Fill();
}

void ManualCountWindow::AddCategory(const wxString& name) {
  view::CountCategory c;
  c.name = Utf8(settings::TrimBlanks(name));
  // The colour is picked by the index the category is about to get, so this has to happen before
  // it is added.
  c.colour = DefaultMarkColour(count_.categories.size());
  c.markSize = 3;
  AddCategory(std::move(c));
}

// Both ways of adding end here. A new category starts without marks, whatever the caller passed,
// and becomes the current one.
void ManualCountWindow::AddCategory(view::CountCategory category) {
  category.marks.clear();
  count_.categories.push_back(std::move(category));
  count_.category = static_cast<std::int32_t>(count_.categories.size()) - 1;
  Fill();
}

void ManualCountWindow::SetCurrent(std::int32_t index) {
  // An index outside the list means no current category, which is how a second click on the
  // checked row switches it off.
  count_.category = index >= 0 && index < static_cast<std::int32_t>(count_.categories.size()) ? index : -1;
  // Marking and erasing exclude each other, so choosing a category ends the erase mode. Switching
  // the mode off does not call Fill, and the call below does the one rebuild.
  if (count_.category >= 0) SetEraseMode(false);
  Fill();
}

void ManualCountWindow::DeleteCurrent() {
  if (count_.category < 0 || count_.category >= static_cast<std::int32_t>(count_.categories.size())) return;
  count_.categories.erase(count_.categories.begin() + count_.category);
  // No neighbour moves up as current after a deletion, so the Delete button goes grey until
  // another category is chosen.
  count_.category = -1;
  Fill();
}

void ManualCountWindow::ResetMarks() {
  if (count_.category < 0 || count_.category >= static_cast<std::int32_t>(count_.categories.size())) return;
  // Empties the current category but keeps its name, colour, size and shape.
  count_.categories[static_cast<std::size_t>(count_.category)].marks.clear();
  Fill();
}

void ManualCountWindow::SetEraseMode(bool on) {
  count_.deleteMode = on;
  // Setting the value from code sends no toggle event, so this does not call back into the method;
  // the button follows when the mode is changed from elsewhere.
  if (erase_->GetValue() != on) erase_->SetValue(on);
  // Erasing leaves no category to add marks to, so the current one is dropped. When there was
  // none, the list looks the same and is not rebuilt.
  if (on && count_.category >= 0) {
    count_.category = -1;
    Fill();
  }
}

void ManualCountWindow::SetShowSequence(bool on) {
  // The choice is kept in the window as well as in the view, because it has to be applied again to
  // each view taken later and to the exported image.
  showSequence_ = on;
  if (sequence_->GetValue() != on) sequence_->SetValue(on);
  if (Profile()) Profile()->WriteInt(kSection, "showSeq", on ? 1 : 0);
  if (view_) {
    view_->Counting().showSequence = on;
    view_->Refresh(false);
  }
}

void ManualCountWindow::RenameCategory(std::int32_t index, const wxString& name) {
  if (index < 0 || index >= static_cast<std::int32_t>(count_.categories.size())) return;
  const std::string trimmed = Utf8(settings::TrimBlanks(name));
  view::CountCategory& c = count_.categories[static_cast<std::size_t>(index)];
  // An empty name leaves the old one in place, and an unchanged name saves a rebuild of the list.
  if (trimmed.empty() || trimmed == c.name) return;
  c.name = trimmed;
  Fill();
}

// A negative colour stands for the default of that position in the palette. The 64-bit parameter
// keeps this mark apart from every 32-bit colour value.
void ManualCountWindow::SetCategoryColour(std::int32_t index, std::int64_t colour) {
  if (index < 0 || index >= static_cast<std::int32_t>(count_.categories.size())) return;
  const std::uint32_t value =
      colour < 0 ? DefaultMarkColour(static_cast<std::size_t>(index)) : static_cast<std::uint32_t>(colour);
  view::CountCategory& c = count_.categories[static_cast<std::size_t>(index)];
  if (c.colour == value) return;
  c.colour = value;
  Fill();
}

void ManualCountWindow::UpdateButtons() {
  const bool current = count_.category >= 0 && count_.category < static_cast<std::int32_t>(count_.categories.size());
  delete_->Enable(current);
  reset_->Enable(current);
  export_->Enable(!count_.categories.empty());
}

// Rebuilds the list from the count, then sets the buttons and redraws the view. Changes to the
// count have to end here, since rows, shares, swatches and the check mark are not updated one by
// one.
void ManualCountWindow::Fill() {
  const CountTable table =
      BuildCountTable(count_.categories, Utf8(ui::UiText("ids_noname")), Utf8(ui::UiText("ids_total")));
  // Colour swatches for column 2, one image per category.
  const wxSize swatch(FromDIP(40), FromDIP(12));
  auto* images = new wxImageList(swatch.x, swatch.y, false, static_cast<int>(count_.categories.size()));
  for (const view::CountCategory& c : count_.categories) {
    wxBitmap b(swatch);
    {
      // The inner block ends the drawing context before the bitmap is added to the image list;
      // until then the bitmap is still selected into it.
      wxMemoryDC dc(b);
      dc.SetBackground(wxBrush(ui::ToWxColour(c.colour)));
      dc.Clear();
    }
    // Images are added in category order, so the category's index also serves as its image index
    // when the colour cells are set.
    images->Add(b);
  }
  // The list takes ownership of the image list and frees the one assigned before, so there is no
  // delete here.
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    // The check mark is plain text in the first column, and image -1 keeps the control from
    // drawing a swatch beside it.
    const long row = list_->InsertItem(static_cast<long>(i),
                                       static_cast<std::int32_t>(i) == count_.category ? wxString::FromUTF8("\u2611")
                                                                                      : wxString::FromUTF8("\u2610"),
                                       -1);
    list_->SetItem(row, kColName, wxString::FromUTF8(table.rows[i].name));
    list_->SetItem(row, kColColour, wxEmptyString, static_cast<int>(i));
    list_->SetItem(row, kColCount, table.rows[i].count);
    list_->SetItem(row, kColShare, table.rows[i].share);
  }
  // The total takes the row after the last category. Its index equals the number of categories, so
  // OnListClick treats a click on it as a click outside them.
  if (table.total) {
    const long row = list_->InsertItem(static_cast<long>(table.rows.size()), wxEmptyString, -1);
    list_->SetItem(row, kColName, wxString::FromUTF8(table.total->name));
    list_->SetItem(row, kColCount, table.total->count);
    list_->SetItem(row, kColShare, table.total->share);
  }
  UpdateButtons();
  if (view_) view_->Refresh(false);
}

// Works out the row and column under the mouse and acts by column: the check mark picks the
// category, the name opens an edit on the second click, and the colour opens the palette. Clicks
// handled here are not skipped, so the list's own handling does not follow; other clicks are
// passed on.
void ManualCountWindow::OnListClick(wxMouseEvent& event) {
  int flags = 0;
  long column = -1;
  const long row = list_->HitTest(event.GetPosition(), flags, &column);
  if (column < 0) {
    // The generic list finds only the row: the column follows from the widths.
    int x = event.GetPosition().x;
    // The column widths count from the left edge of the whole table, so a sideways scroll has to
    // be added to the mouse position first.
    list_->CalcUnscrolledPosition(x, 0, &x, nullptr);
    for (int c = 0, left = 0; c < list_->GetColumnCount(); ++c) {
      // Adds up the right edges until one lies beyond the mouse. With widths of 50, 184 and 50 the
      // edges are 50, 234 and 284, so x = 240 falls in column 2.
      left += list_->GetColumnWidth(c);
      if (x < left) {
        column = c;
        break;
      }
    }
  }
  if (row < 0 || row >= static_cast<long>(count_.categories.size())) {
    EndNameEdit(true);
    event.Skip();
    return;
  }
  const auto index = static_cast<std::int32_t>(row);
  switch (column) {
    case kColCurrent:
      EndNameEdit(true);
      // A click on the category that is already current clears the choice.
      SetCurrent(index == count_.category ? -1 : index);
      return;
    case kColName:
      if (nameEdit_.Control()) {
        // The commit renames the row kept in clickedNameRow_, so the edit has to close before that
        // row is changed below; otherwise the text would go to the newly clicked category. A click
        // on the row that was being edited just ends the edit.
        EndNameEdit(true);
        if (clickedNameRow_ == row) return;
      }
      // The first click on a name remembers the row and the next one on the same row opens the
      // edit, so a single click does not start typing by accident.
      if (clickedNameRow_ == row)
        StartNameEdit(row);
      else
        clickedNameRow_ = row;
      return;
    case kColColour: {
      EndNameEdit(true);
      // A click on the colour also remembers the row, so one following click on its name opens the
      // edit.
      clickedNameRow_ = row;
      // A second click on a colour cell closes the open pop-up.
      if (colourPopup_) {
        colourPopup_->Close();
        colourPopup_ = nullptr;
        return;
      }
      wxRect cell;
      list_->GetSubItemRect(row, kColColour, cell);
      ui::ColorBarOptions options;
      options.colours = PaletteColours();
      options.columns = 10;
      options.automatic = true;
      options.automaticText = ui::UiText("ids_default");
      options.automaticColour = ui::ToWxColour(DefaultMarkColour(static_cast<std::size_t>(index)));
      options.other = true;
      options.otherText = ui::UiText("ids_colorbuttonother");
      options.current = ui::ToWxColour(count_.categories[static_cast<std::size_t>(index)].colour);
      // The listener is made once and shared by later pop-ups. It captures the window but no row,
      // so it stays valid for whichever category is clicked next.
      if (!colourListener_)
        colourListener_ = std::make_shared<ColourPopupListener>(
            [this](bool shown) {
              // The view's count interaction stops while the full colour dialog is open and
              // resumes when it closes.
              if (view_) view_->Counting().interaction = !shown;
            },
            [this] { colourPopup_ = nullptr; });
      colourPopup_ = new ui::CMFCColorPopupMenuEx(
          list_, options, colourListener_, [this, index](const wxColour& c, bool automatic) {
            // The row's index is captured when the pop-up opens. The automatic entry is passed on
            // as -1, which SetCategoryColour turns into the default for that index.
            SetCategoryColour(index, automatic ? -1 : static_cast<std::int64_t>(ui::ToColorref(c)));
          });
      colourPopup_->SetDismissHandler([this] { colourPopup_ = nullptr; });
      colourPopup_->ShowAt(list_->ClientToScreen(cell.GetBottomLeft()));
      return;
    }
    // The count and share columns land here, as does a click to the right of the last column,
    // where no column was found.
    default:
      EndNameEdit(true);
      event.Skip();
  }
}

void ManualCountWindow::StartNameEdit(long row) {
  nameEdit_.Open(
      listArea_, list_, row, kColName, wxString::FromUTF8(count_.categories[static_cast<std::size_t>(row)].name),
      [this](bool commit, const wxString& text) {
        // A cancelled edit changes nothing. The row comes from clickedNameRow_, not from the
        // parameter, so that member must stay unchanged while the edit is open.
        if (commit) RenameCategory(static_cast<std::int32_t>(clickedNameRow_), text);
      },
      // A click elsewhere in the list is handled there (it may start another edit).
      [this](wxWindow* to) { return to && (to->GetParent() == list_ || to->GetParent() == listArea_); });
}

void ManualCountWindow::EndNameEdit(bool commit) { nameEdit_.Close(commit); }

void ManualCountWindow::ShowMenu(wxButton* button, bool presets) {
  wxMenu menu;
  if (presets) {
    menu.Append(kCmdSavePreset, "&Save...");
    menu.Enable(kCmdSavePreset, !count_.categories.empty());
    menu.Append(kCmdManagePresets, "&Management...");
    menu.AppendSeparator();
    // Presets beyond the menu's limit are not listed, because RunCommand accepts just that many
    // consecutive ids for loading.
    for (std::size_t i = 0; i < presets_.size() && i < kMaxMenuPresets; ++i) {
      wxString name = wxString::FromUTF8(platform::Utf16ToUtf8(presets_[i].name));
      // A single ampersand in a menu text marks the shortcut letter, so it is doubled: a preset
      // called "R&D" is shown with its ampersand.
      name.Replace("&", "&&");
      menu.Append(kCmdLoadPreset + static_cast<int>(i), name);
    }
  } else {
    menu.Append(kCmdExportExcel, "Export to Microsoft &Excel");
    menu.Append(kCmdExportClipboard, "Export to &Clipboard");
    menu.Append(kCmdExportImage, "Export to &Image");
  }
  menu.Bind(wxEVT_MENU, [this](wxCommandEvent& e) { RunCommand(e.GetId()); });
  // PopupMenu returns after the menu has closed, so the menu can live on the stack and its command
  // runs while it still exists. The position is the button's lower left corner.
  button->PopupMenu(&menu, 0, button->GetSize().y);
}

bool ManualCountWindow::SavePreset(const wxString& name) {
  // Refuses an empty list and a full one; RunCommand makes the same test earlier so that it does
  // not ask for a name in vain.
  if (presets_.size() >= kMaxMenuPresets || count_.categories.empty()) return false;
  presets_.push_back(PresetOfCategories(platform::Utf8ToUtf16(Utf8(name)), count_.categories));
  StoreManualPresets(Profile(), presets_);
  return true;
}

void ManualCountWindow::LoadPreset(std::size_t index) {
  if (index >= presets_.size()) return;
  // Replaces the whole category list, and the marks set so far go with it, as presets hold none.
  count_.categories = CategoriesOfPreset(presets_[index]);
  if (count_.category >= static_cast<std::int32_t>(count_.categories.size()))
    count_.category = static_cast<std::int32_t>(count_.categories.size()) - 1;
  Fill();
}

void ManualCountWindow::ReloadPresets() { presets_ = LoadManualPresets(Profile()); }

// Carries out the commands of both menus. The order of the branches matters: presets can be loaded
// while there is no category, whereas the exports come after the test that requires one.
void ManualCountWindow::RunCommand(int id) {
  if (id == kCmdSavePreset) {
    if (presets_.size() >= kMaxMenuPresets || count_.categories.empty()) return;
    std::optional<std::u16string> name;
    // Asking through RunModal pauses the view's interaction until the name dialog has closed.
    RunModal([&] { name = AskCountPresetName(this, std::u16string(), PresetNames(presets_)); });
    if (name) SavePreset(wxString::FromUTF8(platform::Utf16ToUtf8(*name)));
  } else if (id == kCmdManagePresets) {
    ManageStoredPresets<CountManualSaveV2>(this, Profile(), presets_, kManualPresetExtension, &LoadManualPresetsInto,
                                           &CountManualPresetsToBlob, &CountManualPresetsFromBlob,
                                           &StoreManualPresets, [this](const std::function<void()>& run) { RunModal(run); });
  } else if (id >= kCmdLoadPreset && id < kCmdLoadPreset + static_cast<int>(kMaxMenuPresets)) {
    // The distance from the first load id is the preset's index, the reverse of the sum made in
    // ShowMenu.
    LoadPreset(static_cast<std::size_t>(id - kCmdLoadPreset));
  } else if (count_.categories.empty()) {
    return;  // the exports need a category
  } else if (id == kCmdExportExcel) {
    wxBusyCursor busy;
    const std::optional<std::filesystem::path> path = NewWorkbookPath();
    if (!path) {
      ui::ShowMessageBox(this, "The workbook could not be written: there is no private temporary folder.",
                         wxOK | wxICON_EXCLAMATION);
      return;
    }
    const wxString file = wxString::FromUTF8(path->string());
    // ExportWorkbook reports its own failure, so this branch just removes the reserved file. When
    // the workbook was written but no program opens it, the file stays and the message gives its
    // path.
    if (!ExportWorkbook(file)) {
      std::error_code ignored;  // the name was reserved empty: nothing was written to it
      std::filesystem::remove(*path, ignored);
    } else if (!office::OpenWithDesktopProgram(path->string())) {
      ui::ShowMessageBox(this, wxString::Format("No program could be started to show the workbook. It was saved as \"%s\".", file),
                         wxOK | wxICON_INFORMATION);
    }
  } else if (id == kCmdExportClipboard) {
    if (wxTheClipboard->Open()) {
      // The clipboard takes over the data object, so it is not deleted here.
      wxTheClipboard->SetData(new wxTextDataObject(ClipboardText()));
      wxTheClipboard->Close();
    }
  } else if (id == kCmdExportImage && view_) {
    std::optional<view::ExportChoices> choices;
    RunModal([&] {
      choices = view::AskExportChoices(this, Profile(), view_->ImageSize().height, view::kManualCountExportKeys);
    });
    if (choices) ExportImage(choices->zoom, view::FontWeightOfChoice(choices->weight));
  }
}

wxString ManualCountWindow::ClipboardText() const {
  const CountTable table =
      BuildCountTable(count_.categories, Utf8(ui::UiText("ids_noname")), Utf8(ui::UiText("ids_total")));
  return wxString::FromUTF8(CountClipboardText(
      table, {Utf8(ui::UiText("ids_type")), Utf8(ui::UiText("ids_count")), Utf8(ui::UiText("ids_perct"))}));
}

// Turns an exception from the workbook writer into a message and a false result, which tells the
// caller to remove the reserved file.
bool ManualCountWindow::ExportWorkbook(const wxString& path) {
  const CountTable table =
      BuildCountTable(count_.categories, Utf8(ui::UiText("ids_noname")), Utf8(ui::UiText("ids_total")));
  try {
    WriteCountWorkbook(table, {Utf8(ui::UiText("ids_type")), Utf8(ui::UiText("ids_count")), Utf8(ui::UiText("ids_perct"))},
                       path.utf8_string());
    return true;
  } catch (const std::exception& e) {
    ui::ShowMessageBox(this, wxString::Format("The workbook could not be written: %s", wxString::FromUTF8(e.what())),
                       wxOK | wxICON_EXCLAMATION);
    return false;
  }
}

// Draws the marks into a copy of the picture and opens it in a new image window. Returns null when
// there is no view or picture, when grabbing or rendering fails, or when no main frame or window
// can be had.
view::ImageViewWindow* ManualCountWindow::ExportImage(std::int32_t scalePercent, std::int32_t weight) {
  if (!view_) return nullptr;
  // A live view counts on its stream: the frame now is the picture.
  image::PackedDib grabbed;
  image::ImageInfo grabbedInfo;
  if (view_->IsLiveKind()) {
    // The frame is grabbed once and used for everything that follows, so the picture and the facts
    // recorded with it belong together.
    if (!view_->Events().grabFrame || !(grabbed = view_->Events().grabFrame(&grabbedInfo))) return nullptr;
  } else if (!view_->HasImage()) {
    return nullptr;
  }
  const image::PackedDib& source = view_->IsLiveKind() ? grabbed : view_->Image();
  // Any depth the view shows (grey, palette, deep colour) renders, at the source's resolution.
  image::PackedDib marked = view::RenderWithOverlays(source, [&](wxDC& dc, std::int32_t, std::int32_t height) {
    MarkDrawing how;
    how.weight = weight;
    // The chosen percentage is adapted to the height being rendered, so marks keep their
    // proportion to the picture on large images.
    how.scalePercent = ExportMarkScale(scalePercent, height);
    how.showSequence = showSequence_;
    // Adding 0.5 before the cast rounds to the nearest whole number: a scale of 1.1 gives 105.6
    // and then 106 dots per inch, while 1.25 gives 120.
    how.dpiX = how.dpiY = static_cast<std::int32_t>(96 * context_.view.metrics.dpiScale + 0.5);
    DrawMarksGdi(dc, count_.categories, how);
  });
  if (!marked) return nullptr;
  auto* parent = dynamic_cast<wxAuiMDIParentFrame*>(wxGetTopLevelParent(view_));
  if (!parent) return nullptr;
  // The main frame's own image window when there is one, so that the result becomes the
  // active window with its tools.
  view::ImageViewWindow* window =
      context_.view.openImageWindow
          ? dynamic_cast<view::ImageViewWindow*>(context_.view.openImageWindow(std::move(marked), 0.0, false))
          : view::OpenImageWindow(parent, context_, std::move(marked), wxString());
  // The picture's facts go with it: the image's own, or those collected with the frame.
  if (window) window->Info() = view_->IsLiveKind() ? grabbedInfo : view_->Info();
  return window;
}

}  // namespace lumavist::count
