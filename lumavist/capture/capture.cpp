/*
 * Converts target names between the toolkit's strings and the UTF-16 names of the target file, and
 * adds up the jobs waiting in the two save queues.
 */
#include "capture/capture.h"

#include "capture/target_list.h"
#include "platform/utf16.h"

namespace lumavist::capture {

// Each queue is locked in turn, so the sum is not one snapshot; a job a worker has already taken
// no longer counts.
std::size_t PendingSaveCounts(const SaveQueue& saves, const AviQueue& avi) { return saves.Count() + avi.Count(); }

bool ReadTargetList(const std::filesystem::path& file, std::vector<wxString>& targets) {
  TargetListFile read = ReadTargetListFile(file);
  if (read.status != TargetListStatus::Read) return false;
  targets.clear();
  for (const std::u16string& name : read.names) targets.push_back(wxString::FromUTF8(platform::Utf16ToUtf8(name)));
  return true;
}

int WriteTargetList(const std::filesystem::path& file, const std::vector<wxString>& targets) {
  TargetNames names;
  for (const wxString& t : targets) names.push_back(platform::Utf8ToUtf16(t.utf8_string()));
  return WriteTargetListFile(file, names);
}

void PutLiveInterpolation() {}

}  // namespace lumavist::capture
