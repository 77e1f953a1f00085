// Pinned wire layouts of the GigE protocol: one table per packet kind, and the checks every
// reader makes before it reads.
#include <gtest/gtest.h>

#include <cstring>

#include "gige/gige_device.h"
#include "gige/gige_model.h"
#include "gige/gige_packets.h"
#include "models/camera_model.h"
#include "pipeline/pipeline_model.h"
#include "gige/gige_stream.h"
#include "sim/sim_gige_camera.h"

namespace vondra::gige {
namespace {

// Fills consecutive values that wrap at 256, so with the default start index 0 holds 1 and index
// 255 holds 0. Neighbouring bytes always differ, so data copied one place too early or too late
// fails the memcmp checks below.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t start = 1) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(start + i);
  return v;
}

// Each row feeds one code through BuildRequest and checks the packet size, the type letter sent
// and where the values and data land. The letter sent may differ from the one asked for: open goes
// in as 'G' and leaves as 'O', and a flash block goes in as 'G' and leaves as 'P'.
TEST(GigePackets, RequestLayoutsByCode) {
  const auto data2500 = Bytes(2500);
  const auto data18 = Bytes(18);
  struct Case {
    const char* what;
    char type;
    std::uint32_t para;
    std::uint32_t v0, v1;
    std::size_t dataBytes;
    std::size_t size;        // packet size before padding
    char sentType;
    std::size_t dataAt;      // where the data starts (0: none)
    std::size_t dataSent;    // data bytes carried
  };
  // The sizes follow from the data offset. Text and EEPROM style packets have a fixed 1,300 bytes,
  // so the room for data is 1300 - 21 = 1,279 or 1300 - 20 = 1,280. Flash and zone blocks are 16 +
  // 1024 = 1,040 and 20 + 1024 = 1,044. A plain packet without data is 12 + 4 * 4 = 28. Plain data
  // grows with its length up to 1,486 bytes.
  const Case cases[] = {
      {"open", 'G', code::kOpen, 0, 0, 0, 4, 'O', 0, 0},
      {"close", 'P', code::kClose, 0, 0, 0, 4, 'C', 0, 0},
      {"text put: length byte, data from +21", 'P', code::kOem, 0, 1, 300, 1300, 'P', 21, 300},
      {"text put cut at 1,279", 'P', code::kName, 0, 1, 2500, 1300, 'P', 21, 1279},
      {"eeprom write: data from +20", 'P', code::kEepromWrite, 100, 64, 100, 1300, 'P', 20, 100},
      {"enum write cut at 1,280", 'P', code::kEnumWrite, 0, 0, 2500, 1300, 'P', 20, 1280},
      {"flash block", 'G', code::kFlashBlock, 2048, 0, 1024, 1040, 'P', 16, 1024},
      {"zone data block", 'P', (2u << 16) + code::kZoneWrite, 1024, 0, 1024, 1044, 'P', 20, 1024},
      {"plain without data", 'P', code::kExpoTime, 1000, 0, 0, 28, 'P', 0, 0},
      {"plain get without data", 'G', code::kEepromRead, 1024, 2048, 0, 28, 'G', 0, 0},
      {"plain data, value1 0", 'P', 50, 0, 0, 18, 30, 'P', 12, 18},
      {"plain data, value1 set", 'P', code::kUartWrite, 1, 3, 18, 32, 'P', 14, 18},
      {"plain data capped", 'P', code::kUartWrite, 0, 0, 2500, 12 + 1486, 'P', 12, 1486},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestFields f;
    f.type = c.type;
    f.session = 9;
    f.seq = 0x01020304;
    f.para = c.para;
    f.value[0] = c.v0;
    // The last two values are fixed and distinct, so the 28-byte rows also catch a packet that
    // drops or swaps them.
    f.value[1] = c.v1;
    f.value[2] = 7;
    f.value[3] = 8;
    // Both sources start with the same bytes. A row with 0 data bytes gets an empty span, which
    // selects the layouts without data.
    const std::vector<std::uint8_t>& src = c.dataBytes == 18 ? data18 : data2500;
    f.data = std::span<const std::uint8_t>(src.data(), c.dataBytes);
    const std::vector<std::uint8_t> p = BuildRequest(f);
    // This has to be an ASSERT: the checks below index into the packet by the expected size and
    // would read past a shorter one.
    ASSERT_EQ(p.size(), c.size);
    EXPECT_EQ(p[0], 'X');
    EXPECT_EQ(p[1], 'W');
    EXPECT_EQ(p[2], 9);
    EXPECT_EQ(p[3], static_cast<std::uint8_t>(c.sentType));
    // Open and close are only 4 bytes, so they carry neither a sequence number nor a parameter
    // code.
    if (c.size >= 12) {
      EXPECT_EQ(Get32(p.data() + 4), 0x01020304u);
      EXPECT_EQ(Get32(p.data() + 8), c.para);
    }
    if (c.dataAt) {
      EXPECT_EQ(0, std::memcmp(p.data() + c.dataAt, src.data(), c.dataSent));
      // When room is left after the data, the next byte must be zero. For the EEPROM write that is
      // byte 20 + 100 = 120 of 1,300; the cut rows fill the packet to its end and skip this check.
      if (c.dataAt + c.dataSent < p.size()) {
        EXPECT_EQ(p[c.dataAt + c.dataSent], 0);
      }
    }
    if (c.dataAt == 21) {
      // The length byte holds the length asked for modulo 256, not the number of bytes carried:
      // 300 gives 44, and 2,500 gives 196 although only 1,279 bytes are sent.
      EXPECT_EQ(p[20], c.dataBytes % 256);
    }
    if (c.dataAt == 20 || c.dataAt == 16 || c.dataAt == 21) {
      EXPECT_EQ(Get32(p.data() + 12), c.v0);
    }
    // With value 1 set, the low bytes of the first two values sit at 12 and 13 and push the data
    // to 14. With value 1 at zero, the data starts at 12 directly after the parameter code.
    if (c.dataAt == 14) {
      EXPECT_EQ(p[12], c.v0 & 0xFF);
      EXPECT_EQ(p[13], c.v1 & 0xFF);
    }
    // Without data all four values follow the 12-byte header as 32-bit words, at offsets 12, 16,
    // 20 and 24.
    if (c.size == 28) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Get32(p.data() + 12 + 4 * i), f.value[i]);
      }
    }
  }
}

