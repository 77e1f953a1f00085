#include "frames/close_group.h"

#include <algorithm>

namespace lumavist::frames {
namespace {

enum class Next { Restart, End };

using Child = CloseGroupHost::Child;

// Windows with nothing to save close now; the rest are returned.
std::vector<Child> CloseUnmodified(CloseGroupHost& host, const std::vector<Child>& children) {
  std::vector<Child> listed;
  for (Child child : children) {
    if (host.NeedsSaving(child))
      listed.push_back(child);
    else
      host.Close(child);
  }
  return listed;
}

// The prompt over the listed windows and what its answer closes.
Next Resolve(CloseGroupHost& host, const std::vector<Child>& listed) {
  const SavePromptResult result = host.PromptSaveViews(listed);
  if (result.goOn) {
    switch (result.answer) {
      case SaveAnswer::Yes:
      case SaveAnswer::No:
        // An answer for one image: that one closes and the prompt comes back for the rest.
        if (!listed.empty()) host.Close(listed.front());
        return Next::Restart;
      case SaveAnswer::Cancel:
        return Next::End;
      default:
        for (Child child : listed) host.Close(child);
        return Next::End;
    }
  }
  switch (result.answer) {
    case SaveAnswer::BatchSave:
      // The batch save stopped early: what it saved closes, the rest stays open.
      for (Child child : listed)
        if (!host.NeedsSaving(child)) host.Close(child);
      return Next::End;
    case SaveAnswer::Cancel:
      return Next::End;
    default:
      return Next::Restart;
  }
}

}  // namespace

void CloseAllChildren(CloseGroupHost& host, Child except) {
  for (;;) {
    std::vector<Child> children = host.Children();
    children.erase(std::remove(children.begin(), children.end(), except), children.end());
    if (children.empty()) break;
    const std::vector<Child> listed = CloseUnmodified(host, children);
    if (Resolve(host, listed) == Next::End) break;
  }
  host.ResetAnswer();
}

void CloseTemporaryImages(CloseGroupHost& host) {
  for (;;) {
    const std::vector<Child> children = host.TemporaryChildren();
    if (children.empty()) break;
    const std::vector<Child> listed = CloseUnmodified(host, children);
    if (listed.empty() || Resolve(host, listed) == Next::End) break;
  }
  host.ResetAnswer();
}

}  // namespace lumavist::frames
