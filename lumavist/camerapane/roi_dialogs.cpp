/*
 * Lets the user type, apply, save, load and manage regions of interest for the live view.
 * CCameraRoiDlg reaches the live view through the hooks in host_, and reads the camera's model,
 * resolution index, binning and region through cameraFacts. Its presets_ list is loaded for those
 * facts, offered in a popup menu and written back after a save or an accepted edit. CRoiDlg takes
 * typed numbers, and CRoimanDlg edits a copy of the list that comes back only on OK. Hooks and
 * pointers may be unset, so they are tested before use.
 */
#include "camerapane/roi_dialogs.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/sstream.h>
#include <wx/stattext.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/dialog_templates.h"
#include "camerapane/camera_access.h"
#include "lorvan/lorvan.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "ui/xrc_handlers.h"

namespace lumavist::camerapane {
namespace {

// The names are numbers because wxXmlResource takes a numeric name as the window id itself, which
// lets FindWindow and Bind work with plain integer ids. A changed name here must be matched by the
// id constant the code looks up.
constexpr const char* kRoiTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="IDD_CAMERAROI">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,70</size>
    <object class="wxButton" name="1572"><pos>8,6</pos><size>204,26</size><label>0</label>
      <style>wxBORDER_NONE</style></object>
    <object class="wxButton" name="1464"><pos>8,38</pos><size>64,26</size><label>Apply</label></object>
    <object class="wxButton" name="1054"><pos>78,38</pos><size>64,26</size><label>Maximum</label></object>
    <object class="wxButton" name="1462"><pos>148,38</pos><size>64,26</size><label>Preset</label></object>
  </object>
</resource>
)";

// Registers the template with the global wxXmlResource. A true result from FirstTemplateLoaded
// ends the call early, and a text that does not parse is dropped without a message.
void LoadRoiTemplate() {
  if (FirstTemplateLoaded(kRoiTemplate)) return;
  wxStringInputStream in(kRoiTemplate);
  auto doc = std::make_unique<wxXmlDocument>(in);
  if (!doc->IsOk()) return;
  ui::EnsureXrcHandlers();
  // LoadDocument takes ownership of the document, hence the release().
  wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_roi.xrc");
}

wxString Text(const char* key) { return lorvan_string(key); }

std::vector<wxString> NamesOf(const capture::RoiPresetList& list) {
  std::vector<wxString> names;
  for (const capture::RoiPreset& p : list) names.push_back(p.name);
  return names;
}

// Cancel gives nullopt, which callers take as "change nothing".
std::optional<wxString> AskNameWithDialog(wxWindow* parent, const wxString& start, const std::vector<wxString>& names) {
  CRoiPresetNameDlg dlg(parent, start, names);
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  return dlg.Name();
}

}  // namespace

// Gathers what presets depend on: model, resolution index, binning and the current region. The
// kind is tested before the cast, since context.camera is treated as a vondra::ICam for library
// cameras only. Without a camera or a model there are no facts at all, while a failed index or
// binning query merely leaves that field at its default.
std::optional<RoiCameraFacts> ReadRoiCameraFacts(const CameraPaneContext& context) {
  if (context.kind != kKindLibrary || !context.camera) return std::nullopt;
  auto* cam = static_cast<vondra::ICam*>(context.camera);
  const VondraModel* model = cam->query_Model();
  if (!model) return std::nullopt;
  RoiCameraFacts f;
  f.model = *model;
  unsigned index = 0;
  if (cam->get_eSize(&index) == S_OK) f.index = index;
  const char* value = nullptr;
  const char* method = nullptr;
  // Binning is asked for only when the camera offers more than one mode. A text that
  // ParseBinningText cannot read leaves binX and binY as they were.
  if (cam->get_BinningNumber() > 1 && cam->get_Binning(&value, &method) == S_OK)
    if (const auto bins = capture::ParseBinningText(value)) std::tie(f.binX, f.binY) = *bins;
  // A failed call zeroes all four values, so no half-read region remains. BuildPresetMenu and
  // OnPresetCommand treat a zero width or height as the full frame and do not offer or save it.
  if (cam->get_Roi(&f.roiX, &f.roiY, &f.roiWidth, &f.roiHeight) != S_OK) f.roiX = f.roiY = f.roiWidth = f.roiHeight = 0;
  return f;
}

