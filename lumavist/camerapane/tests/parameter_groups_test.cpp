// The presets, frame-rate, image-quality and binning groups on the camera library's simulated
// camera (each group read back from what the camera holds), and the preset files: the
// camera preset file's bytes, its reader's answers to damaged and foreign files, and the
// his-family property preset file.
// Beside the library's USB cameras, a network-attached camera with the precise frame rate
// (its stream keeps to the rate the host sets, never faster than 100 frames a second) and a
// GenTL producer camera with hardware binning.
#define SIM_CAMERAS_SIMULATE "usb,usb-mono,usb-isp,gige/size=320x240/fps=100/controls,gentl"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/listctrl.h>

#include "camerapane/binning_dialogs.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/group_messages.h"
#include "camerapane/parameter_rules.h"
#include "camerapane/preset_dialogs.h"
#include "camerapane/preset_files.h"
#include "camerapane/rate_quality_dialogs.h"
#include "camerapane/roi_dialogs.h"
#include "lorvan/lorvan.h"
#include "pane_window_fixture.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"

namespace lumavist::camerapane {
namespace {

using testing::MoveSlider;
using testing::PressButton;

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void PutBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
vondra::PresetItem NamedItem(const char16_t* name, std::uint16_t damp = 0) {
  vondra::PresetItem item{};
  vondra::PresetSetItemName(item, name);
  vondra::PresetPut<std::uint16_t>(item, vondra::preset_off::kExpoTimeDamp, damp);
  return item;
}

// ---- the camera preset file ------------------------------------------------------------------

constexpr std::array<std::uint8_t, 16> kPgtTag = {0x62, 0xA0, 0x88, 0x92, 0x7B, 0x4C, 0x07, 0x43,
                                                  0xAE, 0xC1, 0x50, 0x56, 0x48, 0x8A, 0xEA, 0x8C};

TEST(PresetFile, BytesOfAnEmptyAndAOneItemList) {
  // Tag, the camera's name as UTF-16 in 128 bytes, the items, and the CRC-32 of all before it.
  const std::vector<std::uint8_t> empty = BuildPresetFile(u"Cam", {});
  ASSERT_EQ(empty.size(), 148u);
  EXPECT_TRUE(std::equal(kPgtTag.begin(), kPgtTag.end(), empty.begin()));
  EXPECT_EQ(std::vector<std::uint8_t>(empty.begin() + 16, empty.begin() + 22),
            (std::vector<std::uint8_t>{'C', 0, 'a', 0, 'm', 0}));
  EXPECT_TRUE(std::all_of(empty.begin() + 22, empty.begin() + 144, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::vector<std::uint8_t>(empty.end() - 4, empty.end()), (std::vector<std::uint8_t>{0x6F, 0xAD, 0x11, 0x51}));

  const std::vector<std::uint8_t> one = BuildPresetFile(u"Cam", {NamedItem(u"A", 1001)});
  ASSERT_EQ(one.size(), 148u + 520u);
  EXPECT_EQ(one[144], 'A');
  EXPECT_EQ(one[144 + 346], 0xE9);
  EXPECT_EQ(std::vector<std::uint8_t>(one.end() - 4, one.end()), (std::vector<std::uint8_t>{0xCC, 0xD6, 0x40, 0x56}));
}

TEST(PresetFile, WrittenFileReadsBackByteForByteThroughTheLibraryReader) {
  testsupport::TempDir dir("preset-file-roundtrip");
  const auto path = dir.path() / "list.pgt";
  const std::vector<vondra::PresetItem> items = {NamedItem(u"First"), NamedItem(u"Second", 1000)};
  ASSERT_EQ(WritePresetFile(path, u"Cam(USB3.0)", items), 0);
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  EXPECT_EQ(bytes, BuildPresetFile(u"Cam(USB3.0)", items));
  std::vector<vondra::PresetItem> back;
  ASSERT_EQ(vondra::PresetBlobRead(bytes.data(), bytes.size(), u"Cam(USB3.0)", back), 0);
  EXPECT_EQ(back, items);
  back.clear();
  ASSERT_EQ(ReadPresetFile(path, u"Cam(USB3.0)", back), 0);
  EXPECT_EQ(back, items);
  // An empty list too: 148 bytes that read back as no presets.
  ASSERT_EQ(WritePresetFile(path, u"Cam", {}), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 148u);
  back = items;
  EXPECT_EQ(ReadPresetFile(path, u"Cam", back), 0);
  EXPECT_TRUE(back.empty());
}

TEST(PresetFile, DamagedOrForeignFilesAreRefusedAndChangeNothing) {
  testsupport::TempDir dir("preset-file-bad");
  const std::vector<std::uint8_t> good = BuildPresetFile(u"Cam(USB3.0)", {NamedItem(u"A")});
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
  auto flipped = good;
  flipped[144 + 300] ^= 1;
  auto foreignTag = good;
  foreignTag[0] ^= 0xFF;
  auto longer = good;
  longer.push_back(0);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::u16string camera;
    int code;
  } cases[] = {
      {"empty", {}, u"Cam(USB3.0)", kPresetNotAPresetFile},
      {"83 bytes", cut(83), u"Cam(USB3.0)", kPresetNotAPresetFile},
      {"132 bytes", cut(132), u"Cam(USB3.0)", kPresetNotAPresetFile},
      {"one byte short", cut(good.size() - 1), u"Cam(USB3.0)", kPresetNotAPresetFile},
      {"one byte more", longer, u"Cam(USB3.0)", kPresetNotAPresetFile},
      {"checksum", flipped, u"Cam(USB3.0)", kPresetNotAPresetFile},
      {"unknown tag", foreignTag, u"Cam(USB3.0)", kPresetNotAPresetFile},
      {"his-family JSON", BuildPropertyPresetText({}), u"Cam(USB3.0)", kPresetNotAPresetFile},
      {"another model", good, u"Other(USB3.0)", kPresetOtherModel},
      {"other USB generation", good, u"Cam(USB2.0)", kPresetOtherUsb},
      {"other white-balance mode", good, u"Cam(USB3.0)@WBRGB", kPresetOtherWbMode},
  };
  const std::vector<vondra::PresetItem> before = {NamedItem(u"Kept")};
  for (const auto& c : cases) {
    const auto path = dir.path() / "bad.pgt";
    PutBytes(path, c.bytes);
    std::vector<vondra::PresetItem> items = before;
    EXPECT_EQ(ReadPresetFile(path, c.camera, items), c.code) << c.what;
    EXPECT_EQ(items, before) << c.what;
  }
  std::vector<vondra::PresetItem> items = before;
  EXPECT_EQ(ReadPresetFile(dir.path() / "missing.pgt", u"Cam", items), kPresetFileUnreadable);
  EXPECT_EQ(items, before);
  // Damping above 1000 reads as 0; 1000 stays.
  PutBytes(dir.path() / "damp.pgt", BuildPresetFile(u"Cam", {NamedItem(u"A", 1001), NamedItem(u"B", 1000)}));
  ASSERT_EQ(ReadPresetFile(dir.path() / "damp.pgt", u"Cam", items), 0);
  EXPECT_EQ(vondra::PresetGet<std::uint16_t>(items[0], vondra::preset_off::kExpoTimeDamp), 0);
  EXPECT_EQ(vondra::PresetGet<std::uint16_t>(items[1], vondra::preset_off::kExpoTimeDamp), 1000);
}

// ---- the property preset file ----------------------------------------------------------------

std::vector<std::uint8_t> Tagged(const std::string& json) {
  std::vector<std::uint8_t> bytes = BuildPropertyPresetText({});
  bytes.resize(16);
  bytes.insert(bytes.end(), json.begin(), json.end());
  return bytes;
}
std::string RecordJson(const std::string& name, const std::string& firstValue, bool withRes = true) {
  std::string s = "[{\"name\": " + name + ", \"fliphorz\": " + firstValue;
  for (std::size_t i = 1; i < kPropertyFieldCount; ++i) {
    const std::string key = kPropertyFields[i].key;
    if (key == "res" && !withRes) continue;
    s.append(", \"").append(key).append("\": 7");
  }
  return s.append("}]");
}

TEST(PropertyPresetFile, TextRoundTripAndItsRefusals) {
  PropertyPreset p;
  p.name = "Über";
  for (std::size_t i = 0; i < kPropertyFieldCount; ++i) p.values[i] = static_cast<std::int32_t>(i) - 3;
  p.values[0] = kPresetValueAbsent;
  const std::vector<std::uint8_t> text = BuildPropertyPresetText({p});
  const std::string json(text.begin() + 16, text.end());
  // Sorted keys, four-space indent.
  EXPECT_LT(json.find("\"again\""), json.find("\"bps\""));
  EXPECT_LT(json.find("\"bps\""), json.find("\"name\""));
  EXPECT_LT(json.find("\"name\""), json.find("\"res\""));
  EXPECT_NE(json.find("\n        \"name\": \"\xC3\x9C" "ber\""), std::string::npos) << json;
  std::vector<PropertyPreset> list;
  ASSERT_EQ(ParsePropertyPresetText(text.data(), text.size(), list), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], p);

