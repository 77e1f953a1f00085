// The recording option dialogs. Each shows the stored options, checks its entries on OK
// (a bad entry keeps the dialog open and says why beneath the fields) and stores them
// under the engine's profile key.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <wx/thread.h>
#include <system_error>

#include "dialogs/options_dialog.h"
#include "ravek/ravek.h"
#include "record/record_options.h"

namespace ravek {
namespace {

// The stored options, or a reason why they cannot be (the engine is not started).
bool Stored(std::string& key, record::RecordOptions& options) {
  // An empty key is the sign that options cannot be kept. `options` is then left as it was, and
  // the callers answer E_UNEXPECTED before they build a dialog.
  key = record::EngineProfileKey();
  if (key.empty()) return false;
  options = record::LoadRecordOptions(key);
  return true;
}

// A file name the user typed: not empty, and a valid name part.
wxString NameFault(const std::string& name) {
  // An empty result means the name is good. "." and ".." are refused on their own because they
  // stand for directories, although they hold none of the forbidden characters.
  if (name.empty()) return "Enter a file name.";
  if (!record::ValidQuickPrefix(name) || name == "." || name == "..")
    return "The name may not hold \\ / : * ? \" < > | and is at most 64 bytes long.";
  return {};
}

// Given to FreeRecordPath as its test for names already taken. The error_code form does not throw;
// a path that cannot be examined answers false.
bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// The record wizard of a recording that is not quick: folder, name and file type.
std::optional<std::filesystem::path> AskWizard(const std::filesystem::path& proposed) {
  // Takes the proposed path apart into folder, stem and type and puts it together again on OK. The
  // null owner places the dialog over the application's top window. Cancel answers nullopt.
  OptionsDialog dialog(nullptr, "Record", "ravek_record_wizard");
  auto* folder = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(proposed.parent_path().string()),
                                wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "folder");
  auto* browse = new wxButton(&dialog, wxID_ANY, "&Browse...", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "browse");
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(folder, 1, wxEXPAND | wxRIGHT, 6);
  row->Add(browse, 0);
  dialog.Row("&Folder:", row);
  auto* name = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(proposed.stem().string()), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, "name");
  dialog.Row("File &name:", name);
  auto* type = new wxChoice(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                            "type");
  // The list's position is used as the index into this table, so the labels below must keep the
  // same order and number.
  static const char* const kExtensions[] = {".mp4", ".avi", ".ser"};
  for (const char* label : {"MP4", "AVI", "SER"}) type->Append(label);
  // MP4 stands unless the proposed extension equals a table entry exactly; ".avi" selects row 1.
  type->SetSelection(0);
  for (int i = 0; i < 3; ++i)
    if (proposed.extension() == kExtensions[i]) type->SetSelection(i);
  dialog.Row("File &type:", type);
  // The folder picker starts from the text in the field and only fills that field; the check on OK
  // still judges the result.
  browse->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    wxDirDialog pick(&dialog, "Folder of the recording", folder->GetValue(), wxDD_DEFAULT_STYLE);
    if (pick.ShowModal() == wxID_OK) folder->SetValue(pick.GetPath());
  });
  std::filesystem::path chosen;
  // The name is checked before the disk is touched, so a bad name does not leave a new folder
  // behind. Each refusal moves the focus to the field at fault.
  const int answer = dialog.Run([&]() -> wxString {
    // Trim() cuts spaces at the right and Trim(false) at the left. Both work on the copy from
    // GetValue, so the field keeps what was typed.
    const std::filesystem::path dir(folder->GetValue().Trim().Trim(false).utf8_string());
    if (dir.empty() || !dir.is_absolute()) {
      folder->SetFocus();
      return "Enter the full path of a folder.";
    }
    const std::string stem = name->GetValue().Trim().Trim(false).utf8_string();
    if (const wxString fault = NameFault(stem); !fault.empty()) {
      name->SetFocus();
      return fault;
    }
    std::error_code ec;
    // Makes missing parent folders too. Whether the path is a directory afterwards decides, not
    // the result of this call, so a folder that was there before is accepted.
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) {
      folder->SetFocus();
      return "The folder cannot be made: " + wxString::FromUTF8(ec ? ec.message() : std::string("a file has its name"));
    }
    // GetSelection answers -1 when nothing is selected; std::max turns that into 0, MP4, and keeps
    // the index inside the table. `chosen` is set only once every check has passed.
    chosen = record::FreeRecordPath(dir, stem, kExtensions[std::max(type->GetSelection(), 0)], Exists);
    return {};
  });
  if (answer != wxID_OK) return std::nullopt;
  return chosen;
}

