/*
 * Builds one window that puts the shared controls side by side under the current style. The
 * constructor registers the sample picture first, because FilesDialog loads it by id, then gives
 * the docking manager a tool bar, a style pane and a tabbed pane whose task groups hold the
 * dialogs of the three builder functions. Once all of them exist it themes the dialogs and applies
 * the style already in effect. Later changes, from the chooser or from a direct call, go through
 * ChooseStyle, which also passes the caller's store on.
 */
#include "gallery_frame.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "ui/browse_edit.h"
#include "ui/check_combo.h"
#include "ui/color_picker.h"
#include "ui/list_ctrl_ex.h"
#include "ui/num_edit.h"
#include "ui/style_apply.h"
#include "ui/svg_picture.h"
#include "ui/themed_dialog.h"
#include "ui/tool_bar.h"

namespace ui_gallery {

using namespace lumavist::ui;

namespace {

// The view box of 120 by 80 matches the bitmap size FilesDialog asks for, so the shapes are drawn
// one to one.
constexpr const char* kPicture =
    "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80' viewBox='0 0 120 80'>"
    "<rect x='2' y='2' width='116' height='76' rx='8' fill='#2d6cdf'/>"
    "<circle cx='40' cy='40' r='24' fill='#ffd24a'/>"
    "<path d='M70 62 L92 18 L114 62 Z' fill='#3fbf6f'/>"
    "</svg>";

// Gives the three rows of the list three different cases: a short text, a long one and none.
class GalleryTips : public IListCtrlEx {
 public:
  wxString GetItemTip(long item) override {
    if (item == 0) return "A short tip";
    // 23 characters plus 90 make 113, past the 80 from which MakeListTip marks a tip as wide.
    if (item == 1) return wxString("A long tip that wraps: ") + wxString('x', 90);
    return wxString();
  }
};

wxStaticText* Label(wxWindow* parent, const wxString& text) { return new wxStaticText(parent, wxID_ANY, text); }

// One camera-dialog-like group of controls.
CVisualManagerDialog* NumbersDialog(wxWindow* parent) {
  // The dialog is the parent of its controls and takes over the sizer in SetSizer, so nothing made
  // here is deleted by hand.
  auto* d = new CVisualManagerDialog(parent);
  auto* grid = new wxFlexGridSizer(3, wxSize(6, 6));
  grid->Add(Label(d, "Exposure (ms):"), 0, wxALIGN_CENTER_VERTICAL);
  auto* exposure = new CNumEdit(d, wxID_ANY, wxString(), wxDefaultPosition, wxSize(90, -1));
  auto* spin = new CNumSpinCtrl(d, wxID_ANY);
  // The edit is attached first, then its range, step and value are set through the spin control;
  // 12.5 lies inside 0.1 to 2000.
  spin->SetBuddy(exposure);
  spin->SetBuddyRange(0.1f, 2000.0f);
  spin->SetDelta(0.5f);
  spin->SetBuddyValue(12.5f);
  exposure->SetName("IDC_EXPOSURE");
  grid->Add(exposure, 0, wxEXPAND);
  grid->Add(spin, 0, wxEXPAND);
  grid->Add(Label(d, "Frames:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* frames = new CFocusEdit(d, wxID_ANY, "25");
  grid->Add(frames, 0, wxEXPAND);
  // The grid fills row by row with three cells each. This empty cell stands where the first row
  // has its spin control; without it the next label would land in the third column.
  grid->AddSpacer(0);
  grid->Add(Label(d, "Videos (2..10000):"), 0, wxALIGN_CENTER_VERTICAL);
  auto* videos = new wxTextCtrl(d, wxID_ANY, "10");
  // Static because the validator is given its address and is used after this function has
  // returned. Every dialog built here shares the one variable, and its 10 agrees with the text of
  // the edit.
  static std::uint32_t videoCount = 10;
  videos->SetValidator(UnsignedFieldValidator(&videoCount, 2, 10000));
  grid->Add(videos, 0, wxEXPAND);
  grid->AddSpacer(0);
  // Columns count from 0, so the edits in the middle column take the extra width.
  grid->AddGrowableCol(1);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 0, wxEXPAND | wxALL, 8);
  d->SetSizer(box);
  return d;
}

CVisualManagerDialog* ChoicesDialog(wxWindow* parent) {
  auto* d = new CVisualManagerDialog(parent);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, d, "Options");
  // The controls below are children of the static box, not of the dialog, so code that walks the
  // dialog's direct children meets only the box.
  wxWindow* box = group->GetStaticBox();
  group->Add(new wxCheckBox(box, wxID_ANY, "Auto exposure"), 0, wxALL, 3);
  auto* disabled = new wxCheckBox(box, wxID_ANY, "Disabled option");
  disabled->Disable();
  group->Add(disabled, 0, wxALL, 3);
  auto* tri = new wxCheckBox(box, wxID_ANY, "Three-state", wxDefaultPosition, wxDefaultSize, wxCHK_3STATE);
  // The undetermined value is valid only with wxCHK_3STATE, given at creation.
  tri->Set3StateValue(wxCHK_UNDETERMINED);
  group->Add(tri, 0, wxALL, 3);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // wxRB_GROUP opens a new group; r2, created next without the flag, joins it, so the order of
  // creation matters.
  auto* r1 = new wxRadioButton(box, wxID_ANY, "Trigger by software", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  auto* r2 = new wxRadioButton(box, wxID_ANY, "External");
  FitRadioToText(r1);
  row->Add(r1, 0, wxRIGHT, 8);
  row->Add(r2);
  group->Add(row, 0, wxALL, 3);
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  auto* choice = new wxChoice(box, wxID_ANY);
  for (const char* s : {"RGB24", "RGB48", "RAW8", "RAW16"}) choice->Append(s);
  choice->SetSelection(0);
  line->Add(choice, 0, wxRIGHT, 6);
  auto* checks = new CCheckComboBox(box, wxID_ANY, wxDefaultPosition, wxSize(150, -1));
  // The number is the item's data. By the rule of CheckListModel any value but 0 means checked, so
  // 1 and 5 are checked and 0 is not.
  checks->Append("Length", 1);
  checks->Append("Area", 0);
  checks->Append("Perimeter", 5);
  checks->SetSelection(0);
  line->Add(checks, 1);
  group->Add(line, 0, wxEXPAND | wxALL, 3);
  auto* slider = new wxSlider(box, wxID_ANY, 40, 0, 100);
  group->Add(slider, 0, wxEXPAND | wxALL, 3);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(box, wxID_ANY, "Defaults"), 0, wxRIGHT, 6);
  buttons->Add(new wxSpinButton(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_HORIZONTAL));
  group->Add(buttons, 0, wxALL, 3);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(group, 0, wxEXPAND | wxALL, 6);
  d->SetSizer(sizer);
  return d;
}

CVisualManagerDialog* FilesDialog(wxWindow* parent) {
  auto* d = new CVisualManagerDialog(parent);
  auto* grid = new wxFlexGridSizer(2, wxSize(6, 6));
  grid->Add(Label(d, "Marker colour:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* colour = new CColorButton(d, wxID_ANY, *wxRED);
  // Replaces the red given at construction, so the setter is exercised too.
  colour->SetColor(wxColour(0, 128, 255));
  grid->Add(colour);
  grid->Add(Label(d, "Video file:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* save = new CMFCEditBrowseCtrlEx(d, wxID_ANY, "/tmp/capture.avi");
  save->EnableFileBrowseButton("avi", "AVI files (*.avi)|*.avi", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  save->SetSaveNameMode(true);
  grid->Add(save, 1, wxEXPAND);
  grid->Add(Label(d, "Folder:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* folder = new CMFCEditBrowseCtrlEx(d, wxID_ANY, "/tmp");
  folder->EnableFolderBrowseButton();
  grid->Add(folder, 1, wxEXPAND);
  grid->Add(Label(d, "Picture:"), 0, wxALIGN_TOP);
  // Works by id alone, so RegisterSvgResource must have run for this id before the dialog is
  // built.
  grid->Add(new wxStaticBitmap(d, wxID_ANY, LoadSvgBitmap(kGallerySvgId, 120, 80)));
  grid->AddGrowableCol(1);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxEXPAND | wxALL, 8);
  d->SetSizer(sizer);
  return d;
}

}  // namespace

GalleryFrame::GalleryFrame(wxWindow* parent, UiStyleStore* store)
    : wxFrame(parent, wxID_ANY, "lumavist controls", wxPoint(0, 0), wxSize(1040, 820)), store_(store) {
  RegisterSvgResource(kGallerySvgId, kPicture);
  // The manager must know its window before the first AddPane.
  docking_.SetManagedWindow(this);

  // Tool bar with tips from keys and from button texts.
  auto* bar = new CMFCToolBarEx(this, wxID_ANY, wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_TEXT);
  ToolBarResource resource;
  resource.buttons = {
      {wxID_OPEN, "&Open...\tCtrl+O", wxArtProvider::GetBitmapBundle(wxART_FILE_OPEN, wxART_TOOLBAR)},
      {wxID_SAVEAS, "Save &As...\tCtrl+S", wxArtProvider::GetBitmapBundle(wxART_FILE_SAVE_AS, wxART_TOOLBAR)},
      {0, "", {}},
      {wxID_ZOOM_IN, "Zoom &In", wxArtProvider::GetBitmapBundle(wxART_PLUS, wxART_TOOLBAR)},
      {wxID_ZOOM_OUT, "Zoom &Out", wxArtProvider::GetBitmapBundle(wxART_MINUS, wxART_TOOLBAR)},
  };
  // The row with the null key ends the table. Buttons not listed here can still take a tip from
  // their text: "Save &As...\tCtrl+S" gives "Save As".
  static const ToolTipKey kTips[] = {{wxID_ZOOM_IN, "ids_zoom"}, {0, nullptr}};
  bar->LoadToolBarWithTips(resource, false, kTips);
  bar->EnableTool(wxID_ZOOM_OUT, false);
  auto* zoom = bar->AddComboBox(wxID_ZOOM_FIT, "Zoom", 90);
  for (const char* z : {"25%", "50%", "100%", "200%"}) zoom->Append(z);
  zoom->SetValue("100%");
  // Realize lays out the items, so it follows the last one added, the combo box included.
  bar->Realize();
  docking_.AddPane(bar, wxAuiPaneInfo().Name("toolbar").ToolbarPane().Top());

  // Style pane.
  auto* stylePane = new CDockablePaneEx(this);
  chooser_ = new wxChoice(stylePane, wxID_ANY);
  // Labels are appended in the order of the style numbers, so a selection index is a style number
  // and needs no mapping.
  for (int s = 0; s < kUiStyleCount; ++s) chooser_->Append(UiStyleLabel(s));
  chooser_->SetSelection(UiStyle());
  chooser_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ChooseStyle(e.GetSelection()); });
  auto* list = new CListCtrlEx(stylePane, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
  list->AppendColumn("Channel", wxLIST_FORMAT_LEFT, 90);
  list->AppendColumn("Dye", wxLIST_FORMAT_LEFT, 90);
  const char* rows[][2] = {{"Red", "Texas Red"}, {"Green", "FITC"}, {"Blue", "DAPI"}};
  for (long i = 0; i < 3; ++i) {
    // InsertItem creates the row with its first column; SetItem can fill column 1 only afterwards.
    list->InsertItem(i, rows[i][0]);
    list->SetItem(i, 1, rows[i][1]);
  }
  tips_ = std::make_unique<GalleryTips>();
  list->SetTipSource(tips_.get());
  ApplyHeaderStyle(list);
  auto* paneSizer = new wxBoxSizer(wxVERTICAL);
  paneSizer->Add(new wxStaticText(stylePane, wxID_ANY, "Style:"), 0, wxALL, 4);
  paneSizer->Add(chooser_, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
  paneSizer->Add(list, 1, wxEXPAND | wxALL, 4);
  stylePane->SetSizer(paneSizer);
  docking_.AddPane(stylePane, stylePane->MakePaneInfo("style", "Appearance").Left().BestSize(230, 400));

  // Camera-pane-like task groups in a tabbed pane.
  auto* tabs = new CTabbedPaneEx(this);
  // A page has to be a child of the book it is added to, hence tabs as parent.
  auto* tasks = new CMFCTasksPaneEx(tabs);
  const int numbers = tasks->AddGroup("Exposure and frames", wxArtProvider::GetBitmapBundle(wxART_INFORMATION, wxART_MENU));
  // The dialog is created inside the group's own content window, so the group must be added first
  // and its index kept.
  tasks->SetGroupWindow(numbers, NumbersDialog(tasks->GroupContent(numbers)));
  const int choices = tasks->AddGroup("Capture options");
  tasks->SetGroupWindow(choices, ChoicesDialog(tasks->GroupContent(choices)));
  const int files = tasks->AddGroup("Colours and files");
  tasks->SetGroupWindow(files, FilesDialog(tasks->GroupContent(files)));
  tabs->AddPage(tasks, "Camera", true);
  tabs->AddPage(new wxPanel(tabs), "Folders");
  docking_.AddPane(tabs, wxAuiPaneInfo().Name("camera").Caption("Camera").CenterPane().PaneBorder(false));

  // Every themed dialog takes its look once it exists, as the camera pane does it.
  for (int g = 0; g < tasks->GetGroupCount(); ++g) {
    // The cast gives null for a group without a window or with one of another type, and such a
    // group is passed over.
    if (auto* d = dynamic_cast<CVisualManagerDialog*>(tasks->GetGroupWindow(g))) d->ThemeChildren(false);
  }
  // The store is left unset here, unlike in ChooseStyle: opening the window is not a choice of the
  // user.
  UiStyleHost host;
  host.mainFrame = this;
  SetUiStyle(UiStyle(), host);
}

// The manager hooks into the frame's event handling and must be detached before the frame itself
// is destroyed.
GalleryFrame::~GalleryFrame() { docking_.UnInit(); }

void GalleryFrame::ChooseStyle(int style) {
  UiStyleHost host;
  host.store = store_;
  host.mainFrame = this;
  SetUiStyle(style, host);
  // Compares with the style in effect, not with the argument, since a number may be clamped on the
  // way, as InstallUiStyle turns 11 into 10. SetSelection sends no choice event, so this does not
  // call ChooseStyle again.
  if (chooser_->GetSelection() != UiStyle()) chooser_->SetSelection(UiStyle());
}

}  // namespace ui_gallery
