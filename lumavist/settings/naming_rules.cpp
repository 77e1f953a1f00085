/*
 * Turns user entries and profile settings into file names, format choices and folders for captures
 * and recordings. Format items are texts such as "png (PNG)", whose part before the blank is the
 * extension; the list builders produce them and the selection functions take them apart again.
 * Folder functions create missing directories as they go and report failure by an empty text or a
 * result code, while SampleName only composes text.
 */
#include "settings/naming_rules.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "settings/text_rules.h"

namespace lumavist::settings {
namespace {

bool IsControl(wxUniChar c) { return c.GetValue() < 0x20 || c.GetValue() == 0x7F; }

wxString CutAtBlank(const wxString& text) {
  // A blank at position 0 does not cut, so text with a leading blank is returned whole.
  const int blank = text.Find(' ');
  return blank > 0 ? text.Left(static_cast<std::size_t>(blank)) : text;
}

std::filesystem::path ToPath(const wxString& s) { return std::filesystem::path(std::string(s.utf8_str())); }

// Tests by creating a real file, which also catches read-only mounts that permission bits do not
// show. mkstemp replaces the X characters in the pattern itself, so unlink gets the name actually
// created.
bool CanWriteIn(const std::filesystem::path& folder) {
  std::string pattern = (folder / ".lumavist-write-test-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  close(fd);
  unlink(pattern.c_str());
  return true;
}

// Resolves the section's base folder, appends the subfolder for the mode, target and time, and
// creates it. An empty result means that the base is unusable or the directory does not exist
// afterwards.
wxString SectionSubfolder(const Profile& profile, const wxString& section, std::uint32_t mode,
                          const ShellSettings& s, const wxString& app, const std::filesystem::path& documents,
                          const LocalTime& now) {
  const SectionFolder base = GetSectionFolder(profile, section, true, app, documents);
  if (!base.usable) return {};
  const wxString folder = AppendSubfolderPattern(base.path, mode, s.currentTarget, now);
  std::error_code ec;
  std::filesystem::create_directories(ToPath(folder), ec);
  // The directory's presence decides, not the error of the creation, which the second call
  // overwrites.
  return std::filesystem::is_directory(ToPath(folder), ec) ? folder : wxString();
}

}  // namespace

bool IsValidFileNamePart(const wxString& text) {
  const wxString invalid(kInvalidFileNameChars);
  for (const wxUniChar c : text) {
    if (invalid.Find(c) != wxNOT_FOUND || IsControl(c)) return false;
  }
  return true;
}

std::optional<std::filesystem::path> FileInFolder(const std::filesystem::path& folder, const wxString& name) {
  wxString clean;
  for (const wxUniChar c : StripInvalidFileNameChars(name)) {
    if (!IsControl(c)) clean += c;
  }
  // Trimmed after the removals, since they can expose blanks at the ends; the test for empty and
  // dot names must see the final text.
  clean = TrimBlanks(clean);
  if (clean.empty() || clean == "." || clean == "..") return std::nullopt;
  return folder / ToPath(clean);
}

wxString ExtensionFromFormatItem(const wxString& item) { return CutAtBlank(item); }

std::uint32_t FormatIdFromSelection(const wxString& item, bool astronomy, const ImageFormatLibrary& formats) {
  wxString ext = CutAtBlank(item);
  // Accepts the extension with or without its dot: ".png (PNG)" is cut to ".png" and then to
  // "png".
  if (ext.StartsWith(".")) ext = ext.Mid(1);
  if (ext.empty()) return 0;
  // The program's own formats are settled before the table is searched, so a row with the same
  // extension cannot take their place.
  if (astronomy && (ext == "fit" || ext == "fits")) return kFormatFits;
  if (!astronomy && ext == "raw") return kFormatRaw;
  for (const ExtensionFormat& row : formats.ExtensionTable()) {
    if (row.extension.IsSameAs(ext, false)) return row.id;
  }
  return 0;
}

std::vector<wxString> CaptureFormatList(const ImageFormatLibrary& formats, bool astronomy, bool bmpOffered) {
  std::vector<wxString> items;
  for (std::uint32_t id = 0; id < 20; ++id) {
    if (astronomy && id == 16) continue;
    const auto info = formats.GetFormatInfo(id);
    if (!info || !(info->flags & kFormatFlagCapture)) continue;
    // Outside the astronomy edition a capture format must also be able to keep EXIF data.
    if (!astronomy && !formats.SupportsExif(id)) continue;
    items.push_back(wxString::Format("%s (%s)", info->extension, info->name));
  }
  if (astronomy) {
    items.push_back("fit (FITS)");
  } else if (bmpOffered) {
    items.push_back("bmp (BMP)");
  }
  return items;
}

std::vector<wxString> RawFormatList(bool astronomy) {
  if (astronomy) return {"fit (FITS)"};
  return {"dng (DNG)", "raw (RAW)"};
}

// The last item that starts with the extension wins. With "jpg (JPEG)" and "png (PNG)", "png"
// gives 1 and an unknown "gif" gives 0. An empty list gives 0 as well, so check its size before
// indexing.
std::size_t SelectFormatItem(const std::vector<wxString>& items, const wxString& extension) {
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!extension.empty() && items[i].StartsWith(extension)) chosen = i;
  }
  return chosen;
}

