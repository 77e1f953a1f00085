// A playback window: the live window of a video file with its seek bar (0..100), the play
// and pause button, a one-frame step and the speed (-4..4, each step doubling the rate).
#pragma once

#include <cstdint>

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "frames/video_frame.h"

namespace lumavist::frames {

class CPlaybackFrame final : public CVideoFrame {
 public:
  CPlaybackFrame(wxAuiMDIParentFrame* parent, AppContext& context, LiveFrameHost host);

  wxSlider* SeekBar() const { return seekBar_; }
  bool IsDraggingSeekBar() const { return dragging_; }
  // Moves the seek bar as a scroll does and the playback position with it.
  void Seek(SeekScroll scroll, std::int32_t thumb = 0);
  // One frame forward; pauses first when playing.
  bool StepFrame();
  bool SetSpeed(std::int32_t speed);
  std::int32_t Speed() const;
  // Timer 63: the seek bar follows the position unless it is being dragged.
  void FollowPosition();

 private:
  void OnSessionStarted() override;
  void OnPlaybackTimer() override { FollowPosition(); }
  void OnSeekScroll(wxScrollEvent& event);
  void UpdateSpeedText();

  wxSlider* seekBar_ = nullptr;
  wxButton* playPause_ = nullptr;
  wxButton* slower_ = nullptr;
  wxButton* faster_ = nullptr;
  wxStaticText* speedText_ = nullptr;
  bool dragging_ = false;
};

}  // namespace lumavist::frames