// The rename dialog of a quick recording: the proposed name, and the box that turns the
// dialog off.
std::optional<std::filesystem::path> AskRename(const std::filesystem::path& proposed, bool* dontAskAgain) {
  // Only the stem can be edited: folder and extension come from the proposed path, so the new name
  // stays beside the old one with the same type.
  OptionsDialog dialog(nullptr, "Rename", "ravek_record_rename");
  auto* name = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(proposed.stem().string()), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, "name");
  dialog.Row("File &name:", name);
  auto* dontShow = new wxCheckBox(&dialog, wxID_ANY, "Don't show the rename dialog later", wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "dontshow");
  // The grid fills two cells per row, so the empty label is needed to keep the box in the field
  // column.
  dialog.Row(wxString(), dontShow);
  std::filesystem::path chosen;
  const int answer = dialog.Run([&]() -> wxString {
    const std::string stem = name->GetValue().Trim().Trim(false).utf8_string();
    if (const wxString fault = NameFault(stem); !fault.empty()) {
      name->SetFocus();
      return fault;
    }
    chosen = record::FreeRecordPath(proposed.parent_path(), stem, proposed.extension().string(), Exists);
    return {};
  });
  if (answer != wxID_OK) return std::nullopt;
  // Written only after OK, so ticking the box and then cancelling changes nothing. The pointer may
  // be null when the caller has no use for the answer.
  if (dontAskAgain) *dontAskAgain = dontShow->GetValue();
  return chosen;
}

// The engine's recordings ask through these dialogs once this part of the engine is in
// the program.
const bool kAskInstalled = [] {
  // Runs while the program's static objects are initialised, so the hook is in place without a
  // call from elsewhere. Application and thread are tested at each question, not here, because
  // they are known only then.
  record::SetRecordAskHook([](record::RecordAsk kind, const std::filesystem::path& proposed, bool* dontAskAgain) {
    // Dialogs run on the user-interface thread only; elsewhere the proposed name stands.
    if (!wxTheApp || !wxIsMainThread()) return std::optional<std::filesystem::path>(proposed);
    // Every kind but Wizard gets the rename dialog. The wizard has no box to turn it off, so
    // `dontAskAgain` is not passed to it.
    return kind == record::RecordAsk::Wizard ? AskWizard(proposed) : AskRename(proposed, dontAskAgain);
  });
  return true;
}();

// Turns the result of a save into the text Run expects: empty ends the dialog, while a failure
// stays on screen with its number and OK can be pressed again.
wxString StoreFault(HRESULT hr) {
  return SUCCEEDED(hr) ? wxString() : wxString::Format("The options could not be stored (0x%08X).", static_cast<unsigned>(hr));
}

}  // namespace
}  // namespace ravek

extern "C" {

// S_OK means the options were stored and S_FALSE that the user cancelled. A failed save is not
// returned, as it keeps the dialog open.
HRESULT ravek_record_options(void* owner) {
  std::string key;
  ravek::record::RecordOptions options;
  if (!ravek::Stored(key, options)) return E_UNEXPECTED;
  ravek::OptionsDialog dialog(owner, "MP4 Options", "ravek_record_options");
  auto* codec = new wxChoice(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                             "codec");
  codec->Append("H.264");
  codec->Append("MPEG-4 Part 2");
  // The stored codec number is the position in this list, 0 for H.264 and 1 for MPEG-4 Part 2, so
  // new entries belong at the end.
  codec->SetSelection(options.mp4.codec);
  dialog.Row("&Encoder:", codec);
  auto* constant = new wxCheckBox(&dialog, wxID_ANY, "&Constant quality", wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "constant");
  // There is no separate flag for constant quality: a stored bit rate of 0 percent stands for it.
  constant->SetValue(options.mp4.bitratePercent == 0);
  dialog.Row("Rate control:", constant);
  // A stored 0 is shown as 100, the default rate, so that clearing the box starts from a usable
  // number.
  auto* rate = new wxSpinCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                              ravek::record::kMp4BitrateMin, ravek::record::kMp4BitrateMax,
                              options.mp4.bitratePercent == 0 ? 100 : options.mp4.bitratePercent, "bitrate");
  rate->Enable(!constant->GetValue());
  dialog.Row("&Bit rate (% of the default):", rate);
  // Disabling the field does not clear it; the percentage is back in use when the box is cleared
  // again.
  constant->Bind(wxEVT_CHECKBOX, [rate, constant](wxCommandEvent&) { rate->Enable(!constant->GetValue()); });
  const int answer = dialog.Run([&] {
    // The options are loaded again on OK and only the two fields of this dialog replaced, so other
    // settings stored while it was open are kept.
    ravek::record::RecordOptions now = ravek::record::LoadRecordOptions(key);
    now.mp4.codec = std::max(codec->GetSelection(), 0);
    // With the box ticked 0 is stored whatever the disabled field shows; otherwise 150 in the
    // field is stored as 150.
    now.mp4.bitratePercent = constant->GetValue() ? 0 : rate->GetValue();
    return ravek::StoreFault(ravek::record::SaveRecordOptions(key, now));
  });
  return answer == wxID_OK ? S_OK : S_FALSE;
}

