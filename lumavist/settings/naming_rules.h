// What every naming page shares: the check of file-name text, safe file names inside a
// folder, the format lists and format ids of the "File Type" combos, the folder entry's
// checks, the record and astronomy folders, the sample name and the batch-record values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <wx/string.h>

#include "settings/auto_naming.h"
#include "settings/image_formats.h"
#include "settings/profile.h"

namespace lumavist::settings {

// False when the text holds one of the nine invalid characters or a control character.
bool IsValidFileNamePart(const wxString& text);
// `name` as one file inside `folder`: invalid and control characters removed; empty when
// nothing usable is left or the name is "." or "..". The result never leaves the folder.
std::optional<std::filesystem::path> FileInFolder(const std::filesystem::path& folder, const wxString& name);

// A format item ("jpg (JPEG)") cut at its first blank; a text without a blank, or one
// that starts with a blank, is left unchanged.
wxString ExtensionFromFormatItem(const wxString& item);
// The format id of a "File Type" item: cut at the first blank, one leading "." skipped;
// empty gives 0; astronomy "fit"/"fits" gives 65, microscope "raw" 66; otherwise the
// library's extension table without regard to case, 0 when it has none.
std::uint32_t FormatIdFromSelection(const wxString& item, bool astronomy, const ImageFormatLibrary& formats);
// The items of the "File Type" combo for captured images and for RAW captures.
std::vector<wxString> CaptureFormatList(const ImageFormatLibrary& formats, bool astronomy, bool bmpOffered);
std::vector<wxString> RawFormatList(bool astronomy);
// The item a page selects on opening: the last that begins with the stored extension,
// else the first (0).
std::size_t SelectFormatItem(const std::vector<wxString>& items, const wxString& extension);

// The folder entry's checks. The messages are the text keys the page shows.
struct FolderCheck {
  enum class Result { Ok, InvalidFolder, NotWritable, SystemError } result = Result::Ok;
  std::filesystem::path folder;  // the resolved folder when Ok
  std::error_code error;         // for SystemError
};
// Trims the entry; resolves a relative entry against `sectionFolder` (created when
// missing); creates the folder with its missing levels and tests that a file can be
// made in it.
FolderCheck ValidateFolderEntry(const wxString& entry, const std::filesystem::path& sectionFolder);
// The text key shown for a failed check ("ids_invaliddir", "ids_writabledir"), empty
// for Ok and SystemError (which shows the system's text).
const char* FolderCheckMessage(FolderCheck::Result result);

// The record folder ("Record" section) and the astronomy auto-capture folder
// ("Autoastro") with their sub-folder patterns appended, created when missing. Empty
// when the folder cannot be made.
wxString GetRecordFolder(const Profile& profile, const ShellSettings& s, const wxString& applicationName,
                         const std::filesystem::path& documents, const LocalTime& now);
wxString GetAutoastroFolder(const Profile& profile, const ShellSettings& s, const wxString& applicationName,
                            const std::filesystem::path& documents, const LocalTime& now);

// The sample file name under a naming page.
struct SampleRequest {
  wxString folder{};        // the "Directory" entry
  std::uint32_t subfolderMode = 0;
  bool astronomyPattern = false;  // AppendSubfolderPattern instead of AppendDateSubfolder
  wxString target = "NA";
  wxString prefix{};
  std::int32_t nameFormat = 0;  // 0..6
  bool sequenceTicked = false;
  std::uint32_t sequenceStart = 1;
  wxString extension{};
  LocalTime time{};
};
// Nullopt when the prefix holds an invalid character (the page shows "ids_filenr").
std::optional<wxString> SampleName(const SampleRequest& r);

// "BatchRecord" values: the count clamped to 2..10,000, the pause capped at 36,000 s.
struct BatchRecordSettings {
  std::int32_t number = 10;
  std::uint32_t interval = 10;
};
BatchRecordSettings ReadBatchRecordSettings(const Profile& profile);

}  // namespace lumavist::settings
