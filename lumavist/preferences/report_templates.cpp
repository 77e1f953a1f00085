/*
 * Lists the .docx and .xlsx files of the user's template folder and lets a preferences page pick,
 * open, clone, delete and reset them. The combo box holds full paths; the handlers get theirs
 * through SelectedPath, while ApplyPage stores only the bare file name, which FillList later
 * matches against the list again. Copies and deletions reach the disk at once, so only the choice
 * of the default template waits for ApplyPage. Dialogs and program starts go through the two
 * interfaces in ReportPageSetup, and the constructor supplies desktop versions where the setup
 * leaves them null.
 */
#include "preferences/report_templates.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "database/database.h"
#include "platform/regular_file.h"
#include "platform/wintypes.h"
#include "preferences/pref_texts.h"
#include "preferences/preferences_xrc.h"
#include "settings/text_rules.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"

namespace lumavist::preferences {
namespace fs = std::filesystem;
namespace {

// FNM_PATHNAME is not set, so the star also runs over slashes and a full path can be tested:
// "/r/Lab.XLSX" matches "*.xlsx".
bool Matches(const wxString& name, const char* pattern) {
  return fnmatch(pattern, name.utf8_string().c_str(), FNM_CASEFOLD) == 0;
}

wxString FileNamePart(const wxString& path) { return wxString::FromUTF8(fs::path(path.utf8_string()).filename().string()); }

class DesktopLauncher final : public TemplateLauncher {
 public:
  bool Launch(const wxString& path) override { return wxLaunchDefaultApplication(path); }
};

class ModalReportUi final : public ReportPageUi {
 public:
  bool AskYesNo(wxWindow* parent, const wxString& text) override {
    return ui::ShowMessageBox(parent, text, wxYES_NO | wxICON_INFORMATION) == wxYES;
  }
  std::optional<wxString> AskCloneName(wxWindow* parent, bool excel, const fs::path& folder) override {
    CReportNameDlg dlg(parent, excel, folder);
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    return dlg.name;
  }
};

}  // namespace

// A folder that is missing or cannot be opened gives an empty result, because the error goes into
// ec instead of being thrown. The page constructor relies on this to treat such a folder like an
// empty one.
std::vector<fs::path> FindTemplates(const fs::path& folder, const char* pattern) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.empty() || file[0] == '.') continue;
    if (fnmatch(pattern, file.c_str(), FNM_CASEFOLD) != 0) continue;
    std::error_code typeEc;
    // Whatever is not a directory stays in, also an entry whose type cannot be read.
    // OpenReportTemplate does the stricter test when a template is opened.
    if (entry.is_directory(typeEc)) continue;
    found.push_back(entry.path());
  }
  return found;
}

std::vector<fs::path> AllTemplates(const fs::path& folder) {
  std::vector<fs::path> all = FindTemplates(folder, "*.docx");
  const std::vector<fs::path> excel = FindTemplates(folder, "*.xlsx");
  all.insert(all.end(), excel.begin(), excel.end());
  return all;
}

bool IsExcelTemplate(const wxString& path) { return Matches(path, "*.xlsx"); }

int DefaultTemplateIndex(const std::vector<wxString>& listed, const wxString& stored, const wxString& application) {
  if (listed.empty()) return -1;
  const wxString wanted = stored.empty() ? application : stored;
  // Two passes over the whole list, so the stored name wins wherever it stands. With "/r/A.docx"
  // and "/r/Lab.docx" listed, a stored "lab.docx" gives 1. A stored "gone.docx" finds nothing, and
  // the second pass looks for the application's name before 0 is returned.
  for (const wxString& name : {wanted, application}) {
    for (std::size_t i = 0; i < listed.size(); ++i)
      if (FileNamePart(listed[i]).IsSameAs(name, false)) return static_cast<int>(i);
  }
  return 0;
}

// For a Word clone, "notes" and "notes." both become "notes.docx" and "Notes.DOCX" stays as it is,
// but "notes.xlsx" becomes "notes.xlsx.docx" because only the kind's own extension counts.
wxString CloneFileName(const wxString& name, bool excel) {
  if (Matches(name, excel ? "*.xlsx" : "*.docx")) return name;
  const wxString extension = excel ? "xlsx" : "docx";
  return name.EndsWith(".") ? name + extension : name + "." + extension;
}

// Changes the caller's string before testing it, so the name that was checked is also the one used
// for the copy. Only trailing blanks are removed.
std::optional<const char*> CheckReportName(wxString& name, bool excel, const fs::path& folder) {
  name.Trim(true);
  if (name.length() >= kReportNameLimit) name.Truncate(kReportNameLimit - 1);
  if (ui::HasForbiddenFileNameChar(name)) return "ids_filenr";
  std::error_code ec;
  // The completed name is tested, so "Lab" clashes with an existing Lab.docx. An empty folder path
  // skips this test.
  if (!folder.empty() && fs::exists(folder / CloneFileName(name, excel).utf8_string(), ec)) return "ids_errsamename";
  return std::nullopt;
}

