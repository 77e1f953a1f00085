// Making a report: the template chosen by name or by the "Settings"/"Report" value, the
// default templates copied in when it is missing, the filled copy written as a new file
// (the template itself is never changed) and handed to the desktop's program for it.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "database/report_fill.h"

namespace lumavist::database {

// The template file name the current report uses: the stored value, else the application
// name; without a .docx or .xlsx ending it is a word-processor template (".docx" added,
// "docx" after a final full stop).
wxString CurrentReportTemplateName(const wxString& stored, const wxString& application);
bool IsExcelReportTemplate(const wxString& name);

// The templates of the report folder: the .docx ones, then the .xlsx ones, each in the
// folder's order; file names only.
std::vector<wxString> ListReportTemplates(const std::filesystem::path& folder);
// The menu text of a template name: every "&" doubled so it shows once.
wxString ReportMenuText(const wxString& name);

// The date and time texts of a report made at `now` (local time, the locale's forms).
void FillReportDate(ReportTexts& texts, const wxDateTime& now);

struct ReportPlaces {
  std::filesystem::path templateFolder;  // the user's report folder
  std::filesystem::path defaultsFolder;  // the program's default templates
  std::filesystem::path outputFolder;    // where filled reports are written
};

// What the report needs of the windows: messages and the desktop's program.
class ReportUi {
 public:
  virtual ~ReportUi() = default;
  // The translated text of `key`, and below it `detail` (a path, a reason) when there is one.
  virtual void ShowReportMessage(const char* key, const wxString& detail) = 0;
  virtual bool OpenReport(const std::filesystem::path& path) = 0;
};

// Fills the template `templateName` (a file name in the report folder) into a new file of
// the output folder and opens it. Every failure is told through `ui` and leaves the
// template as it was; returns the written report.
std::optional<std::filesystem::path> CreateReport(const ReportPlaces& places, const wxString& templateName,
                                                  const ReportContent& content, ReportUi& ui);

}  // namespace lumavist::database
