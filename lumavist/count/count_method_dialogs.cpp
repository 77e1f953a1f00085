/*
 * Sets up one count class in a dialog, by Otsu threshold or watershed, by colour boxes picked on
 * the image or by level ranges on a histogram, with a shared preset menu and manager. A derived
 * constructor builds its controls, calls Finish for the common ones, sets the view hooks it needs
 * and asks for a first preview. Changed colours, options, boxes or levels then pass through
 * Result, which joins the common fields with the derived Param, to the owning window. OK and
 * Cancel both end in Done, which unhooks the view, drops owner_ and reports back once.
 */
#include "count/count_method_dialogs.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <tuple>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include "context/app_context.h"
#include "count/auto_count_window.h"
#include "platform/atomic_file.h"
#include "platform/utf16.h"
#include "processing/level_dialogs.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/name_dialogs.h"
#include "ui/svg_picture.h"
#include "ui/ui_text.h"

namespace lumavist::count {

namespace {

enum : int {
  kIdList = 1136,
  kIdRename = 1340,
  kIdRemove = 1343,
  kIdImport = 1334,
  kIdExport = 1329,
  kIdCategory = 1057,
  kIdOptions = 1103,
  kIdPreset = 1542,
  kIdPickAdd = 1092,
  kIdPickRemove = 1101,
  kIdReadout = 1449,
  kIdAveraging = 1143,
  kIdChannel = 1106,
  kIdShowAll = 1066,
  kIdScale = 1147,
  kIdLowEdit = 1226,
  kIdHighEdit = 1214,
  kIdLowSpin = 1229,
  kIdHighSpin = 1220,
  kIconPickAdd = 492,
  kIconPickRemove = 493,
};
constexpr char kHistogramSection[] = "CountHistogramDlg";
// Indexed by channel in the order R, G, B, like the tolerance_ array; a box and its arrows share
// one index.
constexpr std::array<int, 3> kIdTolerances = {1039, 1041, 1050};
constexpr std::array<int, 3> kIdToleranceSpins = {1149, 1167, 1448};
// What a user may type into a tolerance box; the dialog's own values may be longer.
constexpr int kToleranceTypedDigits = 3;

// Both conversions go through UTF-8, so text outside the Basic Multilingual Plane keeps its
// surrogate pairs on platforms with either width of wchar_t.
std::u16string U16(const wxString& s) { return platform::Utf8ToUtf16(s.utf8_string()); }
wxString Wx(std::u16string_view s) { return wxString::FromUTF8(platform::Utf16ToUtf8(std::u16string(s))); }

// Digits only, and at most `maxDigits` of them typed or pasted. A toolkit length limit
// would also cut what the dialog itself puts in (a deep picture's tolerance of 2560).
void AcceptTypedDigits(wxTextCtrl* edit, int maxDigits) {
  // Measures the text as it would be after the insertion, with the selection replaced. With a
  // limit of 3 and "128" in the box, typing 5 over the full selection gives 3 - 3 + 1 = 1 and
  // passes; with nothing selected it gives 4 and is refused.
  const auto fits = [edit, maxDigits](long added) {
    long from = 0, to = 0;
    edit->GetSelection(&from, &to);
    return edit->GetLastPosition() - (to - from) + added <= maxDigits;
  };
  // In a wxEVT_CHAR handler Skip lets the control insert the character; leaving it out swallows
  // the key, hence the bell on that path.
  edit->Bind(wxEVT_CHAR, [fits](wxKeyEvent& e) {
    const wxChar key = e.GetUnicodeKey();
    // Editing and moving keys, Return and the shortcuts (copy, paste) pass.
    if (key == WXK_NONE || key < WXK_SPACE || key == WXK_DELETE || e.HasModifiers()) {
      e.Skip();
      return;
    }
    if (key >= '0' && key <= '9' && fits(1))
      e.Skip();
    else
      wxBell();
  });
  // A paste is taken whole or refused whole: "12a" or a number with a space after it is not
  // reduced to its digits. The clipboard is read here just for the check; the control does the
  // insertion itself after Skip.
  edit->Bind(wxEVT_TEXT_PASTE, [fits](wxClipboardTextEvent& e) {
    wxString text;
    if (wxClipboardLocker lock; !!lock && wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
      wxTextDataObject data;
      if (wxTheClipboard->GetData(data)) text = data.GetText();
    }
    if (!text.empty() && text.find_first_not_of("0123456789") == wxString::npos && fits(static_cast<long>(text.length())))
      e.Skip();
    else
      wxBell();
  });
}

// The number in a box, cut to 0..maximum; nullopt when it does not read as one.
std::optional<std::int32_t> ReadLevel(const wxTextCtrl* edit, std::int32_t maximum) {
  // Blanks around the number are tolerated, but a sign or decimal point makes it unreadable, so
  // "-5" gives nullopt and not 0.
  const wxString text = edit->GetValue().Strip(wxString::both);
  if (text.IsEmpty() || text.find_first_not_of("0123456789") != wxString::npos) return std::nullopt;
  unsigned long v = 0;
  if (!text.ToULong(&v)) return maximum;  // more digits than the type holds
  // The cut is made in unsigned long, before the narrowing: 300 with a maximum of 255 gives 255,
  // and 4294967295 does not turn negative on its way to 32 bits.
  return static_cast<std::int32_t>(std::min<unsigned long>(v, static_cast<unsigned long>(maximum)));
}

// A box's arrows step from the number it shows, also one typed and not yet taken.
void FollowTypedNumber(wxTextCtrl* edit, wxSpinButton* spin) {
  // Skip keeps the event going to other text handlers of the same box, such as the one that reads
  // the tolerances. A number above the range of the arrows leaves them at their maximum; an
  // unreadable text leaves them where they were.
  edit->Bind(wxEVT_TEXT, [edit, spin](wxCommandEvent& e) {
    e.Skip();
    if (const std::optional<std::int32_t> v = ReadLevel(edit, spin->GetMax())) spin->SetValue(*v);
  });
}

// The pick buttons' pipettes: with a plus sign for adding colours, a minus for removing.
#define PIPETTE(sign)                                                                                             \
  "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>"                                                \
  "<path d='M11.2 1.6a1.9 1.9 0 0 1 2.7 0l.5.5a1.9 1.9 0 0 1 0 2.7l-1.7 1.7-3.2-3.2z' fill='#3a3a3a'/>"          \
  "<path d='M8.1 4.2l3.7 3.7-1 1-3.7-3.7z' fill='#3a3a3a'/>"                                                      \
  "<path d='M8.6 6.1l1.3 1.3-5.4 5.4-1.7.6-.5-.5.6-1.7z' fill='#bfe3ff' stroke='#3a3a3a' stroke-width='.8'/>" sign \
  "</svg>"
// The sign is joined to the shared drawing as adjacent string literals, so it has to be a literal
// itself and not a variable.
constexpr const char* kPipetteAdd = PIPETTE("<path d='M0.8 3.8h5.4M3.5 1.1v5.4' stroke='#1f8a3a' stroke-width='1.7'/>");
constexpr const char* kPipetteRemove = PIPETTE("<path d='M0.8 3.8h5.4' stroke='#c62a1e' stroke-width='1.7'/>");
#undef PIPETTE

wxBitmap PipetteIcon(int id, wxWindow* window) {
  // The resources are registered once per process, before the first load, however many dialogs are
  // opened. The drawings are string constants and so outlive the registration.
  static std::once_flag registered;
  std::call_once(registered, [] {
    ui::RegisterSvgResource(kIconPickAdd, kPipetteAdd);
    ui::RegisterSvgResource(kIconPickRemove, kPipetteRemove);
  });
  // GetMetric gives -1 where the platform has no such metric; 16 device-independent pixels then
  // stand in for it.
  const int w = wxSystemSettings::GetMetric(wxSYS_SMALLICON_X, window);
  const int h = wxSystemSettings::GetMetric(wxSYS_SMALLICON_Y, window);
  return ui::LoadSvgBitmap(id, w > 0 ? w : window->FromDIP(16), h > 0 ? h : window->FromDIP(16));
}

// Works for each of the preset structures as long as they have a u16string member called name.
template <class Save>
std::vector<std::u16string> NamesOf(const std::vector<Save>& list) {
  std::vector<std::u16string> names;
  for (const Save& s : list) names.push_back(s.name);
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Presets

std::optional<std::u16string> AcceptCountPresetName(const wxString& typed, const std::u16string& previous,
                                                    const std::vector<std::u16string>& existing) {
  // The name is trimmed and cut to 63 UTF-16 units before the comparison, so two long names that
  // differ only after the 63rd unit count as the same name.
  std::u16string name = TrimmedLimit(U16(typed));
  if (name.size() > 63) name.resize(63);
  if (name.empty()) return std::nullopt;
  // The previous name passes even though the list contains it; otherwise confirming a rename
  // without a change would be refused.
  if (name != previous && std::find(existing.begin(), existing.end(), name) != existing.end()) return std::nullopt;
  return name;
}

// Asks until a name is accepted or the dialog is cancelled, and gives nullopt in the latter case.
// The rules are in AcceptCountPresetName, which needs no window; the loop adds the message after a
// refusal.
std::optional<std::u16string> AskCountPresetName(wxWindow* parent, const std::u16string& previous,
                                                 const std::vector<std::u16string>& existing) {
  ui::CNameDlg dialog(Wx(previous), 64, true, parent);
  for (;;) {
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    if (std::optional<std::u16string> name = AcceptCountPresetName(dialog.name, previous, existing)) return name;
    ui::ShowMessageBox(parent, ui::UiText("ids_errsamename"), wxOK | wxICON_INFORMATION);
  }
}

// Returns the chosen command, or 0 when the menu is closed without a choice. A preset's command is
// kCmdPresetLoad plus its place in the full preset list, not its place in the menu, so a filtered
// list still leads back to the right preset.
int PopUpPresetMenu(wxWindow* button, bool canSave, const std::vector<std::pair<std::size_t, std::u16string>>& offered) {
  wxMenu menu;
  menu.Append(kCmdPresetSave, "&Save...");
  menu.Enable(kCmdPresetSave, canSave);
  menu.Append(kCmdPresetManage, "&Management...");
  menu.AppendSeparator();
  for (const auto& [index, name] : offered) {
    // An index from the limit on would get a command number beyond the range that RunPresetMenu
    // accepts as a load.
    if (index >= kMaxMenuPresets) continue;
    wxString text = Wx(name);
    // A single ampersand marks the shortcut letter in a menu text, so the name "A&B" has to be
    // passed as "A&&B" to appear as written.
    text.Replace("&", "&&");
    menu.Append(kCmdPresetLoad + static_cast<int>(index), text);
  }
  // The position is relative to the button: x 0 and y at its height open the menu directly beneath
  // it.
  const int chosen = button->GetPopupMenuSelectionFromUser(menu, 0, button->GetSize().y);
  return chosen == wxID_NONE ? 0 : chosen;
}

CountPresetManager::CountPresetManager(wxWindow* parent, PresetListEditor& list, const settings::Profile* profile)
    : wxDialog(parent, wxID_ANY, "Management", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      presets_(list),
      profile_(profile) {
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, FromDIP(wxSize(300, 200)), wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  list_->AppendColumn(ui::UiText("ids_index"), wxLIST_FORMAT_LEFT, FromDIP(50));
  list_->AppendColumn(ui::UiText("ids_name"), wxLIST_FORMAT_LEFT, FromDIP(230));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  for (const auto& [id, label] : std::initializer_list<std::pair<int, const char*>>{
           {kIdRename, "Rename..."}, {kIdRemove, "Remove"}, {kIdImport, "Import..."}, {kIdExport, "Export..."}})
    buttons->Add(new wxButton(this, id, label), 0, wxEXPAND | wxBOTTOM, FromDIP(4));
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(list_, 1, wxEXPAND | wxRIGHT, FromDIP(6));
  top->Add(buttons, 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(top, 1, wxEXPAND | wxALL, FromDIP(8));
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, FromDIP(8));
  SetSizerAndFit(sizer);

  // Gives -1 unless exactly one row is selected. The button handlers hold copies of this lambda,
  // as they run long after the constructor has returned.
  const auto selected = [this] {
    return list_->GetSelectedItemCount() == 1 ? list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1L;
  };
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { EnableButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { EnableButtons(); });
  // The names collected here include the row's own one; passing it as the previous name as well is
  // what lets it through the duplicate check.
  Bind(wxEVT_BUTTON, [this, selected](wxCommandEvent&) {
    const long i = selected();
    if (i < 0 || static_cast<std::size_t>(i) >= presets_.Size()) return;
    std::vector<std::u16string> names;
    for (std::size_t k = 0; k < presets_.Size(); ++k) names.push_back(presets_.Name(k));
    if (const auto name = AskCountPresetName(this, presets_.Name(static_cast<std::size_t>(i)), names)) Rename(i, *name);
  }, kIdRename);
  // Without a single selected row this passes -1, which Remove turns away.
  Bind(wxEVT_BUTTON, [this, selected](wxCommandEvent&) { Remove(selected()); }, kIdRemove);
  const wxString ext = Wx(presets_.Extension());
  // The extension comes straight after the star here and straight after the path on export, so it
  // has to bring its own dot.
  const wxString filter = wxString::Format("%s|*%s|%s|*.*", "Preset Files", ext, ui::UiText("ids_allfiles"));
  Bind(wxEVT_BUTTON, [this, filter](wxCommandEvent&) {
    wxFileDialog ask(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (ask.ShowModal() == wxID_OK) ImportFrom(ask.GetPath());
  }, kIdImport);
  Bind(wxEVT_BUTTON, [this, filter, ext](wxCommandEvent&) {
    if (presets_.Size() == 0) return;
    wxFileDialog ask(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString, filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (ask.ShowModal() != wxID_OK) return;
    wxString path = ask.GetPath();
    if (!wxFileName(path).HasExt()) path += ext;
    ExportTo(path);
  }, kIdExport);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); }, wxID_OK);
  Fill();
}

// Rebuilds the list from the preset editor. Rows and preset indices start at 0 while the shown
// numbers start at 1, so preset 0 appears as 1. Row and preset index must stay equal, because
// Rename and Remove use the row as the index.
void CountPresetManager::Fill() {
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < presets_.Size(); ++i) {
    const long row = list_->InsertItem(static_cast<long>(i), wxString::Format("%u", static_cast<unsigned>(i + 1)));
    list_->SetItem(row, 1, Wx(presets_.Name(i)));
  }
  // The rebuilt list has no selection, so Rename and Remove are greyed again here without relying
  // on a deselection event.
  EnableButtons();
}

// Finds the buttons by their ids, which is why the constructor calls Fill after creating them.
// Import stays enabled, as it is the way to get presets into an empty list.
void CountPresetManager::EnableButtons() {
  const bool one = list_->GetSelectedItemCount() == 1;
  FindWindow(kIdRename)->Enable(one);
  FindWindow(kIdRemove)->Enable(one);
  FindWindow(kIdExport)->Enable(presets_.Size() > 0);
}

// Takes the name as it is; the Rename button gets it through AskCountPresetName, which rules out
// empty and duplicate names, and another caller has to do the same. Changing one cell instead of
// refilling keeps the selection.
void CountPresetManager::Rename(long index, const std::u16string& name) {
  if (index < 0 || static_cast<std::size_t>(index) >= presets_.Size()) return;
  presets_.Rename(static_cast<std::size_t>(index), name);
  list_->SetItem(index, 1, Wx(name));
}

// The presets after the removed one move up by one, and their shown numbers with them, so the
// whole list is filled again.
void CountPresetManager::Remove(long index) {
  if (index < 0 || static_cast<std::size_t>(index) >= presets_.Size()) return;
  presets_.Remove(static_cast<std::size_t>(index));
  Fill();
}

// True only when presets were read and the list shows them. A read error is reported as the errno
// value it is, except EFBIG, which gets the wrong-format message; a result of Ignored gives false
// without a message.
bool CountPresetManager::ImportFrom(const wxString& path) {
  std::vector<std::uint8_t> bytes;
  if (const int error = ReadPresetFile(std::string(path.fn_str()), bytes); error != 0) {
    ui::ShowMessageBox(this, error == EFBIG ? ui::UiText("ids_errfileformat") : ui::CannotOpenFileText(error),
                       wxOK | wxICON_EXCLAMATION);
    return false;
  }
  switch (presets_.ReadFile(bytes)) {
    case AutoPresetFileResult::Ignored: return false;
    case AutoPresetFileResult::BadFormat:
      ui::ShowMessageBox(this, ui::UiText("ids_errfileformat"), wxOK | wxICON_EXCLAMATION);
      return false;
    case AutoPresetFileResult::Ok: break;
  }
  Fill();
  return true;
}

// An empty list of bytes counts as success, and no file is created or replaced. A nonzero result
// from the write is reported and gives false.
bool CountPresetManager::ExportTo(const wxString& path) {
  const std::vector<std::uint8_t> bytes = presets_.FileBytes();
  if (bytes.empty()) return true;
  if (platform::ReplaceFileAtomically(path.utf8_string(), bytes) == 0) return true;
  ui::ShowMessageBox(this, ui::UiText("ids_erropenfile"), wxOK | wxICON_EXCLAMATION);
  return false;
}

// Rename, Remove and ImportFrom work on the list editor; this is where the dialog has it stored to
// the profile, and Cancel does not come through here.
void CountPresetManager::Accept() {
  presets_.Store(profile_);
  // EndModal is valid only while ShowModal runs. For a dialog shown otherwise, the return code
  // alone carries the answer.
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
}

// ---------------------------------------------------------------------------------------
// The common part of the method dialogs

CountMethodDialog::CountMethodDialog(AutoCountWindow& owner, const wxString& title, std::int32_t index,
                                     const CountAutoClass& start)
    : wxDialog(&owner, wxID_ANY, title),
      owner_(&owner),
      index_(index),
      method_(start.param.method),
      colour_(start.colour),
      options_(start.options) {
  // Made in the base constructor so that Result can read it as soon as a derived constructor asks
  // for a preview. Finish places it in the layout, and being the first child it also comes first
  // in the tab order.
  category_ = new wxTextCtrl(this, kIdCategory, Wx(start.category));
}

CountMethodDialog::~CountMethodDialog() {
  if (!done_) Done(false);
}

// Adds the category row above the controls of the derived dialog and the buttons below them. A
// derived constructor calls it once, after its own controls exist, since the dialog is sized here.
// preset_ and ok_ are null until then, so code that touches the OK button has to run later or test
// for it. A null sizer is allowed for a dialog without controls of its own.
void CountMethodDialog::Finish(wxSizer* own) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* categoryRow = new wxBoxSizer(wxHORIZONTAL);
  categoryRow->Add(new wxStaticText(this, wxID_ANY, "Category:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  categoryRow->Add(category_, 1);
  sizer->Add(categoryRow, 0, wxEXPAND | wxALL, FromDIP(8));
  if (own) sizer->Add(own, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(8));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* options = new wxButton(this, kIdOptions, "Options...");
  preset_ = new wxButton(this, kIdPreset, wxString("Preset ") + wxString::FromUTF8("\u25BE"));
  ok_ = new wxButton(this, wxID_OK, "OK");
  buttons->Add(options, 0, wxRIGHT, FromDIP(4));
  buttons->Add(preset_, 0, wxRIGHT, FromDIP(4));
  buttons->AddStretchSpacer();
  buttons->Add(ok_, 0, wxRIGHT, FromDIP(4));
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  sizer->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(8));
  SetSizerAndFit(sizer);
  options->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenOptions(); });
  preset_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPresetMenu(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); }, wxID_CANCEL);
  // The title bar's close box takes the same way as Cancel. The event is not skipped, so
  // wxDialog's own close handling does not run as well.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Cancel(); });
}