void ShowPresetError(wxWindow* parent, int result) {
  ui::ShowMessageBox(parent, Text(capture::RoiPresetErrorKey(result)), wxOK | wxICON_EXCLAMATION);
}

// ---- CRoiDlg ------------------------------------------------------------------------------

CRoiDlg::CRoiDlg(wxWindow* parent, const RoiEntry& initial, std::uint32_t maxWidth, std::uint32_t maxHeight)
    : wxDialog(parent, 1571, "ROI"), maxWidth_(maxWidth), maxHeight_(maxHeight), values_(initial) {
  // The four arrays below run in parallel with kRoiFieldIds and fields_: x, y, width, height.
  // TryAccept relies on the same order when it turns check.field into an index.
  auto* grid = new wxFlexGridSizer(3, 4, 8);
  const char* labels[] = {"X Offset:", "Y Offset:", "Width:", "Height:"};
  const int spinIds[] = {1149, 1167, 1448, 1353};
  const std::uint32_t starts[] = {initial.x, initial.y, initial.width, initial.height};
  const std::uint32_t lows[] = {0, 0, 32, 32};
  const std::uint32_t highs[] = {maxWidth, maxHeight, maxWidth, maxHeight};
  for (std::size_t i = 0; i < 4; ++i) {
    grid->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(this, kRoiFieldIds[i], wxString::Format("%u", starts[i]));
    // Four characters limit an entry to 9999.
    edit->SetMaxLength(4);
    fields_[i] = edit;
    grid->Add(edit, 1, wxEXPAND);
    auto* spin = new wxSpinButton(this, spinIds[i], wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    // The upper end is raised to the lower one when the maximum is smaller. With a live width of 0
    // the width range becomes 32 to 32 instead of the reversed 32 to 0.
    spin->SetRange(static_cast<int>(lows[i]), static_cast<int>(std::max(lows[i], highs[i])));
    spin->SetValue(static_cast<int>(starts[i]));
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    spin->Bind(wxEVT_SPIN, [edit](wxSpinEvent& e) { edit->ChangeValue(wxString::Format("%d", e.GetPosition())); });
    grid->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
  }
  grid->AddGrowableCol(1);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_ROI");
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
}

// Checks all four texts together against the maxima given to the constructor. On a failure the
// focus goes to the offending field, a message is shown and the dialog stays open; values_ changes
// only when the whole entry passes.
bool CRoiDlg::TryAccept() {
  std::array<wxString, 4> texts;
  for (std::size_t i = 0; i < 4; ++i) texts[i] = fields_[i]->GetValue();
  const RoiEntryCheck check = CheckRoiEntry(texts, maxWidth_, maxHeight_);
  if (!check.Ok()) {
    fields_[static_cast<std::size_t>(check.field)]->SetFocus();
    ui::ShowMessageBox(this, RoiEntryMessage(check, [](const char* k) { return Text(k); }), wxOK | wxICON_INFORMATION);
    return false;
  }
  values_ = check.values;
  // EndModal may be called only on a dialog shown with ShowModal. The test lets TryAccept run on
  // one that is not.
  if (IsModal()) EndModal(wxID_OK);
  return true;
}

// ---- name dialog ---------------------------------------------------------------------------

CRoiPresetNameDlg::CRoiPresetNameDlg(wxWindow* parent, const wxString& start, std::vector<wxString> names)
    : wxDialog(parent, 524, "Name"), start_(start), names_(std::move(names)) {
  edit_ = new wxTextCtrl(this, 1039, start, wxDefaultPosition, wxSize(260, -1));
  edit_->SetMaxLength(64);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(edit_, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_NAME");
  // OK only while the trimmed text is not empty.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!wxString(edit_->GetValue()).Trim(true).Trim(false).empty()); },
       wxID_OK);
  // This handler replaces the default OK handling, so the dialog closes only through TryAccept.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
}

// An empty name is refused silently, as OK is greyed for it anyway, while a duplicate gets a
// message. name_ is set only for an accepted name, so Name() is meaningful only after OK.
bool CRoiPresetNameDlg::TryAccept() {
  wxString text = edit_->GetValue();
  switch (capture::CheckRoiPresetName(text, start_, names_)) {
    case capture::RoiNameCheck::Empty: return false;
    case capture::RoiNameCheck::Duplicate:
      ui::ShowMessageBox(this, Text("ids_errsamename"), wxOK | wxICON_INFORMATION);
      return false;
    case capture::RoiNameCheck::Accept: break;
  }
  name_ = text;
  if (IsModal()) EndModal(wxID_OK);
  return true;
}

// ---- manager -------------------------------------------------------------------------------

bool DefaultBoxHit(const wxRect& cell, const wxSize& box, int inset, const wxPoint& p) {
  const int left = cell.x + inset + std::max(cell.width - inset - box.x, 0) / 2;
  const int top = cell.y + std::max(cell.height - box.y, 0) / 2;
  return wxRect(left, top, box.x, box.y).Contains(p);
}

// Takes the preset list by value, so edits stay in this dialog until the caller fetches Presets()
// after OK. Cancel discards them.
CRoimanDlg::CRoimanDlg(wxWindow* parent, const RoiCameraFacts& camera, capture::RoiPresetList presets)
    : wxDialog(parent, 1577, "Management", wxDefaultPosition, wxSize(560, 320),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      camera_(camera),
      presets_(std::move(presets)) {
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, wxSize(420, 220), wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  auto* side = new wxBoxSizer(wxVERTICAL);
  side->Add(new wxButton(this, kIdRemove, "Remove"), 0, wxEXPAND | wxBOTTOM, 4);
  side->Add(new wxButton(this, kIdRename, "Rename..."), 0, wxEXPAND | wxBOTTOM, 4);
  side->AddStretchSpacer();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(list_, 1, wxEXPAND | wxALL, 8);
  row->Add(side, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->Add(new wxButton(this, kIdImport, "Import..."), 0, wxRIGHT, 4);
  bottom->Add(new wxButton(this, kIdExport, "Export..."), 0);
  bottom->AddStretchSpacer();
  bottom->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(row, 1, wxEXPAND);
  top->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(top);
  lorvan_dialog(this, "IDD_ROIMAN");
  // The widths share out the client width less a scrollbar's thickness: 1/3 + 1/6 + 4 × 1/8 = 1.
  // With c = 480 that is 160, 80 and four times 60.
  const int c = list_->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
  list_->AppendColumn(Text("ids_name"), wxLIST_FORMAT_LEFT, c / 3);
  list_->AppendColumn(Text("ids_defaults"), wxLIST_FORMAT_CENTRE, c / 6);
  for (const char* key : {"ids_width", "ids_height", "ids_xoff", "ids_yoff"})
    list_->AppendColumn(Text(key), wxLIST_FORMAT_RIGHT, c / 8);
  Fill();
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  // A click on the default box toggles the row's default mark. The rows may live in an
  // inner window below the header, in whose terms the mouse arrives (as HitTest takes it);
  // the cell comes in the list's terms and is moved up by that window's offset.
  const auto onClick = [this](wxMouseEvent& e) {
    // Skip lets the list go on to handle the click, so that selecting a row still works.
    e.Skip();
    int flags = 0;
    const long row = list_->HitTest(e.GetPosition(), flags);
    wxRect cell;
    if (row < 0 || !(flags & wxLIST_HITTEST_ONITEM) || !list_->GetSubItemRect(row, 1, cell)) return;
    for (const wxWindow* child : list_->GetChildren())
      if (child->GetPosition().y > 0) cell.y -= child->GetPosition().y;
    if (DefaultBoxHit(cell, wxRendererNative::Get().GetCheckBoxSize(list_), list_->FromDIP(3), e.GetPosition()))
      ToggleDefault(row);
  };
  list_->Bind(wxEVT_LEFT_DOWN, onClick);
  // A child at y 0 beside others is taken for the header and gets no handler. A sole child is
  // bound wherever it lies.
  for (wxWindow* child : list_->GetChildren())
    if (child->GetPosition().y > 0 || list_->GetChildren().size() == 1) child->Bind(wxEVT_LEFT_DOWN, onClick);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelected(); }, kIdRemove);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RenameSelected(); }, kIdRename);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxFileDialog dlg(this, wxString(), wxString(), wxString(),
                     wxString::Format("%s|%s|*.*", "ROI Preset Files (*.roi)|*.roi", Text("ids_allfiles")),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return;
    const int result = ImportFrom(std::filesystem::path(dlg.GetPath().utf8_string()));
    if (result != capture::kRoiOk) ShowPresetError(this, result);
  }, kIdImport);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxFileDialog dlg(this, wxString(), wxString(), "presets.roi",
                     wxString::Format("%s|%s|*.*", "ROI Preset Files (*.roi)|*.roi", Text("ids_allfiles")),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK) return;
    std::filesystem::path path(dlg.GetPath().utf8_string());
    if (!path.has_extension()) path += ".roi";
    ExportTo(path);  // a file that cannot be made is passed over without a message
  }, kIdExport);
}

