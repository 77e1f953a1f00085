/*
 * Describes the image commands as one table and runs the direct ones against a view's picture and
 * its undo history. A command is looked up by id, its enable rule is tested on facts gathered from
 * the view, and its accept rule on the picture itself when it runs. The picture's memory block may
 * be shared with history entries, so changes go through helpers that write to a block of their own
 * whenever it is. The opening snapshot must be filled before the first change, and the undo entry
 * is added only after a change has succeeded.
 */
#include "processing/image_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <opencv2/core/utility.hpp>

#include "platform/heap_tuning.h"
#include "platform/registry.h"
#include "processing/depth_classes.h"
#include "processing/pool_loop.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

using E = EnableRule;
using A = AcceptRule;
using R = Runner;
using F = After;

// The size is written out: a row too many fails to compile, while a row too few leaves a zeroed
// entry with null texts, so change the number along with the rows. The enable rule may be stricter
// than the accept rule, as for the filter sheet, which is enabled for 8 and 24 bits but accepts
// anything not deep colour. The three exact rotations share one undo key, and UndoNameOf adds the
// angle.
constexpr std::array<ImageCommand, 25> kCommands{{
    {kCmdAdjustColor, "C&olor...", E::EditablePlus, A::NotDeepColour, R::Dialog, "ids_pdcoloradj", F::Changed},
    {kCmdAdjustHms, "&HMS...", E::EditablePlus, A::NotDeepColour, R::Dialog, "ids_pdhmsadj", F::Changed},
    {kCmdBrightnessContrast, "Brightness/Contr&ast...", E::Editable, A::Any, R::Dialog, "ids_pdbcadj", F::Changed},
    {kCmdGamma, "&Gamma...", E::Editable, A::Any, R::Dialog, "ids_pdgammaadj", F::Changed},
    {kCmdPseudoColor, "&Pseudo Color...", E::EditablePseudo, A::PseudoDepths, R::Dialog, "ids_pdpseudocolor",
     F::PseudoLayout},
    {kCmdCurve, "C&urve...", E::EditablePlus, A::NotDeepColour, R::Routine, "ids_pdcurve", F::Changed},
    {kCmdRange, "&Range...\tCtrl+Shift+R", E::EditablePlus, A::NotDeepColour, R::Routine, "ids_pdrange", F::Changed},
    {kCmdBinary, "&Binary...\tCtrl+Shift+B", E::EditablePlus, A::NotDeepColour, R::Routine, "ids_pdbinary",
     F::Changed},
    {kCmdColorQuantize, "Color &Quantize...", E::Editable, A::Any, R::Routine, "ids_pdcolorquantize", F::Changed},
    {kCmdGrayScale, "&Gray Scale", E::EditableColour, A::Colour, R::Kernel, "ids_pdgray", F::Changed},
    {kCmdInvert, "&Invert", E::Editable, A::Any, R::Kernel, "ids_pdinvert", F::Changed},
    {kCmdFilterColor, "&Filter Color...", E::Editable, A::Any, R::Dialog, "ids_pdfiltercolor", F::Changed},
    {kCmdExtractColor, "&Extract Color...", E::EditablePlus, A::NotDeepColour, R::Dialog, "ids_pdextractcolor",
     F::Changed},
    {kCmdAutoLevel, "Auto &Level", E::EditablePlus, A::NotDeepColour, R::Kernel, "ids_pdautolevel", F::Changed},
    {kCmdAutoContrast, "Auto Contras&t", E::EditablePlus, A::NotDeepColour, R::Kernel, "ids_pdautocontrast",
     F::Changed},
    {kCmdFlipHorizontal, "Flip &Horizontal", E::Editable, A::Any, R::Kernel, "ids_pdfliphorz", F::Changed},
    {kCmdFlipVertical, "Flip &Vertical", E::Editable, A::Any, R::Kernel, "ids_pdflipvert", F::Changed},
    {kCmdRotate90, "&90(CW)", E::EditablePlus, A::NotDeepColour, R::Kernel, "ids_rotate", F::Layout},
    {kCmdRotate180, "&180(CW)", E::EditablePlus, A::NotDeepColour, R::Kernel, "ids_rotate", F::Layout},
    {kCmdRotate270, "&270(CW)", E::EditablePlus, A::NotDeepColour, R::Kernel, "ids_rotate", F::Layout},
    {kCmdRotateArbitrary, "&Arbitary...", E::EditablePlus, A::NotDeepColour, R::Routine, "ids_pdrotatecw",
     F::Layout},
    {kCmdCrop, "&Crop\tCtrl+Shift+C", E::EditableSelection, A::Any, R::Kernel, "ids_pdcrop", F::Layout},
    {kCmdImageSize, "&Image Size...", E::Editable, A::Any, R::Routine, "ids_pdimagescale", F::Layout},
    {kCmdFilter, "F&ilter...\tCtrl+Shift+I", E::EditableFilter, A::NotDeepColour, R::Sheet, "ids_pdfilters",
     F::Changed},
    {kCmdMergeGridToImage, "Merge to &Image", E::MergeGrid, A::DeepColourOr24, R::Grid, "ids_gridm", F::Changed},
}};