// Builds the class from the present state, with the method's part supplied by the derived Param.
// Preview, saved presets and the final report share it, so the three cannot differ in how they
// read the controls.
CountAutoClass CountMethodDialog::Result() const {
  CountAutoClass c;
  c.category = TrimmedLimit(U16(category_->GetValue()));
  c.colour = colour_;
  c.param = Param();
  c.options = options_;
  return c;
}

// Changes the stored values without a preview; callers finish their other changes first and then
// ask for one.
void CountMethodDialog::SetColourAndOptions(std::uint32_t colour, const CountOptions& options) {
  colour_ = colour;
  options_ = options;
}

// Null once the owner has been dropped or has no view, so the writes in the OnAccepted methods
// test the pointer first.
settings::Profile* CountMethodDialog::Profile() const {
  return owner_ && owner_->View() ? owner_->View()->Context().profile.get() : nullptr;
}

// Falls back to 24 without an image. The value decides the level maximum, the levels per histogram
// bin, the remembered tolerances and which presets are offered.
std::int32_t CountMethodDialog::BitCount() const {
  view::ImageViewWindow* view = owner_ ? owner_->View() : nullptr;
  return view && view->HasImage() ? view->Image().Header().biBitCount : 24;
}

void CountMethodDialog::Preview() {
  if (owner_) owner_->Preview(Result());
}

