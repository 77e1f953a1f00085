// The main frame's status bar (CMFCStatusBarMoreClick): panes by id with an icon each,
// a progress bar drawn under the pane text, double-clicks on a pane posted to the frame
// as the pane's command, and right-clicks posted as message 1324 with the pane and point.
#pragma once

#include <map>
#include <vector>

#include <wx/bmpbndl.h>
#include <wx/statusbr.h>

#include "mainframe/status_layout.h"
#include "platform/message_sink.h"

namespace lumavist::mainframe {

class CMFCStatusBarMoreClick : public wxStatusBar {
 public:
  CMFCStatusBarMoreClick(wxWindow* parent, wxWindowID id);

  // Replaces the panes. Texts are kept by pane id, except where the layout clears them or
  // sets its own; `translate` gives the texts of the layout's keys.
  void SetPanes(const std::vector<StatusPaneSpec>& panes, const std::function<wxString(const char*)>& translate);
  const std::vector<StatusPaneSpec>& Panes() const { return panes_; }
  int PaneIndex(int id) const;
  bool HasPane(int id) const { return PaneIndex(id) >= 0; }

  void SetPaneText(int id, const wxString& text);
  wxString PaneText(int id) const;
  // An invalid bundle takes the pane's icon away.
  void SetPaneIcon(int id, const wxBitmapBundle& icon);
  bool HasPaneIcon(int id) const;
  // The pane's progress bar; its text becomes the pane text.
  void SetPaneProgress(int id, const ProgressPane& progress);
  const ProgressPane* PaneProgress(int id) const;

  // The pane under a point of the bar, or 0.
  int PaneIdAt(const wxPoint& point) const;
  // Where 1324 goes (the frame's message target).
  void SetOwnerTarget(platform::HWND owner) { owner_ = owner; }

  // Width of a text in the bar's font.
  int TextWidth(const wxString& text) const;
  // Where a pane's text is drawn (its field after its icon, before the size grip), in the
  // bar's client pixels; empty for a pane the layout lacks. The text starts 2 pixels in
  // and is cut at the edge.
  wxRect PaneTextRect(int id) const;

 protected:
  void DrawFieldText(wxDC& dc, const wxRect& rect, int i, int textHeight) override;

 private:
  // A stretching pane takes the room the others leave, but never less than its width, and
  // no pane is narrower than its text. In a window too narrow for all of them the panes
  // give up the room their texts do not need: the stretching pane first, then the others
  // from the right.
  void ApplyWidths();
  // The width a pane needs to show its text (its icon alone when it has none).
  int NeededWidth(int index) const;
  // The pixels a pane's icon takes from its field (0 without one).
  int IconRoom(int id) const;
  void OnLeftDoubleClick(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void RefreshPane(int id);

  std::vector<StatusPaneSpec> panes_;
  std::map<int, wxString> texts_;
  std::map<int, wxBitmapBundle> icons_;
  std::map<int, ProgressPane> progress_;
  platform::HWND owner_ = nullptr;
};

}  // namespace lumavist::mainframe
