/*
 * Builds the path for an automatic save and picks the matching format id and default save options.
 * MakeAutoSavePath drives the work: it settles the folder with its date or target subfolder and
 * creates it, then chooses base name and extension, looks up the format from the finished path,
 * and last has UniquePath number a name that is taken. The namer keeps the running counter and,
 * under a mutex, the last queued base path with its next number. The settings, profile and formats
 * pointers of its environment must be non-null and stay valid while it is used.
 */
#include "settings/auto_naming.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "settings/text_rules.h"

namespace lumavist::settings {

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const wxString& text) { return fs::path(text.utf8_string()); }

// The error_code overload reports a failed query as false instead of throwing, so a path that
// cannot be queried counts as free and ends the numbering loops in UniquePath.
bool Exists(const wxString& path) {
  std::error_code ec;
  return fs::exists(ToPath(path), ec);
}

void CreateFolder(const wxString& folder, bool* ok = nullptr) {
  std::error_code ec;
  const fs::path p = ToPath(folder);
  fs::create_directories(p, ec);
  // create_directories returns false for a folder that already exists, so success is judged by
  // whether a directory is there afterwards.
  if (ok) *ok = fs::is_directory(p, ec);
}

// Start of the file-name part of a path.
std::size_t FileNameStart(const wxString& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == wxString::npos ? 0 : slash + 1;
}

// The extension of a path's file name, without dot; empty when it has none.
wxString ExtensionOf(const wxString& path) {
  const std::size_t start = FileNameStart(path);
  const std::size_t dot = path.find_last_of('.');
  // A dot before the file name belongs to a folder: "/a.b/c" has no extension, while ".jpg" gives
  // "jpg".
  return (dot == wxString::npos || dot < start) ? wxString() : path.Mid(dot + 1);
}

// A text that becomes one path component: folder separators removed.
wxString OneComponent(const wxString& text) {
  // Separators are dropped, not replaced, so "a/b" becomes "ab". The result can still be empty,
  // "." or "..", which callers have to handle.
  wxString out = text;
  out.Replace("/", "");
  out.Replace("\\", "");
  return out;
}

wxString DateOneLevel(const LocalTime& t) { return wxString::Format("%04d%02d%02d", t.year, t.month, t.day); }
// The slashes make this three nested folders once joined; CreateFolder makes the missing levels
// together.
wxString DateThreeLevels(const LocalTime& t) {
  return wxString::Format("%04d/%02d/%02d", t.year, t.month, t.day);
}

wxString Join(const wxString& folder, const wxString& level) {
  // An empty level adds nothing, not even a separator, so callers can pass a cleared target
  // without testing it.
  if (level.empty()) return folder;
  return (folder.empty() || folder.EndsWith("/")) ? folder + level : folder + "/" + level;
}

}  // namespace

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the millisecond part within 0 to 999 even before 1970:
  // -0.25 s becomes second -1 plus 750 ms.
  const auto seconds = floor<std::chrono::seconds>(t);
  const std::time_t tt = system_clock::to_time_t(seconds);
  std::tm tm{};
  // The reentrant form fills the caller's own tm, so concurrent calls do not share a result
  // buffer.
  localtime_r(&tt, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.millisecond = static_cast<std::int32_t>(duration_cast<milliseconds>(t - seconds).count());
  return lt;
}

LocalTime LocalNow() { return ToLocalTime(platform::CurrentClock().Now()); }