// Runs a modal dialog with the view's count interaction switched off, so that clicks on the image
// do not change the count underneath it.
void CountMethodDialog::RunModal(const std::function<void()>& run) {
  view::ImageViewWindow* view = owner_ ? owner_->View() : nullptr;
  if (view) view->Counting().interaction = false;
  run();
  // Events are still handled while the modal dialog runs, so ForgetOwner may have cleared owner_
  // meanwhile. The view is touched again only if the owner still has the same one; the old pointer
  // is compared, not followed, before that is known.
  if (view && owner_ && owner_->View() == view) view->Counting().interaction = true;
}

// Shows the menu and carries out the choice. `offered` may be a filtered part of the presets,
// while `names` holds the names of the full list, because the limit and the duplicate check
// concern hidden presets too. save gets a checked name, load an index into the full list; a closed
// menu gives 0 and matches no branch.
void CountMethodDialog::RunPresetMenu(const std::vector<std::pair<std::size_t, std::u16string>>& offered,
                                      const std::vector<std::u16string>& names,
                                      const std::function<void(const std::u16string&)>& save,
                                      const std::function<void()>& manage, const std::function<void(std::size_t)>& load) {
  const bool canSave = names.size() < kMaxMenuPresets;
  const int chosen = PopUpPresetMenu(preset_, canSave, offered);
  if (chosen == kCmdPresetSave) {
    if (!canSave) return;
    // The category is the name offered; it may be kept even when a preset has it.
    const std::u16string category = TrimmedLimit(U16(CategoryEdit()->GetValue()));
    std::optional<std::u16string> name;
    RunModal([&] { name = AskCountPresetName(this, category, names); });
    if (name) save(*name);
  } else if (chosen == kCmdPresetManage) {
    // Not wrapped in RunModal here: the callers' callbacks pass RunModal on to ManageStoredPresets
    // themselves.
    manage();
  } else if (chosen >= kCmdPresetLoad && chosen < kCmdPresetLoad + static_cast<int>(kMaxMenuPresets)) {
    // Undoes the numbering of PopUpPresetMenu: command kCmdPresetLoad + 3 loads preset 3.
    load(static_cast<std::size_t>(chosen - kCmdPresetLoad));
  }
}

