// The Advanced page of the trigger options sheet on the simulated trigger camera with I/O
// lines, whose firmware has trigger mix, the exposure-active output, the low-power time and
// a serial port with a loopback plug: the session finds them, the page sends the stored
// serial-port settings, a byte sent comes back on Recv, what Apply writes the camera keeps
// and a new sheet reads back, and TriggerMix is kept and announced on every change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "context/app_context.h"
#include "frames/library_session.h"
#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_pump.h"
#include "triggersheet/advanced_page.h"
#include "triggersheet/trigger_sheet.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"
#include "vondra/vondra.h"

namespace lumavist::triggersheet {
namespace {

using Page = CIoAdvancedPage;

class AdvancedPageTest : public testsupport::WxSuite {
 protected:

  void SetUp() override {
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
    camera_ = Vondra_Open(nullptr);
    ASSERT_NE(camera_, nullptr);
    model_ = Vondra_query_Model(camera_);
    ASSERT_NE(model_, nullptr);
    // The simulated device lives as long as the process: start from a known state.
    for (unsigned type : {42u, 44u, 46u, 48u, 50u, 52u}) ASSERT_EQ(camera_->IoControl(0, type, 0, nullptr), S_OK);
    ASSERT_EQ(camera_->IoControl(0, 42, 1, nullptr), S_OK);
    std::uint8_t b[2];
    for (int i = 0; i < 64; ++i) camera_->read_UART(b, 2);  // nothing left over from an earlier test
    ASSERT_EQ(camera_->IoControl(0, 42, 0, nullptr), S_OK);
    ASSERT_GE(camera_->putAccessoryOption(VONDRA_OPTION_LOW_POWER_EXPOTIME, 50000), 0);
    boxes_.clear();
  }
  void TearDown() override {
    if (camera_) Vondra_Close(camera_);
  }
  static void Pump() { testsupport::Pump(); }
  // What the live session finds and reads from the profile, as the live window starts it.
  frames::LibrarySessionFacts StartSession() const {
    frames::LibraryCameraCalls calls;
    HVondra cam = camera_;
    calls.optionAnswered = [cam](std::uint32_t option) { return cam->get_Option(option, nullptr) != E_NOTIMPL; };
    calls.queryValue = [cam](const char* name) { return cam->query_Value(name); };
    calls.ioAnswered = [cam](std::uint32_t type) {
      int out = 0;
      return cam->IoControl(0, type, 0, &out) != E_NOTIMPL;
    };
    return frames::StartLibrarySession(calls, *model_, u"VD1300C-TIO", false, context_.profile.get());
  }
  AdvancedPageSetup Offered() {
    AdvancedPageSetup a;
    a.mixSupported = a.exposureActiveSupported = a.uartSupported = true;
    a.triggerMix = &mix_;
    a.uart = &uart_;
    a.fullHeight = 1024;
    a.refreshTriggerMode = [this] { ++refreshes_; };
    a.refreshLiveView = [this](int w) { posts_.push_back(w); };
    return a;
  }
  std::unique_ptr<CTriggerSheet> Sheet(AdvancedPageSetup advanced) {
    TriggerSheetSetup s;
    s.context = &context_;
    s.camera = camera_;
    s.ioLineCount = model_->ioCtrol;
    s.advanced = std::move(advanced);
    auto sheet = std::make_unique<CTriggerSheet>(nullptr, s);
    sheet->Show();
    Pump();
    if (sheet->AdvancedPage()) sheet->GoToPage(static_cast<int>(sheet->PageCount()) - 1);
    return sheet;
  }
  template <typename T>
  static T* Get(wxWindow* page, int id) {
    auto* w = dynamic_cast<T*>(page->FindWindow(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  static void Choose(wxWindow* page, int id, int index) {
    auto* c = Get<wxChoice>(page, id);
    ASSERT_TRUE(c->IsEnabled()) << id;
    c->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(c);
    e.SetInt(index);
    c->ProcessWindowEvent(e);
  }
  static void Check(wxWindow* page, int id, bool on) {
    auto* c = Get<wxCheckBox>(page, id);
    ASSERT_TRUE(c->IsEnabled()) << id;
    c->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetEventObject(c);
    e.SetInt(on ? 1 : 0);
    c->ProcessWindowEvent(e);
  }
  static void Press(wxWindow* page, int id) {
    auto* b = Get<wxButton>(page, id);
    ASSERT_TRUE(b->IsEnabled()) << id;
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    b->ProcessWindowEvent(e);
  }
  static void Type(wxWindow* page, int id, const wxString& text) { Get<wxTextCtrl>(page, id)->SetValue(text); }
  static wxString Text(wxWindow* page, int id) { return Get<wxTextCtrl>(page, id)->GetValue(); }
  static bool Enabled(wxWindow* page, int id) { return page->FindWindow(id)->IsEnabled(); }
  int Io(unsigned type) const {
    int v = -1;
    EXPECT_GE(camera_->IoControl(0, type, 0, &v), 0) << type;
    return v;
  }
  int LowPowerTime() const {
    int v = -1;
    EXPECT_GE(camera_->get_Option(VONDRA_OPTION_LOW_POWER_EXPOTIME, &v), 0);
    return v;
  }
  std::int32_t Setting(const char* name) const { return context_.profile->GetInt("Settings", name, -1); }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (dir_.path() / "hkcu").string()};
  // Read by the library once a process, at the first enumeration.
  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb-trigger-io"};
  AppContext context_;
  HVondra camera_ = nullptr;
  const VondraModel* model_ = nullptr;
  bool mix_ = false;
  frames::UartSettings uart_;
  int refreshes_ = 0;
  std::vector<int> posts_;
  std::vector<ui::MessageBoxRequest> boxes_;
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& q) {
    boxes_.push_back(q);
    return wxOK;
  }};
};

// The session finds all three on this camera and reads the stored serial-port settings, a
// baud-rate index above 4 as 4; the page shows them and sends them to the camera at once. A
// byte typed as hexadecimal goes out when the port is on and comes back through the plug;
// a bad Tx text sends nothing.
TEST_F(AdvancedPageTest, TheStoredUartSettingsReachTheCameraAndSendThenRecvLoopsBack) {
  ASSERT_TRUE(context_.profile->WriteInt("Settings", "UartEnable", 1));
  ASSERT_TRUE(context_.profile->WriteInt("Settings", "UartBaudrate", 7));
  ASSERT_TRUE(context_.profile->WriteInt("Settings", "UartLinemode", 1));
  const frames::LibrarySessionFacts facts = StartSession();
  EXPECT_TRUE(facts.capabilities.mix);
  EXPECT_TRUE(facts.capabilities.exposureActive);
  EXPECT_TRUE(facts.capabilities.uart);
  ASSERT_TRUE(facts.uart.has_value());
  EXPECT_EQ(*facts.uart, (frames::UartSettings{1, 1, 4}));
  uart_ = *facts.uart;

  auto sheet = Sheet(Offered());
  ASSERT_EQ(sheet->PageCount(), 3u);  // output, I/O lines, advanced
  Page* page = sheet->AdvancedPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Get<wxChoice>(page, Page::kIdBaudRate)->GetStringSelection(), "115200");
  EXPECT_EQ(Get<wxChoice>(page, Page::kIdLineMode)->GetStringSelection(), "TX(GPIO_1)/RX(GPIO_0)");
  EXPECT_TRUE(Get<wxCheckBox>(page, Page::kIdUartEnable)->GetValue());
  EXPECT_EQ(Io(41), 1);  // on
  EXPECT_EQ(Io(43), 4);  // 115200
  EXPECT_EQ(Io(45), 1);

