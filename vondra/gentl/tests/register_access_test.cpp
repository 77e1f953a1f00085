// Register reads and writes through a port: byte order, lengths, short transfers, texts.
#include "gentl/register_access.h"

#include <gtest/gtest.h>

#include "gentl/tests/gentl_test_support.h"

namespace vondra {
namespace {

using gentl_test::Doc;
using gentl_test::RegisterSpace;

// One description serves all tests here, built once. Width and Height share two bytes at 0x10, and
// OffsetX and OffsetY share eight bytes at 0x20. The nodes of each pair differ only in Endianess,
// so reading the same bytes through both shows the byte order at work. A node without that element
// is little-endian, and Gain, which gives no Length, moves four bytes.
const TLXml& Registers() {
  static const TLXml x(
      Doc("<IntReg Name=\"Width\"><Address>0x10</Address><Length>2</Length><Endianess>BigEndian</Endianess></IntReg>"
          "<IntReg Name=\"Height\"><Address>0x10</Address><Length>2</Length></IntReg>"
          "<IntReg Name=\"OffsetX\"><Address>0x20</Address><Length>8</Length><Endianess>BigEndian</Endianess></IntReg>"
          "<IntReg Name=\"OffsetY\"><Address>0x20</Address><Length>8</Length></IntReg>"
          "<IntReg Name=\"Gain\"><Address>0x30</Address></IntReg>"
          "<StringReg Name=\"DeviceModelName\"><Address>0x100</Address><Length>16</Length></StringReg>"
          "<StringReg Name=\"DeviceUserID\"><Address>0x200</Address><Length>4</Length></StringReg>"
          "<StringReg Name=\"DeviceID\"><Address>0x300</Address><Length>20</Length></StringReg>"),
      CameraFeatureKinds());
  return x;
}

TEST(RegisterAccess, ReadsInTheNodesByteOrderAndLength) {
  RegisterSpace space;
  // Bytes 0x12, 0x34 give 0x1234 through big-endian Width and 0x3412 through little-endian Height.
  space.PutBytes(0x10, {0x12, 0x34});
  space.PutBytes(0x20, {0, 0, 0, 0, 0, 0, 0, 7});
  const TLXml& x = Registers();
  std::uint32_t v = 0;
  EXPECT_EQ(TLReadIntegral(space.Reader(), &x, "Width", &v), S_OK);
  EXPECT_EQ(v, 0x1234u);
  EXPECT_EQ(TLReadIntegral(space.Reader(), &x, "Height", &v), S_OK);
  EXPECT_EQ(v, 0x3412u);
  // An eight-byte register is read into a 32-bit value, so the 7 must sit in the byte that its
  // order makes least significant: the last here, the first for OffsetY below.
  EXPECT_EQ(TLReadIntegral(space.Reader(), &x, "OffsetX", &v), S_OK);
  EXPECT_EQ(v, 7u);
  space.PutBytes(0x20, {7, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(TLReadIntegral(space.Reader(), &x, "OffsetY", &v), S_OK);
  EXPECT_EQ(v, 7u);
  std::int32_t s = 0;
  // As a signed 16-bit number these bytes would be -10, but the read gives 65526.
  space.PutBytes(0x10, {0xFF, 0xF6});
  EXPECT_EQ(TLReadIntegralSigned(space.Reader(), &x, "Width", &s, 0), S_OK);
  EXPECT_EQ(s, 0xFFF6);  // zero-extended; the caller narrows
}

TEST(RegisterAccess, WritesInTheNodesByteOrder) {
  RegisterSpace space;
  const TLXml& x = Registers();
  EXPECT_EQ(WriteIntegral(space.Writer(), x.node("OffsetX"), 7, 0), S_OK);
  EXPECT_EQ(space.lastWrite, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 7}));
  // The negative value is sign-extended to the register's eight bytes, not padded with zeros.
  EXPECT_EQ(WriteIntegralSigned(space.Writer(), x.node("OffsetY"), -1, 0), S_OK);
  EXPECT_EQ(space.lastWrite, std::vector<std::uint8_t>(8, 0xFF));
  // The register's length decides how much is sent: of the 64-bit value only the low two bytes
  // remain, high byte first.
  EXPECT_EQ(WriteIntegral64(space.Writer(), x.node("Width"), 0x1122334455667788ull), S_OK);
  EXPECT_EQ(space.lastWrite, (std::vector<std::uint8_t>{0x77, 0x88}));
  // The last argument is added to the node's address: 0x30 + 0x100 = 0x130.
  EXPECT_EQ(WriteIntegral(space.Writer(), x.node("Gain"), 0x01020304, 0x100), S_OK);
  EXPECT_EQ(space.lastWriteAddress, 0x130u);
  EXPECT_EQ(space.lastWrite, (std::vector<std::uint8_t>{4, 3, 2, 1}));
}

TEST(RegisterAccess, ShortTransfersAndBadLengths) {
  RegisterSpace space;
  // The port answers S_OK but reports three of four bytes moved, so only the length check can
  // catch it.
  space.shortBy = 1;
  const TLXml& x = Registers();
  std::uint32_t v = 0;
  EXPECT_EQ(TLReadIntegral(space.Reader(), &x, "Gain", &v), E_LENGTHMISMATCH);
  EXPECT_EQ(WriteIntegral(space.Writer(), x.node("Gain"), 1, 0), E_LENGTHMISMATCH);
  EXPECT_EQ(WriteIntegral8(space.Writer(), x.node("Gain"), 1), E_LENGTHMISMATCH);

  // Three bytes is no integer size the writers take. The counter, set back to zero first, proves
  // that they refuse before they call the port.
  TLNode three;
  three.name = "odd";
  three.length = 3;
  space.writes = 0;
  EXPECT_EQ(WriteIntegral(space.Writer(), &three, 1, 0), E_INVALIDARG);
  EXPECT_EQ(WriteIntegral64(space.Writer(), &three, 1), E_INVALIDARG);
  EXPECT_EQ(space.writes, 0);

  // No description at all and a description without the feature give different codes.
  EXPECT_EQ(TLReadIntegral(space.Reader(), nullptr, "Gain", &v), E_UNEXPECTED);
  EXPECT_EQ(TLReadIntegral(space.Reader(), &x, "Fan", &v), E_NOTIMPL);
  // With full transfers again, the port's own failure code must come through unchanged.
  space.shortBy = 0;
  space.failWith = E_DEVICENOTANSWERING;
  EXPECT_EQ(TLReadIntegral(space.Reader(), &x, "Gain", &v), E_DEVICENOTANSWERING);
  EXPECT_EQ(WriteIntegral(space.Writer(), x.node("Gain"), 1, 0), E_DEVICENOTANSWERING);
}

TEST(RegisterAccess, StringsAreCutAtTheFirstZeroAndLimitedToTheRegister) {
  RegisterSpace space;
  space.Put(0x100, std::string("AB") + std::string(14, '\0'));
  const TLXml& x = Registers();
  std::string text;
  EXPECT_EQ(TLReadString(space.Reader(), &x, "DeviceModelName", text), S_OK);
  EXPECT_EQ(text, "AB");

  // No feature name is passed: the text goes to the four-byte DeviceUserID register. Four
  // characters fill it with no terminating zero, a fifth is refused before any transfer, and null
  // writes four zeros.
  EXPECT_EQ(TLWriteString(space.Writer(), &x, "WXYZ"), S_OK);
  EXPECT_EQ(space.lastWrite, (std::vector<std::uint8_t>{'W', 'X', 'Y', 'Z'}));
  space.writes = 0;
  EXPECT_EQ(TLWriteString(space.Writer(), &x, "WXYZ5"), E_INVALIDARG);
  EXPECT_EQ(space.writes, 0);
  EXPECT_EQ(TLWriteString(space.Writer(), &x, nullptr), S_OK);
  EXPECT_EQ(space.lastWrite, std::vector<std::uint8_t>(4, 0));

  // A register longer than any device has is refused without a transfer.
  const TLXml huge(Doc("<StringReg Name=\"DeviceID\"><Address>0</Address><Length>0x7FFFFFFF</Length></StringReg>"),
                   CameraFeatureKinds());
  // The count starts again from zero, so the check below covers this one call.
  space.reads = 0;
  EXPECT_EQ(TLReadString(space.Reader(), &huge, "DeviceID", text), E_INVALIDARG);
  EXPECT_EQ(space.reads, 0);

  // The failed read passes E_FAIL on, while the failed text write is expected to answer
  // E_INVALIDARG.
  space.failWith = E_FAIL;
  text = "x";
  EXPECT_EQ(TLReadString(space.Reader(), &x, "DeviceID", text), E_FAIL);
  EXPECT_EQ(text, std::string(20, '\0'));  // the zero-filled output stays visible
  EXPECT_EQ(TLWriteString(space.Writer(), &x, "a"), E_INVALIDARG);
}

}  // namespace
}  // namespace vondra