// Rebuilds the rows so that row i shows presets_[i]. ToggleDefault, RemoveSelected and
// RenameSelected use the row number as an index into presets_, so the list must not be sorted or
// filtered on its own. Presets store edges, not sizes: left 100 and right 740 show as width 640.
void CRoimanDlg::Fill() {
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    const capture::RoiPreset& p = presets_[i];
    const long row = list_->InsertItem(static_cast<long>(i), p.name);
    list_->SetItem(row, 1, p.isDefault ? wxString::FromUTF8("\xE2\x98\x91") : wxString::FromUTF8("\xE2\x98\x90"));
    list_->SetItem(row, 2, wxString::Format("%d", p.right - p.left));
    list_->SetItem(row, 3, wxString::Format("%d", p.bottom - p.top));
    list_->SetItem(row, 4, wxString::Format("%d", p.left));
    list_->SetItem(row, 5, wxString::Format("%d", p.top));
  }
  UpdateButtons();
}

// Gives -1 for no selection and also for several selected rows, so Remove and Rename act on
// exactly one preset.
long CRoimanDlg::Selected() const {
  if (list_->GetSelectedItemCount() != 1) return -1;
  return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CRoimanDlg::UpdateButtons() {
  const bool one = Selected() >= 0;
  if (wxWindow* w = FindWindow(kIdRemove)) w->Enable(one);
  if (wxWindow* w = FindWindow(kIdRename)) w->Enable(one);
  if (wxWindow* w = FindWindow(kIdExport)) w->Enable(!presets_.empty());
}

// Flips the mark of one preset through SetDefaultPreset, then rewrites the whole column so that a
// mark changed on another row shows too.
void CRoimanDlg::ToggleDefault(long row) {
  if (row < 0 || static_cast<std::size_t>(row) >= presets_.size()) return;
  capture::SetDefaultPreset(presets_, static_cast<std::size_t>(row), presets_[row].isDefault == 0);
  for (std::size_t i = 0; i < presets_.size(); ++i)
    list_->SetItem(static_cast<long>(i), 1,
                   presets_[i].isDefault ? wxString::FromUTF8("\xE2\x98\x91") : wxString::FromUTF8("\xE2\x98\x90"));
}

void CRoimanDlg::RemoveSelected() {
  const long row = Selected();
  if (row < 0) return;
  // The preset and its row go together, which keeps the row numbers equal to the indexes.
  // UpdateButtons then also greys Export once the last preset is gone.
  presets_.erase(presets_.begin() + row);
  list_->DeleteItem(row);
  UpdateButtons();
}

// The askName hook, when set, stands in for the modal name dialog. Only the name changes, so
// updating the first cell is enough.
void CRoimanDlg::RenameSelected() {
  const long row = Selected();
  if (row < 0) return;
  const std::optional<wxString> name =
      askName ? askName(presets_[row].name, NamesOf(presets_)) : AskNameWithDialog(this, presets_[row].name, NamesOf(presets_));
  if (!name) return;
  presets_[row].name = *name;
  list_->SetItem(row, 0, *name);
}

// The file reader gets the camera's model, index and binning along with presets_ to fill in. The
// rows are rebuilt only on kRoiOk; other codes go back to the caller, which shows them.
int CRoimanDlg::ImportFrom(const std::filesystem::path& file) {
  const int result = capture::ReadRoiPresetFile(file, camera_.model, camera_.index, camera_.binX, camera_.binY, presets_);
  if (result == capture::kRoiOk) Fill();
  return result;
}

bool CRoimanDlg::ExportTo(const std::filesystem::path& file) const {
  return capture::WriteRoiPresetFile(file, presets_, camera_.model, camera_.index);
}

// ---- the group dialog ----------------------------------------------------------------------

CCameraRoiDlg::CCameraRoiDlg(const CameraPaneContext& context, LiveRoiHost host, const settings::Profile* profile)
    : CCameraBaseDlg(context), host_(std::move(host)), profile_(profile) {
  LoadRoiTemplate();
  AddAnchor(kIdSize, kAnchorCentre);
  // The default source of camera facts. It is a replaceable member, and the preset code goes
  // through it rather than calling ReadRoiCameraFacts directly.
  cameraFacts = [this] { return ReadRoiCameraFacts(context_); };
}

void CCameraRoiDlg::PrepareControls() {
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenRoiEntry(); }, kIdSize);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Apply(); }, kIdApply);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Maximum(); }, kIdMaximum);
  // The menu opens at the button's lower edge and its choice comes back as a return value, not as
  // a menu event. wxID_NONE means it was dismissed.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxWindow* button = FindWindow(kIdPreset);
    std::unique_ptr<wxMenu> menu = BuildPresetMenu();
    if (!menu || !button) return;
    const int id = button->GetPopupMenuSelectionFromUser(*menu, 0, button->GetSize().y);
    if (id != wxID_NONE) OnPresetCommand(id);
  }, kIdPreset);
}

