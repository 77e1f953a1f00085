// The report templates page: the user's .docx and .xlsx templates in the per-user data
// folder, the default one (Settings/Report), editing in the desktop's program, cloning,
// deleting and resetting to the program's templates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/string.h>

#include "preferences/preference_page.h"
#include "settings/profile.h"
#include "ui/name_dialogs.h"

class wxButton;
class wxComboBox;

namespace lumavist::preferences {

inline constexpr int kIdReportList = 1143, kIdReportEdit = 1092, kIdReportClone = 1101, kIdReportDelete = 1131,
                     kIdReportReset = 1097, kIdReportTips = 1141;
inline constexpr std::size_t kReportNameLimit = 256;

// Templates of one pattern ("*.docx", "*.xlsx"): regular, not hidden, matched without
// regard to case; in the folder's order.
std::vector<std::filesystem::path> FindTemplates(const std::filesystem::path& folder, const char* pattern);
// Every template: the .docx ones, then the .xlsx ones.
std::vector<std::filesystem::path> AllTemplates(const std::filesystem::path& folder);
bool IsExcelTemplate(const wxString& path);

// Which of the list's items (in the list's order) is selected first: the stored name, else
// the application's name, compared without regard to case; else 0. -1 when empty.
int DefaultTemplateIndex(const std::vector<wxString>& listed, const wxString& stored, const wxString& application);

// The file name of a clone: the name as entered when it already ends with the kind's
// extension, else the extension appended (without a second dot).
wxString CloneFileName(const wxString& name, bool excel);

// The name dialog's check: nullopt accepts; else the message key. `name` is trimmed and
// cut to 255 characters first.
std::optional<const char*> CheckReportName(wxString& name, bool excel, const std::filesystem::path& folder);

// A system error code for a failed file operation.
std::uint32_t SystemCodeOf(const std::error_code& ec);

// Opens a template in the desktop's program for it. Tests put their own in.
class TemplateLauncher {
 public:
  virtual ~TemplateLauncher() = default;
  virtual bool Launch(const wxString& path) = 0;
};

// Runs the page's questions and name dialog; tests answer instead.
class ReportPageUi {
 public:
  virtual ~ReportPageUi() = default;
  virtual bool AskYesNo(wxWindow* parent, const wxString& text) = 0;
  // The clone's name, nullopt after Cancel.
  virtual std::optional<wxString> AskCloneName(wxWindow* parent, bool excel, const std::filesystem::path& folder) = 0;
};

// Opens a template for editing: a missing or unreadable file shows the system's text for
// it; when no program opens it, "ids_noword". True when a program was started.
bool OpenReportTemplate(wxWindow* parent, const wxString& path, TemplateLauncher& launcher);

// The name dialog of a clone.
class CReportNameDlg : public ui::CNameDlg {
 public:
  CReportNameDlg(wxWindow* parent, bool excel, std::filesystem::path folder);
  // The OK check: true closes the dialog.
  bool Accept();

 private:
  bool excel_;
  std::filesystem::path folder_;
};

struct ReportPageSetup {
  const settings::Profile* profile = nullptr;
  std::filesystem::path folder;         // the report folder
  std::filesystem::path defaultsFolder;  // the program's templates
  wxString application;
  TemplateLauncher* launcher = nullptr;  // null: the desktop's program
  ReportPageUi* ui = nullptr;            // null: message boxes and the name dialog
};

class CReportPage : public wxPanel, public PreferencePage {
 public:
  CReportPage(wxWindow* parent, ReportPageSetup setup);
  ~CReportPage() override;
  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }

  wxComboBox* List() const { return list_; }
  wxButton* Button(int id) const;
  wxString SelectedPath() const;
  void FillList();
  void UpdateButtons();
  void OnEdit();
  void OnClone();
  void OnDelete();
  void OnReset();

 private:
  void CopyDefaults();
  ReportPageSetup setup_;
  std::unique_ptr<TemplateLauncher> ownLauncher_;
  std::unique_ptr<ReportPageUi> ownUi_;
  wxComboBox* list_ = nullptr;
  bool modified_ = false;
};

}  // namespace lumavist::preferences
