/*
 * Lets the user keep a list of object classes for an image view, each with a counting method,
 * colours and size limits, and recounts the view as the list changes. Most edits follow one path:
 * change the list from Classes(), redraw the rows with Fill, then queue Recount, which hands the
 * classes to the segmentation engine and has the view draw the result. Deleting a class skips the
 * recount, and method dialogs can show a one-class preview first. Window and view are tied through
 * the view's Counting() hooks until ReleaseView cuts the tie, so view_ may be null in a window
 * that still exists.
 */
#include "count/auto_count_window.h"

#include <algorithm>
#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "context/app_context.h"
#include "count/count_method_dialogs.h"
#include "count/segmentation_engine.h"
#include "platform/utf16.h"
#include "settings/profile.h"
#include "ui/color_picker.h"
#include "ui/colorref.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::count {

namespace {

enum : int {
  kIdList = 1136,
  kIdAdd = 1092,
  kIdDelete = 1101,
  kIdEdit = 1131,
  kIdOptions = 1063,
  kIdPreset = 1542,
  kIdLabelColour = 1078,
  kIdObjectColour = 1082,
  kIdAreaBox = 1066,
  kIdPerimeterBox = 1076,
};
// The order is minimum area, maximum area, minimum perimeter, maximum perimeter, and it matches
// the indexes used with edits_ throughout the dialog.
constexpr std::array<int, 4> kIdLimitEdits = {1039, 1041, 1044, 1048};
// COLORREF keeps red in the lowest byte, so 255 is pure red and 65280 (255 * 256) is pure green.
constexpr std::uint32_t kDefaultObjectColour = 255, kDefaultLabelColour = 65280;
// These values must follow the order in which the constructor appends the columns, because clicks
// and cell texts are matched to columns by number.
enum Column : long { kColEnable = 0, kColCategory = 1, kColColour = 2, kColLabel = 3 };

std::u16string U16(const wxString& s) { return platform::Utf8ToUtf16(s.utf8_string()); }
wxString Wx(const std::u16string& s) { return wxString::FromUTF8(platform::Utf16ToUtf8(s)); }

// The menu text of a method, also the category a new class of it starts with.
wxString MethodName(std::int32_t method) {
  switch (method) {
    case kMethodRgbHistogram: return "RGB Histogram";
    case kMethodHsvHistogram: return "HSV Histogram";
    case kMethodColourCube: return "Color Cube";
    case kMethodWatershed: return "Watershed";
    case kMethodOtsuDark: return "OTSU Dark";
    case kMethodOtsuBright: return "OTSU Bright";
    default: return wxString();
  }
}

// Passes on two events of the colour pop-up: the full colour dialog opening or closing, and the
// bar being destroyed. A chosen colour is ignored here because ShowColourPopup receives it through
// the callback given to the pop-up itself.
class PopupListener final : public ui::IColorBarListener {
 public:
  PopupListener(std::function<void(bool)> dialog, std::function<void()> gone)
      : dialog_(std::move(dialog)), gone_(std::move(gone)) {}
  void OnColorChosen(const wxColour&) override {}
  void OnColorBarDestroyed() override { gone_(); }
  void OnColorDialogShown(bool shown) override { dialog_(shown); }

 private:
  std::function<void(bool)> dialog_;
  std::function<void()> gone_;
};

// The first test uses the nominal depth and the second the storage width, so a depth that is
// merely stored in 48 bits per pixel is accepted as well.
bool IsCountableBitCount(std::int32_t bits) { return bits == 24 || image::StorageBitsPerPixel(bits) == 48; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Options of one class

CountOptionsDialog::CountOptionsDialog(wxWindow* parent, std::uint32_t objectColour, const CountOptions& options,
                                       const settings::Profile* profile)
    : wxDialog(parent, wxID_ANY, "Count Options"), profile_(profile), objectColour_(objectColour), options_(options) {
  labelColour_ = new ui::CColorButton(this, kIdLabelColour, ui::ToWxColour(kDefaultLabelColour));
  objectColourButton_ = new ui::CColorButton(this, kIdObjectColour, ui::ToWxColour(kDefaultObjectColour));
  area_ = new wxCheckBox(this, kIdAreaBox, wxString::Format("%s (%s)", ui::UiText("ids_sheet4"), "pixel"));
  perimeter_ = new wxCheckBox(this, kIdPerimeterBox, wxString::Format("%s (%s)", ui::UiText("ids_perimeter"), "pixel"));
  for (std::size_t i = 0; i < edits_.size(); ++i) edits_[i] = new wxTextCtrl(this, kIdLimitEdits[i]);

  auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(6, 6)));
  grid->Add(new wxStaticText(this, wxID_ANY, "Label color"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(labelColour_);
  grid->AddSpacer(0);
  grid->Add(new wxStaticText(this, wxID_ANY, "Object color"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(objectColourButton_);
  grid->AddSpacer(0);
  grid->Add(area_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(edits_[0]);
  grid->Add(edits_[1]);
  grid->Add(perimeter_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(edits_[2]);
  grid->Add(edits_[3]);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxALL, FromDIP(8));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  preset_ = new wxButton(this, kIdPreset, wxString("Preset ") + wxString::FromUTF8("\u25BE"));
  buttons->Add(preset_, 0, wxALIGN_CENTER_VERTICAL);
  buttons->AddStretchSpacer();
  buttons->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL));
  sizer->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(8));
  SetSizerAndFit(sizer);
  LoadCountOptionsPresets(profile_, presets_);
  preset_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPresetMenu(); });