wxString FormatTimeStamp(std::int32_t pattern, const LocalTime& t) {
  const unsigned y = static_cast<unsigned>(t.year), mo = static_cast<unsigned>(t.month),
                 d = static_cast<unsigned>(t.day), h = static_cast<unsigned>(t.hour),
                 mi = static_cast<unsigned>(t.minute), s = static_cast<unsigned>(t.second),
                 ms = static_cast<unsigned>(t.millisecond);
  switch (pattern) {
    case 0: return wxString::Format("%02u%02u%02u%02u%02u%02u", y % 100, mo, d, h, mi, s);
    case 1: return wxString::Format("%04u%02u%02u%02u%02u%02u", y, mo, d, h, mi, s);
    case 2: return wxString::Format("%02u-%02u-%02u-%02u-%02u-%02u", y % 100, mo, d, h, mi, s);
    case 3: return wxString::Format("%04u-%02u-%02u-%02u-%02u-%02u", y, mo, d, h, mi, s);
    case 4: return wxString::Format("%04u%02u%02u%02u%02u%02u%03u", y, mo, d, h, mi, s, ms);
    default: return wxString::Format("%04u-%02u-%02u-%02u-%02u-%02u-%03u", y, mo, d, h, mi, s, ms);
  }
}

wxString FormatTimeStamp(std::int32_t pattern) { return FormatTimeStamp(pattern, LocalNow()); }

// Only a dot inside the file name splits the path, so "/a.b/img" with 1 becomes "/a.b/img(1)", not
// "/a(1).b/img".
wxString MakeNumberedName(const wxString& path, std::int32_t n) {
  const std::size_t start = FileNameStart(path);
  const std::size_t dot = path.find_last_of('.');
  if (dot == wxString::npos || dot < start) return wxString::Format("%s(%d)", path, n);
  return wxString::Format("%s(%d).%s", path.Left(dot), n, path.Mid(dot + 1));
}

bool FormatCanHoldLayerBlob(const ImageFormatLibrary& formats, const wxString& name, std::uint32_t size) {
  const std::uint32_t id = formats.FormatForPath(name);
  if (id == 0) return false;
  const auto info = formats.GetFormatInfo(id);
  if (!info || !(info->flags & kFormatFlagLayerBlob)) return false;
  // The size limit applies to JPEG alone, and a blob of exactly kJpegBlobLimit still fits.
  return size <= kJpegBlobLimit || id != kFormatJpeg;
}

bool FormatCanHoldLayers(const ImageFormatLibrary& formats, const wxString& name, std::uint32_t size) {
  return MatchesPattern(name, "*.tft") || FormatCanHoldLayerBlob(formats, name, size);
}

wxString LayerCapableExtension(const ImageFormatLibrary& formats, bool astronomy, const wxString& autoExtension,
                               std::uint32_t size) {
  // A bare ".ext" is enough as a name here, because the checks go by the extension.
  const wxString dotted = "." + autoExtension;
  if (FormatCanHoldLayers(formats, dotted, size)) return dotted;
  return astronomy ? ".png" : ".jpg";
}

SectionFolder GetSectionFolder(const Profile& profile, const wxString& section, bool create,
                               const wxString& applicationName, const fs::path& documentsFolder) {
  SectionFolder result;
  // Trimming comes first, so a Path made of blanks counts as unset and takes the fallback.
  result.path = TrimBlanks(profile.GetString(section, "Path"));
  if (result.path.empty()) {
    if (!documentsFolder.empty()) {
      result.path = wxString::FromUTF8((documentsFolder / applicationName.utf8_string()).string());
    } else {
      std::error_code ec;
      // On failure current_path returns an empty path instead of throwing; with create set, usable
      // then ends up false.
      result.path = wxString::FromUTF8(fs::current_path(ec).string());
    }
  }
  result.usable = true;
  if (create) CreateFolder(result.path, &result.usable);
  return result;
}

// Tries the environment variable, then the user-dirs.dirs file, then "Documents" below HOME. An
// empty variable counts as unset.
fs::path DefaultDocumentsFolder() {
  const char* home = std::getenv("HOME");
  const fs::path homePath = home && *home ? fs::path(home) : fs::path();
  if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir && *dir) return dir;

  // user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents"
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) config = xdg;
  else if (!homePath.empty()) config = homePath / ".config";
  if (!config.empty()) {
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
      // The key must open the line, so commented-out or indented entries are passed over. The
      // first line that matches decides: each path below it returns or leaves the loop for the
      // HOME fallback.
      if (line.rfind(key, 0) != 0) continue;
      std::string value = line.substr(key.size());
      const auto quote = value.find('"');
      if (quote == std::string::npos) break;
      value.resize(quote);
      if (value.rfind("$HOME", 0) == 0) {
        if (homePath.empty()) break;
        // The five characters of "$HOME" are replaced: with HOME=/home/u, "$HOME/Docs" becomes
        // "/home/u/Docs".
        value = homePath.string() + value.substr(5);
      }
      // A relative value is not accepted, since it would depend on the current folder.
      if (!value.empty() && value.front() == '/') return value;
      break;
    }
  }
  return homePath.empty() ? fs::path() : homePath / "Documents";
}

