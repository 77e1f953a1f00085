// The way out of a window test whose step got stuck while dialogs run one inside another:
// every modal run ends with Cancel, the innermost first, and the test goes on instead of
// waiting for ever in the loop of a dialog that was hidden. Run under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "modal_dialogs.h"
#include "modal_steps.h"
#include "testsupport/hang_watch.h"
#include "testsupport/wx_session.h"

namespace lumavist::mainframe {
namespace {

using namespace std::chrono_literals;

class NestedDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("modal_steps_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  // An outer dialog runs modally and, once it runs, an inner one on top of it; the results
  // of both. A run that never ends is reported by the watch.
  void RunNested() {
    const testsupport::HangWatch::Wait wait("the nested dialogs", 60s);
    auto* outer = new wxDialog(nullptr, wxID_ANY, "Outer", wxDefaultPosition, wxSize(300, 200));
    auto* inner = new wxDialog(outer, wxID_ANY, "Inner", wxDefaultPosition, wxSize(200, 100));
    outer->CallAfter([this, inner] { innerResult_ = inner->ShowModal(); });
    outerResult_ = outer->ShowModal();
    outer->Destroy();
  }

  testsupport::HangWatch watch_{::testing::UnitTest::GetInstance()->current_test_info()->name(), 30s};
  int outerResult_ = -1;
  int innerResult_ = -1;
};

TEST_F(NestedDialogs, AStuckStepEndsTheInnerDialogAndThenTheOuterOne) {
  ModalSteps steps({[] { return false; }});  // a step that never comes true
  RunNested();
  EXPECT_EQ(steps.stuckAt, 1u);
  EXPECT_EQ(innerResult_, wxID_CANCEL);
  EXPECT_EQ(outerResult_, wxID_CANCEL);
}

TEST_F(NestedDialogs, CancellingEveryRunEndsTheInnerDialogAndThenTheOuterOne) {
  ModalDialogs modal;
  wxTimer cancel;
  int calls = 0;
  cancel.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // The inner one shown first: both run.
    if (modal.Innermost<wxDialog>() && modal.Innermost<wxDialog>()->GetTitle() == "Inner") ++calls;
    if (calls > 0) modal.CancelAll();
  });
  cancel.Start(50);
  RunNested();
  EXPECT_EQ(innerResult_, wxID_CANCEL);
  EXPECT_EQ(outerResult_, wxID_CANCEL);
}

}  // namespace
}  // namespace lumavist::mainframe
