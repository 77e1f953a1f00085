// The enhancement, denoise and white-balance commands of an image view as data (ids, menu
// texts, enable and accept rules, undo names) and the frame of the ones that run an
// operation directly: unlike the other image commands an image outside the accept rule
// may be refused with a message, and a failed operation reports its result code.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "image/packed_dib.h"
#include "processing/image_commands.h"

namespace lumavist::processing {

inline constexpr std::int32_t kCmdNonLocalMeans = 30263, kCmdBm3d = 31524, kCmdBilateral = 30264,
                              kCmdWiener = 31444, kCmdUnsharpMask = 31403, kCmdLaplacianSharpen = 31401,
                              kCmdHistogramEqualization = 31400, kCmdLocalColorCorrection = 30955, kCmdAmsr = 31445,
                              kCmdDeinterlace = 31449, kCmdEdgePreservingSmooth = 30781, kCmdDetailEnhance = 30782,
                              kCmdDecolorization = 31021, kCmdWhiteBalance = 31577;

// What an accept rule answers for an image.
enum class Acceptance { Accepted, RefusedSilently, RefusedWithMessage };
enum class EnhanceAccept { A, B, C, D, E };
// Enable rules of the update handlers (all also need Editable).
enum class EnhanceEnable {
  Grey8Or24,          // not deep colour, bit count 8 or 24
  DeepOrAbove8OrGrey, // deep colour, bit count above 8, or grey palette
  DeepOr8Or24,        // deep colour, or bit count 8 or 24
  DeepOr24,           // deep colour or bit count 24
  Only24,             // bit count 24
  DeepOr24Selection,  // deep colour or 24, and a selection
};

struct EnhanceCommand {
  std::int32_t id;
  const char* menuText;
  EnhanceEnable enable;
  EnhanceAccept accept;
  const char* undoKey;  // "BM3D" is used as it stands
  bool direct;          // runs an operation without a dialog
  bool microscopeOnly;
};

std::span<const EnhanceCommand> EnhanceCommandTable();
const EnhanceCommand* FindEnhanceCommand(std::int32_t id);
Acceptance Accepts(EnhanceAccept rule, const image::PackedDib& image);
// `facts` as for the image commands (editable, bit count, selection).
bool EnhanceEnabled(const EnhanceCommand& command, const ImageFacts& facts, bool greyPalette);
// The undo name: the translated key, or "BM3D" untranslated.
wxString EnhanceUndoName(const EnhanceCommand& command);

// What a run came to: done (one undo entry), refused (with or without the message), or
// the operation failed with `result` (nothing recorded).
struct EnhanceOutcome {
  enum Kind { Done, RefusedSilently, RefusedWithMessage, Failed, NotRun } kind = NotRun;
  std::int32_t result = 0;
};

// The HRESULT-style operation of a direct command, on the image in place; empty for a
// command that needs a dialog.
using EnhanceOperation = std::function<std::int32_t(image::PackedDib&)>;
EnhanceOperation DirectOperation(std::int32_t id);

// The frame: accept rule, KeepOriginalImage, the operation, one undo entry and `edited`
// (Decolorization: `layoutChanged` then `edited`, the image replaced by the operation).
EnhanceOutcome RunEnhanceCommand(CommandTarget& target, const EnhanceCommand& command, const EnhanceOperation& op);

// The camera library's one-shot white balance: (first pixel row, width, height, left,
// top, right, bottom, bits per sample); 0 when it balanced the pixels.
using AwbOnceFn = std::int32_t (*)(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t);
// White Balance on the selection (left, top, right, bottom in image pixels, converted as
// for Crop). Done when the library returned 0; NotRun without the entry point, for an
// empty rectangle or an image outside the rule; Failed with the library's other result.
EnhanceOutcome RunWhiteBalance(CommandTarget& target, AwbOnceFn awbOnce, float left, float top, float right,
                               float bottom);

// The text key of a failed result: "ids_memory" for E_OUTOFMEMORY, "ids_actionfailed"
// for any other negative result, none otherwise (nor for a filter the user stopped).
const char* ProcessingErrorKey(std::int32_t result);

}  // namespace lumavist::processing
