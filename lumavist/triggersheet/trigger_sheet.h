// The trigger options sheet of a live camera-library camera that takes triggers: the output
// of triggered pictures and, on a model with I/O lines, the line settings. It remembers the
// page last applied ("IoControl"/"Page").
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wx/propdlg.h>

#include "capture/trigger_sequence.h"
#include "triggersheet/advanced_page.h"
#include "triggersheet/sequence_page.h"

namespace lumavist {
struct AppContext;
}
namespace vondra {
class ICam;
}

namespace lumavist::triggersheet {

class COutputPage;
class CIoControlPage;
class CSequencePage;
class CIoAdvancedPage;

struct TriggerSheetSetup {
  AppContext* context = nullptr;     // required
  vondra::ICam* camera = nullptr;    // the live window's camera
  std::uint32_t ioLineCount = 0;     // of the camera's model; 0: no I/O page
  std::int32_t captureFormat = 0;    // the camera pane's: 0 RGB24, 1 RAW, 2 RGB48
  // The output settings changed: the live window's trigger capture takes them.
  std::function<void()> outputChanged;
  // The live session's trigger sequence (required), whether the camera has a sequencer, the
  // model's display name, and the trigger group told the step count after Apply.
  capture::LiveTriggerSequence* sequence = nullptr;
  bool sequencerSupported = false;
  wxString modelName;
  std::function<void(std::uint32_t)> showSequenceCount;
  SequenceCellEditors editors;  // empty: the dialogs
  // The Advanced page, shown when the camera offers one of its settings.
  AdvancedPageSetup advanced;
};

class CTriggerSheet final : public wxPropertySheetDialog {
 public:
  CTriggerSheet(wxWindow* parent, TriggerSheetSetup setup);

  COutputPage* Output() const { return output_; }
  CIoControlPage* IoPage() const { return io_; }
  CSequencePage* SequencePage() const { return sequence_; }
  CIoAdvancedPage* AdvancedPage() const { return advanced_; }
  std::size_t PageCount() const;
  int CurrentPage() const;
  void GoToPage(int index);
  // Apply and OK: every page shown so far applies in order; false keeps the sheet open on the
  // page that refused. Then the page shown is remembered.
  bool ApplyPages();

 private:
  TriggerSheetSetup setup_;
  COutputPage* output_ = nullptr;
  CIoControlPage* io_ = nullptr;
  CSequencePage* sequence_ = nullptr;
  CIoAdvancedPage* advanced_ = nullptr;
  std::vector<bool> shown_;
};

// The first page the sheet shows: the stored "IoControl"/"Page", within 0..1 and the pages there are.
int TriggerSheetStartPage(std::int32_t stored, std::size_t pageCount);

// Runs the sheet modally; the pages have written what must survive.
void ShowTriggerSheet(wxWindow* parent, TriggerSheetSetup setup);

}  // namespace lumavist::triggersheet
