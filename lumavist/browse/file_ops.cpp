/*
 * Carries out the browser's file operations on lists of files, and builds the clipboard text and
 * the property rows for them. The list operations take the files one at a time and gather the
 * results in a FileOpReport, so one failure does not stop the rest. Inner steps return an errno
 * value, 0 for success, which the outer functions turn into text. A name found with FreeName is
 * then taken by a call that refuses an existing one, since another program may take it in between.
 */
#include "browse/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "browse/browse_list.h"
#include "platform/regular_file.h"

namespace lumavist::browse {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) { return std::strerror(error); }

// rename that never replaces an existing file.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
  // The kernel checks and renames in one step, so no file can slip in between; a taken name gives
  // EEXIST, another file system EXDEV, and callers act on both.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// Copies the bytes of `from` into the new file `fd`, then flushes them to the disk.
int CopyBytes(const fs::path& from, int fd) {
  int openError = 0;
  const int in = platform::OpenRegularFile(from, openError);
  if (in < 0) return openError;
  char buffer[1 << 16];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    // A write may take only part of the buffer: of 65536 bytes it may accept 40000, and the next
    // pass writes the other 25536 from there. An interrupted write leaves done unchanged and is
    // repeated.
    for (ssize_t done = 0; done < n && !error;) {
      const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno != EINTR) error = errno;
      if (w > 0) done += w;
    }
    if (error) break;
  }
  ::close(in);
  // MoveInto removes its source after a copy, so success here has to mean that the data has
  // reached the disk.
  if (!error && ::fsync(fd) != 0) error = errno;
  return error;
}

// A complete copy of `source` (a link is copied as a link) at a free name in `folder`.
int CopyOne(const fs::path& source, const fs::path& folder, fs::path& made) {
  struct stat st {};
  // lstat does not follow a link, so a link to a folder is copied as a link, while a real folder
  // is refused.
  if (::lstat(source.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // The temporary file lies in the target folder so that the final rename stays within one file
  // system.
  std::string temp = (folder / ".copying-").native();
  // At most 64 bytes of the source name are used, so the temporary name is 9 + 64 + 7 = 80 bytes
  // at the longest, even for a very long source name.
  temp.append(source.filename().native().substr(0, 64)).append(".XXXXXX");
  int error = 0;
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(source, ec);
    if (ec) return ec.value();
    // mkstemp serves only to find an unused name here; its file is removed again because symlink
    // fails on an existing name.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0) return errno;
  } else {
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    error = CopyBytes(source, fd);
    // mkstemp creates the file for its owner alone, so the source's permission bits are put on
    // afterwards. The result is not checked: a copy whose mode cannot be set still counts.
    if (!error) ::fchmod(fd, st.st_mode & 07777);
    if (::close(fd) != 0 && !error) error = errno;
  }
  // The complete copy takes the first free name; a name taken meanwhile tries the next.
  for (int attempt = 0; !error && attempt < 100; ++attempt) {
    made = FreeName(folder, source.filename());
    error = RenameNoReplace(temp, made);
    if (error != EEXIST) break;
    // The last attempt keeps EEXIST, so after 100 taken names the copy is removed and the error
    // returned.
    if (attempt + 1 < 100) error = 0;
  }
  if (error) ::unlink(temp.c_str());
  return error;
}

// Compares the folders themselves, not their spelling, so a path through a link matches too. A
// folder that cannot be examined gives false.
bool SameFolder(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  return fs::equivalent(file.parent_path(), folder, ec);
}

}  // namespace

