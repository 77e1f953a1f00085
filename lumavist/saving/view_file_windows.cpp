/*
 * Puts dialogs and message boxes behind the open, save and database services that a view calls.
 * Save requests go from the view through the save services to a writer and a dialog, either those
 * set in the program's context or the plain ones here; automatic names come from the settings'
 * namer. The two long jobs, download and database insert, run off the UI thread while a progress
 * dialog waits, and their results are read only after the wait ends. Cancelling gives an empty or
 * false result without a warning box, while failed downloads and database calls show one first.
 */
#include "saving/view_file_windows.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <thread>

#include <wx/aui/tabmdi.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <quessel/quessel.h>

#include "context/app_context.h"
#include "database/db_insert_dialog.h"
#include "ui/progress_dialog.h"
#include "saving/file_format_page.h"
#include "settings/auto_naming.h"
#include "settings/dialog_folders.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "update/url_fetch.h"
#include "viewfile/file_commands.h"

namespace lumavist::viewfile {
namespace {

// Converts the format library's zero-terminated 16-bit text one unit at a time; a null pointer
// gives an empty string.
wxString Wide(const char16_t* text) {
  wxString out;
  for (; text && *text; ++text) out += wxUniChar(static_cast<unsigned>(*text));
  return out;
}

}  // namespace

// Builds one filter entry per format from the library's two tables, shows the dialog, then
// completes the extension from the filter the user picked. `entries` grows in step with the filter
// text, so a filter index is also an index into `entries`.
std::optional<SaveAsChoice> FileDialogSaveAs::Run(void* parent, const SaveAsRequest& request) {
  wxString filter;
  std::vector<std::pair<std::uint32_t, wxString>> entries;  // format, default extension
  int selected = 0;
  wxString all;  // every pattern, for the entry of all supported files
  // The format table ends at id 0 and the extension table at a null extension, so neither loop
  // needs a count.
  for (const QuesselFmtInfo* f = Quessel_FmtInfo(); f->id != 0; ++f) {
    wxString patterns;
    for (const QuesselExtFmt* e = Quessel_ExtFmt(); e->extension; ++e) {
      if (e->id != f->id) continue;
      if (!patterns.empty()) patterns += ";";
      patterns += "*." + Wide(e->extension);
    }
    // A format without extensions gets neither a filter entry nor an `entries` row; skipping only
    // one of them would shift every later index.
    if (patterns.empty()) continue;
    if (!filter.empty()) filter += "|";
    filter += wxString::Format("%s (%s)|%s", Wide(f->name), patterns, patterns);
    all += (all.empty() ? "" : ";") + patterns;
    const wxString extension = Wide(f->extension);
    // The entry of the default extension, else of the name's own extension.
    const int dot = request.initialName.Find('.', true);
    // A request with no default extension and the name "cells.PNG" gives "PNG" here; a name
    // without a dot gives an empty string, and the first entry stays selected.
    const wxString wanted = !request.defaultExtension.empty() ? request.defaultExtension
                            : dot != wxNOT_FOUND ? request.initialName.Mid(static_cast<std::size_t>(dot) + 1)
                                                 : wxString();
    // The pattern has to match as a whole: in "*.jpg;*.jpeg", "jpg" is found with its semicolon
    // and "jpeg" at the end, while "jp" matches neither. The loop goes on after a hit, so the last
    // matching format stays selected.
    if (!wanted.empty() && (extension.IsSameAs(wanted, false) || patterns.Lower().Contains("*." + wanted.Lower() + ";") ||
                            patterns.Lower().EndsWith("*." + wanted.Lower())))
      selected = static_cast<int>(entries.size());
    entries.emplace_back(f->id, extension);
  }
  if (!all.empty()) filter += wxString::Format("|%s (%s)|%s", ui::UiText("ids_allsupported"), all, all);
  // This entry and the one of all supported files come after the formats, so their indexes lie at
  // or beyond `entries.size()`.
  filter += wxString::Format("|%s (*.*)|*.*", ui::UiText("ids_allfiles"));
  const wxString folder =
      !request.initialFolder.empty()
          ? request.initialFolder
          : wxString::FromUTF8(settings::FileDialogStartFolder(nullptr, settings::DialogPurpose::kSave).string());
  const wxString name = request.initialName;
  wxFileDialog dialog(static_cast<wxWindow*>(parent), ui::UiText("ids_saveas"), folder, name, filter,
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  dialog.SetFilterIndex(selected);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  SaveAsChoice choice;
  choice.path = dialog.GetPath();
  const int index = dialog.GetFilterIndex();
  const int slash = choice.path.Find('/', true);
  const int dot = choice.path.Find('.', true);
  // A dot before the last slash belongs to a folder, so "/data/run.2/cells" counts as having no
  // extension. With one of the two collective filters chosen the index is out of range and the
  // name stays as typed.
  if ((dot == wxNOT_FOUND || dot < slash) && index >= 0 && static_cast<std::size_t>(index) < entries.size())
    choice.path += "." + entries[static_cast<std::size_t>(index)].second;
  return choice;
}

// The transfer runs on its own thread and reports through two atomics, while this thread polls
// them and keeps the dialog alive. The thread holds references to `job`, `percent` and `done`, all
// locals here, so it must be joined before the method returns.
std::optional<std::vector<std::uint8_t>> WindowOpenServices::Download(const wxString& url) {
  update::UrlFetchJob job;
  job.url = url.utf8_string();
  std::atomic<int> percent{0};
  std::atomic<bool> done{false};
  job.progress = [&percent](int p) { percent = p; };
  job.finished = [&done] { done = true; };
  job.thread = std::thread([&job] { update::RunUrlFetch(job); });
  {
    wxProgressDialog dialog(ui::UiText("ids_download"), url, 100, parent_,
                            wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE);
    while (!done) {
      // Capped at 99 because the dialog hides itself on reaching its maximum of 100, which must
      // not happen while the worker still runs. `Update` returns false after Cancel; that only
      // sets the flag, and the loop waits on until the worker reports its end.
      if (!dialog.Update(std::min(percent.load(), 99))) job.cancel = 1;
      wxMilliSleep(30);
    }
  }
  // `result`, `data` and `error` are plain fields of the job, so they are read only after the
  // join.
  job.thread.join();
  if (job.result == update::kFetchOk) return std::move(job.data);
  // A cancel is the user's own choice and gets no box. For other results the job's own error text
  // is preferred, and the general text for the code fills in when it is empty.
  if (job.result != update::kFetchCancelled)
    ui::ShowMessageBox(parent_, wxString::FromUTF8(job.error.empty() ? update::FetchErrorText(job.result) : job.error),
                       wxOK | wxICON_EXCLAMATION);
  return std::nullopt;
}

wxString WindowOpenServices::Text(const char* key) const { return ui::UiText(key); }

// A writer set in the context takes precedence over the member `writer_`. The result is a
// reference to an object owned elsewhere or by this service, so callers must not keep it beyond
// either.
ImageWriter& WindowSaveServices::Writer() {
  return context_.view.imageWriter ? *context_.view.imageWriter : static_cast<ImageWriter&>(writer_);
}

// Same precedence as in Writer: the context's dialog if there is one, else the plain file dialog,
// created for this one call.
std::optional<SaveAsChoice> WindowSaveServices::RunSaveAsDialog(const SaveAsRequest& request) {
  if (context_.view.saveAsDialog) return context_.view.saveAsDialog->Run(parent_, request);
  FileDialogSaveAs plain;
  return plain.Run(parent_, request);
}

ReminderAnswer WindowSaveServices::RemindMeasurementsLost(const wxString&, std::uint32_t blobSize) {
  // The reminder lists the formats that keep measurements of this size (JPEG only up to its
  // limit), and its "Don't remind later." is stored at once.
  saving::LayerLossDialog dialog(parent_, blobSize, context_.profile.get());
  dialog.ShowModal();
  switch (dialog.Choice()) {
    case saving::LayerLossDialog::kContinue: return ReminderAnswer::Continue;
    case saving::LayerLossDialog::kReselect: return ReminderAnswer::Reselect;
    // Any other outcome of the dialog counts as Cancel, so the save goes on only after an explicit
    // choice.
    default: return ReminderAnswer::Cancel;
  }
}

void WindowSaveServices::ShowFailure(const wxString& text) {
  ui::ShowMessageBox(parent_, text, wxOK | wxICON_EXCLAMATION);
}

wxString WindowSaveServices::Text(const char* key) const { return ui::UiText(key); }

void WindowSaveServices::AddRecentFile(const wxString& path) {
  if (context_.recentFiles) context_.recentFiles->Add(path);
}

const settings::ImageFormatLibrary& WindowSaveServices::Formats() const { return context_.imageFiles.formats; }

// Finds the folder from the "QuickSave" profile section and leaves the naming to AutoSavePath,
// with the view's untitled number as the number. Without a profile or a usable folder there is no
// path.
std::optional<wxString> WindowSaveServices::QuickSavePath(const ViewFile& file, const image::PackedDib& image) {
  if (!context_.profile) return std::nullopt;
  const std::filesystem::path documents = settings::DefaultDocumentsFolder();
  const settings::SectionFolder folder =
      settings::GetSectionFolder(*context_.profile, "QuickSave", true, context_.names.application, documents);
  if (!folder.usable) return std::nullopt;
  return AutoSavePath(file, image, folder.path, file.untitledNumber);
}

std::optional<wxString> WindowSaveServices::AutoSavePath(const ViewFile& file, const image::PackedDib& image,
                                                         const wxString& folder, std::uint32_t number) {
  if (!context_.profile) return std::nullopt;
  const std::filesystem::path documents = settings::DefaultDocumentsFolder();
  settings::NamingEnvironment env;
  env.astronomy = context_.edition.switches.ascom;
  env.settings = &context_.settings;
  env.profile = context_.profile.get();
  env.formats = &context_.imageFiles.formats;
  env.applicationName = context_.names.application;
  env.documentsFolder = documents;
  settings::AutoSaveNamer namer(env);
  settings::AutoSaveRequest request;
  request.folder = folder;
  // Only a name the file was really given is passed on; otherwise the request's name keeps its
  // default.
  if (file.givenName) request.name = file.path;
  request.layerBlobSize = context_.edition.switches.ascom ? 0 : ViewBlobSize(file);
  // The image may be empty, so it is tested before its header is examined for deep colour.
  request.deep = image && image::IsDeepColorDib(image);
  request.number = number;
  // The namer needs a buffer for an option record; only the path is used here, and the buffer is
  // dropped.
  std::array<std::uint8_t, sizeof(QuesselOptions)> options{};
  const std::optional<settings::AutoSavePath> path = namer.MakeAutoSavePath(request, options);
  if (!path) return std::nullopt;
  return path->path;
}

// Takes the same folder as QuickSavePath but builds the request itself, since a RAW capture has no
// view file or packed image: only the folder and the raw flag are set.
std::optional<wxString> WindowSaveServices::RawQuickSavePath() {
  if (!context_.profile) return std::nullopt;
  const std::filesystem::path documents = settings::DefaultDocumentsFolder();
  const settings::SectionFolder folder =
      settings::GetSectionFolder(*context_.profile, "QuickSave", true, context_.names.application, documents);
  if (!folder.usable) return std::nullopt;
  settings::NamingEnvironment env;
  env.astronomy = context_.edition.switches.ascom;
  env.settings = &context_.settings;
  env.profile = context_.profile.get();
  env.formats = &context_.imageFiles.formats;
  env.applicationName = context_.names.application;
  env.documentsFolder = documents;
  settings::AutoSaveNamer namer(env);
  settings::AutoSaveRequest request;
  request.folder = folder.path;
  request.raw = true;
  std::array<std::uint8_t, sizeof(QuesselOptions)> options{};
  const std::optional<settings::AutoSavePath> path = namer.MakeAutoSavePath(request, options);
  if (!path) return std::nullopt;
  return path->path;
}

// Lets the user edit only the bare name. "/data/img7.jpg" is split into "/data", "img7" and
// ".jpg", and the last two separators are put back by JoinQuickSaveName or kept in the extension.
// `path` changes only when a name was accepted; false means the user cancelled.
bool WindowSaveServices::ConfirmQuickSaveName(wxString& path) {
  if (!context_.settings.quickSaveRenameDlg) return true;
  const int slash = path.Find('/', true);
  const wxString folder = slash == wxNOT_FOUND ? wxString() : path.Left(static_cast<std::size_t>(slash));
  wxString name = slash == wxNOT_FOUND ? path : path.Mid(static_cast<std::size_t>(slash) + 1);
  const int dot = name.Find('.', true);
  const wxString extension = dot == wxNOT_FOUND ? wxString() : name.Mid(static_cast<std::size_t>(dot));
  if (dot != wxNOT_FOUND) name.Truncate(static_cast<std::size_t>(dot));
  const std::optional<wxString> chosen = AskFileName(parent_, name);
  if (!chosen) return false;
  path = JoinQuickSaveName(folder, *chosen, extension);
  return true;
}

bool WindowSaveServices::ConfirmReplace(const wxString& path) {
  // `Replace` returns the number of substitutions. When the text has no "%s" that is 0, and the
  // path goes on a line of its own above it, so the user still sees which file is meant.
  wxString text = ui::UiText("ids_savedlgreplace");
  if (text.Replace("%s", path, false) == 0) text = path + "\n" + text;
  return ui::ShowMessageBox(parent_, text, wxYES_NO | wxICON_WARNING) == wxYES;
}

// Hands `ok` back unchanged, so callers can show the error and return in one statement.
bool WindowViewDatabase::Report(bool ok, const std::string& error) {
  if (!ok) ui::ShowMessageBox(parent_, wxString::FromUTF8(error), wxOK | wxICON_EXCLAMATION);
  return ok;
}

namespace {

// The insert on the progress dialog's worker: the UI thread waits in the dialog and
// touches the connection only afterwards.
class InsertTask final : public ui::ProgressTask {
 public:
  // Keeps references only; the caller's blobs and values must outlive the run, as they do in
  // Insert.
  InsertTask(database::ImageDatabase& db, std::vector<database::DbBlob>& blobs, const std::vector<std::string>& values)
      : db_(db), blobs_(blobs), values_(values) {}
  void Run(ui::ProgressReporter& progress) override {
    ok = db_.InsertImageRecord(blobs_, values_, error, [&progress](std::size_t done, std::size_t total) {
      // Whole percent, rounded down: 3 of 8 gives 37. A total of 0 is divided as 1 to avoid a
      // division by zero.
      progress.Report(static_cast<unsigned>(done * 100 / (total ? total : 1)));
      // Returning false asks the database call to stop.
      return !progress.Cancelled();
    });
  }
  bool ok = false;
  std::string error;

 private:
  database::ImageDatabase& db_;
  std::vector<database::DbBlob>& blobs_;
  const std::vector<std::string>& values_;
};

}  // namespace

// Reads the user columns first, because the dialog is built from them, then collects the values
// and writes on the worker. Returns true only when the record was stored.
bool WindowViewDatabase::Insert(std::vector<database::DbBlob>& blobs) {
  std::string error;
  const std::optional<std::vector<database::DbColumn>> columns = db_.UserColumns(error);
  if (!columns) return Report(false, error);
  std::vector<std::string> values;
  {
    // The inner block destroys this dialog before the progress dialog opens, so the values are
    // taken out first.
    database::DbInsertDialog dialog(parent_, *columns, wxDateTime::Now(), profile_);
    if (dialog.ShowModal() != wxID_OK) return false;
    values = dialog.Values();
  }
  // Every blob, then the record, in one transaction: Cancel leaves nothing behind.
  InsertTask task(db_, blobs, values);
  ui::RunWithProgress(parent_, task);
  if (task.ok) {
    // Announced from this thread and only after success, so listeners do not reload for a failed
    // or cancelled insert.
    db_.AnnounceRecordsChanged();
    return true;
  }
  if (task.error.empty()) return false;  // cancelled
  return Report(false, task.error);
}

// Unlike Insert, this runs on the calling thread, under a busy cursor and with no way to cancel.
bool WindowViewDatabase::UpdateImage(const database::DbBlob& blob) {
  wxBusyCursor busy;
  std::string error;
  const bool ok = db_.UpdateImageBlob(blob, error);
  return Report(ok, error);
}

SaveSettings SaveSettingsOf(const AppContext& context) {
  SaveSettings s;
  s.microscope = !context.edition.switches.ascom;
  // On unless the profile stores 0, so the reminder also appears when there is no profile;
  // `autoBmp` below is the opposite and needs a stored non-zero value.
  s.remindSaveNotSft = !context.profile || context.profile->GetInt("Settings", "RemindSaveNotSft", 1) != 0;
  s.quickSaveExtension = context.settings.imageExtension;
  if (context.profile) s.rememberedExtension = context.profile->GetString("titleext", "save").Lower();
  s.autoBmp = context.profile && context.profile->GetInt("Auto", "BMP", 0) != 0;
  return s;
}

// Each refused text becomes the start text of the next round, so the user corrects it instead of
// typing it again. Leaves with a checked name or, on cancel, with nothing.
std::optional<wxString> AskFileName(wxWindow* parent, const wxString& current) {
  wxString text = current;
  for (;;) {
    wxTextEntryDialog dialog(parent, ui::UiText("ids_filename"), ui::UiText("ids_rename"), text);
    // One character more than the limit can be typed, so an overlong name reaches CheckFileName
    // instead of being cut unnoticed.
    dialog.SetMaxLength(static_cast<unsigned long>(kMaxNameLength + 1));
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    text = dialog.GetValue();
    if (std::optional<wxString> name = CheckFileName(text)) return name;
    ui::ShowMessageBox(parent, ui::UiText("ids_filenr"), wxOK | wxICON_INFORMATION);
  }
}

void ShowFileProperties(wxWindow* parent, const wxString& path) {
  const std::string bytes = FileSystemBytes(path);
  struct stat st {};
  if (stat(bytes.c_str(), &st) != 0) return;  // shell failures are not reported
  const wxDateTime modified(static_cast<time_t>(st.st_mtime));
  const wxString text = wxString::Format("%s\n\n%s: %s\n%s: %llu\n%s: %s\n%s: %04o", path, ui::UiText("ids_folder"),
                                         ContainingFolder(path), ui::UiText("ids_size"),
                                         static_cast<unsigned long long>(st.st_size), ui::UiText("ids_modified"),
                                         modified.FormatISOCombined(' '), ui::UiText("ids_permissions"),
                                         static_cast<unsigned>(st.st_mode & 07777));
  ui::ShowMessageBox(parent, text, wxOK | wxICON_INFORMATION, ui::UiText("ids_fileproperties"));
}

}  // namespace lumavist::viewfile
