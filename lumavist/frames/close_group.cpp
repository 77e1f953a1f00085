#include "frames/close_group.h"

#include <algorithm>
#include <functional>

namespace lumavist::frames {
namespace {

using Child = CloseGroupHost::Child;

enum class Next { Restart, CloseTheRest, End };

// The prompt over the listed windows and what its answer closes. Only once every listed
// window has gone do the others follow: a Cancel anywhere leaves them all open.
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
      default: {
        bool all = true;
        for (Child child : listed) all = host.Close(child) && all;
        return all ? Next::CloseTheRest : Next::End;
      }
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

// Asks about the windows of `collect` that need saving before any of them closes; the
// others close once nothing unsaved is left among them.
void CloseGroup(CloseGroupHost& host, const std::function<std::vector<Child>()>& collect) {
  for (;;) {
    const std::vector<Child> children = collect();
    if (children.empty()) break;
    std::vector<Child> listed;
    std::vector<Child> unmodified;
    for (Child child : children) (host.NeedsSaving(child) ? listed : unmodified).push_back(child);
    const Next next = listed.empty() ? Next::CloseTheRest : Resolve(host, listed);
    if (next == Next::Restart) continue;
    if (next == Next::CloseTheRest)
      for (Child child : unmodified) host.Close(child);
    break;
  }
  host.ResetAnswer();
}

}  // namespace

void CloseAllChildren(CloseGroupHost& host, Child except) {
  CloseGroup(host, [&] {
    std::vector<Child> children = host.Children();
    children.erase(std::remove(children.begin(), children.end(), except), children.end());
    return children;
  });
}

void CloseTemporaryImages(CloseGroupHost& host) {
  CloseGroup(host, [&] { return host.TemporaryChildren(); });
}

}  // namespace lumavist::frames