wxString AppendDateSubfolder(const wxString& folder, std::uint32_t mode, const LocalTime& now) {
  if (mode == 0) return folder;
  return Join(folder, mode == 1 ? DateOneLevel(now) : DateThreeLevels(now));
}

wxString AppendSubfolderPattern(const wxString& folder, std::uint32_t mode, const wxString& target,
                                const LocalTime& now) {
  // The target comes from the target list file: it may only ever name one folder level.
  wxString level = OneComponent(target);
  // This test has to follow the removal of separators: "../" has become ".." by now, and as a
  // folder level it would lead out of the save folder.
  if (level == "NA" || level == "." || level == "..") level.clear();
  if (mode == 0 || mode > 7) return folder;
  if (mode == 1) return Join(folder, level);
  // From mode 2 on, even modes use the one-level date and odd modes the three-level one. With
  // target "M42" on 5 March 2024, mode 4 appends "M42/20240305" and mode 7 "2024/03/05/M42".
  const wxString date = (mode % 2 == 0) ? DateOneLevel(now) : DateThreeLevels(now);
  if (mode <= 3) return Join(folder, date);
  if (mode <= 5) return Join(Join(folder, level), date);
  return Join(Join(folder, date), level);
}

std::optional<AutoSavePath> AutoSaveNamer::MakeAutoSavePath(const AutoSaveRequest& request,
                                                           std::span<std::uint8_t> options) {
  const ShellSettings& s = *env_.settings;
  const bool astronomy = env_.astronomy;
  // One reading serves both the subfolder and the default time stamp, so a save around midnight
  // cannot get a folder and a name from different days. A time in the request changes the name
  // only.
  const LocalTime now = LocalNow();

  // Folder, with its subfolder, created when missing (a failure shows when the file is written).
  wxString folder = request.folder;
  if (folder.empty())
    folder = GetSectionFolder(*env_.profile, astronomy ? "Autoastro" : "Auto", true, env_.applicationName,
                              env_.documentsFolder)
                 .path;
  // A trailing separator is cut, but a lone "/" stays, as removing it would turn the root into an
  // empty, relative path.
  if (folder.length() > 1 && (folder.EndsWith("/") || folder.EndsWith("\\"))) folder.RemoveLast();
  folder = astronomy ? AppendSubfolderPattern(folder, s.autoastro.subdir, s.currentTarget, now)
                     : AppendDateSubfolder(folder, s.naming.subfolderMode, now);
  // A path that does not fit is refused whole: cutting it could name another folder.
  if (folder.length() >= kMaxAutoSavePathLength) return std::nullopt;
  CreateFolder(folder);

  // Base name.
  wxString base = OneComponent(request.name);
  // A requested name made up of separators alone is empty by now and gets a generated one as well.
  if (base.empty()) {
    if (s.naming.fileNameFormat == 6) {
      // A number given in the request leaves the running counter untouched. The counter is raised
      // before use, so the first name is "0001"; the width is a minimum, and 12345 keeps five
      // digits.
      const std::uint32_t n = request.number != 0 ? request.number : ++counter_;
      base = wxString::Format("%04u", n);
    } else {
      base = FormatTimeStamp(s.naming.fileNameFormat, request.time.value_or(now));
    }
  }

  // Extension of an ordinary image: the measurement layers must fit the format.
  const wxString imageExtension = OneComponent(s.imageExtension);
  wxString ext = "." + imageExtension;
  if (request.layerBlobSize != 0) {
    // BMP is kept despite the layers when the profile's Auto/BMP value is non-zero.
    const bool keepBmp = imageExtension == "bmp" && env_.profile->GetUInt("Auto", "BMP", 0) != 0;
    if (!keepBmp && !FormatCanHoldLayers(*env_.formats, ext, request.layerBlobSize))
      ext = LayerCapableExtension(*env_.formats, astronomy, imageExtension, request.layerBlobSize);
  }

  wxString file = s.naming.prefix;
  // RAW is tested before deep, so a request with both set gets the RAW extension, and the
  // extension worked out above goes unused.
  if (request.raw) {
    file += wxString::Format("%s.%s", base, astronomy ? wxString("fit") : OneComponent(s.rawExtension));
  } else if (request.deep) {
    // Deep images keep an extension from this list; others are switched to TIFF, so ".jpg" becomes
    // ".tif".
    const bool keep = astronomy ? (ext == ".fit" || ext == ".fits" || ext == ".png") : ext == ".png";
    file += keep ? base + ext : wxString::Format("%s.tif", base);
  } else {
    file += base + ext;
  }
  wxString path = Join(folder, file);

  // Format id and its default options.
  const wxString pathExt = ExtensionOf(path);
  std::uint32_t id = 0;
  // FITS in astronomy mode and RAW in microscope mode get fixed ids ahead of the table; for other
  // extensions the first matching row wins, and without a match the id stays 0.
  if (astronomy && (pathExt.IsSameAs("fit", false) || pathExt.IsSameAs("fits", false))) {
    id = kFormatFits;
  } else if (!astronomy && pathExt.IsSameAs("raw", false)) {
    id = kFormatRaw;
  } else if (!pathExt.empty()) {
    for (const ExtensionFormat& row : env_.formats->ExtensionTable()) {
      if (row.extension.IsSameAs(pathExt, false)) {
        id = row.id;
        break;
      }
    }
  }
  if (id != 0) {
    const IoptValue value = env_.formats->DefaultOptions(id);
    FillSaveOptions(options, id, &value);
  } else {
    FillSaveOptions(options, 0, nullptr);
  }

  // Checked before UniquePath so that a refused path is not remembered as the last queued base.
  if (path.length() > kMaxAutoSavePathLength) return std::nullopt;
  path = UniquePath(path, request.queued);
  // Numbering lengthens the path: 258 characters grow to 261 with "(1)", so the limit has to be
  // tested again.
  if (path.length() > kMaxAutoSavePathLength) return std::nullopt;
  return AutoSavePath{path, id};
}

