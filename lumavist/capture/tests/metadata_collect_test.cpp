/*
 * Runs CollectImageMetadata on in-memory cameras and checks the CaptureMetadata record it fills. A
 * test builds a metadata model, sets texts and switches in it, and passes it in a CollectContext
 * with one fake camera or none. Values can come from three sides, the model's texts, the facts of
 * the grab and the camera's answers, and the tests fix which of them wins. The last test opens a
 * real descriptor instead, to see V4l2DeviceFacts answer nothing for something that is no camera.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "capture/metadata_collect.h"

namespace lumavist::capture {
namespace {

// Answers come from public members that a test changes before the call. An empty optional stands
// for a question the camera cannot answer; by default that is just the still index.
class FakeLibraryCamera : public LibraryCameraFacts {
 public:
  std::uint64_t flags = 0;
  std::optional<std::uint32_t> exposure = 20000;
  std::optional<std::uint16_t> gain = 300;
  std::optional<std::int32_t> chrome = 0;
  std::optional<std::int16_t> temperature = -153;
  std::optional<std::int32_t> setPoint = -100;
  std::optional<std::uint32_t> preview = 0;
  std::optional<std::uint32_t> still;
  bool enIsp = false;
  std::map<std::uint32_t, Ratio> ratios;
  std::int32_t binningFactor = 1;

  std::uint64_t ModelFlags() const override { return flags; }
  wxString DisplayName() const override { return "Vondra Test 178"; }
  std::optional<std::string> SerialNumber() const override { return "SN-0042"; }
  std::optional<std::uint32_t> RealExposureTime() const override { return exposure; }
  std::optional<std::uint16_t> AnalogGain() const override { return gain; }
  std::optional<std::int32_t> Chrome() const override { return chrome; }
  std::optional<std::int16_t> Temperature() const override { return temperature; }
  // The cooler set point is the one option with an answer, so a request for another option number
  // yields nothing instead of a misleading value.
  std::optional<std::int32_t> Option(int option) const override {
    return option == kOptionCoolerSetPoint ? setPoint : std::nullopt;
  }
  std::optional<std::uint32_t> PreviewIndex() const override { return preview; }
  std::optional<std::uint32_t> StillIndex() const override { return still; }
  bool SupportsEnIsp() const override { return enIsp; }
  std::optional<Ratio> ResolutionRatio(std::uint32_t index) const override {
    const auto it = ratios.find(index);
    return it == ratios.end() ? std::nullopt : std::optional<Ratio>(it->second);
  }
  std::optional<std::pair<float, float>> PixelSize(std::uint32_t index) const override {
    // The width grows with the index, 2.4 for index 0 and 4.8 for index 1, so the width in the
    // record tells which resolution was asked for.
    return std::pair<float, float>{2.4f * static_cast<float>(index + 1), 2.5f};
  }
  std::int32_t BinningFactor() const override { return binningFactor; }
};

class FakeNetworkCamera : public NetworkCameraFacts {
 public:
  // Keyed by parameter id. The checks below expect 1 to end up as the exposure, 2 as the gain and
  // 38 as the mono flag.
  std::map<int, std::int32_t> paras{{1, 5000}, {2, 12}, {38, 1}};
  // Empty at first, so that the mono flag has to come from parameter 38 until a test sets this.
  std::optional<std::int32_t> chrome;
  std::optional<std::int32_t> Para(int id) const override {
    const auto it = paras.find(id);
    return it == paras.end() ? std::nullopt : std::optional<std::int32_t>(it->second);
  }
  std::optional<std::int32_t> Chrome() const override { return chrome; }
  std::string Model() const override { return "NetCam 4K"; }
  std::string SerialNumber() const override { return "NC123"; }
};

class FakeV4l2Camera : public V4l2CameraFacts {
 public:
  wxString DeviceName() const override { return "USB Camera: Microscope"; }
  std::optional<std::string> SerialNumber() const override { return std::nullopt; }
  // The record is expected to carry this fraction unchanged, not rescaled to the millionths used
  // for the other cameras.
  std::optional<ExposureFraction> Exposure() const override { return ExposureFraction{156, 10000}; }
  std::optional<std::int32_t> Gain() const override { return 64; }
  bool Monochrome() const override { return true; }
};

// Sets the switch of each field after BuildFields, which overrides the defaults of the edition:
// "timestamp", off at first for the microscope, is on here too.
MetadataModel Model(bool astronomy, bool allEnabled = true) {
  MetadataModel m(astronomy);
  m.BuildFields();
  for (MetadataField& f : m.Fields()) f.enabled = allEnabled;
  return m;
}

// SetValue takes a pointer, and null clears the value, so the text needs a named string that lives
// through the call. The result is dropped: a refused text shows up later as a failed check.
void SetText(MetadataModel& m, const char* key, const char* value) {
  const wxString v = wxString::FromUTF8(value);
  m.SetValue(MetadataTarget::Field(key), &v);
}

// The record keeps pixel sizes as the raw bits of a float. Copying the bytes gives the float back,
// where a cast would convert the integer.
float AsFloat(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST(CollectMetadata, EverythingDisabledKeepsOnlyGrabFactsAndMono) {
  MetadataModel m = Model(false, false);
  SetText(m, "copyright", "me");
  FakeLibraryCamera cam;
  cam.flags = kModelMono;
  CollectContext ctx{.model = &m, .libraryCamera = &cam};
  // Exposure 1000 and gain 5 are flagged as valid, yet the expected record has neither, because
  // their fields are off. Time stamp and sequence pass through without a switch.
  const GrabFacts grab{kGrabTime | kGrabExposure | kGrabGain, 123456789, 77, 1000, 5};
  CaptureMetadata r{};
  CollectImageMetadata(ctx, &r, &grab);
  CaptureMetadata expected{};
  expected.timeStamp = 123456789;
  expected.sequence = 77;
  // The fake's Chrome() answers 0, so the 1 has to come from the mono model flag.
  expected.keepMono = 1;
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
  CollectImageMetadata(ctx, nullptr, &grab);  // no record: nothing happens
}

TEST(CollectMetadata, LibraryCameraFramePrefersGrabFacts) {
  MetadataModel m = Model(true);
  SetText(m, "observer", "Ada");
  SetText(m, "latitude", "N47.12.30");
  SetText(m, "longitude", "8.5W");
  FakeLibraryCamera cam;
  cam.flags = kModelTemperature | kModelCooler;
  cam.binningFactor = 2;
  CollectContext ctx{.model = &m, .currentTarget = "M42", .imageType = "Light Frame",
                     .localTime = "2025-03-03T21:04:05", .libraryCamera = &cam};
  // The flags decide what is valid, not the numbers: the gain of 0 has no flag and must not
  // replace the camera's 300, while the exposure of 1500 beats the camera's 20000.
  const GrabFacts grab{kGrabExposure, 0, 0, 1500, 0};
  CaptureMetadata r{};
  CollectImageMetadata(ctx, &r, &grab);
  EXPECT_EQ(r.exposureNumerator, 1500);  // from the grab
  EXPECT_EQ(r.exposureDenominator, 1000000);
  EXPECT_EQ(r.gain, 300u);  // the grab has no gain: the camera's
  EXPECT_STREQ(r.model, "Vondra Test 178");
  EXPECT_STREQ(r.serialNumber, "SN-0042");
  EXPECT_STREQ(r.observer, "Ada");
  EXPECT_STREQ(r.object, "M42");
  EXPECT_STREQ(r.imageType, "Light Frame");
  // Temperatures arrive in tenths of a degree: -153 becomes "-15.3" and the set point -100 becomes
  // "-10.0".
  EXPECT_STREQ(r.sensorTemperature, "-15.3");
  EXPECT_STREQ(r.setTemperature, "-10.0");
  EXPECT_STREQ(r.dateTimeOriginal, "2025-03-03T21:04:05");
  EXPECT_STREQ(r.dateTimeDigitized, "2025-03-03T21:04:05");
  // Positions are millionths of a degree in an unsigned member, and the cast brings the sign back.
  // 47 + 12/60 + 30/3600 is 47.208333, stored as 47208333; 8.5W is -8.5, stored as -8500000.
  EXPECT_EQ(static_cast<std::int32_t>(r.latitude), 47208333);
  EXPECT_EQ(static_cast<std::int32_t>(r.longitude), -8500000);
  EXPECT_EQ(r.binning, 2);  // preview index 0: the live binning factor
  // Index 0 gives 2.4, and the binning of 2 is not multiplied into it.
  EXPECT_FLOAT_EQ(AsFloat(r.pixelWidth), 2.4f);
  EXPECT_EQ(r.imageId, 0);  // astronomy edition has no image-id switch
  EXPECT_EQ(r.keepMono, 0);
}

TEST(CollectMetadata, StillBinningFromTheResolutionRatio) {
  // The resolution ratio itself has to be whole. For 3/2 the product with binning 2 would be 3,
  // yet 0 is expected, the value the record starts with.
  const struct {
    std::optional<std::uint32_t> still;
    bool enIsp;
    Ratio ratio;
    std::int32_t binning;
  } cases[] = {
      {1, false, {2, 1}, 4},  // ratio 2/1 and camera binning 2
      {1, false, {3, 2}, 0},  // not whole
      {1, false, {0, 1}, 0},
      {std::nullopt, true, {2, 1}, 2},  // no still resolutions: preview index 0
      {std::nullopt, false, {2, 1}, 0},
  };
  for (const auto& c : cases) {
    MetadataModel m = Model(false);
    FakeLibraryCamera cam;
    cam.binningFactor = 2;
    cam.still = c.still;
    cam.enIsp = c.enIsp;
    // The ratio is stored for index 1 alone. In the row that falls back to preview index 0, the
    // expected 2 therefore comes from the live binning factor.
    cam.ratios[1] = c.ratio;
    CollectContext ctx{.model = &m, .still = true, .libraryCamera = &cam};
    CaptureMetadata r{};
    CollectImageMetadata(ctx, &r, nullptr);
    EXPECT_EQ(r.binning, c.binning) << c.ratio.numerator << "/" << c.ratio.denominator;
  }
}

// Both texts are valid and just the longitude is switched off, yet the latitude must stay 0 as
// well: half a position is not written. The context has no camera, which must not stop the image
// id from being set.
TEST(CollectMetadata, PositionNeedsBothFields) {
  MetadataModel m = Model(false);
  SetText(m, "latitude", "47.5");
  SetText(m, "longitude", "8.5");
  m.FindFieldForEdit("longitude")->enabled = false;
  CollectContext ctx{.model = &m};
  CaptureMetadata r{};
  CollectImageMetadata(ctx, &r, nullptr);
  EXPECT_EQ(r.latitude, 0u);
  EXPECT_EQ(r.longitude, 0u);
  EXPECT_EQ(r.imageId, 1);
}

TEST(CollectMetadata, LongTextsAreCutWithoutSplittingACharacter) {
  MetadataModel m = Model(false);
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "\xC3\xA9";  // 400 bytes of e-acute
  SetText(m, "comment", longText.c_str());
  CollectContext ctx{.model = &m};
  CaptureMetadata r{};
  CollectImageMetadata(ctx, &r, nullptr);
  // Each character takes two bytes, so an odd length would mean that the cut left a lead byte
  // without its second byte.
  EXPECT_EQ(std::strlen(r.comment), 254u);  // 127 whole characters
}

TEST(CollectMetadata, NetworkAndV4l2Cameras) {
  MetadataModel m = Model(false);
  FakeNetworkCamera net;
  CaptureMetadata r{};
  CollectImageMetadata(CollectContext{.model = &m, .networkCamera = &net}, &r, nullptr);
  EXPECT_STREQ(r.model, "NetCam 4K");
  EXPECT_STREQ(r.serialNumber, "NC123");
  EXPECT_EQ(r.exposureNumerator, 5000);
  EXPECT_EQ(r.exposureDenominator, 1000000);
  EXPECT_EQ(r.gain, 12u);
  EXPECT_EQ(r.keepMono, 1);  // parameter 38
  net.chrome = 0;            // the library's own answer wins
  // A fresh record for each call, so that values left from the previous one cannot satisfy a
  // check.
  CaptureMetadata r2{};
  CollectImageMetadata(CollectContext{.model = &m, .networkCamera = &net}, &r2, nullptr);
  EXPECT_EQ(r2.keepMono, 0);

  FakeV4l2Camera v4l2;
  CaptureMetadata r3{};
  CollectImageMetadata(CollectContext{.model = &m, .v4l2Camera = &v4l2}, &r3, nullptr);
  EXPECT_STREQ(r3.model, "USB Camera: Microscope");
  EXPECT_EQ(r3.exposureNumerator, 156);  // 15.6 ms in 100 us units
  EXPECT_EQ(r3.exposureDenominator, 10000);
  EXPECT_EQ(r3.gain, 64u);
  EXPECT_EQ(r3.keepMono, 1);
  // The fake has no serial number, which leaves an empty string in the record.
  EXPECT_EQ(r3.serialNumber[0], 0);
}

}  // namespace
}  // namespace lumavist::capture

#include <fcntl.h>
#include <unistd.h>

#include "capture/v4l2_camera_facts.h"

namespace lumavist::capture {
namespace {

// A descriptor that is no video device answers nothing rather than failing loudly.
TEST(V4l2DeviceFacts, NonDeviceAnswersNothing) {
  // /dev/null opens without special hardware but rejects video requests.
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  const V4l2DeviceFacts facts(fd);
  EXPECT_TRUE(facts.DeviceName().empty());
  EXPECT_FALSE(facts.Exposure());
  EXPECT_FALSE(facts.Gain());
  EXPECT_FALSE(facts.Monochrome());
  close(fd);
}

}  // namespace
}  // namespace lumavist::capture