bool CCameraRoiDlg::RegionSupported() const {
  if (!host_.view) return false;
  const std::optional<LiveRoiView> v = host_.view();
  return v && v->supported;
}

bool CCameraRoiDlg::PresetsAllowed() const { return context_.kind == kKindLibrary && context_.camera; }

void CCameraRoiDlg::EnableCommands(bool apply, bool preset) {
  for (int id : {kIdApply, kIdMaximum})
    if (wxWindow* w = FindWindow(id)) w->Enable(apply);
  if (wxWindow* w = FindWindow(kIdPreset)) w->Enable(preset);
}

// Library cameras need a supported region and no running trigger capture, and only they get
// presets. UVC cameras of the two families get Apply, Maximum and the size button without presets.
// The size label is emptied here and filled again by ShowRoiSize.
void CCameraRoiDlg::RefreshFromCamera() {
  const bool family = context_.kind == kKindUvc && (context_.familyFlags & (access::kFamilyNxp | access::kFamilyQuib));
  const bool region = RegionSupported();
  bool apply = false, preset = false;
  if (context_.kind == kKindLibrary) {
    apply = region && !TriggerCapturing();
    preset = apply && context_.camera;
  } else if (family) {
    apply = true;
  }
  EnableCommands(apply, preset);
  if (wxWindow* w = FindWindow(kIdSize)) {
    w->Enable(apply);
    w->SetLabel(wxString());
  }
  LoadPresets();
}

