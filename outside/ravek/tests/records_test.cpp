// The records and codes that cross the engine's interface keep their exact bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "ravek/ravek.h"

namespace {

// These tests pin the binary layout of the records passed across the engine's interface and the
// numeric values of its result codes. Field positions are measured on a live record by subtracting
// its address from the field's, so the field pointer must point into that same record. Byte order
// is checked separately, by storing known values and comparing the raw memory with literal
// little-endian bytes. Each test builds its own records and needs no running engine.
template <typename T>
std::size_t OffsetOfField(const T& record, const void* field) {
  return static_cast<std::size_t>(static_cast<const unsigned char*>(field) - reinterpret_cast<const unsigned char*>(&record));
}

TEST(RavekRecords, InitRecordFieldsSitAtTheirBytes) {
  RavekInitParams p{};
  // Fields of different types share one table because only their addresses matter, hence the void
  // pointers.
  const struct {
    const void* field;
    std::size_t offset;
  } table[] = {
      {&p.profileRoot, 0},           {&p.company, 8},
      {&p.application, 16},          {&p.version, 24},
      {&p.cameraLibrary, 32},        {&p.networkLibrary, 40},
      {&p.msgCameraEvent, 48},       {&p.msgSizeChanged, 52},
      {&p.msgCaptureState, 56},      {&p.msgDarkFieldProgress, 60},
      {&p.msgFlatFieldProgress, 64}, {&p.msgFrameShown, 68},
      {&p.msgStillReady, 72},        {&p.msgDeviceStatus, 76},
      {&p.msgDeviceListChanged, 80}, {&p.astronomy, 84},
      {&p.networkCameras, 88},       {&p.gige, 92},
      {&p.reserved, 96},             {&p.uvc, 100},
      {&p.mainWindow, 104},          {&p.direct2D, 112},
      {&p.rgbGain, 116},             {&p.enumName, 120},
      {&p.dorvil, 124},              {&p.frameReady, 128},
      {&p.waitDialog, 136},          {&p.demosaic, 144},
      {&p.resolutionList, 152},
  };
  // No two rows share an offset, so the expected value in a failure message is enough to identify
  // the field.
  for (const auto& row : table) EXPECT_EQ(row.offset, OffsetOfField(p, row.field));
  // The last field starts at 152, which leaves eight bytes for it and any tail padding.
  EXPECT_EQ(160u, sizeof p);

  // The message numbers as bytes, little-endian, in the program's order.
  p.msgCameraEvent = 1128;
  p.msgSizeChanged = 1131;
  p.msgCaptureState = 1126;
  p.msgDarkFieldProgress = 1127;
  p.msgFlatFieldProgress = 1137;
  p.msgFrameShown = 2124;
  p.msgStillReady = 2125;
  p.msgDeviceStatus = 2138;
  p.msgDeviceListChanged = 1164;
  // Nine four-byte numbers make 36 bytes, from offset 48 up to astronomy at 84. For example, 2124
  // is 0x084C and is stored as 4C 08 00 00.
  const unsigned char expected[] = {0x68, 0x04, 0, 0, 0x6B, 0x04, 0, 0, 0x66, 0x04, 0, 0, 0x67, 0x04, 0, 0, 0x71, 0x04, 0, 0,
                                    0x4C, 0x08, 0, 0, 0x4D, 0x08, 0, 0, 0x5A, 0x08, 0, 0, 0x8C, 0x04, 0, 0};
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<const unsigned char*>(&p) + 48, expected, sizeof expected));
}

TEST(RavekRecords, DeviceEntryIs32BytesEndingInModelOrFlags) {
  RavekDeviceEntry e{};
  EXPECT_EQ(32u, sizeof e);
  EXPECT_EQ(0u, OffsetOfField(e, &e.id));
  EXPECT_EQ(8u, OffsetOfField(e, &e.name));
  EXPECT_EQ(16u, OffsetOfField(e, &e.kind));
  EXPECT_EQ(20u, OffsetOfField(e, &e.family));
  EXPECT_EQ(24u, OffsetOfField(e, &e.model));
  // The same offset as model: the two share storage, so writing one overwrites the other, and kind
  // and family don't move whichever is used.
  EXPECT_EQ(24u, OffsetOfField(e, &e.flags));
  e.flags = 0x0000000000018100ull;
  // The low byte comes first: 0x18100 splits into 00, 81, 01 and five zero bytes.
  const unsigned char flags[8] = {0x00, 0x81, 0x01, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<const unsigned char*>(&e) + 24, flags, 8));
}

