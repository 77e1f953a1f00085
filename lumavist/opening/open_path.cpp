/*
 * Decides what happens to one path: bring an existing view forward, report a problem, or open a
 * window of the fitting kind. OpenPath runs the steps in a fixed order and acts through the
 * services it is given, while LocalFiles answers the file questions from the disk. Web addresses
 * skip the link, existence and file type checks.
 */
#include "opening/open_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/regular_file.h"
#include "startup_state.h"

namespace lumavist::opening {

frames::FrameKind WindowKindForPath(const wxString& path) {
  if (!shell::IsUrl(path) && path.Lower().EndsWith(".ser")) return frames::FrameKind::Ser;
  if (shell::IsVideoFile(path)) return frames::FrameKind::Playback;
  return frames::FrameKind::Image;
}

OpenOutcome OpenPath(const wxString& given, OpenPathServices& services) {
  if (given.empty()) return OpenOutcome::Empty;
  wxString path = given;
  const bool url = shell::IsUrl(path);
  if (!url) {
    // The link is resolved before the search for an open view, so that search, the checks and the
    // new window all use the target's path.
    if (auto target = services.ResolveLink(path); target && !target->empty()) path = *target;
  }
  // This comes before the existence check, so a view can still be brought forward after its file
  // has been deleted.
  if (services.ActivateOpenView(path)) return OpenOutcome::Activated;
  if (!url && !services.Exists(path)) {
    services.ShowMissingFile(wxString::Format("%s\n%s", services.Text("ids_filenofound"), path));
    return OpenOutcome::Missing;
  }
  if (!url) {
    if (const wxString why = services.NotAFileReason(path); !why.empty()) {
      services.ShowMissingFile(wxString::Format("%s\n%s\n%s", services.Text("ids_erropenfile"), why, path));
      return OpenOutcome::NotAFile;
    }
  }
  return services.OpenInNewWindow(WindowKindForPath(path), path) ? OpenOutcome::Opened : OpenOutcome::NoWindow;
}

namespace {
std::filesystem::path FsPath(const wxString& path) { return std::filesystem::path(path.utf8_string()); }
wxString FromFs(const std::filesystem::path& path) { return wxString::FromUTF8(path.string()); }
}  // namespace

bool LocalFiles::Exists(const wxString& path) {
  // Only a path that is certainly not there is missing. One the program may not look at (in
  // a folder it may not search) goes on to its reader, which says why it cannot be read.
  struct stat st {};
  if (::stat(FsPath(path).c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

wxString LocalFiles::NotAFileReason(const wxString& path) {
  struct stat st {};
  // A failed stat gives no reason here, which leaves the explanation to the reader. Since stat
  // follows links, a link to a folder is reported as a folder.
  if (::stat(FsPath(path).c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return wxString::FromUTF8(platform::RegularFileErrorText(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
}

std::optional<wxString> LocalFiles::ResolveLink(const wxString& path) {
  std::error_code ec;
  const std::filesystem::path p = FsPath(path);
  // symlink_status looks at the last part of the path itself, so a plain file inside a linked
  // folder is not treated as a link.
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) return std::nullopt;
  const std::filesystem::path target = std::filesystem::canonical(p, ec);
  if (ec) return std::nullopt;  // a dangling link opens as the link itself
  return FromFs(target);
}

wxString LocalFiles::ComparisonKey(const wxString& path) {
  if (path.empty() || shell::IsUrl(path)) return path;
  std::error_code ec;
  const std::filesystem::path p = FsPath(path);
  std::filesystem::path key = std::filesystem::canonical(p, ec);
  // canonical fails for a file that does not exist; this form is worked out from the text, so
  // "/a/../b" becomes "/b" without following links.
  if (ec) key = std::filesystem::absolute(p, ec).lexically_normal();
  return ec ? path : FromFs(key);
}

}  // namespace lumavist::opening
