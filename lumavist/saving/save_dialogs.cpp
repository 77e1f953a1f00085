/*
 * Asks where, in which format and with which options a picture is saved. SaveAsDialog holds one
 * result that type changes, the option dialogs and the final name check fill in turn; the runner
 * hands it on only after OK. The option dialogs edit their own values, which count once OK is
 * pressed, and some also store them as defaults in the profile. SaveFitsCapture goes one step
 * further and writes the file itself, with or without asking, while the failure reporter lets
 * worker threads have a message shown on the user-interface thread.
 */
#include "saving/save_dialogs.h"

#include "settings/dialog_folders.h"

#include <algorithm>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "quessel/format_options_dialog.h"
#include "saving/save_job.h"
#include "settings/raw_header_layout.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::saving {

namespace {

// Control ids of the dialogs, as their templates number them.
enum : int {
  kIdOption = 1010,
  kIdDefaults = 1019,
  kIdCompression = 1036,
  kIdPadding = 1046,
  kIdSaveDefaults = 1087,
  kIdUp = 1092,
  kIdDown = 1101,
  kIdReset = 1131,
  kIdHeaderList = 1136,
  kIdByteOrder = 1143,
  kIdMenuSize4 = 31680,
  kIdMenuSize1 = 31681,
  kIdMenuDisable = 31682,
  kIdMenuSize2 = 31683,
};

// Samples of 9 to 15 bits leave spare bits in their 16-bit word, so there is a choice of where the
// zeros go. Samples of 8 or 16 bits fill their container and have none.
bool PaddingApplies(int bits) { return bits >= 9 && bits <= 15; }

// Reads a setting that is later used as a list index or a count. Without a profile the default is
// used, and it is clamped too.
std::uint32_t ClampedProfileInt(const settings::Profile* profile, const char* section, const char* name,
                                std::int32_t def, std::int32_t lo, std::int32_t hi) {
  const std::int32_t v = profile ? profile->GetInt(section, name, def) : def;
  // Clamped while still signed: with a range of 0 to 1 a stored -5 becomes 0, where casting first
  // would turn it into a huge number and then 1.
  return static_cast<std::uint32_t>(std::clamp(v, lo, hi));
}

// Adds exactly two cells, label and list, which keeps the two-column grid aligned. The order of
// the items matters, because callers use the selected index as the setting's value.
wxChoice* AddChoice(wxWindow* parent, wxFlexGridSizer* grid, int id, const wxString& label,
                    const std::vector<wxString>& items) {
  grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
  auto* choice = new wxChoice(parent, id);
  for (const wxString& item : items) choice->Append(item);
  grid->Add(choice, 1, wxEXPAND);
  return choice;
}

// "Save these settings as defaults": ticked and fixed when the dialog edits the defaults.
wxCheckBox* AddDefaultsCheckBox(wxWindow* parent, bool defaultsMode) {
  auto* box = new wxCheckBox(parent, kIdSaveDefaults, "Save these settings as defaults");
  if (defaultsMode) {
    box->SetValue(true);
    box->Disable();
  }
  return box;
}

// Defaults on the left, OK and Cancel on the right.
wxBoxSizer* DefaultsOkCancelRow(wxWindow* parent, wxButton*& defaults) {
  // Handed back through the reference so that each dialog can bind its own reset. Cancel needs no
  // binding, as wxDialog closes itself on wxID_CANCEL.
  defaults = new wxButton(parent, kIdDefaults, "Defaults");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(defaults);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(parent, wxID_OK, "OK"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(parent, wxID_CANCEL, "Cancel"));
  return buttons;
}

}  // namespace

