/*
 * Lets the user save, load, overwrite and manage named camera settings from one group of the
 * camera pane. Two stores sit behind the same controls: a camera-library camera is asked for its
 * presets through IPreset, while a UVC camera with the His family flag uses records_, mirrored in
 * a file. Reload puts the factory entry first in the list, so row s stands for preset s - 1 when
 * loading and overwriting. The manager dialog edits copies; they reach the camera through Accept,
 * or records_ through OnManage, only after OK.
 */
#include "camerapane/preset_dialogs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "camerapane/group_messages.h"
#include "camerapane/parameter_rules.h"
#include "lorvan/lorvan.h"
#include "ui/message_box.h"
#include "ui/name_dialogs.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

namespace {

// The object name has the form LayoutName() builds: LAYOUT_, the template name, an underscore and
// the suffix. The buttons stand in two columns, x 8 to 108 and 112 to 212, which leaves the same
// margin of 8 on both sides of the 220 wide panel.
constexpr const char* kPresetTemplates = R"(
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAPRESET">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,104</size>
    <object class="wxChoice" name="1143"><pos>8,6</pos><size>204,-1</size></object>
    <object class="wxButton" name="1324"><pos>112,40</pos><size>100,26</size><label>Save...</label></object>
    <object class="wxButton" name="1326"><pos>8,40</pos><size>100,26</size><label>Load</label></object>
    <object class="wxButton" name="1330"><pos>8,72</pos><size>100,26</size><label>Overwrite</label></object>
    <object class="wxButton" name="1335"><pos>112,72</pos><size>100,26</size><label>Management...</label></object>
  </object>)";

// Counted in wxString characters, after the blanks at both ends are gone.
constexpr std::size_t kPresetNameLimit = 127;

// Returned by reference so that the hook classes can exchange the runner in place. An empty runner
// means the built-in dialog is used; the same holds for the manager's slot.
PresetNameRunner& PresetNameSlot() {
  static PresetNameRunner runner;
  return runner;
}
PresetManagerRunner& PresetManagerSlot() {
  static PresetManagerRunner runner;
  return runner;
}

// Asks for a name until `accept` agrees or the user cancels, which gives nullopt. `accept` sees
// the raw typed text, so the callers clean it themselves before checking; the built-in path
// returns the cleaned form. A hooked runner's answer is passed on as it is.
std::optional<wxString> RunPresetName(wxWindow* parent, const wxString& initial, const PresetNameAccept& accept) {
  if (PresetNameSlot()) return PresetNameSlot()(parent, initial, accept);
  wxString shown = initial;
  for (;;) {
    ui::CNameDlg dlg(shown, static_cast<int>(kPresetNameLimit) + 1, true, parent);
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    if (accept(dlg.name)) return CleanPresetName(dlg.name);
    shown = dlg.name;  // refused: the dialog comes back with the typed name
  }
}

// Where wchar_t has 32 bits, a character above U+FFFF is split into a surrogate pair. U+1F600
// leaves 0xF600 after the subtraction: its upper bits 0x3D give 0xD83D and its low ten bits 0x200
// give 0xDE00. Where wchar_t has 16 bits the pairs are already there, and each unit passes through
// the else branch.
std::u16string PresetUtf16(const wxString& s) {
  const std::wstring w = s.ToStdWstring();
  std::u16string out;
  for (const wchar_t c : w) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(u));
    }
  }
  return out;
}
wxString PresetText(const std::u16string& s) {
  std::wstring w;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint32_t u = s[i];
    // The reverse of PresetUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
    // ++i consumes the second unit, so the loop doesn't add it again; a high unit at the very end
    // has no partner and is kept alone.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size()) u = 0x10000 + ((u - 0xD800) << 10) + (s[++i] - 0xDC00);
    w.push_back(static_cast<wchar_t>(u));
  }
  return wxString(w);
}