  const std::vector<PropertyPreset> before = {p};
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } refused[] = {
      {"tag alone", Tagged("")},
      {"missing key", Tagged(RecordJson("\"a\"", "1", false))},
      {"name a number", Tagged(RecordJson("5", "1"))},
      {"value a string", Tagged(RecordJson("\"a\"", "\"1\""))},
      {"not an array", Tagged("{}")},
      {"broken JSON", Tagged("[{")},
      {"camera preset file", BuildPresetFile(u"Cam", {})},
  };
  for (const auto& r : refused) {
    list = before;
    EXPECT_EQ(ParsePropertyPresetText(r.bytes.data(), r.bytes.size(), list), kPresetNotAPresetFile) << r.what;
    EXPECT_EQ(list, before) << r.what;
  }
  const auto empty = Tagged("[]");
  ASSERT_EQ(ParsePropertyPresetText(empty.data(), empty.size(), list), 0);
  EXPECT_TRUE(list.empty());
  for (const auto& [value, expected] : {std::pair{"2.9", 2}, std::pair{"true", 1}, std::pair{"-2.9", -2}}) {
    const auto bytes = Tagged(RecordJson("\"a\"", value));
    ASSERT_EQ(ParsePropertyPresetText(bytes.data(), bytes.size(), list), 0) << value;
    EXPECT_EQ(list[0].Value("fliphorz"), expected) << value;
  }
}