  // The controls are filled before the change handlers below are bound, so setting up the dialog
  // does not count as an edit.
  ShowOptions();
  // OK waits for the first change.
  FindWindow(wxID_OK)->Enable(false);
  // Both edits of a pair follow their check box, since ReadOptions ignores their text while the
  // box is off.
  area_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    edits_[0]->Enable(area_->GetValue());
    edits_[1]->Enable(area_->GetValue());
    Changed();
  });
  perimeter_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    edits_[2]->Enable(perimeter_->GetValue());
    edits_[3]->Enable(perimeter_->GetValue());
    Changed();
  });
  for (wxTextCtrl* e : edits_) e->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Changed(); });
  for (ui::CColorButton* b : {labelColour_, objectColourButton_})
    b->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& e) {
      // Skipping lets other handlers of the colour event run as well.
      e.Skip();
      Changed();
    });
  Bind(wxEVT_BUTTON, &CountOptionsDialog::OnOk, this, wxID_OK);
}

// Copies objectColour_ and options_ into the controls. While showing_ is set, Changed does
// nothing, so a programmatic fill cannot enable OK; LoadPreset enables it explicitly for that
// reason.
void CountOptionsDialog::ShowOptions() {
  showing_ = true;
  labelColour_->SetColor(ui::ToWxColour(options_.labelColour));
  objectColourButton_->SetColor(ui::ToWxColour(objectColour_));
  area_->SetValue(options_.areaOn != 0);
  perimeter_->SetValue(options_.perimeterOn != 0);
  // ChangeValue, unlike SetValue, sends no text event.
  edits_[0]->ChangeValue(Wx(options_.minAreaText));
  edits_[1]->ChangeValue(Wx(options_.maxAreaText));
  edits_[2]->ChangeValue(Wx(options_.minPerimeterText));
  edits_[3]->ChangeValue(Wx(options_.maxPerimeterText));
  // Edits 0 and 1 belong to the area box, 2 and 3 to the perimeter box.
  for (int i = 0; i < 4; ++i) edits_[static_cast<std::size_t>(i)]->Enable(i < 2 ? area_->GetValue() : perimeter_->GetValue());
  showing_ = false;
}

// Stores what the controls show now, not what the dialog was opened with: ReadOptions first moves
// the input into objectColour_ and options_. A full preset list is refused before the input is
// read, so no input error appears in that case.
bool CountOptionsDialog::SavePreset(const std::u16string& name) {
  if (presets_.size() >= kMaxMenuPresets || !ReadOptions()) return false;
  presets_.push_back(CountOptionsSave{name, objectColour_, options_});
  return StoreCountOptionsPresets(profile_, presets_);
}

void CountOptionsDialog::LoadPreset(std::size_t index) {
  if (index >= presets_.size()) return;
  objectColour_ = presets_[index].colour;
  options_ = presets_[index].options;
  ShowOptions();
  // A loaded preset counts as a change even if it equals the current options, so it can be
  // confirmed at once.
  FindWindow(wxID_OK)->Enable(true);
}

void CountOptionsDialog::ShowPresetMenu() {
  std::vector<std::pair<std::size_t, std::u16string>> offered;
  for (std::size_t i = 0; i < presets_.size(); ++i) offered.emplace_back(i, presets_[i].name);
  const int chosen = PopUpPresetMenu(preset_, presets_.size() < kMaxMenuPresets, offered);
  if (chosen == kCmdPresetSave) {
    // The input is checked before the name is asked for, so a bad limit is reported without making
    // the user type a name first. SavePreset then reads the same controls again.
    if (!ReadOptions() || presets_.size() >= kMaxMenuPresets) return;
    std::vector<std::u16string> names;
    for (const CountOptionsSave& p : presets_) names.push_back(p.name);
    if (const std::optional<std::u16string> name = AskCountPresetName(this, std::u16string(), names)) SavePreset(*name);
  } else if (chosen == kCmdPresetManage) {
    // The last argument says how modal windows are run. This dialog is itself modal and simply
    // calls them; the count window passes RunModal there to pause the view's interaction.
    ManageStoredPresets<CountOptionsSave>(this, profile_, presets_, kOptionsPresetExtension, &LoadCountOptionsPresets,
                                          &CountOptionsPresetsToBlob, &CountOptionsPresetsFromBlob,
                                          &StoreCountOptionsPresets, [](const std::function<void()>& run) { run(); });
  } else if (chosen >= kCmdPresetLoad && chosen < kCmdPresetLoad + static_cast<int>(kMaxMenuPresets)) {
    // The command id carries the preset's index as an offset: kCmdPresetLoad + 2 loads
    // presets_[2].
    LoadPreset(static_cast<std::size_t>(chosen - kCmdPresetLoad));
  }
}

void CountOptionsDialog::Changed() {
  if (!showing_) FindWindow(wxID_OK)->Enable(true);
}