// Returns true only when a file was written. An empty picture, a cancelled dialog, a refused name
// and a failed write all give false, and a failed write shows a message only when the user was
// asked. A given runner takes the place of the modal dialog.
bool SaveFitsCapture(wxWindow* parent, const image::PackedDib& picture, const capture::CaptureMetadata& metadata,
                     bool ask, const std::filesystem::path& path, const SaveDialogEnvironment& env,
                     const FitsKeywordSource& fits, SaveAsDialogRunner* runner) {
  if (!picture) return false;
  if (!ask) {
    // With no dialog to set it, the stretch comes straight from the stored default, and the
    // compression is 0.
    const int stretch = static_cast<int>(ClampedProfileInt(env.profile, "Settings", "FitsStretch", 1, 0, 1));
    return WriteCaptureFits(picture, metadata, fits, 0, stretch, path) == 0;
  }
  SaveAsRequest request;
  request.bitsPerChannel = BitsPerChannelOf(picture.Header().biBitCount);
  request.initialName = wxString::FromUTF8(path.string());
  request.filter = FitsCaptureFilter();
  request.preferredExtension = "fit";
  ModalSaveAsDialogRunner modal(env);
  const std::optional<SaveAsResult> choice = (runner ? runner : &modal)->Run(parent, request);
  if (!choice) return false;
  // The capture is always written as FITS: a name another format claims (typed with the
  // all-files type) is refused rather than filled with FITS bytes.
  const wxString extension = wxString::FromUTF8(choice->path.extension().string()).Mid(1);
  // "fit" and "fits" are compared by name because FormatIdOfExtension gives them kFormatFits only
  // in the astronomy edition. A missing or unknown extension has id 0 and is let through.
  if (extension.CmpNoCase("fit") != 0 && extension.CmpNoCase("fits") != 0 &&
      FormatIdOfExtension(extension, env.astronomy) != 0) {
    ui::ShowMessageBox(parent, ui::UiText("ids_savefilefail3"), wxOK | wxICON_ERROR);
    return false;
  }
  // The writer returns 0 for success, so any other value is reported as a failure.
  if (WriteCaptureFits(picture, metadata, fits, static_cast<int>(choice->fitsCompression),
                       static_cast<int>(choice->fitsStretch), choice->path) != 0) {
    ui::ShowMessageBox(parent, ui::UiText("ids_savefilefail3"), wxOK | wxICON_ERROR);
    return false;
  }
  return true;
}

void ShowSaveFailed(wxWindow* parent, const std::filesystem::path& path) {
  wxString text = ui::UiText("ids_savefilefail2");
  // The path goes where the translation puts it, after the text when it has no place.
  if (text.Replace("%s", wxString::FromUTF8(path.string()), false) == 0) text += " " + wxString::FromUTF8(path.string());
  ui::ShowMessageBox(parent, text, wxOK | wxICON_EXCLAMATION);
}

// Call this on the user-interface thread, since building the weak reference registers it with the
// window. The returned function may then run on a worker: it only queues the message. If the
// window has gone by the time the message is shown, get() gives null and the box simply has no
// parent.
std::function<void(const std::filesystem::path&)> UiSaveFailureReporter(wxWindow* parent) {
  // The weak reference is only touched on the user-interface thread; workers copy the
  // shared pointer alone.
  auto target = std::make_shared<wxWeakRef<wxWindow>>(parent);
  return [target](const std::filesystem::path& path) {
    wxTheApp->CallAfter([target, path] { ShowSaveFailed(target->get(), path); });
  };
}

// The all-files type leaves whatever extension the user typed, which is why SaveFitsCapture checks
// the extension after the dialog.
wxString FitsCaptureFilter() { return "FITS (*.fit;*.fits)|*.fit;*.fits|" + ui::UiText("ids_allfiles") + " (*.*)|*.*"; }

// ---- FITS options ----

FitsOptionsDialog::FitsOptionsDialog(wxWindow* parent, const SaveDialogEnvironment& env, bool defaultsMode,
                                     int bitsPerChannel)
    : wxDialog(parent, wxID_ANY, "FITS"), env_(env), defaultsMode_(defaultsMode), bits_(bitsPerChannel) {
  // The stored number doubles as the index in the padding list, so the range of 0 to 1 must match
  // its two items.
  stretch_ = ClampedProfileInt(env_.profile, "Settings", "FitsStretch", 1, 0, 1);
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  compression_ = AddChoice(this, grid, kIdCompression, "Compression:", {"None", "GZIP", "RICE", "HCOMPRESS"});
  compression_->SetSelection(0);
  compression_->Disable();
  padding_ = AddChoice(this, grid, kIdPadding, "Zero Padding:", {ui::UiText("ids_hord"), ui::UiText("ids_lord")});
  padding_->SetSelection(static_cast<int>(stretch_));
  padding_->Enable(PaddingApplies(bits_));
  default_ = AddDefaultsCheckBox(this, defaultsMode_);
  wxButton* defaults = nullptr;
  wxBoxSizer* buttons = DefaultsOkCancelRow(this, defaults);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, 10);
  top->Add(default_, 0, wxLEFT | wxRIGHT, 10);
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  // Changes the controls only; nothing is stored until OK. A disabled padding list keeps the value
  // it shows.
  defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    compression_->SetSelection(0);
    if (PaddingApplies(bits_)) padding_->SetSelection(1);
  });
  // The handler does not skip the event, so wxDialog's own OK handling does not run and OnOk has
  // to end the dialog itself.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