TEST(PropertyPresetFile, FileAndItsName) {
  testsupport::TempDir dir("property-preset-file");
  PropertyPreset p;
  p.name = "Day";
  p.values[5] = 333;
  ASSERT_EQ(WritePropertyPresetFile(dir.path() / "a.hpst", {p}), 0);
  std::vector<PropertyPreset> list;
  ASSERT_EQ(ReadPropertyPresetFile(dir.path() / "a.hpst", list), 0);
  EXPECT_EQ(list, std::vector<PropertyPreset>{p});
  std::vector<std::uint8_t> tagOnly = BuildPropertyPresetText({});
  tagOnly.resize(16);
  PutBytes(dir.path() / "tag.hpst", tagOnly);
  EXPECT_EQ(ReadPropertyPresetFile(dir.path() / "tag.hpst", list), kPresetNotAPresetFile);
  EXPECT_EQ(ReadPropertyPresetFile(dir.path() / "none.hpst", list), kPresetFileUnreadable);
  EXPECT_EQ(list, std::vector<PropertyPreset>{p});

  EXPECT_EQ(PropertyPresetFileName("Cam"), "Cam.hpst");
  EXPECT_EQ(PropertyPresetFileName("Cam."), "Cam.hpst");
  EXPECT_EQ(PropertyPresetFileName("Cam.HPST"), "Cam.HPST");
  // The device names itself: never a path out of the data folder.
  EXPECT_EQ(PropertyPresetFileName("../x/y"), "_._x_y.hpst");
  EXPECT_EQ(PropertyPresetFileName(".."), "_.hpst");
  EXPECT_EQ(PropertyPresetFileName(""), "");
}

// ---- the groups' arithmetic -------------------------------------------------------------------

TEST(ParameterRules, BlackLevelLimitsFollowTheSampleWidth) {
  constexpr std::uint64_t deep = VONDRA_FLAG_RAW8 | VONDRA_FLAG_RAW12 | VONDRA_FLAG_RAW16;
  const struct {
    std::uint64_t flags;
    std::int32_t format, maximum;
  } shown[] = {{deep, access::kPixelRaw12, 496}, {deep, access::kPixelRaw8, 31},  {deep, access::kPixelRaw16, 7936},
               {deep, access::kPixelRaw10, 124}, {deep, access::kPixelRaw14, 1984}, {VONDRA_FLAG_RAW8, access::kPixelRaw12, 31}};
  for (const auto& c : shown) EXPECT_EQ(BlackLevelMaximum(c.flags, c.format), c.maximum) << c.format;
  EXPECT_EQ(BlackLevelCap(deep, true), 7936);
  EXPECT_EQ(BlackLevelCap(deep, false), 31);
  EXPECT_EQ(BlackLevelCap(VONDRA_FLAG_RAW11, true), 248);
  // The capture formats are refilled only across the 8-bit line.
  EXPECT_TRUE(CrossesEightBits(access::kPixelRaw8, access::kPixelRaw12));
  EXPECT_FALSE(CrossesEightBits(access::kPixelRaw10, access::kPixelRaw12));
}

// ---- the groups on the simulated camera ------------------------------------------------------

