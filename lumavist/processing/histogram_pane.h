// The histogram pane: the counts of the active view's still picture as curves (one grey
// curve, or red, green and blue), or nothing when the view has no picture it can count.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/panel.h>

#include "processing/histogram_feed.h"
#include "processing/live_histogram.h"

namespace vondra {
class ICam;
}

class wxStaticText;

namespace lumavist::processing {

class CurvePanel;

class HistogramPaneWindow final : public wxPanel {
 public:
  HistogramPaneWindow(wxWindow* parent, int id);
  ~HistogramPaneWindow() override;
  // The counts a view hands over: 256 grey counters, or three blocks of 2^depth (red,
  // green, blue). Depth 0 clears the pane.
  void SetHistogramData(std::uint32_t depth, bool mono, const std::vector<std::uint32_t>& counts);
  void Clear() { SetHistogramData(0, true, {}); }
  // Kind 1 with a camera of the camera library: the pane shows that camera's live histograms
  // (registered with the camera while the pane is shown). Kind 0 with a camera: the
  // attachment ends and the camera stops sending; the last histogram stays. Anything else
  // ends the attachment without calling the camera and empties the pane.
  void AttachCamera(vondra::ICam* camera, std::int32_t kind);
  vondra::ICam* AttachedCamera() const { return camera_; }
  LiveHistogramBuffers& Live() { return live_; }
  // A message from the pipeline thread: a format to set (bits not 0), or a histogram ready.
  void LiveMessage(std::uint32_t bits, bool mono);
  const HistogramFeed& Shown() const { return shown_; }
  const CurvePanel& Curves() const { return *curves_; }

 private:
  void Draw(std::uint32_t depth, bool mono, const std::vector<std::uint32_t>& counts);

  HistogramFeed shown_;
  vondra::ICam* camera_ = nullptr;  // borrowed; the engine owns it
  LiveHistogramBuffers live_;
  CurvePanel* curves_ = nullptr;
  wxStaticText* caption_ = nullptr;
};

}  // namespace lumavist::processing
