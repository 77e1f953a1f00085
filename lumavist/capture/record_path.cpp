/*
 * Works out the path and limits of the next recording without creating the file. The name comes
 * from a running counter or a time stamp, may be replaced through `rename`, and is numbered until
 * no file of that name is found. An empty result means that `rename` returned no name.
 */
#include "capture/record_path.h"

namespace lumavist::capture {
namespace {

std::filesystem::path In(const std::filesystem::path& folder, const wxString& name) {
  return folder / std::filesystem::path(name.utf8_string());
}

// The error_code overload does not throw; a failed query counts as "not there", which also ends
// the search loops.
bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

const char* RecordExtension(std::int32_t fileType) { return fileType == 1 ? "avi" : fileType == 2 ? "mp4" : "ser"; }

std::optional<NextRecord> GetNextRecordPath(const RecordPathRequest& request, std::uint32_t& counter,
                                            const RecordRename& rename) {
  const settings::RecordSettings& r = request.record;
  const wxString extension = RecordExtension(r.ext);
  const wxString& prefix = r.title;
  const bool asking = request.renameSwitch && request.ask && rename;
  NextRecord next;
  if (r.format == kRecordNameCounter) {
    wxString name;
    do {
      // Raised before use, and the caller keeps the new value even when the rename is cancelled.
      // With counter 6, prefix "Moon" and file type 1, the first try is Moon-0007.avi.
      ++counter;
      name = prefix.empty() ? wxString::Format("%04u.%s", counter, extension)
                            : wxString::Format("%s-%04u.%s", prefix, counter, extension);
      next.path = In(request.folder, name);
    } while (Exists(next.path));
    if (asking) {
      const std::optional<wxString> renamed = rename(name.BeforeLast('.'));
      if (!renamed) return std::nullopt;
      next.path = In(request.folder, *renamed + "." + extension);
      for (std::uint32_t n = 1; Exists(next.path); ++n)
        next.path = In(request.folder, wxString::Format("%s(%u).%s", *renamed, n, extension));
    }
  } else {
    const wxString stamp = settings::FormatTimeStamp(r.format, request.now);
    wxString name = prefix.empty() ? stamp : prefix + stamp;
    std::optional<wxString> renamed;
    if (asking) {
      renamed = rename(name);
      if (!renamed) return std::nullopt;
      name = *renamed;
    }
    next.path = In(request.folder, name + "." + extension);
    // The first try has no number; then come name(1), name(2) and so on.
    for (std::uint32_t n = 1; Exists(next.path); ++n) {
      const wxString numbered = renamed                ? wxString::Format("%s(%u).%s", *renamed, n, extension)
                                : prefix.empty() ? wxString::Format("%s(%u).%s", stamp, n, extension)
                                                 : wxString::Format("%s%s(%u).%s", prefix, stamp, n, extension);
      next.path = In(request.folder, numbered);
    }
  }
  // A limit that is switched off is passed on as 0.
  next.timeLimit = r.limitTimeOn ? r.limitTime : 0;
  next.frameLimit = r.limitFrameOn ? r.limitFrame : 0;
  return next;
}

}  // namespace lumavist::capture