void FitsOptionsDialog::OnOk() {
  // An empty selection is -1, which max turns into 0 before the unsigned cast.
  stretch_ = static_cast<std::uint32_t>(std::max(padding_->GetSelection(), 0));
  // The default is stored only when the padding list was enabled, so confirming the dialog for an
  // 8-bit picture does not touch it.
  if ((defaultsMode_ || default_->GetValue()) && PaddingApplies(bits_) && env_.profile) {
    env_.profile->WriteInt("Settings", "FitsStretch", stretch_);
  }
  EndModal(wxID_OK);
}

// ---- RAW options ----

RawOptionsDialog::RawOptionsDialog(wxWindow* parent, const SaveDialogEnvironment& env, bool defaultsMode,
                                   int bitsPerChannel)
    : wxDialog(parent, wxID_ANY, "RAW"), env_(env), defaultsMode_(defaultsMode), bits_(bitsPerChannel) {
  // A copy is edited, so Cancel leaves the application-wide settings as they were.
  if (env_.currentRaw) settings_ = *env_.currentRaw;
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  byteOrder_ = AddChoice(this, grid, kIdByteOrder, "Byte Order:", {ui::UiText("ids_littleend"), ui::UiText("ids_bigend")});
  // Any value other than 0 is taken as 1, which keeps the index inside the two items.
  byteOrder_->SetSelection(settings_.byteOrder != 0 ? 1 : 0);
  padding_ = AddChoice(this, grid, kIdPadding, "Zero Padding:", {ui::UiText("ids_hord"), ui::UiText("ids_lord")});
  padding_->SetSelection(settings_.stretch != 0 ? 1 : 0);
  padding_->Enable(PaddingApplies(bits_));

  list_ = new wxListCtrl(this, kIdHeaderList, wxDefaultPosition, wxSize(300, 200),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  list_->AppendColumn(ui::UiText("ids_type"), wxLIST_FORMAT_LEFT, 145);
  list_->AppendColumn(ui::UiText("ids_bnum"), wxLIST_FORMAT_LEFT, 145);
  // Six field rows and the total at index 6. The rows must exist before FillRows runs, because
  // SetItem only changes existing rows.
  for (long r = 0; r < 7; ++r) list_->InsertItem(r, wxString());
  FillRows();

  up_ = new wxButton(this, kIdUp, "Up");
  down_ = new wxButton(this, kIdDown, "Down");
  auto* reset = new wxButton(this, kIdReset, "Reset");
  auto* side = new wxBoxSizer(wxVERTICAL);
  side->Add(up_, 0, wxBOTTOM, 4);
  side->Add(down_, 0, wxBOTTOM, 4);
  side->Add(reset);
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  middle->Add(list_, 1, wxEXPAND | wxRIGHT, 6);
  middle->Add(side);

  default_ = AddDefaultsCheckBox(this, defaultsMode_);
  wxButton* defaults = nullptr;
  wxBoxSizer* buttons = DefaultsOkCancelRow(this, defaults);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, 10);
  top->Add(new wxStaticText(this, wxID_ANY, "File Header:"), 0, wxLEFT | wxRIGHT, 10);
  top->Add(middle, 1, wxEXPAND | wxALL, 10);
  top->Add(default_, 0, wxLEFT | wxRIGHT, 10);
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  // Has to follow the creation of both buttons, which it switches on or off.
  UpdateButtons();

  // The total row can be selected as well; its index 6 lies outside both ranges in UpdateButtons,
  // so neither button is enabled for it.
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    selected_ = e.GetIndex();
    UpdateButtons();
  });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) {
    selected_ = -1;
    UpdateButtons();
  });
  // The size menu: a right click on a row, or a double click (Enter) on it.
  list_->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& e) { ShowSizeMenu(e.GetIndex()); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { ShowSizeMenu(e.GetIndex()); });
  up_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(-1); });
  down_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(1); });
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetEntries(); });
  // Sets byte order and padding back but leaves the header fields alone; those have their own
  // Reset button. Padding is set even while disabled, which is harmless because OnOk then ignores
  // it.
  defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    byteOrder_->SetSelection(0);
    padding_->SetSelection(1);
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

