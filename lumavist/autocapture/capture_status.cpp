/*
 * Composes the capture pane's text and picks the folder its double click opens, working only from
 * the facts passed in. Both choices test the activities in a fixed order and return at the first
 * that applies, with the time-lapse ahead of batch and plain recordings and the device name or
 * camera kind last. Batch and plain recordings share one text formatter.
 */
#include "autocapture/capture_status.h"

#include <algorithm>

#include <wx/filename.h>

#include "ui/ui_text.h"

namespace lumavist::autocapture {

CaptureStatusWords CaptureStatusWordsFromTranslation() {
  // The order must follow the fields of CaptureStatusWords: all are strings, so a swapped pair
  // would still compile.
  return {ui::UiText("ids_autocapture"), ui::UiText("ids_discard"), ui::UiText("ids_file"),
          ui::UiText("ids_free"),        ui::UiText("ids_bgfile"),  ui::UiText("ids_record"),
          ui::UiText("ids_batchrecord"), ui::UiText("ids_time"),    ui::UiText("ids_frame")};
}

namespace {

unsigned H(std::uint32_t s) { return s / 3600; }
unsigned M(std::uint32_t s) { return (s / 60) % 60; }
unsigned Mins(std::uint32_t s) { return s / 60; }  // minutes of a time below an hour
unsigned S(std::uint32_t s) { return s % 60; }

wxString TimePart(const RecordingFacts& r) {
  const std::uint32_t e = r.elapsed, t = r.timeLimit;
  if (t > 0) {
    // The longer of the two times sets the form of both: 75 s of 3600 s gives 00:01:15/01:00:00.
    if (e >= 3600 || t >= 3600)
      return wxString::Format("%02u:%02u:%02u/%02u:%02u:%02u", H(e), M(e), S(e), H(t), M(t), S(t));
    if (e > 59 || t > 59) return wxString::Format("%02u:%02u/%02u:%02u", Mins(e), S(e), Mins(t), S(t));
    return wxString::Format("%02u/%02u", e, t);
  }
  // Without a limit minutes are shown from the start, so 5 s reads 00:05.
  if (e < 3600) return wxString::Format("%02u:%02u", Mins(e), S(e));
  return wxString::Format("%02u:%02u:%02u", H(e), M(e), S(e));
}

wxString Path(const wxString& file) { return wxFileName(file).GetPath(); }

}  // namespace

wxString RecordingStatusText(const RecordingFacts& r, const CaptureStatusWords& w,
                             std::optional<std::pair<std::uint32_t, std::uint32_t>> batch) {
  wxString text = w.record + ": ";
  // With two recordings done out of five, the running one reads 3/5.
  if (batch) text = wxString::Format("%s: %u/%u; ", w.batchRecord, batch->first + 1, batch->second);
  text += w.time + "=" + TimePart(r) + "; ";
  // Without limits the frame part waits for the first frame (a batch always shows it).
  const bool frames = r.timeLimit > 0 || r.frameLimit > 0 || r.frames > 0 || batch.has_value();
  if (frames) {
    text += w.frame + "=";
    text += r.frameLimit > 0 ? wxString::Format("%u/%u", r.frames, r.frameLimit) : wxString::Format("%u", r.frames);
    text += "; ";
  }
  text += wxString::Format("%s=%.1fM; %s=%.1fG", w.file, r.fileMiB, w.free, r.freeGiB);
  return text;
}

CaptureStatus ComposeCaptureStatus(const CaptureStatusFacts& f, const CaptureStatusWords& w) {
  CaptureStatus out;
  if (f.timeLapse) {
    const TimeLapseFacts& t = *f.timeLapse;
    // Subtracting in 64 bits cannot overflow, and a remainder above the count shows as 0. A count
    // of 100 with 97 remaining gives 3.
    const auto done = static_cast<unsigned>(std::max<std::int64_t>(0, std::int64_t{t.count} - t.remaining));
    const auto dropped = static_cast<unsigned>(std::max(0, t.dropped));
    if (t.count == kNoLimit)
      out.text = wxString::Format("%s: %u; %s: %u", w.autoCapture, done, w.discard, dropped);
    else
      out.text = wxString::Format("%s: %u/%u; %s: %u", w.autoCapture, done, static_cast<unsigned>(t.count), w.discard,
                                  dropped);
    // Free space appears only together with a readable file size.
    if (t.avi && t.pathSet && t.aviWriterOpen && t.fileMiB)
      out.text += wxString::Format("; %s: %.1fM; %s: %.1fG", w.file, *t.fileMiB, w.free, t.freeGiB);
    if (f.pendingSaves > 0) out.text += wxString::Format("; %s: %u", w.background, f.pendingSaves);
    out.tip = out.text;
    return out;
  }
  if (f.astronomy && f.batch) {
    const BatchRecordFacts& b = *f.batch;
    // Needs the recording's own facts as well; without them the pause form below is used.
    if (b.recording && f.recording) {
      out.text = RecordingStatusText(*f.recording, w, std::pair{b.index, b.count});
    } else {
      // The time since the last recording is capped at the pause, so 42 s into a 30 s pause reads
      // 30/30. The index stays unshifted here, as no recording is under way in the text.
      const std::uint32_t e = std::min(b.pause, b.sincePause), p = b.pause;
      if (p < 60)
        out.text = wxString::Format("%s: %u/%u; %s=%02u/%02u; %s=%.1fG", w.batchRecord, b.index, b.count, w.time, e, p,
                                    w.free, b.freeGiB);
      else
        out.text = wxString::Format("%s: %u/%u; %s=%02u:%02u/%02u:%02u; %s=%.1fG", w.batchRecord, b.index, b.count,
                                    w.time, Mins(e), S(e), Mins(p), S(p), w.free, b.freeGiB);
    }
    out.tip = out.text;
    return out;
  }
  if (f.recording) {
    out.text = RecordingStatusText(*f.recording, w);
    out.tip = out.text;
    return out;
  }
  if (f.aviFinishing) {
    if (!f.aviFinishing->fileMiB) {
      // The text stays empty in this case, so the caller must look at keep before using it.
      out.keep = true;
      return out;
    }
    out.text = wxString::Format("%s: %.1fM; %s: %.1fG", w.file, *f.aviFinishing->fileMiB, w.free, f.aviFinishing->freeGiB);
    if (f.pendingSaves > 0) out.text += wxString::Format("; %s: %u", w.background, f.pendingSaves);
    return out;
  }
  // The age test is strict: at exactly 10000 ms the text gives way to background saves or the
  // device name.
  if (!f.quickSaveText.empty() && f.quickSaveAgeMs < kQuickSaveShownMs)
    out.text = f.quickSaveText;
  else if (f.pendingSaves > 0)
    out.text = wxString::Format("%s: %u", w.background, f.pendingSaves);
  else
    out.text = f.deviceName;
  return out;
}

CaptureFolderChoice ChooseCaptureFolder(const CaptureFolderFacts& f) {
  using A = CaptureFolderChoice::Action;
  // An empty folder becomes Nothing, so OpenFolder results from here carry a path.
  const auto open = [](const wxString& folder) {
    return folder.empty() ? CaptureFolderChoice{} : CaptureFolderChoice{A::OpenFolder, folder};
  };
  if (f.timeLapseRunning) {
    if (f.timeLapsePath.empty()) return {};
    // The AVI path names a file, so its parent folder is opened.
    return open(f.timeLapseAvi ? Path(f.timeLapsePath) : f.dateSubfolder);
  }
  if (f.astronomy && f.batchRecording) return open(f.recordFolder);
  // A recording without a file name ends the search here instead of falling through to the quick
  // save.
  if (f.recording) return f.recordingFile.empty() ? CaptureFolderChoice{} : open(Path(f.recordingFile));
  // The same time window as the pane's text, so the double click follows the quick save while it
  // can be shown.
  if (f.quickSaveAgeMs < kQuickSaveShownMs && !f.quickSaveText.empty() && !f.quickSaveFolder.empty())
    return open(f.quickSaveFolder);
  switch (f.cameraKind) {
    case 1:
      return {A::Diagnose, {}};
    case 3:
      return {A::CameraCommand, {}};
    case 4:
      return f.videoFile.empty() ? CaptureFolderChoice{} : open(Path(f.videoFile));
    default:
      return {};
  }
}

}  // namespace lumavist::autocapture
