/*
 * Checks and applies names for the file behind a view, finds its folder and starts other programs
 * on it. Both ways of opening something outside turn wx strings into file system bytes and hand
 * them to StartProgram, which leaves a detached thread waiting for the child. ApplyName does no
 * checking, so a typed name has to pass CheckFileName first.
 */
#include "viewfile/file_commands.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace lumavist::viewfile {

std::optional<wxString> CheckFileName(const wxString& text) {
  wxString name = text;
  name.Trim(true).Trim(false);
  if (name.length() > kMaxNameLength) name.Truncate(kMaxNameLength);
  static const wxString kRefused = "<>:\"/\\|?*";
  for (const wxUniChar c : name) {
    if (kRefused.Find(c) != wxNOT_FOUND) return std::nullopt;
  }
  // Text made only of white space comes back as an empty name, not as a refusal.
  return name;
}

bool ApplyName(ViewFile& file, const wxString& name) {
  if (name == file.path) return false;
  file.givenName = true;
  file.path = name;
  return true;
}

wxString ContainingFolder(const wxString& path) {
  const int slash = path.Find('/', true);
  if (slash == wxNOT_FOUND) return {};
  // For "/a.tif" the slash is at 0 and Left(0) would be empty, so the root is returned by name.
  return slash == 0 ? wxString("/") : path.Left(static_cast<std::size_t>(slash));
}

bool BrowseContainingFolder(const wxString& path, FolderBrowser& browser, bool autoFoldersPane) {
  const wxString folder = ContainingFolder(path);
  // A web address also contains slashes and so yields a folder, which is why it needs its own
  // test.
  if (path.empty() || folder.empty() || IsUrl(path)) return false;
  browser.SelectFolder(folder);
  browser.ShowBrowseWindow();
  if (autoFoldersPane) browser.PostShowFoldersPane();
  return true;
}

std::string FileSystemBytes(const wxString& path) {
  const wxCharBuffer bytes = path.fn_str();
  std::string named = bytes.data() ? std::string(bytes.data()) : std::string();
  // If neither spelling exists, this first one is returned, so a bare program name still reaches
  // the PATH search.
  if (named.empty() || access(named.c_str(), F_OK) == 0) return named;
  // wx decodes a name that is no valid UTF-8 byte by byte (Latin-1); those bytes are the
  // file's real name.
  const wxCharBuffer raw = path.mb_str(wxConvISO8859_1);
  if (raw.data() && raw.length() == path.length() && access(raw.data(), F_OK) == 0) return std::string(raw.data());
  return named;
}

bool StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the spawn call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as its input, the child cannot read from our terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: the program is not ours to stop, and our terminal's signals miss it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int rc = posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // Reaped when it ends, so it leaves no zombie behind.
  std::thread([child] {
    int status = 0;
    // A signal can interrupt waitpid with EINTR, so it is called again; any other error ends the
    // wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool StartExternalApplication(const wxString& program, const wxString& path) {
  if (program.empty() || path.empty()) return false;
  return StartProgram({FileSystemBytes(program), FileSystemBytes(path)});
}

bool OpenFolder(const wxString& folder) {
  if (folder.empty()) return false;
  return StartProgram({"xdg-open", FileSystemBytes(folder)});
}

}  // namespace lumavist::viewfile