// Moves the controls into objectColour_ and options_, stopping at the first limit that cannot be
// parsed, with the focus on that edit and an error message. By then options_ may already be partly
// overwritten, so a caller must not use it after a false return.
bool CountOptionsDialog::ReadOptions() {
  const auto readPair = [this](bool on, int first, std::int32_t& flag, std::u16string& minText, std::u16string& maxText,
                               double& minValue, double& maxValue) {
    // The pair is first reset to its unlimited state, from 0 to kNoLimit with empty texts. An
    // unchecked box leaves it so, which means that limits typed earlier are not kept once the box
    // is off and the options are read.
    flag = on ? 1 : 0;
    minText.clear();
    maxText.clear();
    minValue = 0;
    maxValue = kNoLimit;
    if (!on) return true;
    // k is 0 for the minimum and 1 for the maximum. With first = 2 and k = 1 the edit is
    // edits_[3], the maximum perimeter, and the parser is told that it reads an upper limit.
    for (int k = 0; k < 2; ++k) {
      wxTextCtrl* edit = edits_[static_cast<std::size_t>(first + k)];
      std::u16string text = TrimmedLimit(U16(edit->GetValue()));
      const std::optional<double> v = ParseLimitText(text, k == 1);
      if (!v) {
        edit->SetFocus();
        ui::ShowMessageBox(this, ui::UiText("ids_inputv"), wxOK | wxICON_ERROR);
        return false;
      }
      (k == 0 ? minText : maxText) = std::move(text);
      (k == 0 ? minValue : maxValue) = *v;
    }
    return true;
  };
  if (!readPair(area_->GetValue(), 0, options_.areaOn, options_.minAreaText, options_.maxAreaText, options_.minArea,
                options_.maxArea))
    return false;
  if (!readPair(perimeter_->GetValue(), 2, options_.perimeterOn, options_.minPerimeterText, options_.maxPerimeterText,
                options_.minPerimeter, options_.maxPerimeter))
    return false;
  // A button on its automatic choice gives its automatic colour.
  options_.labelColour = ui::ToColorref(labelColour_->GetColor());
  objectColour_ = ui::ToColorref(objectColourButton_->GetColor());
  return true;
}

// Invalid input returns without ending the modal loop, so the dialog stays open for correction.
// The options are remembered only once they have been read successfully.
void CountOptionsDialog::OnOk(wxCommandEvent&) {
  if (!ReadOptions()) return;
  RememberCountOptions(profile_, objectColour_, options_);
  EndModal(wxID_OK);
}

// ---------------------------------------------------------------------------------------
// The count window

bool CanStartAutoCount(view::ImageViewWindow& view) {
  // A view that already has a segmentation may open the window whatever its image depth, even
  // while a manual count is on. Without one, the view needs an image of a countable depth and no
  // manual count. HasImage is tested before the header is read.
  const view::ImageViewWindow::CountHooks& hooks = view.Counting();
  if (hooks.dialogOpen || view.IsLiveKind()) return false;
  if (view.HasSegmentation()) return true;
  return !hooks.manual && view.HasImage() && IsCountableBitCount(view.Image().Header().biBitCount);
}

// Returns null when the view cannot be counted now. Other tool windows are closed before the new
// one is built, because its constructor registers a close hook of its own. The window is modeless
// and deletes itself through Destroy, so the caller does not own the pointer.
AutoCountWindow* AutoCountWindow::Open(view::ImageViewWindow& view) {
  if (!CanStartAutoCount(view)) return nullptr;
  view::CloseViewToolWindows(view.Context());
  auto* window = new AutoCountWindow(view);
  window->CentreOnParent();
  window->Show();
  view.Refresh(false);
  return window;
}

AutoCountWindow::AutoCountWindow(view::ImageViewWindow& view)
    : wxDialog(wxGetTopLevelParent(&view), wxID_ANY, "Count", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      view_(&view),
      context_(view.Context()) {
  LoadCountAutoPresets(Profile(), presets_);
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, FromDIP(wxSize(360, 160)), wxLC_REPORT | wxLC_SINGLE_SEL);
  // The colour columns are as wide as their titles need, the category takes the rest.
  const auto width = [this](const char* key) {
    return std::max(FromDIP(24), GetTextExtent(ui::UiText(key)).x + FromDIP(16));
  };
  const int en = width("ids_en"), colour = width("ids_color"), label = width("ids_llcolor");
  list_->AppendColumn(ui::UiText("ids_en"), wxLIST_FORMAT_LEFT, en);
  // The category column gets what is left of the 360 units, less 4, but never less than its title
  // needs. If the other three are 40, 60 and 80 pixels wide at normal scaling, it gets 360 - 40 -
  // 60 - 80 - 4 = 176.
  list_->AppendColumn(ui::UiText("ids_cate"), wxLIST_FORMAT_RIGHT,
                      std::max(width("ids_cate"), FromDIP(360) - en - colour - label - FromDIP(4)));
  list_->AppendColumn(ui::UiText("ids_color"), wxLIST_FORMAT_LEFT, colour);
  list_->AppendColumn(ui::UiText("ids_llcolor"), wxLIST_FORMAT_LEFT, label);
  add_ = new wxButton(this, kIdAdd, wxString("Add ") + wxString::FromUTF8("\u25BE"));
  delete_ = new wxButton(this, kIdDelete, "Delete");
  edit_ = new wxButton(this, kIdEdit, "Edit...");
  options_ = new wxButton(this, kIdOptions, "Options...");
  preset_ = new wxButton(this, kIdPreset, wxString("Preset ") + wxString::FromUTF8("\u25BE"));
  auto* close = new wxButton(this, wxID_CANCEL, "Close");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (wxWindow* b : std::initializer_list<wxWindow*>{add_, delete_, edit_, options_, preset_})
    buttons->Add(b, 0, wxRIGHT, FromDIP(4));
  buttons->AddStretchSpacer();
  buttons->Add(close);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(list_, 1, wxEXPAND | wxALL, FromDIP(6));
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(6));
  SetSizerAndFit(sizer);

  add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowAddMenu(); });
  delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteClass(Selected()); });
  options_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenOptions(); });
  edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditSelected(); });
  preset_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPresetMenu(); });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    e.Skip();
    UpdateButtons();
  });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) {
    e.Skip();
    UpdateButtons();
  });
  // Mouse presses arrive at the inner window that draws the rows, which on some platforms is a
  // child of the list control. The main window is preferred, then the first child, then the list
  // itself; the name edit is opened on the same window.
  listArea_ = list_->GetMainWindowOfCompositeControl();
  if ((!listArea_ || listArea_ == list_) && !list_->GetChildren().empty()) listArea_ = list_->GetChildren().front();
  if (!listArea_) listArea_ = list_;
  listArea_->Bind(wxEVT_LEFT_DOWN, &AutoCountWindow::OnListClick, this);
  // Resizing a column ends the name edit, keeping the text.
  list_->Bind(wxEVT_LIST_COL_BEGIN_DRAG, [this](wxListEvent& e) {
    EndNameEdit(true);
    e.Skip();
  });
  // For a modeless dialog the default cancel handling only hides the window. Destroy deletes it,
  // and the destructor then releases the view.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);

  // From here on CanStartAutoCount refuses this view, until ReleaseView clears the flag.
  view.Counting().dialogOpen = true;
  // The view closes this window when its count ends, when it goes, and when another view's
  // tool window opens. Its hooks are let go at once: the window itself goes at the next idle
  // time, and the view may be gone by then.
  view.Counting().closeAutomatic = [this] {
    ReleaseView();
    Destroy();
  };
  Fill();
}

