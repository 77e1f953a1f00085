// The service dialogs as windows under Xvfb: the vendor request fills its fields from
// the camera's answer and refuses a malformed field with the entry text; the A/D offset
// sends, stores and refuses as its rules say; the developer settings start from and
// report the switches.
#include "service/service_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "settings/profile.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::service {
namespace {

struct Camera final : capture::CameraObject {
  HRESULT put_RealTime(std::int32_t) override { return S_OK; }
  // Copies two bytes into an int16 whatever length is passed. The value is recorded before
  // nameResult is returned, so a send the camera rejects would still appear in sent.
  HRESULT set_Name(const char*, const void* data, std::uint32_t) override {
    std::int16_t v = 0;
    std::memcpy(&v, data, sizeof v);
    sent.push_back(v);
    return nameResult;
  }
  // Answers every request with the same three bytes, cut to the length asked for. With length 8 it
  // copies 0f a0 55 and reports 3 transferred; with length 2 it would copy and report 2.
  HRESULT VenReq(std::uint8_t, std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, void* buffer,
                 std::uint32_t length, std::uint32_t* transferred) override {
    ++requests;
    const std::uint8_t reply[] = {0x0f, 0xa0, 0x55};
    if (buffer) std::memcpy(buffer, reply, std::min<std::uint32_t>(length, 3));
    *transferred = std::min<std::uint32_t>(length, 3);
    return S_OK;
  }
  HRESULT get_Option(std::uint32_t, std::int32_t*) override { return E_NOTIMPL; }
  HRESULT get_Temperature(std::int16_t*) override { return E_NOTIMPL; }
  const VondraModel* query_Model() override { return nullptr; }
  std::uint32_t get_BinningNumber() override { return 0; }
  HRESULT get_BinningValue(std::uint32_t, const char**) override { return E_NOTIMPL; }
  std::vector<std::int16_t> sent;
  int requests = 0;
  HRESULT nameResult = S_OK;
};

class ServiceDialogs : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, since the windows built in SetUp need a started
  // wx.
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("service_dialogs_test")); }
  void SetUp() override {
    testsupport::FailOnWxAssert();
    frame_ = new wxFrame(nullptr, wxID_ANY, "host");
  }
  // A wxFrame is made with new and ended with Destroy, which also takes its child windows along;
  // deleting it directly could leave events pending for a dead window.
  void TearDown() override { frame_->Destroy(); }
  template <class T>
  static T* Find(wxWindow* w, int id) {
    // FindWindow searches the children by id. The result is null for an absent id or for a control
    // of another class than T.
    return dynamic_cast<T*>(w->FindWindow(id));
  }
  wxFrame* frame_ = nullptr;
  std::vector<wxString> boxes_;
  // Takes the place of the real message box: it keeps the text and answers wxOK at once, where a
  // modal box would wait for a click. It is declared after boxes_, so it is removed before the
  // vector it writes to is destroyed.
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxOK;
  }};
};

TEST_F(ServiceDialogs, VendorRequestInFillsTheFields) {
  Camera camera;
  capture::CameraObject* live = &camera;
  // The dialog gets a function rather than a pointer and asks it at each send. Because live is
  // captured by reference, changing it later changes what the open dialog sees.
  auto* d = new VendorRequestDialog(frame_, [&] { return live; });
  EXPECT_EQ(Find<wxChoice>(d, 1143)->GetStringSelection(), "OUT");
  EXPECT_EQ(Find<wxStaticText>(d, 1141)->GetLabel(), "RESULT:");
  // Entry 1 is the in direction. ChangeValue below sets the text without raising a text event.
  Find<wxChoice>(d, 1143)->SetSelection(1);
  Find<wxTextCtrl>(d, 1039)->ChangeValue("a0");
  Find<wxTextCtrl>(d, 1057)->ChangeValue("8");
  d->Send();
  // Eight bytes were asked for and min(8, 3) = 3 came back, so the length field is rewritten to 3
  // and the buffer field shows those bytes as hex pairs.
  EXPECT_EQ(Find<wxTextCtrl>(d, 1057)->GetValue(), "3");
  EXPECT_EQ(Find<wxTextCtrl>(d, 1044)->GetValue(), "0fa055");
  EXPECT_EQ(Find<wxStaticText>(d, 1141)->GetLabel(), "HRESULT: OK");
  EXPECT_TRUE(boxes_.empty());
  // A malformed field: the entry text, nothing sent.
  Find<wxTextCtrl>(d, 1041)->ChangeValue("1g");
  d->Send();
  // The count is still the 1 of the first send: the field is checked before the camera is called.
  EXPECT_EQ(camera.requests, 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], ui::UiText("ids_inputv"));
  // Without a live camera nothing happens.
  live = nullptr;
  // The malformed text is cleared first, so that the null camera is the one reason left for not
  // sending.
  Find<wxTextCtrl>(d, 1041)->ChangeValue("");
  d->Send();
  EXPECT_EQ(camera.requests, 1);
  d->Destroy();
}

