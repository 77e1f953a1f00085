// What the user reads in the main status bar: every pane that holds a text lies inside the
// bar and shows all of its text beside its icon.
#pragma once

#include <gtest/gtest.h>

#include "mainframe/status_bar.h"

namespace lumavist::mainframe {

inline void ExpectStatusTextsFit(const CMFCStatusBarMoreClick& bar) {
  const wxRect client(wxPoint(0, 0), bar.GetClientSize());
  int shown = 0;
  for (const StatusPaneSpec& pane : bar.Panes()) {
    const wxString text = bar.PaneText(pane.id);
    if (text.empty()) continue;
    ++shown;
    const wxRect room = bar.PaneTextRect(pane.id);
    EXPECT_TRUE(client.Contains(room)) << pane.id << " \"" << text << "\" lies outside the bar";
    // Drawn 2 pixels in, cut at the pane's edge.
    EXPECT_LE(bar.TextWidth(text) + 2, room.width) << pane.id << " \"" << text << "\" is cut";
  }
  EXPECT_GT(shown, 0);
}

}  // namespace lumavist::mainframe