// ReleaseView clears view_, so the pointer is kept aside for the final refresh. If the view closed
// the window itself, view_ is already null here and the view is not touched again. The pop-up is
// closed first because its callbacks capture this window.
AutoCountWindow::~AutoCountWindow() {
  if (colourPopup_) colourPopup_->Close();
  view::ImageViewWindow* view = view_;
  ReleaseView();
  if (view) view->Refresh(false);
}

// Cuts the link to the view and may run twice, once from the view's close hook and again from the
// destructor; the second call finds both pointers null. Methods that can run later, such as a
// queued Recount, rely on view_ being null afterwards.
void AutoCountWindow::ReleaseView() {
  // An open method dialog lets go of the view's pick and readout hooks while it is there.
  if (CountMethodDialog* open = std::exchange(methodDialog_, nullptr)) {
    open->ForgetOwner();
    open->Destroy();
  }
  if (!view_) return;
  view_->Counting().dialogOpen = false;
  view_->Counting().closeAutomatic = nullptr;
  view_ = nullptr;
}

settings::Profile* AutoCountWindow::Profile() const { return context_.profile.get(); }

SegmentationEngine* AutoCountWindow::Engine() const {
  // The cast gives null when the view has no segmentation or has one of another type, so callers
  // must test the result.
  return view_ ? dynamic_cast<SegmentationEngine*>(view_->Segmentation()) : nullptr;
}

// Switches off the view's interaction while a modal window is up. The view can release this window
// during the modal loop, so the flag is set again only if view_ is still the same view as before.
void AutoCountWindow::RunModal(const std::function<void()>& run) {
  view::ImageViewWindow* v = view_;
  if (v) v->Counting().interaction = false;
  run();
  if (v && view_ == v) v->Counting().interaction = true;
}

// Rebuilds all rows and colour swatches from the class list and keeps the selected row number
// where that row still exists.
void AutoCountWindow::Fill() {
  if (!view_) return;
  const std::vector<CountAutoClass>& classes = Classes();
  const wxSize swatch(FromDIP(24), FromDIP(12));
  // Each class adds two swatches, object colour then label colour, so class i uses images 2i and
  // 2i + 1. The third class (i = 2) has images 4 and 5.
  auto* images = new wxImageList(swatch.x, swatch.y, false, static_cast<int>(classes.size() * 2));
  for (const CountAutoClass& c : classes)
    for (const std::uint32_t colour : {c.colour, c.options.labelColour}) {
      wxBitmap b(swatch);
      {
        // The inner block ends the memory DC before the bitmap goes into the image list, since a
        // bitmap should not be used elsewhere while it is selected into a DC.
        wxMemoryDC dc(b);
        dc.SetBackground(wxBrush(ui::ToWxColour(colour)));
        dc.Clear();
      }
      images->Add(b);
    }
  // The selection must be read before DeleteAllItems, which clears it.
  const long selected = Selected();
  // The list takes ownership of the image list and frees the one assigned by the previous Fill.
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const CountAutoClass& c = classes[i];
    const long row = list_->InsertItem(static_cast<long>(i),
                                       wxString::FromUTF8(c.param.enable ? "\u2611" : "\u2610"), -1);
    list_->SetItem(row, kColCategory, Wx(c.category));
    list_->SetItem(row, kColColour, wxEmptyString, static_cast<int>(2 * i));
    list_->SetItem(row, kColLabel, wxEmptyString, static_cast<int>(2 * i + 1));
  }
  if (selected >= 0 && selected < list_->GetItemCount()) list_->SetItemState(selected, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  UpdateButtons();
}

// The swatch images are rebuilt along with the rows, so the row number is not needed.
void AutoCountWindow::RefreshRow(std::int32_t) { Fill(); }