// Gives an empty string for a null preset or a failed read. The buffer has one element more than
// the owner's length, and that last one is set to zero after the call, so the conversion finds an
// end even when the text fills the whole field.
std::u16string ReadPresetHeader(vondra::IPreset* preset) {
  vondra_char16 buffer[vondra::kPresetOwnerChars + 1] = {};
  if (!preset || preset->preset_Name(buffer) < 0) return {};
  buffer[vondra::kPresetOwnerChars] = 0;
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

// An entry whose read fails is left out, so the result can be shorter than preset_Count(). A null
// preset gives an empty list.
std::vector<vondra::PresetItem> ReadPresetItems(vondra::IPreset* preset) {
  std::vector<vondra::PresetItem> items;
  const int n = preset ? preset->preset_Count() : 0;
  for (int i = 0; i < n; ++i) {
    vondra::PresetItem item{};
    if (preset->preset_Get(i, item.data()) >= 0) items.push_back(item);
  }
  return items;
}

// One description and pattern pair. Import and export append a second pair for all files, so this
// must not end in a separator.
const wxString kPgtWildcard = "Preset Files|*.pgt";

}  // namespace

// ---- names and errors ------------------------------------------------------------------------

void ShowCameraPresetError(wxWindow* parent, int code) {
  // The temporary string lives until the whole call has ended, so the pointer handed to
  // lorvan_string stays valid for the lookup.
  ui::ShowMessageBox(parent, lorvan_string(std::string(PresetErrorKey(code)).c_str()), wxOK | wxICON_WARNING);
}

// Trims before cutting, so blanks around the name don't use up the limit. Input of blanks alone
// becomes empty, which the two checks below report as kPresetEmptyName.
wxString CleanPresetName(const wxString& typed) {
  wxString name = typed;
  name.Trim(true).Trim(false);
  if (name.length() > kPresetNameLimit) name.Truncate(kPresetNameLimit);
  return name;
}

// Expects a cleaned name and returns 0 when it can be used. The factory text counts as taken
// because it is already the first entry of the list, where a preset of the same name could not be
// told apart. The comparison is case-sensitive.
int CheckNewPresetName(const wxString& name, const wxString& factoryText, const std::vector<wxString>& existing) {
  if (name.empty()) return kPresetEmptyName;
  if (name == factoryText || std::find(existing.begin(), existing.end(), name) != existing.end()) return kPresetNameTaken;
  return 0;
}

int CheckRenamedPreset(const wxString& name, const wxString& oldName, const std::vector<wxString>& existing) {
  if (name.empty()) return kPresetEmptyName;
  // The old name is itself among `existing`, so this test has to come before the search; otherwise
  // confirming an unchanged name would be refused as taken.
  if (name == oldName) return 0;
  return std::find(existing.begin(), existing.end(), name) != existing.end() ? kPresetNameTaken : 0;
}

// Installs the runner and keeps the one it displaced, which the destructor puts back. Nested hooks
// therefore have to end in the reverse order of their creation, or an outer runner is restored too
// early. The manager hook works the same way on its own slot.
ScopedPresetNameHook::ScopedPresetNameHook(PresetNameRunner runner) : previous_(std::exchange(PresetNameSlot(), std::move(runner))) {}
ScopedPresetNameHook::~ScopedPresetNameHook() { PresetNameSlot() = std::move(previous_); }
ScopedPresetManagerHook::ScopedPresetManagerHook(PresetManagerRunner runner)
    : previous_(std::exchange(PresetManagerSlot(), std::move(runner))) {}
ScopedPresetManagerHook::~ScopedPresetManagerHook() { PresetManagerSlot() = std::move(previous_); }

// ---- the manager -----------------------------------------------------------------------------

