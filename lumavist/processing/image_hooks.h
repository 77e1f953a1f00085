// The table of hooks the image-processing dialogs call back into the program.
#pragma once

#include <functional>

#include <wx/string.h>

namespace lumavist::view {
class ScopeView;
}

namespace lumavist::processing {

struct ImageHookTable {
  // Opens a copy of an image in a new window (the copy is handed over).
  std::function<void(view::ScopeView* source, const wxString& title)> openImageCopy;
  std::function<void(view::ScopeView* view, const wxString& name)> addUndoEntry;
  std::function<void(view::ScopeView* view)> restoreUndoImage;
  std::function<void(view::ScopeView* view)> dropNewestUndoEntry;
};

}  // namespace lumavist::processing
