// Commands on the file behind a view: the rename check, the enable rules, and starting
// other programs (the external application, the file manager). Programs are started
// with the path as one argument of their argument vector, never through a shell, so no
// character of a file name is ever interpreted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "viewfile/view_file.h"

namespace lumavist::viewfile {

// The longest name Rename keeps (characters).
inline constexpr std::size_t kMaxNameLength = 259;

// Rename's check: white space trimmed at both ends, cut to 259 characters, and refused
// (nothing) when it holds any of < > : " / \ | ? *.
std::optional<wxString> CheckFileName(const wxString& text);

// Applies an accepted name: false (nothing changed) when it equals the path; otherwise
// the view takes it as its path and is marked as named by the user.
bool ApplyName(ViewFile& file, const wxString& name);

// The folder part of a path ("" when it has no "/").
wxString ContainingFolder(const wxString& path);

// The program's folder browser: the folders pane with its tree and the folder browse
// window. Browse Containing Folder needs one; without it the command stays disabled.
class FolderBrowser {
 public:
  virtual ~FolderBrowser() = default;
  // The folders pane's tree selects `folder`; the pane is shown when hidden.
  virtual void SelectFolder(const wxString& folder) = 0;
  // Activates (or creates) the folder browse window.
  virtual void ShowBrowseWindow() = 0;
  // Asks the main frame to show the folders pane (message 1927).
  virtual void PostShowFoldersPane() = 0;
};

// Browse Containing Folder: the folder of `path` in the folders pane and the browse
// window, then the pane shown when `autoFoldersPane`. False (nothing done) for a path
// without a folder.
bool BrowseContainingFolder(const wxString& path, FolderBrowser& browser, bool autoFoldersPane);

// Enable rules of the file commands for image-like views.
struct FileCommandRules {
  static bool CopyFullPath(const ViewFile& file) { return !file.path.empty(); }
  static bool ContainingFolder(const ViewFile& file) { return !file.isUrl && file.path.Find('/') != wxNOT_FOUND; }
  static bool FileProperties(const ViewFile& file) { return file.hasFile && !file.isUrl; }
  static bool Rename(const ViewFile& file) { return !file.hasFile; }
};

// Starts `argv[0]` (looked up on PATH when it has no "/") with the arguments as given,
// in a session of its own; a thread reaps it when it ends. False when it could not be
// started.
bool StartProgram(const std::vector<std::string>& argv);

// The external application with the view's file as its only argument.
bool StartExternalApplication(const wxString& program, const wxString& path);
// The desktop's file manager on a folder (xdg-open).
bool OpenFolder(const wxString& folder);

// A wx string as the bytes the file system names it with (also for names that are no
// valid UTF-8, which wx holds one character per byte).
std::string FileSystemBytes(const wxString& path);

}  // namespace lumavist::viewfile
