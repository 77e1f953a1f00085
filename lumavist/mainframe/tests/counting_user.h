// The microscope edition's frame for window tests that measure and count: its panes as the
// program makes them, and a class added in the automatic count window with the Add button's
// menu and the method dialog's OK. Run under Xvfb.
#pragma once

#include <chrono>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/uiaction.h>

#include "context/app_context.h"
#include "count/auto_count_window.h"
#include "count/count_method_dialogs.h"
#include "count/count_result_pane.h"
#include "count/segmentation_engine.h"
#include "mainframe/main_frame_setup.h"
#include "mainframe/program_panes.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "modal_steps.h"
#include "toolkit_widgets.h"

namespace lumavist::mainframe {

// `setup` (of the microscope edition) with the panes that measure, count and show the
// histogram, made by `panes`; counting starts as the edition starts it.
inline MainFrameSetup WithCountingPanes(MainFrameSetup setup, AppContext& context, ProgramPanes& panes) {
  measure::RegisterPointKind(context.measure.session);
  measure::RegisterPolyKind(context.measure.session);
  panes.measurement = &context.measure.session;
  panes.measureState = &context.measure;
  panes.tips = &context.shared.toolTips;
  panes.histories = &context.undo;
  panes.processing = &context.processing;
  context.count.start = count::StartSegmentationEngine;
  panes.countResults = [&context](wxWindow* parent) { return new count::CountResultPane(parent, context); };
  setup.paneFactory = &panes;
  return setup;
}

// With Process > Count > Auto... chosen: once its window shows, a class added with the method
// `downs` entries down the Add button's menu (picked with the arrow keys and Return), and the
// method dialog closed with OK.
inline ::testing::AssertionResult AddCountClass(int downs, const PumpUntilFn& pumpUntil) {
  using namespace std::chrono_literals;
  if (!pumpUntil([] { return Shown<count::AutoCountWindow>() != nullptr; }, 30s))
    return ::testing::AssertionFailure() << "no count window";
  wxButton* add = nullptr;
  for (wxWindow* child : Shown<count::AutoCountWindow>()->GetChildren())
    if (auto* b = dynamic_cast<wxButton*>(child); b && b->GetLabel().StartsWith("Add")) add = b;
  if (!add) return ::testing::AssertionFailure() << "the count window has no Add button";
  pumpUntil([&] { return add->IsShownOnScreen(); }, 30s);
  ModalSteps pick({[] { return PopupMenuUp(); },
                   [downs] {
                     wxUIActionSimulator input;
                     for (int i = 0; i < downs; ++i) input.Char(WXK_DOWN);
                     input.Char(WXK_RETURN);
                     return true;
                   },
                   [] { return !PopupMenuUp(); }});
  Click(add);
  if (!pumpUntil([&] { return pick.Done(); }, 30s) || pick.stuckAt)
    return ::testing::AssertionFailure() << "the Add menu did not come and go";
  if (!pumpUntil([] { return Shown<count::CountMethodDialog>() != nullptr; }, 30s))
    return ::testing::AssertionFailure() << "no method dialog";
  count::CountMethodDialog* method = Shown<count::CountMethodDialog>();
  pumpUntil([&] { return method->FindWindow(wxID_OK)->IsShownOnScreen(); }, 30s);
  Click(method->FindWindow(wxID_OK));
  if (!pumpUntil([] { return Shown<count::CountMethodDialog>() == nullptr; }, 30s))
    return ::testing::AssertionFailure() << "OK did not close the method dialog";
  return ::testing::AssertionSuccess();
}

}  // namespace lumavist::mainframe