wxString AutoSaveNamer::UniquePath(const wxString& path, bool queued) {
  if (!queued) {
    wxString candidate = path;
    // Numbers are put into the original path, not the last candidate, which gives "a(2).jpg"
    // instead of "a(1)(2).jpg".
    for (std::int32_t n = 1; Exists(candidate); ++n) candidate = MakeNumberedName(path, n);
    return candidate;
  }
  // Held across the file checks too, so testing a name and advancing the counter form one step for
  // concurrent callers.
  std::lock_guard guard(lastMutex_);
  // The plain base was dealt with by an earlier call, and its file may not be written yet, so a
  // repeat goes straight to a number. With nothing on disk, three queued saves of "a.jpg" in a row
  // get "a.jpg", "a(1).jpg" and "a(2).jpg".
  if (path == lastBase_) {
    wxString candidate;
    do {
      candidate = MakeNumberedName(lastBase_, static_cast<std::int32_t>(lastCounter_++));
    } while (Exists(candidate));
    return candidate;
  }
  lastBase_ = path;
  // A new base restarts the numbering. If "a.jpg" already exists, this call returns "a(1).jpg" and
  // leaves 2 for the next one.
  lastCounter_ = 1;
  wxString candidate = path;
  while (Exists(candidate)) candidate = MakeNumberedName(lastBase_, static_cast<std::int32_t>(lastCounter_++));
  return candidate;
}

}  // namespace lumavist::settings
