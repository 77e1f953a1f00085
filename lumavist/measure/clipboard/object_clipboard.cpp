/*
 * Carries measurement objects over the system clipboard as one block of bytes in a custom format.
 * Copying builds the block before it opens the clipboard, so a failed build leaves the contents
 * alone. Reading takes the bytes out and closes the clipboard before the paste decodes them. Each
 * successful Open is paired with a Close, because other programs cannot use the clipboard while it
 * is held.
 */
#include "measure/clipboard/object_clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "measure/measurement_blob.h"

namespace lumavist::measure {

namespace {

wxDataFormat ObjectFormat() { return wxDataFormat(wxString::FromAscii(kObjectClipboardFormat)); }

}  // namespace

bool ToolkitObjectClipboard::CopyObjects(std::span<Mobj* const> objects) {
  if (objects.empty()) return false;
  const std::vector<std::uint8_t> block = BuildClipboardBlock(objects);
  if (block.empty()) return false;
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) return false;
  auto* data = new wxCustomDataObject(ObjectFormat());
  data->SetData(block.size(), block.data());
  const bool ok = clipboard->SetData(data);  // the clipboard owns it, also on failure
  clipboard->Close();
  return ok;
}

bool ToolkitObjectClipboard::CanPaste() {
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) return false;
  // Looks at the format only, not at the bytes, so Paste can still return false afterwards.
  const bool supported = clipboard->IsSupported(ObjectFormat());
  clipboard->Close();
  return supported;
}

std::optional<std::vector<std::uint8_t>> ToolkitObjectClipboard::ReadBlock() {
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> block;
  if (clipboard->IsSupported(ObjectFormat())) {
    wxCustomDataObject data(ObjectFormat());
    if (clipboard->GetData(data)) {
      // The bytes are copied because the data object that holds them ends with this scope.
      const auto* p = static_cast<const std::uint8_t*>(data.GetData());
      block.emplace(p, p + data.GetSize());
    }
  }
  clipboard->Close();
  return block;
}

bool ToolkitObjectClipboard::Paste(MeasurementSet& set) {
  const std::optional<std::vector<std::uint8_t>> block = ReadBlock();
  return block && PasteIntoSet(set, *block);
}

}  // namespace lumavist::measure
