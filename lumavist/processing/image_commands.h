// The Image and Process menu commands of an image view as data (ids, menu texts, enable and
// accept rules, undo names, what follows), and the frame every command runs in: keep the
// opened image in the history, run the kernel, record one undo entry, report the change.
// No window is needed: the view hands in its image, its history and two report callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <wx/string.h>

#include "image/packed_dib.h"
#include "processing/image_kernels.h"
#include "undo/undo_history.h"

namespace lumavist::processing {

// Command ids.
inline constexpr std::int32_t kCmdColorQuantize = 30882, kCmdGrayScale = 30883, kCmdCurve = 30884,
                              kCmdAutoLevel = 30885, kCmdAutoContrast = 30886, kCmdBrightnessContrast = 30889,
                              kCmdAdjustColor = 30890, kCmdAdjustHms = 30891, kCmdGamma = 30892,
                              kCmdFilterColor = 30893, kCmdExtractColor = 30894, kCmdInvert = 30895,
                              kCmdRotate90 = 30896, kCmdRotate180 = 30897, kCmdRotate270 = 30898,
                              kCmdRotateArbitrary = 30899, kCmdFlipHorizontal = 30900, kCmdFlipVertical = 30901,
                              kCmdCrop = 30902, kCmdImageSize = 30903, kCmdFilter = 30905, kCmdRange = 30906,
                              kCmdBinary = 30908, kCmdPseudoColor = 30910, kCmdMergeGridToImage = 31686;

// Editable: the view has an image, is not a SER view and nothing counts on it.
enum class EnableRule {
  Editable,          // Editable
  EditablePlus,      // Editable and not deep colour
  EditableColour,    // Editable and colour
  EditablePseudo,    // Editable and bit count 1 to 8, 24, 30, 32, 33, 36, 42 or 48
  EditableFilter,    // Editable and bit count 8 or 24
  EditableSelection, // Editable and a selection is active
  MergeGrid,         // Editable, deep colour or 24 bits, grid mode 1, or 2/3 with guide lines
};
enum class AcceptRule { Any, NotDeepColour, Colour, PseudoDepths, DeepColourOr24 };
// How the work runs: a kernel, a previewing dialog, a routine that records itself, the
// filter sheet, or the grid merge.
enum class Runner { Kernel, Dialog, Routine, Sheet, Grid };
// What follows success: changed (OnImageEdited), layout first (all flags), or Pseudo
// Color's layout with flags 0.
enum class After { Changed, Layout, PseudoLayout };

struct ImageCommand {
  std::int32_t id;
  const char* menuText;
  EnableRule enable;
  AcceptRule accept;
  Runner runs;
  const char* undoKey;  // the key of the undo name (or of its first part)
  After after;
};

std::span<const ImageCommand> ImageCommandTable();
const ImageCommand* FindImageCommand(std::int32_t id);

// What the rules look at.
struct ImageFacts {
  bool editable = false;
  std::uint32_t bitCount = 0;
  bool colour = false;      // DibIsColor
  bool selection = false;   // a selection rectangle is active
  std::int32_t gridMode = 0;
  bool guideLines = false;  // modes 2 and 3: at least one line
};
ImageFacts FactsOf(const image::PackedDib& image, bool editable, bool selection, std::int32_t gridMode,
                   bool guideLines);
bool CommandEnabled(const ImageCommand& command, const ImageFacts& facts);
bool CommandAccepts(AcceptRule rule, const image::PackedDib& image);

// The selection (left, top, right, bottom in image pixels) as Crop's rectangle: each
// coordinate plus 0.5, truncated; right and bottom less 1. None when empty.
std::optional<InclusiveRect> CropRectFromSelection(float left, float top, float right, float bottom);

// Auto Level and Auto Contrast: "low_level"/"high_level" or "low_contrast"/"high_contrast"
// under "Adjust" of the processing key (`pddllKey`, below HKEY_CURRENT_USER). A value that
// is missing, not a REG_DWORD or not 4 bytes long counts as 50.
inline constexpr std::uint32_t kAutoDefault = 50;
struct AutoFractions {
  double low = 0, high = 1;
};
AutoFractions ReadAutoFractions(std::string_view pddllKey, bool contrast);
// low / 10000 and 1 - high / 10000.
AutoFractions FractionsOf(std::uint32_t low, std::uint32_t high);
// The processing key of the program's names: "SOFTWARE\<company>\<application>\pddll".
std::string ProcessingKey(const wxString& company, const wxString& application);

// The undo name of a command that records through the frame: the translated key, or
// "%s: 90%s" and friends for the rotations; Extract and Filter Color add the channel.
wxString UndoNameOf(std::int32_t id, std::optional<Channel> channel = std::nullopt);

// The view as the frame sees it.
struct CommandTarget {
  undo::UndoHistories& undo;
  undo::UndoOwner owner;
  image::PackedDib& image;
  std::function<void()> layoutChanged;  // the view refreshed with every flag (size changed)
  std::function<void()> edited;         // cached copies dropped, marked modified, redrawn
  std::function<void()> outOfMemory;    // a step refused: no memory for its picture; empty: silent
};

// Before the first change: the opening entry, when it is the history's only image entry
// and has no image yet, gets the current image (it shares the view's block). True when it
// stored one.
bool KeepOriginalImage(undo::UndoHistories& undo, undo::UndoOwner owner);
// A copy of the image, made by the threads of OpenCV's pool; null when memory runs out.
image::PackedDib SnapshotInParallel(const image::PackedDib& image);
// A picture the undo history shares gets a block of its own to write into, copied by the
// pool's threads (the history's entry keeps the old one); nothing to do for a picture of its
// own. False, the picture unchanged, when memory runs out.
bool OwnPicture(image::PackedDib& picture);
// Before a change in place: KeepOriginalImage, then OwnPicture. False when memory runs out
// (the step is refused, nothing changed).
bool BeginImageChange(undo::UndoHistories& undo, undo::UndoOwner owner, image::PackedDib& picture);

// How a step that changes the picture ended.
enum class StepOutcome { Done, Refused, OutOfMemory };
// A step on a picture the undo history shares writes its result into a block of its own
// (one picture-sized block, no copy for the undo: the entry keeps the old block): `into`,
// when given, writes it from the picture into the new block, else `inPlace` works on a copy.
// A picture of its own is changed in place. The picture changes only when the step is Done;
// OutOfMemory when its block cannot be had.
StepOutcome ChangePicture(image::PackedDib& picture, const std::function<bool(image::PackedDib&)>& inPlace,
                          const std::function<bool(const image::PackedDib&, image::PackedDib&)>& into = {});

// The frame of a direct-kernel command: accept rule, KeepOriginalImage, the kernel through
// ChangePicture, one undo entry named `undoName`, then layout (for After::Layout) and
// changed. A refused image or a failed kernel records and reports nothing (no memory for the
// result: outOfMemory); the picture stays as it was. True when the image changed.
bool RunKernelCommand(CommandTarget& target, const ImageCommand& command, const wxString& undoName,
                      const std::function<bool(image::PackedDib&)>& kernel);

// The kernel of a command that needs no dialog (Gray Scale, Invert, the flips, the exact
// rotations, Auto Level, Auto Contrast); empty for others. Auto commands read `pddllKey`.
std::function<bool(image::PackedDib&)> DirectKernel(std::int32_t id, std::string_view pddllKey);

}  // namespace lumavist::processing
