/*
 * Drives the enhancement commands from one table, from menu state to undo entry. EnhanceEnabled
 * answers for the menu from a few image facts, while Accepts checks the image itself when a
 * command runs. RunEnhanceCommand then keeps the original, lets the operation work through
 * ChangePicture and adds an undo entry only on success. DirectOperation supplies the operations
 * that need no further input; RunWhiteBalance follows the same steps but works from a selection
 * and a callback.
 */
#include "processing/enhance_commands.h"

#include <algorithm>
#include <array>

#include "pixoran/pixoran.h"
#include "processing/depth_classes.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

using N = EnhanceEnable;
using A = EnhanceAccept;

// The menu rule and the accept rule of a row can disagree: an 8-bit image with a colour palette
// enables the Grey8Or24 commands, yet rule A refuses it with a message once the command runs.
constexpr std::array<EnhanceCommand, 14> kCommands{{
    {kCmdNonLocalMeans, "&Non Local Means...", N::Grey8Or24, A::A, "ids_den", false, false},
    {kCmdBm3d, "BM&3D...", N::DeepOrAbove8OrGrey, A::C, "BM3D", false, true},
    {kCmdBilateral, "&Bilateral Filter...", N::DeepOr8Or24, A::B, "ids_den", false, false},
    {kCmdWiener, "&Adaptive Wiener Filter", N::DeepOr8Or24, A::B, "ids_den", true, false},
    {kCmdUnsharpMask, "&UnSharp Mask...", N::DeepOr8Or24, A::B, "ids_sharpen", false, false},
    {kCmdLaplacianSharpen, "&Laplacian Sharpen", N::DeepOr8Or24, A::B, "ids_sharpen", true, false},
    {kCmdHistogramEqualization, "Histogram E&qualization...\tCtrl+Shift+Q", N::Grey8Or24, A::A, "ids_pdhistogram",
     false, false},
    {kCmdLocalColorCorrection, "Local Color Co&rrection...", N::Grey8Or24, A::A, "ids_llc", false, false},
    {kCmdAmsr, "&AMSR", N::DeepOr8Or24, A::B, "ids_amsr", true, false},
    {kCmdDeinterlace, "Deinterl&ace", N::DeepOr8Or24, A::B, "ids_deinterlace", true, false},
    {kCmdEdgePreservingSmooth, "Edge Preserving &Smooth...", N::DeepOr24, A::D, "ids_smooth", false, false},
    {kCmdDetailEnhance, "&Detail Enhance...", N::DeepOr24, A::D, "ids_detailenhance", false, false},
    {kCmdDecolorization, "&Contrast Preserving Decolorization", N::Only24, A::E, "ids_decolor", true, false},
    {kCmdWhiteBalance, "&White Balance", N::DeepOr24Selection, A::D, "ids_whitebalance", true, true},
}};

}  // namespace

std::span<const EnhanceCommand> EnhanceCommandTable() { return kCommands; }

// Null for an unknown id; otherwise a pointer into the constant table, which stays valid for the
// whole run.
const EnhanceCommand* FindEnhanceCommand(std::int32_t id) {
  const auto it = std::find_if(kCommands.begin(), kCommands.end(), [id](const EnhanceCommand& c) { return c.id == id; });
  return it == kCommands.end() ? nullptr : &*it;
}

Acceptance Accepts(EnhanceAccept rule, const image::PackedDib& image) {
  // Must come first, because the bit count and palette are read from the block.
  if (!image::IsValidPackedDib(image)) return Acceptance::RefusedSilently;
  const std::uint32_t bits = image.Header().biBitCount;
  const bool deep = IsDeepColourBits(bits), grey = IsGreyPalette(image);
  switch (rule) {
    case A::A:
      if (bits == 24 || grey) return Acceptance::Accepted;
      // Deep colour is turned away without a word, other depths such as 16-bit grey or a colour
      // palette with a message.
      return deep ? Acceptance::RefusedSilently : Acceptance::RefusedWithMessage;
    case A::B:
      // Anything above 8 bits passes, 12-bit grey included, so only palette images without the
      // identity grey palette are refused.
      return deep || bits == 24 || bits > 8 || grey ? Acceptance::Accepted : Acceptance::RefusedWithMessage;
    case A::C:
      if (grey) return Acceptance::Accepted;
      return bits <= 8 ? Acceptance::RefusedSilently : Acceptance::RefusedWithMessage;
    case A::D: return deep || bits == 24 ? Acceptance::Accepted : Acceptance::RefusedSilently;
    case A::E: return bits == 24 ? Acceptance::Accepted : Acceptance::RefusedSilently;
  }
  return Acceptance::RefusedSilently;
}

// Works from facts the caller has gathered, without the image; greyPalette matters only to
// DeepOrAbove8OrGrey.
bool EnhanceEnabled(const EnhanceCommand& command, const ImageFacts& f, bool greyPalette) {
  if (!f.editable) return false;
  const std::uint32_t bits = f.bitCount;
  const bool deep = IsDeepColourBits(bits);
  switch (command.enable) {
    case N::Grey8Or24: return !deep && (bits == 8 || bits == 24);
    case N::DeepOrAbove8OrGrey: return deep || bits > 8 || greyPalette;
    case N::DeepOr8Or24: return deep || bits == 8 || bits == 24;
    case N::DeepOr24: return deep || bits == 24;
    case N::Only24: return bits == 24;
    case N::DeepOr24Selection: return (deep || bits == 24) && f.selection;
  }
  return false;
}