class ParameterGroupsTest : public testing::PaneWindowTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("parameter_groups_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  ParameterGroupsTest() : PaneWindowTest("camerapane-parameters") {}

  // The pane with the simulated colour camera attached, its settings kept in a file of the
  // test's folder; digital binning goes to the camera as the live window sends it.
  vondra::ICam* OpenWithCamera() {
    OpenPaneIn(1400, [this](CameraPaneEnvironment& env) {
      env.enumDevices = nullptr;
      env.setLiveBinning = [this](std::int32_t value, bool forced) -> HRESULT {
        binnings_.push_back({value, forced});
        return cam_ ? cam_->putAccessoryOption(VONDRA_OPTION_BINNING, value) : E_UNEXPECTED;
      };
    });
    auto& lib = testing::SimCameraLibrary::Get();
    const std::string store = (dir_.path() / "camera.ini").string();
    cam_ = lib.OpenId(lib.Id(testing::SimCamera::Colour) + u";ini=" + std::u16string(store.begin(), store.end()));
    if (!cam_) return nullptr;
    cameras_.push_back(cam_);
    Attach(cam_);
    Pump();
    return cam_;
  }
  template <typename T>
  T* Group(DialogClass c) {
    return dynamic_cast<T*>(pane_->Dialog(c));
  }
  int Option(std::uint32_t code) {
    int v = -12345;
    EXPECT_GE(cam_->get_Option(code, &v), 0) << code;
    return v;
  }
  static void Choose(wxWindow* dialog, int id, int entry) {
    auto* list = testing::ControlOf<wxChoice>(dialog, id);
    ASSERT_NE(list, nullptr);
    list->SetSelection(entry);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(list);
    e.SetInt(entry);
    list->ProcessWindowEvent(e);
  }

  // The first simulated camera whose model fits, opened once it is listed (network and
  // producer cameras appear a few seconds after the first search); null when none does.
  vondra::ICam* OpenCameraWhere(const std::function<bool(const VondraModel&)>& fits) {
    auto& lib = testing::SimCameraLibrary::Get();
    if (!lib.EnableNetworkAndProducers()) return nullptr;
    static DeviceEntry entries[VONDRA_MAX_DEVICES];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!cam_ && std::chrono::steady_clock::now() < until) {
      const unsigned n = lib.Enum()(entries);
      for (unsigned i = 0; i < n && !cam_; ++i)
        if (entries[i].model && fits(*entries[i].model)) cam_ = lib.OpenId(entries[i].id);
      if (!cam_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (cam_) cameras_.push_back(cam_);
    return cam_;
  }
  // The network camera with the precise frame rate attached to the pane.
  vondra::ICam* OpenPreciseCamera() {
    OpenPaneIn(1400, [](CameraPaneEnvironment& env) { env.enumDevices = nullptr; });
    if (!OpenCameraWhere([](const VondraModel& m) {
          return (m.flags & VONDRA_FLAG_GIGE) && (m.flags & VONDRA_FLAG_PRECISE_FRAMERATE);
        }))
      return nullptr;
    Attach(cam_);
    Pump();
    return cam_;
  }
  static void Started(unsigned, void*) {}
  // Frames per second the running camera delivers, by its own clock: the frames of the
  // camera's first 0.3 s are dropped (it settles on a new rate), then over `seconds` of its
  // time stamps the median gap between frames, each gap over the frames its numbers say
  // passed (frames the host let go, or a camera held up by a busy machine, do not count).
  double MeasuredRate(double seconds) {
    std::vector<std::uint8_t> image(std::size_t{320} * 240 * 4);
    VondraFrameInfo info{};
    constexpr std::uint32_t kSeqAndTime = 0x3;
    const auto pull = [&] {
      return cam_->pull_image_wait(10000, image.data(), 24, 0, &info) >= 0 && (info.v4.flag & kSeqAndTime) == kSeqAndTime;
    };
    if (!pull()) return 0;
    const std::uint64_t settled = info.v4.timestamp + 300'000;
    do {
      if (!pull()) return 0;
    } while (info.v4.timestamp < settled);
    const std::uint64_t first = info.v4.timestamp;
    std::uint64_t lastTime = first;
    std::uint32_t lastSeq = info.v4.seq;
    std::vector<double> gaps;
    while (static_cast<double>(lastTime - first) < seconds * 1e6) {
      if (!pull()) return 0;
      if (info.v4.seq > lastSeq && info.v4.timestamp > lastTime)
        gaps.push_back(static_cast<double>(info.v4.timestamp - lastTime) / (info.v4.seq - lastSeq));
      lastTime = std::max(lastTime, info.v4.timestamp);
      lastSeq = info.v4.seq;
    }
    if (gaps.empty()) return 0;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return 1e6 / gaps[gaps.size() / 2];
  }

  vondra::ICam* cam_ = nullptr;
  std::vector<std::pair<std::int32_t, bool>> binnings_;
};

TEST_F(ParameterGroupsTest, DefaultCameraGroupsAreRealAndDriveTheCamera) {
  ASSERT_NE(OpenWithCamera(), nullptr);
  for (int id : {6, 11, 12, 19, 26}) EXPECT_GT(IndexOfGroup(id), 0) << id;
  // A pane built without the main window still has the real groups, the region group too.
  EXPECT_NE(Group<CCameraBinDlg>(DialogClass::DigitalBin), nullptr);
  EXPECT_NE(Group<CCameraUsmDlg>(DialogClass::Usm), nullptr);
  EXPECT_NE(Group<CCameraPresetDlg>(DialogClass::Preset), nullptr);
  auto* region = dynamic_cast<CCameraRoiDlg*>(pane_->GroupDialog(IndexOfGroup(11)));
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(region->IsCreated());
  EXPECT_NE(region->FindWindow(CCameraRoiDlg::kIdApply), nullptr);

  // Sharpening: the three track bars pack into one value; Defaults writes exactly 0x20000.
  auto* usm = Group<CCameraUsmDlg>(DialogClass::Usm);
  ASSERT_NE(usm, nullptr);
  MoveSlider(usm, kIdRateSlider, 120);
  MoveSlider(usm, kIdRateSlider2, 5);
  MoveSlider(usm, kIdRateSlider3, 9);
  EXPECT_EQ(Option(VONDRA_OPTION_SHARPENING), 9 << 24 | 5 << 16 | 120);
  EXPECT_EQ(testing::TextOf(usm, CCameraUsmDlg::kIdStrength), "120");
  PressButton(usm, CCameraUsmDlg::kIdDefaults);
  EXPECT_EQ(Option(VONDRA_OPTION_SHARPENING), 0x20000);
  EXPECT_EQ(testing::TextOf(usm, CCameraUsmDlg::kIdRadius), "2");

  // Digital binning: 3 x 3 average is 0x83, through the live window; 1 x 1 never averages.
  auto* bin = Group<CCameraBinDlg>(DialogClass::DigitalBin);
  ASSERT_NE(bin, nullptr);
  Choose(bin, CCameraBinDlg::kIdMethod, 1);
  Choose(bin, CCameraBinDlg::kIdNumber, 2);
  EXPECT_EQ(Option(VONDRA_OPTION_BINNING), 0x83);
  Choose(bin, CCameraBinDlg::kIdNumber, 0);
  EXPECT_EQ(Option(VONDRA_OPTION_BINNING), 1);
  ASSERT_FALSE(binnings_.empty());
  EXPECT_FALSE(binnings_.back().second);

  // The frame-rate group of this model moves its speed or its precise rate.
  if (auto* speed = Group<CCameraSpeedDlg>(DialogClass::Speed)) {
    auto* s = testing::SliderOf(speed, kIdRateSlider);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->IsEnabled());
    MoveSlider(speed, kIdRateSlider, s->GetMax());
    std::uint16_t v = 0;
    ASSERT_GE(cam_->get_Speed(&v), 0);
    EXPECT_EQ(v, s->GetMax());
  } else {
    const DialogClass rate = pane_->Context().capabilities.Has(kSupportBandwidth) ? DialogClass::Precise : DialogClass::Framerate;
    auto* precise = Group<CCameraFramerateDlg>(rate);
    ASSERT_NE(precise, nullptr);
    auto* s = testing::SliderOf(precise, kIdRateSlider);
    MoveSlider(precise, kIdRateSlider, s->GetMin());
    EXPECT_EQ(Option(VONDRA_OPTION_PRECISE_FRAMERATE), s->GetMin());
  }
}