// The options dialog works on copies, so a cancel leaves colour, options and preview as they were.
void CountMethodDialog::OpenOptions() {
  CountOptionsDialog dialog(this, colour_, options_, Profile());
  int answer = wxID_CANCEL;
  RunModal([&] { answer = dialog.ShowModal(); });
  if (answer != wxID_OK) return;
  SetColourAndOptions(dialog.ObjectColour(), dialog.Options());
  Preview();
}

// The order matters: OnAccepted needs owner_ to reach the profile and may still change levels, and
// Done then reads the result and drops the owner. Destroy puts off the deletion of a top-level
// window, so the button handler can return into an object that still exists.
void CountMethodDialog::Accept() {
  if (done_) return;
  OnAccepted();
  Done(true);
  Destroy();
}

void CountMethodDialog::Cancel() {
  // A second click or close event may arrive before the put-off deletion; it must not report to
  // the owner again.
  if (done_) return;
  Done(false);
  Destroy();
}

// Cuts the tie without reporting back. Closing goes first because it reaches the view through
// owner_; done_ then turns a later Accept or Cancel into nothing and keeps the destructor from
// calling Done.
void CountMethodDialog::ForgetOwner() {
  Closing();
  done_ = true;
  owner_ = nullptr;
}

// Sets done_ first, so that a call coming back in ends at the guards of Accept and Cancel. Closing
// still needs owner_, which is emptied before the owner is told.
void CountMethodDialog::Done(bool accepted) {
  done_ = true;
  Closing();
  // Result is evaluated when owner_ is already null, so a Param override has to work from the
  // dialog's own members and must not ask for the view or the profile.
  if (AutoCountWindow* owner = std::exchange(owner_, nullptr)) owner->MethodDialogDone(accepted, index_, Result());
}

// ---------------------------------------------------------------------------------------
// Otsu and watershed

namespace {
wxString OtsuTitle(std::int32_t method) {
  // A method other than the two Otsu ones gets the third title.
  return ui::UiText(method == kMethodOtsuDark ? "ids_ocsd" : method == kMethodOtsuBright ? "ids_ocsb" : "ids_ocws");
}
}  // namespace

CountOtsuDialog::CountOtsuDialog(AutoCountWindow& owner, std::int32_t method, std::int32_t index, const CountAutoClass& start)
    : CountMethodDialog(owner, OtsuTitle(method), index, start), method_(method) {
  LoadCountOtsuPresets(Profile(), presets_);
  Finish(nullptr);
  // The library picks the threshold: the preview shows what it takes with these options.
  Preview();
}

// Carries no ranges or boxes: besides the method, the class differs only in its category, colour
// and options.
CountAutoParam CountOtsuDialog::Param() const {
  CountAutoParam p;
  p.enable = 1;
  p.method = method_;
  return p;
}

void CountOtsuDialog::OnAccepted() {
  if (settings::Profile* profile = Profile()) profile->WriteInt(kOtsuPresetSection, "zcolor", ObjectColour());
}

// Refuses when the list is full, since a further preset would have no menu command. The preset
// joins the list before it is stored, so this dialog offers it even when storing fails; the result
// tells whether it was stored.
bool CountOtsuDialog::SavePreset(const std::u16string& name) {
  if (presets_.size() >= kMaxMenuPresets) return false;
  const CountAutoClass c = Result();
  presets_.push_back(CountOtsuSave{name, c.category, c.colour, c.options});
  return StoreCountOtsuPresets(Profile(), presets_);
}

// An index outside the list is ignored. Category, colour and options are put in place first, so
// one preview shows them together.
void CountOtsuDialog::LoadPreset(std::size_t index) {
  if (index >= presets_.size()) return;
  const CountOtsuSave& p = presets_[index];
  CategoryEdit()->ChangeValue(Wx(p.category));
  SetColourAndOptions(p.colour, p.options);
  Preview();
}

// The list type's load, store and blob conversions go in as functions, so one template serves the
// different kinds of presets. RunModal goes along to keep the view still while the manager is
// open.
void CountOtsuDialog::ManagePresets() {
  ManageStoredPresets<CountOtsuSave>(this, Profile(), presets_, kOtsuPresetExtension, &LoadCountOtsuPresets,
                                     &CountOtsuPresetsToBlob, &CountOtsuPresetsFromBlob, &StoreCountOtsuPresets,
                                     [this](const std::function<void()>& run) { RunModal(run); });
}

void CountOtsuDialog::ShowPresetMenu() {
  std::vector<std::pair<std::size_t, std::u16string>> offered;
  for (std::size_t i = 0; i < presets_.size(); ++i) offered.emplace_back(i, presets_[i].name);
  RunPresetMenu(offered, NamesOf(presets_), [this](const std::u16string& name) { SavePreset(name); },
                [this] { ManagePresets(); }, [this](std::size_t i) { LoadPreset(i); });
}

// ---------------------------------------------------------------------------------------
// Colour cube