CPresetManDlg::CPresetManDlg(wxWindow* parent, vondra::IPreset* preset, const std::vector<PropertyPreset>& records)
    : wxDialog(parent, wxID_ANY, lorvan_string("ids_management"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      preset_(preset), header_(ReadPresetHeader(preset)), items_(ReadPresetItems(preset)), records_(records) {
  // A lookup that finds no text may give back nothing or the key itself; both cases fall back to
  // the English title.
  if (GetTitle().empty() || GetTitle() == "ids_management") SetTitle("Management");
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, FromDIP(wxSize(260, 220)),
                         wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  const int first = FromDIP(50);
  list_->AppendColumn(lorvan_string("ids_index"), wxLIST_FORMAT_LEFT, first);
  // The name column takes what the index column, a vertical scroll bar and 8 spare pixels leave,
  // but at least 40. A client width of 256 with a scroll bar of 16 gives 256 - 50 - 16 - 8 = 182.
  list_->AppendColumn(lorvan_string("ids_name"), wxLIST_FORMAT_LEFT,
                      std::max(list_->GetClientSize().x - first - wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y) - 8, 40));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  const std::pair<int, const char*> kButtons[] = {{kIdRename, "Rename..."}, {kIdRemove, "Remove"}, {kIdUp, "Up"},
                                                  {kIdDown, "Down"},        {kIdImport, "Import..."},
                                                  {kIdExport, "Export..."}};
  for (const auto& [id, text] : kButtons) buttons->Add(new wxButton(this, id, text), 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(list_, 1, wxEXPAND | wxALL, FromDIP(8));
  top->Add(buttons, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, FromDIP(8));
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_PRESETMAN");

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRename(); }, kIdRename);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, kIdRemove);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUp(); }, kIdUp);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDown(); }, kIdDown);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, kIdImport);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); }, kIdExport);
  // This handler takes the place of the dialog's standard OK handling, so when Accept fails the
  // dialog stays open with the edits intact.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
  // The list allows several selected rows, so both events matter: adding a second row or dropping
  // one changes whether exactly one is left.
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  // Must come after the buttons are created, because UpdateButtons uses the result of FindWindow
  // without a null test.
  FillList(-1);
}

// preset_ decides which store is shown for the whole life of the dialog: UTF-16 names in items_
// with a camera preset interface, UTF-8 names in records_ without one. An index past the end gives
// an empty string.
wxString CPresetManDlg::NameAt(std::size_t i) const {
  if (preset_) return i < items_.size() ? PresetText(vondra::PresetItemName(items_[i])) : wxString();
  return i < records_.size() ? wxString::FromUTF8(records_[i].name) : wxString();
}

// Rebuilds the rows from the working copy, which also renumbers the index column from 1. A
// `select` of -1, or one past the end, leaves no row selected, and the buttons are then disabled.
void CPresetManDlg::FillList(int select) {
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < Count(); ++i) {
    const long row = list_->InsertItem(static_cast<long>(i), wxString::Format("%u", static_cast<unsigned>(i + 1)));
    list_->SetItem(row, 1, NameAt(i));
  }
  if (select >= 0 && select < static_cast<int>(Count())) Select(select);
  UpdateButtons();
}

