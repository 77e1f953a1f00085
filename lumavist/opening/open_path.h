// The open-path rule: how one path from the command line, Open Image, another instance
// or a dropped file becomes a window. The rule is plain logic over the services it
// needs; the main frame supplies the real ones. A path is data: it is looked up and
// read, never run.
#pragma once

#include <filesystem>
#include <optional>

#include <wx/string.h>

#include "frames/child_kinds.h"

namespace lumavist::opening {

class OpenPathServices {
 public:
  virtual ~OpenPathServices() = default;
  // Whether a local path names something that exists.
  virtual bool Exists(const wxString& path) const = 0;
  // Why an existing local path cannot be opened as a file (a folder, a pipe, a device);
  // empty for a regular file or one that cannot be looked at (its reader says why).
  virtual wxString NotAFileReason(const wxString& path) const = 0;
  // The target of a symbolic link, when `path` is one and it resolves; nothing for any
  // other path or a link that cannot be resolved.
  virtual std::optional<wxString> ResolveLink(const wxString& path) const = 0;
  // Brings the window already showing `path` to the front; false when none shows it.
  virtual bool ActivateOpenView(const wxString& path) = 0;
  // Creates a window of `kind` and has its view open `path` (message 1125); false when
  // no window could be made.
  virtual bool OpenInNewWindow(frames::FrameKind kind, const wxString& path) = 0;
  // The information box naming a missing file.
  virtual void ShowMissingFile(const wxString& text) = 0;
  // A translated text by key.
  virtual wxString Text(const char* key) const = 0;
};

enum class OpenOutcome { Empty, Activated, Missing, NotAFile, Opened, NoWindow };

// Applies the rule to one path:
// 1. a web address is used as it is;
// 2. otherwise a symbolic link is replaced by its target (an unresolvable link stays);
// 3. a path a view already shows activates that view's window;
// 4. a local path that does not exist shows "%s\n%s" with "ids_filenofound" and the path;
//    one that is no regular file (a folder named like a picture, a pipe) shows
//    "ids_erropenfile", the reason and the path, and opens no window;
// 5. a local "*.ser" (any case) opens a SER window, a local video file (shell::IsVideoFile)
//    the playback window, everything else an image window.
OpenOutcome OpenPath(const wxString& path, OpenPathServices& services);

// The window kind the rule picks for a path that exists (or a web address).
frames::FrameKind WindowKindForPath(const wxString& path);

// The local file system for the rule.
class LocalFiles {
 public:
  // False only when the path certainly names nothing (no such file, or a part of it is no
  // folder); a path that cannot be looked at (no permission) counts as there.
  static bool Exists(const wxString& path);
  static wxString NotAFileReason(const wxString& path);
  static std::optional<wxString> ResolveLink(const wxString& path);
  // The form two paths are compared in: the canonical path when the file exists, else
  // the absolute, normalised one; web addresses as they are.
  static wxString ComparisonKey(const wxString& path);
};

}  // namespace lumavist::opening