CountColourCubeDialog::CountColourCubeDialog(AutoCountWindow& owner, std::int32_t index, const CountAutoClass& start)
    : CountMethodDialog(owner, "Color", index, start), cubes_(start.param.cubes) {
  // The remembered tolerances belong to a bit count, so a deep picture starts with other numbers
  // than a 24-bit one.
  tolerance_ = CubeTolerances(Profile(), BitCount());
  LoadCountColorCubePresets(Profile(), presets_);
  addPick_ = new wxToggleButton(this, kIdPickAdd, wxEmptyString);
  removePick_ = new wxToggleButton(this, kIdPickRemove, wxEmptyString);
  for (auto [button, icon, text] : {std::tuple{addPick_, kIconPickAdd, "Pick colours to count"},
                                    std::tuple{removePick_, kIconPickRemove, "Pick colours to leave out"}}) {
    const wxBitmap bitmap = PipetteIcon(icon, this);
    // Without a usable bitmap the button shows a plain sign, so the two stay distinguishable.
    if (bitmap.IsOk())
      button->SetBitmap(bitmap);
    else
      button->SetLabel(icon == kIconPickAdd ? "+" : "-");
    button->SetToolTip(text);
  }
  readout_ = new wxStaticText(this, kIdReadout, "RGB:", wxDefaultPosition, FromDIP(wxSize(160, -1)));
  cubeCount_ = new wxStaticText(this, wxID_ANY, wxString());
  auto* own = new wxBoxSizer(wxVERTICAL);
  auto* pickRow = new wxBoxSizer(wxHORIZONTAL);
  pickRow->Add(addPick_, 0, wxRIGHT, FromDIP(4));
  pickRow->Add(removePick_, 0, wxRIGHT, FromDIP(8));
  pickRow->Add(readout_, 1, wxALIGN_CENTER_VERTICAL);
  own->Add(pickRow, 0, wxEXPAND | wxBOTTOM, FromDIP(6));
  auto* toleranceRow = new wxBoxSizer(wxHORIZONTAL);
  toleranceRow->Add(new wxStaticText(this, wxID_ANY, "Tolerance"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
  const char* labels[3] = {"R:", "G:", "B:"};
  for (std::size_t c = 0; c < 3; ++c) {
    toleranceRow->Add(new wxStaticText(this, wxID_ANY, labels[c]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(2));
    wxTextCtrl* edit = new wxTextCtrl(this, kIdTolerances[c], wxString::Format("%d", tolerance_[c]), wxDefaultPosition,
                                      FromDIP(wxSize(56, -1)));
    AcceptTypedDigits(edit, kToleranceTypedDigits);
    // The arrows set the box's number from 0 to 255, whatever the picture's depth.
    auto* spin = new wxSpinButton(this, kIdToleranceSpins[c], wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    spin->SetRange(0, 255);
    // A tolerance of 2560 stays in the box in full while the arrows rest at 255; one step down
    // from there writes 254 into the box.
    spin->SetValue(std::min(tolerance_[c], 255));
    FollowTypedNumber(edit, spin);
    // SetValue and not ChangeValue: it sends the text event through which ReadTolerances takes
    // over the new number.
    spin->Bind(wxEVT_SPIN, [edit](wxSpinEvent& e) { edit->SetValue(wxString::Format("%d", e.GetPosition())); });
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
      // wxWidgets calls the handler bound last first; without Skip the one from FollowTypedNumber
      // would not run and the arrows would fall behind the typed number.
      e.Skip();
      ReadTolerances();
    });
    toleranceEdits_[c] = edit;
    toleranceSpins_[c] = spin;
    toleranceRow->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    toleranceRow->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  }
  own->Add(toleranceRow, 0, wxBOTTOM, FromDIP(6));
  auto* averageRow = new wxBoxSizer(wxHORIZONTAL);
  averaging_ = new wxChoice(this, kIdAveraging, wxDefaultPosition, wxDefaultSize, wxArrayString(3, std::array<wxString, 3>{"1*1", "3*3", "5*5"}.data()));
  averageRow->Add(new wxStaticText(this, wxID_ANY, "Average:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  averageRow->Add(averaging_, 0, wxRIGHT, FromDIP(12));
  averageRow->Add(cubeCount_, 0, wxALIGN_CENTER_VERTICAL);
  own->Add(averageRow, 0, wxBOTTOM, FromDIP(4));
  Finish(own);
  addPick_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SetRemoveMode(false); });
  removePick_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SetRemoveMode(true); });
  averaging_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetAveraging(averaging_->GetSelection()); });
  SetRemoveMode(false);
  const settings::Profile* profile = Profile();
  // An index into the choice, not a pixel size: 0 is 1*1, 1 is 3*3 and 2 is 5*5. The default is
  // 3*3, and a stored number outside 0..2 is brought to the nearer end.
  const std::int32_t average = profile ? profile->GetInt(kCubePresetSection, "average", 1) : 1;
  averaging_->SetSelection(std::clamp(average, 0, 2));
  // The two callbacks hold a bare pointer to this dialog, so Closing has to clear them before it
  // goes. hsvValues is switched off because both callbacks work with RGB values.
  if (view::ImageViewWindow* view = owner.View()) {
    view->Counting().averaging = averaging_->GetSelection();
    view->Counting().hsvValues = false;
    view->Counting().colourPick = true;
    view->Counting().pickedColour = [this](const view::SegmentValues& v) { AddPickedColour(v); };
    view->Counting().pixelColour = [this](const view::SegmentValues& v) { ShowPixelColour(v); };
  }
  UpdateOk();
  Preview();
}

// Clicks on the view must not reach a dialog that is gone.
CountColourCubeDialog::~CountColourCubeDialog() {
  // owner_ is already null after Done or ForgetOwner, which have called Closing. Otherwise it has
  // to be called here: in the base destructor the virtual call no longer reaches this override.
  if (owner_) Closing();
}

// Takes back what the constructor hooked into the view. Without an owner or a view there is
// nothing to undo.
void CountColourCubeDialog::Closing() {
  view::ImageViewWindow* view = owner_ ? owner_->View() : nullptr;
  if (!view) return;
  view->Counting().colourPick = false;
  view->Counting().pickedColour = nullptr;
  view->Counting().pixelColour = nullptr;
}

CountAutoParam CountColourCubeDialog::Param() const {
  CountAutoParam p;
  p.enable = 1;
  p.method = kMethodColourCube;
  p.cubes = cubes_;
  return p;
}

// Makes the two toggle buttons act as a pair with one of them pressed. Both are set, because a
// click on the pressed button has already released it by the time this runs.
void CountColourCubeDialog::SetRemoveMode(bool remove) {
  remove_ = remove;
  addPick_->SetValue(!remove);
  removePick_->SetValue(remove);
}

// Setting the selection from code sends no choice event, so this does not call itself. The choice
// is written to the profile at once, unlike the tolerances, which are remembered on OK.
void CountColourCubeDialog::SetAveraging(int index) {
  if (index < 0 || index > 2) return;
  if (averaging_->GetSelection() != index) averaging_->SetSelection(index);
  if (settings::Profile* profile = Profile()) profile->WriteInt(kCubePresetSection, "average", static_cast<std::uint32_t>(index));
  if (owner_ && owner_->View()) owner_->View()->Counting().averaging = index;
}

// A negative first value stands for no colour and adds nothing; ShowPixelColour reads it the same
// way. The new box goes to the end of the list, with the add or remove mode of this moment.
void CountColourCubeDialog::AddPickedColour(const std::array<std::int32_t, 3>& rgb) {
  if (rgb[0] < 0) return;
  // The tolerances in force at the click: a later change leaves this box as it is.
  cubes_.push_back(CubeAround(rgb, tolerance_, LevelMaximum(BitCount()), remove_));
  UpdateOk();
  Preview();
}

void CountColourCubeDialog::ShowPixelColour(const std::array<std::int32_t, 3>& rgb) {
  readout_->SetLabel(rgb[0] < 0 ? wxString("RGB:") : wxString::Format("RGB: %u, %u, %u", static_cast<unsigned>(rgb[0]),
                                                                      static_cast<unsigned>(rgb[1]),
                                                                      static_cast<unsigned>(rgb[2])));
}

// Reads the boxes in the order R, G, B and stops at the first bad one: with R "12" and G empty, R
// becomes 12, G and B keep their former tolerances, G gets the focus and false comes back.
bool CountColourCubeDialog::ReadTolerances() {
  for (std::size_t c = 0; c < 3; ++c) {
    if (!toleranceEdits_[c]) return true;  // still being built
    unsigned long v = 0;
    const wxString text = toleranceEdits_[c]->GetValue().Strip(wxString::both);
    // The upper bound keeps the cast to a signed 32-bit number from overflowing. The picture's
    // level maximum is not applied here; it goes to CubeAround together with the tolerance.
    if (text.IsEmpty() || !text.ToULong(&v) || v > 0x7FFFFFFFul) {
      toleranceEdits_[c]->SetFocus();
      ui::ShowMessageBox(this, ui::UiText("ids_inputv"), wxOK | wxICON_ERROR);
      return false;
    }
    tolerance_[c] = static_cast<std::int32_t>(v);
  }
  return true;
}

// A class without boxes cannot be confirmed. Uses ok_, so it must not be called before Finish.
// Each change of cubes_ after construction has to be followed by this call, or button and count go
// stale.
void CountColourCubeDialog::UpdateOk() {
  ok_->Enable(!cubes_.empty());
  cubeCount_->SetLabel(wxString::Format("%zu", cubes_.size()) + " " + wxString(cubes_.size() == 1 ? "box" : "boxes"));
}