// Clears the state of the other rows too, since the list would otherwise keep several rows
// selected and Selected() would answer -1.
void CPresetManDlg::Select(int row) {
  for (long i = 0; i < list_->GetItemCount(); ++i)
    list_->SetItemState(i, i == row ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  UpdateButtons();
}

// -1 for no selection as well as for several rows, so the button handlers act on exactly one
// preset or not at all.
int CPresetManDlg::Selected() const {
  if (list_->GetSelectedItemCount() != 1) return -1;
  return static_cast<int>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CPresetManDlg::UpdateButtons() {
  const bool one = list_->GetSelectedItemCount() == 1;
  FindWindow(kIdRename)->Enable(one);
  FindWindow(kIdRemove)->Enable(one);
  // Only the number of presets is looked at, not the row: Up stays enabled on the first row and
  // Down on the last, where OnUp and OnDown do nothing.
  FindWindow(kIdUp)->Enable(one && Count() >= 2);
  FindWindow(kIdDown)->Enable(one && Count() >= 2);
}

void CPresetManDlg::OnRename() {
  const int row = Selected();
  if (row < 0) return;
  const wxString old = NameAt(static_cast<std::size_t>(row));
  std::vector<wxString> names;
  for (std::size_t i = 0; i < Count(); ++i) names.push_back(NameAt(i));
  // Checks against a snapshot of the names taken before the dialog opens. Returning false after
  // the message makes RunPresetName ask again with the refused text filled in.
  const auto name = RunPresetName(this, old, [&](const wxString& typed) {
    const int code = CheckRenamedPreset(CleanPresetName(typed), old, names);
    if (code == 0) return true;
    ui::ShowMessageBox(this, lorvan_string(std::string(PresetErrorKey(code)).c_str()), wxOK | wxICON_INFORMATION);
    return false;
  });
  if (!name) return;
  // Changes the working copy only; a camera sees the new name when Accept sends the whole list.
  if (preset_) vondra::PresetSetItemName(items_[static_cast<std::size_t>(row)], PresetUtf16(*name));
  else records_[static_cast<std::size_t>(row)].name = name->utf8_string();
  // Reads the name back through NameAt, so the row shows what was stored and not what was typed.
  list_->SetItem(row, 1, NameAt(static_cast<std::size_t>(row)));
}

void CPresetManDlg::OnRemove() {
  const int row = Selected();
  if (row < 0) return;
  if (preset_) items_.erase(items_.begin() + row);
  else records_.erase(records_.begin() + row);
  FillList(-1);
}

// Selects row b afterwards, where the preset from row a now is, so pressing Up or Down repeatedly
// keeps moving the same preset.
void CPresetManDlg::SwapRows(int a, int b) {
  if (preset_) std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
  else std::swap(records_[static_cast<std::size_t>(a)], records_[static_cast<std::size_t>(b)]);
  FillList(b);
}

void CPresetManDlg::OnUp() {
  const int row = Selected();
  if (row > 0) SwapRows(row, row - 1);
}

void CPresetManDlg::OnDown() {
  const int row = Selected();
  if (row >= 0 && row + 1 < static_cast<int>(Count())) SwapRows(row, row + 1);
}

int CPresetManDlg::ImportFrom(const wxString& path) {
  const std::filesystem::path file(path.ToStdWstring());
  if (preset_) return ReadPresetFile(file, header_, items_);
  // Reads into a separate list first, so a file that can't be read leaves the present records as
  // they were.
  std::vector<PropertyPreset> fresh;
  const int code = ReadPropertyPresetFile(file, fresh);
  if (code == 0) records_ = std::move(fresh);
  return code;
}

// Writes the working copy, including edits that haven't been confirmed with OK.
int CPresetManDlg::ExportTo(const wxString& path) const {
  const std::filesystem::path file(path.ToStdWstring());
  return preset_ ? WritePresetFile(file, header_, items_) : WritePropertyPresetFile(file, records_);
}

void CPresetManDlg::OnImport() {
  CorrectionFileRequest request;
  request.wildcard = wxString::Format("%s|%s|*.*", kPgtWildcard, lorvan_string("ids_allfiles"));
  request.extension = ".pgt";
  const auto path = ChooseCorrectionFile(this, request);
  if (!path) return;
  // A successful import changes just the dialog's lists. Cancel still discards it, and the
  // selection is dropped because the rows may now be other presets.
  if (const int code = ImportFrom(*path); code < 0) return ShowCameraPresetError(this, code);
  FillList(-1);
}

void CPresetManDlg::OnExport() {
  CorrectionFileRequest request;
  request.save = true;
  request.wildcard = wxString::Format("%s|%s|*.*", kPgtWildcard, lorvan_string("ids_allfiles"));
  request.extension = ".pgt";
  const auto path = ChooseCorrectionFile(this, request);
  if (!path) return;
  if (const int code = ExportTo(*path); code < 0) ShowCameraPresetError(this, code);
}

bool CPresetManDlg::Accept() {
  // Property records have no camera to go to; OnManage fetches them from the dialog after OK.
  if (!preset_) return true;
  // preset_SetAll takes one contiguous block, so the items are packed without gaps: item 2 starts
  // at 2 * kPresetItemSize.
  std::vector<std::uint8_t> block(items_.size() * vondra::kPresetItemSize);
  for (std::size_t i = 0; i < items_.size(); ++i)
    std::memcpy(block.data() + i * vondra::kPresetItemSize, items_[i].data(), vondra::kPresetItemSize);
  // An empty list is sent as a null pointer with count 0, so removing the last preset is passed on
  // as well.
  const int code = preset_->preset_SetAll(items_.empty() ? nullptr : block.data(), static_cast<std::uint32_t>(items_.size()));
  if (code < 0) {
    ShowCameraPresetError(this, code);
    return false;
  }
  return true;
}

// ---- the group -------------------------------------------------------------------------------

CCameraPresetDlg::CCameraPresetDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadGroupTemplates("camerapane_presets.xrc", kPresetTemplates);
  AddAnchor(kIdList, kAnchorStretch);
  AddAnchor(kIdSave, kAnchorHalfRight);
  AddAnchor(kIdLoad, kAnchorHalfStretch);
  AddAnchor(kIdOverwrite, kAnchorHalfStretch);
  AddAnchor(kIdManage, kAnchorHalfRight);
}

void CCameraPresetDlg::OnDialogCreated() {
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChange(); }, kIdList);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, kIdSave);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoad(); }, kIdLoad);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOverwrite(); }, kIdOverwrite);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnManage(); }, kIdManage);
}