// Reacts only to bits within 0xE9B, which contains every bit of the busy mask 0xE19, so each
// change of a busy bit gets through. The busy state itself is read from context_.stateMask, not
// from the arguments, so the context must be up to date before this call.
void CCameraRoiDlg::OnStateMask(bool, std::uint32_t bits) {
  if ((context_.kind != kKindLibrary && context_.kind != kKindUvc) || !(bits & 0xE9B)) return;
  const bool family = context_.familyFlags & (access::kFamilyNxp | access::kFamilyQuib);
  const bool busy = (context_.stateMask & 0xE19) != 0;
  const bool region = RegionSupported();
  const bool apply = family || (region && !busy && !TriggerCapturing());
  EnableCommands(apply, apply && !family && PresetsAllowed());
  // Presets are loaded by resolution index and binning, so a size change calls for another list.
  if (bits & kStateSizeChanged) LoadPresets();
}

void CCameraRoiDlg::OnSettingsReloaded(std::uint8_t flag) {
  if (!flag) return;
  ShowRoiSize();
  LoadPresets();
}

// Splits the row into three equal buttons with the left margin m around and between them. With w =
// 220 and m = 8, c is (220 - 32) / 3 = 62 and the buttons start at 8, 78 and 148. The base layout
// runs first because Apply's position and height are read from its result, and the max with 1
// keeps the width positive in a very narrow pane.
void CCameraRoiDlg::Relayout() {
  CCameraBaseDlg::Relayout();
  wxWindow* apply = FindWindow(kIdApply);
  wxWindow* maximum = FindWindow(kIdMaximum);
  wxWindow* preset = FindWindow(kIdPreset);
  if (!apply || !maximum || !preset) return;
  const int w = GetClientSize().x, m = apply->GetPosition().x;
  const int c = std::max((w - 4 * m) / 3, 1);
  const int y = apply->GetPosition().y, h = apply->GetSize().y;
  apply->SetSize(m, y, c, h);
  maximum->SetSize(2 * m + c, y, c, h);
  preset->SetSize(3 * m + 2 * c, y, c, h);
  Refresh();
}

