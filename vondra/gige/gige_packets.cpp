/*
 * Encodes and decodes the datagrams exchanged with a GigE camera: control requests and replies,
 * discovery records, and the stream's start, stop, acknowledge and data headers. A discovery body
 * runs through Reader into a CameraRecord, and FixCamera then derives missing fields and refuses
 * unsound records before the trailer and format functions use them. Builders and parsers mirror
 * each other byte for byte, little-endian, so a layout change has to be made on both sides.
 * Nothing here keeps state between calls, and the payloads of parsed control packets and requests
 * are views into the caller's buffer, which must outlive them.
 */
#include "gige/gige_packets.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "control/gps_record.h"

namespace vondra::gige {

namespace {

constexpr std::uint32_t kSuperseding[] = {9,  10, 11, 12, 15, 4112, 4113, 18, 19, 20, 21, 22, 23, 24, 25,
                                          26, 27, 4124, 4125, 4126, 32, 33, 38, 43, 44, 45, 46, 47, 48, 49,
                                          50, 53, 54, 55, 56, 60, 63, 67, 71, 72, 81, 83, 85, 86};
constexpr std::uint32_t kNotified[] = {34, 4127, 4131, 4132, 4133, 4148};

// These three codes share one layout, a length byte followed by text; BuildRequest writes it and
// ShapeReply reads it.
bool IsTextCode(std::uint32_t para) { return para == code::kName || para == code::kOem || para == code::kProductDate; }

// Bounded reader over a reply body: every read checks what is left.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::size_t left() const { return ok_ ? bytes_.size() - at_ : 0; }
  // Compares n with what is left instead of adding it to the position, so a large n cannot wrap.
  // The first failure sticks: later reads return null or zero, which lets a parser read straight
  // through and test ok() once at the end.
  const std::uint8_t* Take(std::size_t n) {
    if (!ok_ || bytes_.size() - at_ < n) {
      ok_ = false;
      return nullptr;
    }
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }
  std::uint8_t U8() {
    const std::uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  std::uint16_t U16() {
    const std::uint8_t* p = Take(2);
    return p ? Get16(p) : 0;
  }
  std::uint32_t U32() {
    const std::uint8_t* p = Take(4);
    return p ? Get32(p) : 0;
  }
  // The halves are read in separate statements because the operands of one expression have no
  // fixed order of evaluation. Bytes 01 00 00 00 02 00 00 00 give 0x200000001.
  std::uint64_t U64() {
    const std::uint64_t lo = U32();
    const std::uint64_t hi = U32();
    return lo | (hi << 32);
  }
  float F32() { return std::bit_cast<float>(U32()); }
  double F64() { return std::bit_cast<double>(U64()); }
  // On a short body the target keeps its earlier contents, so callers pass zeroed buffers.
  void Bytes(std::uint8_t* out, std::size_t n) {
    const std::uint8_t* p = Take(n);
    if (p) std::memcpy(out, p, n);
  }
  // capacity byte, length byte, capacity bytes; 0xFF = erased (all bytes 0xFF).
  std::string String() {
    const std::uint8_t c = U8();
    const std::uint8_t n = U8();
    // Steps over the whole capacity, not just the text, since the next field starts after it.
    // Capacity 4, length 2 and the bytes 'a' 'b' 00 00 give "ab" and use six bytes in all.
    const std::uint8_t* p = Take(c);
    if (!p) return {};
    if (n == 0xFF) {
      if (!std::all_of(p, p + c, [](std::uint8_t b) { return b == 0xFF; })) ok_ = false;
      return {};
    }
    if (n > c) {
      ok_ = false;
      return {};
    }
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  // u16 byte count L, item count k, L bytes: returns a reader over the L bytes and k.
  std::pair<Reader, std::uint8_t> List() {
    // The outer reader moves past all L bytes here, whatever the items later consume. Fields after
    // the list therefore stay aligned even when its items leave bytes unread.
    const std::uint16_t l = U16();
    const std::uint8_t k = U8();
    const std::uint8_t* p = Take(l);
    if (!p) return {Reader({}), 0};
    return {Reader(std::span<const std::uint8_t>(p, l)), k};
  }
  // Items are read from the inner reader, so a count too high for its bytes runs out there instead
  // of eating the fields behind the list. Such a failure is passed to the outer reader and refuses
  // the whole body. The count is one byte, so the reserve is at most 255 items.
  template <class T, class F>
  std::vector<T> ListOf(F&& read) {
    auto [inner, k] = List();
    std::vector<T> out;
    if (!ok_) return out;
    out.reserve(k);
    for (unsigned i = 0; i < k; ++i) {
      out.push_back(read(inner));
      if (!inner.ok()) {
        ok_ = false;
        return {};
      }
    }
    return out;
  }
  void Fail() { ok_ = false; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Counterpart of Reader: values are appended little-endian, and narrower writes keep the low bits
// of what they are given.
class Writer {
 public:
  std::vector<std::uint8_t> out;
  void U8(std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
  void U16(std::uint32_t v) { Append16(out, v); }
  void U32(std::uint32_t v) { Append32(out, v); }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }
  void Bytes(const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }
  void String(const std::string& s) {
    // Length 255 marks an erased field in Reader::String, so text is cut at 254 bytes. Capacity is
    // written equal to length, which leaves no padding.
    const std::size_t n = std::min<std::size_t>(s.size(), 254);
    U8(n);
    U8(n);
    Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), n);
  }
  template <class F>
  void List(std::size_t k, F&& items) {
    // The byte length precedes the items, so they are written to a separate buffer first and
    // measured. A list must stay within 65535 bytes and 255 items, the ranges of its two prefix
    // fields.
    Writer inner;
    items(inner);
    U16(inner.out.size());
    U8(k);
    Bytes(inner.out.data(), inner.out.size());
  }
};

std::string Dotted(const std::uint8_t* p) {
  return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + "." + std::to_string(p[3]);
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// Refuses spaces, control characters and 127, while bytes from 128 up pass, so UTF-8 text is
// accepted. An empty string passes too, so callers test for emptiness themselves.
bool Printable(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b >= 33 && b != 127;
  });
}

// Trailer value sizes by kind; kind 13 (GPS) is a record of its own size.
std::uint32_t TrailerKindBytes(std::uint16_t kind) {
  // Indexed by kind. Kinds from 13 up give 0; DecodeTrailer handles 13 with the record's own size
  // and skips the higher ones.
  static constexpr std::uint32_t kSizes[] = {4, 8, 4, 2, 2, 4, 4, 8, 4, 4, 4, 8, 4};
  return kind < 13 ? kSizes[kind] : 0;
}

// The pixel-format flags and their format codes, and the formats the camera supports.
struct FormatFlag {
  std::uint64_t flag;
  std::uint8_t format;
};
// The order carries no meaning: lookups scan the whole table and SupportedFormats sorts its
// result.
constexpr FormatFlag kFormatFlags[] = {
    {0x80000000ull, 0},        {0x1000ull, 1},       {0x80000000000000ull, 13}, {0x2000ull, 2},
    {0x20000000000000ull, 12}, {0x200000000000000ull, 19}, {0x4000ull, 3}, {0x8000ull, 4},
    {0x8000000ull, 5},         {0x10000000ull, 6},   {0x20000000ull, 7},        {0x40000000ull, 8},
    {0x100000000ull, 9},       {0x200000000ull, 10}, {0x400000000ull, 11},
};

// Counts a format twice if it has a flag and is also in the extra list, unlike SupportedFormats,
// which removes duplicates. CheckResolutions compares this count with the length of hmin.
std::size_t FormatCount(const CameraRecord& r) {
  std::size_t n = 0;
  for (const FormatFlag& f : kFormatFlags) n += (r.modelFlags & f.flag) != 0;
  return n + r.extraPixelFormats.size();
}

bool SupportsFormat(const CameraRecord& r, std::uint8_t format) {
  for (const FormatFlag& f : kFormatFlags)
    if (f.format == format && (r.modelFlags & f.flag)) return true;
  return std::find(r.extraPixelFormats.begin(), r.extraPixelFormats.end(), format) != r.extraPixelFormats.end();
}

// Returns false so that a check can report and leave in one statement; why may be null.
bool Reject(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// The list must not be empty, because the first entry is read at once as the reference; FixCamera
// refuses an empty list before calling this.
bool CheckResolutions(const CameraRecord& r, std::string* why) {
  const std::size_t formats = FormatCount(r);
  const ResolutionRecord& first = r.resolutions.front();
  if (first.numerator != 1 || first.denominator != 1) return Reject(why, "first res not 1/1");
  // Widened to 64 bits before multiplying, so large sizes from the camera cannot wrap and pass as
  // small ones.
  const std::uint64_t maxArea = std::uint64_t{first.width} * first.height;
  for (const ResolutionRecord& e : r.resolutions) {
    const std::uint64_t area = std::uint64_t{e.width} * e.height;
    if (area > maxArea) return Reject(why, "max res must be at first");
    if (e.denominator < 1) return Reject(why, "bad ratio Denominator");
    // The ratio must be at least one: 1/1 and 3/2 pass, 1/2 does not.
    if (e.numerator < e.denominator) return Reject(why, "bad ratio Numerator");
    // An entry with zero area may leave its frame rate at zero.
    if (area != 0 && e.maxFrameRate == 0) return Reject(why, "maxframerate empty");
    if (e.hmin.empty()) return Reject(why, "hmin empty");
    // One or two values are accepted for any camera, more only when there is one per format: with
    // five formats, sizes 1, 2 and 5 pass and 3 fails.
    if (e.hmin.size() > 2 && e.hmin.size() != formats) return Reject(why, "hmin size");
    for (const ModeEntry& m : e.modes) {
      if (m.name != "LOWNOISE") return Reject(why, "bad name");
      if (m.hmin.empty() || m.maxfps.empty()) return Reject(why, "empty hmin or maxfps");
    }
  }
  return true;
}

}  // namespace

bool IsSupersedingCode(std::uint32_t para) {
  return std::find(std::begin(kSuperseding), std::end(kSuperseding), para) != std::end(kSuperseding);
}
bool IsNotifiedCode(std::uint32_t para) {
  return std::find(std::begin(kNotified), std::end(kNotified), para) != std::end(kNotified);
}
// Bits 16 to 23 are masked out, so a code matches its base whatever it carries there: base |
// 0x00030000 still matches. The base itself must have those bits clear.
bool IsZoneCode(std::uint32_t para, std::uint32_t base) { return (para & 0xFF00FFFFu) == base; }

void Append16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool HasMagic(std::span<const std::uint8_t> packet) {
  return packet.size() >= 2 && packet[0] == kMagic0 && packet[1] == kMagic1;
}

void PutHeader(std::uint8_t* p, std::uint8_t session, char type) {
  p[0] = kMagic0;
  p[1] = kMagic1;
  p[2] = session;
  p[3] = static_cast<std::uint8_t>(type);
}

void PadDatagram(std::vector<std::uint8_t>& packet) {
  // Grows short packets with zero bytes and leaves longer ones untouched.
  if (packet.size() < kMinDatagram) packet.resize(kMinDatagram, 0);
}

// ---- requests ----------------------------------------------------------------------------------

std::vector<std::uint8_t> BuildRequest(const RequestFields& f) {
  // The layout follows from the code first: open and close, fixed-size data packets, flash blocks,
  // zone writes. Whatever remains is a plain request, shaped by whether it has data and by
  // value[1].
  std::vector<std::uint8_t> out;
  auto head = [&](char type, std::size_t size) {
    // Sizes the packet and zeroes it, so it must run before any field is written, and data shorter
    // than its field leaves zeros behind it.
    out.assign(size, 0);
    PutHeader(out.data(), f.session, type);
    if (size >= 12) {
      Put32(out.data() + 4, f.seq);
      Put32(out.data() + 8, f.para);
    }
  };
  auto copy = [&](std::size_t at, std::size_t room) {
    // Data beyond the room is cut off. The zero test avoids calling memcpy with the null pointer
    // an empty container may return.
    const std::size_t n = std::min(room, f.data.size());
    if (n) std::memcpy(out.data() + at, f.data.data(), n);
  };
  // These packets are a bare header without sequence number or code, so the type letter alone
  // tells them apart.
  if (f.para == code::kOpen || f.para == code::kClose) {
    head(f.para == code::kOpen ? 'O' : 'C', kHeaderBytes);
    return out;
  }
  const bool dataPacket = f.type == 'P' && (IsTextCode(f.para) || f.para == code::kEnumWrite || f.para == code::kEepromWrite);
  if (dataPacket) {
    head('P', kDataPacketBytes);
    Put32(out.data() + 12, f.value[0]);
    Put32(out.data() + 16, f.value[1]);
    if (IsTextCode(f.para)) {
      out[20] = static_cast<std::uint8_t>(f.data.size() % 256);
      copy(21, kDataPacketBytes - 21);
    } else {
      copy(20, kDataPacketBytes - 20);
    }
    return out;
  }
  if (f.para == code::kFlashBlock) {
    head('P', kFlashBlockBytes);
    Put32(out.data() + 12, f.value[0]);
    copy(16, kBlockBytes);
    return out;
  }
  if (IsZoneCode(f.para, code::kZoneWrite)) {
    head('P', kDataBlockBytes);
    Put32(out.data() + 12, f.value[0]);
    Put32(out.data() + 16, f.value[1]);
    copy(20, kBlockBytes);
    return out;
  }
  constexpr std::size_t kPlainRoom = 1486;
  // Without data, the four values follow the 12-byte prefix, giving 12 + 4 * 4 = 28 bytes.
  if (f.data.empty()) {
    head(f.type, 28);
    for (int i = 0; i < 4; ++i) Put32(out.data() + 12 + 4 * i, f.value[i]);
    return out;
  }
  const std::size_t n = std::min(kPlainRoom, f.data.size());
  // A zero value[1] sends the data directly after the code. Otherwise the low bytes of value[0]
  // and value[1] go in front: values 2 and 5 with three data bytes make a packet of 17 bytes.
  if (f.value[1] == 0) {
    head(f.type, 12 + n);
    copy(12, n);
  } else {
    head(f.type, 14 + n);
    out[12] = static_cast<std::uint8_t>(f.value[0]);
    out[13] = static_cast<std::uint8_t>(f.value[1]);
    copy(14, n);
  }
  return out;
}

// The data is cut so that it and the 12-byte prefix fit kMaxDatagram. The session byte is 0, as
// these packets are not tied to an open session.
std::vector<std::uint8_t> BuildManagerPacket(std::uint32_t seq, std::uint32_t para, std::span<const std::uint8_t> data) {
  const std::size_t n = std::min<std::size_t>(data.size(), kMaxDatagram - 12);
  std::vector<std::uint8_t> out(12 + n, 0);
  PutHeader(out.data(), 0, 'P');
  Put32(out.data() + 4, seq);
  Put32(out.data() + 8, para);
  if (n) std::memcpy(out.data() + 12, data.data(), n);
  return out;
}

// The sequence field stays 0, so a keep-alive takes no number from a command queue.
std::array<std::uint8_t, 12> BuildKeepAlive(std::uint8_t session) {
  std::array<std::uint8_t, 12> out{};
  PutHeader(out.data(), session, 'P');
  Put32(out.data() + 8, code::kKeepAlive);
  return out;
}

// Copies the prefix and changes just the type letter, so the sender gets back its own session,
// sequence number and code. A packet shorter than 12 bytes is padded with zeros.
std::array<std::uint8_t, 12> BuildEchoAck(std::span<const std::uint8_t> packet) {
  std::array<std::uint8_t, 12> out{};
  std::memcpy(out.data(), packet.data(), std::min<std::size_t>(12, packet.size()));
  out[3] = 'A';
  return out;
}

// Checks the length each type needs before reading its fields, and gives no value for a short
// packet, a wrong magic or an unknown type. The payload points into the packet and is valid as
// long as that buffer is.
std::optional<ControlPacket> ParseControlPacket(std::span<const std::uint8_t> p) {
  if (p.size() < kHeaderBytes || !HasMagic(p)) return std::nullopt;
  ControlPacket c;
  c.type = static_cast<char>(p[3]);
  c.session = p[2];
  switch (c.type) {
    case 'O':
    case 'C':
      // A reply that ends after the header counts as status 0.
      c.statusByte = p.size() > 4 ? p[4] : 0;
      return c;
    case 'R':
    case 'E':
      if (p.size() < 12) return std::nullopt;
      c.seq = Get32(p.data() + 4);
      c.para = Get32(p.data() + 8);
      c.payload = p.subspan(12);
      return c;
    case 'r':
      // Unlike 'R' and 'E', this type has a 32-bit status between the code and the payload, hence
      // four more bytes.
      if (p.size() < 16) return std::nullopt;
      c.seq = Get32(p.data() + 4);
      c.para = Get32(p.data() + 8);
      c.status = static_cast<std::int32_t>(Get32(p.data() + 12));
      c.payload = p.subspan(16);
      return c;
    case 'N':
      // The full 28 bytes are required although just the first value, at offset 12, is kept.
      if (p.size() < 28) return std::nullopt;
      c.seq = Get32(p.data() + 4);
      c.para = Get32(p.data() + 8);
      c.value = Get32(p.data() + 12);
      return c;
    default:
      return std::nullopt;
  }
}

// Strips the prefix a reply carries in front of its data, depending on the code. No value means
// the reply has the wrong size; an empty vector means it is well formed but holds nothing usable.
// Codes without a special layout are copied whole.
std::optional<std::vector<std::uint8_t>> ShapeReply(std::uint32_t para, std::uint32_t value0,
                                                    std::span<const std::uint8_t> d) {
  // Demands the exact size and returns the last keep bytes: 1028 and 1024 drop a 4-byte prefix.
  auto tail = [&](std::size_t exact, std::size_t keep) -> std::optional<std::vector<std::uint8_t>> {
    if (d.size() != exact) return std::nullopt;
    return std::vector<std::uint8_t>(d.end() - static_cast<std::ptrdiff_t>(keep), d.end());
  };
  if (IsTextCode(para)) {
    if (d.size() != 1288) return std::nullopt;
    // The length byte is read as signed, so 0 and 128 to 255 yield empty text. The longest text is
    // 127 bytes, well inside the 1288.
    const auto n = static_cast<std::int8_t>(d[8]);
    if (n <= 0) return std::vector<std::uint8_t>{};
    return std::vector<std::uint8_t>(d.begin() + 9, d.begin() + 9 + n);
  }
  if (para == code::kFlashRead) return tail(1028, 1024);
  if (IsZoneCode(para, code::kZoneRead)) return tail(1032, 1024);
  if (para == code::kEnumRead) return tail(1288, 1280);
  if (para == code::kEepromRead) {
    if (d.size() != 1288) return std::nullopt;
    const auto n = static_cast<std::int32_t>(Get32(d.data()));
    // The stored length must be positive, no more than was asked for in value0, and fit behind the
    // 8-byte prefix. A length of 64 is returned when value0 is 100 and gives an empty result when
    // value0 is 32.
    if (n > 0 && static_cast<std::uint32_t>(n) <= value0 && n + 8 <= 1288)
      return std::vector<std::uint8_t>(d.begin() + 8, d.begin() + 8 + n);
    return std::vector<std::uint8_t>{};
  }
  return std::vector<std::uint8_t>(d.begin(), d.end());
}

// Reads what BuildRequest writes. Open and close carry no code, so theirs is restored from the
// type letter; for other types the tail starts after the 12-byte prefix and points into the
// packet.
std::optional<RequestView> ParseRequest(std::span<const std::uint8_t> p) {
  if (p.size() < kHeaderBytes || !HasMagic(p)) return std::nullopt;
  RequestView v;
  v.type = static_cast<char>(p[3]);
  v.session = p[2];
  if (v.type == 'O' || v.type == 'C') {
    v.para = v.type == 'O' ? code::kOpen : code::kClose;
    return v;
  }
  if (p.size() < 12) return std::nullopt;
  v.seq = Get32(p.data() + 4);
  v.para = Get32(p.data() + 8);
  v.tail = p.subspan(12);
  return v;
}

// ---- discovery ---------------------------------------------------------------------------------

const ParamRange* CameraRecord::Param(std::uint32_t c) const {
  // The first entry with the code wins. The pointer leads into params and goes stale when that
  // vector changes.
  for (const ParamRange& p : params)
    if (p.code == c) return &p;
  return nullptr;
}

std::array<std::uint8_t, kDiscoveryRequestBytes> BuildDiscoveryRequest() {
  std::array<std::uint8_t, kDiscoveryRequestBytes> out{};
  PutHeader(out.data(), 0, 'B');
  return out;
}

// The body has no field tags, so position is everything: the order must match ParseDiscoveryBody
// exactly, and the revision decides which later fields exist.
std::vector<std::uint8_t> EncodeDiscoveryBody(const CameraRecord& r) {
  Writer w;
  w.U8(r.revision);
  w.String(r.sid);
  w.String(r.sn);
  w.String(r.name);
  w.String(r.productDate);
  w.Bytes(r.mac.data(), 6);
  w.U8(r.addressMode);
  w.Bytes(r.address1.data(), 16);
  w.Bytes(r.address2.data(), 16);
  w.Bytes(r.address3.data(), 16);
  w.U64(r.modelFlags);
  w.U32(r.extraFlags);
  w.F32(r.xpixsz);
  w.F32(r.ypixsz);
  w.U8(r.ioctrol);
  w.U8(r.bayer);
  w.U8(r.headerKind);
  w.U8(r.defaultResolution);
  w.U8(r.defaultPixelFormat);
  for (std::uint16_t v : r.three16) w.U16(v);
  w.Bytes(r.block72.data(), 72);
  w.U16(r.controlPort);
  w.U16(r.streamPort);
  w.List(r.flashZones.size(), [&](Writer& l) { for (auto v : r.flashZones) l.U32(v); });
  w.U32(r.flashEraseBlock);
  w.U32(r.eepromSize);
  w.String(r.model);
  w.String(r.oem);
  w.String(r.fwVersion);
  w.String(r.hwVersion);
  w.String(r.fpgaVersion);
  for (std::uint16_t v : r.roiFactor) w.U16(v);
  for (std::uint16_t v : r.roiMin) w.U16(v);
  w.List(r.ispOffset.size(), [&](Writer& l) { for (auto v : r.ispOffset) l.U16(v); });
  w.U32(r.vminMargin);
  w.U32(r.sensorClock);
  w.U32(r.vminMax);
  for (std::uint32_t v : r.three32) w.U32(v);
  w.U32(r.extraBytes);
  w.U32(r.streamValue);
  w.F64(r.tsClock);
  w.List(r.frameInfo.size(), [&](Writer& l) {
    for (const TrailerEntry& e : r.frameInfo) {
      l.U16(e.kind);
      l.U16(static_cast<std::uint16_t>(e.offset));
    }
  });
  w.List(r.resolutions.size(), [&](Writer& l) {
    for (const ResolutionRecord& e : r.resolutions) {
      l.U32(e.width);
      l.U32(e.height);
      l.U32(e.maxFrameRate);
      l.U32(e.numerator);
      l.U32(e.denominator);
      // Before revision 5 there are exactly two hmin values and no modes: missing ones go out as
      // 0, and a third or later one is dropped.
      if (r.revision < 5) {
        l.U32(e.hmin.size() > 0 ? e.hmin[0] : 0);
        l.U32(e.hmin.size() > 1 ? e.hmin[1] : 0);
      } else {
        l.List(e.hmin.size(), [&](Writer& h) { for (auto v : e.hmin) h.U32(v); });
        l.List(e.modes.size(), [&](Writer& m) {
          for (const ModeEntry& mode : e.modes) {
            std::uint8_t text[16] = {};
            // At most 15 characters are copied, so the 16-byte field ends in a zero. The parser
            // takes a name when both the length and the capacity that follow are 15 or less.
            std::memcpy(text, mode.name.data(), std::min<std::size_t>(15, mode.name.size()));
            m.Bytes(text, 16);
            m.U64(mode.name.size());
            m.U64(15);
            m.List(mode.hmin.size(), [&](Writer& h) { for (auto v : mode.hmin) h.U32(v); });
            m.List(mode.maxfps.size(), [&](Writer& h) { for (auto v : mode.maxfps) h.U32(v); });
          }
        });
      }
      l.U32(e.two[0]);
      l.U32(e.two[1]);
      l.List(e.u32s.size(), [&](Writer& h) { for (auto v : e.u32s) h.U32(v); });
      if (r.revision >= 2) l.List(e.bytes.size(), [&](Writer& h) { for (auto v : e.bytes) h.U8(v); });
    }
  });
  w.List(r.params.size(), [&](Writer& l) {
    for (const ParamRange& p : r.params) {
      l.U32(p.code);
      l.U32(static_cast<std::uint32_t>(p.min));
      l.U32(static_cast<std::uint32_t>(p.max));
      l.U32(static_cast<std::uint32_t>(p.def));
    }
  });
  if (r.revision >= 2) {
    w.List(r.five16.size(), [&](Writer& l) { for (auto v : r.five16) l.U16(v); });
    w.String(r.mcuVersion);
  }
  if (r.revision >= 3) w.List(r.extraPixelFormats.size(), [&](Writer& l) { for (auto v : r.extraPixelFormats) l.U8(v); });
  if (r.revision >= 4) w.List(r.lanes.size(), [&](Writer& l) { for (auto v : r.lanes) l.U8(v); });
  if (r.revision >= 5) w.List(r.u32List.size(), [&](Writer& l) { for (auto v : r.u32List) l.U32(v); });
  // End mark: the parser demands it right after the last list, which exposes a body whose fields
  // have slipped out of step.
  w.U8('X');
  w.U8('W');
  // A member of a local object is not moved implicitly on return, so without the explicit move the
  // buffer would be copied.
  return std::move(w.out);
}

std::vector<std::uint8_t> EncodeDiscoveryReply(const CameraRecord& record) {
  std::vector<std::uint8_t> out(kHeaderBytes);
  PutHeader(out.data(), 0, 'B');
  const std::vector<std::uint8_t> body = EncodeDiscoveryBody(record);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Reads the fields in wire order without testing each one. A short body makes Reader fail for
// good, the remaining fields become zero or empty, and the test at the end refuses the record.
// Content is judged afterwards by FixCamera.
std::optional<CameraRecord> ParseDiscoveryBody(std::span<const std::uint8_t> body) {
  Reader rd(body);
  CameraRecord r;
  r.revision = rd.U8();
  if (rd.ok() && (r.revision < 1 || r.revision > 127)) return std::nullopt;
  r.sid = rd.String();
  r.sn = rd.String();
  r.name = rd.String();
  r.productDate = rd.String();
  rd.Bytes(r.mac.data(), 6);
  r.addressMode = rd.U8();
  rd.Bytes(r.address1.data(), 16);
  rd.Bytes(r.address2.data(), 16);
  rd.Bytes(r.address3.data(), 16);
  r.modelFlags = rd.U64();
  r.extraFlags = rd.U32();
  r.xpixsz = rd.F32();
  r.ypixsz = rd.F32();
  r.ioctrol = rd.U8();
  r.bayer = rd.U8();
  r.headerKind = rd.U8();
  r.defaultResolution = rd.U8();
  r.defaultPixelFormat = rd.U8();
  for (std::uint16_t& v : r.three16) v = rd.U16();
  rd.Bytes(r.block72.data(), 72);
  r.controlPort = rd.U16();
  r.streamPort = rd.U16();
  r.flashZones = rd.ListOf<std::uint32_t>([](Reader& l) { return l.U32(); });
  r.flashEraseBlock = rd.U32();
  r.eepromSize = rd.U32();
  r.model = rd.String();
  r.oem = rd.String();
  r.fwVersion = rd.String();
  r.hwVersion = rd.String();
  r.fpgaVersion = rd.String();
  for (std::uint16_t& v : r.roiFactor) v = rd.U16();
  for (std::uint16_t& v : r.roiMin) v = rd.U16();
  r.ispOffset = rd.ListOf<std::uint16_t>([](Reader& l) { return l.U16(); });
  r.vminMargin = rd.U32();
  r.sensorClock = rd.U32();
  r.vminMax = rd.U32();
  for (std::uint32_t& v : r.three32) v = rd.U32();
  r.extraBytes = rd.U32();
  r.streamValue = rd.U32();
  r.tsClock = rd.F64();
  r.frameInfo = rd.ListOf<TrailerEntry>([](Reader& l) {
    TrailerEntry e;
    e.kind = l.U16();
    e.offset = static_cast<std::int16_t>(l.U16());
    return e;
  });
  const std::uint8_t revision = r.revision;
  // The revision is captured because it changes the layout of each entry, not just the end of the
  // body.
  r.resolutions = rd.ListOf<ResolutionRecord>([revision](Reader& l) {
    ResolutionRecord e;
    e.width = l.U32();
    e.height = l.U32();
    e.maxFrameRate = l.U32();
    e.numerator = l.U32();
    e.denominator = l.U32();
    if (revision < 5) {
      // A braced list is evaluated left to right, so the two reads happen in wire order; function
      // arguments would not guarantee that.
      e.hmin = {l.U32(), l.U32()};
    } else {
      e.hmin = l.ListOf<std::uint32_t>([](Reader& h) { return h.U32(); });
      e.modes = l.ListOf<ModeEntry>([](Reader& m) {
        ModeEntry mode;
        std::uint8_t text[16] = {};
        m.Bytes(text, 16);
        const std::uint64_t length = m.U64();
        const std::uint64_t capacity = m.U64();
        // A name that breaks the limits stays empty while parsing goes on in step;
        // CheckResolutions later refuses it, as it accepts a single mode name.
        if (capacity <= 15 && length <= 15) mode.name.assign(reinterpret_cast<const char*>(text), length);
        mode.hmin = m.ListOf<std::uint32_t>([](Reader& h) { return h.U32(); });
        mode.maxfps = m.ListOf<std::uint32_t>([](Reader& h) { return h.U32(); });
        return mode;
      });
    }
    e.two[0] = l.U32();
    e.two[1] = l.U32();
    e.u32s = l.ListOf<std::uint32_t>([](Reader& h) { return h.U32(); });
    if (revision >= 2) e.bytes = l.ListOf<std::uint8_t>([](Reader& h) { return h.U8(); });
    return e;
  });
  r.params = rd.ListOf<ParamRange>([](Reader& l) {
    ParamRange p;
    p.code = l.U32();
    p.min = static_cast<std::int32_t>(l.U32());
    p.max = static_cast<std::int32_t>(l.U32());
    p.def = static_cast<std::int32_t>(l.U32());
    return p;
  });
  if (r.revision >= 2) {
    r.five16 = rd.ListOf<std::uint16_t>([](Reader& l) { return l.U16(); });
    r.mcuVersion = rd.String();
  }
  if (r.revision >= 3) r.extraPixelFormats = rd.ListOf<std::uint8_t>([](Reader& l) { return l.U8(); });
  if (r.revision >= 4) r.lanes = rd.ListOf<std::uint8_t>([](Reader& l) { return l.U8(); });
  if (r.revision >= 5) r.u32List = rd.ListOf<std::uint32_t>([](Reader& l) { return l.U32(); });
  const std::uint8_t* magic = rd.Take(2);
  // Both the sticky reader state and the mark must be right. Bytes after the mark are ignored.
  if (!rd.ok() || !magic || magic[0] != 'X' || magic[1] != 'W') return std::nullopt;
  if (r.resolutions.size() > 16) return std::nullopt;
  return r;
}

namespace {

// Trailer entries: offsets past the trailer or below their value's size would read
// outside the frame; no kind twice, no two values overlapping.
bool CheckTrailer(CameraRecord& r, std::string* why) {
  // Entries with offset zero or below are unused and are removed from the record first, so front()
  // below is the first entry in use.
  std::erase_if(r.frameInfo, [](const TrailerEntry& e) { return e.offset <= 0; });
  if (!r.frameInfo.empty() && r.frameInfo.front().kind == 1 && !(r.tsClock > 0)) return Reject(why, "bad tsclock");
  if (r.extraBytes > 8192) return Reject(why, "extrabytes too big");
  for (std::size_t a = 0; a < r.frameInfo.size(); ++a) {
    const TrailerEntry& ea = r.frameInfo[a];
    const std::uint32_t sa = TrailerKindBytes(ea.kind);
    // Offsets count back from the end of the trailer, so a value needs an offset of at least its
    // size and at most extraBytes. With 16 extra bytes, an 8-byte value may have offsets 8 to 16,
    // while 4 would run past the end.
    if (static_cast<std::uint32_t>(ea.offset) < sa || static_cast<std::uint32_t>(ea.offset) > r.extraBytes)
      return Reject(why, "bad frameinfo");
    for (std::size_t b = a + 1; b < r.frameInfo.size(); ++b) {
      const TrailerEntry& eb = r.frameInfo[b];
      if (ea.kind == eb.kind) return Reject(why, "bad frameinfo");
      const std::uint32_t sb = TrailerKindBytes(eb.kind);
      // Value k occupies [len - off, len - off + size): compare by start = -offset.
      const std::int32_t startA = -ea.offset, startB = -eb.offset;
      // Two ranges overlap when each starts before the other ends. A 4-byte value at offset 12
      // covers -12 to -8, so an 8-byte value at offset 8 fits behind it, but one at offset 10
      // starts at -10 and is refused.
      if (startA < startB + static_cast<std::int32_t>(sb) && startB < startA + static_cast<std::int32_t>(sa))
        return Reject(why, "bad frameinfo");
    }
  }
  return true;
}

bool HasTrailerKind(const CameraRecord& r, std::uint16_t kind) {
  return std::any_of(r.frameInfo.begin(), r.frameInfo.end(), [&](const TrailerEntry& e) { return e.kind == kind; });
}

}  // namespace

// Works in stages: derive address, serial number and id, refuse unusable records, repair some
// fields, then either leave early for lenient discovery or run the strict checks. The record is
// changed on the way, so after false it may be half adjusted and should be dropped. The source
// address is in host order, and why receives the first reason found.
bool FixCamera(CameraRecord& r, std::uint32_t source, std::uint32_t ifindex, std::string* why, bool lenient) {
  const std::uint8_t src[4] = {static_cast<std::uint8_t>(source >> 24), static_cast<std::uint8_t>(source >> 16),
                               static_cast<std::uint8_t>(source >> 8), static_cast<std::uint8_t>(source)};
  r.ip = Dotted(src);
  // A missing serial number becomes the 12 lowercase hex digits of the MAC. With an all-zero MAC
  // it stays empty.
  if (r.sn.empty() && !AllZero(r.mac.data(), 6)) {
    static const char kHex[] = "0123456789abcdef";
    for (std::uint8_t b : r.mac) {
      r.sn.push_back(kHex[b >> 4]);
      r.sn.push_back(kHex[b & 15]);
    }
  }
  // The interface index keeps ids apart when the same serial number is seen through two adapters:
  // serial "abc" on interface 3 gives "abc~3". This must follow the serial number fallback above.
  if (r.sid.empty()) r.sid = r.sn + "~" + std::to_string(ifindex);
  if (!AllZero(r.address2.data(), 16)) r.firstAddress = Dotted(r.address2.data());
  if (!AllZero(r.address3.data(), 16)) r.secondAddress = Dotted(r.address3.data());

  // Usable at all: a model name, 1 to 16 resolutions, parameters, a known header kind.
  if (r.model.empty() || r.resolutions.empty() || r.resolutions.size() > 16 || r.params.empty() || r.headerKind > 1)
    return Reject(why, "failed");

  if (r.modelFlags & (1ull << 56)) r.extraFlags |= 0x40;
  // When none of bits 45 to 48 is set, bit 45 is assumed, which makes StreamDataSize choose 8000
  // bytes instead of 8800 on large MTUs.
  if ((r.modelFlags & (0xFull << 45)) == 0) r.modelFlags |= 1ull << 45;
  if (!(r.modelFlags & 0x40000)) r.ispOffset.clear();
  // Sizes up to 65535, zero included, are raised to 65536; larger ones must be multiples of 1024.
  // So 4096 becomes 65536, 131072 stays, and 70000 is refused.
  if (r.flashEraseBlock > 0xFFFF) {
    if (r.flashEraseBlock % 1024) return Reject(why, "bad flash erase block size");
  } else {
    r.flashEraseBlock = 0x10000;
  }
  // Lenient discovery (trace flag 0x80000) takes the camera as it is, but never one whose
  // trailer would be read outside its frames.
  if (lenient) return CheckTrailer(r, why);
  if (!r.productDate.empty()) {
    if ((r.productDate.size() != 6 && r.productDate.size() != 8) ||
        !std::all_of(r.productDate.begin(), r.productDate.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return Reject(why, "bad product date");
  }
  // Exactly one of the three lowest flag bits must be set.
  const int sensorFlags = std::popcount(r.modelFlags & 7u);
  if (sensorFlags == 0) return Reject(why, "no sensor flag");
  if (sensorFlags > 1) return Reject(why, "sensor flag conflict");
  if (!Printable(r.model)) return Reject(why, "bad model name");
  if (!r.oem.empty() && !Printable(r.oem)) return Reject(why, "bad oem name");
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(r.xpixsz > 0) || !(r.ypixsz > 0)) return Reject(why, "bad xpixsz or ypixsz");
  if (r.ioctrol >= 5) return Reject(why, "bad ioctrol");
  if (!CheckResolutions(r, why)) return false;
  if (r.modelFlags & 0x40000) {
    // Accepted lengths are none, one pair, one pair per resolution or, with flag 0x20, 4 * res -
    // 2. For three resolutions these are 0, 2, 6 and 10.
    const std::size_t n = r.ispOffset.size(), res = r.resolutions.size();
    if (n != 0 && n != 2 && n != 2 * res && !((r.modelFlags & 0x20) && n == 4 * res - 2))
      return Reject(why, "bad ispoffset");
  }
  if (r.defaultResolution >= r.resolutions.size()) return Reject(why, "bad defres");
  // Flag 0x100000 and the ioctrol count must agree: set, it needs a count of 1 to 4 and flag
  // 0x80000; clear, it needs a count of 0.
  if (r.modelFlags & 0x100000) {
    if (r.ioctrol == 0) return Reject(why, "bad ioctrol");
    if (!(r.modelFlags & 0x80000)) return Reject(why, "no trigger software");
  } else if (r.ioctrol != 0) {
    return Reject(why, "bad ioctrol");
  }
  if ((r.modelFlags & 0x200000) && !(r.modelFlags & 0x80000)) return Reject(why, "bad trigger single");
  // Flag 0x10 overrides the reported Bayer order and clears the tone curve bit. Without the flag,
  // order 4 is a contradiction and refuses the record.
  if (r.modelFlags & 0x10) {
    r.bayer = 4;
    r.extraFlags &= ~kExtraToneCurve;
  } else if (r.bayer == 4) {
    return Reject(why, "color camera use MONO bayer");
  }
  for (const ParamRange& p : r.params) {
    if (p.code == code::kExpoTime) {
      // Exposure times use the full unsigned range: 3000000000 is negative as a signed number and
      // would fail the ordinary order test below. The minimum must also be at least 1.
      const auto mn = static_cast<std::uint32_t>(p.min), mx = static_cast<std::uint32_t>(p.max),
                 df = static_cast<std::uint32_t>(p.def);
      if (mn < 1 || mn > df || df > mx) return Reject(why, "para range error");
    } else if (p.min > p.def || p.def > p.max) {
      return Reject(why, "para range error");
    }
  }
  if (r.modelFlags & 0x8) {
    for (std::uint16_t v : r.roiFactor)
      if (v % 2) return Reject(why, "roifactor error");
    for (std::uint16_t v : r.roiMin)
      if (v % 2) return Reject(why, "roimin error");
  }
  // No zones at all is accepted, as is a list of three or more.
  if (r.flashZones.size() == 1 || r.flashZones.size() == 2) return Reject(why, "mandatory flash");
  if (!r.Param(code::kExpoTime)) return Reject(why, "no EXPOTIME");
  // Bit 56 reverses the gain rule: such a camera must not report a gain range, while the others
  // must. ModelFromRecord then falls back to 100 for the gain.
  if (r.modelFlags & (1ull << 56)) {
    if (!(r.modelFlags & 0x10)) return Reject(why, "ghopto no flag MONO");
    if (r.modelFlags & (1ull << 35)) return Reject(why, "ghopto exist bad flag CGHDR");
    if (!(r.modelFlags & 0x4000000)) return Reject(why, "ghopto no flag CG");
    if (r.bayer != 4) return Reject(why, "ghopto must bayer MONO");
    if (r.Param(code::kExpoGain)) return Reject(why, "exist bad EXPOGAIN");
  } else if (!r.Param(code::kExpoGain)) {
    return Reject(why, "no EXPOGAIN");
  }
  if (r.Param(54) && r.Param(55) && r.Param(56)) {
    if (r.Param(54)->def < 1 || r.Param(54)->def > 25500) return Reject(why, "bad hdr k def");
    if (r.Param(55)->def > 65535) return Reject(why, "bad hdr b def");
    if (r.Param(56)->def > 4094) return Reject(why, "bad hdr threshold def");
  }
  for (std::uint32_t c : {4124u, 32u})
    if (const ParamRange* p = r.Param(c); p && (p->min != 0 || p->max <= 0)) return Reject(why, "para bad range");
  // Matches the branch in ModelFromRecord: with bit 38 the speed is fixed there and three nonzero
  // timing values are needed, otherwise a speed range starting at 0 must be present.
  if (r.modelFlags & (1ull << 38)) {
    if (!r.vminMargin || !r.sensorClock || !r.vminMax) return Reject(why, "bad vminmargin, sensorclock or vminmax");
  } else {
    const ParamRange* speed = r.Param(15);
    if (!speed) return Reject(why, "no speed");
    if (speed->min != 0 || speed->max < 1) return Reject(why, "speed range error");
  }
  if (const ParamRange* p = r.Param(63); p && (p->min != 0 || p->max < 1)) return Reject(why, "overclock range error");
  if (!CheckTrailer(r, why)) return false;
  // Parameter 24 depends on the brightness average and peak, which DecodeTrailer takes from
  // trailer kinds 8 and 9, so both entries must exist.
  if (r.Param(24)) {
    if (!HasTrailerKind(r, 8)) return Reject(why, "support aepercent, frameinfo no meany");
    if (!HasTrailerKind(r, 9)) return Reject(why, "support aepercent, frameinfo no peaky");
  }
  // An unsupported default format is replaced by 0 instead of refusing the camera.
  if (!SupportsFormat(r, r.defaultPixelFormat)) r.defaultPixelFormat = 0;
  return true;
}

// Walks the record's trailer entries and locates each value by its offset from the end of the
// data. Flag bits are added and never cleared, and values not found are left alone, so the caller
// must pass an initialised info.
void DecodeTrailer(const CameraRecord& r, const std::uint8_t* data, std::uint32_t length, VondraFrameInfo& info) {
  FrameInfoV4& v = info.v4;
  for (const TrailerEntry& e : r.frameInfo) {
    if (e.offset <= 0 || e.kind > 13) continue;
    const auto off = static_cast<std::uint32_t>(e.offset);
    if (e.kind == 13) {
      // The bounds are tested before parsing because TrailerKindBytes has no size for this kind.
      // The flag is set when the parser accepts the record.
      if (off <= length && off >= kGpsRecordBytes && ParseGpsRecord(v, data + length - off)) v.flag |= 0x40;
      continue;
    }
    const std::uint32_t size = TrailerKindBytes(e.kind);
    // Checked against the length received, which can be shorter than the extraBytes CheckTrailer
    // used: an offset of 12 in 8 bytes is skipped.
    if (off > length || off < size) continue;
    const std::uint8_t* p = data + length - off;
    // Two-byte values are read with Get16, as a 32-bit read could pass the end of the trailer. For
    // eight-byte values the low word comes first.
    const std::uint32_t u32 = size >= 4 ? Get32(p) : Get16(p);
    const std::uint64_t u64 = size == 8 ? (std::uint64_t{Get32(p + 4)} << 32) | Get32(p) : u32;
    switch (e.kind) {
      case 0: v.seq = u32; v.flag |= 0x1; break;
      case 1: {
        // A clock below 1 Hz could push the quotient past 64 bits.
        const double ticks = r.tsClock > 0 ? static_cast<double>(u64) / r.tsClock : static_cast<double>(u64);
        // Converting a double outside the target's range is undefined, hence the limit. A raw
        // count of 250 with a clock of 125 gives 2.
        v.timestamp = ticks < 18446744073709551615.0 ? static_cast<std::uint64_t>(ticks) : UINT64_MAX;
        v.flag |= 0x2;
        break;
      }
      case 2: v.shutterseq = u32; v.flag |= 0x4; break;
      case 3: v.expogain = static_cast<std::uint16_t>(u32); v.flag |= 0x8; break;
      case 4: v.blacklevel = static_cast<std::uint16_t>(u32); v.flag |= 0x10; break;
      case 5: v.expotime = u32; v.flag |= 0x20; break;
      case 6: v.luminance = u32; v.flag |= 0x80; break;
      // Shares bit 0x80 with the luminance, so the bit says that at least one of the two is
      // present; the three counts below share 0x100 in the same way.
      case 7: v.focusValue = u64; v.flag |= 0x80; break;
      case 8: info.brightnessAvg = static_cast<std::int32_t>(u32); break;
      case 9: info.brightnessPeak = static_cast<std::int32_t>(u32); break;
      case 10: v.count32a = u32; v.flag |= 0x100; break;
      case 11: v.count64 = u64; v.flag |= 0x100; break;
      case 12: v.count32b = u32; v.flag |= 0x100; break;
      default: break;
    }
  }
}

std::vector<std::uint8_t> SupportedFormats(const CameraRecord& r) {
  std::vector<std::uint8_t> formats;
  for (const FormatFlag& f : kFormatFlags)
    if (r.modelFlags & f.flag) formats.push_back(f.format);
  formats.insert(formats.end(), r.extraPixelFormats.begin(), r.extraPixelFormats.end());
  // Sorted first because unique removes only neighbouring duplicates; a format given by both a
  // flag and the extra list then appears once.
  std::sort(formats.begin(), formats.end());
  formats.erase(std::unique(formats.begin(), formats.end()), formats.end());
  return formats;
}

// Picks the largest payload that fits the MTU along with h header bytes and 28 more. With h 16 and
// MTU 9000 the result is 8000 if bit 45 is set and 8800 if not. With bit 45 clear and MTU 8500 it
// drops straight to 6400, as 8000 is not tried on that path. The final 1408 is returned without a
// check.
std::uint32_t StreamDataSize(std::uint32_t mtu, std::uint32_t h, std::uint64_t modelFlags) {
  if (modelFlags & (1ull << 45)) {
    if (mtu >= h + 8028) return 8000;
  } else if (mtu >= h + 8828) {
    return 8800;
  }
  if (mtu >= h + 6428) return 6400;
  if (mtu >= h + 4028) return 4000;
  return 1408;
}

// ---- stream ------------------------------------------------------------------------------------

std::optional<DataHeader> ParseDataHeader(std::span<const std::uint8_t> d, std::uint32_t headerBytes,
                                          std::uint32_t maxnum) {
  // A packet must hold at least one byte beyond its header. The 18-byte form has two extra bytes
  // in front, after which both forms have the same layout.
  if (d.size() <= headerBytes) return std::nullopt;
  const std::uint8_t* p = d.data() + (headerBytes == 18 ? 2 : 0);
  if (p[0] != kMagic0 || p[1] != kMagic1) return std::nullopt;
  DataHeader h;
  h.session = p[2];
  h.type = static_cast<char>(p[3]);
  h.fno = Get32(p + 4);
  h.pno = Get32(p + 8);
  h.tot = Get32(p + 12);
  // Bounds the total by the caller's limit and the packet number by the total, so a total of 0 is
  // refused as well.
  if (h.tot > maxnum || h.pno >= h.tot) return std::nullopt;
  return h;
}

void PutDataHeader(std::uint8_t* p, std::uint32_t headerBytes, std::uint8_t session, std::uint32_t fno,
                   std::uint32_t pno, std::uint32_t tot) {
  // Skips the two zero bytes of the longer form, so the offsets below serve both.
  if (headerBytes == 18) {
    p[0] = p[1] = 0;
    p += 2;
  }
  // 'I' (image): any letter but the camera's 'A' and 'D' control letters.
  PutHeader(p, session, 'I');
  Put32(p + 4, fno);
  Put32(p + 8, pno);
  Put32(p + 12, tot);
}

// The class numbers do not rise with size: 8800 is 3, 8000 is 0, 6400 is 4, 4000 is 2 and 1408 is
// 1. The comparisons must run from large to small.
std::uint8_t DataSizeClass(std::uint32_t s) {
  if (s >= 8800) return 3;
  if (s >= 8000) return 0;
  if (s >= 6400) return 4;
  if (s >= 4000) return 2;
  return 1;
}

std::vector<std::uint8_t> BuildStartPacket(std::uint8_t session, std::uint8_t resolution, std::uint8_t pixelFormat,
                                           std::uint32_t dataSize, const StreamRect& roi,
                                           std::span<const StreamRect> extra) {
  // The count travels in one byte, so rectangles beyond the 255th are left out.
  const std::size_t n = std::min<std::size_t>(extra.size(), 255);
  std::vector<std::uint8_t> out(18 + 8 * n, 0);
  PutHeader(out.data(), session, 'S');
  out[4] = resolution;
  out[5] = FormatBitDepth(pixelFormat) > 8 ? 1 : 0;
  out[6] = DataSizeClass(dataSize);
  out[7] = pixelFormat;
  Put16(out.data() + 8, static_cast<std::uint32_t>(roi.left));
  Put16(out.data() + 10, static_cast<std::uint32_t>(roi.top));
  // The main rectangle is sent as position and size: left 100 and right 740 send a width of 640.
  // The extra rectangles below send their four fields unchanged, and ParseStartPacket relies on
  // this difference.
  Put16(out.data() + 12, static_cast<std::uint32_t>(roi.right - roi.left));
  Put16(out.data() + 14, static_cast<std::uint32_t>(roi.bottom - roi.top));
  out[17] = static_cast<std::uint8_t>(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::uint8_t* e = out.data() + 18 + 8 * k;
    Put16(e, static_cast<std::uint32_t>(extra[k].left));
    Put16(e + 2, static_cast<std::uint32_t>(extra[k].top));
    Put16(e + 4, static_cast<std::uint32_t>(extra[k].right));
    Put16(e + 6, static_cast<std::uint32_t>(extra[k].bottom));
  }
  return out;
}

std::optional<StartRequest> ParseStartPacket(std::span<const std::uint8_t> p) {
  if (p.size() < 18 || !HasMagic(p) || p[3] != 'S') return std::nullopt;
  StartRequest s;
  s.resolution = p[4];
  s.highBit = p[5];
  s.sizeClass = p[6];
  s.pixelFormat = p[7];
  s.roi.left = Get16(p.data() + 8);
  s.roi.top = Get16(p.data() + 10);
  s.roi.right = s.roi.left + Get16(p.data() + 12);
  s.roi.bottom = s.roi.top + Get16(p.data() + 14);
  const std::size_t n = p[17];
  // The count comes from the packet, so the length is checked against it before the loop reads any
  // rectangle.
  if (p.size() < 18 + 8 * n) return std::nullopt;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t* e = p.data() + 18 + 8 * k;
    s.extra.push_back({Get16(e), Get16(e + 2), Get16(e + 4), Get16(e + 6)});
  }
  return s;
}

std::array<std::uint8_t, kMinDatagram> BuildStopPacket(std::uint8_t session) {
  std::array<std::uint8_t, kMinDatagram> out{};
  PutHeader(out.data(), session, 'T');
  return out;
}

std::array<std::uint8_t, kMinDatagram> BuildStreamAck(std::uint8_t session, std::uint32_t fno) {
  std::array<std::uint8_t, kMinDatagram> out{};
  PutHeader(out.data(), session, 'A');
  Put32(out.data() + 4, fno);
  return out;
}

// Names the frame and both ends of the packet range to send again. As with the stop and
// acknowledge packets, the zeroed array supplies the padding up to kMinDatagram.
std::array<std::uint8_t, kMinDatagram> BuildLostRequest(std::uint8_t session, std::uint32_t fno, std::uint32_t first,
                                                      std::uint32_t last) {
  std::array<std::uint8_t, kMinDatagram> out{};
  PutHeader(out.data(), session, 'L');
  Put32(out.data() + 4, fno);
  Put32(out.data() + 8, first);
  Put32(out.data() + 12, last);
  return out;
}

std::uint32_t FormatBitDepth(std::uint8_t format) {
  static constexpr std::uint8_t kDepth[] = {8, 10, 12, 14, 16, 8, 8, 8, 8, 8, 12, 8, 12, 11, 16, 16, 16, 16, 16, 10};
  // Formats beyond the table count as 8 bits.
  return format < 20 ? kDepth[format] : 8;
}

// The order of the tests matters: formats 12 and 19 have depths above 8 and would otherwise be
// counted at two bytes per pixel. The product is 64 bits wide so that large sizes do not wrap.
std::uint64_t ImageBytes(std::uint32_t width, std::uint32_t height, std::uint8_t format) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (format == 7 || format == 8) return pixels * 3;
  // One and a half bytes per pixel, rounded up to a multiple of 16: 100 pixels need 150 bytes and
  // give 160. The next line does the same with 10 bits per pixel: 125 becomes 128.
  if (format == 12) return (pixels * 3 / 2 + 15) / 16 * 16;
  if (format == 19) return (pixels * 10 / 8 + 15) / 16 * 16;
  if (FormatBitDepth(format) > 8 || format == 6 || format == 11) return pixels * 2;
  return pixels;
}

// Writes the counters at fixed offsets, 56 bytes in all, with the low word of each 64-bit value
// first.
void EncodeStreamStat(const StreamStat& s, std::uint8_t out[kStreamStatBytes]) {
  auto put64 = [&](std::size_t at, std::uint64_t v) {
    Put32(out + at, static_cast<std::uint32_t>(v));
    Put32(out + at + 4, static_cast<std::uint32_t>(v >> 32));
  };
  put64(0, s.received);
  put64(8, s.forwardLost);
  put64(16, s.backwardLost);
  Put32(out + 24, s.totalFrames);
  Put32(out + 28, s.discarded);
  Put32(out + 32, s.acks);
  Put32(out + 36, s.drops);
  put64(40, s.duplicated);
  put64(48, s.behind);
}

}  // namespace vondra::gige
