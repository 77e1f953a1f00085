/*
 * Takes a template name through one fixed path: CreateReport refuses a name that is not a plain
 * file name, copies the defaults in if the template is missing, checks that libzip can be used,
 * fills the package in memory and only then creates the output file and passes it to ReportUi.
 * From the name check on, a refusal ends the run with one message; a report that cannot be opened
 * stays on disk and is still returned. The other functions work out names, lists and date texts
 * for the callers.
 */
#include "database/report_command.h"

#include <wx/intl.h>

#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "database/database.h"
#include "office/package.h"
#include "platform/zip_module.h"

namespace lumavist::database {
namespace {

namespace fs = std::filesystem;

// Case is ignored, so "Cells.XLSX" matches "*.xlsx". Without FNM_PERIOD the star also matches a
// leading full stop, which is why Templates tests for hidden files itself.
bool Matches(const wxString& name, const char* pattern) {
  return fnmatch(pattern, name.utf8_string().c_str(), FNM_CASEFOLD) == 0;
}

// A name from the settings or the menu becomes part of a path only as a plain file name.
bool IsPlainFileName(const wxString& name) {
  return !name.empty() && name != "." && name != ".." && name.Find('/') == wxNOT_FOUND &&
         name.Find('\0') == wxNOT_FOUND;
}

std::vector<wxString> Templates(const fs::path& folder, const char* pattern) {
  std::vector<wxString> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    // FromUTF8 gives an empty string for a name that is not valid UTF-8; the test below drops such
    // files.
    const wxString file = wxString::FromUTF8(entry.path().filename().string());
    if (file.empty() || file[0] == '.' || !Matches(file, pattern)) continue;
    std::error_code typeEc;
    if (entry.is_directory(typeEc)) continue;
    names.push_back(file);
  }
  return names;
}

// Writes the report as a new file "<stem>-XXXXXX<extension>" only this user can read;
// returns its path, or empty with `error` set (nothing is left behind then).
fs::path WriteNewReport(const fs::path& folder, const wxString& templateName, const std::string& bytes,
                        std::string& error) {
  // "Cells.v2.docx" gives the stem "Cells.v2"; ".docx" has nothing before its full stop and
  // becomes "report".
  wxString stem = templateName.BeforeLast('.');
  if (stem.empty()) stem = "report";
  const std::string extension = IsExcelReportTemplate(templateName) ? ".xlsx" : ".docx";
  std::string pattern = (folder / (stem.utf8_string() + "-XXXXXX" + extension)).string();
  // mkstemps fills in the X characters in place, so pattern holds the real path from here on. It
  // creates a file that did not exist, so an earlier report is not overwritten.
  const int fd = mkstemps(pattern.data(), static_cast<int>(extension.size()));
  if (fd < 0) {
    error = folder.string() + ": " + std::strerror(errno);
    return {};
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Saved before close, which may set errno itself. The result of close counts too, because some
  // file systems report a failed write only there.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (done != bytes.size() || !closed) {
    error = pattern + ": " + std::strerror(done != bytes.size() ? writeErrno : errno);
    ::unlink(pattern.c_str());
    return {};
  }
  return pattern;
}

}  // namespace

wxString CurrentReportTemplateName(const wxString& stored, const wxString& application) {
  wxString name = stored.empty() ? application : stored;
  if (Matches(name, "*.docx") || Matches(name, "*.xlsx")) return name;
  return name + (name.EndsWith(".") ? "docx" : ".docx");
}

bool IsExcelReportTemplate(const wxString& name) { return Matches(name, "*.xlsx"); }

std::vector<wxString> ListReportTemplates(const fs::path& folder) {
  std::vector<wxString> all = Templates(folder, "*.docx");
  const std::vector<wxString> excel = Templates(folder, "*.xlsx");
  all.insert(all.end(), excel.begin(), excel.end());
  return all;
}

wxString ReportMenuText(const wxString& name) {
  wxString text = name;
  // A single "&" in a menu text marks the shortcut letter, so "R&D.docx" would show without it.
  text.Replace("&", "&&");
  return text;
}

std::optional<fs::path> CreateReport(const ReportPlaces& places, const wxString& templateName,
                                     const ReportContent& content, ReportUi& ui) {
  if (places.templateFolder.empty()) return std::nullopt;  // no per-user folder: nothing to report from
  if (!IsPlainFileName(templateName)) {
    ui.ShowReportMessage("ids_reportdenied", templateName);
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(places.templateFolder, ec);
  const fs::path path = places.templateFolder / templateName.utf8_string();
  const wxString shownPath = wxString::FromUTF8(path.string());
  if (::access(path.c_str(), R_OK) != 0) {
    // Only a missing file leads to copying; for another reason, such as no read permission, the
    // defaults would not help.
    if (errno != ENOENT) {
      ui.ShowReportMessage("ids_reportdenied", shownPath);
      return std::nullopt;
    }
    CopyDefaultReportTemplates("*.docx", places.defaultsFolder, places.templateFolder);
    CopyDefaultReportTemplates("*.xlsx", places.defaultsFolder, places.templateFolder);
    if (::access(path.c_str(), R_OK) != 0) {
      ui.ShowReportMessage("ids_reportmissing", shownPath);
      return std::nullopt;
    }
  }
  // Without libzip's module no template can be read: say that, not that the template is damaged.
  if (const platform::ZipModule& zip = office::TheZipModule(); !zip.Calls()) {
    ui.ShowReportMessage("ids_reportwrite", wxString::FromUTF8(zip.Error()));
    return std::nullopt;
  }
  const bool excel = IsExcelReportTemplate(templateName);
  office::Package package;
  try {
    package = office::Package::FromFile(path.string());
    if (excel)
      FillExcelReport(package, content);
    else
      FillWordReport(package, content);
  } catch (const office::DocumentError& e) {
    ui.ShowReportMessage("ids_reportdamaged", shownPath + "\n" + wxString::FromUTF8(e.what()));
    return std::nullopt;
  }
  fs::create_directories(places.outputFolder, ec);
  std::string bytes, error;
  try {
    bytes = package.ToBytes();
  } catch (const office::DocumentError& e) {
    error = e.what();
  }
  // An error from ToBytes skips the writing, so no empty report file is made.
  const fs::path report = error.empty() ? WriteNewReport(places.outputFolder, templateName, bytes, error) : fs::path();
  if (report.empty()) {
    ui.ShowReportMessage("ids_reportwrite", wxString::FromUTF8(error));
    return std::nullopt;
  }
  if (!ui.OpenReport(report)) ui.ShowReportMessage(excel ? "ids_noexcel" : "ids_noword", wxString::FromUTF8(report.string()));
  return report;
}

void FillReportDate(ReportTexts& t, const wxDateTime& now) {
  t.year = now.GetYear();
  // wxDateTime counts months from 0, the report from 1: January is 0 there and 1 here.
  t.month = static_cast<std::int32_t>(now.GetMonth()) + 1;
  t.day = now.GetDay();
  t.hour = now.GetHour();
  t.minute = now.GetMinute();
  t.second = now.GetSecond();
  t.shortDate = now.Format(wxLocale::GetInfo(wxLOCALE_SHORT_DATE_FMT)).utf8_string();
  t.longDate = now.Format(wxLocale::GetInfo(wxLOCALE_LONG_DATE_FMT)).utf8_string();
}

}  // namespace lumavist::database
