// The camera pane beside a live window on the test network camera (a server on the
// loopback address that streams a real video and keeps its parameters): the codec group
// lists the streams the camera offers and a choice reaches the camera; a network camera of
// his type shows its white-balance rectangle in the live picture when the pane's
// white-balance group asks for it. The codec group of a quib camera lists the pixel formats
// of the engine's session.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_codec_dialog.h"
#include "camerapane/binning_dialogs.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/colour_balance_groups.h"
#include "camerapane/wb_net_gain_groups.h"
#include "camerapane/live_messages.h"
#include "camerapane/rate_quality_dialogs.h"
#include "frames/live_overlays.h"
#include "frames/video_frame.h"
#include "dialog_controls.h"
#include "live_pane_fixture.h"
#include "ravek/ravek.h"
#include "sim/sim_uvc.h"
#include "support/test_network_camera.h"
#include "support/video_maker.h"
#include "testsupport/wx_session.h"

namespace lumavist::camerapane {
namespace {

using namespace std::chrono_literals;
using frames::OverlayKind;
using frames::OverlayRect;

// The network library as the program binds it: by file, functions by their plain names.
void* NetworkLibrary() {
  static void* lib = dlopen(RAVEK_TEST_NETWORK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return lib;
}
void* NetworkFunction(const char* name) {
  return NetworkLibrary() ? dlsym(NetworkLibrary(), (std::string("Tarnelm_") + name).c_str()) : nullptr;
}

// A video of `width` x `height` as the camera streams it.
std::vector<std::uint8_t> Video(int width, int height) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("pane_netcam_" + std::to_string(::getpid()) + "_" + std::to_string(width) + ".ts");
  ravek::testing::VideoSpec spec;
  spec.width = width;
  spec.height = height;
  spec.frames = 250;
  std::string error;
  if (!ravek::testing::MakeVideo(path.string(), spec, &error)) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return bytes;
}

// Stands in for the white-balance dialog of a network camera of his type: its region-mode
// box is what the pane reads.
class RegionBoxDlg final : public CCameraBaseDlg {
 public:
  using CCameraBaseDlg::CCameraBaseDlg;
  wxString GetTemplateName() const override { return "IDD_TESTREGIONBOX"; }
};

void LoadRegionBoxTemplate() {
  static bool loaded = false;
  if (loaded) return;
  wxStringInputStream in(R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="IDD_TESTREGIONBOX">
    <size>220,40</size>
    <object class="wxCheckBox" name="1463"><pos>8,6</pos><label>Region</label></object>
  </object>
</resource>)");
  auto doc = std::make_unique<wxXmlDocument>(in);
  loaded = doc->IsOk() && wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_regionbox.xrc");
}

class NetworkPaneLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("network_live_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  NetworkPaneLive() : LivePaneTest("camerapane-network-live") {}
  void SetUp() override {
    ASSERT_NE(NetworkLibrary(), nullptr) << dlerror();
    LoadRegionBoxTemplate();
    LivePaneTest::SetUp();
  }
  void ConfigurePane(CameraPaneEnvironment& env) override {
    env.network = NetworkCameraCalls::Bind(NetworkFunction);
    env.getNetworkParam = env.network.getPara;
    const auto getDevice = reinterpret_cast<void* (*)(void*, void*)>(NetworkFunction("get_Device"));
    env.getNetworkDevice = [getDevice](void* camera, TarnelmDeviceInfo& out) {
      return getDevice && getDevice(&out, camera) != nullptr;
    };
    env.setLiveCodec = [this](std::int32_t codec) {
      ++codecCalls_;
      codecs_.push_back(codec);
      return frame_ ? frame_->SetCameraCodec(codec) : E_UNEXPECTED;
    };
    env.liveWindowExists = [this] { return frame_ != nullptr && !pretendNoLiveWindow_; };
    // As the main frame does: the code the engine reports for the live stream.
    env.liveCodecCode = [this](std::uint32_t* code) {
      if (!frame_ || !frame_->Capture()) return false;
      *code = ravek_get_fourcc(frame_->Capture());
      return true;
    };
    // As the main frame does with message 1152: the live window's overlay switch follows.
    env.overlay = [this](bool show, std::int32_t kind) {
      overlays_.push_back({show, kind});
      if (frame_) frame_->SetOverlaySwitch(kind, show);
    };
    PostToTheLiveWindow(env);
    env.dialogs.Register(DialogClass::NetHisWb, [](const CameraPaneContext& c) { return new RegionBoxDlg(c); });
  }
  void ExtendHost(frames::LiveFrameHost& host) override {
    const NetworkCameraCalls calls = NetworkCameraCalls::Bind(NetworkFunction);
    host.networkParam = [calls](void* camera, std::uint32_t id, std::int32_t* value) {
      return calls.GetPara(camera, id, value);
    };
    host.networkCaptureSize = [calls](void* camera, std::int32_t* width, std::int32_t* height) {
      return calls.getCapSize ? calls.getCapSize(camera, width, height) : E_NOTIMPL;
    };
  }
  // A live window on the camera (its record flags `flags`) once pictures arrive.
  frames::CVideoFrame* OpenCamera(ravek::testing::TestNetworkCamera& camera, std::uint64_t flags) {
    return Open({wxString::FromUTF8(camera.Url()), "Door", RAVEK_KIND_NETWORK_CAMERA, 0, flags});
  }
  // The user picks `entry` of a choice.
  static void Pick(wxChoice* list, int entry) {
    list->SetSelection(entry);
    wxCommandEvent e(wxEVT_CHOICE, list->GetId());
    e.SetEventObject(list);
    e.SetInt(entry);
    list->ProcessWindowEvent(e);
  }
  static void Press(wxWindow* dialog, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(dialog->FindWindow(id));
    dialog->FindWindow(id)->ProcessWindowEvent(e);
  }
  static std::vector<wxString> Entries(const wxChoice* list) {
    std::vector<wxString> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i));
    return out;
  }

  int codecCalls_ = 0;
  std::vector<std::int32_t> codecs_;
  bool pretendNoLiveWindow_ = false;
  std::vector<std::pair<bool, std::int32_t>> overlays_;
};