TEST(GigePackets, PaddingKeepAliveManagerAndAck) {
  // A 4-byte open packet grows to the 30-byte minimum. The added bytes must be zeros, so the
  // padding cannot be taken for content.
  std::vector<std::uint8_t> open = {'X', 'W', 1, 'O'};
  PadDatagram(open);
  EXPECT_EQ(open.size(), 30u);
  EXPECT_TRUE(std::all_of(open.begin() + 4, open.end(), [](std::uint8_t b) { return b == 0; }));

  const auto ka = BuildKeepAlive(5);
  // The keep-alive has the layout of a request header: session 5, type 'P', sequence number 0,
  // then the code 62 as a little-endian word at offset 8.
  const std::uint8_t kaWant[12] = {'X', 'W', 5, 'P', 0, 0, 0, 0, 62, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(ka.data(), kaWant, 12));

  const std::uint8_t mac[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // A manager packet has a 12-byte header and the 12 data bytes, 24 in all. The first argument
  // goes into the sequence field, while the session byte stays 0.
  const auto mp = BuildManagerPacket(3, code::kSetMac, mac);
  ASSERT_EQ(mp.size(), 24u);
  EXPECT_EQ(mp[2], 0);
  EXPECT_EQ(mp[3], 'P');
  EXPECT_EQ(Get32(mp.data() + 4), 3u);
  EXPECT_EQ(0, std::memcmp(mp.data() + 12, mac, 12));

  // The event is longer than its acknowledgement needs. Only bytes 4 to 11 are echoed, the
  // sequence number and the word after it, and the type changes from 'E' to 'A'.
  std::uint8_t event[20] = {'X', 'W', 4, 'E', 1, 0, 0, 0, 0x34, 0x12, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9};
  const auto ack = BuildEchoAck(event);
  EXPECT_EQ(ack[3], 'A');
  EXPECT_EQ(0, std::memcmp(ack.data() + 4, event + 4, 8));
}

// Sizes on either side of each limit: 'R' and 'E' need 12 bytes, 'r' needs 16 because its status
// word ends there, and 'N' needs 28. An open answer is already taken at 5 bytes.
TEST(GigePackets, RepliesAreTakenOnlyAtTheirMinimumSize) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool taken;
  };
  auto make = [](char type, std::size_t n) {
    std::vector<std::uint8_t> v(n, 0);
    // Below four bytes there is no room for the magic and the type, so the vector stays all zero
    // instead of being written past its end.
    if (n >= 4) {
      v[0] = 'X';
      v[1] = 'W';
      v[3] = static_cast<std::uint8_t>(type);
    }
    return v;
  };
  // Size and type are right here and only the second magic byte differs, so the magic check alone
  // must refuse it.
  std::vector<std::uint8_t> foreign = make('R', 20);
  foreign[1] = 'Y';
  const Case cases[] = {
      {"open answer", make('O', 5), true},    {"R 12", make('R', 12), true},   {"R 11", make('R', 11), false},
      {"r 16", make('r', 16), true},          {"r 12 ignored", make('r', 12), false},
      {"E 12", make('E', 12), true},          {"E 9 ignored", make('E', 9), false},
      {"N 28", make('N', 28), true},          {"N 27", make('N', 27), false},
      {"unknown type", make('Z', 30), false}, {"no magic", foreign, false},     {"3 bytes", make('R', 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseControlPacket(c.bytes).has_value(), c.taken);
  }
  // In an 'r' reply the sequence number is at 4, the status at 12 and the payload from 16, so 20
  // bytes leave a payload of 4. The status is signed, and a code with the top bit set must come
  // back negative.
  std::vector<std::uint8_t> r = make('r', 20);
  Put32(r.data() + 4, 77);
  Put32(r.data() + 12, 0x80070057u);
  const auto parsed = ParseControlPacket(r);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->seq, 77u);
  EXPECT_EQ(parsed->status, static_cast<std::int32_t>(0x80070057u));
  EXPECT_EQ(parsed->payload.size(), 4u);
}

TEST(GigePackets, ReplyShapesByCode) {
  // An EEPROM reply is 1,288 bytes whatever was asked for, and its first word says how many bytes
  // count. A count above the request gives an empty result that still has a value; a wrong packet
  // size gives no value at all. Callers can tell the two apart.
  std::vector<std::uint8_t> eeprom(1288, 0xAA);
  Put32(eeprom.data(), 200);
  EXPECT_EQ(ShapeReply(code::kEepromRead, 100, eeprom)->size(), 0u);  // says more than asked: empty
  Put32(eeprom.data(), 64);
  EXPECT_EQ(ShapeReply(code::kEepromRead, 100, eeprom)->size(), 64u);
  EXPECT_FALSE(ShapeReply(code::kEepromRead, 100, std::vector<std::uint8_t>(1000)));  // wrong size
  // A text reply holds its length in byte 8 and the text from byte 9.
  std::vector<std::uint8_t> text(1288, 0);
  text[8] = 5;
  std::memcpy(text.data() + 9, "hello", 5);
  const auto t = ShapeReply(code::kOem, 0, text);
  EXPECT_EQ(std::string(t->begin(), t->end()), "hello");
  // The length byte is read as signed, so 0x90 means -112 and yields an empty text, not 144 bytes.
  text[8] = 0x90;  // negative: nothing
  EXPECT_TRUE(ShapeReply(code::kOem, 0, text)->empty());
  // The block replies lose a prefix that depends on the code: 1028 - 1024 = 4 bytes for flash,
  // 1032 - 1024 = 8 for a zone, 1288 - 1280 = 8 for an enum read. A zone reply of the flash size
  // is therefore refused.
  EXPECT_EQ(ShapeReply(code::kFlashRead, 0, std::vector<std::uint8_t>(1028))->size(), 1024u);
  EXPECT_EQ(ShapeReply((1u << 16) + code::kZoneRead, 0, std::vector<std::uint8_t>(1032))->size(), 1024u);
  EXPECT_FALSE(ShapeReply((1u << 16) + code::kZoneRead, 0, std::vector<std::uint8_t>(1028)));
  EXPECT_EQ(ShapeReply(code::kEnumRead, 0, std::vector<std::uint8_t>(1288))->size(), 1280u);
  // A code without a shape of its own passes through at the length it arrived with.
  EXPECT_EQ(ShapeReply(4131, 0, std::vector<std::uint8_t>(7))->size(), 7u);
}