// Gives the row index, which is also the class index, or -1 when nothing is selected.
std::int32_t AutoCountWindow::Selected() const {
  if (list_->GetSelectedItemCount() != 1) return -1;
  return static_cast<std::int32_t>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void AutoCountWindow::UpdateButtons() {
  // view_ is tested first because the class list is not to be read once the view is released. The
  // size is cast to a signed type to compare properly with an index that may be -1.
  const bool one = view_ && Selected() >= 0 && Selected() < static_cast<std::int32_t>(Classes().size());
  delete_->Enable(one);
  options_->Enable(one);
  edit_->Enable(one);
}

void AutoCountWindow::PostRecount() {
  // Each change counts once, after the message that made it, on the list as it then is.
  CallAfter([this] { Recount(); });
}

// The selected objects belong to the former count, so they are dropped before the new result is
// drawn. The optional callback then tells the rest of the program which view changed.
void AutoCountWindow::AfterResultsChanged() {
  if (!view_) return;
  view_->SelectedCountObjects().clear();
  view_->RenderSegmentation();
  if (context_.count.resultsChanged) context_.count.resultsChanged(view_);
}

// Needs a non-null view_, which its callers check. Disabled classes are passed as well, their
// state being part of the method parameters, so the engine's class numbers stay equal to the list
// rows; DeleteClass depends on that match.
void AutoCountWindow::CountClasses(SegmentationEngine& engine) {
  // The records point into the classes, which stay as they are until the engine returns.
  const std::vector<CountAutoClass>& classes = Classes();
  // The limits are scaled by the image's depth; without an image the factor is 1.
  const std::int32_t scale = view_->HasImage() ? LevelScale(view_->Image().Header().biBitCount) : 1;
  std::vector<SegmMethodParam> methods;
  std::vector<SegmClassProps> props;
  for (const CountAutoClass& c : classes) {
    methods.push_back(MakeSegmMethodParam(c.param));
    props.push_back(MakeSegmClassProps(c.colour, c.options, scale));
  }
  // The two arrays run in parallel, with entry i of both describing class i. An empty list is
  // passed as a count of 0 with null pointers.
  engine.Process(static_cast<std::int32_t>(classes.size()), methods.empty() ? nullptr : methods.data(),
                 props.empty() ? nullptr : props.data());
}

// Runs from the queue, so the view may have been released since the change was made. The engine is
// looked up only after StartSegmentation, because the view may have had none before that call.
void AutoCountWindow::Recount() {
  if (!view_) return;
  ++runs_;
  view_->StartSegmentation();
  SegmentationEngine* engine = Engine();
  if (!engine) return;  // no count could start: the list keeps its classes
  CountClasses(*engine);
  AfterResultsChanged();
}

// Appends a class that is enabled at once, named after its method, with fresh colours and options.
// Its row is selected so that the Edit, Options and Delete buttons apply to it.
void AutoCountWindow::AddClass(std::int32_t method) {
  if (!view_) return;
  CountAutoClass c;
  c.category = U16(MethodName(method));
  c.colour = FreshObjectColour(Profile());
  c.param.enable = 1;
  c.param.method = method;
  c.options = FreshCountOptions(Profile());
  Classes().push_back(std::move(c));
  Fill();
  list_->SetItemState(list_->GetItemCount() - 1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  PostRecount();
}

void AutoCountWindow::DeleteClass(std::int32_t index) {
  // The Delete button passes Selected() straight in, so an index of -1 is expected here and
  // ignored.
  if (!view_ || index < 0 || index >= static_cast<std::int32_t>(Classes().size())) return;
  // An open name edit is dropped, not saved, because its row number may no longer fit the list
  // after the erase.
  EndNameEdit(false);
  Classes().erase(Classes().begin() + index);
  // Removing the row first also removes its selection, so Fill does not carry it over to the class
  // that moves up into the same index.
  list_->DeleteItem(index);
  Fill();
  // No new count: the engine drops the class's objects and renumbers the later classes.
  if (SegmentationEngine* engine = Engine()) {
    engine->DeleteClass(index);
    AfterResultsChanged();
  }
}

void AutoCountWindow::SetEnabled(std::int32_t index, bool on) {
  if (!view_ || index < 0 || index >= static_cast<std::int32_t>(Classes().size())) return;
  Classes()[static_cast<std::size_t>(index)].param.enable = on ? 1 : 0;
  RefreshRow(index);
  PostRecount();
}

// An empty name, or one equal to the present name after trimming, is ignored and causes no
// recount.
void AutoCountWindow::RenameClass(std::int32_t index, const wxString& name) {
  if (!view_ || index < 0 || index >= static_cast<std::int32_t>(Classes().size())) return;
  const std::u16string text = TrimmedLimit(U16(name));
  CountAutoClass& c = Classes()[static_cast<std::size_t>(index)];
  if (text.empty() || text == c.category) return;
  c.category = text;
  RefreshRow(index);
  PostRecount();
}

// A negative colour means the automatic choice and becomes the default, so -1 gives 255. The
// 64-bit parameter leaves room for -1 beside every 32-bit colour value. Choosing the present
// colour again does not recount.
void AutoCountWindow::SetObjectColour(std::int32_t index, std::int64_t colour) {
  if (!view_ || index < 0 || index >= static_cast<std::int32_t>(Classes().size())) return;
  const auto value = colour < 0 ? kDefaultObjectColour : static_cast<std::uint32_t>(colour);
  CountAutoClass& c = Classes()[static_cast<std::size_t>(index)];
  if (c.colour == value) return;
  c.colour = value;
  RefreshRow(index);
  PostRecount();
}

// Works like SetObjectColour, but on the colour in the class's options, where -1 gives 65280.
void AutoCountWindow::SetLabelColour(std::int32_t index, std::int64_t colour) {
  if (!view_ || index < 0 || index >= static_cast<std::int32_t>(Classes().size())) return;
  const auto value = colour < 0 ? kDefaultLabelColour : static_cast<std::uint32_t>(colour);
  CountAutoClass& c = Classes()[static_cast<std::size_t>(index)];
  if (c.options.labelColour == value) return;
  c.options.labelColour = value;
  RefreshRow(index);
  PostRecount();
}

// Replaces colour and options together and queues a single recount, even if nothing differs.
void AutoCountWindow::SetOptions(std::int32_t index, std::uint32_t objectColour, const CountOptions& options) {
  if (!view_ || index < 0 || index >= static_cast<std::int32_t>(Classes().size())) return;
  CountAutoClass& c = Classes()[static_cast<std::size_t>(index)];
  c.colour = objectColour;
  c.options = options;
  RefreshRow(index);
  PostRecount();
}

void AutoCountWindow::OpenOptions() {
  const std::int32_t index = Selected();
  if (!view_ || index < 0 || index >= static_cast<std::int32_t>(Classes().size())) return;
  const CountAutoClass& c = Classes()[static_cast<std::size_t>(index)];
  CountOptionsDialog dialog(this, c.colour, c.options, Profile());
  int answer = wxID_CANCEL;
  RunModal([&] { answer = dialog.ShowModal(); });
  // The view may have gone during the modal loop; SetOptions tests view and index again before it
  // writes.
  if (answer == wxID_OK) SetOptions(index, dialog.ObjectColour(), dialog.Options());
}

void AutoCountWindow::ShowAddMenu() {
  wxMenu menu;
  // Turns a menu id into a method number. The last three are counted on from kCmdAddWatershed,
  // which gives 3, so those ids must stay consecutive and in the order of their methods.
  const auto methodOf = [](int id) -> std::int32_t {
    return id == kCmdAddRgb ? 0 : id == kCmdAddHsv ? 1 : id == kCmdAddCube ? 2 : id - kCmdAddWatershed + 3;
  };
  for (const int id : {kCmdAddRgb, kCmdAddHsv, kCmdAddCube, kCmdAddWatershed, kCmdAddOtsuDark, kCmdAddOtsuBright}) {
    menu.Append(id, MethodName(methodOf(id)) + "...");
    // Only one method dialog can be open at a time, so the entries are disabled while one is.
    menu.Enable(id, methodDialog_ == nullptr);
  }
  // The menu opens just below the button. Dismissing it returns an id that matches none of the
  // entries, hence the explicit test that follows.
  const int chosen = add_->GetPopupMenuSelectionFromUser(menu, 0, add_->GetSize().y);
  if (chosen == kCmdAddRgb || chosen == kCmdAddHsv || chosen == kCmdAddCube || chosen == kCmdAddWatershed ||
      chosen == kCmdAddOtsuDark || chosen == kCmdAddOtsuBright)
    OpenMethodDialog(methodOf(chosen), -1);
}

// An index of -1 starts a new class with fresh colours and options; otherwise the dialog starts
// from a copy of that class. The dialog is modeless, and the list changes only when
// MethodDialogDone receives an accepted result. Returns null if no view is attached, a dialog is
// already open, or the index or method is unknown.
CountMethodDialog* AutoCountWindow::OpenMethodDialog(std::int32_t method, std::int32_t index) {
  if (!view_ || methodDialog_ || index >= static_cast<std::int32_t>(Classes().size())) return nullptr;
  CountAutoClass start;
  if (index >= 0) {
    start = Classes()[static_cast<std::size_t>(index)];
  } else {
    start.colour = FreshObjectColour(Profile());
    start.options = FreshCountOptions(Profile());
    start.param.method = method;
  }
  switch (method) {
    case kMethodRgbHistogram:
    case kMethodHsvHistogram:
      methodDialog_ = new CountRangeDialog(*this, method == kMethodRgbHistogram, index, start);
      break;
    case kMethodColourCube: methodDialog_ = new CountColourCubeDialog(*this, index, start); break;
    case kMethodWatershed:
    case kMethodOtsuDark:
    case kMethodOtsuBright: methodDialog_ = new CountOtsuDialog(*this, method, index, start); break;
    default: return nullptr;
  }
  methodDialog_->CentreOnParent();
  methodDialog_->Show();
  return methodDialog_;
}

void AutoCountWindow::EditSelected() {
  const std::int32_t index = Selected();
  if (!view_ || index < 0 || index >= static_cast<std::int32_t>(Classes().size())) return;
  OpenMethodDialog(Classes()[static_cast<std::size_t>(index)].param.method, index);
}

// Counts a single class in place of the whole list, leaving the list itself alone. previewing_
// records that the view no longer shows the list's count, so that a cancelled dialog knows it must
// restore it.
void AutoCountWindow::Preview(const CountAutoClass& preview) {
  if (!view_) return;
  view_->StartSegmentation();
  SegmentationEngine* engine = Engine();
  if (!engine) return;
  const std::int32_t scale = view_->HasImage() ? LevelScale(view_->Image().Header().biBitCount) : 1;
  const SegmMethodParam method = MakeSegmMethodParam(preview.param);
  const SegmClassProps props = MakeSegmClassProps(preview.colour, preview.options, scale);
  engine->Process(1, &method, &props);
  previewing_ = true;
  view_->RenderSegmentation();
}

void AutoCountWindow::MethodDialogDone(bool accepted, std::int32_t index, const CountAutoClass& result) {
  // ReleaseView clears methodDialog_ as well, so a dialog that reports after that is ignored.
  if (!methodDialog_) return;
  methodDialog_ = nullptr;
  // The flag is reset on both outcomes: an accepted result leads to a full recount that replaces
  // the preview, and a cancelled one restores the count below.
  const bool previewed = std::exchange(previewing_, false);
  if (!view_) return;
  if (accepted) {
    if (index < 0) {
      Classes().push_back(result);
    } else if (index < static_cast<std::int32_t>(Classes().size())) {
      CountAutoClass& c = Classes()[static_cast<std::size_t>(index)];
      c.category = result.category;
      c.colour = result.colour;
      c.param = result.param;  // the whole record: a disabled class comes back enabled
      c.options = result.options;
    }
    Fill();
    if (index < 0) list_->SetItemState(list_->GetItemCount() - 1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PostRecount();
    return;
  }
  // Cancelled: the view shows the count of the list's classes again, without a new run.
  if (!previewed) return;
  // If no preview was made, the view still shows the list's count and this step is not reached.
  if (SegmentationEngine* engine = Engine()) {
    CountClasses(*engine);
    AfterResultsChanged();
  }
}

bool AutoCountWindow::ManagePresets() {
  return ManageStoredPresets<CountAutoSave>(this, Profile(), presets_, kAutoPresetExtension, &LoadCountAutoPresets,
                                           &CountAutoPresetsToBlob, &CountAutoPresetsFromBlob, &StoreCountAutoPresets,
                                           [this](const std::function<void()>& run) { RunModal(run); });
}

void AutoCountWindow::ReloadPresets() {
  presets_.clear();
  LoadCountAutoPresets(Profile(), presets_);
}

// Offers only presets saved for the image's bit depth. The result holds indexes into presets_, not
// menu positions: with depths 24, 48, 24 and a 24-bit image it is 0 and 2. Without an image the
// depth compared is 0.
std::vector<std::size_t> AutoCountWindow::OfferedPresets() const {
  std::vector<std::size_t> offered;
  const std::int32_t bits = view_ && view_->HasImage() ? view_->Image().Header().biBitCount : 0;
  for (std::size_t i = 0; i < presets_.size() && i < kMaxMenuPresets; ++i)
    if (presets_[i].bits == bits) offered.push_back(i);
  return offered;
}

bool AutoCountWindow::SavePreset(const wxString& typed) {
  if (!view_ || presets_.size() >= kMaxMenuPresets) return false;
  std::u16string name = TrimmedLimit(U16(typed));
  // The name is cut to 63 UTF-16 units before the comparison, so two names that differ only beyond
  // that point count as the same. A name of 70 units keeps its first 63.
  if (name.size() > 63) name.resize(63);
  if (name.empty()) return false;
  for (const CountAutoSave& p : presets_)
    if (p.name == name) {
      ui::ShowMessageBox(this, ui::UiText("ids_errsamename"), wxOK | wxICON_INFORMATION);
      return false;
    }
  // The preset takes the present class list and the image's depth, or 24 when there is no image;
  // OfferedPresets later filters by that depth.
  presets_.push_back(CountAutoSave{name, view_->HasImage() ? view_->Image().Header().biBitCount : 24, Classes()});
  StoreCountAutoPresets(Profile(), presets_);
  return true;
}

void AutoCountWindow::LoadPreset(std::size_t index) {
  if (!view_ || index >= presets_.size()) return;
  // The edit is closed without saving before the list is replaced, so its text cannot end up as
  // the name of a class from the preset.
  EndNameEdit(false);
  Classes() = presets_[index].classes;
  Fill();
  PostRecount();
}

void AutoCountWindow::ShowPresetMenu() {
  std::vector<std::pair<std::size_t, std::u16string>> offered;
  for (const std::size_t i : OfferedPresets()) offered.emplace_back(i, presets_[i].name);
  const int chosen = PopUpPresetMenu(preset_, presets_.size() < kMaxMenuPresets, offered);
  if (chosen == kCmdPresetManage) {
    ManagePresets();
  } else if (chosen == kCmdPresetSave) {
    std::vector<std::u16string> names;
    // The names of all presets are collected, including those of other depths that the menu leaves
    // out, because SavePreset requires a name to be unique among all of them.
    for (const CountAutoSave& p : presets_) names.push_back(p.name);
    std::optional<std::u16string> name;
    // Only the prompt runs inside RunModal, so interaction is back on before the preset is saved.
    // SavePreset tests view_ again in case the view went meanwhile.
    RunModal([&] { name = AskCountPresetName(this, std::u16string(), names); });
    if (name) SavePreset(Wx(*name));
  } else if (chosen >= kCmdPresetLoad && chosen < kCmdPresetLoad + static_cast<int>(kMaxMenuPresets)) {
    LoadPreset(static_cast<std::size_t>(chosen - kCmdPresetLoad));
  }
}

void AutoCountWindow::OnListClick(wxMouseEvent& event) {
  int flags = 0;
  long column = -1;
  const long row = list_->HitTest(event.GetPosition(), flags, &column);
  int x = event.GetPosition().x;
  // Column widths count from the left end of the content, so the horizontal scroll offset is added
  // to the mouse position first.
  list_->CalcUnscrolledPosition(x, 0, &x, nullptr);
  int left = 0;
  // The generic list finds only the row: the column follows from the widths.
  for (int c = 0; c < list_->GetColumnCount(); ++c) {
    // With widths 40, 176 and 60, x = 230 lies past 40 and 216 but before 276, so the column is 2.
    // The position inside the cell, worked out below, is 230 - 216 = 14. A column already found by
    // HitTest is kept.
    if (x < left + list_->GetColumnWidth(c)) {
      if (column < 0) column = c;
      break;
    }
    left += list_->GetColumnWidth(c);
  }
  // A press outside the rows ends the name edit, keeping its text, and goes on to the list's
  // normal handling.
  if (row < 0 || row >= static_cast<long>(Classes().size())) {
    EndNameEdit(true);
    event.Skip();
    return;
  }
  int cellLeft = 0;
  for (long c = 0; c < column; ++c) cellLeft += list_->GetColumnWidth(static_cast<int>(c));
  ClickCell(row, column, x - cellLeft);
  // Presses on the name and colour cells are kept from the list, as ClickCell has already selected
  // the row and may have opened an edit or a pop-up. Other presses go on as usual.
  if (column != kColCategory && column != kColColour && column != kColLabel) event.Skip();
}

// Acts on a press in one cell after selecting its row. A name is edited on the second press: the
// first makes the row current, the next opens the edit, and another while it is open closes it
// without saving. A press on a colour cell also makes the row current.
void AutoCountWindow::ClickCell(long row, long column, int xInCell) {
  if (!view_ || row < 0 || row >= static_cast<long>(Classes().size())) return;
  list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  const auto index = static_cast<std::int32_t>(row);
  switch (column) {
    case kColEnable:
      EndNameEdit(true);
      // Only the check box switches; elsewhere in the cell the click just selects.
      if (xInCell < FromDIP(20)) SetEnabled(index, Classes()[static_cast<std::size_t>(index)].param.enable == 0);
      return;
    case kColCategory:
      if (row == currentRow_) {
        if (nameEdit_.Control())
          EndNameEdit(false);
        else
          StartNameEdit(row);
        return;
      }
      // The edit must be committed before currentRow_ moves, because its callback renames the
      // class at currentRow_. In the other order, the typed text would go to the newly pressed
      // row.
      EndNameEdit(true);
      currentRow_ = row;
      return;
    case kColColour:
    case kColLabel:
      EndNameEdit(true);
      currentRow_ = row;
      ShowColourPopup(row, column);
      return;
    default: EndNameEdit(true);
  }
}

// Needs a valid row that is also currentRow_, as ClickCell ensures, since the callback looks up
// the class through currentRow_ when the edit closes.
void AutoCountWindow::StartNameEdit(long row) {
  nameEdit_.Open(listArea_, list_, row, kColCategory, Wx(Classes()[static_cast<std::size_t>(row)].category),
                 [this](bool commit, const wxString& text) {
                   if (commit) RenameClass(static_cast<std::int32_t>(currentRow_), text);
                 });
}

void AutoCountWindow::EndNameEdit(bool commit) { nameEdit_.Close(commit); }

void AutoCountWindow::ShowColourPopup(long row, long column) {
  // A click on a colour cell while the pop-up is open only closes it.
  if (colourPopup_) {
    colourPopup_->Close();
    colourPopup_ = nullptr;
    return;
  }
  const CountAutoClass& c = Classes()[static_cast<std::size_t>(row)];
  const bool objectColumn = column == kColColour;
  ui::ColorBarOptions options;
  options.colours.clear();
  for (const std::uint32_t p : kClassPalette) options.colours.push_back(ui::ToWxColour(p));
  options.columns = 5;
  options.automatic = true;
  options.automaticText = ui::UiText("ids_default");
  options.automaticColour = ui::ToWxColour(objectColumn ? kDefaultObjectColour : kDefaultLabelColour);
  options.other = true;
  options.otherText = ui::UiText("ids_colorbuttonother");
  // The pop-up marks the class's present colour, taken from the class itself or from its options
  // according to the column.
  options.current = ui::ToWxColour(objectColumn ? c.colour : c.options.labelColour);
  if (!colourListener_)
    colourListener_ = std::make_shared<PopupListener>(
        [this](bool shown) {
          if (view_) view_->Counting().interaction = !shown;
        },
        [this] { colourPopup_ = nullptr; });
  wxRect cell;
  list_->GetSubItemRect(row, static_cast<int>(column), cell);
  const auto index = static_cast<std::int32_t>(row);
  // The callback keeps the row's index, not a reference to the class, so if the list has shrunk by
  // the time a colour is chosen, the range check in the setters catches it. The automatic choice
  // is passed as -1, which the setters turn into the column's default.
  colourPopup_ = new ui::CMFCColorPopupMenuEx(
      list_, options, colourListener_, [this, index, objectColumn](const wxColour& chosen, bool automatic) {
        const std::int64_t value = automatic ? -1 : static_cast<std::int64_t>(ui::ToColorref(chosen));
        if (objectColumn)
          SetObjectColour(index, value);
        else
          SetLabelColour(index, value);
      });
  // Dismissal clears the pointer just as destruction does through the listener, so the next press
  // on a colour cell opens a new pop-up.
  colourPopup_->SetDismissHandler([this] { colourPopup_ = nullptr; });
  // The cell rectangle is in the list's client coordinates and is converted to the screen, which
  // places the pop-up at the cell's lower left corner.
  colourPopup_->ShowAt(list_->ClientToScreen(cell.GetBottomLeft()));
}

}  // namespace lumavist::count