TEST(CodecEntries, TextsOfCodesAndTheDistinctCodesOfARecordList) {
  EXPECT_EQ(PixelCodecText(0), "RGB");
  EXPECT_EQ(PixelCodecText(0x32595559u), "YUY2");  // lowest byte first
  EXPECT_EQ(PixelCodecText(0x47504A4Du), "MJPG");
  EXPECT_EQ(NetworkCodecText(0x34363248u), "H264");
  EXPECT_EQ(NetworkCodecText(0), "");
  EXPECT_EQ(NetworkCodecText(0x00003248u), "H2");  // the string ends at a zero byte
  RavekCapability records[5] = {};
  const std::uint32_t codes[5] = {0x32595559u, 0x47504A4Du, 0x32595559u, 0, 0x47504A4Du};
  for (int i = 0; i < 5; ++i) records[i].fourcc = codes[i];
  EXPECT_EQ(DistinctCodecs(records, 5), (std::vector<std::uint32_t>{0x32595559u, 0x47504A4Du, 0}));
  EXPECT_TRUE(DistinctCodecs(nullptr, 3).empty());
  EXPECT_TRUE(DistinctCodecs(records, 0).empty());
}

// The codec group lists the camera's streams with the current one selected; a pick, the
// camera's own notice of a change and Defaults each reach the camera while its stream goes on.
TEST_F(NetworkPaneLive, TheCodecGroupListsTheCamerasStreamsAndAChoiceReachesTheCamera) {
  ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
  camera.SetFlags(0);  // a plain network camera: its device type has a codec group
  camera.SetCodecs({"FMP4", "MJPG", "H264"});
  camera.SetParameter(TARNELM_PARA_CODEC, 1);
  std::string error;
  ASSERT_TRUE(camera.Start(&error)) << error;
  frames::CVideoFrame* f = OpenCamera(camera, 0);
  ASSERT_EQ(pane_->Context().kind, kKindNetwork);
  EXPECT_EQ(pane_->DeviceType(), kDeviceNet);
  EXPECT_EQ(pane_->Context().capabilities[kSupportCodec], 1);
  const std::vector<int> groups = Groups();
  EXPECT_NE(std::find(groups.begin(), groups.end(), 30), groups.end());
  auto* codec = dynamic_cast<CCameraCodecDlg*>(pane_->Dialog(DialogClass::Codec));
  ASSERT_NE(codec, nullptr);
  auto* list = dynamic_cast<wxChoice*>(codec->FindWindow(CCameraCodecDlg::kIdList));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Entries(list), (std::vector<wxString>{"FMP4", "MJPG", "H264"}));
  EXPECT_EQ(list->GetSelection(), 1);  // the camera's current stream
  EXPECT_TRUE(list->IsEnabled());
  EXPECT_TRUE(codec->FindWindow(CCameraCodecDlg::kIdDefaults)->IsEnabled());

  // The user picks H264: the camera streams it and the live picture goes on.
  Pick(list, 2);
  EXPECT_EQ(codecCalls_, 1);
  EXPECT_EQ(camera.ParameterValue(TARNELM_PARA_CODEC), 2);
  const std::uint64_t before = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= before + 3; }));
  EXPECT_EQ(pane_->Context().camera, ravek_get_interface(f->Capture(), nullptr));

  // The camera reports a change of its own: the list follows and the live window takes it.
  pane_->OnCameraParamChanged(TARNELM_PARA_CODEC, 0);
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_EQ(codecCalls_, 2);
  EXPECT_EQ(camera.ParameterValue(TARNELM_PARA_CODEC), 0);
  // A notice of the value shown, or of no entry, changes nothing.
  pane_->OnCameraParamChanged(TARNELM_PARA_CODEC, 0);
  pane_->OnCameraParamChanged(TARNELM_PARA_CODEC, 3);
  EXPECT_EQ(codecCalls_, 2);
  EXPECT_EQ(list->GetSelection(), 0);

  // Defaults: the record's default stream (0) is already chosen, so nothing goes out;
  // from another entry it goes back to it.
  Press(codec, CCameraCodecDlg::kIdDefaults);
  EXPECT_EQ(codecCalls_, 2);
  Pick(list, 1);
  EXPECT_EQ(camera.ParameterValue(TARNELM_PARA_CODEC), 1);
  Press(codec, CCameraCodecDlg::kIdDefaults);
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_EQ(camera.ParameterValue(TARNELM_PARA_CODEC), 0);
  EXPECT_EQ(codecCalls_, 4);
  const std::uint64_t later = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= later + 3; }));
  EXPECT_EQ(gone_, 0);
}

// A camera that offers no choice gets no codec group; the group shown for another camera
// kind has its list and Defaults disabled.
TEST_F(NetworkPaneLive, ACameraWithoutAChoiceHasNoCodecGroup) {
  ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
  camera.SetFlags(0);
  std::string error;
  ASSERT_TRUE(camera.Start(&error)) << error;
  OpenCamera(camera, 0);
  ASSERT_EQ(pane_->Context().kind, kKindNetwork);
  EXPECT_EQ(pane_->Context().capabilities[kSupportCodec], 0);
  const std::vector<int> groups = Groups();
  EXPECT_EQ(std::find(groups.begin(), groups.end(), 30), groups.end());

  static CameraPaneContext other;  // outlives the window
  other.kind = kKindLibrary;
  auto* shown = new CCameraCodecDlg(other);
  ASSERT_TRUE(shown->CreateInPane(parent_));
  EXPECT_FALSE(shown->FindWindow(CCameraCodecDlg::kIdList)->IsEnabled());
  EXPECT_FALSE(shown->FindWindow(CCameraCodecDlg::kIdDefaults)->IsEnabled());
  shown->Destroy();
  Pump();
}