// Only the number is looked at, not the category, so ec must carry an errno value. An error
// without a case of its own, and also 0, ends in the default.
std::uint32_t SystemCodeOf(const std::error_code& ec) {
  switch (ec.value()) {
    case ENOENT:
    case ENOTDIR: return ::ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ::ERROR_ACCESS_DENIED;
    case ENOSPC: return 112;
    case EBUSY: return 170;
    default: return 0x80004005;  // unspecified
  }
}

bool OpenReportTemplate(wxWindow* parent, const wxString& path, TemplateLauncher& launcher) {
  database::DeleteOfficeReportFolder(true);
  database::DeleteOfficeReportFolder(false);
  // A template that is gone or cannot be read is reported with the system's text.
  const fs::path file(path.utf8_string());
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) {
    // If the status call reports a missing file without setting an error, ENOENT stands in for it.
    // Otherwise the value 0 would be shown as the unspecified error.
    ui::ShowSystemError(parent, ::HRESULT_FROM_WIN32(
                                    SystemCodeOf(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory))));
    return false;
  }
  if (fs::is_directory(status)) {
    ui::ShowSystemError(parent, ::HRESULT_FROM_WIN32(::ERROR_ACCESS_DENIED));
    return false;
  }
  int err = 0;
  // The file is opened only to learn whether it can be read. The descriptor is closed again before
  // the launch, since the launcher works from the path.
  const int fd = platform::OpenRegularFile(file, err);
  if (fd < 0 && (err == EINVAL || err == EISDIR)) {
    // A pipe or a device named like a template: the office program would wait on it.
    ui::ShowMessageBox(parent, wxString::FromUTF8(platform::RegularFileErrorText(err)) + "\n" + path,
                       wxOK | wxICON_EXCLAMATION);
    return false;
  }
  if (fd < 0) {
    ui::ShowSystemError(parent, ::HRESULT_FROM_WIN32(SystemCodeOf(std::error_code(err, std::generic_category()))));
    return false;
  }
  ::close(fd);
  if (!launcher.Launch(path)) {
    ui::ShowMessageBox(parent, PrefText("ids_noword"), wxOK | wxICON_EXCLAMATION);
    return false;
  }
  return true;
}

CReportNameDlg::CReportNameDlg(wxWindow* parent, bool excel, fs::path folder)
    : ui::CNameDlg(wxString(), static_cast<int>(kReportNameLimit), true, parent),
      excel_(excel),
      folder_(std::move(folder)) {
  // The event is not skipped, so the dialog's default handling of OK does not run and a refused
  // name leaves the dialog open for correction.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
}

// CheckReportName works on the member `name` itself, so AskCloneName returns the trimmed and
// shortened text, not the raw entry.
bool CReportNameDlg::Accept() {
  if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(ui::kNameEditId))) name = edit->GetValue();
  if (const auto key = CheckReportName(name, excel_, folder_)) {
    if (wxWindow* edit = FindWindow(ui::kNameEditId)) edit->SetFocus();
    ui::ShowMessageBox(this, PrefText(*key), wxOK | wxICON_INFORMATION);
    return false;
  }
  return true;
}

CReportPage::CReportPage(wxWindow* parent, ReportPageSetup setup) : setup_(std::move(setup)) {
  // The fallback objects belong to the page and live as long as it does; setup_ only points at
  // them. An object passed in by the caller stays the caller's and must outlive the page.
  if (!setup_.launcher) {
    ownLauncher_ = std::make_unique<DesktopLauncher>();
    setup_.launcher = ownLauncher_.get();
  }
  if (!setup_.ui) {
    ownUi_ = std::make_unique<ModalReportUi>();
    setup_.ui = ownUi_.get();
  }
  LoadPreferencesTemplates();
  wxXmlResource::Get()->LoadPanel(this, parent, "IDD_REPORT");
  list_ = XRCCTRL(*this, "1143", wxComboBox);
  if (auto* tips = XRCCTRL(*this, "1141", wxTextCtrl)) tips->ChangeValue(PrefText("ids_reporttip"));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, kIdReportEdit);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClone(); }, kIdReportClone);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, kIdReportDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); }, kIdReportReset);
  // Only a choice made by the user arrives here. SetSelection sends no event, so filling the list
  // does not mark the page as modified.
  list_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    modified_ = true;
    UpdateButtons();
  });
  // A first start: the program's templates are copied into the empty folder.
  if (AllTemplates(setup_.folder).empty()) {
    wxBusyCursor wait;
    CopyDefaults();
  }
  FillList();
  UpdateButtons();
}

CReportPage::~CReportPage() = default;