// Keeps the name if it is free, otherwise counts up from 2 before the extension: photo.jpg, photo
// (2).jpg, photo (3).jpg. The name is not reserved.
fs::path FreeName(const fs::path& folder, const fs::path& name) {
  fs::path candidate = folder / name;
  struct stat st {};
  // lstat also sees a broken link as taken. Any failure ends the search, so an unreachable folder
  // cannot loop forever; the caller's next call reports it.
  if (::lstat(candidate.c_str(), &st) != 0) return candidate;
  const std::string stem = name.stem().native(), ext = name.extension().native();
  for (int n = 2;; ++n) {
    std::string next = stem;
    next.append(" (").append(std::to_string(n)).append(")").append(ext);
    candidate = folder / next;
    if (::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
}

FileOpReport CopyInto(const std::vector<fs::path>& sources, const fs::path& folder) {
  FileOpReport report;
  for (const fs::path& s : sources) {
    fs::path made;
    // A folder or a pipe among the sources is named as such.
    if (const int error = CopyOne(s, folder, made))
      report.failed.push_back(
          {s, error == EISDIR || error == EINVAL ? platform::RegularFileErrorText(error) : Reason(error)});
    else report.created.push_back(made);
  }
  return report;
}

FileOpReport MoveInto(const std::vector<fs::path>& sources, const fs::path& folder) {
  FileOpReport report;
  for (const fs::path& s : sources) {
    // Without this, FreeName would find the file's own name taken and the move would rename it to
    // "name (2)". Such a file appears in neither list of the report.
    if (SameFolder(s, folder)) continue;
    const fs::path target = FreeName(folder, s.filename());
    int error = RenameNoReplace(s, target);
    if (error == 0) {
      report.created.push_back(target);
      continue;
    }
    // Only EXDEV leads on to copying; any other error would not be cured by it.
    if (error != EXDEV) {
      report.failed.push_back({s, Reason(error)});
      continue;
    }
    // Another file system: the source goes only once its copy is complete on the disk.
    fs::path made;
    error = CopyOne(s, folder, made);
    // If the source cannot be removed, the copy is taken away again, so a failed move does not
    // leave the file in both places.
    if (!error && ::unlink(s.c_str()) != 0) {
      error = errno;
      ::unlink(made.c_str());
    }
    if (error) report.failed.push_back({s, Reason(error)});
    else report.created.push_back(made);
  }
  return report;
}

std::string RenameFile(const fs::path& from, const std::string& newName) {
  // A "/" would turn the rename into a move to another folder, and a zero byte would cut the name
  // short in the system call.
  if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos ||
      newName.find('\0') != std::string::npos)
    return "the name may not be empty, \".\", \"..\" or hold a \"/\"";
  // An unchanged name is a success; the rename below would report the file itself as already
  // existing.
  if (from.filename() == newName) return {};
  const int error = RenameNoReplace(from, from.parent_path() / newName);
  if (error == EEXIST) return "a file of that name already exists";
  return error ? Reason(error) : std::string();
}

// A variable counts only when it holds an absolute path. With neither usable the result is empty,
// and MoveToTrash then goes straight to the trash on the file's own file system.
fs::path HomeTrash() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return fs::path(data) / "Trash";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".local/share/Trash";
  return {};
}

namespace {

// Percent-encodes a path for a .trashinfo file (RFC 2396 as the trash layout asks).
std::string EncodePath(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 127 valid for isalnum and as table indexes. A space, 0x20,
  // becomes %20, while "/" stays as it is.
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-_.!~*'()", c)) out.push_back(static_cast<char>(c));
    else out.append({'%', hex[c >> 4], hex[c & 15]});
  }
  return out;
}

// Returns -1 for a path that cannot be examined. A link gives the device it lies on itself, not
// its target's.
dev_t DeviceOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
}

// The top folder of the file system `file` lies on.
fs::path MountTop(const fs::path& file) {
  // Climbs while the parent is on the same device. With a disk mounted at /mnt/usb,
  // /mnt/usb/a/x.jpg starts at /mnt/usb/a, moves up to /mnt/usb and stops, as /mnt is on another
  // device.
  const dev_t dev = DeviceOf(file);
  fs::path top = file.parent_path();
  while (top.has_relative_path() && DeviceOf(top.parent_path()) == dev) top = top.parent_path();
  return top;
}

// The creation error is ignored because the check after it decides: the folder must be a real one,
// not a link, and belong to this user. The mode is not looked at; TrashInto sets that on the trash
// folder.
bool MakePrivateFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Moves `file` into the trash at `trash` (files/ and info/ beside each other); errno-style result.
int TrashInto(const fs::path& file, const fs::path& trash, fs::path& made) {
  if (!MakePrivateFolder(trash / "files") || !MakePrivateFolder(trash / "info")) return EACCES;
  std::error_code ec;
  fs::permissions(trash, fs::perms::owner_all, fs::perm_options::replace, ec);
  // The entry records where the file came from, so a relative path would mean nothing once the
  // working folder changes.
  const fs::path absolute = fs::absolute(file, ec);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string info = "[Trash Info]\nPath=";
  info.append(EncodePath(absolute.native())).append("\nDeletionDate=").append(date).append("\n");
  // A name already in the trash gets a number at its end: x.jpg, then x.jpg.2, up to x.jpg.9999.
  for (int n = 1; n < 10000; ++n) {
    std::string name = file.filename().native();
    if (n > 1) name.append(".").append(std::to_string(n));
    const fs::path infoPath = trash / "info" / (name + ".trashinfo");
    // The info file claims the name first, as the trash layout requires.
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    const bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
    ::close(fd);
    // An incomplete info file counts as EIO and the file stays where it is, so nothing enters the
    // trash without its record.
    const int error = written ? RenameNoReplace(file, trash / "files" / name) : EIO;
    // The info name was free but files/ holds the name already; the claim is given back and the
    // next number tried.
    if (error == EEXIST) {
      ::unlink(infoPath.c_str());
      continue;
    }
    // This includes EXDEV, on which MoveToTrash turns to the other trash, so the info file must
    // not stay behind.
    if (error) {
      ::unlink(infoPath.c_str());
      return error;
    }
    made = trash / "files" / name;
    return 0;
  }
  return EEXIST;
}

}  // namespace

