// The capture pane of the status bar: what the live window is doing with files (a
// time-lapse, a batch recording, a recording, an AVI file still being written, the last
// quick save, background saves) or else its device name; and the folder a double click on
// the pane opens. Plain functions over the facts read on each status tick.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <wx/string.h>

#include "autocapture/time_lapse_options.h"

namespace lumavist::autocapture {

// The translated texts the pane is built from.
struct CaptureStatusWords {
  wxString autoCapture;  // "ids_autocapture"
  wxString discard;      // "ids_discard"
  wxString file;         // "ids_file"
  wxString free;         // "ids_free"
  wxString background;   // "ids_bgfile"
  wxString record;       // "ids_record"
  wxString batchRecord;  // "ids_batchrecord"
  wxString time;         // "ids_time"
  wxString frame;        // "ids_frame"
};
CaptureStatusWords CaptureStatusWordsFromTranslation();

struct TimeLapseFacts {
  std::int32_t count = 0;  // kNoLimit: no total shown
  std::int32_t remaining = 0;
  std::int32_t dropped = 0;
  bool avi = false;
  bool pathSet = false;
  bool aviWriterOpen = false;
  std::optional<double> fileMiB;  // the AVI file's size, when it can be read
  double freeGiB = 0;
};

struct RecordingFacts {
  std::uint32_t elapsed = 0;     // seconds
  std::uint32_t timeLimit = 0;   // seconds, 0 none
  std::uint32_t frameLimit = 0;  // 0 none
  std::uint32_t frames = 0;
  double fileMiB = 0;
  double freeGiB = 0;
};

struct BatchRecordFacts {
  std::uint32_t index = 0;  // recordings done
  std::uint32_t count = 0;
  bool recording = false;   // a recording of the batch is under way (`recording` below)
  std::uint32_t pause = 0;  // seconds between recordings
  std::uint32_t sincePause = 0;
  double freeGiB = 0;
};

struct AviFinishingFacts {
  std::optional<double> fileMiB;  // nothing: the size cannot be read, the pane keeps its text
  double freeGiB = 0;
};

struct CaptureStatusFacts {
  bool astronomy = false;
  std::optional<TimeLapseFacts> timeLapse;      // a run is on
  std::optional<BatchRecordFacts> batch;        // a batch recording is active
  std::optional<RecordingFacts> recording;      // the engine records
  std::optional<AviFinishingFacts> aviFinishing;  // a run ended, its writer still has the file
  std::uint32_t pendingSaves = 0;               // save jobs and AVI frames waiting
  wxString quickSaveText;
  std::uint32_t quickSaveAgeMs = 0;
  wxString deviceName;
};

// The quick save's text stays this long.
inline constexpr std::uint32_t kQuickSaveShownMs = 10000;

struct CaptureStatus {
  wxString text;
  wxString tip;     // empty: no tip
  bool keep = false;  // leave the pane as it is
};
CaptureStatus ComposeCaptureStatus(const CaptureStatusFacts& facts, const CaptureStatusWords& words);

// The recording text; `batch` gives the "index/count" form (index + 1 shown).
wxString RecordingStatusText(const RecordingFacts& r, const CaptureStatusWords& w,
                             std::optional<std::pair<std::uint32_t, std::uint32_t>> batch = std::nullopt);

// Which folder the pane's double click opens.
struct CaptureFolderFacts {
  bool astronomy = false;
  bool timeLapseRunning = false;
  bool timeLapseAvi = false;
  wxString timeLapsePath;      // the AVI file or the picture folder
  wxString dateSubfolder;      // the picture folder with its date sub-folder, when not AVI
  bool batchRecording = false;
  wxString recordFolder;
  bool recording = false;
  wxString recordingFile;
  wxString quickSaveText;
  wxString quickSaveFolder;
  std::uint32_t quickSaveAgeMs = 0;
  std::int32_t cameraKind = 0;
  wxString videoFile;
};
struct CaptureFolderChoice {
  enum class Action { Nothing, OpenFolder, Diagnose, CameraCommand };
  Action action = Action::Nothing;
  wxString folder;
  bool operator==(const CaptureFolderChoice&) const = default;
};
CaptureFolderChoice ChooseCaptureFolder(const CaptureFolderFacts& facts);

}  // namespace lumavist::autocapture