// A quib camera's codec group: the distinct pixel formats of the session, the stream's own
// selected; a pick or Defaults hands the live window the four-character code, the engine
// switches the stream and the entry of the code it then reports is selected; without a
// live window a pick hands over nothing.
TEST_F(NetworkPaneLive, AQuibCamerasCodecGroupListsThePixelFormatsOfTheSession) {
  ravek::sim::SimUvcConfig config;
  config.sizes = {{64, 48}, {32, 24}};
  config.name = "Sim Camera";
  config.family = 3;
  config.codecs = {ravek::sim::kCodeYuy2, ravek::sim::kCodeMjpg};
  const std::string id = ravek::sim::Attach(config);
  frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 3, 0});
  ASSERT_NE(f->Capture(), nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceQuib);
  ASSERT_TRUE(pane_->Context().familyFlags & access::kFamilyQuib);
  static CameraPaneContext quib;  // outlives the window
  quib = pane_->Context();
  auto* codec = new CCameraCodecDlg(quib);
  codec->SetPane(pane_);
  ASSERT_TRUE(codec->CreateInPane(parent_));
  auto* list = dynamic_cast<wxChoice*>(codec->FindWindow(CCameraCodecDlg::kIdList));
  ASSERT_NE(list, nullptr);
  // Two sizes of each of two formats: two entries.
  EXPECT_EQ(Entries(list), (std::vector<wxString>{"YUY2", "MJPG"}));
  EXPECT_EQ(codec->Codes(), (std::vector<std::uint32_t>{0x32595559u, 0x47504A4Du}));
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_TRUE(list->IsEnabled());
  EXPECT_TRUE(codec->FindWindow(CCameraCodecDlg::kIdDefaults)->IsEnabled());
  Pick(list, 1);
  EXPECT_EQ(ravek_get_fourcc(f->Capture()), ravek::sim::kCodeMjpg);
  EXPECT_EQ(list->GetSelection(), 1);
  std::uint64_t before = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= before + 3; }));
  EXPECT_EQ(f->Geometry().video, (frames::LiveSize{64, 48}));  // the size stays
  Press(codec, CCameraCodecDlg::kIdDefaults);
  EXPECT_EQ(codecs_, (std::vector<std::int32_t>{0x47504A4D, 0x32595559}));
  EXPECT_EQ(ravek_get_fourcc(f->Capture()), ravek::sim::kCodeYuy2);
  EXPECT_EQ(list->GetSelection(), 0);
  // The engine switched by itself (a size record of the other format): a refresh selects it.
  ASSERT_EQ(ravek_put_esize(f->Capture(), 3, 0), S_OK);
  codec->RefreshFromCamera();
  EXPECT_EQ(list->GetSelection(), 1);
  pretendNoLiveWindow_ = true;
  Pick(list, 0);
  EXPECT_EQ(codecCalls_, 2);
  EXPECT_EQ(ravek_get_fourcc(f->Capture()), ravek::sim::kCodeMjpg);
  codec->Destroy();
  Pump();
}

// A network camera of his type: with the pane's white-balance group expanded in region mode
// the live picture shows the camera's white-balance rectangle (parameters 32 to 35: left,
// top, width, height), mirrored when the camera flips its picture; collapsing hides it.
TEST_F(NetworkPaneLive, AHisTypeCamerasWhiteBalanceRectangleFollowsThePaneGroup) {
  ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
  camera.SetFlags(TARNELM_FLAG_HIS_TYPE);
  const std::int32_t rect[4] = {8, 6, 24, 16};
  for (std::uint32_t i = 0; i < 4; ++i) camera.AddParameter(32 + i, {rect[i], 0, 4096, 0});
  std::string error;
  ASSERT_TRUE(camera.Start(&error)) << error;
  frames::CVideoFrame* f = OpenCamera(camera, TARNELM_FLAG_HIS_TYPE);
  ASSERT_EQ(pane_->Context().kind, kKindNetwork);
  ASSERT_EQ(pane_->DeviceType(), kDeviceNetHis);
  ASSERT_TRUE(PumpFor([&] { return f->Geometry().video == frames::LiveSize{64, 48}; }));
  CCameraBaseDlg* wb = pane_->Dialog(DialogClass::NetHisWb);
  ASSERT_NE(wb, nullptr);
  const int wbGroup = pane_->SlotIndex(GroupSlot::WhiteBalance);
  ASSERT_GE(wbGroup, 1);

  // Expanded but not in region mode: the pane reports the overlay off.
  overlays_.clear();
  pane_->Tasks()->CollapseGroup(wbGroup, false);
  pane_->UpdateGroupStates();
  EXPECT_EQ(overlays_, (std::vector<std::pair<bool, std::int32_t>>{{false, kOverlayWhiteBalance}}));
  EXPECT_FALSE(f->GetOverlayRect(OverlayKind::WhiteBalance));

  // Region mode on (the dialog reports it): the rectangle shows where the camera has it.
  dynamic_cast<wxCheckBox*>(wb->FindWindow(1463))->SetValue(true);
  pane_->PostWhiteBalanceState();
  ASSERT_EQ(overlays_.back(), (std::pair<bool, std::int32_t>{true, kOverlayWhiteBalance}));
  EXPECT_EQ(f->GetOverlayRect(OverlayKind::WhiteBalance), (OverlayRect{8, 6, 32, 22}));
  std::vector<OverlayKind> drawn;
  for (const frames::OverlayDraw& d : f->OverlayPlan(f->LiveView()->GetImageRect(), false)) drawn.push_back(d.kind);
  EXPECT_EQ(drawn, std::vector<OverlayKind>{OverlayKind::WhiteBalance});

  // The camera mirrors its picture (the flip group writes parameter 37, the camera's notice
  // reaches the pane): the rectangle is mirrored with it.
  const NetworkCameraCalls calls = NetworkCameraCalls::Bind(NetworkFunction);
  ASSERT_EQ(calls.PutPara(pane_->Context().camera, TARNELM_PARA_HFLIP, 1), S_OK);
  pane_->OnCameraParamChanged(TARNELM_PARA_HFLIP, 1);
  EXPECT_TRUE(PumpFor([&] { return f->GetOverlayRect(OverlayKind::WhiteBalance) == OverlayRect{32, 6, 56, 22}; }))
      << "still " << f->GetOverlayRect(OverlayKind::WhiteBalance).value_or(OverlayRect{}).left;

  // Collapsed: off again.
  pane_->Tasks()->CollapseGroup(wbGroup, true);
  pane_->UpdateGroupStates();
  EXPECT_EQ(overlays_.back(), (std::pair<bool, std::int32_t>{false, kOverlayWhiteBalance}));
  EXPECT_FALSE(f->GetOverlayRect(OverlayKind::WhiteBalance));
  EXPECT_EQ(gone_, 0);
}

