// The pixel-format, three-choice, conversion-gain and heater groups on the simulated
// cameras that have those features: what each shows, what a click or a choice writes to
// the camera, and the conversion-gain choices locked while an HDR format is active.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>

#include "camerapane/camera_pane_window.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

// The simulator's feature records, by display name.
const std::u16string kFormatList = u"VD1300C-PF", kThreeFormat = u"VD1300C-3F", kHeatedMono = u"VD1400CCDM-H";

// The library with the three feature cameras, entry points by their prefixed names.
class FeatureLibrary {
 public:
  static FeatureLibrary& Get() {
    static FeatureLibrary library;
    return library;
  }
  bool Ok() const { return enum_ && open_ && close_; }
  vondra::ICam* Open(const std::u16string& name) {
    static DeviceEntry entries[VONDRA_MAX_DEVICES];
    const unsigned n = enum_(entries);
    for (unsigned i = 0; i < n; ++i) {
      const VondraModel* m = entries[i].model;
      if (m && m->name && name == reinterpret_cast<const char16_t*>(m->name)) return open_(entries[i].id);
    }
    return nullptr;
  }
  void Close(vondra::ICam* c) { close_(c); }
  unsigned (*Enum() const)(DeviceEntry*) { return enum_; }

 private:
  FeatureLibrary() {
    setenv("VONDRA_SIMULATE", "usb-formats,usb-threeformat,usb-mono-heat", 1);
    lib_ = dlopen(VONDRA_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    const auto prefix = reinterpret_cast<const char* (*)()>(dlsym(lib_, "DllPrefix"));
    if (!prefix) return;
    const std::string p = prefix();
    enum_ = reinterpret_cast<unsigned (*)(DeviceEntry*)>(dlsym(lib_, (p + "_EnumV2").c_str()));
    open_ = reinterpret_cast<HVondra (*)(const vondra_char16*)>(dlsym(lib_, (p + "_Open").c_str()));
    close_ = reinterpret_cast<void (*)(HVondra)>(dlsym(lib_, (p + "_Close").c_str()));
  }
  void* lib_ = nullptr;
  unsigned (*enum_)(DeviceEntry*) = nullptr;
  HVondra (*open_)(const vondra_char16*) = nullptr;
  void (*close_)(HVondra) = nullptr;
};

class FormatModelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("format_models_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  FormatModelsTest()
      : dir_("camerapane-formats"),
        hkcu_("VONDRA_HKCU_DIR", dir_.path().string()),
        boxes_([](const ui::MessageBoxRequest&) { return wxOK; }) {}
  void SetUp() override {
    ASSERT_TRUE(FeatureLibrary::Get().Ok());
    profile_ = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
    frame_ = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(300, 900));
    pane_ = new CameraPaneWindow(frame_, 407);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(pane_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    CameraPaneEnvironment env;
    env.profile = profile_.get();
    env.enumDevices = FeatureLibrary::Get().Enum();
    pane_->Configure(std::move(env));
    frame_->Show();
    Pump();
  }
  void TearDown() override {
    if (pane_) pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
    frame_->Destroy();
    Pump();
    for (vondra::ICam* c : cameras_) FeatureLibrary::Get().Close(c);
  }
  static void Pump() {
    for (int i = 0; i < 3; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
      wxTheApp->ProcessIdle();
    }
  }
  static bool PumpUntil(const std::function<bool()>& done, int limitMs = 60000) {
    const wxLongLong end = wxGetLocalTimeMillis() + limitMs;
    while (wxGetLocalTimeMillis() < end) {
      Pump();
      if (done()) return true;
      wxMilliSleep(5);
    }
    return done();
  }
  vondra::ICam* Attach(const std::u16string& product) {
    vondra::ICam* cam = FeatureLibrary::Get().Open(product);
    if (!cam) return nullptr;
    cameras_.push_back(cam);
    pane_->AttachCamera(SessionMark(), cam, kKindLibrary, 0, cam->query_Model());
    Pump();
    return cam;
  }
  static RavekCapture* SessionMark() {
    static int mark = 0;
    return reinterpret_cast<RavekCapture*>(&mark);
  }
  bool Shown(DialogClass c) const {
    CCameraBaseDlg* d = pane_->Dialog(c);
    for (std::size_t i = 1; i < pane_->GroupIds().size(); ++i)
      if (d && pane_->GroupDialog(static_cast<int>(i)) == d) return true;
    return false;
  }
  template <class T>
  static T* Control(CCameraBaseDlg* d, int id) {
    return d ? dynamic_cast<T*>(d->FindWindow(id)) : nullptr;
  }
  static void Click(CCameraBaseDlg* d, int id) {
    auto* r = Control<wxRadioButton>(d, id);
    ASSERT_NE(r, nullptr) << id;
    r->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, id);
    e.SetEventObject(r);
    e.SetInt(1);
    r->GetEventHandler()->ProcessEvent(e);
  }
  static void Choose(CCameraBaseDlg* d, int id, int entry) {
    auto* c = Control<wxChoice>(d, id);
    ASSERT_NE(c, nullptr);
    c->SetSelection(entry);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(c);
    e.SetInt(entry);
    c->GetEventHandler()->ProcessEvent(e);
  }
  static void Slide(CCameraBaseDlg* d, int id, int position) {
    auto* s = Control<wxSlider>(d, id);
    ASSERT_NE(s, nullptr);
    s->SetValue(position);
    wxCommandEvent e(wxEVT_SLIDER, id);
    e.SetEventObject(s);
    e.SetInt(position);
    s->GetEventHandler()->ProcessEvent(e);
  }
  static int Option(vondra::ICam* cam, unsigned option) {
    int v = -1;
    EXPECT_GE(cam->get_Option(option, &v), 0) << option;
    return v;
  }
  static bool Enabled(CCameraBaseDlg* d, std::initializer_list<int> ids, bool on) {
    for (int id : ids) {
      wxWindow* w = d->FindWindow(id);
      if (!w || w->IsEnabled() != on) return false;
    }
    return true;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv hkcu_;
  ui::ScopedMessageBoxHook boxes_;
  std::unique_ptr<settings::Profile> profile_;
  wxFrame* frame_ = nullptr;
  CameraPaneWindow* pane_ = nullptr;
  std::vector<vondra::ICam*> cameras_;
};

TEST_F(FormatModelsTest, PixelFormatListWritesTheFormatAndLocksTheConversionGainUnderHdr) {
  vondra::ICam* cam = Attach(kFormatList);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(pane_->Context().formatType, kFormatPixel);
  ASSERT_TRUE(Shown(DialogClass::PixelFormat));
  EXPECT_FALSE(Shown(DialogClass::BitDepth));
  EXPECT_FALSE(Shown(DialogClass::PixelFormat3));
  CCameraBaseDlg* formats = pane_->Dialog(DialogClass::PixelFormat);
  auto* list = Control<wxChoice>(formats, 1143);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->IsEnabled());
  // The model's formats in the list's order, then the device's own HDR format.
  const std::vector<wxString> expected = {"8 Bits", "10 Bits", "12 Bits", "16 Bits", "RGB888", "16 Bits (HDR12HL)"};
  ASSERT_EQ(list->GetCount(), expected.size());
  for (unsigned i = 0; i < expected.size(); ++i) EXPECT_EQ(list->GetString(i), expected[i]) << i;
  EXPECT_EQ(list->GetSelection(), 0) << "RAW8 is the camera's format";

