/*
 * Builds a plain-text status report as a list of lines, indenting those that detail the line
 * before them. It goes from the general to the particular: the engine's start settings, the
 * devices found, then one session's picture, corrections, overlays and last broadcast. The report
 * ends early when the engine is not started or no session is given, so its length varies. Values
 * are read through separate calls, so a session that changes meanwhile can give lines from
 * slightly different moments.
 */
#include "diagnose/report.h"

#include <cmath>
#include <cstdio>

#include "api/sources.h"
#include "core/session.h"
#include "platform/utf16.h"
#include "ravek/engine_start.h"

namespace ravek {
namespace {

// Unlisted values fall to "unknown", so the result is never null and can be joined to a
// std::string.
const char* KindName(std::int32_t kind) {
  switch (kind) {
    case RAVEK_KIND_CAMERA_LIBRARY: return "camera library";
    case RAVEK_KIND_NETWORK_CAMERA: return "network camera";
    case RAVEK_KIND_UVC: return "video device";
    case RAVEK_KIND_VIDEO_FILE: return "video file";
    case RAVEK_KIND_BROADCAST: return "broadcast";
    case RAVEK_KIND_NETWORK_STREAM: return "network stream";
    default: return "unknown";
  }
}

const char* StateName(std::int32_t state) {
  switch (state) {
    case RAVEK_STATE_IDLE: return "idle";
    case RAVEK_STATE_RUNNING: return "running";
    case RAVEK_STATE_FROZEN: return "frozen";
    case RAVEK_STATE_FILE_ENDED: return "at the end of the file";
    default: return "unknown";
  }
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

// Cuts the result at 255 characters, so text of open length, such as device names and URLs, is
// joined as std::string instead. The arguments reach snprintf unconverted, so each must match its
// format specifier exactly.
std::string Format(const char* format, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Both sides must be positive: the 0 by 0 that a source without stills returns by default reads
// "none".
std::string SizeText(const ravek::Size& s) {
  return s.width > 0 && s.height > 0 ? Format("%d x %d", s.width, s.height) : std::string("none");
}

}  // namespace

// The session may be null. Its source is queried directly here, and sources expect their calls on
// the user-interface thread.
std::vector<std::string> DiagnosticReport(Session* session) {
  std::vector<std::string> out;
  auto start = CurrentStart();
  if (!start) {
    out.push_back("Engine: not started");
    return out;
  }
  out.push_back("Engine: started");
  out.push_back("Camera library: " + (start->cameraLibrary.empty() ? std::string("none")
                                                                    : platform::Utf16ToUtf8(start->cameraLibrary)));
  out.push_back(Format("Looks for: video devices %s, network cameras %s, GigE cameras %s", OnOff(start->uvc),
                       OnOff(start->networkCameras), OnOff(start->gige)));

  const auto devices = ListDevices();
  out.push_back(Format("Devices: %zu", devices.size()));
  for (const auto& d : devices)
    out.push_back("  " + std::string(KindName(d.kind)) + ": " + platform::Utf16ToUtf8(d.name) + " (" +
                  platform::Utf16ToUtf8(d.id) + ")");

  if (!session) return out;
  out.push_back(std::string("Session: ") + KindName(session->kind()) + ", " + StateName(session->State()));
  out.push_back("Picture: " + SizeText(session->source().VideoSize()) + ", still: " + SizeText(session->source().StillSize()));
  const Session::Counters c = session->counters();
  // Rounding to whole tenths before splitting carries into the integer part: 29.97 becomes 300 and
  // prints as 30.0.
  const auto tenths = static_cast<unsigned long long>(std::llround(c.rate * 10));
  out.push_back(Format("Frames shown: %llu, held while frozen: %llu, rate: %llu.%llu fps",
                       static_cast<unsigned long long>(c.shown), static_cast<unsigned long long>(c.droppedFrozen),
                       tenths / 10, tenths % 10));
  out.push_back(Format("Dark field: %s%s, flat field: %s%s", OnOff(session->CorrectionOn(Session::FieldKind::Dark)),
                       session->HasCorrection(Session::FieldKind::Dark) ? "" : " (none taken)",
                       OnOff(session->CorrectionOn(Session::FieldKind::Flat)),
                       session->HasCorrection(Session::FieldKind::Flat) ? "" : " (none taken)"));
  const OverlayState o = session->Overlay();
  out.push_back(Format("Overlays: marker %s, text %s, watermark %s", OnOff(o.geo.has_value()), OnOff(o.text.has_value()),
                       OnOff(o.water != nullptr)));
  out.push_back(std::string("Device controls: ") + (session->source().Controls() ? "yes" : "none"));
  // An ended broadcast is still reported, with its final counts; the shared pointer keeps it alive
  // while it is read.
  if (const auto cast = session->LastBroadcast()) {
    const broadcast::BroadcastServer::Counts b = cast->counts();
    const std::string codec = cast->Codec();
    out.push_back(std::string("Broadcast: ")
                      .append(cast->Running() ? cast->Url() : std::string("ended"))
                      .append(", ")
                      .append(codec.empty() ? std::string("no player yet") : codec));
    // Seven 20-digit counts plus the fixed text come to 232 characters, which fits Format's
    // buffer; a further count needs that sum redone.
    out.push_back(Format("  pictures offered: %llu, encoded: %llu, skipped: %llu; players now: %llu, served: %llu, "
                         "cut off: %llu; bytes sent: %llu",
                         static_cast<unsigned long long>(b.offered), static_cast<unsigned long long>(b.encoded),
                         static_cast<unsigned long long>(b.skipped), static_cast<unsigned long long>(b.playersNow),
                         static_cast<unsigned long long>(b.playersServed),
                         static_cast<unsigned long long>(b.playersDropped), static_cast<unsigned long long>(b.bytesSent)));
  }
  return out;
}

}  // namespace ravek