TEST_F(ServiceDialogs, AdOffsetSendsStoresAndRefuses) {
  const settings::Profile profile("Software\\Varnoth\\ServiceDialogsTest");
  profile.WriteInt("Settings", "AdOffset", 1000);
  Camera camera;
  AdOffsetDialog d(frame_, &profile, [&camera]() -> capture::CameraObject* { return &camera; });
  auto* edit = Find<wxTextCtrl>(&d, 1039);
  EXPECT_EQ(edit->GetValue(), "255");  // a stored 1000 shows clamped
  struct Step {
    const char* text;
    bool ok;
    std::int32_t stored;
    const char* box;
  };
  // The steps share one dialog, camera and profile, so the stored column is a running state: after
  // "255" the refused "256" and "12a" leave 255 in place.
  const Step steps[] = {
      {"-255", true, -255, nullptr}, {"255", true, 255, nullptr},   {"256", false, 255, "ids_outofrange"},
      {"12a", false, 255, "ids_inputv"}, {"", true, 255, nullptr},  // empty: sent as -32768, not stored
  };
  // Grows with the accepted steps and is compared whole, so a refused step that sent something
  // would fail as well.
  std::vector<std::int16_t> expectSent;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    boxes_.clear();
    edit->ChangeValue(s.text);
    EXPECT_EQ(d.Apply(), s.ok);
    if (s.ok) expectSent.push_back(s.text[0] ? static_cast<std::int16_t>(std::stoi(s.text)) : -32768);
    EXPECT_EQ(camera.sent, expectSent);
    EXPECT_EQ(profile.GetInt("Settings", "AdOffset", 0), s.stored);
    if (s.box) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0], ui::UiText(s.box));
    }
  }
  // Removes the entry so that the test leaves no offset behind in the profile.
  profile.DeleteValue("Settings", "AdOffset");
}

TEST_F(ServiceDialogs, DeveloperSettingsShowAndReportTheChoice) {
  DeveloperSettingsDialog d(frame_, {false, true, false, true, 250});
  EXPECT_TRUE(Find<wxRadioButton>(&d, 1207)->GetValue());
  EXPECT_TRUE(Find<wxCheckBox>(&d, 1059)->GetValue());
  EXPECT_FALSE(Find<wxCheckBox>(&d, 1066)->GetValue());
  EXPECT_TRUE(Find<wxCheckBox>(&d, 1172)->IsEnabled());
  EXPECT_TRUE(Find<wxCheckBox>(&d, 1172)->GetValue());
  auto* rate = Find<wxTextCtrl>(&d, 1041);
  EXPECT_TRUE(rate->IsEnabled());
  EXPECT_EQ(rate->GetValue(), "250");
  // Setting one radio button clears the others of its group. These SetValue calls raise no events,
  // so Choice has to read the controls themselves.
  Find<wxRadioButton>(&d, 1197)->SetValue(true);
  Find<wxCheckBox>(&d, 1066)->SetValue(true);
  Find<wxCheckBox>(&d, 1172)->SetValue(false);
  // Blanks around the number are allowed: " 40 " is reported as 40.
  rate->ChangeValue(" 40 ");
  DeveloperChoice c = d.Choice();
  EXPECT_TRUE(c.factoryModeDisabled);
  EXPECT_TRUE(c.ipp);
  EXPECT_TRUE(c.simd);
  EXPECT_EQ(c.processingIpp, false);
  EXPECT_EQ(c.frameRate, 40u);
  rate->ChangeValue("4x");
  EXPECT_EQ(d.Choice().frameRate, 0u);  // not a number: 0, which the engine refuses

  // Libraries without these entry points: the controls stay disabled and report nothing.
  DeveloperSettingsDialog bare(frame_, {true, false, false, std::nullopt, std::nullopt});
  EXPECT_FALSE(Find<wxCheckBox>(&bare, 1172)->IsEnabled());
  EXPECT_FALSE(Find<wxTextCtrl>(&bare, 1041)->IsEnabled());
  // An absent value differs from false or 0: it tells the caller that there is no such switch, not
  // that the user turned it off.
  c = bare.Choice();
  EXPECT_FALSE(c.processingIpp.has_value());
  EXPECT_FALSE(c.frameRate.has_value());
}

}  // namespace
}  // namespace lumavist::service