TEST(GigePackets, StreamPacketLayouts) {
  // The rectangle is held as left, top, right, bottom but sent as left, top, width, height: 108 -
  // 8 = 100 and 54 - 4 = 50. ParseStartPacket adds them back, which is why the right edge reads
  // 108 again below.
  const StreamRect roi{8, 4, 108, 54};
  const StreamRect extra[1] = {{1, 2, 3, 4}};
  const auto s0 = BuildStartPacket(3, 1, 1 /* RAW10 */, 8800, roi, {});
  ASSERT_EQ(s0.size(), 18u);  // padded to 30 when sent
  const std::uint8_t want[18] = {'X', 'W', 3, 'S', 1, 1, 3, 1, 8, 0, 4, 0, 100, 0, 50, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(s0.data(), want, 18));
  // One extra rectangle adds 8 bytes to the 18-byte packet, and byte 17 counts it. Its last field,
  // at 18 + 6, is 4 exactly as given: unlike the main rectangle, it is not turned into a height.
  const auto s1 = BuildStartPacket(3, 0, 0, 1408, roi, extra);
  ASSERT_EQ(s1.size(), 26u);
  EXPECT_EQ(s1[5], 0);
  EXPECT_EQ(s1[6], 1);
  EXPECT_EQ(s1[17], 1);
  EXPECT_EQ(Get16(s1.data() + 18 + 6), 4u);
  const auto parsed = ParseStartPacket(s1);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->roi.right, 108);
  EXPECT_EQ(parsed->extra.size(), 1u);

  // The class numbers do not follow the order of the sizes (8,800 is 3 but 8,000 is 0), so they
  // cannot be computed and each pair is pinned.
  struct SizeClass {
    std::uint32_t size;
    std::uint8_t cls;
  };
  for (SizeClass c : {SizeClass{8800, 3}, {8000, 0}, {6400, 4}, {4000, 2}, {1408, 1}}) EXPECT_EQ(DataSizeClass(c.size), c.cls);

  // The three numbers 7, 10 and 12 must land at offsets 4, 8 and 12 in the order of the arguments;
  // swapping two of them would request other packets.
  const auto lost = BuildLostRequest(2, 7, 10, 12);
  EXPECT_EQ(lost[3], 'L');
  EXPECT_EQ(Get32(lost.data() + 4), 7u);
  EXPECT_EQ(Get32(lost.data() + 8), 10u);
  EXPECT_EQ(Get32(lost.data() + 12), 12u);
  const auto ack = BuildStreamAck(2, 9);
  EXPECT_EQ(ack[3], 'A');
  EXPECT_EQ(Get32(ack.data() + 4), 9u);
  EXPECT_EQ(BuildStopPacket(2)[3], 'T');
}

TEST(GigePackets, DataHeaderChecks) {
  std::vector<std::uint8_t> p(40, 0);
  // This header says frame 5, packet 2 of 10, in 16 bytes. The 40-byte buffer leaves payload after
  // it, which the parser requires.
  PutDataHeader(p.data(), 16, 1, 5, 2, 10);
  EXPECT_TRUE(ParseDataHeader(p, 16, 32));
  EXPECT_FALSE(ParseDataHeader(std::span(p).first(16), 16, 32));  // not above the header size
  EXPECT_FALSE(ParseDataHeader(p, 16, 8));                         // tot > maxnum
  // Packet numbers count from zero, so with a total of 10 the last valid one is 9 and 10 is
  // refused.
  PutDataHeader(p.data(), 16, 1, 5, 10, 10);
  EXPECT_FALSE(ParseDataHeader(p, 16, 32));  // pno >= tot
  PutDataHeader(p.data(), 18, 1, 6, 1, 3);   // header kind 1: read 2 bytes in
  const auto h = ParseDataHeader(p, 18, 32);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->fno, 6u);
  // With the 18-byte header the magic starts at byte 2, so changing that byte must make the parse
  // fail.
  p[2] = 'Y';
  EXPECT_FALSE(ParseDataHeader(p, 18, 32));
}

// A frame is kept at the trailer length the camera declared, or with up to 8,192 bytes after
// the image (a trailer of another length); anything else is refused.
TEST(GigePackets, FrameLengthKeepsATrailerOfUpTo8192Bytes) {
  struct Case {
    std::uint64_t received;
    std::uint32_t length, extra;
  };
  // The image has 1,000 bytes and the declared trailer 16. 6,000 received bytes are kept with a
  // trailer of 5,000, and 9,192 is the largest length accepted (1000 + 8192). One byte more, or
  // one byte less than the image, returns length 0.
  const Case cases[] = {{1016, 1016, 16}, {1000, 1000, 0}, {6000, 6000, 5000}, {9192, 9192, 8192},
                        {9193, 0, 0},     {999, 0, 0}};
  for (const Case& c : cases) {
    std::uint32_t extra = 0;
    EXPECT_EQ(GImpl::FixExtraBytes(1000, 16, c.received, &extra), c.length) << c.received;
    EXPECT_EQ(extra, c.extra) << c.received;
  }
}

// These are worked numbers for the sizes that buffers and packets are derived from. Only the
// packed formats are rounded up to 16 bytes: 1,000 is not a multiple of 16 and stays as it is.
TEST(GigePackets, DerivedStreamSizes) {
  EXPECT_EQ(ImageBytes(100, 10, 0), 1000u);
  EXPECT_EQ(ImageBytes(100, 10, 1), 2000u);
  EXPECT_EQ(ImageBytes(100, 10, 8), 3000u);
  EXPECT_EQ(ImageBytes(10, 3, 12), 48u);  // 45 rounded up to 16
  EXPECT_EQ(ImageBytes(10, 3, 19), 48u);  // 37.5 -> 37, rounded up to 48
  EXPECT_EQ(ImageBytes(10, 10, 11), 200u);
  // The frame buffer reserves the full 8,192 trailer bytes and not just the declared 16, so the
  // longest frame FixExtraBytes accepts still fits.
  EXPECT_EQ(GEng::FrameBytes(1000, 16), 1000u + 8192);
  EXPECT_EQ(GEng::MaxNumFor(1408 * 100, 1408), 128u);  // (100 + 35) & ~31
  // For 300 packets, a negative setting is an absolute count (-7 gives 7) and a positive one a
  // percentage (10 gives 30). Zero selects a default, which comes to 3 here.
  EXPECT_EQ(GEng::ForwardLostNumber(0, 300), 3u);
  EXPECT_EQ(GEng::ForwardLostNumber(-7, 300), 7u);
  EXPECT_EQ(GEng::ForwardLostNumber(10, 300), 30u);
  // The expected values are whole mebibytes: 24, 12 and 8.
  EXPECT_EQ(GEng::ReceiveBufferBytes(1ull << 46, 10000), 24u << 20);
  EXPECT_EQ(GEng::ReceiveBufferBytes(1ull << 47, 2500), 12u << 20);
  EXPECT_EQ(GEng::ReceiveBufferBytes(1ull << 45, 10000), 8u << 20);
  // The flag changes the choice for the same 9,000: bit 45 gives 8,000 where no flag gives 8,800.
  // The three results all appear in the size class table above, so a start packet can express
  // them.
  EXPECT_EQ(StreamDataSize(9000, 16, 1ull << 45), 8000u);
  EXPECT_EQ(StreamDataSize(9000, 16, 0), 8800u);
  EXPECT_EQ(StreamDataSize(1500, 16, 0), 1408u);
}