  Type(page, Page::kIdTx, "1FF");
  Press(page, Page::kIdSend);
  Press(page, Page::kIdReceive);
  EXPECT_EQ(Text(page, Page::kIdRx), "00ff");  // one byte came back; the second half is empty
  for (const char* tx : {"12", "34"}) {
    Type(page, Page::kIdTx, tx);
    Press(page, Page::kIdSend);
  }
  Press(page, Page::kIdReceive);
  EXPECT_EQ(Text(page, Page::kIdRx), "3412");  // the first byte received is the low half

  Type(page, Page::kIdTx, "1G");
  Press(page, Page::kIdSend);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, lorvan_string("ids_inputv"));
  Press(page, Page::kIdReceive);
  EXPECT_EQ(Text(page, Page::kIdRx), "0000");  // nothing went out
  EXPECT_TRUE(sheet->ApplyPages());
}

// A receive that gives anything but two bytes shows the result itself in eight hexadecimal
// digits: a byte count or the error's HRESULT.
TEST_F(AdvancedPageTest, AReceiveOfOtherThanTwoBytesShowsTheResult) {
  uart_ = {1, 0, 0};
  struct Case {
    std::int32_t result;
    const char* text;
  } cases[] = {{1, "00000001"}, {static_cast<std::int32_t>(E_FAIL), "80004005"}, {2, "beef"}};
  for (const Case& c : cases) {
    AdvancedPageSetup a = Offered();
    a.uartCalls.read = [&c](std::uint8_t* buffer, std::uint32_t length) {
      EXPECT_EQ(length, 2u);
      EXPECT_EQ(buffer[0] | buffer[1], 0);  // a zeroed buffer
      buffer[0] = 0xEF;
      buffer[1] = 0xBE;
      return c.result;
    };
    auto sheet = Sheet(a);
    Press(sheet->AdvancedPage(), Page::kIdReceive);
    EXPECT_EQ(Text(sheet->AdvancedPage(), Page::kIdRx), c.text) << c.result;
  }
}