void CountColourCubeDialog::OnAccepted() {
  RememberCubeTolerances(Profile(), BitCount(), tolerance_);
  if (settings::Profile* profile = Profile()) profile->WriteInt(kCubePresetSection, "zcolor", ObjectColour());
}

// Boxes are given in levels of a certain depth, so presets of another bit count are left out. The
// indices refer to the full list: if presets 0 and 2 match, the result is 0, 2.
std::vector<std::size_t> CountColourCubeDialog::OfferedPresets() const {
  std::vector<std::size_t> offered;
  for (std::size_t i = 0; i < presets_.size() && i < kMaxMenuPresets; ++i)
    if (presets_[i].bits == BitCount()) offered.push_back(i);
  return offered;
}

// Stores the bit count with the boxes, which is what OfferedPresets later compares.
bool CountColourCubeDialog::SavePreset(const std::u16string& name) {
  if (presets_.size() >= kMaxMenuPresets) return false;
  const CountAutoClass c = Result();
  presets_.push_back(CountColorCubeSave{name, c.category, BitCount(), c.colour, c.options, cubes_});
  return StoreCountColorCubePresets(Profile(), presets_);
}

void CountColourCubeDialog::LoadPreset(std::size_t index) {
  if (index >= presets_.size()) return;
  const CountColorCubeSave& p = presets_[index];
  CategoryEdit()->ChangeValue(Wx(p.category));
  SetColourAndOptions(p.colour, p.options);
  // The preset's boxes replace the picked ones and are not added to them.
  cubes_ = p.cubes;
  UpdateOk();
  Preview();
}

void CountColourCubeDialog::ShowPresetMenu() {
  std::vector<std::pair<std::size_t, std::u16string>> offered;
  for (const std::size_t i : OfferedPresets()) offered.emplace_back(i, presets_[i].name);
  RunPresetMenu(offered, NamesOf(presets_), [this](const std::u16string& name) { SavePreset(name); },
                [this] {
                  ManageStoredPresets<CountColorCubeSave>(
                      this, Profile(), presets_, kOtsuPresetExtension, &LoadCountColorCubePresets,
                      &CountColorCubePresetsToBlob, &CountColorCubePresetsFromBlob, &StoreCountColorCubePresets,
                      [this](const std::function<void()>& run) { RunModal(run); });
                },
                [this](std::size_t i) { LoadPreset(i); });
}

// ---------------------------------------------------------------------------------------
// RGB and HSV ranges

CountAutoParam MakeRangeParam(bool rgb, const std::array<std::int32_t, 3>& low, const std::array<std::int32_t, 3>& high) {
  // Puts the dialog's channel order into that of CountRange. The arrays hold blue, green, red (or
  // hue, saturation, value) at 0, 1, 2, while the range begins with channel 2. Low {10, 20, 30}
  // and high {5, 200, 255} become 30, 255, 20, 200, 5, 10; the blue pair came in the wrong way
  // round and is put in order.
  CountAutoParam p;
  p.enable = 1;
  p.method = rgb ? kMethodRgbHistogram : kMethodHsvHistogram;
  const auto lo = [&](int c) { return std::min(low[static_cast<std::size_t>(c)], high[static_cast<std::size_t>(c)]); };
  const auto hi = [&](int c) { return std::max(low[static_cast<std::size_t>(c)], high[static_cast<std::size_t>(c)]); };
  p.range = CountRange{lo(2), hi(2), lo(1), hi(1), lo(0), hi(0)};
  return p;
}

namespace {
// ManageStoredPresets takes plain function pointers without a colour model argument. The template
// parameter fixes that argument, so RGB and HSV each get a function of their own.
template <bool Rgb>
void LoadHistogramPresets(const settings::Profile* profile, std::vector<CountHistogramSave>& presets) {
  LoadCountHistogramPresets(profile, Rgb, presets);
}
template <bool Rgb>
bool StoreHistogramPresets(const settings::Profile* profile, const std::vector<CountHistogramSave>& presets) {
  return StoreCountHistogramPresets(profile, Rgb, presets);
}
}  // namespace