void RawOptionsDialog::FillRow(long row) {
  if (row < 6) {
    // The layout is a flat list of (kind, size) pairs: row 2 has its kind at index 4 and its size
    // at index 5.
    const std::uint8_t kind = settings_.layout[2 * static_cast<std::size_t>(row)];
    const std::uint8_t size = settings_.layout[2 * static_cast<std::size_t>(row) + 1];
    list_->SetItem(row, 0, ui::UiText(RawFieldTextKey(kind)));
    list_->SetItem(row, 1, size == 0 ? ui::UiText("ids_dis") : wxString::Format("%u", size));
    return;
  }
  // Row 6 has no pair of its own. It shows the header's length in bytes, to which disabled fields
  // add 0.
  unsigned total = 0;
  for (std::size_t e = 0; e < 6; ++e) total += settings_.layout[2 * e + 1];
  list_->SetItem(6, 0, ui::UiText("ids_total"));
  list_->SetItem(6, 1, wxString::Format("%u", total));
}

void RawOptionsDialog::FillRows() {
  for (long r = 0; r < 7; ++r) FillRow(r);
}

void RawOptionsDialog::UpdateButtons() {
  // Row 0 has nothing above it, and row 5 has only the total below it, which must stay last.
  up_->Enable(selected_ >= 1 && selected_ <= 5);
  down_->Enable(selected_ >= 0 && selected_ <= 4);
}

// Selecting a row can first deselect the old one, and that event sets selected_ to -1. Assigning
// it after the call makes the new row win, whatever events came in between.
void RawOptionsDialog::SelectRow(long row) {
  list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  selected_ = row;
  UpdateButtons();
}

// Changes one field's size and redraws just that row and the total. A row outside the six fields,
// or a size not offered for the kind, changes nothing and gives false.
bool RawOptionsDialog::SetRowSize(long row, std::uint8_t size) {
  if (row < 0 || row > 5) return false;
  const std::uint8_t kind = settings_.layout[2 * static_cast<std::size_t>(row)];
  if (!RawFieldSizeOffered(kind, size)) return false;
  settings_.layout[2 * static_cast<std::size_t>(row) + 1] = size;
  FillRow(row);
  FillRow(6);
  return true;
}

// Swaps the selected field with its neighbour, which changes the order in the file. The total is
// the same afterwards, so row 6 is not redrawn.
void RawOptionsDialog::MoveSelected(int step) {
  const long from = selected_;
  const long to = from + step;
  // Both ends are checked: with nothing selected, a step down gives from = -1 and to = 0, which a
  // test of the target alone would let pass.
  if (from < 0 || from > 5 || to < 0 || to > 5) return;
  auto& l = settings_.layout;
  // Kind and size move together. Moving row 2 up swaps index 4 with 2 here and 5 with 3 on the
  // next line; swapping only one would give a field its neighbour's size.
  std::swap(l[2 * static_cast<std::size_t>(from)], l[2 * static_cast<std::size_t>(to)]);
  std::swap(l[2 * static_cast<std::size_t>(from) + 1], l[2 * static_cast<std::size_t>(to) + 1]);
  FillRow(from);
  FillRow(to);
  // The selection follows the field, so repeated clicks carry the same field on.
  SelectRow(to);
}

// Restores order and sizes together. The selection stays on its row number, so the buttons need no
// update.
void RawOptionsDialog::ResetEntries() {
  settings_.layout = settings::kDefaultRawHeaderLayout;
  FillRows();
}