wxButton* CReportPage::Button(int id) const { return dynamic_cast<wxButton*>(FindWindow(id)); }

// Empty when nothing is selected, which the handlers and ApplyPage take as nothing to do.
wxString CReportPage::SelectedPath() const {
  const int sel = list_->GetSelection();
  return sel == wxNOT_FOUND ? wxString() : list_->GetString(static_cast<unsigned>(sel));
}

void CReportPage::CopyDefaults() {
  database::DeleteOfficeReportFolder(true);
  database::DeleteOfficeReportFolder(false);
  database::CopyDefaultReportTemplates("*.docx", setup_.defaultsFolder, setup_.folder);
  database::CopyDefaultReportTemplates("*.xlsx", setup_.defaultsFolder, setup_.folder);
}

// Reads the folder afresh and selects by the stored setting, so a choice not yet applied is lost.
void CReportPage::FillList() {
  list_->Clear();
  for (const fs::path& p : AllTemplates(setup_.folder)) list_->Append(wxString::FromUTF8(p.string()));
  // The items are read back from the control so that the index found fits its own order, even if
  // it sorts what is appended.
  std::vector<wxString> listed;
  for (unsigned i = 0; i < list_->GetCount(); ++i) listed.push_back(list_->GetString(i));
  const wxString stored = setup_.profile->GetString("Settings", "Report", setup_.application);
  const int index = DefaultTemplateIndex(listed, stored, setup_.application);
  if (index >= 0) list_->SetSelection(index);
}

void CReportPage::UpdateButtons() {
  const bool selected = list_->GetSelection() != wxNOT_FOUND;
  // The last template cannot be deleted: with two items the button is on, with one it is off.
  // OnDelete checks the count again.
  Button(kIdReportDelete)->Enable(list_->GetCount() > 1);
  Button(kIdReportEdit)->Enable(selected);
  Button(kIdReportClone)->Enable(selected);
}

void CReportPage::OnEdit() {
  const wxString path = SelectedPath();
  if (path.empty()) return;
  wxBusyCursor wait;
  // The result can be ignored, since OpenReportTemplate has already shown the message for a
  // failure.
  OpenReportTemplate(this, path, *setup_.launcher);
}

void CReportPage::OnClone() {
  const wxString path = SelectedPath();
  if (path.empty()) return;
  const bool excel = IsExcelTemplate(path);
  const auto name = setup_.ui->AskCloneName(this, excel, setup_.folder);
  if (!name) return;
  // Off while the copy and the launch run; UpdateButtons at the end sets them again from the
  // list's state, after a failure too.
  for (const int id : {kIdReportDelete, kIdReportEdit, kIdReportClone}) Button(id)->Disable();
  const fs::path target = setup_.folder / CloneFileName(*name, excel).utf8_string();
  std::error_code ec;
  if (fs::copy_file(fs::path(path.utf8_string()), target, fs::copy_options::overwrite_existing, ec)) {
    // The clone is added but not selected, so the source stays the current template and modified_
    // is left alone.
    list_->Append(wxString::FromUTF8(target.string()));
    setup_.launcher->Launch(wxString::FromUTF8(target.string()));
  } else {
    ::SetLastError(SystemCodeOf(ec));
    ui::ShowLastError(this);
  }
  UpdateButtons();
}

void CReportPage::OnDelete() {
  if (list_->GetCount() > 1) {
    const wxString path = SelectedPath();
    if (!path.empty() && setup_.ui->AskYesNo(this, PrefText("ids_deleteitem"))) {
      // A failed deletion is not reported; the item goes all the same.
      std::error_code ec;
      fs::remove(fs::path(path.utf8_string()), ec);
      list_->Delete(static_cast<unsigned>(list_->GetSelection()));
      // More than one item was there before, so item 0 still exists. The selected template is now
      // another one, hence modified_; the stored name changes only in ApplyPage.
      list_->SetSelection(0);
      modified_ = true;
    }
  }
  UpdateButtons();
}

void CReportPage::OnReset() {
  if (!setup_.ui->AskYesNo(this, PrefText("ids_reportresall"))) return;
  wxBusyCursor wait;
  // AllTemplates returns a finished list, so no folder iteration is running while files are
  // removed. The user's clones and edits go as well.
  for (const fs::path& p : AllTemplates(setup_.folder)) {
    std::error_code ec;
    fs::remove(p, ec);
  }
  CopyDefaults();
  FillList();
  UpdateButtons();
}

bool CReportPage::ApplyPage() {
  const wxString path = SelectedPath();
  // "/r/Lab.docx" is stored as "Lab.docx", the form DefaultTemplateIndex compares. With nothing
  // selected the old setting stays.
  if (!path.empty()) setup_.profile->WriteString("Settings", "Report", FileNamePart(path));
  modified_ = false;
  return true;
}

}  // namespace lumavist::preferences