TEST(RavekRecords, DrawOverlayCapabilityAndGrabRecords) {
  RavekDrawRecord d{};
  EXPECT_EQ(48u, sizeof d);
  EXPECT_EQ(0u, OffsetOfField(d, &d.whole));
  EXPECT_EQ(8u, OffsetOfField(d, &d.destination));
  EXPECT_EQ(16u, OffsetOfField(d, &d.source));
  EXPECT_EQ(24u, OffsetOfField(d, &d.width));
  EXPECT_EQ(28u, OffsetOfField(d, &d.height));
  EXPECT_EQ(32u, OffsetOfField(d, &d.zoomNumerator));
  EXPECT_EQ(36u, OffsetOfField(d, &d.zoomDenominator));
  EXPECT_EQ(40u, OffsetOfField(d, &d.full));
  EXPECT_EQ(44u, OffsetOfField(d, &d.reserved));

  RavekOverlayRecord o{};
  o.luminance = 0x11223344u;
  o.focusTotal = 0x0102030405060708ull;
  const unsigned char tail[12] = {0x44, 0x33, 0x22, 0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  // Luminance takes bytes 44 to 47 and focusTotal 48 to 55, with no gap between. All twelve byte
  // values differ, so a shifted or swapped field can't match by chance.
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<const unsigned char*>(&o) + 44, tail, sizeof tail));

  RavekCapability c{};
  c.width = 1920;
  c.height = 1080;
  std::int32_t w, h;
  // Copying from a fixed byte position tests where the width lies without relying on the field's
  // declaration, and avoids a misaligned or wrongly typed read.
  std::memcpy(&w, reinterpret_cast<const unsigned char*>(&c) + 4, 4);
  std::memcpy(&h, reinterpret_cast<const unsigned char*>(&c) + 8, 4);
  EXPECT_EQ(80u, sizeof c);
  EXPECT_EQ(1920, w);
  EXPECT_EQ(1080, h);

  RavekGrabInfo g{};
  EXPECT_EQ(112u, sizeof g);
  EXPECT_EQ(8u, OffsetOfField(g, &g.flag));
  EXPECT_EQ(12u, OffsetOfField(g, &g.seq));
  EXPECT_EQ(16u, OffsetOfField(g, &g.timestamp));
  // This lies 12 bytes after the start of timestamp, so an insertion or a width change in between
  // shows up here.
  EXPECT_EQ(28u, OffsetOfField(g, &g.exposureUs));
  EXPECT_EQ(32u, OffsetOfField(g, &g.gain));
}

TEST(RavekRecords, ResultCodesTheProgramNames) {
  // The cast keeps the 32 bits but gives the literal the signed HRESULT type; with the top bit
  // set, the value is negative and counts as a failure. Codes starting 0x8007 carry a Win32 error
  // in the low half: 0x17 is 23, a data error.
  EXPECT_EQ(static_cast<HRESULT>(0x80070017u), RAVEK_E_DATA_ERROR);
  EXPECT_EQ(static_cast<HRESULT>(0x800700AAu), RAVEK_E_BUSY);
  EXPECT_EQ(static_cast<HRESULT>(0x80072743u), RAVEK_E_UNREACHABLE);
  EXPECT_EQ(static_cast<HRESULT>(0x80040216u), RAVEK_E_FILE_NOT_FOUND);
  // The three results the program reports as a video-format error.
  EXPECT_EQ(static_cast<HRESULT>(0x8004022Fu), RAVEK_E_INVALID_FILE_FORMAT);
  EXPECT_EQ(static_cast<HRESULT>(0x80040240u), RAVEK_E_UNKNOWN_FILE_TYPE);
  EXPECT_EQ(static_cast<HRESULT>(0x80040265u), RAVEK_E_UNSUPPORTED_STREAM);
}

}  // namespace
