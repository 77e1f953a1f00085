// The description parser on a table of XML fragments: each node kind, addressing,
// indirection, defaults, refusals, and the zip helpers.
#include "gentl/genicam_xml.h"

#include <gtest/gtest.h>

#include "gentl/tests/gentl_test_support.h"

namespace vondra {
namespace {

using gentl_test::Doc;
using gentl_test::ZipImage;

TEST(GenicamXml, IntRegTakesAddressLengthAndByteOrder) {
  const TLXml x(Doc("<IntReg Name=\"Width\"><Address>0x100</Address><Length>2</Length>"
                    "<Endianess>BigEndian</Endianess></IntReg>"),
                CameraFeatureKinds());
  ASSERT_EQ(x.status, S_OK);
  const TLNode* n = x.node("Width");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, TLNodeKind::kInteger);
  EXPECT_EQ(n->address, 0x100u);
  EXPECT_EQ(n->length, 2u);
  // Zero because the fragment says BigEndian. Sign is not given, and without it an integer counts
  // as unsigned.
  EXPECT_EQ(n->littleEndian, 0u);
  EXPECT_EQ(n->isUnsigned, 1u);
}

TEST(GenicamXml, IntegerLengthsDefaultKeptAndRefused) {
  struct Case {
    const char* length;  // null: no Length child
    bool kept;
    std::uint32_t expected;
  } cases[] = {{nullptr, true, 4}, {"3", false, 0}, {"8", true, 8}, {"1", true, 1}, {"16", false, 0}};
  for (const Case& c : cases) {
    std::string body = "<Integer Name=\"Gain\"><Address>4</Address>";
    if (c.length) body += std::string("<Length>") + c.length + "</Length>";
    body += "</Integer>";
    const TLXml x(Doc(body), CameraFeatureKinds());
    EXPECT_EQ(x.status, S_OK);
    const TLNode* n = x.node("Gain");
    // The message substitutes a word for the null length, because streaming a null character
    // pointer is undefined.
    EXPECT_EQ(n != nullptr, c.kept) << (c.length ? c.length : "none");
    if (n) {
      EXPECT_EQ(n->length, c.expected);
    }
  }
}

TEST(GenicamXml, PValueTakesAddressingFromTheNamedElementWhateverItsTag) {
  // The two elements share the work: address, length, byte order and sign come from the register,
  // while the limits 10 and 900 come from the feature that points to it.
  const TLXml x(Doc("<Integer Name=\"ExposureTime\"><pValue>ExposureReg</pValue><Min>10</Min><Max>900</Max></Integer>"
                    "<IntReg Name=\"ExposureReg\"><Address>0x2000</Address><Length>8</Length>"
                    "<Endianess>BigEndian</Endianess><Sign>Signed</Sign></IntReg>"),
                CameraFeatureKinds());
  ASSERT_EQ(x.status, S_OK);
  const TLNode* n = x.node("ExposureTime");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->address, 0x2000u);
  EXPECT_EQ(n->length, 8u);
  EXPECT_EQ(n->littleEndian, 0u);
  EXPECT_EQ(n->isUnsigned, 0u);
  EXPECT_EQ(n->integer.min, 10u);
  EXPECT_EQ(n->integer.max, 900u);
  EXPECT_FALSE(x.has("ExposureReg"));  // not in the table: located, never kept
}

TEST(GenicamXml, AddressesAddUpAndPAddressAddsItsValue) {
  const TLXml x(Doc("<IntReg Name=\"Width\"><Address>0x1000</Address><Address>  0x20</Address>"
                    "<pAddress>Base</pAddress></IntReg>"
                    "<Integer Name=\"Base\"><Value>0x300</Value></Integer>"),
                CameraFeatureKinds());
  ASSERT_EQ(x.status, S_OK);
  // 0x1000 + 0x20 + 0x300 = 0x1320. The blanks before the second address are skipped, and Base
  // counts through its Value although it is no feature itself.
  EXPECT_EQ(x.node("Width")->address, 0x1320u);
}

