// The manual count window on an image window: it takes the view's categories over, a
// click on the picture places a mark of the current category, erase mode removes it, the
// list shows the counts and shares, and closing the window hands the marks back to the
// view (undrawn, untouched by clicks), where a new window finds them again. Closing the
// image window closes the count.
#include <gtest/gtest.h>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/listctrl.h>

#include "context/app_context.h"
#include "count/manual_count_window.h"
#include "image/packed_dib.h"
#include "testsupport/wx_session.h"
#include "view/image_frame.h"

namespace lumavist::count {
namespace {

using view::ImageViewWindow;
using view::IntPoint;

class ManualCountWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("manual_count_window_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "count", wxDefaultPosition, wxSize(800, 600));
    parent_->Show();
    image::BitmapInfoHeader h;
    h.biWidth = 100;
    h.biHeight = 80;
    h.biBitCount = 24;
    view_ = view::OpenImageWindow(parent_, context_, image::NewPackedDib(h), "count.bmp");
    ASSERT_NE(view_, nullptr);
    Pump();
    view_->SetZoom({1, 1});
    view_->SetMouseMode(view::MouseMode::ImageSelect);
    Pump();
  }
  void TearDown() override {
    if (view_) view_->GetParent()->GetParent()->Destroy();
    Pump();
    parent_->Destroy();
    Pump();
  }
  static void Pump() {
    for (int i = 0; i < 20; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
      wxTheApp->ProcessIdle();
    }
  }
  void Click(IntPoint at) {
    const view::IntRect r = view_->GetImageRect();
    const IntPoint s = view_->ScrollPosition();
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent e(type);
      e.SetPosition(wxPoint(r.left - s.x + at.x, r.top - s.y + at.y));
      e.SetEventObject(view_);
      view_->GetEventHandler()->ProcessEvent(e);
    }
  }
  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  ImageViewWindow* view_ = nullptr;
};

TEST_F(ManualCountWindowTest, MarksAreCountedAndStayWithTheView) {
  ASSERT_TRUE(CanStartManualCount(*view_));
  ManualCountWindow* w = ManualCountWindow::Open(*view_);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(view_->Counting().manual, &w->Count());
  EXPECT_FALSE(CanStartManualCount(*view_));  // one count per view
  EXPECT_EQ(ManualCountWindow::Open(*view_), nullptr);

  Click({10, 10});  // no category yet: nothing
  EXPECT_TRUE(w->Count().categories.empty());
  w->AddCategory("cells");
  w->AddCategory("");
  EXPECT_EQ(w->Count().category, 1);
  w->SetCurrent(0);
  Click({30, 20});
  Click({60, 40});
  w->SetCurrent(1);
  Click({5, 70});
  Click({200, 20});  // outside the picture
  ASSERT_EQ(w->Count().categories[0].marks, (std::vector<IntPoint>{{30, 20}, {60, 40}}));
  ASSERT_EQ(w->Count().categories[1].marks, (std::vector<IntPoint>{{5, 70}}));
  // The list: counts and shares, the unnamed category shown as such.
  wxListCtrl* list = w->List();
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(0, 1), "cells");
  EXPECT_EQ(list->GetItemText(0, 3), "2");
  EXPECT_EQ(list->GetItemText(0, 4), "66.7%");
  EXPECT_EQ(list->GetItemText(1, 3), "1");
  EXPECT_EQ(list->GetItemText(1, 0), "*");  // the current one

  // Erase mode: a click beside a mark removes it.
  w->SetEraseMode(true);
  Click({61, 41});
  EXPECT_EQ(w->Count().categories[0].marks.size(), 1u);
  EXPECT_EQ(list->GetItemText(0, 3), "1");
  w->SetEraseMode(false);

  // Closing hands the marks back: the view keeps them, undrawn and untouched by clicks.
  w->Destroy();
  Pump();
  EXPECT_EQ(view_->Counting().manual, nullptr);
  ASSERT_EQ(view_->Counting().own.categories.size(), 2u);
  EXPECT_EQ(view_->Counting().own.categories[0].marks, (std::vector<IntPoint>{{30, 20}}));
  Click({50, 50});
  EXPECT_EQ(view_->Counting().own.categories[1].marks.size(), 1u);

  // A new window takes them over again.
  ManualCountWindow* again = ManualCountWindow::Open(*view_);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Count().categories.size(), 2u);
  EXPECT_TRUE(view_->Counting().own.categories.empty());
  EXPECT_EQ(view_->Counting().manual, &again->Count());
  again->SetCurrent(0);
  again->ResetMarks();
  EXPECT_TRUE(again->Count().categories[0].marks.empty());
  EXPECT_TRUE(again->Count().categories[1].marks.empty());
  again->DeleteCurrent();
  EXPECT_EQ(again->Count().categories.size(), 1u);

  // The image window closes: the count window goes with it.
  view_->GetParent()->GetParent()->Destroy();
  view_ = nullptr;
  Pump();
  EXPECT_EQ(wxTopLevelWindows.IndexOf(again), wxNOT_FOUND);
}

}  // namespace
}  // namespace lumavist::count