// Used by both the enable and the accept rule of Pseudo Color, which keeps the menu and the run in
// agreement.
bool PseudoDepth(std::uint32_t bits) {
  return (bits >= 1 && bits <= 8) || bits == 24 || bits == 32 || IsDeepColourBits(bits);
}

}  // namespace

std::span<const ImageCommand> ImageCommandTable() { return kCommands; }

// The pointer leads into the static table, so it stays valid and must not be freed. Null for an
// unknown id.
const ImageCommand* FindImageCommand(std::int32_t id) {
  const auto it = std::find_if(kCommands.begin(), kCommands.end(), [id](const ImageCommand& c) { return c.id == id; });
  return it == kCommands.end() ? nullptr : &*it;
}

ImageFacts FactsOf(const image::PackedDib& image, bool editable, bool selection, std::int32_t gridMode,
                   bool guideLines) {
  ImageFacts f;
  // Validity is folded into `editable` first, because the next two lines read the header only when
  // it is set. An invalid image therefore reports bit count 0 and no colour.
  f.editable = editable && image::IsValidPackedDib(image);
  f.bitCount = f.editable ? image.Header().biBitCount : 0;
  f.colour = f.editable && DibIsColor(image);
  f.selection = selection;
  f.gridMode = gridMode;
  f.guideLines = guideLines;
  return f;
}

// Works on the facts alone, so a menu can be updated without touching the picture. Nothing is
// enabled when the view is not editable, whatever the rule.
bool CommandEnabled(const ImageCommand& command, const ImageFacts& f) {
  if (!f.editable) return false;
  switch (command.enable) {
    case E::Editable: return true;
    case E::EditablePlus: return !IsDeepColourBits(f.bitCount);
    case E::EditableColour: return f.colour;
    case E::EditablePseudo: return PseudoDepth(f.bitCount);
    case E::EditableFilter: return f.bitCount == 8 || f.bitCount == 24;
    case E::EditableSelection: return f.selection;
    // Grid mode 1 needs no guide lines, modes 2 and 3 do: a 24-bit image in mode 2 without lines
    // leaves the command disabled.
    case E::MergeGrid:
      return (IsDeepColourBits(f.bitCount) || f.bitCount == 24) &&
             (f.gridMode == 1 || ((f.gridMode == 2 || f.gridMode == 3) && f.guideLines));
  }
  return false;
}

// Checks the picture as it is now instead of earlier facts. Whether the view is editable is not
// considered here, so callers have to settle that through CommandEnabled.
bool CommandAccepts(AcceptRule rule, const image::PackedDib& image) {
  if (!image::IsValidPackedDib(image)) return false;
  const std::uint32_t bits = image.Header().biBitCount;
  switch (rule) {
    case A::Any: return true;
    case A::NotDeepColour: return !IsDeepColourBits(bits);
    case A::Colour: return DibIsColor(image);
    case A::PseudoDepths: return PseudoDepth(bits);
    case A::DeepColourOr24: return IsDeepColourBits(bits) || bits == 24;
  }
  return false;
}

