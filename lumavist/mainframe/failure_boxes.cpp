/*
 * Turns numeric failure results into the text and kind of a message box, without showing anything.
 * Both builders are pure functions of their arguments: wording comes from the lookup callbacks,
 * and an empty optional tells the caller there is no box to show. A live failure joins up to two
 * texts and appends the code and source name, while a job failure maps each result to one text.
 */
#include "mainframe/failure_boxes.h"

#include "ui/error_boxes.h"

namespace lumavist::mainframe {
namespace {
// Pads to eight lowercase digits, so 0x17 becomes "0x00000017" and codes in the boxes have one
// width.
wxString Hex(std::uint32_t code) { return wxString::Format("0x%08x", code); }
// The engine's result when FFmpeg's libraries cannot be loaded.
constexpr std::uint32_t kModuleMissing = 0x8007007E;
}  // namespace

std::optional<FailureBox> LiveFailureBox(const LiveCaptureFailure& f, const TextLookup& text,
                                         const SystemTextLookup& systemText) {
  wxString system, sentence;
  // This test precedes the file and camera cases, so a module message wins for both. With an empty
  // message the result falls through to the ordinary switches.
  if (f.result == kModuleMissing && !f.moduleError.empty()) {
    sentence = f.moduleError;
  } else if (f.isFile) {
    switch (f.result) {
      case 0x80040216: sentence = text("ids_filenofound"); break;
      case 0x8004022F:
      case 0x80040240:
      case 0x80040265: sentence = text("ids_videofileformat"); break;
      case 0x80040231: sentence = text("ids_videofileempty"); break;
      default: sentence = text("ids_videofilestartfail"); break;
    }
  } else {
    switch (f.result) {
      case 0x80070017: system = systemText(f.result); sentence = text("ids_ecrc"); break;
      case 0x800700AA: system = systemText(f.result); sentence = text("ids_ebusy"); break;
      case 0x80072743: sentence = text("ids_unreach"); break;
      // An unlisted camera result relies on the system text alone; if that is empty too, the
      // function returns no box.
      default: system = systemText(f.result); break;
    }
  }
  wxString body;
  if (!system.empty() && !sentence.empty()) body = system + sentence;
  else if (!system.empty()) body = system;
  else if (!sentence.empty()) body = sentence;
  else return std::nullopt;
  // The system text ends with a line break, so a sentence after it starts a new line.
  return FailureBox{body + "\n" + Hex(f.result) + "\n" + f.name, BoxKind::Warning};
}

std::optional<FailureBox> JobFailureBox(std::int32_t result, const wxString& detail, const TextLookup& text) {
  // Zero and positive results end here, so the default case below sees only negative results
  // without a text of their own.
  if (result >= 0) return std::nullopt;
  switch (result) {
    case -11:
      return FailureBox{ui::FormatChecked(text("ids_maxedf"), "At most %d images can be stacked.", kMaxEdfImages),
                        BoxKind::Plain};
    case -10: return FailureBox{text("ids_watermarkdlg24bit"), BoxKind::Information};
    case -9:
      return FailureBox{
          ui::FormatChecked(text("ids_imagesizenotsame"), "The image size is not the same: %s", detail),
          BoxKind::Plain};
    case -8: return FailureBox{text("ids_erropenfile") + ": " + detail, BoxKind::Information};
    // A registration without its module: the engine's sentence names the module.
    case -12:
      return FailureBox{detail.empty() ? text("ids_errgeneric") : detail, BoxKind::Warning};
    case -4: return FailureBox{text("ids_actioncanceld"), BoxKind::Warning};
    case -3: return FailureBox{text("ids_memory"), BoxKind::Warning};
    default: return FailureBox{text("ids_errgeneric"), BoxKind::Warning};
  }
}

}  // namespace lumavist::mainframe