TEST(GenicamXml, MalformedTextOrNumbersFailTheWholeDocument) {
  const char* bad[] = {
      "<RegisterDescription><IntReg Name=\"Width\"><Address>0x10</Address></IntReg>",  // unclosed
      "<Other><IntReg Name=\"Width\"/></Other>",                                       // no root
      "",
  };
  for (const char* text : bad) {
    const TLXml x(text, CameraFeatureKinds());
    EXPECT_EQ(x.status, E_FAIL) << text;
    EXPECT_TRUE(x.nodes().empty()) << text;
  }
  // A number that cannot be read fails the whole document, even when it belongs to one node. This
  // is stricter than an unsupported length, which only drops its node.
  const TLXml notANumber(Doc("<IntReg Name=\"Width\"><Address>wide</Address></IntReg>"), CameraFeatureKinds());
  EXPECT_EQ(notANumber.status, E_FAIL);
  // The address has more digits than 64 bits can hold; it is refused rather than cut down to its
  // low part.
  const TLXml tooBig(Doc("<IntReg Name=\"Width\"><Address>0x1FFFFFFFFFFFFFFFF</Address></IntReg>"),
                     CameraFeatureKinds());
  EXPECT_EQ(tooBig.status, E_FAIL);
  // A comma is no decimal point here: the text after the 2 makes the Value unreadable, instead of
  // giving 2.0.
  const TLXml badFloat(Doc("<Float Name=\"PhysicalPixelWidth\"><Value>2,4</Value></Float>"), CameraFeatureKinds());
  EXPECT_EQ(badFloat.status, E_FAIL);
}

TEST(GenicamXml, KindMismatchUnknownNamesAndDuplicates) {
  // Five elements leave one node. Width appears under a tag of the wrong kind, NotAFeature is not
  // in the feature table, the last Integer has no name, and of the two Gain elements the first
  // wins, so its address stays 0x10. None of this counts as an error.
  const TLXml x(Doc("<Enumeration Name=\"Width\"><EnumEntry Name=\"a\"><Value>1</Value></EnumEntry></Enumeration>"
                    "<Integer Name=\"NotAFeature\"><Address>1</Address></Integer>"
                    "<Integer Name=\"Gain\"><Address>0x10</Address></Integer>"
                    "<IntReg Name=\"Gain\"><Address>0x20</Address></IntReg>"
                    "<Integer><Address>5</Address></Integer>"),
                CameraFeatureKinds());
  ASSERT_EQ(x.status, S_OK);
  EXPECT_FALSE(x.has("Width"));
  EXPECT_FALSE(x.has("NotAFeature"));
  EXPECT_EQ(x.node("Gain")->address, 0x10u);
  EXPECT_EQ(x.nodes().size(), 1u);
}

TEST(GenicamXml, EnumerationEntriesDefaultsAndEmptyRefusal) {
  const TLXml x(Doc("<Enumeration Name=\"PixelFormat\"><Value>1</Value>"
                    "<EnumEntry Name=\"Mono8\"><Value>0x01080001</Value></EnumEntry>"
                    "<EnumEntry><Value>7</Value></EnumEntry>"
                    "<EnumEntry Name=\"Mono16\"><Value>0x01100007</Value></EnumEntry></Enumeration>"
                    "<Enumeration Name=\"Binning\"><EnumEntry Name=\"1\"/><EnumEntry Name=\"2\"/></Enumeration>"
                    "<Enumeration Name=\"BinningMode\"><EnumEntry Name=\"Sum\"><Value>0</Value></EnumEntry>"
                    "<EnumEntry Name=\"Avg\"><Value>1</Value></EnumEntry></Enumeration>"
                    "<Integer Name=\"BinningModeDef\"><Value>1</Value></Integer>"),
                CameraFeatureKinds());
  ASSERT_EQ(x.status, S_OK);
  const TLNode* pf = x.node("PixelFormat");
  ASSERT_NE(pf, nullptr);
  // The entry without a name is skipped together with its value 7, so names and values stay
  // parallel: the same index gives a format and its number.
  EXPECT_EQ(pf->enumeration.names, (std::vector<std::string>{"Mono8", "Mono16"}));
  EXPECT_EQ(pf->enumeration.values, (std::vector<std::uint32_t>{0x01080001u, 0x01100007u}));
  EXPECT_EQ(pf->enumeration.defaultValue, 0x01080001u);  // no PixelFormatDef: the first entry
  // The current value is taken as written, even though 1 is not among the entries' values.
  EXPECT_EQ(pf->enumeration.value, 1u);
  EXPECT_FALSE(x.has("Binning"));  // no entry has a Value
  // The element named after the feature plus Def supplies the default, here 1 for Avg; without it
  // the first entry, Sum with 0, would be chosen.
  EXPECT_EQ(x.node("BinningMode")->enumeration.defaultValue, 1u);
}