// While the port is off the lists change nothing and nothing can be sent; switching it on
// stores and sends the enable and then the chosen baud rate and line mode; the live window's
// bytes follow.
TEST_F(AdvancedPageTest, SettingsWaitForTheUartToBeSwitchedOn) {
  uart_ = {0, 0, 0};
  auto sheet = Sheet(Offered());
  Page* page = sheet->AdvancedPage();
  for (int id : {Page::kIdTx, Page::kIdSend, Page::kIdReceive}) EXPECT_FALSE(Enabled(page, id)) << id;
  Choose(page, Page::kIdBaudRate, 2);
  Choose(page, Page::kIdLineMode, 1);
  EXPECT_EQ(Setting("UartBaudrate"), -1);
  EXPECT_EQ(Setting("UartLinemode"), -1);
  EXPECT_EQ(Io(43), 0);
  EXPECT_EQ(Io(45), 0);
  EXPECT_EQ(uart_, (frames::UartSettings{0, 0, 0}));

  Check(page, Page::kIdUartEnable, true);
  EXPECT_EQ(Setting("UartEnable"), 1);
  EXPECT_EQ(Setting("UartBaudrate"), 2);
  EXPECT_EQ(Setting("UartLinemode"), 1);
  EXPECT_EQ(Io(41), 1);
  EXPECT_EQ(Io(43), 2);
  EXPECT_EQ(Io(45), 1);
  EXPECT_EQ(uart_, (frames::UartSettings{1, 1, 2}));
  for (int id : {Page::kIdTx, Page::kIdSend, Page::kIdReceive}) EXPECT_TRUE(Enabled(page, id)) << id;
  Choose(page, Page::kIdBaudRate, 0);  // on: at once
  EXPECT_EQ(Setting("UartBaudrate"), 0);
  EXPECT_EQ(Io(43), 0);

  Check(page, Page::kIdUartEnable, false);
  EXPECT_EQ(Setting("UartEnable"), 0);
  EXPECT_EQ(Io(41), 0);
  EXPECT_FALSE(Enabled(page, Page::kIdSend));
  EXPECT_EQ(uart_.enable, 0);
}

