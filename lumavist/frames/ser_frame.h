// A SER window: one SER sequence shown a frame at a time, with the seek bar under the
// view and the Next Frame and Previous Frame commands. The file stays open (and locked
// against other openers of this program) while the window shows it. Each step posts the
// position (message 1930: index, count) to the main frame for its status bar.
#pragma once

#include <memory>

#include <wx/slider.h>

#include "frames/child_frame.h"
#include "image/ser_file.h"

namespace lumavist::view {
class ImagePage;
}

namespace lumavist::frames {

class CSerFrame : public CChildFrame {
 public:
  CSerFrame(wxAuiMDIParentFrame* parent, AppContext& context);
  ~CSerFrame() override;

  // Opens a SER file (as message 1125 does); false when the file cannot be opened, after
  // the warning box (the window then closes).
  bool OpenFile(const wxString& path);
  // Shows the frame the reader's mode selects (image::kSerFirst, kSerNext, kSerPrevious,
  // or ~index); false when nothing could be read (the view keeps its picture).
  bool ShowFrame(std::int32_t mode);
  void StepNext() { ShowFrame(image::kSerNext); }
  void StepPrevious() { ShowFrame(image::kSerPrevious); }

  // Delete: asks, then removes the current frame from the file and shows the frame after it;
  // false when nothing was removed.
  bool DeleteCurrentFrame();
  std::int32_t FrameIndex() const { return ser_.index; }
  std::int32_t FrameCount() const { return ser_.IsOpen() ? ser_.header.frameCount : 0; }
  wxSlider* SeekBar() const { return seekBar_; }
  // The seek bar offers positions 1 to `count` and is shown (only once a file is open).
  void SetSeekRange(std::int32_t count);
  view::ImagePage* Page() const { return page_; }

 private:
  class Target;
  void BindCommands();
  void AfterStep();
  AppContext& context_;
  image::SerFile ser_;
  view::ImagePage* page_ = nullptr;
  wxSlider* seekBar_ = nullptr;
  std::unique_ptr<Target> target_;
};

}  // namespace lumavist::frames
