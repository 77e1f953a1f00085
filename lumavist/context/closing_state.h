// What the closing code keeps for the whole run.
#pragma once

#include "viewstate/prompt_save_view.h"

namespace lumavist::closing {

struct ClosingState {
  // The save prompt's answer that every view's close check reads; None between closings.
  view::SaveAnswer promptSaveAnswer = view::SaveAnswer::None;
  // The end-of-run steps ran (they run once, however the program ends).
  bool exitDone = false;
  // Set when the main frame starts closing and kept to the end of the run, even when the
  // closing is then cancelled: only from then on is a customised main tool bar stored.
  bool suppressBarState = false;
  // True while the main window's close walks over the document windows.
  bool closingMainWindow = false;
};

}  // namespace lumavist::closing