TEST_F(ParameterGroupsTest, PresetSavedAndLoadedRestoresTheValuesAcrossARestart) {
  ASSERT_NE(OpenWithCamera(), nullptr);
  auto* presets = Group<CCameraPresetDlg>(DialogClass::Preset);
  auto* usm = Group<CCameraUsmDlg>(DialogClass::Usm);
  ASSERT_TRUE(presets && usm);
  auto* list = testing::ControlOf<wxChoice>(presets, CCameraPresetDlg::kIdList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetString(0), lorvan_string("ids_fset"));
  EXPECT_FALSE(testing::EnabledOf(presets, CCameraPresetDlg::kIdOverwrite));

  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook box([&](const ui::MessageBoxRequest& r) { return boxes.push_back(r.text), wxOK; });
  std::vector<wxString> typed = {"   ", lorvan_string("ids_fset"), "  Bright  "};
  ScopedPresetNameHook names([&](wxWindow*, const wxString&, const PresetNameAccept& accept) -> std::optional<wxString> {
    for (const wxString& t : typed)
      if (accept(t)) return CleanPresetName(t);
    return std::nullopt;
  });

  MoveSlider(usm, kIdRateSlider, 77);
  Choose(Group<CCameraBinDlg>(DialogClass::DigitalBin), CCameraBinDlg::kIdNumber, 1);
  const int sharpening = Option(VONDRA_OPTION_SHARPENING), binning = Option(VONDRA_OPTION_BINNING);
  PressButton(presets, CCameraPresetDlg::kIdSave);
  // Blank and the factory entry's name are refused, each with its message.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], lorvan_string("ids_errnullname"));
  EXPECT_EQ(boxes[1], lorvan_string("ids_errsamename"));
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetString(1), "Bright");

  // Other values, then the preset back.
  MoveSlider(usm, kIdRateSlider, 300);
  Choose(Group<CCameraBinDlg>(DialogClass::DigitalBin), CCameraBinDlg::kIdNumber, 3);
  ASSERT_NE(Option(VONDRA_OPTION_SHARPENING), sharpening);
  Choose(presets, CCameraPresetDlg::kIdList, 1);
  ASSERT_TRUE(testing::EnabledOf(presets, CCameraPresetDlg::kIdLoad));
  PressButton(presets, CCameraPresetDlg::kIdLoad);
  EXPECT_EQ(Option(VONDRA_OPTION_SHARPENING), sharpening);
  EXPECT_EQ(Option(VONDRA_OPTION_BINNING), binning);
  // The groups show what the camera holds again.
  EXPECT_EQ(testing::TextOf(usm, CCameraUsmDlg::kIdStrength), "77");

  // A restart: the camera closed and opened again keeps the preset.
  Detach();
  ClosePane();
  for (vondra::ICam* c : cameras_) testing::SimCameraLibrary::Get().Close(c);
  cameras_.clear();
  ASSERT_NE(OpenWithCamera(), nullptr);
  presets = Group<CCameraPresetDlg>(DialogClass::Preset);
  list = testing::ControlOf<wxChoice>(presets, CCameraPresetDlg::kIdList);
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetString(1), "Bright");
  MoveSlider(Group<CCameraUsmDlg>(DialogClass::Usm), kIdRateSlider, 400);
  Choose(presets, CCameraPresetDlg::kIdList, 1);
  PressButton(presets, CCameraPresetDlg::kIdLoad);
  EXPECT_EQ(Option(VONDRA_OPTION_SHARPENING), sharpening);
  EXPECT_EQ(Option(VONDRA_OPTION_BINNING), binning);
}

