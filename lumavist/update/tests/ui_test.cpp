// Window tests: the fetch progress dialog and the download list, under a real event loop.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <string>

#include "loopback_http_server.h"
#include "update/ui/download_dialog.h"
#include "update/ui/url_fetch_dialog.h"
#include "testsupport/wx_session.h"

namespace lumavist::update {
namespace {

using testing_http::LoopbackHttpServer;
using testing_http::Route;

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartWx("lumavist_update_ui_test"));
  }
  void TearDown() override {
    testsupport::StopWx();
  }
};
// The initializer runs before main, which registers the environment in time for the test run.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kWx = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

std::string Body(std::size_t n) {
  std::string s(n, '\0');
  // The shifted term changes the pattern every 512 bytes, so a lost or repeated block shows up:
  // byte 512 is 1, where i * 13 alone would give 0 again, as at byte 0.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + (i >> 9));
  return s;
}

TEST(FetchProgressDialog, ClosesItselfWhenTheBodyHasArrived) {
  LoopbackHttpServer server;
  const std::string body = Body(250'000);
  server.set("/picture.png", Route{200, body});
  const UrlFetchOutcome outcome = FetchUrlWithProgress(nullptr, server.url("/picture.png"), false);
  EXPECT_EQ(outcome.result, kFetchOk);
  EXPECT_EQ(std::string(outcome.data.begin(), outcome.data.end()), body);
}

TEST(FetchProgressDialog, CancelStopsTheWorkerAndOutlivesTheDialog) {
  LoopbackHttpServer server;
  Route held{200, Body(600'000)};
  // 49152 of 600000 bytes is about 8 percent: enough to move the bar, while the transfer cannot
  // finish before Cancel.
  held.hold_after = 48 * 1024;
  server.set("/held.tif", held);

  // Declared outside the dialog's block because the worker goes on using the job after the dialog
  // is destroyed; it must be joined before the job goes.
  UrlFetchJob job;
  job.url = server.url("/held.tif");
  int gauge_value = -1;
  {
    CDlGetProgressDlg dialog(nullptr, job);
    EXPECT_EQ(dialog.progress_bar()->GetId(), CDlGetProgressDlg::kProgressId);
    EXPECT_EQ(dialog.progress_bar()->GetRange(), 100);
    // Once the bar has moved, the user presses Cancel.
    dialog.Bind(EVT_JOB_PROGRESS, [&](wxThreadEvent& event) {
      // Lets the dialog's own handler run as well; without it the bar would not move.
      event.Skip();
      if (event.GetExtraLong() == 0 && event.GetInt() > 0) {
        // Put off until the current event is done, so the gauge already shows the new value when
        // it is read.
        dialog.CallAfter([&] {
          gauge_value = dialog.progress_bar()->GetValue();
          wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
          dialog.ProcessWindowEvent(cancel);
        });
      }
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  }
  // The dialog is gone; the worker ends at its next progress call and posts into the void.
  job.thread.join();
  // Comes after the join, so the worker had to end while the server was still holding the body
  // back.
  server.release();
  EXPECT_GT(gauge_value, 0);
  EXPECT_EQ(job.result, kFetchCancelled);
  EXPECT_TRUE(job.data.empty());
}

TEST(DownloadListDialog, ShowsOneRowPerEntryAndClosesWhenTheUserAgrees) {
  std::vector<DownloadInfo> entries(2);
  entries[0] = {3, kDownloading, 10, 5, "https://example.org/a.tif", "/tmp/a.tif"};
  // Total comes before received in the record, but the size column shows received first: "1024 /
  // 2048".
  entries[1] = {9, kDownloadPaused, 2048, 1024, "https://example.org/b.tif", "/tmp/b.tif"};
  int asked = 0;
  {
    CDownloadDlg dialog(nullptr, entries, [&] {
      ++asked;
      return true;
    });
    wxListCtrl* list = dialog.list();
    ASSERT_EQ(list->GetColumnCount(), 5);
    ASSERT_EQ(list->GetItemCount(), 2);
    // The first column numbers the rows from 1; it does not show the keys, which are 3 and 9.
    EXPECT_EQ(list->GetItemText(0, 0), "1");
    EXPECT_EQ(list->GetItemText(1, 0), "2");
    EXPECT_EQ(list->GetItemText(0, 1), DownloadText("ids_dlnormal"));
    EXPECT_EQ(list->GetItemText(1, 1), DownloadText("ids_dlpaused"));
    EXPECT_EQ(list->GetItemText(1, 2), "1024 / 2048");
    EXPECT_EQ(list->GetItemText(0, 3), "/tmp/a.tif");
    EXPECT_EQ(list->GetItemText(0, 4), "https://example.org/a.tif");
    EXPECT_TRUE(dialog.keep_running());
    dialog.ShowModal();  // the question comes at once; "yes" closes the dialog
    EXPECT_FALSE(dialog.keep_running());
  }
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace lumavist::update