std::optional<InclusiveRect> CropRectFromSelection(float left, float top, float right, float bottom) {
  // A selection from 10.4 to 20.6 becomes 10 to 20: 20.6 rounds to 21, and the less 1 turns an
  // exclusive edge into the last pixel included.
  InclusiveRect r{static_cast<std::int32_t>(left + 0.5f), static_cast<std::int32_t>(top + 0.5f),
                  static_cast<std::int32_t>(right + 0.5f) - 1, static_cast<std::int32_t>(bottom + 0.5f) - 1};
  // Both ends are inclusive, so equal ends are refused as well: a selection must cover at least
  // two pixels in each direction.
  if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
  return r;
}

// The inputs are ten-thousandths cut from each end of the range: the default 50 gives 0.005 and
// 0.995.
AutoFractions FractionsOf(std::uint32_t low, std::uint32_t high) {
  return {static_cast<double>(low) / 10000.0, 1.0 - static_cast<double>(high) / 10000.0};
}

AutoFractions ReadAutoFractions(std::string_view pddllKey, bool contrast) {
  const std::string key = std::string(pddllKey) + "\\Adjust";
  const auto read = [&key](std::string_view name) {
    // GetDword answers only a REG_DWORD; the store keeps those 4 bytes long.
    return platform::RegistryStore::GetDword(platform::RegRoot::CurrentUser, key, name).value_or(kAutoDefault);
  };
  // Each value falls back to the default by itself, so one missing entry does not discard the
  // other.
  return contrast ? FractionsOf(read("low_contrast"), read("high_contrast"))
                  : FractionsOf(read("low_level"), read("high_level"));
}

std::string ProcessingKey(const wxString& company, const wxString& application) {
  return "SOFTWARE\\" + company.utf8_string() + "\\" + application.utf8_string() + "\\pddll";
}

// Empty for an unknown id. Rotation by an arbitrary angle falls to the default case and gets its
// plain translated key, since the angle is not known here.
wxString UndoNameOf(std::int32_t id, std::optional<Channel> channel) {
  const ImageCommand* c = FindImageCommand(id);
  if (!c) return {};
  switch (id) {
    case kCmdRotate90:
    case kCmdRotate180:
    case kCmdRotate270: {
      const int angle = id == kCmdRotate90 ? 90 : id == kCmdRotate180 ? 180 : 270;
      return wxString::Format("%s: %d%s", ui::UiText("ids_rotate"), angle, ui::UiText("ids_anglesym1"));
    }
    case kCmdExtractColor:
    case kCmdFilterColor: {
      // Without a channel the name says red.
      const Channel ch = channel.value_or(Channel::Red);
      const char* name = ch == Channel::Green ? "ids_green" : ch == Channel::Blue ? "ids_blue" : "ids_red";
      return wxString::Format("%s: %s", ui::UiText(c->undoKey), ui::UiText(name));
    }
    default: return ui::UiText(c->undoKey);
  }
}

// Has to run before the picture changes; later, the opening entry would receive the changed
// picture as the original.
bool KeepOriginalImage(undo::UndoHistories& undo, undo::UndoOwner owner) { return undo.FillOpeningSnapshot(owner); }

image::PackedDib SnapshotInParallel(const image::PackedDib& image) {
  const std::size_t size = image.size();
  image::PackedDib copy = image::PackedDib::AllocateForOverwrite(size);
  if (!copy) return copy;
  // Each of the pool's threads copies, and so first touches, whole huge pages of its own:
  // a picture-sized block is fresh memory, and its faults cost as much as the copy.
  constexpr std::size_t kChunk = platform::kHugePageBytes;
  // Rounded up, so a size of two and a half chunks makes three. The last one is cut to the real
  // size by the min below, which keeps the copy inside both blocks.
  const int chunks = static_cast<int>((size + kChunk - 1) / kChunk);
  ParallelLoop(cv::Range(0, chunks), [&](const cv::Range& r) {
    const std::size_t from = static_cast<std::size_t>(r.start) * kChunk;
    const std::size_t to = std::min(size, static_cast<std::size_t>(r.end) * kChunk);
    std::memcpy(copy.data() + from, image.data() + from, to - from);
  });
  return copy;
}

// The picture is replaced only after the copy exists, so a failed allocation leaves it as it was.
// After a true result, writing to the picture cannot alter a history entry.
bool OwnPicture(image::PackedDib& picture) {
  if (!picture.IsShared()) return true;
  image::PackedDib own = SnapshotInParallel(std::as_const(picture));
  if (!own) return false;
  picture = std::move(own);
  return true;
}

