// The options dialog on a display (Xvfb): its controls start from the value, give the
// value back byte for byte, and iopt_Dlg stores a default only when asked.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>

#include <cstring>

#include "quessel/format_options_dialog.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"

namespace quessel::test {
namespace {

class TestApp : public wxApp {
 public:
  TestApp() {
    GTKAllowDiagnosticsControl();
    GTKSuppressDiagnostics();
  }
};

class FormatOptionsDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("quessel_dialog_test", new TestApp));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  static IoptValue12 Value(std::uint32_t word, std::uint8_t switchByte) {
    IoptValue12 v{};
    std::memcpy(v.bytes, &word, 4);
    v.bytes[4] = switchByte;
    v.bytes[9] = 0x5A;  // a byte no format uses: kept
    return v;
  }
};

TEST_F(FormatOptionsDialogTest, ControlsStartFromTheValueAndGiveItBack) {
  {
    FormatOptionsDialog d(nullptr, kQuesselJpeg, Value(75, 0), false);
    EXPECT_EQ(d.Quality()->GetValue(), 75);
    EXPECT_FALSE(d.StoreAsDefault());
    EXPECT_TRUE(d.DefaultSwitch()->IsEnabled());
    d.Quality()->SetValue(40);
    const IoptValue12 v = d.Value();
    EXPECT_EQ(v.bytes[0], 40);
    EXPECT_EQ(v.bytes[9], 0x5A);
  }
  {
    // No value yet: the fast settings (level 1, the sub filter, run-length matching).
    FormatOptionsDialog d(nullptr, kQuesselPng, Value(0, 0), true);
    EXPECT_EQ(d.Level()->GetValue(), 1);
    EXPECT_EQ(d.Filter()->GetSelection(), 2);
    EXPECT_EQ(d.Strategy()->GetSelection(), 1);  // run-length
    EXPECT_TRUE(d.StoreAsDefault());
    EXPECT_FALSE(d.DefaultSwitch()->IsEnabled());
    d.Level()->SetValue(9);
    EXPECT_EQ(d.Value().bytes[0], 10);
    EXPECT_EQ(d.Value().bytes[1], 2);
    EXPECT_EQ(d.Value().bytes[2], 1);
  }
  {
    // A level stored before the filter was offered: libpng's choices of filter and strategy.
    FormatOptionsDialog d(nullptr, kQuesselPng, Value(7, 0), false);
    EXPECT_EQ(d.Level()->GetValue(), 6);
    EXPECT_EQ(d.Filter()->GetSelection(), 0);
    EXPECT_EQ(d.Strategy()->GetSelection(), 0);
    d.Filter()->SetSelection(5);
    d.Strategy()->SetSelection(2);
    const IoptValue12 v = d.Value();
    EXPECT_EQ(v.bytes[0], 7);
    EXPECT_EQ(v.bytes[1], 5);
    EXPECT_EQ(v.bytes[2], 2);
    EXPECT_EQ(v.bytes[9], 0x5A);
  }
  {
    FormatOptionsDialog d(nullptr, kQuesselTiff, Value(1, 0), false);
    EXPECT_EQ(d.Compression()->GetSelection(), 1);  // LZW
    d.Compression()->SetSelection(2);
    EXPECT_EQ(d.Value().bytes[0], 2);
  }
  {
    FormatOptionsDialog d(nullptr, kQuesselWebp, Value(80, 0), false);
    EXPECT_EQ(d.Compression()->GetSelection(), 0);  // lossless
    EXPECT_FALSE(d.Quality()->IsEnabled());
    d.Compression()->SetSelection(1);
    wxCommandEvent changed(wxEVT_CHOICE, d.Compression()->GetId());
    changed.SetEventObject(d.Compression());
    d.Compression()->GetEventHandler()->ProcessEvent(changed);
    EXPECT_TRUE(d.Quality()->IsEnabled());
    d.Quality()->SetValue(55);
    const IoptValue12 v = d.Value();
    EXPECT_EQ(v.bytes[0], 55);
    EXPECT_EQ(v.bytes[4], 1);
  }
}

TEST_F(FormatOptionsDialogTest, DialogEntryStoresOnlyWhenAsked) {
  testsupport::TempDir dir("quessel-dialog");
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", dir.path().c_str());
  iopt_init(nullptr, "Company", "DialogTest");

  // A format without options: nothing shown, the value unchanged.
  IoptValue12 v = Value(7, 0);
  EXPECT_EQ(iopt_Dlg(&v, kQuesselBmp, nullptr, 0), 0);
  EXPECT_EQ(v.bytes[0], 7);

  // Answers the next dialog: sets the quality, then OK or Cancel.
  const auto answer = [](int quality, int button) {
    wxTheApp->CallAfter([quality, button] {
      for (wxWindow* w : wxTopLevelWindows) {
        if (auto* d = dynamic_cast<FormatOptionsDialog*>(w); d && d->IsModal()) {
          d->Quality()->SetValue(quality);
          d->EndModal(button);
        }
      }
    });
  };

  // This save only: the value comes back, the stored default stays.
  v = Value(75, 0);
  answer(30, wxID_OK);
  EXPECT_EQ(iopt_Dlg(&v, kQuesselJpeg, nullptr, 0), 1);
  EXPECT_EQ(v.bytes[0], 30);
  IoptValue12 stored{};
  iopt_get_default(&stored, kQuesselJpeg);
  EXPECT_EQ(stored.bytes[0], 0);

  // Defaults mode: starts from the stored default and keeps the result.
  answer(85, wxID_OK);
  IoptValue12 page{};
  EXPECT_EQ(iopt_Dlg(&page, kQuesselJpeg, nullptr, 1), 1);
  iopt_get_default(&stored, kQuesselJpeg);
  EXPECT_EQ(stored.bytes[0], 85);

  // Cancel: the start value comes back, nothing stored.
  answer(20, wxID_CANCEL);
  EXPECT_EQ(iopt_Dlg(&page, kQuesselJpeg, nullptr, 1), 0);
  EXPECT_EQ(page.bytes[0], 85);
  iopt_get_default(&stored, kQuesselJpeg);
  EXPECT_EQ(stored.bytes[0], 85);
  iopt_fini();
}

}  // namespace
}  // namespace quessel::test