// Asks the camera anew at each call and keeps no pointer. Null means there is no camera-library
// camera or it doesn't offer the preset interface, so callers have to test the result.
vondra::IPreset* CCameraPresetDlg::Preset() const {
  vondra::ICam* cam = Cam();
  void* p = nullptr;
  if (!cam || cam->QueryInterface(vondra::IID_IPreset, &p) < 0) return nullptr;
  return static_cast<vondra::IPreset*>(p);
}

// Can't hold together with the camera-library branch, as the two need different kinds; the
// handlers rely on this when they test one after the other.
bool CCameraPresetDlg::His() const { return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyHis); }

// An empty path stands for no file, either without a pane or when the environment supplies no
// function for it. Reading and writing are then skipped and the records live only in memory.
std::filesystem::path CCameraPresetDlg::HisFile() const {
  if (!pane_ || !pane_->Environment().propertyPresetFile) return {};
  return pane_->Environment().propertyPresetFile();
}

// Has to run after a change to records_ and before Reload, which replaces records_ with the file's
// content whenever that reads successfully.
void CCameraPresetDlg::SaveHisFile() const {
  // The device's own file: a failure to write it is not reported.
  if (const std::filesystem::path file = HisFile(); !file.empty()) (void)WritePropertyPresetFile(file, records_);
}

// The names a new preset must not repeat. The factory text isn't among them, so OnSave hands it to
// the check separately.
std::vector<wxString> CCameraPresetDlg::Names() const {
  std::vector<wxString> names;
  if (vondra::IPreset* p = Preset()) {
    for (const vondra::PresetItem& item : ReadPresetItems(p)) names.push_back(PresetText(vondra::PresetItemName(item)));
  } else {
    for (const PropertyPreset& r : records_) names.push_back(wxString::FromUTF8(r.name));
  }
  return names;
}

// Starts with everything but Save disabled and switches on what the present camera allows. With
// neither kind of store it drops the records and returns with the list empty and disabled.
void CCameraPresetDlg::Reload(int select) {
  wxChoice* list = Choice(kIdList);
  if (!list) return;
  EnableControl(kIdSave, (context_.kind == kKindLibrary && context_.camera) || His());
  EnableControl(kIdLoad, false);
  EnableControl(kIdOverwrite, false);
  EnableControl(kIdManage, false);
  list->Enable(false);
  list->Clear();
  const wxString factory = lorvan_string("ids_fset");
  if (context_.kind == kKindLibrary && context_.camera) {
    list->Enable(true);
    list->Append(factory);
    if (vondra::IPreset* p = Preset()) {
      EnableControl(kIdManage, true);
      for (const vondra::PresetItem& item : ReadPresetItems(p)) list->Append(PresetText(vondra::PresetItemName(item)));
    }
  } else if (His()) {
    // A missing or damaged file leaves the list as it was, without a word.
    if (const std::filesystem::path file = HisFile(); !file.empty()) {
      std::vector<PropertyPreset> read;
      if (ReadPropertyPresetFile(file, read) == 0) records_ = std::move(read);
    }
    list->Enable(true);
    list->Append(factory);
    EnableControl(kIdManage, true);
    for (const PropertyPreset& r : records_) list->Append(wxString::FromUTF8(r.name));
  } else {
    records_.clear();
    return;
  }
  // The factory entry is always there at this point, so row 0 is a valid fallback for a row that
  // no longer exists or for -1, when nothing was selected before.
  list->SetSelection(select >= 0 && select < static_cast<int>(list->GetCount()) ? select : 0);
  // SetSelection sends no choice event, so the Load and Overwrite buttons have to be brought up to
  // date by hand.
  OnSelChange();
}