bool BeginImageChange(undo::UndoHistories& undo, undo::UndoOwner owner, image::PackedDib& picture) {
  // The order matters: filling the opening entry makes it share the picture's block, and
  // OwnPicture then sees that and copies. The other way round, the change would be written into
  // the history's original too.
  KeepOriginalImage(undo, owner);
  return OwnPicture(picture);
}

StepOutcome ChangePicture(image::PackedDib& picture, const std::function<bool(image::PackedDib&)>& inPlace,
                          const std::function<bool(const image::PackedDib&, image::PackedDib&)>& into) {
  // With a block of its own there is no copy to fall back on, so `inPlace` must leave the picture
  // alone when it returns false. `into` is not used on this path.
  if (!picture.IsShared()) return inPlace(picture) ? StepOutcome::Done : StepOutcome::Refused;
  image::PackedDib result;
  if (into) {
    // The block gets the old picture's size and nothing is copied into it, so `into` has to write
    // all of it. On refusal `result` is simply dropped and the picture stays untouched.
    result = image::PackedDib::AllocateForOverwrite(picture.size());
    if (!result) return StepOutcome::OutOfMemory;
    if (!into(std::as_const(picture), result)) return StepOutcome::Refused;
  } else {
    result = SnapshotInParallel(std::as_const(picture));
    if (!result) return StepOutcome::OutOfMemory;
    if (!inPlace(result)) return StepOutcome::Refused;
  }
  // The history's entry keeps the old block.
  picture = std::move(result);
  return StepOutcome::Done;
}

bool RunKernelCommand(CommandTarget& target, const ImageCommand& command, const wxString& undoName,
                      const std::function<bool(image::PackedDib&)>& kernel) {
  // An empty kernel is refused like an unsuitable picture, before the history is touched. The
  // enable rule is not tested here.
  if (!kernel || !CommandAccepts(command.accept, target.image)) return false;
  // Usually makes a first change go through a separate block, since the opening entry then shares
  // the picture. It is not undone if the kernel refuses.
  KeepOriginalImage(target.undo, target.owner);
  const StepOutcome outcome = ChangePicture(target.image, kernel);
  if (outcome == StepOutcome::OutOfMemory && target.outOfMemory) target.outOfMemory();
  if (outcome != StepOutcome::Done) return false;
  // Added after the change, so the entry takes the new picture. The next command will then find
  // the block shared if the history keeps it.
  target.undo.AddUndoEntry(target.owner, undoName, &target.image, undo::UndoEntryType::Image, 0);
  // Layout comes before `edited`, so the view knows the new size by the time it is redrawn.
  // PseudoLayout does not trigger it here. Each callback may be empty.
  if (command.after == After::Layout && target.layoutChanged) target.layoutChanged();
  if (target.edited) target.edited();
  return true;
}

// Returns the function to hand to RunKernelCommand. Crop gets an empty one although its row says
// Kernel, and RunKernelCommand answers false to that.
std::function<bool(image::PackedDib&)> DirectKernel(std::int32_t id, std::string_view pddllKey) {
  switch (id) {
    case kCmdGrayScale: return DibGrayScale;
    case kCmdInvert: return DibInvert;
    case kCmdFlipHorizontal: return DibFlipHorizontal;
    case kCmdFlipVertical: return DibFlipVertical;
    case kCmdRotate90: return [](image::PackedDib& i) { return DibRotate(i, 90, 3); };
    case kCmdRotate180: return [](image::PackedDib& i) { return DibRotate(i, 180, 3); };
    case kCmdRotate270: return [](image::PackedDib& i) { return DibRotate(i, 270, 3); };
    case kCmdAutoLevel:
    case kCmdAutoContrast: {
      const bool contrast = id == kCmdAutoContrast;
      // Copied into a string because the returned function can outlive the text behind the view.
      // The fractions are read when the kernel runs, so a setting changed in between still takes
      // effect.
      const std::string key(pddllKey);
      return [key, contrast](image::PackedDib& i) {
        const AutoFractions f = ReadAutoFractions(key, contrast);
        return contrast ? DibAutoContrast(i, f.low, f.high) : DibAutoLevel(i, f.low, f.high);
      };
    }
    default: return {};
  }
}

}  // namespace lumavist::processing