FileOpReport MoveToTrash(const std::vector<fs::path>& files, const fs::path& homeTrash) {
  FileOpReport report;
  for (const fs::path& f : files) {
    struct stat st {};
    if (::lstat(f.c_str(), &st) != 0) {
      report.failed.push_back({f, Reason(errno)});
      continue;
    }
    fs::path made;
    // EXDEV stands for "not in the home trash yet"; it remains if the home trash is skipped and so
    // leads to the second attempt.
    int error = EXDEV;
    fs::path homeDevice = homeTrash;
    // The home trash may not exist yet, so its nearest existing parent tells which device it would
    // be on.
    while (!homeDevice.empty() && DeviceOf(homeDevice) == static_cast<dev_t>(-1) && homeDevice.has_relative_path())
      homeDevice = homeDevice.parent_path();
    if (!homeTrash.empty() && DeviceOf(homeDevice) == st.st_dev) error = TrashInto(f, homeTrash, made);
    // Other errors from the home trash are reported as they are; only a file on another file
    // system goes to .Trash-<uid> at the top of its own.
    if (error == EXDEV) {
      const fs::path top = MountTop(f);
      std::string own = ".Trash-";
      own.append(std::to_string(::getuid()));
      if (DeviceOf(top) == st.st_dev) error = TrashInto(f, top / own, made);
      // These errors mean that no trash can be used there. They become -1, which no errno value
      // equals, and are reported as kNoTrash.
      if (error == EACCES || error == EROFS || error == EXDEV || error == EPERM) error = -1;
    }
    if (error == 0) report.created.push_back(made);
    else report.failed.push_back({f, error == -1 ? std::string(kNoTrash) : Reason(error)});
  }
  return report;
}

FileOpReport DeleteForGood(const std::vector<fs::path>& files) {
  FileOpReport report;
  for (const fs::path& f : files) {
    // unlink removes a link and not its target, and refuses folders. Only failures are reported;
    // created stays empty.
    if (::unlink(f.c_str()) != 0) report.failed.push_back({f, Reason(errno)});
  }
  return report;
}

}  // namespace lumavist::browse