  ASSERT_TRUE(Shown(DialogClass::Cg));
  EXPECT_FALSE(Shown(DialogClass::CgHdr));
  EXPECT_FALSE(Shown(DialogClass::CgHml));
  CCameraBaseDlg* cg = pane_->Dialog(DialogClass::Cg);
  ASSERT_TRUE(Enabled(cg, {1562, 1564}, true));
  Click(cg, 1562);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 1);
  Click(cg, 1564);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 0);

  // RAW12, then the HDR format: the conversion-gain choices lock once the change is
  // announced, and open again with a format that is not HDR.
  Choose(formats, 1143, 2);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 2);
  Choose(formats, 1143, 5);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 17);
  EXPECT_TRUE(PumpUntil([&] { return Enabled(cg, {1562, 1564}, false); }));
  Choose(formats, 1143, 3);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 4);
  EXPECT_TRUE(PumpUntil([&] { return Enabled(cg, {1562, 1564}, true); }));

  // Read again from the camera, the list selects the format it has.
  formats->RefreshFromCamera();
  EXPECT_EQ(list->GetSelection(), 3);
}

TEST_F(FormatModelsTest, ThreeChoicesAndThreeConversionGains) {
  vondra::ICam* cam = Attach(kThreeFormat);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(pane_->Context().formatType, kFormatThree);
  ASSERT_TRUE(Shown(DialogClass::PixelFormat3));
  EXPECT_FALSE(Shown(DialogClass::PixelFormat));
  CCameraBaseDlg* three = pane_->Dialog(DialogClass::PixelFormat3);
  EXPECT_EQ(three->FindWindow(1442)->GetLabel(), "8 Bits");
  EXPECT_EQ(three->FindWindow(1443)->GetLabel(), "12 Bits");
  EXPECT_EQ(three->FindWindow(1594)->GetLabel(), "16 Bits (HDR12HL)");
  ASSERT_TRUE(Enabled(three, {1442, 1443, 1594}, true));
  EXPECT_TRUE(Control<wxRadioButton>(three, 1442)->GetValue());

  ASSERT_TRUE(Shown(DialogClass::CgHml));
  CCameraBaseDlg* cg = pane_->Dialog(DialogClass::CgHml);
  ASSERT_TRUE(Enabled(cg, {1562, 2006, 1564}, true));
  Click(cg, 2006);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 2);
  Click(cg, 1562);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 1);

  Click(three, 1443);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 2);
  Click(three, 1594);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 17);
  EXPECT_TRUE(PumpUntil([&] { return Enabled(cg, {1562, 2006, 1564}, false); }));
  three->RefreshFromCamera();
  EXPECT_TRUE(Control<wxRadioButton>(three, 1594)->GetValue());
  Click(three, 1442);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_PIXEL_FORMAT), 0);
  EXPECT_TRUE(PumpUntil([&] { return Enabled(cg, {1562, 2006, 1564}, true); }));
}