void RawOptionsDialog::ShowSizeMenu(long row) {
  // The total row has no size to choose, so it gets no menu.
  if (row < 0 || row > 5) return;
  const std::uint8_t kind = settings_.layout[2 * static_cast<std::size_t>(row)];
  wxMenu menu;
  menu.Append(kIdMenuDisable, "&Disable");
  menu.Append(kIdMenuSize1, "&1 Byte");
  menu.Append(kIdMenuSize2, "&2 Bytes");
  menu.Append(kIdMenuSize4, "&4 Bytes");
  // The sizes offered depend on the kind in this row, not on the row number, since fields can be
  // moved. SetRowSize applies the same test again.
  menu.Enable(kIdMenuSize1, RawFieldSizeOffered(kind, 1));
  menu.Enable(kIdMenuSize2, RawFieldSizeOffered(kind, 2));
  menu.Enable(kIdMenuSize4, RawFieldSizeOffered(kind, 4));
  // Waits until the menu closes. Dismissing it gives wxID_NONE, which ends in the default case and
  // changes nothing.
  const int id = list_->GetPopupMenuSelectionFromUser(menu);
  switch (id) {
    case kIdMenuDisable: SetRowSize(row, 0); break;
    case kIdMenuSize1: SetRowSize(row, 1); break;
    case kIdMenuSize2: SetRowSize(row, 2); break;
    case kIdMenuSize4: SetRowSize(row, 4); break;
    default: break;
  }
}

void RawOptionsDialog::OnOk() {
  settings_.byteOrder = byteOrder_->GetSelection() == 1 ? 1 : 0;
  // For other bit depths the list is disabled, so the stretch keeps the value it came with rather
  // than what the list shows.
  if (PaddingApplies(bits_)) settings_.stretch = padding_->GetSelection() == 1 ? 1 : 0;
  // Without the tick the new values live only in this dialog's settings. With it they go to the
  // profile and to the shared settings.
  if (defaultsMode_ || default_->GetValue()) {
    if (env_.profile) {
      env_.profile->WriteInt("Settings", "RawByteOrder", settings_.byteOrder);
      if (PaddingApplies(bits_)) env_.profile->WriteInt("Settings", "RawStretch", settings_.stretch);
      env_.profile->WriteBinary("Settings", "traw", settings::EncodeRawHeaderLayout(settings_.layout));
    }
    // Updated even without a profile, so that the next dialog starts from the new values within
    // the same run.
    if (env_.currentRaw) *env_.currentRaw = settings_;
  }
  EndModal(wxID_OK);
}

// ---- TFT options ----

TftOptionsDialog::TftOptionsDialog(wxWindow* parent, std::uint32_t compression, std::uint32_t quality)
    : wxDialog(parent, wxID_ANY, "TFT"), compression_(std::min<std::uint32_t>(compression, 2)),
      quality_(std::min<std::uint32_t>(quality, 100)) {
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  kind_ = AddChoice(this, grid, kIdCompression, "Compression:", {"Bitmap", "Bitmap, bzip2", "JPEG"});
  // The initialisers have already capped both values: a compression of 7 selects index 2, JPEG,
  // and a quality of 250 shows as 100.
  kind_->SetSelection(static_cast<int>(compression_));
  grid->Add(new wxStaticText(this, wxID_ANY, "JPEG quality:"), 0, wxALIGN_CENTER_VERTICAL);
  qualityField_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                                 100, static_cast<int>(quality_));
  grid->Add(qualityField_, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  // Called once by hand so that the quality field starts in the state that fits the initial kind.
  KindChanged();
  kind_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { KindChanged(); });
  // The members change only here. The quality is taken over for every kind, even when its field is
  // disabled.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    compression_ = static_cast<std::uint32_t>(std::max(kind_->GetSelection(), 0));
    quality_ = static_cast<std::uint32_t>(std::clamp(qualityField_->GetValue(), 0, 100));
    EndModal(wxID_OK);
  }, wxID_OK);
}

// Index 2 is JPEG, the one kind with a quality. A disabled field keeps its number for a later
// switch back.
void TftOptionsDialog::KindChanged() { qualityField_->Enable(kind_->GetSelection() == 2); }

// ---- SER options ----