CountRangeDialog::CountRangeDialog(AutoCountWindow& owner, bool rgb, std::int32_t index, const CountAutoClass& start)
    : CountMethodDialog(owner, rgb ? "RGB Histogram" : "HSV Histogram", index, start), rgb_(rgb) {
  levelMax_ = LevelMaximum(BitCount());
  // Levels per histogram bin, at least 1 because it is used as a divisor. With a scale of 256,
  // level 51200 falls into bin 200.
  scale_ = std::max(1, LevelScale(BitCount()));
  const CountRange& r = start.param.range;
  // A new class starts with the full range, whatever `start` holds, and the upper ends are lowered
  // below to the levels in use. An existing class keeps its stored limits.
  if (index < 0) {
    low_ = {0, 0, 0};
    high_ = {levelMax_, levelMax_, levelMax_};
  } else {
    low_ = {r.bmin, r.gmin, r.rmin};
    high_ = {r.bmax, r.gmax, r.rmax};
  }
  LoadCountHistogramPresets(Profile(), rgb_, presets_);
  // The histograms, red (value) first from the engine; channel c of the dialog is 2 - c there.
  view::ImageViewWindow* view = owner.View();
  // The engine is started before it is asked for. If there is none, the counts stay empty and the
  // dialog works without drawn histograms.
  if (view) view->StartSegmentation();
  const SegmentationCount* seg = view ? view->Segmentation() : nullptr;
  const std::array<std::vector<std::uint32_t>, 3> counts = seg ? seg->LevelCounts(!rgb_) : std::array<std::vector<std::uint32_t>, 3>{};
  for (std::size_t c = 0; c < 3; ++c) {
    const std::vector<std::uint32_t>& levels = counts[2 - c];
    // A channel without counts keeps an empty vector and not 256 zeros; FeedEditor recognises
    // missing histograms by that.
    bins_[c].assign(levels.empty() ? 0 : 256, 0);
    std::int32_t top = -1;
    // Levels nobody uses are skipped, so top ends at the highest one in use, or at -1 if there is
    // none. With pixels at levels 3 and 180 only, a new class reaches up to 180.
    for (std::size_t v = 0; v < levels.size(); ++v) {
      if (!levels[v]) continue;
      bins_[c][std::min<std::size_t>(255, v / static_cast<std::size_t>(scale_))] += levels[v];
      top = static_cast<std::int32_t>(v);
    }
    // A new class reaches up to the brightest level the channel has.
    if (index < 0 && top >= 0) high_[c] = top;
  }

  const settings::Profile* profile = Profile();
  const char* channelKey = rgb_ ? "RgbChannel" : "HsvChannel";
  channel_ = std::clamp(profile ? profile->GetInt(kHistogramSection, channelKey, 0) : 0, 0, 2);
  showAll_ = (profile ? profile->GetInt(kHistogramSection, "ShowAll", 1) : 1) != 0;

  // The editor works in bins, the dialog in levels, hence the division. Its callback brings marker
  // movements back through EditorMoved.
  editor_ = new processing::LevelEditorPanel(
      this, processing::LevelMarkers::Range(low_[static_cast<std::size_t>(channel_)] / scale_,
                                            high_[static_cast<std::size_t>(channel_)] / scale_),
      [this] { EditorMoved(); });
  editor_->SetMinSize(FromDIP(wxSize(420, 170)));
  const std::array<wxString, 3> names = rgb_ ? std::array<wxString, 3>{ui::UiText("ids_blue"), ui::UiText("ids_green"), ui::UiText("ids_red")}
                                             : std::array<wxString, 3>{ui::UiText("ids_hue"), ui::UiText("ids_sat"), ui::UiText("ids_counthisv")};
  channelChoice_ = new wxChoice(this, kIdChannel, wxDefaultPosition, wxDefaultSize, wxArrayString(3, names.data()));
  channelChoice_->SetSelection(channel_);
  showAllBox_ = new wxCheckBox(this, kIdShowAll, "Show All");
  showAllBox_->SetValue(showAll_);
  const std::array<wxString, 2> scales{ui::UiText("ids_linear"), ui::UiText("ids_log")};
  scaleChoice_ = new wxChoice(this, kIdScale, wxDefaultPosition, wxDefaultSize, wxArrayString(2, scales.data()));
  const bool log = (profile ? profile->GetInt(kHistogramSection, "Log", 1) : 1) != 0;
  scaleChoice_->SetSelection(log ? 1 : 0);
  editor_->SetLogarithmic(log);
  readout_ = new wxStaticText(this, kIdReadout, rgb_ ? "RGB: " : "HSV: ", wxDefaultPosition, FromDIP(wxSize(160, -1)));

  auto* own = new wxBoxSizer(wxVERTICAL);
  own->Add(editor_, 1, wxEXPAND | wxBOTTOM, FromDIP(6));
  auto* showRow = new wxBoxSizer(wxHORIZONTAL);
  showRow->Add(new wxStaticText(this, wxID_ANY, "Channel:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  showRow->Add(channelChoice_, 0, wxRIGHT, FromDIP(12));
  showRow->Add(scaleChoice_, 0, wxRIGHT, FromDIP(12));
  showRow->Add(showAllBox_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
  showRow->Add(readout_, 1, wxALIGN_CENTER_VERTICAL);
  own->Add(showRow, 0, wxEXPAND | wxBOTTOM, FromDIP(6));
  // One low and one high box for the shown channel, each with its arrows.
  auto* levelRow = new wxBoxSizer(wxHORIZONTAL);
  for (const bool upper : {false, true}) {
    auto* edit = new wxTextCtrl(this, upper ? kIdHighEdit : kIdLowEdit, wxEmptyString, wxDefaultPosition,
                                FromDIP(wxSize(64, -1)), wxTE_PROCESS_ENTER);
    // As many digits as the level maximum has: 3 on 24-bit pictures, 5 on 48-bit ones.
    AcceptTypedDigits(edit, static_cast<int>(std::to_string(levelMax_).size()));
    auto* spin = new wxSpinButton(this, upper ? kIdHighSpin : kIdLowSpin, wxDefaultPosition, wxDefaultSize,
                                  wxSP_VERTICAL | wxSP_ARROW_KEYS);
    spin->SetRange(0, levelMax_);
    FollowTypedNumber(edit, spin);
    // Return takes the typed level and keeps the dialog open.
    edit->Bind(wxEVT_TEXT_ENTER, [this, upper](wxCommandEvent&) { ApplyLevelEdit(upper); });
    // ChangeValue sends no text event, so the new number is put in quietly and then read back by
    // ApplyLevelEdit like a typed one.
    spin->Bind(wxEVT_SPIN, [this, edit, upper](wxSpinEvent& e) {
      edit->ChangeValue(wxString::Format("%d", e.GetPosition()));
      ApplyLevelEdit(upper);
    });
    levelEdits_[upper ? 1 : 0] = edit;
    levelSpins_[upper ? 1 : 0] = spin;
    levelRow->Add(new wxStaticText(this, wxID_ANY, upper ? "High:" : "Low:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                  FromDIP(4));
    levelRow->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    levelRow->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
  }
  // Goes between the histogram and the channel row, although its controls are created after those
  // of that row and follow them in the tab order.
  own->Insert(1, levelRow, 0, wxBOTTOM, FromDIP(6));
  ShowLevelsInEdits();
  Finish(own);
  channelChoice_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetChannel(channelChoice_->GetSelection()); });
  showAllBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SetShowAll(showAllBox_->GetValue()); });
  scaleChoice_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetLogScale(scaleChoice_->GetSelection() == 1); });
  FeedEditor();
  // The callback holds a bare pointer to this dialog until Closing clears it. averaging takes the
  // same index as in the colour dialog, so 1 is 3*3.
  if (view) {
    view->Counting().histogramOpen = true;
    view->Counting().hsvValues = !rgb_;
    view->Counting().averaging = 1;
    view->Counting().pixelColour = [this](const view::SegmentValues& v) { ShowPixelValue(v); };
  }
  Preview();
}

CountRangeDialog::~CountRangeDialog() {
  if (owner_) Closing();
}

void CountRangeDialog::Closing() {
  view::ImageViewWindow* view = owner_ ? owner_->View() : nullptr;
  if (!view) return;
  view->Counting().histogramOpen = false;
  view->Counting().hsvValues = false;
  view->Counting().pixelColour = nullptr;
}

CountAutoParam CountRangeDialog::Param() const { return MakeRangeParam(rgb_, low_, high_); }

// Marker moves, level boxes and presets bring their levels here, so limits and order are enforced
// in one place. On a picture with levels up to 255, low 300 and high 100 are first cut to 255 and
// 100 and then swapped to 100..255.
void CountRangeDialog::SetRange(int channel, std::int32_t low, std::int32_t high) {
  if (channel < 0 || channel > 2) return;
  low = std::clamp(low, 0, levelMax_);
  high = std::clamp(high, 0, levelMax_);
  if (low > high) std::swap(low, high);
  const auto c = static_cast<std::size_t>(channel);
  const bool changed = low_[c] != low || high_[c] != high;
  low_[c] = low;
  high_[c] = high;
  // The controls show one channel at a time; changes to another are just stored until it is
  // chosen.
  if (channel == channel_) {
    ShowLevelsInEditor();
    ShowLevelsInEdits();
  }
  // An unchanged range costs no new count. ok_ stands for a finished dialog: it is null until
  // Finish has run.
  if (changed && ok_) Preview();
}

// Takes the number from one box together with the stored level of the other end. An unreadable
// text changes nothing and stays in the box.
void CountRangeDialog::ApplyLevelEdit(bool high) {
  const std::optional<std::int32_t> typed = ReadLevel(levelEdits_[high ? 1 : 0], levelMax_);
  if (!typed) return;
  const auto c = static_cast<std::size_t>(channel_);
  // SetRange orders the pair: a level typed past the other one trades places with it.
  SetRange(channel_, high ? low_[c] : *typed, high ? *typed : high_[c]);
  // A number cut to the range shows as taken even when no level moved; the other box keeps
  // what may be typed there.
  wxTextCtrl* edit = levelEdits_[high ? 1 : 0];
  const wxString taken = wxString::Format("%d", high ? high_[c] : low_[c]);
  if (edit->GetValue() != taken) edit->ChangeValue(taken);
}

void CountRangeDialog::ShowLevelsInEdits() {
  const auto c = static_cast<std::size_t>(channel_);
  const std::array<std::int32_t, 2> levels{low_[c], high_[c]};
  for (std::size_t i = 0; i < 2; ++i) {
    if (!levelEdits_[i]) continue;
    // Only a number that differs is put in; ChangeValue: the program's own text is no typing.
    const wxString text = wxString::Format("%d", levels[i]);
    if (levelEdits_[i]->GetValue() != text) levelEdits_[i]->ChangeValue(text);
    // ChangeValue does not trigger FollowTypedNumber, so the arrows have to be set here or they
    // would step from the old level.
    levelSpins_[i]->SetValue(levels[i]);
  }
}