// Without a pane or trigger state the trigger counts as idle. With the blockers 0x1D, a running
// time-lapse (0x8) refuses the load, while the size-changed notice (0x2) alone doesn't.
bool CCameraPresetDlg::FactoryLoadAllowed(std::uint32_t blockers) const {
  const capture::TriggerState* trigger = pane_ ? pane_->Environment().trigger.state : nullptr;
  const bool triggerIdle = !trigger || trigger->run == capture::TriggerRun::Idle;
  return triggerIdle && (context_.stateMask & blockers) == 0;
}

void CCameraPresetDlg::OnSelChange() {
  wxChoice* list = Choice(kIdList);
  if (!list) return;
  const int s = list->GetSelection();
  // Row 0 is the factory entry, which can be loaded but not overwritten; a cleared selection gives
  // -1 and disables the button too.
  EnableControl(kIdOverwrite, s > 0);
  if (context_.kind == kKindLibrary && context_.camera)
    EnableControl(kIdLoad, s > 0 || (s == 0 && FactoryLoadAllowed(kFactoryLoadBlockers)));
  else if (His())
    EnableControl(kIdLoad, s >= 0);
}

// Matters only while the factory entry is selected, because loading a user's preset doesn't depend
// on activities. The watched bits are the blockers 0xE1D plus 0x82: the trigger-left notice is
// needed since FactoryLoadAllowed also looks at the trigger's run state, which has no blocker bit
// of its own.
void CCameraPresetDlg::OnStateMask(bool, std::uint32_t bits) {
  wxChoice* list = Choice(kIdList);
  if (context_.kind != kKindLibrary || !list || !(bits & kFactoryLoadWatched) || list->GetSelection() != 0) return;
  EnableControl(kIdLoad, FactoryLoadAllowed(kFactoryLoadBlockersAll));
}

void CCameraPresetDlg::OnSave() {
  wxChoice* list = Choice(kIdList);
  // Remembered so that the reload after saving returns to the same entry instead of jumping to the
  // new one.
  const int keep = list ? list->GetSelection() : 0;
  const wxString factory = lorvan_string("ids_fset");
  const std::vector<wxString> names = Names();
  const auto accept = [&](const wxString& typed) {
    const int code = CheckNewPresetName(CleanPresetName(typed), factory, names);
    if (code == 0) return true;
    ShowCameraPresetError(this, code);
    return false;
  };
  if (context_.kind == kKindLibrary && context_.camera) {
    // Fetched before the name is asked for, so nobody types a name that then can't be stored.
    vondra::IPreset* p = Preset();
    if (!p) return;
    const auto name = RunPresetName(this, wxString(), accept);
    if (!name) return;
    // Held in a local because preset_Save receives a pointer into it.
    const std::u16string text = PresetUtf16(*name);
    const int code = p->preset_Save(reinterpret_cast<const vondra_char16*>(text.c_str()), 0, 0);
    if (code < 0) return ShowCameraPresetError(this, code);
    Reload(keep);
  } else if (His()) {
    const auto name = RunPresetName(this, wxString(), accept);
    if (!name) return;
    PropertyPreset record;
    record.name = name->utf8_string();
    CapturePropertyPreset(context_.captureHandle, record);
    records_.push_back(std::move(record));
    SaveHisFile();
    Reload(keep);
  }
}