// Apply writes the low-power time and the exposure-active lines, then the mode; a new sheet
// reads them back. Mode 1 writes only the mode; a bad number stops the Apply on its field
// with nothing of the page written.
TEST_F(AdvancedPageTest, ExposureActiveAndLowPowerAreKeptByTheCamera) {
  auto sheet = Sheet(Offered());
  Page* page = sheet->AdvancedPage();
  ASSERT_TRUE(page->LowPowerSupported());
  EXPECT_EQ(camera_->query_Value("lowpowertime"), 50000);
  EXPECT_EQ(Text(page, Page::kIdLowPower), "50000");
  EXPECT_EQ(Get<wxStaticText>(page, Page::kIdLowPowerLabel)->GetLabel(),
            lorvan_string("ids_lowpc") + "(" + lorvan_string("ids_us") + "):");
  EXPECT_EQ(Get<wxChoice>(page, Page::kIdExposureMode)->GetSelection(), 0);
  // The line fields take as many digits as the full height has.
  EXPECT_EQ(Get<wxSpinButton>(page, Page::kIdStartSpin)->GetMax(), 1024);
  EXPECT_EQ(Get<wxSpinButton>(page, Page::kIdEndSpin)->GetMax(), 1024);
  Type(page, Page::kIdStartLine, "100");
  Type(page, Page::kIdEndLine, "900");
  Type(page, Page::kIdLowPower, "30000");
  EXPECT_TRUE(page->IsModified());
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(Io(47), 0);
  EXPECT_EQ(Io(49), 100);
  EXPECT_EQ(Io(51), 900);
  EXPECT_EQ(LowPowerTime(), 30000);
  sheet.reset();

  sheet = Sheet(Offered());
  page = sheet->AdvancedPage();
  EXPECT_EQ(Text(page, Page::kIdStartLine), "100");
  EXPECT_EQ(Text(page, Page::kIdEndLine), "900");
  EXPECT_EQ(Text(page, Page::kIdLowPower), "30000");
  // Mode 1: the lines are not used; only the mode is written.
  Type(page, Page::kIdStartLine, "5");
  Choose(page, Page::kIdExposureMode, 1);
  for (int id : {Page::kIdStartLine, Page::kIdStartSpin, Page::kIdEndLine, Page::kIdEndSpin})
    EXPECT_FALSE(Enabled(page, id)) << id;
  EXPECT_TRUE(sheet->ApplyPages());
  EXPECT_EQ(Io(47), 1);
  EXPECT_EQ(Io(49), 100);
  sheet.reset();

  sheet = Sheet(Offered());
  page = sheet->AdvancedPage();
  EXPECT_EQ(Get<wxChoice>(page, Page::kIdExposureMode)->GetSelection(), 1);
  EXPECT_FALSE(Enabled(page, Page::kIdStartLine));
  Choose(page, Page::kIdExposureMode, 0);
  struct Bad {
    const char *lowPower, *start, *end;
  } bads[] = {{"abc", "1", "2"}, {"", "1", "2"}, {"10", "12x", "2"}, {"10", "1", ""}};
  for (const Bad& b : bads) {
    SCOPED_TRACE(::testing::Message() << b.lowPower << " " << b.start << " " << b.end);
    boxes_.clear();
    Type(page, Page::kIdLowPower, b.lowPower);
    Type(page, Page::kIdStartLine, b.start);
    Type(page, Page::kIdEndLine, b.end);
    EXPECT_FALSE(sheet->ApplyPages());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, lorvan_string("ids_inputv"));
    EXPECT_EQ(sheet->CurrentPage(), 2);
    EXPECT_EQ(Io(47), 1);
    EXPECT_EQ(Io(49), 100);
    EXPECT_EQ(Io(51), 900);
    EXPECT_EQ(LowPowerTime(), 30000);
  }
}

// Every change of "Always enable software trigger" that is applied is kept in the flag and
// the profile, refreshes the trigger group and asks the live window to refresh (1, then 2);
// an Apply without a change does neither.
TEST_F(AdvancedPageTest, TriggerMixOnAndOffIsStoredAndAnnouncedEachTime) {
  auto sheet = Sheet(Offered());
  Page* page = sheet->AdvancedPage();
  EXPECT_FALSE(Get<wxCheckBox>(page, Page::kIdTriggerMix)->GetValue());
  struct Step {
    bool on;
    std::int32_t stored;
    int refreshes;
    std::vector<int> posts;
  } steps[] = {{true, 1, 1, {1, 2}}, {true, 1, 1, {1, 2}}, {false, 0, 2, {1, 2, 1, 2}}, {true, 1, 3, {1, 2, 1, 2, 1, 2}}};
  for (const Step& s : steps) {
    Check(page, Page::kIdTriggerMix, s.on);
    EXPECT_TRUE(sheet->ApplyPages());
    EXPECT_EQ(mix_, s.on);
    EXPECT_EQ(Setting("TriggerMix"), s.stored);
    EXPECT_EQ(refreshes_, s.refreshes);
    EXPECT_EQ(posts_, s.posts);
  }
  sheet.reset();
  sheet = Sheet(Offered());
  EXPECT_TRUE(Get<wxCheckBox>(sheet->AdvancedPage(), Page::kIdTriggerMix)->GetValue());
}