TEST(GigePackets, StreamStatLayout) {
  // Each member gets a different value, so two swapped fields show up at once.
  StreamStat s;
  s.received = 1;
  s.forwardLost = 2;
  s.backwardLost = 3;
  s.totalFrames = 4;
  s.discarded = 5;
  s.acks = 6;
  s.drops = 7;
  s.duplicated = 8;
  s.behind = 9;
  std::uint8_t out[kStreamStatBytes];
  EncodeStreamStat(s, out);
  // The offsets are not evenly spaced: some fields take 8 bytes and others 4. Get32 reads the low
  // word of the wide ones only, so their upper halves are not checked here.
  const std::pair<std::size_t, std::uint32_t> fields[] = {{0, 1}, {8, 2}, {16, 3}, {24, 4}, {28, 5},
                                                          {32, 6}, {36, 7}, {40, 8}, {48, 9}};
  for (auto [at, v] : fields) EXPECT_EQ(Get32(out + at), v) << at;
}

// ---- discovery ----

CameraRecord Valid() { return sim::MakeSimGigeRecord(sim::SimGigeOptions{}); }

TEST(GigeDiscovery, ReplyRoundTripsAndPassesTheChecks) {
  // Each revision adds one field to the body: the mcu version from 2, the extra pixel formats from
  // 3, the lanes from 4 and the 32-bit list from 5. The record has all of them set, so an older
  // revision must leave the later ones out and the parser must return them empty.
  for (std::uint8_t revision : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(static_cast<int>(revision));
    CameraRecord r = Valid();
    r.revision = revision;
    r.mcuVersion = "mcu";
    r.extraPixelFormats = {1};
    r.lanes = {0, 1};
    r.u32List = {5};
    const auto body = EncodeDiscoveryBody(r);
    auto back = ParseDiscoveryBody(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->model, r.model);
    EXPECT_EQ(back->resolutions.size(), 1u);
    EXPECT_EQ(back->params.size(), r.params.size());
    EXPECT_EQ(back->mcuVersion, revision >= 2 ? "mcu" : "");
    EXPECT_EQ(back->extraPixelFormats.size(), revision >= 3 ? 1u : 0u);
    EXPECT_EQ(back->lanes.size(), revision >= 4 ? 2u : 0u);
    EXPECT_EQ(back->u32List.size(), revision >= 5 ? 1u : 0u);
    std::string why;
    EXPECT_TRUE(FixCamera(*back, 0x7F000001u, 3, &why)) << why;
    EXPECT_EQ(back->ip, "127.0.0.1");
  }
}