namespace lumavist::browse {

std::string CopiedFilesText(bool cut, const std::vector<fs::path>& files) {
  std::string text = cut ? "cut" : "copy";
  for (const fs::path& f : files) text.append("\nfile://").append(EncodePath(f.native()));
  return text;
}

std::vector<fs::path> ParseCopiedFiles(std::string_view text, bool& cut) {
  cut = false;
  std::vector<fs::path> files;
  std::size_t at = 0;
  bool first = true;
  // After the last line, at is one past the size, which ends the loop even when the text has no
  // final line break.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The action word counts only on the first line. A plain list of URIs has none, and is then
    // read as a copy.
    if (first && (line == "cut" || line == "copy")) {
      cut = line == "cut";
      first = false;
      continue;
    }
    first = false;
    if (line.rfind("file://", 0) != 0) continue;
    line.remove_prefix(7);
    if (line.empty() || line[0] != '/') continue;  // another host's file
    std::string path;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Both digits must be there, so stoi cannot throw: %20 gives byte 32, while a cut-off "%2"
      // at the end is kept as written.
      if (line[i] == '%' && i + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
        path.push_back(static_cast<char>(std::stoi(std::string(line.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
      } else {
        path.push_back(line[i]);
      }
    }
    // An encoded %00 would cut the path short in system calls and name a different file, so such
    // an entry is dropped.
    if (path.find('\0') == std::string::npos) files.emplace_back(path);
  }
  return files;
}

}  // namespace lumavist::browse

namespace lumavist::browse {

FileOpReport LinkInto(const std::vector<fs::path>& sources, const fs::path& folder, const AskLinkConflict& taken) {
  FileOpReport report;
  for (const fs::path& s : sources) {
    std::error_code ec;
    // A relative target would be resolved from the link's own folder, not from the working folder.
    const fs::path target = fs::absolute(s, ec);
    // A path that ends in "/" has no file name to give the link.
    if (ec || s.filename().empty()) {
      report.failed.push_back({s, ec ? ec.message() : std::string("no file name")});
      continue;
    }
    fs::path link = folder / s.filename();
    struct stat st {};
    bool replace = false;
    if (::lstat(link.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        // Without a function to ask, an existing link is kept. Stop ends the whole run, but links
        // made before it stay and are reported.
        const LinkConflict answer = taken ? taken(link) : LinkConflict::Skip;
        if (answer == LinkConflict::Stop) break;
        if (answer == LinkConflict::Skip) continue;
        replace = true;
      } else {
        // An ordinary file or folder is not offered for replacement; the new link takes a numbered
        // name beside it.
        link = FreeName(folder, s.filename());
      }
    }
    int error = 0;
    if (replace) {
      // The new link is made beside the old one and renamed over it, so neither is lost on failure.
      std::string temp = (folder / ".linking-").native();
      temp.append(std::to_string(::getpid())).append("-").append(s.filename().native().substr(0, 64));
      ::unlink(temp.c_str());
      // The name is examined again because it may have changed while the question was open, and
      // rename would replace an ordinary file too.
      if (::symlink(target.c_str(), temp.c_str()) != 0) error = errno;
      else if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) error = EEXIST;  // no longer a link
      else if (::rename(temp.c_str(), link.c_str()) != 0) error = errno;
      if (error) ::unlink(temp.c_str());
    } else if (::symlink(target.c_str(), link.c_str()) != 0) {
      error = errno;
    }
    if (error) report.failed.push_back({s, Reason(error)});
    else report.created.push_back(link);
  }
  return report;
}

// Alt, or Ctrl with Shift, links in either case. Otherwise a drag from the browser itself does
// nothing, and one from elsewhere copies with Ctrl and moves without it, also with Shift alone.
DropKind DropKindFor(bool ownDrag, bool ctrl, bool shift, bool alt) {
  const bool link = alt || (ctrl && shift);
  if (ownDrag) return link ? DropKind::Link : DropKind::None;
  if (link) return DropKind::Link;
  return ctrl ? DropKind::Copy : DropKind::Move;
}

FileOpReport DropInto(const std::vector<fs::path>& files, const fs::path& folder, DropKind kind,
                      const AskLinkConflict& taken) {
  switch (kind) {
    case DropKind::Copy:
      return CopyInto(files, folder);
    case DropKind::Move:
      return MoveInto(files, folder);
    case DropKind::Link:
      return LinkInto(files, folder, taken);
    case DropKind::None:
      // No action gives an empty report, with neither created nor failed files.
      break;
  }
  return {};
}

namespace {

std::string GroupedBytes(std::uintmax_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the number of digits left is a multiple of three: 1234567
    // has 6 left at index 1 and 3 at index 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  out.append(n == 1 ? " byte" : " bytes");
  return out;
}

// Tests the nine bits from the owner's read bit down, so 0640 gives rw-r-----.
std::string ModeText(mode_t mode) {
  std::string text = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    if (!(mode & (0400 >> i))) text[static_cast<std::size_t>(i)] = '-';
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> FileProperties(const fs::path& file, const PictureFacts& picture) {
  std::vector<std::pair<std::string, std::string>> rows;
  struct stat link {}, st {};
  if (::lstat(file.c_str(), &link) != 0) return rows;
  const bool isLink = S_ISLNK(link.st_mode);
  // Size, time and permissions describe the link's target; when that cannot be reached, the link's
  // own values are shown.
  if (isLink && ::stat(file.c_str(), &st) != 0) st = link;
  if (!isLink) st = link;
  rows.emplace_back("Name", file.filename().string());
  rows.emplace_back("Folder", file.parent_path().string());
  if (isLink) {
    std::error_code ec;
    rows.emplace_back("Link to", fs::read_symlink(file, ec).string());
  }
  std::string ext = ExtensionOf(file);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  rows.emplace_back("Type", ext.empty() ? std::string("File") : ext + " picture");
  rows.emplace_back("Size", GroupedBytes(static_cast<std::uintmax_t>(st.st_size)));
  char when[40] = "";
  std::tm local{};
  const std::time_t t = st.st_mtim.tv_sec;
  // If the time cannot be converted, the row stays with an empty value.
  if (::localtime_r(&t, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  rows.emplace_back("Modified", when);
  rows.emplace_back("Permissions", ModeText(st.st_mode));
  // Facts that are zero count as unknown and get no row.
  if (picture.width > 0 && picture.height > 0) {
    std::string size = std::to_string(picture.width);
    size.append(" x ").append(std::to_string(picture.height)).append(" pixels");
    rows.emplace_back("Picture", size);
  }
  if (picture.bitCount > 0) rows.emplace_back("Bits per pixel", std::to_string(picture.bitCount));
  return rows;
}

}  // namespace lumavist::browse
