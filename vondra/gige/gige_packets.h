// The GigE camera protocol on the wire: the common "XW" header, the control packets of the
// command channel (requests, replies, events, notifications, acknowledgements), the
// discovery reply with its camera record, and the stream packets. Free functions only:
// every reader checks lengths and ranges before it reads, and answers nullopt (or false)
// for a packet it cannot take, so a short, foreign or malformed datagram is dropped, never
// read past.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vondra/vondra.h"

namespace vondra::gige {

// ---- common ----------------------------------------------------------------------------------
inline constexpr std::uint8_t kMagic0 = 'X';
inline constexpr std::uint8_t kMagic1 = 'W';
inline constexpr std::size_t kHeaderBytes = 4;
// Datagrams the host sends shorter than this are zero-padded to it.
inline constexpr std::size_t kMinDatagram = 30;
inline constexpr std::size_t kMaxDatagram = 1500;
inline constexpr std::uint16_t kDiscoveryPort = 59018;

// Command codes with a rule of their own.
namespace code {
inline constexpr std::uint32_t kSetMac = 0;
inline constexpr std::uint32_t kSetIpConfig = 1;
inline constexpr std::uint32_t kName = 2;
inline constexpr std::uint32_t kDeviceReset = 3;
inline constexpr std::uint32_t kFlashRead = 4;
inline constexpr std::uint32_t kFlashBlock = 5;
inline constexpr std::uint32_t kFlashErase = 6;
inline constexpr std::uint32_t kPause = 8;
inline constexpr std::uint32_t kExpoTime = 11;
inline constexpr std::uint32_t kExpoGain = 12;
inline constexpr std::uint32_t kOem = 58;
inline constexpr std::uint32_t kProductDate = 59;
inline constexpr std::uint32_t kKeepAlive = 62;
inline constexpr std::uint32_t kWriteReg = 68;
inline constexpr std::uint32_t kReadReg = 69;
inline constexpr std::uint32_t kCmdSeq = 82;
inline constexpr std::uint32_t kSoftwareTrigger = 0x2029;
inline constexpr std::uint32_t kEepromRead = 0x4010;
inline constexpr std::uint32_t kEepromWrite = 0x4011;
inline constexpr std::uint32_t kEnumWrite = 0x4008;
inline constexpr std::uint32_t kEnumRead = 0x4009;
inline constexpr std::uint32_t kUartWrite = 8303;
inline constexpr std::uint32_t kUartRead = 8304;
inline constexpr std::uint32_t kPrepareStream = 0x10000002;
inline constexpr std::uint32_t kOpen = 0x10000000;
inline constexpr std::uint32_t kClose = 0x10000001;
// Host-only pseudo codes: never sent.
inline constexpr std::uint32_t kPseudoFirst = 0x20000000;
inline constexpr std::uint32_t kCancelQueue = 0x20000001;
inline constexpr std::uint32_t kSetTimeout = 0x20000002;
inline constexpr std::uint32_t kSetRetry = 0x20000003;
inline constexpr std::uint32_t kSetControlLoss = 0x20000004;
// Zone flash commands: (zone << 16) + base.
inline constexpr std::uint32_t kZoneRead = 0x4004;
inline constexpr std::uint32_t kZoneWrite = 0x4005;
inline constexpr std::uint32_t kZoneErase = 0x4006;
inline constexpr std::uint32_t kZoneBusy = 0x4007;
inline constexpr std::uint32_t kFlashBusy = 7;
}  // namespace code

// Codes whose newer put replaces queued ones without a result.
bool IsSupersedingCode(std::uint32_t para);
// Values the camera pushes in 'N' packets.
bool IsNotifiedCode(std::uint32_t para);
bool IsZoneCode(std::uint32_t para, std::uint32_t base);

// Little-endian field access; the caller has checked the length.
inline std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Append16(std::vector<std::uint8_t>& out, std::uint32_t v);
void Append32(std::vector<std::uint8_t>& out, std::uint32_t v);

// "XW", session, type.
bool HasMagic(std::span<const std::uint8_t> packet);
void PutHeader(std::uint8_t* p, std::uint8_t session, char type);
// Zero-pads to kMinDatagram.
void PadDatagram(std::vector<std::uint8_t>& packet);

// ---- command channel -------------------------------------------------------------------------

// What a request packet is built from.
struct RequestFields {
  char type = 'P';  // 'P' or 'G' as the command was queued
  std::uint8_t session = 0;
  std::uint32_t seq = 0;
  std::uint32_t para = 0;
  std::uint32_t value[4] = {};
  std::span<const std::uint8_t> data;
};
// The request as it goes on the wire (before padding): open/close, 1,300-byte data
// packets, 1,040-byte flash blocks, 1,044-byte data blocks, plain requests. Data beyond
// what its packet holds is not sent; no request exceeds 1,500 bytes.
std::vector<std::uint8_t> BuildRequest(const RequestFields& fields);
inline constexpr std::size_t kDataPacketBytes = 1300;
inline constexpr std::size_t kFlashBlockBytes = 1040;
inline constexpr std::size_t kDataBlockBytes = 1044;
inline constexpr std::size_t kBlockBytes = 1024;
// Manager packet: header with session 0, seq, para, data from +12.
std::vector<std::uint8_t> BuildManagerPacket(std::uint32_t seq, std::uint32_t para, std::span<const std::uint8_t> data);
// Keep-alive: "XW", session, 'P', seq 0, para 62 (12 bytes).
std::array<std::uint8_t, 12> BuildKeepAlive(std::uint8_t session);
// The host's echo of an 'E' or 'N' packet: its first 12 bytes with type 'A'.
std::array<std::uint8_t, 12> BuildEchoAck(std::span<const std::uint8_t> packet);

// A received control packet, checked against its type's minimum size.
struct ControlPacket {
  char type = 0;
  std::uint8_t session = 0;
  std::uint8_t statusByte = 0;  // 'O', 'C'
  std::uint32_t seq = 0;        // 'R', 'r', 'E', 'N'
  std::uint32_t para = 0;       // 'R', 'r', 'N'; the event code of 'E'
  std::int32_t status = 0;      // 'r'
  std::uint32_t value = 0;      // 'N'
  std::span<const std::uint8_t> payload;  // 'R' from +12, 'r' from +16, 'E' from +12
};
// Minimum sizes: 'O'/'C' 4, 'R' 12, 'r' 16, 'E' 12, 'N' 28. Other types, short packets and
// packets without "XW" give nullopt.
std::optional<ControlPacket> ParseControlPacket(std::span<const std::uint8_t> packet);

// The reply data a get hands to its caller, shaped by the code: the fixed-size replies of
// codes 2/58/59, 4, the 0x4004 family, 0x4009 and 0x4010 yield their part; a reply of the
// wrong size yields nullopt (the caller's output stays as it was). `value0` is the request's.
std::optional<std::vector<std::uint8_t>> ShapeReply(std::uint32_t para, std::uint32_t value0,
                                                    std::span<const std::uint8_t> data);

// A request as the camera reads it: header, seq, para and the bytes after +12.
struct RequestView {
  char type = 0;
  std::uint8_t session = 0;
  std::uint32_t seq = 0;
  std::uint32_t para = 0;
  std::span<const std::uint8_t> tail;  // from +12
  std::uint32_t Value(std::size_t i) const {
    return tail.size() >= 4 * (i + 1) ? Get32(tail.data() + 4 * i) : 0;
  }
};
std::optional<RequestView> ParseRequest(std::span<const std::uint8_t> packet);

// ---- discovery -------------------------------------------------------------------------------

inline constexpr std::size_t kDiscoveryRequestBytes = 30;
std::array<std::uint8_t, kDiscoveryRequestBytes> BuildDiscoveryRequest();

struct ModeEntry {
  std::string name;
  std::vector<std::uint32_t> hmin;
  std::vector<std::uint32_t> maxfps;
};

struct ResolutionRecord {
  std::uint32_t width = 0, height = 0, maxFrameRate = 0, numerator = 1, denominator = 1;
  std::vector<std::uint32_t> hmin;
  std::vector<ModeEntry> modes;  // revision 5 and above
  std::uint32_t two[2] = {};
  std::vector<std::uint32_t> u32s;
  std::vector<std::uint8_t> bytes;  // revision 2 and above (excluded pixel formats)
};

struct ParamRange {
  std::uint32_t code = 0;
  std::int32_t min = 0, max = 0, def = 0;
};

struct TrailerEntry {
  std::uint16_t kind = 0;
  std::int16_t offset = 0;
};

// The camera record: every field of a discovery reply, in reply order, plus the host's
// identity fill (IP text, address texts).
// Extra-flags bit of a camera with a tone curve (colour cameras only).
inline constexpr std::uint32_t kExtraToneCurve = 0x1;

struct CameraRecord {
  std::uint8_t revision = 5;
  std::string sid, sn, name, productDate;
  std::array<std::uint8_t, 6> mac{};
  std::uint8_t addressMode = 0;
  std::array<std::uint8_t, 16> address1{}, address2{}, address3{};
  std::uint64_t modelFlags = 0;
  std::uint32_t extraFlags = 0;
  float xpixsz = 0, ypixsz = 0;
  std::uint8_t ioctrol = 0, bayer = 0, headerKind = 0, defaultResolution = 0, defaultPixelFormat = 0;
  std::uint16_t three16[3] = {};
  std::array<std::uint8_t, 72> block72{};
  std::uint16_t controlPort = 0, streamPort = 0;
  std::vector<std::uint32_t> flashZones;
  std::uint32_t flashEraseBlock = 0;
  std::uint32_t eepromSize = 0;
  std::string model, oem, fwVersion, hwVersion, fpgaVersion;
  std::uint16_t roiFactor[4] = {};
  std::uint16_t roiMin[2] = {};
  std::vector<std::uint16_t> ispOffset;
  std::uint32_t vminMargin = 0, sensorClock = 0, vminMax = 0;
  std::uint32_t three32[3] = {};
  std::uint32_t extraBytes = 0;
  std::uint32_t streamValue = 0;
  double tsClock = 0;
  std::vector<TrailerEntry> frameInfo;
  std::vector<ResolutionRecord> resolutions;
  std::vector<ParamRange> params;
  std::vector<std::uint16_t> five16;           // revision 2 and above
  std::string mcuVersion;                      // revision 2 and above
  std::vector<std::uint8_t> extraPixelFormats; // revision 3 and above
  std::vector<std::uint8_t> lanes;             // revision 4 and above
  std::vector<std::uint32_t> u32List;          // revision 5 and above
  // Host side.
  std::string ip, firstAddress, secondAddress;