// The pane with the white-balance groups of gain cameras.
class NetworkGainWbLive : public NetworkPaneLive {
 protected:
  void ConfigurePane(CameraPaneEnvironment& env) override {
    NetworkPaneLive::ConfigurePane(env);
    RegisterNetGainWbDialogs(env.dialogs);
  }
  static wxSlider* SliderOf(wxWindow* d, int id) { return dynamic_cast<wxSlider*>(d->FindWindow(id)); }
  static wxString Text(wxWindow* d, int id) { return d->FindWindow(id)->GetLabel(); }
  // The user picks a mode radio.
  static void PickRadio(wxWindow* d, int id) {
    auto* r = dynamic_cast<wxRadioButton*>(d->FindWindow(id));
    ASSERT_NE(r, nullptr);
    r->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, id);
    e.SetEventObject(r);
    e.SetInt(1);
    r->ProcessWindowEvent(e);
  }
};

// Each variant of a camera balancing by gains reads its gains from the camera, sends every
// slider move, ignores the camera's notices while a slider is held and reads the value back
// on release; Defaults writes the defaults of the gains the camera has. This camera lacks a
// green gain: its slider stays disabled and nothing is sent for it.
struct GainWbCase {
  std::uint32_t flags;
  std::int32_t deviceType;
  DialogClass dialog;
};
class NetworkGainWbVariants : public NetworkGainWbLive, public ::testing::WithParamInterface<GainWbCase> {};
INSTANTIATE_TEST_SUITE_P(
    Variants, NetworkGainWbVariants,
    ::testing::Values(
        GainWbCase{TARNELM_FLAG_GAIN_WHITE_BALANCE, kDeviceNetGain, DialogClass::NetOnceGainWb},
        GainWbCase{TARNELM_FLAG_GAIN_WHITE_BALANCE | TARNELM_FLAG_CHECK_WHITE_BALANCE, kDeviceNetCheckGain,
                   DialogClass::NetCheckGainWb},
        GainWbCase{TARNELM_FLAG_GAIN_WHITE_BALANCE | TARNELM_FLAG_HIS_TYPE, kDeviceNetHis, DialogClass::NetHisWb}));

TEST_P(NetworkGainWbVariants, GainsAreReadAndWrittenThroughTheCamerasParameters) {
  using I = FamilyWbIds;
  {
    const GainWbCase& c = GetParam();
    SCOPED_TRACE(c.flags);
    ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
    camera.SetFlags(c.flags);
    camera.AddParameter(TARNELM_PARA_WHITE_BALANCE, {0, 0, 2, 0});  // manual
    camera.AddParameter(access::kParaRedGain, {12, -100, 90, 5});
    camera.AddParameter(access::kParaBlueGain, {-7, -80, 80, -3});
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    frames::CVideoFrame* f = OpenCamera(camera, c.flags);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pane_->DeviceType(), c.deviceType);
    auto* wb = dynamic_cast<CCameraNetGainWBDlg*>(pane_->Dialog(c.dialog));
    ASSERT_NE(wb, nullptr);

    wxSlider* red = SliderOf(wb, I::kRed);
    EXPECT_EQ(red->GetValue(), 12);
    EXPECT_EQ(Text(wb, I::kRedText), "12");
    EXPECT_EQ(red->GetMin(), -100);
    EXPECT_EQ(red->GetMax(), 90);
    EXPECT_EQ(SliderOf(wb, I::kBlue)->GetValue(), -7);
    EXPECT_EQ(Text(wb, I::kBlueText), "-7");
    EXPECT_TRUE(red->IsEnabled());
    EXPECT_TRUE(SliderOf(wb, I::kBlue)->IsEnabled());
    EXPECT_FALSE(SliderOf(wb, I::kGreen)->IsEnabled());
    EXPECT_TRUE(wb->FindWindow(I::kDefaults)->IsEnabled());

    // A move reaches the camera; the green gain it lacks is never sent.
    wb->OnGainScrolled(I::kRed, 40);
    wb->OnGainScrolled(I::kGreen, 9);
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(access::kParaRedGain) == 40; }));
    EXPECT_EQ(Text(wb, I::kRedText), "40");
    EXPECT_TRUE(wb->Dragging(I::kRed));
    // Held: a notice does not move the slider; released: the camera's value is shown.
    pane_->OnCameraParamChanged(access::kParaRedGain, 77);
    EXPECT_EQ(red->GetValue(), 40);
    wb->OnGainReleased(I::kRed);
    EXPECT_FALSE(wb->Dragging(I::kRed));
    EXPECT_EQ(red->GetValue(), 40);
    EXPECT_EQ(Text(wb, I::kRedText), "40");
    // Not held: the notice moves it.
    pane_->OnCameraParamChanged(access::kParaBlueGain, -20);
    EXPECT_EQ(SliderOf(wb, I::kBlue)->GetValue(), -20);

    Press(wb, I::kDefaults);
    EXPECT_TRUE(PumpFor([&] {
      return camera.ParameterValue(access::kParaRedGain) == 5 && camera.ParameterValue(access::kParaBlueGain) == -3;
    }));
    EXPECT_EQ(red->GetValue(), 5);
    EXPECT_EQ(Text(wb, I::kBlueText), "-3");
    EXPECT_FALSE(camera.ParameterValue(access::kParaGreenGain).has_value());
    EXPECT_EQ(camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE), 0);
  }
}

// The automatic controls write parameter 12: the one-push button sends 1, the check box 1 or
// 0; a his-type camera in automatic mode shows "Global Auto" with its sliders off.
TEST_F(NetworkGainWbLive, TheOnePushButtonWritesAutomaticWhiteBalance) {
  using I = FamilyWbIds;
  {
    ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
    camera.SetFlags(TARNELM_FLAG_GAIN_WHITE_BALANCE);
    camera.AddParameter(TARNELM_PARA_WHITE_BALANCE, {0, 0, 2, 0});
    camera.AddParameter(access::kParaRedGain, {0, -10, 10, 0});
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    ASSERT_NE(OpenCamera(camera, TARNELM_FLAG_GAIN_WHITE_BALANCE), nullptr);
    CCameraBaseDlg* wb = pane_->Dialog(DialogClass::NetOnceGainWb);
    ASSERT_NE(wb, nullptr);
    ASSERT_TRUE(wb->FindWindow(I::kWhiteBalance)->IsEnabled());
    Press(wb, I::kWhiteBalance);
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == 1; }));
  }
}

