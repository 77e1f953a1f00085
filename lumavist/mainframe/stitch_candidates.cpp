/*
 * Picks the image views out of the open views and reduces them to the images that can be combined.
 * StitchCandidates gathers facts per view, lets compose::SelectCandidates choose by index, and
 * maps the indices back to names and images.
 */
#include "mainframe/stitch_candidates.h"

#include "context/app_context.h"
#include "frames/child_frame.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

std::vector<const view::ImageViewWindow*> OpenImageViews(const AppContext& context) {
  std::vector<const view::ImageViewWindow*> out;
  for (const view::ScopeView* v : context.view.views.All())
    if (const auto* window = dynamic_cast<const view::ImageViewWindow*>(v)) out.push_back(window);
  return out;
}

OpenCandidates StitchCandidates(const std::vector<const view::ImageViewWindow*>& views) {
  std::vector<compose::ViewFacts> facts;
  for (const view::ImageViewWindow* window : views) {
    compose::ViewFacts f;
    if (window && !window->IsLiveKind() && window->HasImage()) {
      // Only the address is taken, so the view must keep its image while the facts are used.
      f.image = &window->Image();
      f.resolution = window->Resolution();
      for (const wxWindow* w = window; w; w = w->GetParent())
        if (const auto* frame = dynamic_cast<const frames::CImageFrame*>(w)) {
          f.captured = frame->IsTemporary();
          break;
        }
    }
    // Added even for an unusable view, with default facts, so that facts[i] keeps describing
    // views[i] for the chosen indices.
    facts.push_back(f);
  }
  const compose::Candidates chosen = compose::SelectCandidates(facts);
  OpenCandidates out;
  out.captured = chosen.captured;
  out.resolution = chosen.resolution;
  for (const std::size_t i : chosen.views)
    out.entries.push_back({views[i]->DisplayName().utf8_string(), facts[i].image, facts[i].resolution});
  return out;
}

}  // namespace lumavist::mainframe