HRESULT ravek_record_file_options(void* owner) {
  std::string key;
  ravek::record::RecordOptions options;
  if (!ravek::Stored(key, options)) return E_UNEXPECTED;
  ravek::OptionsDialog dialog(owner, "File Name Options", "ravek_record_file_options");
  auto* prefix = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(options.prefix), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "prefix");
  dialog.Row("File &prefix:", prefix);
  auto* type = new wxChoice(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                            "type");
  type->Append("MP4");
  type->Append("AVI");
  type->Append("SER");
  // The rows follow the numeric values of QuickFileType, which is cast to a position here and back
  // again in `entered`.
  type->SetSelection(static_cast<int>(options.fileType));
  dialog.Row("File &type:", type);
  auto* sample = new wxStaticText(&dialog, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "sample");
  dialog.Row("Sample:", sample);
  // The options as read at opening, with the two entries put in. The sample and the check use this
  // copy; it is not what gets saved.
  const auto entered = [&] {
    ravek::record::RecordOptions o = options;
    o.prefix = prefix->GetValue().utf8_string();
    o.fileType = static_cast<ravek::record::QuickFileType>(std::max(type->GetSelection(), 0));
    return o;
  };
  // Builds the name a recording started now would get, without its folder. The time is taken at
  // each edit, so the sample does not advance by itself. Entries are not checked here, only on OK.
  const auto refresh = [&] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    sample->SetLabel(wxString::FromUTF8(ravek::record::QuickRecordPath(entered(), local, {}).filename().string()));
  };
  // Fills the sample before Run lays out the dialog, so the first fit allows for its width.
  refresh();
  // `refresh` is captured by reference and is still alive, since the events arrive before Run
  // returns.
  prefix->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { refresh(); });
  type->Bind(wxEVT_CHOICE, [&](wxCommandEvent&) { refresh(); });
  const int answer = dialog.Run([&]() -> wxString {
    const ravek::record::RecordOptions want = entered();
    // The prefix is judged and stored as typed: unlike the folder of the directory options, it is
    // not trimmed, so spaces at its ends count.
    if (!ravek::record::ValidQuickPrefix(want.prefix)) {
      prefix->SetFocus();
      return "The prefix may not hold \\ / : * ? \" < > | and is at most 64 bytes long.";
    }
    // Starts from the stored options, not from `want`, whose other fields date from when the
    // dialog opened.
    ravek::record::RecordOptions now = ravek::record::LoadRecordOptions(key);
    now.prefix = want.prefix;
    now.fileType = want.fileType;
    return ravek::StoreFault(ravek::record::SaveRecordOptions(key, now));
  });
  return answer == wxID_OK ? S_OK : S_FALSE;
}

// The field shows the folder that QuickRecordFolder works out from the options, not the stored
// entry, which is empty while the user has made no choice.
HRESULT ravek_record_dir_options(void* owner) {
  std::string key;
  ravek::record::RecordOptions options;
  if (!ravek::Stored(key, options)) return E_UNEXPECTED;
  ravek::OptionsDialog dialog(owner, "Directory Options", "ravek_record_dir_options");
  auto* folder = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(ravek::record::QuickRecordFolder(options).string()),
                                wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "folder");
  auto* browse = new wxButton(&dialog, wxID_ANY, "&Browse...", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "browse");
  auto* reset = new wxButton(&dialog, wxID_ANY, "&Default", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                             "default");
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(folder, 1, wxEXPAND | wxRIGHT, 6);
  row->Add(browse, 0, wxRIGHT, 6);
  row->Add(reset, 0);
  dialog.Row("&Folder:", row);
  browse->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    wxDirDialog pick(&dialog, "Folder of quick recordings", folder->GetValue(), wxDD_DEFAULT_STYLE);
    if (pick.ShowModal() == wxID_OK) folder->SetValue(pick.GetPath());
  });
  // Only fills the field with the video folder; nothing is stored until OK, and Cancel still drops
  // it.
  reset->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    folder->SetValue(wxString::FromUTF8(ravek::record::VideoFolder().string()));
  });
  // The return type is spelled out because the branches answer literals, a wxString and {}, from
  // which no single type could be deduced.
  const int answer = dialog.Run([&]() -> wxString {
    const std::filesystem::path path(folder->GetValue().Trim().Trim(false).utf8_string());
    // A relative path is refused because its meaning would change with the program's working
    // directory.
    if (path.empty() || !path.is_absolute()) {
      folder->SetFocus();
      return "Enter the full path of a folder.";
    }
    std::error_code ec;
    // The folder is made before the options are saved, so a path that cannot become a directory is
    // never stored.
    std::filesystem::create_directories(path, ec);
    if (!std::filesystem::is_directory(path, ec)) {
      folder->SetFocus();
      return "The folder cannot be made: " + wxString::FromUTF8(ec ? ec.message() : std::string("a file has its name"));
    }
    ravek::record::RecordOptions now = ravek::record::LoadRecordOptions(key);
    // The video folder itself is kept as "no choice", so it follows the user's setting.
    now.folder = path == ravek::record::VideoFolder() ? std::filesystem::path() : path;
    return ravek::StoreFault(ravek::record::SaveRecordOptions(key, now));
  });
  return answer == wxID_OK ? S_OK : S_FALSE;
}

}  // extern "C"