SerOptionsDialog::SerOptionsDialog(wxWindow* parent, const settings::Profile& engineProfile)
    : wxDialog(parent, wxID_ANY, "SER"), profile_(engineProfile) {
  // Absent or unreadable values read as 1.
  const auto value = [this](const char* name) {
    // A stored 5 reads as 1 and a stored -3 as 0, so the result is a valid index in either list.
    return static_cast<int>(std::clamp(profile_.GetInt("ravek", name, 1), 0, 1));
  };
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  byteOrder_ = AddChoice(this, grid, kIdByteOrder, "Byte Order:", {ui::UiText("ids_littleend"), ui::UiText("ids_bigend")});
  byteOrder_->SetSelection(value("SerByteOrder"));
  padding_ = AddChoice(this, grid, kIdPadding, "Zero Padding:", {ui::UiText("ids_hord"), ui::UiText("ids_lord")});
  padding_->SetSelection(value("SerStretch"));
  auto* defaults = new wxButton(this, kIdDefaults, "Defaults");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(defaults);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  // Index 1 is big-endian, whereas the RAW dialog's Defaults chooses little-endian. Both values
  // match what absent settings read as.
  defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    byteOrder_->SetSelection(1);
    padding_->SetSelection(1);
  });
  // There is no tick box in this dialog: OK stores both values at once, and Cancel stores nothing.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    profile_.WriteInt("ravek", "SerByteOrder", static_cast<std::uint32_t>(std::max(byteOrder_->GetSelection(), 0)));
    profile_.WriteInt("ravek", "SerStretch", static_cast<std::uint32_t>(std::max(padding_->GetSelection(), 0)));
    EndModal(wxID_OK);
  }, wxID_OK);
}

// ---- Save As ----

SaveAsDialog::SaveAsDialog(wxWindow* parent, const SaveAsRequest& request, const SaveDialogEnvironment& env)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_saveas"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      env_(env),
      bits_(request.bitsPerChannel),
      types_(SplitFilter(request.filter)) {
  // The TFT settings are read only where "tft" can lead to kFormatTft, which is outside the
  // astronomy edition.
  if (!env_.astronomy) {
    result_.tftCompress = ClampedProfileInt(env_.profile, "Settings", "TftCompress", 1, 0, 2);
    result_.tftCompressRatio = ClampedProfileInt(env_.profile, "Settings", "TftCompressRatio", 100, 0, 100);
  }
  result_.fitsStretch = env_.astronomy ? ClampedProfileInt(env_.profile, "Settings", "FitsStretch", 1, 0, 1) : 1;
  // Preset here so that a RAW file saved without opening the options still follows the current
  // layout.
  if (env_.currentRaw) result_.raw = *env_.currentRaw;

  const std::filesystem::path initial(request.initialName.utf8_string());
  // The folder inside the initial name comes first, then the request's folder, then the remembered
  // save folder. An initial name of "/data/a.fit" opens in /data whatever the request says.
  std::filesystem::path folder = initial.has_parent_path() ? initial.parent_path() : request.folder;
  if (folder.empty()) folder = settings::FileDialogStartFolder(env_.profile, settings::DialogPurpose::kSave);

  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "Folder:"), 0, wxALIGN_CENTER_VERTICAL);
  folder_ = new wxDirPickerCtrl(this, wxID_ANY, wxString::FromUTF8(folder.string()), wxDirSelectorPromptStr,
                                wxDefaultPosition, wxSize(420, -1), wxDIRP_USE_TEXTCTRL);
  grid->Add(folder_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "File name:"), 0, wxALIGN_CENTER_VERTICAL);
  name_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(initial.filename().string()));
  grid->Add(name_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Save as type:"), 0, wxALIGN_CENTER_VERTICAL);
  type_ = new wxChoice(this, wxID_ANY);
  for (const FileType& t : types_) type_->Append(t.description);
  grid->Add(type_, 1, wxEXPAND);

  option_ = new wxButton(this, kIdOption, ui::UiText("ids_option"));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(option_);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, ui::UiText("ids_save")), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);

  const wxString stored = env_.profile ? env_.profile->GetString("titleext", "save") : wxString();
  if (!types_.empty()) {
    // The order of types_ and of the list is the same, so the index found in one selects the
    // matching entry in the other.
    type_->SetSelection(static_cast<int>(SelectInitialType(types_, request.initialName, request.preferredExtension, stored)));
  }
  // SetSelection sends no event, so this first call sets the format id, its options and the
  // extension for the type selected at the start.
  TypeChanged();
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { TypeChanged(); });
  option_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RunOptions(); });
  // The dialog stays open when ConfirmName returns false, so the user can correct the name or
  // choose another.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (ConfirmName()) EndModal(wxID_OK);
  }, wxID_OK);
}

