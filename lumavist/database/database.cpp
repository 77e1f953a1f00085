/*
 * Fills the user's folder with report templates under readable names. CopyDefaultReportTemplates
 * walks the source folder, filters entries by name and kind, and asks ReportTemplateTargetName
 * what to call the copy; an entry that gets no name is passed over and the walk goes on.
 * ReportTemplateSourceFolder works out a source folder from the program's path, and its empty
 * result makes the copy return 0.
 */
#include "database/database.h"

#include <fnmatch.h>

#include <system_error>

#include "platform/utf16.h"
#include "settings/user_folders.h"

namespace lumavist::database {
namespace {

int HexValue(wxUniChar c) {
  const auto v = c.GetValue();
  if (v >= '0' && v <= '9') return static_cast<int>(v - '0');
  if (v >= 'a' && v <= 'f') return static_cast<int>(v - 'a' + 10);
  if (v >= 'A' && v <= 'F') return static_cast<int>(v - 'A' + 10);
  return -1;
}

}  // namespace

void ConnectDatabase() {}

std::optional<wxString> ReportTemplateTargetName(const wxString& fileName) {
  if (!fileName.StartsWith("@")) return fileName;
  const int dot = fileName.Find('.', true);
  const size_t end = dot == wxNOT_FOUND ? fileName.length() : static_cast<size_t>(dot);
  // For "@41004200.docx" the last dot is at 9, so `hex` is the eight digits "41004200" and the
  // result is "AB.docx".
  const wxString hex = fileName.Mid(1, end - 1);
  const wxString extension = fileName.Mid(end);
  // Four digits make one UTF-16 unit; this also keeps `hex[i + k]` below in range.
  if (hex.length() % 4 != 0) return std::nullopt;
  std::u16string name;
  for (size_t i = 0; i < hex.length(); i += 4) {
    int digits[4];
    for (int k = 0; k < 4; ++k) {
      digits[k] = HexValue(hex[i + k]);
      if (digits[k] < 0) return std::nullopt;
    }
    const unsigned low = static_cast<unsigned>(digits[0] * 16 + digits[1]);
    const unsigned high = static_cast<unsigned>(digits[2] * 16 + digits[3]);
    // The low byte comes first: "AC20" gives low 0xAC and high 0x20, so the unit is 0x20AC.
    name.push_back(static_cast<char16_t>(low | (high << 8)));
  }
  if (name.empty()) return std::nullopt;
  // Unpaired surrogates would not survive the conversion unchanged.
  if (platform::Utf8ToUtf16(platform::Utf16ToUtf8(name)) != name) return std::nullopt;
  const wxString decoded = wxString::FromUTF8(platform::Utf16ToUtf8(name)) + extension;
  // The digits can spell any character, a slash included, so the decoded name is what gets
  // checked.
  if (!settings::IsPlainName(decoded)) return std::nullopt;
  return decoded;
}

std::size_t CopyDefaultReportTemplates(const wxString& pattern, const std::filesystem::path& sourceFolder,
                                       const std::filesystem::path& userFolder) {
  std::error_code ec;
  if (sourceFolder.empty() || userFolder.empty() || !std::filesystem::is_directory(sourceFolder, ec)) return 0;
  const std::string glob = pattern.utf8_string();
  std::size_t copied = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sourceFolder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.empty() || file[0] == '.') continue;
    if (fnmatch(glob.c_str(), file.c_str(), FNM_CASEFOLD) != 0) continue;
    std::error_code fileEc;
    if (!entry.is_regular_file(fileEc)) continue;
    const auto target = ReportTemplateTargetName(wxString::FromUTF8(file));
    if (!target) continue;
    // Done per matching file, so a source without matches leaves no empty folder behind.
    std::filesystem::create_directories(userFolder, fileEc);
    if (std::filesystem::copy_file(entry.path(), userFolder / target->utf8_string(),
                                   std::filesystem::copy_options::overwrite_existing, fileEc)) {
      ++copied;
    }
  }
  return copied;
}

std::filesystem::path ReportTemplateSourceFolder(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  // "/opt/app/bin/prog" leads to "/opt/app/mso"; a bare "prog" or "bin/prog" has no folder above
  // and gives an empty path.
  if (folder.empty() || !folder.has_parent_path()) return {};
  return folder.parent_path() / "mso";
}

}  // namespace lumavist::database