TEST(GenicamXml, BooleanCommandFloatAndStringParts) {
  const TLXml x(Doc("<Boolean Name=\"TECEnable\"><Address>0x40</Address></Boolean>"
                    "<Boolean Name=\"LowNoise\"><OnValue>5</OnValue><OffValue>2</OffValue></Boolean>"
                    "<Integer Name=\"LowNoiseDef\"><Value>2</Value></Integer>"
                    "<Command Name=\"SoftwareTrigger\"><Address>0x50</Address><CommandValue>0x10</CommandValue></Command>"
                    "<Float Name=\"PhysicalPixelWidth\"><Address>0x60</Address><Value> 2.4 </Value><Max>9x</Max>"
                    "<Min>abc</Min></Float>"
                    "<StringReg Name=\"DeviceModelName\"><Address>0x200</Address><Length>32</Length></StringReg>"
                    "<StringReg Name=\"DeviceID\"><Address>0x300</Address></StringReg>"
                    "<Integer Name=\"Gain\"><Endianess>BigEndian </Endianess></Integer>"),
                CameraFeatureKinds());
  ASSERT_EQ(x.status, S_OK);
  // Without OnValue and OffValue a boolean uses 1 and 0. LowNoise gives both, and its default of 2
  // is a register value, equal to its off value, rather than a truth value.
  EXPECT_EQ(x.node("TECEnable")->boolean.onValue, 1u);
  EXPECT_EQ(x.node("TECEnable")->boolean.offValue, 0u);
  EXPECT_EQ(x.node("LowNoise")->boolean.onValue, 5u);
  EXPECT_EQ(x.node("LowNoise")->boolean.offValue, 2u);
  EXPECT_EQ(x.node("LowNoise")->boolean.defaultValue, 2u);
  EXPECT_EQ(x.node("SoftwareTrigger")->commandValue, 0x10u);
  const TLNode* f = x.node("PhysicalPixelWidth");
  // Blanks around a Value are accepted. The limits are read more loosely than the Value: 9x yields
  // its leading 9 and abc yields 0, and neither fails the document.
  EXPECT_FLOAT_EQ(f->floating.value, 2.4f);
  EXPECT_FLOAT_EQ(f->floating.max, 9.0f);
  EXPECT_FLOAT_EQ(f->floating.min, 0.0f);
  // A float gets neither the length of 4 nor the little-endian preset that an integer has when its
  // element says nothing.
  EXPECT_EQ(f->length, 0u);
  EXPECT_EQ(f->littleEndian, 0u);
  EXPECT_EQ(x.node("DeviceModelName")->length, 32u);
  EXPECT_FALSE(x.has("DeviceID"));  // a string of zero length
  EXPECT_EQ(x.node("Gain")->littleEndian, 1u);  // a trailing blank keeps the preset
}

TEST(GenicamXml, MatchFindsExactNameThenFirstContainingName) {
  const TLXml x(Doc("<Enumeration Name=\"CLPixelFormat\"><EnumEntry Name=\"a\"><Value>1</Value></EnumEntry>"
                    "</Enumeration><Integer Name=\"CLPixelWidth\"/><Integer Name=\"CLPixelHeight\"/>"),
                ClGrabberFeatureKinds());
  ASSERT_EQ(x.status, S_OK);
  // No feature is called exactly PixelFormat, so the search falls back to names that contain the
  // text. The caller gets the real feature name, which is the one to look nodes up with.
  EXPECT_STREQ(x.match("PixelFormat"), "CLPixelFormat");
  EXPECT_STREQ(x.match("Pixel"), "CLPixelFormat");  // name order: Format < Height < Width
  EXPECT_STREQ(x.match("CLPixelWidth"), "CLPixelWidth");
  EXPECT_EQ(x.match("Gain"), nullptr);
}