// The digital binning method chosen in the pane stays with the camera: the running camera
// stopped and closed with the pane, then the pane and the same camera opened again with its
// settings file, the camera averages, the group shows Average, and the next factor chosen
// averages too.
TEST_F(ParameterGroupsTest, TheBinningMethodChosenComesBackWithTheCamera) {
  ASSERT_NE(OpenWithCamera(), nullptr);
  ASSERT_GE(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Started, nullptr, nullptr, nullptr, 0), 0);
  auto* bin = Group<CCameraBinDlg>(DialogClass::DigitalBin);
  ASSERT_NE(bin, nullptr);
  Choose(bin, CCameraBinDlg::kIdMethod, 1);
  Choose(bin, CCameraBinDlg::kIdNumber, 1);
  ASSERT_EQ(Option(VONDRA_OPTION_BINNING), 0x82);

  // The program closed: the pane gone, the camera stopped and let go.
  Detach();
  ClosePane();
  for (vondra::ICam* c : cameras_) testing::SimCameraLibrary::Get().Close(c);
  cameras_.clear();
  cam_ = nullptr;

  ASSERT_NE(OpenWithCamera(), nullptr);
  EXPECT_EQ(Option(VONDRA_OPTION_BINNING) & 0x80, 0x80) << "the camera averages again";
  bin = Group<CCameraBinDlg>(DialogClass::DigitalBin);
  ASSERT_NE(bin, nullptr);
  auto* method = testing::ControlOf<wxChoice>(bin, CCameraBinDlg::kIdMethod);
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->GetSelection(), 1) << "the group shows Average";
  Choose(bin, CCameraBinDlg::kIdNumber, 2);
  EXPECT_EQ(Option(VONDRA_OPTION_BINNING), 0x83);
}