// A reply written field by field here, independently of the encoder: the pinned wire form.
TEST(GigeDiscovery, HandWrittenReplyParsesFieldByField) {
  std::vector<std::uint8_t> b;
  auto u8 = [&](std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); };
  auto u16 = [&](std::uint32_t v) { Append16(b, v); };
  auto u32 = [&](std::uint32_t v) { Append32(b, v); };
  // A string is a capacity byte, a length byte and then as many bytes as the capacity says. The
  // reader has to skip the whole capacity; skipping just the length would shift all the fields
  // that follow.
  auto str = [&](const std::string& t, std::uint8_t capacity) {
    u8(capacity);
    u8(static_cast<std::uint32_t>(t.size()));
    for (std::size_t i = 0; i < capacity; ++i) u8(i < t.size() ? static_cast<std::uint8_t>(t[i]) : 0);
  };
  // A list starts with its size in bytes as a 16-bit number, followed by a byte that counts the
  // elements: three words make 12 and 3. An empty list still takes these three bytes.
  auto list = [&](std::uint8_t k, const std::vector<std::uint8_t>& bytes) {
    u16(static_cast<std::uint32_t>(bytes.size()));
    u8(k);
    b.insert(b.end(), bytes.begin(), bytes.end());
  };
  auto le = [](std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> v;
    for (std::uint32_t w : words) Append32(v, w);
    return v;
  };
  // Revision 5 makes the parser expect all the later fields, so the body below must contain each
  // of them, even if empty.
  u8(5);
  str("SID", 8);  // capacity larger than the text
  str("SN1", 3);
  str("", 0);
  str("260101", 6);
  for (std::uint8_t m : {2, 0, 0x5e, 0x10, 1, 1}) u8(m);
  u8(1);                            // address mode
  for (int i = 0; i < 16; ++i) u8(0);  // block 1
  for (std::uint8_t a : {10, 0, 0, 1}) u8(a);  // block 2: first address
  for (int i = 0; i < 12; ++i) u8(0);
  for (int i = 0; i < 16; ++i) u8(0);  // block 3
  // The 64-bit flags go out low word first, so bit 13 of the second word is bit 32 + 13 = 45 of
  // the whole.
  u32(0x80000001u);
  u32(1u << 13);  // model flags: CMOS, RAW8, bit 45
  u32(0);         // extra flags
  u32(0x40400000u);  // 3.0f
  u32(0x40400000u);
  for (std::uint8_t v : {0, 1, 0, 0, 0}) u8(v);  // ioctrol, bayer, header kind, defres, deffmt
  u16(1); u16(2); u16(3);
  for (int i = 0; i < 72; ++i) u8(i);
  u16(4000); u16(4001);
  list(3, le({65536, 65536, 65536}));
  u32(65536); u32(4096);
  str("M1", 2); str("", 0); str("f", 1); str("h", 1); str("p", 1);
  for (int i = 0; i < 6; ++i) u16(2);  // roifactor, roimin
  list(0, {});                         // ispoffset
  for (int i = 0; i < 6; ++i) u32(0);  // vminmargin, sensorclock, vminmax, three values
  u32(16); u32(0);                     // extrabytes, stream value
  // The double also goes low word first: 0x3FF0000000000000 is 1.0.
  Append32(b, 0); Append32(b, 0x3FF00000u);  // tsclock 1.0
  // Two entries of four bytes, each a 16-bit id and a 16-bit offset: id 0 at 16 and id 1 at 12.
  list(2, {0, 0, 16, 0, 1, 0, 12, 0});
  std::vector<std::uint8_t> res = le({640, 480, 30, 1, 1});
  std::vector<std::uint8_t> hmin = le({100, 100});
  // Lists inside a resolution have the same header, written out by hand here: 8 bytes, 2 elements,
  // followed by the two words of hmin.
  res.insert(res.end(), {8, 0, 2});
  res.insert(res.end(), hmin.begin(), hmin.end());
  res.insert(res.end(), {0, 0, 0});  // no modes
  const auto two = le({7, 8});
  res.insert(res.end(), two.begin(), two.end());
  res.insert(res.end(), {0, 0, 0, 0, 0, 0});  // u32 list, byte list
  list(1, res);
  // Each parameter takes four words in the order code, minimum, maximum, default, so the third one
  // is code 15 with a range of 0 to 3.
  list(3, le({11, 10, 100000, 1000, 12, 100, 400, 100, 15, 0, 3, 0}));
  list(5, {100, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The fields of revisions 2 to 5 follow, an empty string and three empty lists, and the body
  // closes with the same magic that opens a packet.
  str("", 0);
  list(0, {}); list(0, {}); list(0, {});
  u8('X'); u8('W');
  auto r = ParseDiscoveryBody(b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sid, "SID");
  EXPECT_EQ(r->productDate, "260101");
  EXPECT_EQ(r->addressMode, 1);
  EXPECT_EQ(r->modelFlags, 0x80000001ull | (1ull << 45));
  EXPECT_FLOAT_EQ(r->xpixsz, 3.0f);
  EXPECT_EQ(r->bayer, 1);
  EXPECT_EQ(r->three16[2], 3);
  EXPECT_EQ(r->block72[71], 71);
  EXPECT_EQ(r->controlPort, 4000);
  EXPECT_EQ(r->streamPort, 4001);
  EXPECT_EQ(r->eepromSize, 4096u);
  EXPECT_EQ(r->model, "M1");
  EXPECT_EQ(r->extraBytes, 16u);
  EXPECT_DOUBLE_EQ(r->tsClock, 1.0);
  ASSERT_EQ(r->frameInfo.size(), 2u);
  EXPECT_EQ(r->frameInfo[1].offset, 12);
  ASSERT_EQ(r->resolutions.size(), 1u);
  EXPECT_EQ(r->resolutions[0].hmin, (std::vector<std::uint32_t>{100, 100}));
  EXPECT_EQ(r->resolutions[0].two[1], 8u);
  EXPECT_EQ(r->params[2].max, 3);
  EXPECT_EQ(r->five16[0], 100);
  // The difference is the unused capacity of "SID": 8 - 3 = 5 bytes.
  EXPECT_EQ(EncodeDiscoveryBody(*r).size(), b.size() - 5);  // the encoder writes capacity = length
  ASSERT_TRUE(FixCamera(*r, 0x0A000002u, 4));
  EXPECT_EQ(r->firstAddress, "10.0.0.1");
}

// Two stages can refuse a record. The parser checks only what it needs to read the body, and here
// just the 17 resolutions fail there; the other rows parse and must then be refused by FixCamera.
TEST(GigeDiscovery, MalformedRepliesAreDropped) {
  struct Case {
    const char* what;
    // A plain function pointer suffices because the lambdas in the table capture nothing; one with
    // a capture would not convert.
    void (*mutate)(CameraRecord&);
    bool parses;
  };
  // Trailer offsets count back from the end of the frame. With 16 trailer bytes, offset 20 starts
  // inside the image. The value with id 1 is 8 bytes long, so offset 4 would run past the end.
  // Values at 16 and 14 overlap because the first one takes 4 bytes.
  const Case cases[] = {
      {"header kind 2", [](CameraRecord& r) { r.headerKind = 2; }, true},
      {"no resolution", [](CameraRecord& r) { r.resolutions.clear(); }, true},
      {"17 resolutions", [](CameraRecord& r) { r.resolutions.assign(17, r.resolutions[0]); }, false},
      {"no parameters", [](CameraRecord& r) { r.params.clear(); }, true},
      {"no sensor flag", [](CameraRecord& r) { r.modelFlags &= ~7ull; }, true},
      {"two sensor flags", [](CameraRecord& r) { r.modelFlags |= 3; }, true},
      {"seven-digit date", [](CameraRecord& r) { r.productDate = "2026010"; }, true},
      {"hyphenated date", [](CameraRecord& r) { r.productDate = "2026-01"; }, true},
      {"min above max", [](CameraRecord& r) { r.params[1] = {12, 500, 100, 200}; }, true},
      {"exposure minimum 0", [](CameraRecord& r) { r.params[0].min = 0; }, true},
      {"overlapping trailer", [](CameraRecord& r) { r.frameInfo = {{0, 16}, {1, 14}}; }, true},
      {"trailer offset beyond extrabytes", [](CameraRecord& r) { r.frameInfo = {{0, 20}}; }, true},
      {"trailer offset below value size", [](CameraRecord& r) { r.frameInfo = {{1, 4}}; }, true},
      {"extrabytes 8,193", [](CameraRecord& r) { r.extraBytes = 8193; }, true},
      {"model name with a space", [](CameraRecord& r) { r.model = "A B"; }, true},
      {"colour camera with MONO bayer", [](CameraRecord& r) { r.bayer = 4; }, true},
      {"one flash zone", [](CameraRecord& r) { r.flashZones = {4096}; }, true},
      {"no exposure parameter", [](CameraRecord& r) { r.params.erase(r.params.begin()); }, true},
      {"default resolution out of range", [](CameraRecord& r) { r.defaultResolution = 1; }, true},
      {"first resolution binned", [](CameraRecord& r) { r.resolutions[0].numerator = 2; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a fresh valid record, so the change it makes is the only reason for a
    // refusal.
    CameraRecord r = Valid();
    c.mutate(r);
    auto back = ParseDiscoveryBody(EncodeDiscoveryBody(r));
    ASSERT_EQ(back.has_value(), c.parses);
    if (back) {
      EXPECT_FALSE(FixCamera(*back, 0x7F000001u, 1));
    }
  }
}

CameraRecord WithControls() {
  sim::SimGigeOptions o;
  o.controls = true;
  return sim::MakeSimGigeRecord(o);
}

// Replaces the range that has the same code, or appends it if there is none, so a row never leaves
// two entries for one code.
void SetParam(CameraRecord& r, ParamRange p) {
  for (ParamRange& q : r.params)
    if (q.code == p.code) {
      q = p;
      return;
    }
  r.params.push_back(p);
}

// The rules of the camera classes, each named by the rule that refuses the record, and the
// edge each rule still accepts.
TEST(GigeDiscovery, CameraClassRules) {
  struct Case {
    const char* what;
    void (*mutate)(CameraRecord&);
    const char* refusedBy;  // null: accepted
  };
  // These must be constexpr: the lambdas below capture nothing and can use local names only as
  // constants.
  constexpr std::uint64_t kBit56 = 1ull << 56, kMono = 0x10, kCg = 0x4000000, kCgHdr = 1ull << 35;
  // The HDR rows keep the default inside its own range, for example 25,501 below a maximum of
  // 30,000, so the general range check cannot be what refuses them. The limits on these defaults
  // apply only when codes 54, 55 and 56 are all present: with 54 erased, the same 4,095 is
  // accepted.
  const Case cases[] = {
      {"ISP offsets: three values", [](CameraRecord& r) { r.modelFlags |= 0x40000, r.ispOffset = {1, 2, 3}; },
       "bad ispoffset"},
      {"ISP offsets: two per resolution", [](CameraRecord& r) { r.modelFlags |= 0x40000, r.ispOffset = {1, 2}; }, nullptr},
      {"HDR k default 0", [](CameraRecord& r) { SetParam(r, {54, 0, 25500, 0}); }, "bad hdr k def"},
      {"HDR k default 25,501", [](CameraRecord& r) { SetParam(r, {54, 1, 30000, 25501}); }, "bad hdr k def"},
      {"HDR k default 25,500", [](CameraRecord& r) { SetParam(r, {54, 1, 30000, 25500}); }, nullptr},
      {"HDR b default 65,536", [](CameraRecord& r) { SetParam(r, {55, 0, 70000, 65536}); }, "bad hdr b def"},
      {"HDR threshold default 4,095", [](CameraRecord& r) { SetParam(r, {56, 0, 5000, 4095}); }, "bad hdr threshold def"},
      {"HDR rules need all three", [](CameraRecord& r) { SetParam(r, {56, 0, 5000, 4095}), SetParam(r, {55, 0, 0, 0}), std::erase_if(r.params, [](const ParamRange& p) { return p.code == 54; }); }, nullptr},
      {"fan from 1", [](CameraRecord& r) { SetParam(r, {4124, 1, 3, 1}); }, "para bad range"},
      {"heater up to 0", [](CameraRecord& r) { SetParam(r, {32, 0, 0, 0}); }, "para bad range"},
      {"overclock up to 0", [](CameraRecord& r) { SetParam(r, {63, 0, 0, 0}); }, "overclock range error"},
      {"overclock from 1", [](CameraRecord& r) { SetParam(r, {63, 1, 3, 1}); }, "overclock range error"},
      {"bit 56, colour", [](CameraRecord& r) { r.modelFlags |= kBit56 | kCg; }, "ghopto no flag MONO"},
      {"bit 56 with the HDR gain flag",
       [](CameraRecord& r) { r.modelFlags |= kBit56 | kMono | kCg | kCgHdr; }, "ghopto exist bad flag CGHDR"},
      {"bit 56 without conversion gain",
       [](CameraRecord& r) { r.modelFlags = (r.modelFlags | kBit56 | kMono) & ~(kCg | kCgHdr); }, "ghopto no flag CG"},
      {"bit 56 with a gain parameter",
       [](CameraRecord& r) { r.modelFlags = (r.modelFlags | kBit56 | kMono | kCg) & ~kCgHdr; }, "exist bad EXPOGAIN"},
      {"bit 56 as it should be",
       [](CameraRecord& r) {
         // The accepted form needs all the conditions of the rows above at once: the mono and
         // conversion gain flags set, the HDR gain flag cleared and the gain parameter, code 12,
         // removed.
         r.modelFlags = (r.modelFlags | kBit56 | kMono | kCg) & ~kCgHdr;
         std::erase_if(r.params, [](const ParamRange& p) { return p.code == 12; });
       },
       nullptr},
      {"auto-exposure percent without a mean", [](CameraRecord& r) { SetParam(r, {24, 0, 100, 50}); },
       "support aepercent, frameinfo no meany"},
      {"auto-exposure percent without a peak",
       [](CameraRecord& r) {
         SetParam(r, {24, 0, 100, 50});
         r.frameInfo.push_back({8, 84});
         // The new value sits 84 bytes before the end, so the trailer has to grow with it;
         // otherwise the offset check would refuse the record before this rule is reached.
         r.extraBytes = 84;
       },
       "support aepercent, frameinfo no peaky"},
      {"auto-exposure percent with both",
       [](CameraRecord& r) {
         SetParam(r, {24, 0, 100, 50});
         r.frameInfo.push_back({8, 84});
         // Offset 80 is 4 bytes after the value at 84 and 4 bytes before the GPS record at 76, so
         // the values touch without overlapping.
         r.frameInfo.push_back({9, 80});
         r.extraBytes = 84;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraRecord r = WithControls();
    c.mutate(r);
    auto back = ParseDiscoveryBody(EncodeDiscoveryBody(r));
    // All these records are well formed on the wire, so a refusal has to come from FixCamera.
    ASSERT_TRUE(back);
    std::string why;
    EXPECT_EQ(FixCamera(*back, 0x7F000001u, 1, &why), c.refusedBy == nullptr) << why;
    if (c.refusedBy) {
      // The text is compared as well, since a record refused by some other rule would otherwise
      // pass the test unnoticed.
      EXPECT_EQ(why, c.refusedBy);
    }
  }
  // The repairs: bit 56 sets extra flag 0x40, mono forces the MONO bayer.
  CameraRecord r = WithControls();
  r.modelFlags = (r.modelFlags | kBit56 | kMono | kCg) & ~kCgHdr;
  std::erase_if(r.params, [](const ParamRange& p) { return p.code == 12; });
  ASSERT_TRUE(FixCamera(r, 1, 1));
  EXPECT_EQ(r.extraFlags & 0x40, 0x40u);
  EXPECT_EQ(r.bayer, 4);
}

// Lenient discovery (trace flag 0x80000) keeps a record the rules refuse, never one whose
// trailer reads outside the frame.
TEST(GigeDiscovery, LenientDiscoveryKeepsFaultyRecordsButNotUnsafeOnes) {
  CameraRecord dated = Valid();
  dated.productDate = "2026010";
  // FixCamera changes the record it is given, so the strict and the lenient call each work on
  // their own copy.
  CameraRecord strict = dated;
  EXPECT_FALSE(FixCamera(strict, 1, 1));
  EXPECT_TRUE(FixCamera(dated, 1, 1, nullptr, true));
  CameraRecord trailer = Valid();
  // The wrong date is kept here on purpose: lenient mode must pass over it and still stop at the
  // trailer, as the reason text shows.
  trailer.productDate = "2026010";
  trailer.frameInfo = {{0, 20}};  // beyond the 16 trailer bytes
  std::string why;
  EXPECT_FALSE(FixCamera(trailer, 1, 1, &why, true));
  EXPECT_EQ(why, "bad frameinfo");
  CameraRecord empty = Valid();
  // A record without a resolution is refused even in lenient mode.
  empty.resolutions.clear();
  EXPECT_FALSE(FixCamera(empty, 1, 1, nullptr, true));
}

// The model record built from a camera record: the parameter list fills the controls'
// ranges and defaults; the gated ones only with their model flag.
TEST(GigeDiscovery, ModelRecordFromTheParameterList) {
  CameraRecord r = WithControls();
  r.model = "MODEL-TABLE-A";
  SetParam(r, {19, 0, 2, 1});
  SetParam(r, {21, 0, 1, 1});
  SetParam(r, {71, 0, 3, 2});
  SetParam(r, {81, 0, 100, 30});
  SetParam(r, {91, 10, 500, 100});
  SetParam(r, {67, 0, 1, 1});
  SetParam(r, {22, 0, 1, 1});
  SetParam(r, {26, 0, 1, 1});
  // The default of 2 is above 1, yet the model holds 1: this parameter is reduced to on or off.
  SetParam(r, {53, 0, 5, 2});
  r.extraFlags |= kExtraToneCurve;
  r.three16[0] = 11, r.three16[1] = 22, r.three16[2] = 33;
  r.block72[0] = 0xA5, r.block72[71] = 0x5A;
  // Only the low 16 bits of these words reach the model: 0x12345678 gives 0x5678 and 0xFFFF0007
  // gives 7.
  r.three32[0] = 0x12345678, r.three32[2] = 0xFFFF0007;
  r.streamValue = 0xCAFE0001;
  // The list has the required five values, but its first is above the limit, so 200 becomes 185.
  r.five16 = {200, 1, 2, 3, 4};
  const CameraModel* m = ModelFromRecord(r);
  ASSERT_NE(m, nullptr);
  const PipelineModel pm = PipelineModelOf(*m);
  struct Field {
    const char* what;
    // 64 bits hold both the negative TEC targets and 0xCAFE0001 without a change of sign, so
    // signed and unsigned fields can share one table.
    std::int64_t got, want;
  };
  const Field fields[] = {
      {"max speed (precise-rate model)", m->maxSpeed, 9},
      {"speed default", m->speedDefault, 9},
      {"black level", m->blackLevel, 10},
      {"conversion gain", m->conversionGainDefault, 1},
      {"denoise", m->denoiseDefault, 1},
      {"low power", m->lowPowerDefault, 1},
      {"readout mode", m->readoutModeDefault, 2},
      {"CDS", m->cdsDefault, 30},
      {"heater max", m->heaterMax, 10},
      {"heater default", m->heaterDefault, 2},
      {"light source max", m->lightSourceMax, 100},
      {"lane default", m->laneDefault, 1},
      {"bias min", m->biasMin, 10},
      {"bias max", m->biasMax, 500},
      {"bias default", m->biasDefault, 100},
      {"fan max", m->maxFanSpeed, 3},
      {"fan default", m->fanSpeedDefault, 1},
      {"HDR k", m->hdrK, 100},
      {"HDR b", m->hdrB, 0},
      {"HDR threshold", m->hdrThreshold, 2000},
      {"TEC on", m->tecOnDefault, 1},
      {"TEC target default", m->tecTargetDefault, -100},
      {"TEC target min", m->tecTargetMin, -500},
      {"TEC target max", m->tecTargetMax, 400},
      {"TEC voltage", m->tecVoltageDefault, 120},
      {"TEC voltage range", m->tecVoltageRange, 120 * 65536},
      {"I/O lines", m->ioLineCount, 2},
      {"tone curve (colour camera)", m->toneCurve, 1},
      {"low noise default", m->lowNoiseDefault, 1},
      {"anti-shutter default", m->antiShutterDefault, 1},
      {"parameter 53 default", m->code53Default, 1},
      {"field 20, first", m->gige.values16[0], 11},
      {"field 20, last", m->gige.values16[2], 33},
      {"field 21, first byte", m->gige.block[0], 0xA5},
      {"field 21, last byte", m->gige.block[71], 0x5A},
      {"field 38, low half", m->gige.values32Low[0], 0x5678},
      {"field 38, third", m->gige.values32Low[2], 7},
      {"field 40", m->gige.streamValue, 0xCAFE0001},
      {"field 45, capped", m->gige.firstOfFive, 185},
      {"pipeline: tone curve", pm.toneCurve, 1},
      {"pipeline: low noise", pm.defaultLowNoise, 1},
      {"pipeline: anti-shutter", pm.defaultAntiShutter, 1},
  };
  for (const Field& f : fields) EXPECT_EQ(f.got, f.want) << f.what;
  // Without their flags the gated parameters leave the defaults; no HDR triple: k 1.
  CameraRecord plain = WithControls();
  plain.model = "MODEL-TABLE-B";
  // The parameters stay in the list and only their flags go, which shows that the flag decides:
  // the heater maximum drops from 10 to 0 and the TEC target default from -100 to 100.
  plain.modelFlags &= ~(model_flag::kHeater | model_flag::kTecOnOff | model_flag::kLightSource |
                        model_flag::kBlackLevel | model_flag::kPreciseFrameRate);
  // Removing one of the three HDR codes is enough to make the model ignore the other two.
  std::erase_if(plain.params, [](const ParamRange& p) { return p.code == 54; });
  plain.five16 = {100, 0, 0, 0};
  const CameraModel* p = ModelFromRecord(plain);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->heaterMax, 0);
  EXPECT_EQ(p->lightSourceMax, 0);
  EXPECT_EQ(p->blackLevel, 0);
  EXPECT_EQ(p->tecOnDefault, 0);
  EXPECT_EQ(p->tecTargetDefault, 100);
  EXPECT_EQ(p->hdrK, 1);
  EXPECT_EQ(p->maxSpeed, 3u);  // parameter 15
  // Codes 22, 26 and 53 absent: off; a field 45 of other than five values: 185.
  EXPECT_EQ(p->lowNoiseDefault, 0);
  EXPECT_EQ(p->antiShutterDefault, 0);
  EXPECT_EQ(p->code53Default, 0);
  EXPECT_EQ(p->gige.firstOfFive, 185);
  // Field 45 below the cap passes unchanged; a monochrome camera has no tone curve.
  CameraRecord mono = WithControls();
  mono.model = "MODEL-TABLE-C";
  mono.modelFlags |= model_flag::kMono;
  // The tone curve flag is set here too, so the mono flag alone must be what turns the curve off.
  mono.extraFlags |= kExtraToneCurve;
  mono.five16 = {120, 0, 0, 0, 0};
  const CameraModel* q = ModelFromRecord(mono);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->toneCurve, 0);
  EXPECT_EQ(PipelineModelOf(*q).toneCurve, 0);
  EXPECT_EQ(q->gige.firstOfFive, 120);
}

// The trailer of the controls camera: counter, time stamp and a GPS record; a frame too
// short for a value leaves it unread.
TEST(GigeDiscovery, TrailerDecodingStaysInsideTheFrame) {
  CameraRecord r = WithControls();
  ASSERT_TRUE(FixCamera(r, 1, 1));
  // 100 image bytes followed by the whole trailer. The decoder finds its values from the end, so
  // the size of the image does not matter to it.
  std::vector<std::uint8_t> frame(100 + r.extraBytes, 0);
  std::uint8_t* end = frame.data() + frame.size();
  Put32(end - 16, 77);
  // The time stamp is 64 bits wide. This is its low word; the high word, 8 bytes before the end,
  // stays zero for now.
  Put32(end - 12, 5000);
  std::uint8_t* gps = end - r.extraBytes;
  gps[30] = 0, gps[31] = 5;
  // Degrees are stored one decimal digit per byte: 0, 1, 0 is 10. The result is in millionths of a
  // degree, and the 'S' in byte 52 makes the latitude negative.
  gps[32] = 0, gps[33] = 1, gps[34] = 0;  // 10 degrees 0' east
  gps[43] = 0, gps[44] = 2;               // 2 degrees 0' south
  gps[52] = 'S';
  gps[53] = 1;
  VondraFrameInfo info{};
  DecodeTrailer(r, frame.data(), static_cast<std::uint32_t>(frame.size()), info);
  // Bit 0 stands for the counter, bit 1 for the time stamp and bit 6 (0x40) for the GPS record. A
  // reader should look at a value only if its bit is set.
  EXPECT_EQ(info.v4.flag & 0x43, 0x43u);
  EXPECT_EQ(info.v4.seq, 77u);
  EXPECT_EQ(info.v4.timestamp, 5000u);
  EXPECT_EQ(info.v4.longitude, 10000000);
  EXPECT_EQ(info.v4.latitude, -2000000);
  EXPECT_EQ(info.v4.satellites, 5);
  // 20 bytes: the counter and the time stamp, not the GPS record 76 bytes before the end.
  VondraFrameInfo shortInfo{};
  // The same last 20 bytes, passed as a complete frame. The counter at 16 and the time stamp at 12
  // fit, but a GPS record at 76 would start before the buffer.
  DecodeTrailer(r, end - 20, 20, shortInfo);
  EXPECT_EQ(shortInfo.v4.flag, 0x3u);
  // An invalid GPS record sets no flag; a clock far below 1 Hz cannot overflow the time stamp.
  gps[53] = 0;
  r.tsClock = 1e-30;
  // With the high word full the count is about 1.8e19, and dividing it by 1e-30 goes far beyond 64
  // bits. The result must stop at the largest value, since converting such a double to an integer
  // is undefined in C++.
  Put32(end - 8, 0xFFFFFFFFu);
  VondraFrameInfo slow{};
  DecodeTrailer(r, frame.data(), static_cast<std::uint32_t>(frame.size()), slow);
  EXPECT_EQ(slow.v4.flag & 0x40, 0u);
  EXPECT_EQ(slow.v4.timestamp, UINT64_MAX);
}

TEST(GigeDiscovery, WireDefectsFailTheParse) {
  const auto good = EncodeDiscoveryBody(Valid());
  auto badMagic = good;
  badMagic.back() = 'Y';
  EXPECT_FALSE(ParseDiscoveryBody(badMagic));
  // The cuts leave nothing, the revision byte alone, half a body, and a body that lacks only the
  // last byte of its closing magic.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, good.size() / 2, good.size() - 1})
    EXPECT_FALSE(ParseDiscoveryBody(std::span(good).first(cut))) << cut;
  auto badRevision = good;
  badRevision[0] = 0;
  EXPECT_FALSE(ParseDiscoveryBody(badRevision));
  // An erased string (length 0xFF) must have every byte 0xFF.
  CameraRecord r = Valid();
  r.name = "ab";
  auto erased = EncodeDiscoveryBody(r);
  // name follows revision, sid, sn: find its capacity/length bytes.
  const std::size_t at = 1 + (2 + r.sid.size()) + (2 + r.sn.size());
  erased[at + 1] = 0xFF;
  erased[at + 2] = 0xFF;
  erased[at + 3] = 0xFF;
  auto parsed = ParseDiscoveryBody(erased);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->name, "");
  // One byte other than 0xFF means the string is not erased, and a length of 255 is then beyond
  // its capacity of 2.
  erased[at + 3] = 0x41;
  EXPECT_FALSE(ParseDiscoveryBody(erased));
}

// A camera that reports neither sid nor serial number still gets both: the serial number is the
// MAC address in hex, and the sid adds '~' and the interface index, so the same camera seen
// through two interfaces keeps two different ids.
TEST(GigeDiscovery, IdentityFillFromMacAndInterface) {
  CameraRecord r = Valid();
  r.sid.clear();
  r.sn.clear();
  r.mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  ASSERT_TRUE(FixCamera(r, 0xC0A8010Au, 7));
  EXPECT_EQ(r.sn, "001122334455");
  EXPECT_EQ(r.sid, "001122334455~7");
  EXPECT_EQ(r.ip, "192.168.1.10");
  CameraRecord j = Valid();
  // Clears bits 45 to 48 together. The repair can be seen through StreamDataSize: 8,000 is the
  // answer for bit 45, while without it the result would be 8,800.
  j.modelFlags &= ~(0xFull << 45);  // repaired: bit 45 set
  ASSERT_TRUE(FixCamera(j, 1, 1));
  EXPECT_EQ(StreamDataSize(9000, 16, j.modelFlags), 8000u);
}

}  // namespace
}  // namespace vondra::gige