TEST_F(NetworkGainWbLive, TheAutoCheckBoxWritesTheWhiteBalanceMode) {
  using I = FamilyWbIds;
  {
    const std::uint32_t flags = TARNELM_FLAG_GAIN_WHITE_BALANCE | TARNELM_FLAG_CHECK_WHITE_BALANCE;
    ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
    camera.SetFlags(flags);
    camera.AddParameter(TARNELM_PARA_WHITE_BALANCE, {0, 0, 1, 0});
    camera.AddParameter(access::kParaGreenGain, {3, -10, 10, 0});
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    ASSERT_NE(OpenCamera(camera, flags), nullptr);
    CCameraBaseDlg* wb = pane_->Dialog(DialogClass::NetCheckGainWb);
    ASSERT_NE(wb, nullptr);
    auto* box = dynamic_cast<wxCheckBox*>(wb->FindWindow(CCameraNetGainWBDlg::kAutoCheck));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsEnabled());
    for (bool on : {true, false}) {
      box->SetValue(on);
      wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
      e.SetEventObject(box);
      e.SetInt(on);
      box->ProcessWindowEvent(e);
      EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == (on ? 1 : 0); }));
      EXPECT_TRUE(SliderOf(wb, I::kGreen)->IsEnabled()) << "the sliders stay as they are";
    }
  }
}

// A his-type gain camera: picking "ROI" sends mode 2 and switches the live window's
// white-balance rectangle on where the camera has it; "Manual" sends 0, enables the
// sliders and switches it off. Defaults goes back to the camera's default mode after the gains.
TEST_F(NetworkGainWbLive, TheRegionModeSwitchesTheLiveWindowsWhiteBalanceRectangleOn) {
  using I = FamilyWbIds;
  const std::uint32_t flags = TARNELM_FLAG_GAIN_WHITE_BALANCE | TARNELM_FLAG_HIS_TYPE;
  ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
  camera.SetFlags(flags);
  camera.AddParameter(TARNELM_PARA_WHITE_BALANCE, {1, 0, 2, 1});  // automatic, default automatic
  for (std::uint32_t id : {access::kParaRedGain, access::kParaGreenGain, access::kParaBlueGain})
    camera.AddParameter(id, {0, -127, 127, 0});
  const std::int32_t rect[4] = {8, 6, 24, 16};
  for (std::uint32_t i = 0; i < 4; ++i) camera.AddParameter(access::kParaWbLeft + i, {rect[i], 0, 4096, 0});
  std::string error;
  ASSERT_TRUE(camera.Start(&error)) << error;
  frames::CVideoFrame* f = OpenCamera(camera, flags);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceNetHis);
  ASSERT_TRUE(PumpFor([&] { return f->Geometry().video == frames::LiveSize{64, 48}; }));
  auto* wb = dynamic_cast<CCameraNetHisWBDlg*>(pane_->Dialog(DialogClass::NetHisWb));
  ASSERT_NE(wb, nullptr);
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(wb->FindWindow(I::kGlobalAuto))->GetValue());
  for (int s : {I::kRed, I::kGreen, I::kBlue}) EXPECT_FALSE(SliderOf(wb, s)->IsEnabled()) << s;
  const int wbGroup = pane_->SlotIndex(GroupSlot::WhiteBalance);
  ASSERT_GE(wbGroup, 1);
  pane_->Tasks()->CollapseGroup(wbGroup, false);
  pane_->UpdateGroupStates();
  EXPECT_FALSE(f->GetOverlayRect(OverlayKind::WhiteBalance));

  PickRadio(wb, I::kRoi);
  EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == 2; }));
  ASSERT_FALSE(overlays_.empty());
  EXPECT_EQ(overlays_.back(), (std::pair<bool, std::int32_t>{true, kOverlayWhiteBalance}));
  EXPECT_EQ(f->GetOverlayRect(OverlayKind::WhiteBalance), (OverlayRect{8, 6, 32, 22}));
  for (int s : {I::kRed, I::kGreen, I::kBlue}) EXPECT_FALSE(SliderOf(wb, s)->IsEnabled()) << s;

  PickRadio(wb, I::kManual);
  EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == 0; }));
  EXPECT_EQ(overlays_.back(), (std::pair<bool, std::int32_t>{false, kOverlayWhiteBalance}));
  EXPECT_FALSE(f->GetOverlayRect(OverlayKind::WhiteBalance));
  for (int s : {I::kRed, I::kGreen, I::kBlue}) EXPECT_TRUE(SliderOf(wb, s)->IsEnabled()) << s;

  // Defaults: the default mode (automatic) differs from "Manual": radios and sliders follow.
  wb->OnGainScrolled(I::kGreen, 30);
  Press(wb, I::kDefaults);
  EXPECT_TRUE(PumpFor([&] {
    return camera.ParameterValue(access::kParaGreenGain) == 0 && camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == 1;
  }));
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(wb->FindWindow(I::kGlobalAuto))->GetValue());
  EXPECT_FALSE(dynamic_cast<wxRadioButton*>(wb->FindWindow(I::kManual))->GetValue());
  for (int s : {I::kRed, I::kGreen, I::kBlue}) EXPECT_FALSE(SliderOf(wb, s)->IsEnabled()) << s;
  EXPECT_EQ(gone_, 0);
}

// A network camera balancing by temperature and tint with an automatic check box, and its
// colour adjustment: the groups read the camera's parameters, their ranges and defaults,
// and write every change; a parameter the camera lacks keeps its slider off.
class NetworkColourLive : public NetworkPaneLive {
 protected:
  // The toolkit's complaints about windows resized in a hidden frame go to the test's output:
  // the default log target would show them in a modal box no one closes.
  struct StderrLog {
    wxLog* previous = wxLog::SetActiveTarget(new wxLogStderr());
    ~StderrLog() { delete wxLog::SetActiveTarget(previous); }
  } log_;
  void ConfigurePane(CameraPaneEnvironment& env) override {
    NetworkPaneLive::ConfigurePane(env);
    RegisterColourBalanceDialogs(env.dialogs);
  }
  static wxSlider* SliderOf(wxWindow* d, int id) { return testing::SliderOf(d, id); }
  static wxString Text(wxWindow* d, int id) { return d->FindWindow(id)->GetLabel(); }
};