TEST(GenicamXml, DeepNestingIsNotWalkedPastTheLimit) {
  std::string open, close;
  // 5000 levels put Gain far below the depth limit, while Width is a sibling of the outermost
  // group. Finding Width shows that the walk gives up only on the deep branch and then carries on.
  for (int i = 0; i < 5000; ++i) {
    open += "<G>";
    close += "</G>";
  }
  const TLXml x(Doc(open + "<Integer Name=\"Gain\"/>" + close + "<Integer Name=\"Width\"/>"), CameraFeatureKinds());
  EXPECT_EQ(x.status, S_OK);
  EXPECT_FALSE(x.has("Gain"));
  EXPECT_TRUE(x.has("Width"));
}

TEST(GenicamXml, UnzipTakesTheFirstEntry) {
  // The old text tells an untouched output from a cleared one, which the return value alone cannot
  // do.
  std::string out = "old";
  EXPECT_TRUE(unzip(ZipImage({{"cam.xml", "<RegisterDescription/>"}, {"b.txt", "second"}}), out));
  EXPECT_EQ(out, "<RegisterDescription/>");

  out = "old";
  // An empty first entry counts as failure and the second one is not tried. By then the archive
  // has been opened, so the output is already cleared.
  EXPECT_FALSE(unzip(ZipImage({{"empty.xml", ""}, {"b.txt", "second"}}), out));
  EXPECT_EQ(out, "");

  out = "old";
  EXPECT_FALSE(unzip("not a zip image at all", out));
  EXPECT_EQ(out, "old");  // the archive never opened: untouched
}

TEST(GenicamXml, ReadfileAndUnzipfile) {
  const auto dir = std::filesystem::temp_directory_path() / ("vondra_gentl_rf_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before they are read back.
    std::ofstream(dir / "a.xml", std::ios::binary) << "abc";
    std::ofstream(dir / "b.zip", std::ios::binary) << ZipImage({{"x.xml", "zipped"}});
    std::ofstream(dir / "empty.xml", std::ios::binary);
  }
  // The calls are judged by the string alone: a missing file and an empty one both leave it as it
  // was, so a caller cannot tell the two apart and has to preset the string to notice a failure.
  std::string out = "keep";
  readfile((dir / "missing.xml").string(), out);
  EXPECT_EQ(out, "keep");
  readfile((dir / "empty.xml").string(), out);
  EXPECT_EQ(out, "keep");
  readfile((dir / "a.xml").string(), out);
  EXPECT_EQ(out, "abc");
  // The string still holds abc here, so this also shows that the unpacked text replaces the old
  // content instead of being added to it.
  unzipfile((dir / "b.zip").string(), out);
  EXPECT_EQ(out, "zipped");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vondra

namespace vondra {
namespace {

TEST(GenicamXml, DataRegistersAndTheDeviceClassFeatures) {
  // A data register must state its length, since no default is assumed: WhiteBalance is kept with
  // 12 bytes and Matrix is dropped. Pause, an integer without a length, is kept and gets 4.
  const TLXml x(gentl_test::Doc("<Register Name=\"WhiteBalance\"><Address>0x400</Address><Length>12</Length></Register>"
                                "<Register Name=\"Matrix\"><Address>0x500</Address></Register>"
                                "<Boolean Name=\"ISP\"><Address>0x600</Address></Boolean>"
                                "<Integer Name=\"Pause\"><Address>0x604</Address></Integer>"
                                "<IntReg Name=\"HwEvent\"><Address>0x608</Address></IntReg>"),
                CameraFeatureKinds());
  ASSERT_EQ(x.status, S_OK);
  const TLNode* wb = x.node("WhiteBalance");
  ASSERT_NE(wb, nullptr);
  EXPECT_EQ(wb->kind, TLNodeKind::kData);
  EXPECT_EQ(wb->length, 12u);
  EXPECT_FALSE(x.has("Matrix"));   // a data register without a length
  EXPECT_FALSE(x.has("HwEvent"));  // a data feature under an integer tag
  EXPECT_EQ(x.node("ISP")->kind, TLNodeKind::kBoolean);
  EXPECT_EQ(x.node("Pause")->length, 4u);
}

}  // namespace
}  // namespace vondra
