// The way out of a window test whose step got stuck while dialogs run one inside another:
// every modal run ends with Cancel, the innermost first, and the test goes on instead of
// waiting for ever in the loop of a dialog that was hidden. Run under Xvfb.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/filedlg.h>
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
    if (calls > 0) modal.EndInnermost();
  });
  cancel.Start(50);
  RunNested();
  EXPECT_EQ(innerResult_, wxID_CANCEL);
  EXPECT_EQ(outerResult_, wxID_CANCEL);
}

// The toolkit's file dialog shows a message box of its own (run on its own loop) while a
// step is under way; the journeys' guard closes it and says what it said.
TEST_F(NestedDialogs, AFileDialogsOwnMessageBoxIsClosedAndItsTextGiven) {
  using NewBox = void* (*)(void*, int, int, int, const char*, ...);
  using Run = int (*)(void*);
  const auto newBox = reinterpret_cast<NewBox>(dlsym(RTLD_DEFAULT, "gtk_message_dialog_new"));
  const auto run = reinterpret_cast<Run>(dlsym(RTLD_DEFAULT, "gtk_dialog_run"));
  const auto destroy = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_destroy"));
  ASSERT_TRUE(newBox && run && destroy);
  const testsupport::HangWatch::Wait wait("the file dialog's message box", 60s);
  ModalDialogs modal;
  int boxAnswer = 0;
  bool asked = false;
  ModalSteps steps({[&] {
                      wxFileDialog* d = OpenFileDialog();
                      if (!d || !d->IsShownOnScreen()) return false;
                      // GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, as the dialog makes its own.
                      void* box = newBox(d->m_widget, 2, 3, 1, "%s", "The folder contents could not be displayed");
                      asked = true;
                      boxAnswer = run(box);
                      destroy(box);
                      return true;
                    },
                    [&] {
                      OpenFileDialog()->EndModal(wxID_CANCEL);
                      return true;
                    }});
  std::vector<std::string> said;
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (std::string text = AnswerFileDialogMessageBox(); !text.empty()) said.push_back(text);
  });
  guard.Start(200);
  wxFileDialog dialog(nullptr, "Open", wxString(), wxString(), "*", wxFD_OPEN);
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(asked);
  EXPECT_EQ(boxAnswer, -4) << "closed as by its window's close button";
  EXPECT_EQ(said, (std::vector<std::string>{"The folder contents could not be displayed"}));
  EXPECT_EQ(steps.stuckAt, 0u);
}

}  // namespace
}  // namespace lumavist::mainframe