TEST_F(NetworkColourLive, TemperatureTintAndColourAdjustmentThroughTheCamerasParameters) {
  using I = BalanceIds;
  using H = CCameraHSBDlg;
  {
    ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
    camera.SetFlags(TARNELM_FLAG_CHECK_WHITE_BALANCE);
    camera.AddParameter(TARNELM_PARA_TEMPERATURE, {5000, 2000, 15000, 6503});
    camera.AddParameter(TARNELM_PARA_TINT, {900, 200, 2500, 1000});
    camera.AddParameter(TARNELM_PARA_WHITE_BALANCE, {0, 0, 1, 0});
    camera.AddParameter(TARNELM_PARA_SATURATION, {100, 0, 200, 128});
    camera.AddParameter(TARNELM_PARA_GAMMA, {90, 20, 180, 100});
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    ASSERT_NE(OpenCamera(camera, TARNELM_FLAG_CHECK_WHITE_BALANCE), nullptr);
    ASSERT_EQ(pane_->DeviceType(), kDeviceNetCheck);

    auto* wb = dynamic_cast<CCameraNetCheckWBDlg*>(pane_->Dialog(DialogClass::NetCheckWb));
    ASSERT_NE(wb, nullptr);
    EXPECT_TRUE(wb->Usable());
    EXPECT_EQ(SliderOf(wb, I::kTemp)->GetValue(), 5000);
    EXPECT_EQ(Text(wb, I::kTintText), "900");
    EXPECT_TRUE(wb->FindWindow(I::kAutoCheck)->IsEnabled());
    // The box switches the camera's automatic white balance and the sliders with it.
    auto* box = dynamic_cast<wxCheckBox*>(wb->FindWindow(I::kAutoCheck));
    box->SetValue(true);
    wb->OnAutoCheck();
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == 1; }));
    EXPECT_FALSE(SliderOf(wb, I::kTemp)->IsEnabled());
    box->SetValue(false);
    wb->OnAutoCheck();
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == 0; }));
    EXPECT_TRUE(SliderOf(wb, I::kTemp)->IsEnabled());
    // A move is sent; held, the camera's notice leaves the slider; released, it shows the camera.
    testing::MoveSlider(wb, I::kTemp, 7000);
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_TEMPERATURE) == 7000; }));
    EXPECT_TRUE(wb->Dragging(I::kTemp));
    pane_->OnCameraParamChanged(TARNELM_PARA_TEMPERATURE, 3000);
    EXPECT_EQ(SliderOf(wb, I::kTemp)->GetValue(), 7000);
    wb->OnReleased(I::kTemp);
    EXPECT_FALSE(wb->Dragging(I::kTemp));
    EXPECT_EQ(Text(wb, I::kTempText), "7000");
    pane_->OnCameraParamChanged(TARNELM_PARA_TINT, 1200);
    EXPECT_EQ(SliderOf(wb, I::kTint)->GetValue(), 1200);
    // Defaults sends the record's defaults.
    wb->OnDefaults();
    EXPECT_TRUE(PumpFor([&] {
      return camera.ParameterValue(TARNELM_PARA_TEMPERATURE) == 6503 && camera.ParameterValue(TARNELM_PARA_TINT) == 1000;
    }));

    auto* hsb = dynamic_cast<CCameraHSBDlg*>(pane_->Dialog(DialogClass::Hsb));
    ASSERT_NE(hsb, nullptr);
    const int sat = H::kRows[H::kSaturation].slider, hue = H::kRows[H::kHue].slider;
    const int gamma = H::kRows[H::kGamma].slider;
    EXPECT_EQ(SliderOf(hsb, sat)->GetMax(), 200);
    EXPECT_EQ(SliderOf(hsb, sat)->GetValue(), 100);
    EXPECT_EQ(Text(hsb, H::kRows[H::kGamma].text), "0.90");
    EXPECT_FALSE(SliderOf(hsb, hue)->IsEnabled());  // the camera has no hue
    EXPECT_TRUE(SliderOf(hsb, gamma)->IsEnabled());
    testing::MoveSlider(hsb, sat, 150);
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_SATURATION) == 150; }));
    testing::MoveSlider(hsb, hue, 30);
    hsb->OnDefaults();
    EXPECT_TRUE(PumpFor([&] {
      return camera.ParameterValue(TARNELM_PARA_SATURATION) == 128 && camera.ParameterValue(TARNELM_PARA_GAMMA) == 100;
    }));
    EXPECT_FALSE(camera.ParameterValue(TARNELM_PARA_HUE).has_value());
  }
}

// A network camera's bandwidth (parameter 15, shown in Mbit/s) and light source (40) groups
// and its sampling (13): a move reaches the camera; while the track bar is held the camera's
// notices leave it; released, it shows what the camera holds; Defaults sends the default.
TEST_F(NetworkColourLive, BandwidthLightSourceAndSamplingThroughTheCamerasParameters) {
  ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
  camera.SetFlags(0);
  camera.AddParameter(access::kParaBitRate, {2048, 512, 8192, 4096});
  camera.AddParameter(access::kParaLightSource, {10, 0, 50, 25});
  camera.AddParameter(TARNELM_PARA_SAMPLING, {1, 0, 1, 0});
  std::string error;
  ASSERT_TRUE(camera.Start(&error)) << error;
  ASSERT_NE(OpenCamera(camera, 0), nullptr);
  ASSERT_EQ(pane_->Context().kind, kKindNetwork);

  auto* bps = dynamic_cast<CCameraBpsDlg*>(pane_->Dialog(DialogClass::Bps));
  ASSERT_NE(bps, nullptr);
  wxSlider* rate = SliderOf(bps, kIdRateSlider);
  ASSERT_TRUE(rate && rate->IsEnabled());
  EXPECT_EQ(rate->GetMin(), 512);
  EXPECT_EQ(rate->GetMax(), 8192);
  EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdValue), "2.0");
  EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdMin), "0.5");
  EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdMax), "8.0");
  testing::MoveSlider(bps, kIdRateSlider, 6144);
  EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(access::kParaBitRate) == 6144; }));
  EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdValue), "6.0");
  pane_->OnCameraParamChanged(access::kParaBitRate, 1024);  // held: ignored
  EXPECT_EQ(rate->GetValue(), 6144);
  bps->OnReleased();  // the value the camera holds
  EXPECT_EQ(rate->GetValue(), 6144);
  pane_->OnCameraParamChanged(access::kParaBitRate, 1024);
  EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdValue), "1.0");
  Press(bps, CCameraBpsDlg::kIdDefaults);
  EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(access::kParaBitRate) == 4096; }));
  EXPECT_EQ(rate->GetValue(), 4096);

  auto* light = dynamic_cast<CCameraLightSourceDlg*>(pane_->Dialog(DialogClass::LightSource));
  ASSERT_NE(light, nullptr);
  wxSlider* level = SliderOf(light, kIdRateSlider);
  ASSERT_TRUE(level && level->IsEnabled());
  EXPECT_EQ(level->GetMax(), 50);
  EXPECT_EQ(level->GetValue(), 10);
  testing::MoveSlider(light, kIdRateSlider, 40);
  EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(access::kParaLightSource) == 40; }));
  EXPECT_EQ(Text(light, CCameraLightSourceDlg::kIdValue), "40");
  pane_->OnCameraParamChanged(access::kParaLightSource, 5);  // held: ignored
  EXPECT_EQ(level->GetValue(), 40);
  light->OnReleased();
  pane_->OnCameraParamChanged(access::kParaLightSource, 5);
  EXPECT_EQ(level->GetValue(), 5);
  EXPECT_EQ(Text(light, CCameraLightSourceDlg::kIdValue), "5");

  // The network camera's sampling: its radios follow parameter 13 and write it.
  static CameraPaneContext net;  // outlives the window
  net = pane_->Context();
  auto* sample = new CCameraSampleDlg(net);
  sample->SetPane(pane_);
  ASSERT_TRUE(sample->CreateInPane(parent_));
  auto* skip = dynamic_cast<wxRadioButton*>(sample->FindWindow(CCameraSampleDlg::kIdSecond));
  ASSERT_TRUE(skip && skip->IsEnabled());
  EXPECT_TRUE(skip->GetValue());
  sample->Choose(0);
  EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_SAMPLING) == 0; }));
  sample->OnCameraParam(TARNELM_PARA_SAMPLING, 1);
  EXPECT_TRUE(skip->GetValue());
  sample->Destroy();
  Pump();
}