void CCameraPresetDlg::OnLoad() {
  wxChoice* list = Choice(kIdList);
  const int s = list ? list->GetSelection() : -1;
  if (s < 0) return;
  if (context_.kind == kKindLibrary && context_.camera) {
    vondra::IPreset* p = Preset();
    if (!p) return;
    // Read leaves its variable alone on failure, so if neither read succeeds both stay 0 and the
    // formats aren't refreshed.
    int before = 0, after = 0;
    Read(VONDRA_OPTION_PIXEL_FORMAT, before);
    // The factory entry is row 0 and becomes index -1; row 3 becomes index 2.
    const HRESULT code = p->preset_Load(s - 1);
    if (code < 0) return ShowCameraPresetError(this, static_cast<int>(code));
    Read(VONDRA_OPTION_PIXEL_FORMAT, after);
    if (!pane_) return;
    // The factory settings: the live view drops its region, binning and rotation before the
    // groups read the camera (the binning group applies its factor to the view), and takes
    // the camera's state once more after them.
    const auto& resetView = pane_->Environment().resetLiveView;
    if (s == 0 && resetView) resetView();
    // Done before the broadcast, so the formats are already refreshed when the groups read the
    // camera again. Going from a 12-bit to an 8-bit format passes true, from 10 to 12 bits false,
    // since both of those are above 8.
    if (after != before) pane_->RefreshCaptureFormats(CrossesEightBits(before, after));
    pane_->BroadcastSettingsReloaded(s == 0 ? 1 : 0);
    if (s == 0 && resetView) resetView();
  } else if (His()) {
    if (s > 0 && static_cast<std::size_t>(s) <= records_.size())
      ApplyPropertyPreset(context_.captureHandle, records_[static_cast<std::size_t>(s - 1)]);
    else if (s == 0)
      ApplyPropertyDefaults(context_.captureHandle);
    if (pane_) pane_->BroadcastSettingsReloaded(s == 0 ? 1 : 0);
  }
}

void CCameraPresetDlg::OnOverwrite() {
  wxChoice* list = Choice(kIdList);
  const int s = list ? list->GetSelection() : -1;
  if (s <= 0) return;
  if (context_.kind == kKindLibrary && context_.camera) {
    // No reload follows in either branch, because overwriting changes neither the names nor their
    // order.
    if (vondra::IPreset* p = Preset())
      if (const int code = p->preset_Modify(s - 1, 0, 0); code < 0) ShowCameraPresetError(this, code);
  } else if (His() && static_cast<std::size_t>(s) <= records_.size()) {
    PropertyPreset& record = records_[static_cast<std::size_t>(s - 1)];
    PropertyPreset fresh;
    CapturePropertyPreset(context_.captureHandle, fresh);
    // Copies only the values, so the record keeps its name; the captured one has none.
    record.values = fresh.values;
    SaveHisFile();
  }
}

void CCameraPresetDlg::OnManage() {
  vondra::IPreset* p = nullptr;
  if (context_.kind == kKindLibrary && context_.camera) {
    p = Preset();
    // Must leave here: a null p tells the manager to work on records_, which would be the wrong
    // store for a camera-library camera.
    if (!p) return;
  } else if (!His()) {
    return;
  }
  // Works on its own copy of the records, so any answer other than OK leaves records_ untouched.
  CPresetManDlg manager(this, p, records_);
  const int answer = PresetManagerSlot() ? PresetManagerSlot()(manager) : manager.ShowModal();
  if (answer != wxID_OK) return;
  // With a preset interface there is nothing to take over, as the OK button closes the dialog only
  // after Accept has sent the list to the camera.
  if (!p) {
    records_ = manager.Records();
    SaveHisFile();
  }
  // Presets may have been moved or removed, so the old row could now mean another one; the
  // selection goes back to the factory entry.
  Reload(0);
}

void RegisterPresetDialog(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Preset, [](const CameraPaneContext& c) { return new CCameraPresetDlg(c); });
}

}  // namespace lumavist::camerapane