// Checks a typed folder and creates it if needed; the path is handed back only when every step
// succeeds. A relative entry is placed under the section's folder, which must itself be absolute.
// A directory created here remains even if the write test then fails.
FolderCheck ValidateFolderEntry(const wxString& entry, const std::filesystem::path& sectionFolder) {
  FolderCheck check;
  const wxString text = TrimBlanks(entry.Left(260));
  if (text.empty()) {
    check.result = FolderCheck::Result::InvalidFolder;
    return check;
  }
  std::filesystem::path path = ToPath(text);
  std::error_code ec;
  if (path.is_relative()) {
    if (sectionFolder.empty() || sectionFolder.is_relative()) {
      check.result = FolderCheck::Result::InvalidFolder;
      return check;
    }
    // An error here is not examined, because creating the full path below runs into the same
    // obstacle and reports it.
    std::filesystem::create_directories(sectionFolder, ec);
    path = sectionFolder / path;
  }
  // Resolves dots by text alone, without following links: "/a/b/../c" becomes "/a/c".
  path = path.lexically_normal();
  if (!path.is_absolute()) {
    check.result = FolderCheck::Result::InvalidFolder;
    return check;
  }
  if (!std::filesystem::is_directory(path, ec)) {
    std::filesystem::create_directories(path, ec);
    // An error counts only if the directory is still absent, for example not when another process
    // created it meanwhile.
    if (ec && !std::filesystem::is_directory(path)) {
      if (ec == std::errc::permission_denied || ec == std::errc::read_only_file_system) {
        check.result = FolderCheck::Result::NotWritable;
      } else {
        check.result = FolderCheck::Result::SystemError;
        check.error = ec;
      }
      return check;
    }
  }
  // Needed for existing folders too, as being a directory does not imply write access.
  if (!CanWriteIn(path)) {
    check.result = FolderCheck::Result::NotWritable;
    return check;
  }
  check.folder = path;
  return check;
}

const char* FolderCheckMessage(FolderCheck::Result result) {
  switch (result) {
    case FolderCheck::Result::InvalidFolder: return "ids_invaliddir";
    case FolderCheck::Result::NotWritable: return "ids_writabledir";
    default: return "";
  }
}

wxString GetRecordFolder(const Profile& profile, const ShellSettings& s, const wxString& app,
                         const std::filesystem::path& documents, const LocalTime& now) {
  return SectionSubfolder(profile, "Record", s.record.subdir, s, app, documents, now);
}

wxString GetAutoastroFolder(const Profile& profile, const ShellSettings& s, const wxString& app,
                            const std::filesystem::path& documents, const LocalTime& now) {
  return SectionSubfolder(profile, "Autoastro", s.autoastro.subdir, s, app, documents, now);
}

// Composes the example path shown for the given settings. Format 6 uses a sequence number padded
// to four digits, others a time stamp: prefix "a", start 7 and extension "png" give "a0007.png"
// when the sequence is ticked, "a0001.png" when not. An invalid prefix gives no name at all.
std::optional<wxString> SampleName(const SampleRequest& r) {
  const wxString prefix = TrimBlanks(r.prefix);
  if (!IsValidFileNamePart(prefix)) return std::nullopt;
  const wxString part = r.nameFormat == 6
                            ? wxString::Format("%04u", r.sequenceTicked ? r.sequenceStart : 1u)
                            : FormatTimeStamp(r.nameFormat, r.time);
  wxString folder = r.folder;
  folder.Replace(" ", "");
  folder = r.astronomyPattern ? AppendSubfolderPattern(folder, r.subfolderMode, r.target, r.time)
                              : AppendDateSubfolder(folder, r.subfolderMode, r.time);
  // An empty folder gets no slash, which would otherwise turn the name into a path at the root.
  if (!folder.empty() && !folder.EndsWith("/")) folder += "/";
  return folder + prefix + part + "." + r.extension;
}

BatchRecordSettings ReadBatchRecordSettings(const Profile& profile) {
  BatchRecordSettings b;
  // Stored values are forced into range: a number of 1 becomes 2, and an interval of 50000 becomes
  // 36000. The interval has no lower bound, so 0 is passed on.
  b.number = std::clamp(profile.GetInt("BatchRecord", "Number", 10), 2, 10000);
  b.interval = std::min(profile.GetUInt("BatchRecord", "Inteval", 10), 36000u);
  return b;
}

}  // namespace lumavist::settings