TEST_F(ParameterGroupsTest, ManagerExportsImportsAndRefusesABadFile) {
  ASSERT_NE(OpenWithCamera(), nullptr);
  auto* presets = Group<CCameraPresetDlg>(DialogClass::Preset);
  ASSERT_NE(presets, nullptr);
  void* raw = nullptr;
  ASSERT_GE(cam_->QueryInterface(vondra::IID_IPreset, &raw), 0);
  auto* preset = static_cast<vondra::IPreset*>(raw);
  for (const char16_t* n : {u"One", u"Two"})
    ASSERT_GE(preset->preset_Save(reinterpret_cast<const vondra_char16*>(n), 0, 0), 0);
  presets->Reload(0);

  testsupport::TempDir dir("preset-manager");
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook box([&](const ui::MessageBoxRequest& r) { return boxes.push_back(r.text), wxOK; });
  wxString chosen;
  ScopedCorrectionFileHook files([&](const CorrectionFileRequest& r) -> std::optional<wxString> {
    EXPECT_EQ(r.extension, ".pgt");
    EXPECT_TRUE(r.wildcard.StartsWith("Preset Files|*.pgt|"));
    return chosen;
  });
  ScopedPresetNameHook names([](wxWindow*, const wxString& old, const PresetNameAccept& accept) -> std::optional<wxString> {
    EXPECT_FALSE(accept("One"));  // the other preset's name
    EXPECT_TRUE(accept(old));     // its own name is fine
    return accept("Uno") ? std::optional<wxString>("Uno") : std::nullopt;
  });
  std::vector<std::uint8_t> exported;
  ScopedPresetManagerHook manager([&](CPresetManDlg& m) {
    EXPECT_EQ(m.Count(), 2u);
    // Export: the camera's list as a file the library reads back.
    chosen = wxString((dir.path() / "out.pgt").wstring());
    PressButton(&m, CPresetManDlg::kIdExport);
    exported = FileBytes(dir.path() / "out.pgt");
    // A truncated file is refused with its message and leaves the list.
    PutBytes(dir.path() / "bad.pgt", std::vector<std::uint8_t>(exported.begin(), exported.begin() + 200));
    chosen = wxString((dir.path() / "bad.pgt").wstring());
    PressButton(&m, CPresetManDlg::kIdImport);
    EXPECT_EQ(m.Count(), 2u);
    // Rename, move down, and remove the first.
    m.Select(1);
    PressButton(&m, CPresetManDlg::kIdRename);
    EXPECT_EQ(m.NameAt(1), "Uno");
    m.Select(0);
    PressButton(&m, CPresetManDlg::kIdDown);
    EXPECT_EQ(m.NameAt(0), "Uno");
    EXPECT_EQ(m.Selected(), 1);
    PressButton(&m, CPresetManDlg::kIdDown);  // the last row stays
    EXPECT_EQ(m.NameAt(1), "One");
    PressButton(&m, CPresetManDlg::kIdRemove);
    EXPECT_EQ(m.Count(), 1u);
    return m.Accept() ? wxID_OK : wxID_CANCEL;
  });
  PressButton(presets, CCameraPresetDlg::kIdManage);

  ASSERT_EQ(exported.size(), 148u + 2 * 520u);
  std::u16string owner(64, u'\0');
  ASSERT_GE(preset->preset_Name(reinterpret_cast<vondra_char16*>(owner.data())), 0);
  owner.resize(std::char_traits<char16_t>::length(owner.c_str()));
  std::vector<vondra::PresetItem> read;
  ASSERT_EQ(vondra::PresetBlobRead(exported.data(), exported.size(), owner, read), 0);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(vondra::PresetItemName(read[1]), u"Two");
  // The bad file's message, and the rename to the other preset's name refused.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], lorvan_string("ids_errfileformat"));
  EXPECT_EQ(boxes[1], lorvan_string("ids_errsamename"));
  // OK gave the camera the edited list.
  ASSERT_EQ(preset->preset_Count(), 1);
  vondra::PresetItem item{};
  ASSERT_GE(preset->preset_Get(0, item.data()), 0);
  EXPECT_EQ(vondra::PresetItemName(item), u"Uno");
  auto* list = testing::ControlOf<wxChoice>(presets, CCameraPresetDlg::kIdList);
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetString(1), "Uno");

  // The exported file imported again gives the two presets back.
  ScopedPresetManagerHook again([&](CPresetManDlg& m) {
    chosen = wxString((dir.path() / "out.pgt").wstring());
    PressButton(&m, CPresetManDlg::kIdImport);
    EXPECT_EQ(m.Count(), 2u);
    return m.Accept() ? wxID_OK : wxID_CANCEL;
  });
  PressButton(presets, CCameraPresetDlg::kIdManage);
  EXPECT_EQ(preset->preset_Count(), 2);
  EXPECT_EQ(list->GetCount(), 3u);
}

TEST_F(ParameterGroupsTest, FactoryLoadAndBinningNumberWaitWhileRecording) {
  ASSERT_NE(OpenWithCamera(), nullptr);
  auto* presets = Group<CCameraPresetDlg>(DialogClass::Preset);
  auto* bin = Group<CCameraBinDlg>(DialogClass::DigitalBin);
  ASSERT_TRUE(presets && bin);
  Choose(presets, CCameraPresetDlg::kIdList, 0);
  ASSERT_TRUE(testing::EnabledOf(presets, CCameraPresetDlg::kIdLoad));
  const struct {
    std::uint32_t bit;
    bool loadFactory, chooseNumber;
  } cases[] = {{kStateRecording, false, false}, {kStateTimeLapse, false, true}, {kStateLiveStack, false, false},
               {kStateBroadcasting, false, false}};
  for (const auto& c : cases) {
    pane_->BroadcastStateMask(true, c.bit);
    EXPECT_EQ(testing::EnabledOf(presets, CCameraPresetDlg::kIdLoad), c.loadFactory) << c.bit;
    EXPECT_EQ(testing::EnabledOf(bin, CCameraBinDlg::kIdNumber), c.chooseNumber) << c.bit;
    pane_->BroadcastStateMask(false, c.bit);
    EXPECT_TRUE(testing::EnabledOf(presets, CCameraPresetDlg::kIdLoad)) << c.bit;
    EXPECT_TRUE(testing::EnabledOf(bin, CCameraBinDlg::kIdNumber)) << c.bit;
  }
}