// A camera without these parameters: the groups are absent, and the bandwidth group made for
// it anyway stays disabled and shows 0.
TEST_F(NetworkColourLive, ANetworkCameraWithoutBandwidthOrLightHasNeitherGroup) {
  ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
  camera.SetFlags(0);
  std::string error;
  ASSERT_TRUE(camera.Start(&error)) << error;
  ASSERT_NE(OpenCamera(camera, 0), nullptr);
  const std::vector<int> groups = Groups();
  EXPECT_EQ(std::find(groups.begin(), groups.end(), 20), groups.end());
  EXPECT_EQ(std::find(groups.begin(), groups.end(), 31), groups.end());
  static CameraPaneContext net;  // outlives the window
  net = pane_->Context();
  auto* bps = new CCameraBpsDlg(net);
  bps->SetPane(pane_);
  ASSERT_TRUE(bps->CreateInPane(parent_));
  EXPECT_FALSE(SliderOf(bps, kIdRateSlider)->IsEnabled());
  EXPECT_FALSE(bps->FindWindow(CCameraBpsDlg::kIdDefaults)->IsEnabled());
  EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdValue), "0");
  bps->Destroy();
  Pump();
}

// The capture engine's family cameras: the his camera's bandwidth (his 50, shown as an
// integer) with its Defaults, the light source of an nxp camera (his 51) and of a quib
// camera (quib 39); a change made on the camera shows within the poll while the group is open.
TEST_F(NetworkColourLive, EngineFamilyCamerasBandwidthAndLightSource) {
  struct Case {
    std::int32_t family;
    bool bandwidth;
    std::int32_t lightMax, lightDefault;
  } cases[] = {{2, true, 100, 50}, {3, false, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    ravek::sim::SimUvcConfig config;
    config.sizes = {{64, 48}};
    config.name = "Sim Camera";
    config.family = c.family;
    const std::string id = ravek::sim::Attach(config);
    frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, c.family, 0});
    ASSERT_NE(f->Capture(), nullptr);
    RavekCapture* capture = f->Capture();
    const auto held = [&](std::int32_t property) {
      std::int32_t v = -1;
      if (c.family == 3) EXPECT_GE(ravek_get_quib(capture, property, &v), 0);
      else EXPECT_GE(ravek_get_his(capture, property, &v), 0);
      return v;
    };
    const std::vector<int> groups = Groups();
    EXPECT_EQ(std::find(groups.begin(), groups.end(), 20) != groups.end(), c.bandwidth);
    EXPECT_NE(std::find(groups.begin(), groups.end(), 31), groups.end());
    auto* bps = dynamic_cast<CCameraBpsDlg*>(pane_->Dialog(DialogClass::Bps));
    if (c.bandwidth) {
      ASSERT_NE(bps, nullptr);
      EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdMin), "1");
      EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdMax), "40");
      EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdValue), "8");
      testing::MoveSlider(bps, kIdRateSlider, 30);
      EXPECT_EQ(held(50), 30);
      EXPECT_EQ(Text(bps, CCameraBpsDlg::kIdValue), "30");
      Press(bps, CCameraBpsDlg::kIdDefaults);
      EXPECT_EQ(held(50), 8);
      EXPECT_EQ(SliderOf(bps, kIdRateSlider)->GetValue(), 8);
    }
    auto* light = dynamic_cast<CCameraLightSourceDlg*>(pane_->Dialog(DialogClass::LightSource));
    ASSERT_NE(light, nullptr);
    const std::int32_t lightId = c.family == 3 ? 39 : 51;
    wxSlider* level = SliderOf(light, kIdRateSlider);
    ASSERT_TRUE(level->IsEnabled());
    EXPECT_EQ(level->GetMax(), c.lightMax);
    EXPECT_EQ(level->GetValue(), c.lightDefault);
    testing::MoveSlider(light, kIdRateSlider, 7);
    EXPECT_EQ(held(lightId), 7);
    EXPECT_EQ(Text(light, CCameraLightSourceDlg::kIdValue), "7");
    // The camera changes it: the open group shows it at its next poll.
    pane_->ExpandAll(true);
    Pump();
    if (c.family == 3) ASSERT_GE(ravek_put_quib(capture, lightId, 3), 0);
    else ASSERT_GE(ravek_put_his(capture, lightId, 3), 0);
    light->Poll();
    EXPECT_EQ(level->GetValue(), 3);
    EXPECT_EQ(Text(light, CCameraLightSourceDlg::kIdValue), "3");
    CloseFrame();
    ravek::sim::Detach(id);
  }
}