  const ParamRange* Param(std::uint32_t code) const;
  std::uint32_t HeaderBytes() const { return headerKind == 1 ? 18 : 16; }
};

// The reply body (the datagram from byte 4) as the camera sends it, trailer magic "XW" included.
std::vector<std::uint8_t> EncodeDiscoveryBody(const CameraRecord& record);
// The whole reply datagram: "XW", 0, 'B', body.
std::vector<std::uint8_t> EncodeDiscoveryReply(const CameraRecord& record);

// Reads a reply body field by field; nullopt for a short or malformed field, a revision
// outside 1-127, more than 16 resolutions, an erased string with a byte other than 0xFF,
// or a trailer magic other than "XW". Leaves the host-side texts empty.
std::optional<CameraRecord> ParseDiscoveryBody(std::span<const std::uint8_t> body);

// Identity fill, repairs and validation of a parsed reply. `source` is the reply's IPv4
// source address (host order), `ifindex` the receiving adapter's interface index. False
// rejects the camera; `why` names the first rule that failed. `lenient` (trace flag
// 0x80000) accepts after the repairs, unless the trailer layout would read outside a frame.
bool FixCamera(CameraRecord& record, std::uint32_t source, std::uint32_t ifindex, std::string* why = nullptr,
               bool lenient = false);

// Decodes the information trailer at the end of a frame of `length` bytes at `data` into
// `info` by the record's layout; every value is read only when it lies inside the frame.
void DecodeTrailer(const CameraRecord& record, const std::uint8_t* data, std::uint32_t length, VondraFrameInfo& info);

// The pixel formats the camera supports (its format flags and extra formats), in code order.
std::vector<std::uint8_t> SupportedFormats(const CameraRecord& record);

// Stream data size from the adapter MTU and header size (the camera record's model flag
// bit 45 picks 8,000 over 8,800).
std::uint32_t StreamDataSize(std::uint32_t mtu, std::uint32_t headerBytes, std::uint64_t modelFlags);

// ---- stream ----------------------------------------------------------------------------------

struct DataHeader {
  std::uint8_t session = 0;
  char type = 0;
  std::uint32_t fno = 0, pno = 0, tot = 0;
};
// A data packet's header, read 2 bytes in for header kind 1. nullopt when the datagram is
// not above the header size, lacks "XW", or tot > maxnum or pno >= tot.
std::optional<DataHeader> ParseDataHeader(std::span<const std::uint8_t> datagram, std::uint32_t headerBytes,
                                          std::uint32_t maxnum);
// A data packet as the camera builds it (header kind 0 or 1).
void PutDataHeader(std::uint8_t* p, std::uint32_t headerBytes, std::uint8_t session, std::uint32_t fno,
                   std::uint32_t pno, std::uint32_t tot);

struct StreamRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// 'S': 18 + 8n bytes (padded to 30 when sent).
std::vector<std::uint8_t> BuildStartPacket(std::uint8_t session, std::uint8_t resolution, std::uint8_t pixelFormat,
                                           std::uint32_t dataSize, const StreamRect& roi,
                                           std::span<const StreamRect> extra);
std::uint8_t DataSizeClass(std::uint32_t dataSize);
struct StartRequest {
  std::uint8_t resolution = 0, highBit = 0, sizeClass = 0, pixelFormat = 0;
  StreamRect roi;
  std::vector<StreamRect> extra;
};
std::optional<StartRequest> ParseStartPacket(std::span<const std::uint8_t> packet);
// 'T', 'A' (fno) and 'L' (fno, first, last), each 30 bytes.
std::array<std::uint8_t, kMinDatagram> BuildStopPacket(std::uint8_t session);
std::array<std::uint8_t, kMinDatagram> BuildStreamAck(std::uint8_t session, std::uint32_t fno);
std::array<std::uint8_t, kMinDatagram> BuildLostRequest(std::uint8_t session, std::uint32_t fno, std::uint32_t first,
                                                      std::uint32_t last);

// Pixel formats: bit depth by code (0 RAW8 ... 19 RAW10PACK) and image bytes.
std::uint32_t FormatBitDepth(std::uint8_t format);
std::uint64_t ImageBytes(std::uint32_t width, std::uint32_t height, std::uint8_t format);

// The 56-byte stream statistics record.
struct StreamStat {
  std::uint64_t received = 0, forwardLost = 0, backwardLost = 0;
  std::uint32_t totalFrames = 0, discarded = 0, acks = 0, drops = 0;
  std::uint64_t duplicated = 0, behind = 0;
};
inline constexpr std::size_t kStreamStatBytes = 56;
void EncodeStreamStat(const StreamStat& stat, std::uint8_t out[kStreamStatBytes]);

}  // namespace vondra::gige