// The page is there only when the camera offers one of its settings; what the camera does
// not offer is disabled, shows its neutral value and is neither sent nor written.
TEST_F(AdvancedPageTest, OnlyWhatTheCameraOffersIsUsable) {
  struct Case {
    bool mix, exposure, uart;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mix << c.exposure << c.uart);
    ASSERT_EQ(camera_->IoControl(0, 44, 3, nullptr), S_OK);
    ASSERT_EQ(camera_->IoControl(0, 52, 77, nullptr), S_OK);
    uart_ = {0, 0, 0};
    AdvancedPageSetup a = Offered();
    a.mixSupported = c.mix;
    a.exposureActiveSupported = c.exposure;
    a.uartSupported = c.uart;
    auto sheet = Sheet(a);
    Page* page = sheet->AdvancedPage();
    const bool any = c.mix || c.exposure || c.uart;
    EXPECT_EQ(sheet->PageCount(), any ? 3u : 2u);
    if (!any) {
      EXPECT_EQ(page, nullptr);
      continue;
    }
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Enabled(page, Page::kIdTriggerMix), c.mix);
    EXPECT_EQ(Enabled(page, Page::kIdExposureMode), c.exposure);
    EXPECT_EQ(Enabled(page, Page::kIdStartLine), c.exposure);
    EXPECT_EQ(Text(page, Page::kIdEndLine), c.exposure ? "77" : "0");
    for (int id : {Page::kIdUartEnable, Page::kIdBaudRate, Page::kIdLineMode})
      EXPECT_EQ(Enabled(page, id), c.uart) << id;
    EXPECT_EQ(Io(43), c.uart ? 0 : 3);  // the stored settings are sent only to a port the camera has
    Type(page, Page::kIdEndLine, "5");
    EXPECT_TRUE(sheet->ApplyPages());
    EXPECT_EQ(Io(51), c.exposure ? 5 : 77);
  }
}

// No shown control covers a shown sibling, in the page and in the serial-port box, and each
// lies inside its parent.
void ExpectNoOverlap(wxWindow* parent) {
  const wxWindowList& children = parent->GetChildren();
  for (wxWindow* a : children) {
    if (!a->IsShown()) continue;
    const wxRect r = a->GetRect();
    EXPECT_GE(r.GetLeft(), 0) << a->GetId() << " \"" << a->GetLabel() << '"';
    EXPECT_LE(r.GetRight(), parent->GetClientSize().x) << a->GetId() << " \"" << a->GetLabel() << '"';
    EXPECT_LE(r.GetBottom(), parent->GetClientSize().y) << a->GetId() << " \"" << a->GetLabel() << '"';
    for (wxWindow* b : children)
      if (a < b && b->IsShown()) {
        EXPECT_FALSE(r.Intersects(b->GetRect()))
            << a->GetId() << " \"" << a->GetLabel() << "\" and " << b->GetId() << " \"" << b->GetLabel() << '"';
      }
    if (dynamic_cast<wxStaticBox*>(a)) ExpectNoOverlap(a);
  }
}

TEST_F(AdvancedPageTest, NoControlCoversAnother) {
  uart_ = {1, 0, 4};
  auto sheet = Sheet(Offered());
  Page* page = sheet->AdvancedPage();
  Type(page, Page::kIdTx, "A5");
  Press(page, Page::kIdSend);
  Press(page, Page::kIdReceive);
  Pump();
  EXPECT_TRUE(page->IsShownOnScreen());
  ExpectNoOverlap(page);
  if (const char* wait = std::getenv("TRIGGER_SHEET_SHOT_WAIT_MS")) {
    sheet->Raise();
    for (int i = 0; i < std::atoi(wait) / 50; ++i) {
      Pump();
      wxMilliSleep(50);
    }
  }
}

}  // namespace
}  // namespace lumavist::triggersheet
