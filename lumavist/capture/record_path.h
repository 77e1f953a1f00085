// The path and limits of the next recording (astronomy edition): the record folder, a
// running number or a time stamp after the record prefix, the extension of the file type,
// and a name made free against existing files, optionally through the rename dialog.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include <wx/string.h>

#include "settings/auto_naming.h"
#include "settings/startup_settings.h"

namespace lumavist::capture {

inline constexpr std::int32_t kRecordNameCounter = 6;

// 1 "avi", 2 "mp4", any other value "ser".
const char* RecordExtension(std::int32_t fileType);

struct NextRecord {
  std::filesystem::path path;
  std::int32_t timeLimit = 0;   // seconds, 0 none
  std::int32_t frameLimit = 0;  // 0 none
};

struct RecordPathRequest {
  std::filesystem::path folder;       // GetRecordFolder's
  settings::RecordSettings record;    // prefix (title), name format, file type, limits
  bool renameSwitch = false;          // "Record"/"ShowRenameDlg"
  bool ask = true;                    // the rename dialog may show (batch recording: false)
  settings::LocalTime now;
};

// The rename dialog: the proposed name (without extension) in, the user's trimmed name
// out, nullopt when cancelled.
using RecordRename = std::function<std::optional<wxString>(const wxString& proposed)>;

// Nullopt when the user cancelled the rename dialog. `counter` is the record counter of
// this run (it starts at 0 and keeps the numbers taken, also on cancel).
std::optional<NextRecord> GetNextRecordPath(const RecordPathRequest& request, std::uint32_t& counter,
                                            const RecordRename& rename);

}  // namespace lumavist::capture
