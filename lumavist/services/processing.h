// What the shell uses of image processing before that subsystem exists: the table of
// hooks its dialogs call back into the program.
#pragma once

#include <functional>

#include <wx/string.h>

#include "services/image_view.h"

namespace lumavist::services {

struct ImageHookTable {
  // Opens a copy of an image in a new window (the copy is handed over).
  std::function<void(ScopeView* source, const wxString& title)> openImageCopy;
  std::function<void(ScopeView* view, const wxString& name)> addUndoEntry;
  std::function<void(ScopeView* view)> restoreUndoImage;
  std::function<void(ScopeView* view)> dropNewestUndoEntry;
};
void InstallImageHookTable(ImageHookTable table);
const ImageHookTable& InstalledImageHookTable();

}  // namespace lumavist::services