// Brings everything that depends on the type into line: format id, Option button, library options
// and the name's extension.
void SaveAsDialog::TypeChanged() {
  const int sel = type_->GetSelection();
  // Without a valid selection, as with an empty filter, the format id and the name stay as they
  // are.
  if (sel < 0 || static_cast<std::size_t>(sel) >= types_.size()) {
    option_->Disable();
    return;
  }
  const wxString& patterns = types_[static_cast<std::size_t>(sel)].patterns;
  result_.formatId = FormatIdOfPatterns(patterns, env_.astronomy);
  option_->Enable(OptionOffered(result_.formatId));
  // Library options belong to one format, so each change of type starts them afresh. The TFT, FITS
  // and RAW values have fields of their own and survive the change.
  iopt_get_default(&result_.option, result_.formatId);
  // ChangeValue sets the text without sending a text event. A folder typed in front of the name is
  // cut off here.
  name_->ChangeValue(SyncExtension(name_->GetValue(), patterns));
}

// Opens the dialog that belongs to the current format id. For the program's own formats the values
// are taken over only after OK, so Cancel keeps the earlier ones.
void SaveAsDialog::RunOptions() {
  if (result_.formatId == kFormatTft) {
    TftOptionsDialog dlg(this, result_.tftCompress, result_.tftCompressRatio);
    if (dlg.ShowModal() == wxID_OK) {
      result_.tftCompress = dlg.Compression();
      result_.tftCompressRatio = dlg.Quality();
    }
  } else if (result_.formatId == kFormatFits) {
    FitsOptionsDialog dlg(this, env_, false, bits_);
    if (dlg.ShowModal() == wxID_OK) {
      result_.fitsCompression = dlg.Compression();
      result_.fitsStretch = dlg.Stretch();
    }
  } else if (result_.formatId == kFormatRaw) {
    RawOptionsDialog dlg(this, env_, false, bits_);
    if (dlg.ShowModal() == wxID_OK) result_.raw = dlg.Settings();
  } else {
    // The value comes back usable also after Cancel.
    iopt_Dlg(&result_.option, result_.formatId, this, 0);
  }
}

// The last check before the dialog closes. Its order matters: settle the extension, derive the
// format from it, then ask about replacing, and only then set the path.
bool SaveAsDialog::ConfirmName() {
  // The folder comes from the picker alone, so a typed "photos/moon" counts as "moon", and
  // "photos/" leaves an empty name, which is refused.
  wxString name = name_->GetValue().AfterLast('/');
  if (name.empty()) return false;
  const int sel = type_->GetSelection();
  if (sel >= 0 && static_cast<std::size_t>(sel) < types_.size()) {
    // A name typed after the type was chosen follows the type as a type change would:
    // the bytes written must match the extension, and the replace question must be
    // asked about the file that is actually written.
    const wxString& patterns = types_[static_cast<std::size_t>(sel)].patterns;
    // With the type "*.tif", "moon.png" becomes "moon.tif" before the existence test. With "*.*"
    // the name stays, and its extension "png" decides the format below.
    name = SyncExtension(name, patterns);
    name_->ChangeValue(name);
    const std::uint32_t id = FormatIdOfConfirmedName(name, patterns, env_.astronomy);
    // When the format is unchanged, the options the user has set must survive, so the defaults are
    // loaded only for a different id.
    if (id != result_.formatId) {
      // Options set for another format mean nothing to this one.
      result_.formatId = id;
      iopt_get_default(&result_.option, id);
    }
  }
  const std::filesystem::path path =
      std::filesystem::path(folder_->GetPath().utf8_string()) / std::filesystem::path(name.utf8_string());
  std::error_code ec;
  // The form with an error code does not throw, so a folder that cannot be examined raises no
  // exception inside the button handler.
  if (std::filesystem::exists(path, ec)) {
    // Asked for every format: replacing a file is never silent.
    wxString text = ui::UiText("ids_savedlgreplace");
    text.Replace("%s", wxString::FromUTF8(path.string()));
    if (ui::ShowMessageBox(this, text, wxYES_NO | wxICON_EXCLAMATION) != wxYES) return false;
  }
  // Reached only when the name is free or the user agreed to replace the file, so a refusal
  // changes neither the path nor the remembered folder.
  result_.path = path;
  settings::RememberDialogFolder(env_.profile, settings::DialogPurpose::kSave, path);
  return true;
}

std::optional<SaveAsResult> ModalSaveAsDialogRunner::Run(wxWindow* parent, const SaveAsRequest& request) {
  SaveAsDialog dlg(parent, request, env_);
  // Every way of closing other than OK gives nullopt. The result is copied out before the dialog,
  // a local object, is destroyed.
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  return dlg.Result();
}

}  // namespace lumavist::saving