// A network camera of the UVC kind: one temperature with an automatic switch, and the UVC
// colour adjustment, both on the camera's parameters. Each reads its record's ranges and the
// camera's values, writes what the user moves, keeps a held slider from the camera's
// notices, and Defaults sends the record's defaults; a parameter the camera lacks stays off.
TEST_F(NetworkColourLive, UvcKindTemperatureAndColourAdjustmentThroughTheCamerasParameters) {
  using I = BalanceIds;
  using H = CCameraHSBDlg;
  {
    ravek::testing::TestNetworkCamera camera({{64, 48, Video(64, 48)}}, 10s);
    camera.SetFlags(TARNELM_FLAG_NETWORK_UVC);
    camera.AddParameter(TARNELM_PARA_TEMPERATURE, {4500, 2800, 6500, 4600});
    camera.AddParameter(TARNELM_PARA_WHITE_BALANCE, {0, 0, 1, 1});
    camera.AddParameter(TARNELM_PARA_SATURATION, {70, 0, 128, 64});
    camera.AddParameter(TARNELM_PARA_CONTRAST, {20, 0, 64, 32});
    camera.AddParameter(TARNELM_PARA_GAMMA, {150, 72, 500, 100});
    std::string error;
    ASSERT_TRUE(camera.Start(&error)) << error;
    ASSERT_NE(OpenCamera(camera, TARNELM_FLAG_NETWORK_UVC), nullptr);
    ASSERT_EQ(pane_->DeviceType(), kDeviceNetUvc);

    auto* wb = dynamic_cast<CCameraWBUvcDlg*>(pane_->Dialog(DialogClass::WbUvc));
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(SliderOf(wb, I::kTemp)->GetMin(), 2800);
    EXPECT_EQ(SliderOf(wb, I::kTemp)->GetMax(), 6500);
    EXPECT_EQ(SliderOf(wb, I::kTemp)->GetValue(), 4500);
    EXPECT_FALSE(testing::BoxOf(wb, I::kAutoCheck)->GetValue());
    EXPECT_TRUE(SliderOf(wb, I::kTemp)->IsEnabled());
    testing::MoveSlider(wb, I::kTemp, 3300);
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_TEMPERATURE) == 3300; }));
    EXPECT_TRUE(wb->Dragging());
    pane_->OnCameraParamChanged(TARNELM_PARA_TEMPERATURE, 5000);
    EXPECT_EQ(Text(wb, I::kTempText), "3300");
    wb->OnReleased(I::kTemp);
    pane_->OnCameraParamChanged(TARNELM_PARA_TEMPERATURE, 5000);
    EXPECT_EQ(SliderOf(wb, I::kTemp)->GetValue(), 5000);
    testing::SetCheckBox(wb, I::kAutoCheck, true);
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == 1; }));
    EXPECT_FALSE(SliderOf(wb, I::kTemp)->IsEnabled());
    testing::SetCheckBox(wb, I::kAutoCheck, false);
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == 0; }));
    // Defaults: the record's automatic switch (on) and temperature.
    testing::PressButton(wb, I::kDefaults);
    EXPECT_TRUE(PumpFor([&] {
      return camera.ParameterValue(TARNELM_PARA_WHITE_BALANCE) == 1 &&
             camera.ParameterValue(TARNELM_PARA_TEMPERATURE) == 4600;
    }));
    EXPECT_TRUE(testing::BoxOf(wb, I::kAutoCheck)->GetValue());
    EXPECT_FALSE(SliderOf(wb, I::kTemp)->IsEnabled());

    auto* hsb = dynamic_cast<CCameraHSBUvcDlg*>(pane_->Dialog(DialogClass::HsbUvc));
    ASSERT_NE(hsb, nullptr);
    // Each row against the camera's record: usable, range, value and its text.
    struct Row {
      H::Property property;
      bool usable;
      int minimum, maximum, value;
      const char* text;
    };
    for (const Row& r : {Row{H::kHue, false, -180, 180, 0, "0"}, Row{H::kSaturation, true, 0, 128, 70, "70"},
                         Row{H::kBrightness, false, -255, 255, 0, "0"}, Row{H::kContrast, true, 0, 64, 20, "20"},
                         Row{H::kGamma, true, 72, 500, 150, "150"}}) {
      SCOPED_TRACE(r.property);
      wxSlider* s = SliderOf(hsb, H::kRows[r.property].slider);
      EXPECT_EQ(hsb->Usable(r.property), r.usable);
      EXPECT_EQ(s->IsEnabled(), r.usable);
      EXPECT_EQ(s->GetMin(), r.minimum);
      EXPECT_EQ(s->GetMax(), r.maximum);
      EXPECT_EQ(s->GetValue(), r.value);
      EXPECT_EQ(Text(hsb, H::kRows[r.property].text), r.text);
    }
    const int sat = H::kRows[H::kSaturation].slider;
    testing::MoveSlider(hsb, sat, 100);
    EXPECT_TRUE(PumpFor([&] { return camera.ParameterValue(TARNELM_PARA_SATURATION) == 100; }));
    pane_->OnCameraParamChanged(TARNELM_PARA_SATURATION, 10);
    EXPECT_EQ(SliderOf(hsb, sat)->GetValue(), 100);
    hsb->OnReleased(sat);
    EXPECT_EQ(SliderOf(hsb, sat)->GetValue(), 100);  // what the camera reports
    pane_->OnCameraParamChanged(TARNELM_PARA_GAMMA, 220);
    EXPECT_EQ(Text(hsb, H::kRows[H::kGamma].text), "220");
    testing::PressButton(hsb, H::kHsbDefaults);
    EXPECT_TRUE(PumpFor([&] {
      return camera.ParameterValue(TARNELM_PARA_SATURATION) == 64 && camera.ParameterValue(TARNELM_PARA_CONTRAST) == 32 &&
             camera.ParameterValue(TARNELM_PARA_GAMMA) == 100;
    }));
    EXPECT_EQ(SliderOf(hsb, sat)->GetValue(), 64);
    EXPECT_FALSE(camera.ParameterValue(TARNELM_PARA_HUE).has_value());
    EXPECT_FALSE(camera.ParameterValue(TARNELM_PARA_BRIGHTNESS).has_value());
  }
}

}  // namespace
}  // namespace lumavist::camerapane
