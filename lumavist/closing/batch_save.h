// Saving every modified image at once: images with a file of their own are written to it;
// the others are named automatically in a folder the user chooses, numbered by a sequence
// or by their own untitled number. The dialog and the views are reached through small
// interfaces, so the rule is plain logic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "viewstate/prompt_save_view.h"

namespace lumavist::closing {

// What the batch-save dialog gives after OK.
struct BatchSaveChoice {
  wxString folder;
  bool sequence = false;           // number the new files from `sequenceStart`
  std::uint32_t sequenceStart = 1;
};

class BatchSaveDialog {
 public:
  virtual ~BatchSaveDialog() = default;
  // Nothing when the user cancelled. `ownFiles` images of the run have files of their own and
  // are written to them, whatever the dialog's folder: the dialog says so.
  virtual std::optional<BatchSaveChoice> Run(std::size_t ownFiles) = 0;
  // Before each file of a run of `total`, with `done` files behind it, and once more with
  // done == total: false when the user stopped the run (the files not yet begun stay
  // unsaved; each file is written whole or not at all).
  virtual bool Progress(std::size_t /*done*/, std::size_t /*total*/) { return true; }
};

// Views that hold an image and need saving, in list order.
std::vector<view::PromptSaveView*> ViewsToBatchSave(const std::vector<view::PromptSaveView*>& views, bool microscope);

// The enable rule of Batch Save: some view holds an image that needs saving.
bool CanBatchSave(const std::vector<view::PromptSaveView*>& views, bool microscope);

// Saves every view that needs it, reporting each step to the dialog's progress. The dialog
// runs only when some of them has no file of its own; cancelling it saves nothing, and
// stopping the progress saves no further file. True when afterwards no listed view needs
// saving.
bool BatchSaveViews(const std::vector<view::PromptSaveView*>& views, bool microscope, BatchSaveDialog& dialog);

}  // namespace lumavist::closing