wxString CCameraRoiDlg::SizeText() const {
  const wxWindow* w = FindWindow(kIdSize);
  return w ? w->GetLabel() : wxString();
}

// Leaves the label as it is when there is no view, no support or no rectangle.
void CCameraRoiDlg::ShowRoiSize() {
  if (!host_.view) return;
  const std::optional<LiveRoiView> v = host_.view();
  if (!v || !v->supported || !v->rect) return;
  if (wxWindow* w = FindWindow(kIdSize)) w->SetLabel(RoiSizeText(*v->rect, v->bin, Text("ids_mul")));
}

void CCameraRoiDlg::OpenRoiEntry() {
  if (!host_.view) return;
  const std::optional<LiveRoiView> v = host_.view();
  if (!v) return;
  // Negative live sizes are raised to 0 before the cast, since as unsigned numbers they would
  // become huge limits. Without region support the dialog starts from InitialRoiEntry's answer for
  // no rectangle.
  CRoiDlg dlg(this, InitialRoiEntry(v->supported ? v->rect : std::nullopt, v->bin), static_cast<std::uint32_t>(std::max(v->liveWidth, 0)),
              static_cast<std::uint32_t>(std::max(v->liveHeight, 0)));
  if (dlg.ShowModal() != wxID_OK) return;
  // Typed values are not sent as they stand: PlaceTypedRoi first fits them to the binning and the
  // bounds. ShowRoiSize then reads the view again and shows the region the host reports, not the
  // typed one.
  if (host_.setRect) host_.setRect(PlaceTypedRoi(dlg.Values(), v->bin, v->boundWidth, v->boundHeight));
  ShowRoiSize();
}

bool CCameraRoiDlg::TriggerCapturing() const {
  return context_.kind == kKindLibrary && host_.triggerCapturing && host_.triggerCapturing();
}

// Turns the live region on, and Maximum turns it off. Both do nothing during a trigger capture or
// while the host has no view; the test is repeated here so that they hold even if the buttons were
// enabled earlier.
void CCameraRoiDlg::Apply() {
  if (TriggerCapturing()) return;
  if (host_.setLiveRoi && host_.view && host_.view()) host_.setLiveRoi(true);
}

void CCameraRoiDlg::Maximum() {
  if (TriggerCapturing()) return;
  if (host_.setLiveRoi && host_.view && host_.view()) host_.setLiveRoi(false);
}

// Clears the list first, so a camera without presets or facts ends with an empty one instead of
// the previous camera's.
void CCameraRoiDlg::LoadPresets() {
  presets_.clear();
  if (!PresetsAllowed() || !profile_ || !cameraFacts) return;
  if (const std::optional<RoiCameraFacts> f = cameraFacts())
    presets_ = capture::LoadRoiPresets(*profile_, f->model, f->index, f->binX, f->binY);
}

// Stores the list under the facts read at this moment, and writes nothing when there is no profile
// or no facts.
void CCameraRoiDlg::SavePresets() {
  if (!profile_ || !cameraFacts) return;
  if (const std::optional<RoiCameraFacts> f = cameraFacts())
    capture::SaveRoiPresets(*profile_, presets_, f->model, f->index, f->binX, f->binY);
}

