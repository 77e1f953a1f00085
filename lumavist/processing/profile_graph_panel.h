// The line profile's graph window: axes with arrow heads, dotted grid lines with their
// labels, the red, green, blue and grey curves of the visible ranges and the statistics
// line; the left button pans, the wheel scrolls the values. Copies render the graph off
// screen rather than reading the screen.
#pragma once

#include <wx/panel.h>

#include "image/packed_dib.h"
#include "processing/profile_graph.h"

namespace lumavist::processing {

class ProfileGraphPanel : public wxPanel {
 public:
  ProfileGraphPanel(wxWindow* parent, const wxSize& size, bool showStatistics);
  const ProfileGraphModel& Model() const { return model_; }
  // New samples (true when the ranges were reset), redrawn.
  bool SetSamples(const std::vector<ProfileSample>& samples, std::int32_t maximum, std::uint64_t tag);
  void ZoomIn(bool horizontal);
  void ZoomOut(bool horizontal);
  void ResetZoom();
  bool ShowStatistics() const { return showStatistics_; }
  void SetShowStatistics(bool show);
  wxColour BackColour() const { return back_; }
  void SetBackColour(const wxColour& colour);
  // The graph as shown, drawn into a bitmap of the client size; as a 24-bit image.
  wxBitmap RenderBitmap() const;
  image::PackedDib CreateImage() const;
  // The gestures in client coordinates, as the mouse handlers run them.
  void PressAt(int x, int y);
  void DragTo(int x, int y);
  void ReleaseAt(int x, int y);
  void WheelBy(int delta);
  // Runs after every change of the visible ranges (the zoom buttons follow them).
  void OnRangesChanged(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  void Relayout();
  void Changed();
  void Render(wxDC& dc) const;
  wxPoint Clamped(int x, int y) const;

  ProfileGraphModel model_;
  bool showStatistics_ = false;
  wxColour back_ = *wxWHITE;
  wxFont font_;
  int lineHeight_ = 0, labelWidth_ = 0;
  bool dragging_ = false;
  wxPoint anchor_;
  std::function<void()> changed_;
};

}  // namespace lumavist::processing