wxString EnhanceUndoName(const EnhanceCommand& command) {
  // The BM3D row holds the literal undo text, while the other rows hold a key to look up.
  return command.id == kCmdBm3d ? wxString(command.undoKey) : ui::UiText(command.undoKey);
}

// An id without a direct operation gives an empty function, which RunEnhanceCommand turns into a
// default outcome before it touches the image or the history.
EnhanceOperation DirectOperation(std::int32_t id) {
  switch (id) {
    case kCmdWiener: return [](image::PackedDib& i) { return quex_awf(i.data()); };
    case kCmdLaplacianSharpen: return [](image::PackedDib& i) { return quex_laplaciansharp(i.data()); };
    case kCmdDeinterlace: return [](image::PackedDib& i) { return quex_deinterlace(i.data()); };
    case kCmdAmsr: return [](image::PackedDib& i) { return quex_amsr(i.data()); };
    case kCmdDecolorization:
      return [](image::PackedDib& i) {
        std::int32_t result = kQuexFail;
        void* block = quex_decolor(i.data(), &result);
        // A missing block must not pass for success: a result of 0 or more would count as done in
        // RunEnhanceCommand, so it is replaced by kQuexFail.
        if (!block) return result < 0 ? result : kQuexFail;
        // The library's block becomes the view's image.
        i = image::PackedDib::Adopt(block, static_cast<std::size_t>(quex_dib_size(block)));
        return kQuexOk;
      };
    default: return {};
  }
}

EnhanceOutcome RunEnhanceCommand(CommandTarget& target, const EnhanceCommand& command, const EnhanceOperation& op) {
  if (!op) return {};
  switch (Accepts(command.accept, target.image)) {
    case Acceptance::RefusedSilently: return {EnhanceOutcome::RefusedSilently, 0};
    case Acceptance::RefusedWithMessage: return {EnhanceOutcome::RefusedWithMessage, 0};
    case Acceptance::Accepted: break;
  }
  // Comes after the accept check, so a refused command leaves the history alone, and before the
  // change, while the picture is still the original.
  KeepOriginalImage(target.undo, target.owner);
  std::int32_t result = 0;
  const StepOutcome step = ChangePicture(target.image, [&](image::PackedDib& picture) {
    result = op(picture);
    // Zero and positive results both count as success, and the value is passed on in the outcome.
    return result >= 0;
  });
  // ChangePicture running out of memory is told through the callback, with result 0, for which
  // ProcessingErrorKey has no text. An operation's own negative result takes the next branch and
  // keeps its code.
  if (step == StepOutcome::OutOfMemory) {
    if (target.outOfMemory) target.outOfMemory();
    return {EnhanceOutcome::Failed, 0};
  }
  if (step != StepOutcome::Done) return {EnhanceOutcome::Failed, result};
  target.undo.AddUndoEntry(target.owner, EnhanceUndoName(command), &target.image, undo::UndoEntryType::Image, 0);
  // Decolorization replaces the whole block instead of editing it, so the picture's layout may
  // differ; this is announced before the edit.
  if (command.id == kCmdDecolorization && target.layoutChanged) target.layoutChanged();
  if (target.edited) target.edited();
  return {EnhanceOutcome::Done, result};
}

EnhanceOutcome RunWhiteBalance(CommandTarget& target, AwbOnceFn awbOnce, float left, float top, float right,
                               float bottom) {
  // The dereference relies on the table holding a kCmdWhiteBalance row; removing that row would
  // break it.
  const EnhanceCommand& command = *FindEnhanceCommand(kCmdWhiteBalance);
  if (!awbOnce || Accepts(command.accept, target.image) != Acceptance::Accepted) return {};
  // Without a usable rectangle the command ends here, before the history is touched.
  const auto rect = CropRectFromSelection(left, top, right, bottom);
  if (!rect) return {};
  KeepOriginalImage(target.undo, target.owner);
  const image::BitmapInfoHeader h = target.image.Header();
  std::int32_t result = 0;
  const StepOutcome step = ChangePicture(target.image, [&](image::PackedDib& picture) {
    // These images have no palette: the rows start after the header.
    result = awbOnce(picture.data() + image::kInfoHeaderSize, h.biWidth, h.biHeight, rect->left, rect->top,
                     rect->right, rect->bottom, h.biBitCount / 3);
    // Only exactly 0 is success here, unlike the operations above, where positive results pass
    // too.
    return result == 0;
  });
  if (step == StepOutcome::OutOfMemory) {
    if (target.outOfMemory) target.outOfMemory();
    return {EnhanceOutcome::Failed, 0};
  }
  if (step != StepOutcome::Done) return {EnhanceOutcome::Failed, result};
  target.undo.AddUndoEntry(target.owner, EnhanceUndoName(command), &target.image, undo::UndoEntryType::Image, 0);
  if (target.edited) target.edited();
  return {EnhanceOutcome::Done, 0};
}

// Gives the text key for a failed result, or null when there is nothing to show. Failures other
// than lack of memory share one general text.
const char* ProcessingErrorKey(std::int32_t result) {
  // A filter the user stopped has nothing to report.
  if (result >= 0 || result == kQuexAborted) return nullptr;
  return result == kQuexOutOfMemory ? "ids_memory" : "ids_actionfailed";
}

}  // namespace lumavist::processing