// Several levels share a bin, so a change within one needs no redraw: at a scale of 256, levels
// 51200 and 51300 both lie in bin 200.
void CountRangeDialog::ShowLevelsInEditor() {
  if (!editor_) return;
  const auto c = static_cast<std::size_t>(channel_);
  processing::LevelMarkers& markers = editor_->Markers();
  const int low = low_[c] / scale_, high = high_[c] / scale_;
  if (markers.Low() == low && markers.High() == high) return;
  markers.SetLevels(low, high);
  editor_->Refresh(false);
}

void CountRangeDialog::EditorMoved() {
  // A marker stands for a bin of `scale_` levels: the low takes its first, the high its last.
  const processing::LevelMarkers& m = editor_->Markers();
  // At a scale of 256, markers at bins 10 and 20 give 10 * 256 = 2560 and 20 * 256 + 255 = 5375.
  // At a scale of 1 the levels equal the bins.
  SetRange(channel_, m.Low() * scale_, std::min(levelMax_, m.High() * scale_ + scale_ - 1));
}

void CountRangeDialog::SetChannel(int channel) {
  if (channel < 0 || channel > 2) return;
  // Set before the three refreshes, which read it. The limits of the channel left behind stay in
  // low_ and high_, and as the class itself does not change, no preview is needed.
  channel_ = channel;
  if (channelChoice_->GetSelection() != channel) channelChoice_->SetSelection(channel);
  if (settings::Profile* profile = Profile())
    profile->WriteInt(kHistogramSection, rgb_ ? "RgbChannel" : "HsvChannel", static_cast<std::uint32_t>(channel));
  ShowLevelsInEditor();
  ShowLevelsInEdits();
  FeedEditor();
}

// Concerns the drawing only, so there is no preview; the setting is remembered on OK.
void CountRangeDialog::SetShowAll(bool all) {
  showAll_ = all;
  if (showAllBox_->GetValue() != all) showAllBox_->SetValue(all);
  FeedEditor();
}

void CountRangeDialog::SetLogScale(bool log) {
  if (scaleChoice_->GetSelection() != (log ? 1 : 0)) scaleChoice_->SetSelection(log ? 1 : 0);
  editor_->SetLogarithmic(log);
}

// Hands the editor copies of the bins and the number of slots in use: 0 without histograms, 1 for
// the chosen channel in slot 0, or 4 for the three channels in slots 1 to 3 with slot 0 left
// empty.
void CountRangeDialog::FeedEditor() {
  processing::StillHistograms shown;
  if (bins_[0].empty()) {
    editor_->SetHistograms(std::move(shown), 0);
    return;
  }
  if (showAll_) {
    // Drawn red, green and blue: the red (value) channel first.
    shown.bins = {std::vector<std::uint64_t>{}, bins_[2], bins_[1], bins_[0]};
    editor_->SetHistograms(std::move(shown), 4);
  } else {
    shown.bins[0] = bins_[static_cast<std::size_t>(channel_)];
    editor_->SetHistograms(std::move(shown), 1);
  }
}

// A negative first value means there is no pixel to show and leaves just the name of the colour
// model.
void CountRangeDialog::ShowPixelValue(const std::array<std::int32_t, 3>& values) {
  const char* mode = rgb_ ? "RGB" : "HSV";
  readout_->SetLabel(values[0] < 0 ? wxString::Format("%s: ", mode)
                                   : wxString::Format("%s: %u, %u, %u", mode, static_cast<unsigned>(values[0]),
                                                      static_cast<unsigned>(values[1]), static_cast<unsigned>(values[2])));
}

void CountRangeDialog::OnAccepted() {
  // Levels typed without Return are not lost on OK.
  const std::optional<std::int32_t> low = ReadLevel(levelEdits_[0], levelMax_);
  const std::optional<std::int32_t> high = ReadLevel(levelEdits_[1], levelMax_);
  const auto c = static_cast<std::size_t>(channel_);
  // Each unreadable box falls back to its stored level: with 10..200 stored, "40" typed as low and
  // the high box empty, the range becomes 40..200. This runs before Done, so the reported result
  // contains it.
  if (low || high) SetRange(channel_, low.value_or(low_[c]), high.value_or(high_[c]));
  settings::Profile* profile = Profile();
  if (!profile) return;
  profile->WriteInt(kHistogramSection, "ShowAll", showAll_ ? 1u : 0u);
  // Asked from the editor, as the dialog keeps no copy of its own, unlike showAll_.
  profile->WriteInt(kHistogramSection, "Log", editor_->Logarithmic() ? 1u : 0u);
  profile->WriteInt(kHistogramSection, "zcolor", ObjectColour());
}

// Level limits make sense only at the depth they were set for, so the bit count has to match. The
// indices are those of the full list, as the menu commands need them.
std::vector<std::size_t> CountRangeDialog::OfferedPresets() const {
  std::vector<std::size_t> offered;
  for (std::size_t i = 0; i < presets_.size() && i < kMaxMenuPresets; ++i)
    if (presets_[i].bits == BitCount()) offered.push_back(i);
  return offered;
}

bool CountRangeDialog::SavePreset(const std::u16string& name) {
  if (presets_.size() >= kMaxMenuPresets) return false;
  const CountAutoClass c = Result();
  CountHistogramSave save{name, c.category, BitCount(), c.colour, {}, {}, c.options};
  for (std::size_t k = 0; k < 3; ++k) {
    // Presets hold 16-bit levels, so this relies on limits of at most 65535.
    save.low[k] = static_cast<std::uint16_t>(low_[k]);
    save.high[k] = static_cast<std::uint16_t>(high_[k]);
  }
  presets_.push_back(std::move(save));
  return StoreCountHistogramPresets(Profile(), rgb_, presets_);
}

void CountRangeDialog::LoadPreset(std::size_t index) {
  if (index >= presets_.size()) return;
  // A copy and not a reference: the SetRange calls below run previews through the owner while the
  // preset is still being read.
  const CountHistogramSave p = presets_[index];
  CategoryEdit()->ChangeValue(Wx(p.category));
  SetColourAndOptions(p.colour, p.options);
  // A channel whose limits move runs a preview of its own, with the later channels still at their
  // old limits. The last Preview below is needed for colour and options when no limit moves.
  for (int c = 0; c < 3; ++c) SetRange(c, p.low[static_cast<std::size_t>(c)], p.high[static_cast<std::size_t>(c)]);
  ok_->Enable();
  Preview();
}

// rgb_ is known only at run time, while the load and store functions are fixed at compile time,
// hence the two calls. They differ in those functions alone; file extension and blob format are
// shared.
bool CountRangeDialog::ManagePresets() {
  const auto run = [this](const std::function<void()>& modal) { RunModal(modal); };
  return rgb_ ? ManageStoredPresets<CountHistogramSave>(this, Profile(), presets_, kHistogramPresetExtension,
                                                        &LoadHistogramPresets<true>, &CountHistogramPresetsToBlob,
                                                        &CountHistogramPresetsFromBlob, &StoreHistogramPresets<true>, run)
              : ManageStoredPresets<CountHistogramSave>(this, Profile(), presets_, kHistogramPresetExtension,
                                                        &LoadHistogramPresets<false>, &CountHistogramPresetsToBlob,
                                                        &CountHistogramPresetsFromBlob, &StoreHistogramPresets<false>, run);
}

void CountRangeDialog::ShowPresetMenu() {
  std::vector<std::pair<std::size_t, std::u16string>> offered;
  for (const std::size_t i : OfferedPresets()) offered.emplace_back(i, presets_[i].name);
  RunPresetMenu(offered, NamesOf(presets_), [this](const std::u16string& name) { SavePreset(name); },
                [this] { ManagePresets(); }, [this](std::size_t i) { LoadPreset(i); });
}

}  // namespace lumavist::count
