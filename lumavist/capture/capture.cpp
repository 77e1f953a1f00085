#include "capture/capture.h"

namespace lumavist::capture {

std::size_t PendingSaveCounts(const SaveQueue& saves, const AviQueue& avi) { return saves.Count() + avi.Count(); }

// The .tgt format belongs to capture; until it exists no file is taken, so the caller
// keeps its default list and a user's file is never misread.
bool ReadTargetList(const std::filesystem::path&, std::vector<wxString>&) { return false; }

void PutLiveInterpolation() {}

}  // namespace lumavist::capture