// Builds the menu anew for each click from presets_ and the current region. Load entries get the
// ids kCmdLoadFirst + i, which OnPresetCommand turns back into an index; presets beyond
// kCmdLoadLast are left out so that their ids cannot run into other commands.
std::unique_ptr<wxMenu> CCameraRoiDlg::BuildPresetMenu() {
  auto menu = std::make_unique<wxMenu>();
  menu->Append(kCmdDefaults, "&Defaults");
  menu->AppendSeparator();
  wxMenuItem* save = menu->Append(kCmdSave, "&Save...");
  auto* load = new wxMenu;
  if (presets_.empty()) {
    // The placeholder borrows the first load id but is disabled, so it cannot be chosen.
    load->Append(kCmdLoadFirst, Text("ids_none"));
    load->Enable(kCmdLoadFirst, false);
  } else {
    for (std::size_t i = 0; i < presets_.size() && kCmdLoadFirst + static_cast<int>(i) <= kCmdLoadLast; ++i)
      load->Append(kCmdLoadFirst + static_cast<int>(i), capture::RoiPresetMenuText(presets_[i], Text("ids_mul")));
  }
  menu->AppendSubMenu(load, "&Load");
  menu->AppendSeparator();
  menu->Append(kCmdManage, "&Management...");
  // A region as large as the resolution is the full frame: nothing to save.
  const std::optional<RoiCameraFacts> f = cameraFacts ? cameraFacts() : std::nullopt;
  // Save stays greyed unless the region is known to be smaller in at least one direction. On a
  // 1920 by 1080 resolution a 1920 by 800 region can be saved, a 1920 by 1080 one cannot. Missing
  // facts or an index outside the model's table count as full.
  bool full = true;
  if (f && f->index < std::size(f->model.res))
    full = f->roiWidth == 0 || f->roiHeight == 0 ||
           (f->roiWidth >= f->model.res[f->index].width && f->roiHeight >= f->model.res[f->index].height);
  save->Enable(!full);
  lorvan_menu(menu.get());
  return menu;
}

// Runs one menu choice. Without camera facts no command does anything, and that test also proves
// cameraFacts is set for the second read below.
void CCameraRoiDlg::OnPresetCommand(int id) {
  const std::optional<RoiCameraFacts> f = cameraFacts ? cameraFacts() : std::nullopt;
  if (!f) return;
  if (id == kCmdSave) {
    const std::optional<wxString> name =
        askName ? askName(wxString(), NamesOf(presets_)) : AskNameWithDialog(this, wxString(), NamesOf(presets_));
    if (!name) return;
    // Read again: the camera may have moved on while the name was typed.
    const std::optional<RoiCameraFacts> now = cameraFacts();
    if (!now || now->index >= std::size(now->model.res)) return;
    const VondraResolution res = now->model.res[now->index];
    if (now->roiWidth == 0 || now->roiHeight == 0 || (now->roiWidth >= res.width && now->roiHeight >= res.height))
      return;  // a full-frame region adds nothing
    // The region is stored as edges: x 100 with width 640 gives left 100 and right 740. The 0
    // leaves the new preset unmarked as default.
    presets_.push_back({static_cast<std::int32_t>(now->roiX), static_cast<std::int32_t>(now->roiY),
                        static_cast<std::int32_t>(now->roiX + now->roiWidth),
                        static_cast<std::int32_t>(now->roiY + now->roiHeight), 0, *name});
    SavePresets();
    return;
  }
  if (id == kCmdManage) {
    std::optional<capture::RoiPresetList> edited;
    if (manage) {
      edited = manage(*f, presets_);
    } else {
      // The dialog works on its own copy of presets_, so after Cancel edited stays empty and
      // neither the list nor the profile changes.
      CRoimanDlg dlg(this, *f, presets_);
      if (dlg.ShowModal() == wxID_OK) edited = dlg.Presets();
    }
    if (!edited) return;
    presets_ = std::move(*edited);
    SavePresets();
    return;
  }
  if (!host_.applyPreset) return;
  if (id == kCmdDefaults) {
    if (const capture::RoiPreset* d = capture::FirstDefaultPreset(presets_))
      host_.applyPreset({d->left, d->top, d->right, d->bottom});
    else if (host_.setLiveRoi)
      host_.setLiveRoi(false);  // no default: the full frame
    return;
  }
  // Undoes the numbering of BuildPresetMenu. The size test ignores an id with no preset behind it.
  if (id >= kCmdLoadFirst && id <= kCmdLoadLast) {
    const auto i = static_cast<std::size_t>(id - kCmdLoadFirst);
    if (i < presets_.size()) host_.applyPreset({presets_[i].left, presets_[i].top, presets_[i].right, presets_[i].bottom});
  }
}

}  // namespace lumavist::camerapane