TEST_F(FormatModelsTest, HeaterLevelAndConversionGainWithHdrOnTheCooledMonoCamera) {
  vondra::ICam* cam = Attach(kHeatedMono);
  ASSERT_NE(cam, nullptr);
  ASSERT_TRUE(Shown(DialogClass::Heat));
  ASSERT_TRUE(Shown(DialogClass::Cool));
  CCameraBaseDlg* heat = pane_->Dialog(DialogClass::Heat);
  EXPECT_EQ(heat->GetTemplateName(), "IDD_CAMERACOOL");
  auto* slider = Control<wxSlider>(heat, 1409);
  ASSERT_NE(slider, nullptr);
  ASSERT_TRUE(slider->IsEnabled());
  EXPECT_EQ(slider->GetMin(), 0);
  EXPECT_EQ(slider->GetMax(), Option(cam, VONDRA_OPTION_HEATER_MAX));
  EXPECT_EQ(slider->GetMax(), 4);
  EXPECT_EQ(slider->GetValue(), Option(cam, VONDRA_OPTION_HEAT));
  Slide(heat, 1409, 3);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_HEAT), 3);
  Slide(heat, 1409, 0);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_HEAT), 0);
  heat->RefreshFromCamera();
  EXPECT_EQ(slider->GetValue(), 0);

  // With HDR the three choices are never locked by the pixel format.
  ASSERT_TRUE(Shown(DialogClass::CgHdr));
  EXPECT_FALSE(Shown(DialogClass::Cg));
  CCameraBaseDlg* cg = pane_->Dialog(DialogClass::CgHdr);
  ASSERT_TRUE(Enabled(cg, {1562, 1564, 1594}, true));
  Click(cg, 1594);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 2);
  Click(cg, 1564);
  EXPECT_EQ(Option(cam, VONDRA_OPTION_CG), 0);
  cg->RefreshFromCamera();
  EXPECT_TRUE(Control<wxRadioButton>(cg, 1564)->GetValue());
}

// A camera without the heater keeps the heater group away and its slider disabled.
TEST_F(FormatModelsTest, NoHeaterGroupWithoutTheHeater) {
  ASSERT_NE(Attach(kFormatList), nullptr);
  EXPECT_FALSE(Shown(DialogClass::Heat));
  EXPECT_FALSE(Shown(DialogClass::Cool));
}

}  // namespace
}  // namespace lumavist::camerapane
