// The camera description: identity from registers and the model record built from the
// description's constants.
#include "gentl/cam_xml.h"

#include <gtest/gtest.h>

#include "gentl/tests/gentl_test_support.h"

namespace vondra {
namespace {

using gentl_test::Doc;
using gentl_test::RegisterSpace;

// Builds the XML of one enumeration feature. Entries get the values 0, 1, 2 and so on in list
// order, so {"a", "b", "c"} gives c the value 2; a repeated name gets a value of its own. `extra`
// goes in as raw XML ahead of the entries.
std::string Enum(const char* name, std::initializer_list<const char*> entries, const char* extra = "") {
  std::string s = std::string("<Enumeration Name=\"") + name + "\">" + extra;
  unsigned v = 0;
  for (const char* e : entries) s += std::string("<EnumEntry Name=\"") + e + "\"><Value>" + std::to_string(v++) + "</Value></EnumEntry>";
  return s + "</Enumeration>";
}

// A camera description with identity registers, a 640 x 480 sensor and `extra` features.
struct Camera {
  RegisterSpace space;
  std::string text;
  // The addresses in the text and those filled below must agree: a register moved in one place has
  // to move in the other. `extra` is appended last, so a test adds features without touching the
  // identity part.
  explicit Camera(const std::string& extra, const char* model = "GT-640", const char* fpga = "010203040506") {
    text = Doc("<StringReg Name=\"ClsName\"><Address>0x000</Address><Length>32</Length></StringReg>"
               "<StringReg Name=\"DeviceModelName\"><Address>0x020</Address><Length>32</Length></StringReg>"
               "<StringReg Name=\"FPGAVersion\"><Address>0x040</Address><Length>16</Length></StringReg>"
               "<StringReg Name=\"DeviceID\"><Address>0x060</Address><Length>16</Length></StringReg>"
               "<IntReg Name=\"SensorWidth\"><Address>0x080</Address></IntReg>"
               "<IntReg Name=\"SensorHeight\"><Address>0x084</Address></IntReg>" +
               extra);
    space.Put(0x000, "GT640Cls");
    space.Put(0x020, model);
    space.Put(0x040, fpga);
    space.Put(0x060, "SN42");
    // Little-endian bytes: 0x80, 0x02 is 0x0280 = 640, and 0xE0, 0x01 below is 0x01E0 = 480.
    space.PutBytes(0x080, {0x80, 0x02, 0, 0});
    space.PutBytes(0x084, {0xE0, 0x01, 0, 0});
  }
  // Reads the registers as they are at this call, so a test can alter `space` after construction
  // and still affect the result.
  TLCamXml Build() { return TLCamXml(text, space.Reader()); }
};

// The current value 0 selects Rolling. A description without SensorType is refused, so tests about
// other features put this first.
const std::string kSensor = Enum("SensorType", {"Rolling"}, "<Value>0</Value>");

TEST(CamXml, ColourFormatsFlagsAndPattern) {
  Camera cam(kSensor + Enum("PixelFormat", {"BayerRG8", "BayerRG12", "BayerRG12Packed"}));
  const TLCamXml x = cam.Build();
  // Ends the test on a refused description, before the indexed reads below.
  ASSERT_EQ(x.status, S_OK);
  // One code per entry, in list order: 8 bits is 0, 12 bits is 2, 12 bits packed is 12. The mono
  // formats below share the 0 and 12, so the code carries depth and packing but not colour.
  EXPECT_EQ(x.rawFormats, (std::vector<std::uint8_t>{0, 2, 12}));
  // Comparing the masked value with the whole mask requires all three bits, where a plain non-zero
  // test would pass on one.
  EXPECT_EQ(x.camModel.flags & (0x80000000ull | 0x2000ull | 0x20000000000000ull),
            0x80000000ull | 0x2000ull | 0x20000000000000ull);
  EXPECT_EQ(x.camModel.bayer, BayerOrder::RGGB);
  // Clear for Bayer formats; the mono test expects the same bit set.
  EXPECT_EQ(x.camModel.flags & 0x10, 0u);
  EXPECT_EQ(x.model, "GT-640");
  EXPECT_EQ(x.cls, "GT640Cls");
  // From 010203040506 the first two pairs become 1 and 2 without their leading zeros, and the
  // other eight digits stay as they are.
  EXPECT_EQ(x.fpga, "1.2.03040506");
  EXPECT_EQ(x.deviceid, "SN42");
  EXPECT_EQ(x.resolutions[0].width, 640u);
  EXPECT_EQ(x.resolutions[0].height, 480u);
  EXPECT_EQ(std::u16string(x.camModel.name), u"GT-640");
  EXPECT_STREQ(x.camModel.classCode, "GT640Cls");
  EXPECT_EQ(x.camModel.flags & 0x4003000000ull, 0x4003000000ull);
  EXPECT_EQ(x.camModel.flags & 0x10000000000000ull, 0x10000000000000ull);
  EXPECT_EQ(x.camModel.aeStep, 3u);
}

TEST(CamXml, MonoFormatsDuplicatesAndPacked) {
  {
    Camera cam(kSensor + Enum("PixelFormat", {"Mono8", "Mono16", "Mono8"}));
    const TLCamXml x = cam.Build();
    ASSERT_EQ(x.status, S_OK);
    // The second Mono8 adds no second 0.
    EXPECT_EQ(x.rawFormats, (std::vector<std::uint8_t>{0, 4}));
    EXPECT_EQ(x.camModel.flags & (0x10ull | 0x80000000ull | 0x8000ull), 0x10ull | 0x80000000ull | 0x8000ull);
    EXPECT_EQ(x.camModel.bayer, BayerOrder::None);
  }
  {
    Camera cam(kSensor + Enum("PixelFormat", {"Mono12Packed"}));
    const TLCamXml x = cam.Build();
    ASSERT_EQ(x.status, S_OK);
    EXPECT_EQ(x.rawFormats, (std::vector<std::uint8_t>{12}));
  }
  {
    Camera cam(kSensor + Enum("PixelFormat", {"YUV422"}));
    EXPECT_EQ(cam.Build().status, E_INVALIDARG);  // no usable format
  }
}

TEST(CamXml, RangesDefaultsCoolingAndBinning) {
  Camera cam(kSensor + Enum("PixelFormat", {"Mono8"}) +
             "<Integer Name=\"ExposureTime\"><Min>100</Min><Max>1000</Max></Integer>"
             "<Integer Name=\"ExposureTimeDef\"><Value>5000</Value></Integer>"
             "<Integer Name=\"Gain\"><Min>100</Min><Max>500</Max></Integer>"
             "<Integer Name=\"GainDef\"><Value>50</Value></Integer>"
             "<Integer Name=\"TecVoltage\"><Min>1</Min><Max>90</Max></Integer>" +
             Enum("Binning", {"1", "2", "4"}));
  const TLCamXml x = cam.Build();
  ASSERT_EQ(x.status, S_OK);
  EXPECT_EQ(x.camModel.expoMin, 100u);
  EXPECT_EQ(x.camModel.expoMax, 1000u);
  // Both described defaults lie outside their ranges: 5000 is above the Max of 1000 and 50 is
  // below the Min of 100. Neither is kept; gain ends at 100, equal to its Min.
  EXPECT_EQ(x.camModel.expoDefault, 10000u);
  EXPECT_EQ(x.camModel.gainDefault, 100u);
  EXPECT_EQ(x.camModel.tecVoltageRange, 0u);  // no TECEnable
  EXPECT_EQ(x.camModel.tecVoltageDefault, 0u);
  ASSERT_EQ(x.binValues.size(), 3u);
  EXPECT_STREQ(x.binValues[2], "4");
  // The description names no binning method, yet one is listed.
  ASSERT_EQ(x.binMethods.size(), 1u);
  EXPECT_STREQ(x.binMethods[0], "Skip");
}

TEST(CamXml, FpgaTextsOfOtherLengthsAreKept) {
  // Eleven and thirteen characters, one either side of the twelve that are split with dots.
  for (const char* t : {"01020304050", "0102030405067"}) {
    Camera cam(kSensor + Enum("PixelFormat", {"Mono8"}), "GT-640", t);
    EXPECT_EQ(cam.Build().fpga, t);
  }
}

TEST(CamXml, RefusedDescriptions) {
  {
    Camera cam(kSensor + Enum("PixelFormat", {"Mono8"}), "");
    EXPECT_EQ(cam.Build().status, E_INVALIDARG);  // empty model name
  }
  {
    Camera cam(Enum("PixelFormat", {"Mono8"}));
    EXPECT_EQ(cam.Build().status, E_INVALIDARG);  // no SensorType
  }
  {
    Camera cam(kSensor + Enum("PixelFormat", {"Mono8"}));
    // Must be set before Build, which does the reading.
    cam.space.shortBy = 1;
    EXPECT_EQ(cam.Build().status, E_LENGTHMISMATCH);  // sensor size read short
  }
  {
    const TLCamXml x(Doc("<IntReg Name=\"SensorWidth\"/>"), RegisterSpace().Reader());
    EXPECT_EQ(x.status, E_NOTIMPL);  // no ClsName
  }
  {
    // Malformed XML has its own status, distinct from a well-formed description that lacks a
    // feature.
    const TLCamXml x("<broken", RegisterSpace().Reader());
    EXPECT_EQ(x.status, E_FAIL);
  }
}

TEST(CamXml, CapsAndLanes) {
  // Sharpen and UARTEnable are empty elements: being present is enough to count.
  Camera cam(kSensor + Enum("PixelFormat", {"Mono8"}) + "<Integer Name=\"Sharpen\"/><Boolean Name=\"UARTEnable\"/>" +
             Enum("Lane", {"a", "b", "c"}));
  const TLCamXml x = cam.Build();
  ASSERT_EQ(x.status, S_OK);
  // An exact match, so a capability bit for an absent feature would fail too; 0x8 is Sharpen's.
  EXPECT_EQ(x.caps(), 0x20000008u);
  LaneList lanes;
  x.lanes(lanes);
  EXPECT_EQ(lanes.count, 3u);
  // The value Enum gave to "c", which here equals its index.
  EXPECT_EQ(lanes.lanes[2], 2u);
}

}  // namespace
}  // namespace vondra