// The precise frame rate set in the Precise group (and in the Framerate group, the camera's
// group where it has no bandwidth limit) is the rate of the camera's frames, within 5 %.
TEST_F(ParameterGroupsTest, APreciseFrameRateSetInItsGroupIsTheMeasuredRate) {
  ASSERT_NE(OpenPreciseCamera(), nullptr);
  ASSERT_TRUE(pane_->Context().capabilities.Has(kSupportBandwidth));
  auto* precise = Group<CCameraFramerateDlg>(DialogClass::Precise);
  ASSERT_NE(precise, nullptr);
  // Not running: no range yet.
  EXPECT_EQ(testing::TextOf(precise, CCameraFramerateDlg::kIdRange), "[0.0, 0.0]");
  ASSERT_GE(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Started, nullptr, nullptr, nullptr, 0), 0);
  pane_->BroadcastStateMask(true, kStateSizeChanged);
  pane_->BroadcastStateMask(false, kStateSizeChanged);
  // 72 MHz over 260 lines of 100 clocks at full bandwidth; half the bandwidth halves it.
  EXPECT_EQ(testing::TextOf(precise, CCameraFramerateDlg::kIdRange), "[1.1, 276.9]");
  MoveSlider(precise, kIdRateSlider2, 50);
  EXPECT_EQ(Option(VONDRA_OPTION_BANDWIDTH), 50);
  EXPECT_EQ(testing::TextOf(precise, CCameraFramerateDlg::kIdRange), "[1.1, 138.4]");
  EXPECT_EQ(testing::TextOf(precise, CCameraFramerateDlg::kIdBandwidth), "50%");

  auto* plain = new CCameraFramerateDlg(pane_->Context(), false);
  plain->SetPane(pane_);
  ASSERT_TRUE(plain->CreateInPane(frame_));
  EXPECT_EQ(testing::TextOf(plain, CCameraFramerateDlg::kIdRange), "[1.1, 138.4]");
  const struct {
    CCameraFramerateDlg* group;
    int tenths;
    const char* shown;
  } cases[] = {{precise, 125, "12.5"}, {precise, 400, "40.0"}, {plain, 250, "25.0"}, {plain, 80, "8.0"}};
  for (const auto& c : cases) {
    MoveSlider(c.group, kIdRateSlider, c.tenths);
    EXPECT_EQ(Option(VONDRA_OPTION_PRECISE_FRAMERATE), c.tenths);
    EXPECT_EQ(testing::TextOf(c.group, CCameraFramerateDlg::kIdRate), c.shown);
    const double wanted = c.tenths / 10.0, measured = MeasuredRate(2.0);
    EXPECT_NEAR(measured, wanted, wanted * 0.05) << c.shown;
  }
  cam_->stop();
  plain->Destroy();
  Pump();
}

// Hardware binning (the producer camera's values 1 x 1 and 2 x 1): the lists show the camera's
// values and methods; the value already set posts nothing, another posts the live window one
// binning message with its factors.
TEST_F(ParameterGroupsTest, HardwareBinningChoicePostsTheLiveWindowOneBinningMessage) {
  std::vector<std::array<std::intptr_t, 3>> posted;
  OpenPaneIn(1400, [&posted](CameraPaneEnvironment& env) {
    env.enumDevices = nullptr;
    env.postToLiveWindow = [&posted](std::uint32_t message, std::intptr_t w, std::intptr_t l) {
      posted.push_back({message, w, l});
      return true;
    };
  });
  ASSERT_NE(OpenCameraWhere([](const VondraModel& m) {
              return m.name && std::u16string_view(reinterpret_cast<const char16_t*>(m.name)).starts_with(u"SimCam");
            }),
            nullptr);
  ASSERT_GE(cam_->get_BinningNumber(), 2);
  Attach(cam_);
  Pump();
  auto* bin = Group<CCameraBinDlg>(DialogClass::HardwareBin);
  ASSERT_NE(bin, nullptr);
  auto* number = testing::ControlOf<wxChoice>(bin, CCameraBinDlg::kIdNumber);
  ASSERT_TRUE(number && number->IsEnabled());
  const wxString mul = lorvan_string("ids_mul");
  ASSERT_EQ(number->GetCount(), 2u);
  EXPECT_EQ(number->GetString(0), "1" + mul + "1");
  EXPECT_EQ(number->GetString(1), "2" + mul + "1");  // the producer's value 2 bins across only
  EXPECT_EQ(number->GetSelection(), 0);
  Choose(bin, CCameraBinDlg::kIdNumber, 0);
  EXPECT_TRUE(posted.empty());
  Choose(bin, CCameraBinDlg::kIdNumber, 1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (std::array<std::intptr_t, 3>{1184, 2, 1}));
}

}  // namespace
}  // namespace lumavist::camerapane
