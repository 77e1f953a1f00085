/*
 * Presents a GigE camera connection as the library's camera device. Settings become numbered
 * commands on the connection, mostly gated by the parameters and flags in the camera's record, and
 * the command helpers answer E_UNEXPECTED once Close has dropped the connection. Frames travel the
 * other way: the connection's callback hands over packets, which are copied into a front buffer,
 * have their trailer decoded, pass through the control layer and are released back to the stream.
 * Attach must run before Open, since frames are dropped until the buffer functions are set. The
 * frame-rate methods compute limits from the record together with the control layer's resolution,
 * format, region and overclock state.
 */
#include "gige/gige_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "config/implcfg.h"
#include "control/gps_record.h"
#include "device/front_buffer.h"
#include "gige/gige_stream.h"
#include "models/camera_model.h"
#include "pipeline/pipeline_types.h"
#include "platform/utf16.h"

namespace vondra::gige {

namespace {

// Index of the flash zone ReadDefectTable looks in first. Shifted into the top byte of RwcFlash's
// action it gives 0x01000004 for a read.
constexpr std::uint32_t kDefectZone = 1;

// I/O control: the command of a type, and whether it addresses the whole camera.
std::uint32_t IoCode(std::uint32_t type, bool& whole) {
  // One command with the type that reads it and the type that writes it; 0 marks a direction the
  // command lacks. Read types are odd and write types even, and IoControl relies on that to tell
  // them apart.
  struct Row {
    std::uint32_t code;
    std::uint8_t read, write;
  };
  static constexpr Row kRows[] = {
      {0x2058, 1, 0},   {0x2059, 3, 4},   {0x205a, 5, 6},   {0x205b, 7, 8},   {0x205c, 9, 10},  {0x205d, 11, 12},
      {0x205e, 13, 14}, {0x205f, 15, 16}, {0x2060, 17, 18}, {0x2061, 19, 20}, {0x2062, 21, 22}, {0x2063, 0, 24},
      {0x2064, 25, 26}, {0x2065, 27, 28}, {0x2066, 29, 30}, {0x2067, 31, 32}, {0x2068, 33, 34}, {0x2069, 35, 36},
      {0x206a, 37, 38}, {0x206b, 39, 40}, {0x206c, 41, 42}, {0x206d, 43, 44}, {0x206e, 45, 46}, {0x2071, 47, 48},
      {0x2072, 49, 50}, {0x2073, 51, 52}, {0x2074, 53, 54}, {0x2076, 55, 56}, {0x2077, 0, 58},  {0x2078, 59, 0},
      {0x2079, 61, 62}, {0x207a, 63, 64}, {0x207b, 65, 66}, {0x207c, 67, 0},  {0x207d, 69, 0},  {0x207e, 71, 0},
  };
  // Both directions of a pair must be listed here. For these types IoControl leaves the line
  // number out of the command; for the others the line goes first and the value second.
  static constexpr std::uint8_t kWhole[] = {9, 10, 17, 18, 19, 20, 21, 22, 29, 30, 47, 48, 51, 52, 53, 54, 55, 56};
  whole = std::find(std::begin(kWhole), std::end(kWhole), type) != std::end(kWhole);
  // Type 0 has to be refused explicitly, because it would otherwise match the zero placeholder of
  // the first one-way row.
  for (const Row& r : kRows)
    if (type != 0 && (r.read == type || r.write == type)) return r.code;
  return 0;
}

// A reply's first bytes into the caller's buffer; an empty reply copies nothing (its data
// pointer may be null).
void CopyReply(const std::vector<std::uint8_t>& reply, void* out, std::size_t length) {
  const std::size_t n = std::min(length, reply.size());
  if (n != 0) std::memcpy(out, reply.data(), n);
}

// The terminator counts towards the needed space, so an 8-character text needs 9 bytes. A text
// that does not fit is refused whole, never cut.
HRESULT CopyText(const std::string& text, void* out, std::size_t length) {
  if (!out) return E_POINTER;
  if (length < text.size() + 1) return E_LENGTHMISMATCH;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

// The verbose line of a delivered frame: what its information trailer held.
void LogFrame(const FrontBuffer& frame, std::uint32_t length) {
  const FrameInfoV4& v = frame.info.v4;
  const auto ts = static_cast<unsigned long long>(v.timestamp);
  // The kinds are tested from the most to the least detailed, so a GPS frame that also carries a
  // sequence number prints the GPS line. Positions are stored as integers: a longitude of 12345678
  // prints as 12.345678.
  if (v.flag & VONDRA_FRAMEINFO_FLAG_GPS) {
    char start[48], end[48];
    LogPrintf("%s: len = %u, seq = %u, ts = %llu, utcstart = %s, utcend = %s, longitude = %.6f, latitude = %.6f, "
              "altitude = %.3f, satellite = %hu",
              "onframe", length, v.seq, ts, UtcText(v.utcStart, start, sizeof start), UtcText(v.utcEnd, end, sizeof end),
              v.longitude / 1e6, v.latitude / 1e6, v.altitude / 1e3, v.satellites);
  } else if (v.flag & VONDRA_FRAMEINFO_FLAG_AUTOFOCUS) {
    LogPrintf("%s: len = %u, seq = %u, ts = %llu, fv = %llu, lum = %u", "onframe", length, v.seq, ts,
              static_cast<unsigned long long>(v.focusValue), v.luminance);
  } else if (v.flag & (VONDRA_FRAMEINFO_FLAG_SEQ | VONDRA_FRAMEINFO_FLAG_TIMESTAMP)) {
    if (TraceWord() & kTraceGige) {
      // The camera's debug counters: the 64-bit values ending 24, 32 and 40 bytes before the end.
      unsigned long long debug[3] = {};
      // The third value starts 48 bytes before the end (length - 32 - 16), so a shorter frame
      // leaves all three counters at zero instead of reading ahead of the data.
      for (std::uint32_t i = 0; i < 3 && length >= 48; ++i) {
        const std::uint8_t* p = frame.data + length - 32 - 8 * i;
        debug[i] = Get32(p) | (static_cast<unsigned long long>(Get32(p + 4)) << 32);
      }
      LogPrintf("%s: len = %u, seq = %u, ts = %llu, debug = %llu, %llu, %llu", "onframe", length, v.seq, ts, debug[0],
                debug[1], debug[2]);
    } else {
      LogPrintf("%s: len = %u, seq = %u, ts = %llu", "onframe", length, v.seq, ts);
    }
  } else {
    LogPrintf("%s: len = %u", "onframe", length);
  }
}

// The camera object's I/O-line object: every setting is a camera command of the device.
class GigeIo final : public CIo {
 public:
  explicit GigeIo(GImpl& device) : device_(device) {}
  HRESULT IoControl(unsigned line, unsigned type, int input, int* out) override {
    return device_.IoControl(line, type, input, out);
  }
  HRESULT SetLineType(int type) override { return device_.IoControl(0, 14, type, nullptr); }
  HRESULT WriteUART(const std::uint8_t* data, std::uint32_t length) override {
    const HRESULT hr = device_.WriteUART(data, length);
    // The device answers with a status, while this interface reports the number of bytes written.
    return FAILED(hr) ? hr : static_cast<HRESULT>(length);
  }
  HRESULT ReadUART(std::uint16_t* out) override {
    std::uint8_t two[2] = {};
    const HRESULT hr = device_.ReadUART(two, 2);
    if (FAILED(hr)) return hr;
    // The first byte received is the low one: 0x34 then 0x12 gives 0x1234. A one-byte reply leaves
    // the high byte zero, and the returned count tells the caller so.
    if (out) *out = static_cast<std::uint16_t>(two[0] | (two[1] << 8));
    return hr;
  }

 private:
  GImpl& device_;
};

}  // namespace

// The connection must not be null: its record is read during construction, through the member
// because the parameter has been moved from.
GImpl::GImpl(std::shared_ptr<GCam> connection, const CameraModel* model, Implcfg* store)
    : connection_(std::move(connection)), record_(connection_->Record()), store_(store) {
  Model = model;
  // Starts from the camera's own default, so the line-clock calculation picks the right mode
  // before SetLowNoise is first called.
  if (const ParamRange* p = record_.Param(22)) lowNoise_ = p->def != 0;
}

GImpl::~GImpl() { Close(); }

// Stores the hooks that tie the device to the rest of the camera object. Without both buffer
// functions OnPacketFrame drops every frame. The event sink and the control layer may be absent:
// events are then only logged, and resolution, pixel format and overclock count as 0.
void GImpl::Attach(GetFront getFront, ReleaseFront release, EventSink events, PlBase* control) {
  getFront_ = std::move(getFront);
  release_ = std::move(release);
  events_ = std::move(events);
  control_ = control;
}

HRESULT GImpl::put(std::uint32_t c, std::uint32_t v0, std::uint32_t v1, std::uint32_t extra) {
  if (!connection_) return E_UNEXPECTED;
  auto cmd = MakeGCmd(c);
  cmd->value[0] = v0;
  cmd->value[1] = v1;
  return connection_->put(cmd, true, extra);
}

// Codes from 0x40000000 up are options of the host's stream engine and are not sent as commands.
// With no engine present the value goes nowhere and the answer is still 0, which is why Stream
// passes the wait percentage again at each start.
HRESULT GImpl::putval(std::uint32_t c, std::uint32_t value) {
  if (!connection_) return E_UNEXPECTED;
  if (c < 0x40000000u) return put(c, value);
  if (auto engine = connection_->Engine()) engine->SetOption(c, value);
  return 0;
}

HRESULT GImpl::putvals(std::uint32_t c, std::uint32_t v0, std::uint32_t v1, std::uint32_t v2, std::uint32_t v3) {
  if (!connection_) return E_UNEXPECTED;
  auto cmd = MakeGCmd(c);
  cmd->value[0] = v0;
  cmd->value[1] = v1;
  cmd->value[2] = v2;
  cmd->value[3] = v3;
  return connection_->put(cmd, true);
}

// One round trip whose reply must hold at least four bytes; a shorter one is refused with
// E_INVALIDARG. A null `out` still performs the exchange and reports its status.
HRESULT GImpl::query(std::uint32_t c, std::uint32_t value, std::uint32_t* out) {
  if (!connection_) return E_UNEXPECTED;
  std::vector<std::uint8_t> reply;
  const std::uint32_t v[4] = {value, 0, 0, 0};
  const HRESULT hr = connection_->get(c, v, reply, 4);
  if (FAILED(hr)) return hr;
  if (reply.size() < 4) return E_INVALIDARG;
  if (out) *out = Get32(reply.data());
  return 0;
}

// Picks the source by code. Codes with notified values are answered from what the connection
// holds, without a query, and fail when it has none. The timeout, retry and control-loss settings
// are the connection's own. Remaining pseudo codes are refused, and what is left is asked of the
// camera.
HRESULT GImpl::getval(std::uint32_t c, std::uint32_t* out) {
  if (!connection_) return E_UNEXPECTED;
  if (IsNotifiedCode(c)) {
    std::uint32_t v = 0;
    if (!connection_->Notified(c, v)) return E_INVALIDARG;
    if (out) *out = v;
    return 0;
  }
  if (c == code::kSetTimeout || c == code::kSetRetry || c == code::kSetControlLoss) {
    if (out)
      *out = c == code::kSetTimeout   ? connection_->QueueTimeout()
             : c == code::kSetRetry   ? connection_->RetryLimit()
                                      : connection_->ControlLoss();
    return 0;
  }
  if (c >= code::kPseudoFirst) return E_INVALIDARG;
  return query(c, 0, out);
}

// Builds the capability bits from the record alone, with no camera traffic. A camera whose record
// offers just parameters 20 and 21 answers 0x8 | 0x20 = 0x28. ResetDefect tests bit 0x10000 of
// this result, so changing that bit's rule also changes which cameras accept the reset.
std::uint32_t GImpl::GetCaps() {
  std::uint32_t caps = 0;
  if (record_.ioctrol) caps |= 0x2 | 0x10000000 | 0x20000000;
  if (record_.extraFlags & 0x2) caps |= 0x4;
  if (HasParam(20)) caps |= 0x8;
  if (HasParam(72)) caps |= 0x10;
  if (HasParam(21)) caps |= 0x20;
  if (record_.extraFlags & 0x10) caps |= 0x40;
  if (HasParam(24)) caps |= 0x80;
  if (HasParam(26)) caps |= 0x100;
  if (HasParam(8272) || HasParam(8273) || HasParam(8275)) caps |= 0x200;
  if (HasParam(23)) caps |= 0x400;
  if (HasParam(67)) caps |= 0x1000;
  if (HasParam(71)) caps |= 0x2000;
  if (HasParam(54) || HasParam(55) || HasParam(56)) caps |= 0x4000;
  if ((record_.modelFlags & (1ull << 56)) || (record_.extraFlags & 0x40)) caps |= 0x10000;
  if (record_.extraFlags & 0x4) caps |= 0x20000;
  if (record_.extraFlags & 0x20) caps |= 0x40000;
  if (HasParam(81)) caps |= 0x100000;
  if (HasParam(84)) caps |= 0x800000;
  if (HasParam(85)) caps |= 0x1000000;
  if (HasParam(86)) caps |= 0x2000000;
  if (HasParam(87)) caps |= 0x4000000;
  if (HasParam(88)) caps |= 0x8000000;
  // Two bits at once: 0x40000000 and the 0x800000 that parameter 84 also sets.
  if (HasParam(89)) caps |= 0x40800000;
  return caps;
}

HRESULT GImpl::Open(const char16_t*) {
  if (!connection_) return E_UNEXPECTED;
  // Both callbacks capture this object, so the session has to end before the object goes away; the
  // destructor's Close does that for a session opened here.
  const HRESULT hr = connection_->open([this](PacketBuf* const* packets, std::uint32_t count) { OnPacketFrame(packets, count); },
                           [this](std::uint32_t c, std::uint32_t n, const std::uint8_t* d) {
                             VONDRA_LOG_DEBUG("%s: evt = 0x%x, len = %u", "EvtCallback", c, n);
                             if (events_) events_(c, n, d);
                           });
  opened_ = SUCCEEDED(hr);
  return hr;
}

void GImpl::Close() {
  if (!connection_) return;
  // Only the object whose open made the session ends it: a refused second opener leaves
  // the first one's session alone.
  if (opened_) connection_->close();
  opened_ = false;
  // From here on the command helpers answer E_UNEXPECTED, and a second Close returns at its first
  // test. The destructor can therefore follow an explicit Close.
  connection_.reset();
}

// An explicit option from 0 to 100 wins, and anything outside that range counts as unset:
// 0xFFFFFFFF arrives as -1. After it come trigger mode with 100, real-time mode with 0, and 1 for
// the ordinary case.
std::uint32_t GImpl::EffectiveWaitPercent() const {
  if (waitPercentOption >= 0 && waitPercentOption <= 100) return static_cast<std::uint32_t>(waitPercentOption);
  if (TriggerMode()) return 100;
  if (control_ && control_->realTimeMode.load()) return 0;
  return connection_ ? 1 : 1;
}

int GImpl::Stream(FrontBuffer* buffers, std::uint32_t count) {
  if (!connection_) return E_UNEXPECTED;
  // A zero count or a null list is the request to stop. The list is otherwise unused, because
  // OnPacketFrame fetches each buffer through getFront_.
  if (count == 0 || !buffers) return connection_->stop();
  StreamStart s;
  s.resolution = control_ ? control_->resolution : 0;
  s.pixelFormat = control_ ? control_->pixelFormat : 0;
  s.waitPercent = EffectiveWaitPercent();
  const RegionState region = Region();
  s.roi = {region.current.left, region.current.top, region.current.right, region.current.bottom};
  return connection_->start(s);
}

// Answers 1 only when an engine exists and accepts the request. A closed connection or a missing
// engine gives 0 rather than an error.
HRESULT GImpl::InterruptGrab(bool enter) {
  if (!connection_) return 0;
  auto engine = connection_->Engine();
  return engine && engine->interrupt_grab(enter) ? 1 : 0;
}

// The mode sent is the pipeline's current one, so it must be stored before this call; the argument
// is ignored. The results of the commands are dropped, as the method has no way to report them.
void GImpl::SetTriggerMode(std::uint8_t) {
  put(0x2028, TriggerMode());
  if (TriggerMode() > 1 && lineValue_ < 5) putval(0x205e, lineValue_);
  put(0x2075, SoftwareTriggerAlways() ? 1 : 0);
}

// Left and top round down and right and bottom round up, so the aligned region covers the
// requested one. With a factor of 16, left 100 becomes 96 and right 1001 becomes 1008. Factors of
// 2 or less leave their edge alone. A model without flag 0x8 gets an empty rectangle.
RoiRect GImpl::AlignRoi(const RoiRect& in) {
  if (!(record_.modelFlags & 0x8)) return RoiRect{};
  RoiRect out = in;
  const std::uint32_t fx = record_.roiFactor[0], fy = record_.roiFactor[1], fr = record_.roiFactor[2],
                      fb = record_.roiFactor[3];
  if (fx > 2) out.left = out.left / static_cast<std::int32_t>(fx) * static_cast<std::int32_t>(fx);
  if (fy > 2) out.top = out.top / static_cast<std::int32_t>(fy) * static_cast<std::int32_t>(fy);
  if (fr > 2) out.right = (out.right + static_cast<std::int32_t>(fr) - 1) / static_cast<std::int32_t>(fr) * static_cast<std::int32_t>(fr);
  if (fb > 2) out.bottom = (out.bottom + static_cast<std::int32_t>(fb) - 1) / static_cast<std::int32_t>(fb) * static_cast<std::int32_t>(fb);
  const std::uint8_t res = control_ ? control_->resolution : 0;
  // A resolution index past the end takes the last entry. The record must hold at least one
  // resolution, since size() - 1 would wrap on an empty list.
  const ResolutionRecord& r = record_.resolutions[std::min<std::size_t>(res, record_.resolutions.size() - 1)];
  const auto width = static_cast<std::int32_t>(r.width), height = static_cast<std::int32_t>(r.height);
  // An all-zero rectangle asks for the whole frame of the current resolution.
  if (!out.left && !out.top && !out.right && !out.bottom) {
    out.right = width;
    out.bottom = height;
    return out;
  }
  const auto mw = static_cast<std::int32_t>(record_.roiMin[0]), mh = static_cast<std::int32_t>(record_.roiMin[1]);
  // A region that is too narrow grows towards the side with more room. On a 1920-wide sensor with
  // a minimum of 64, 0..16 becomes 0..64, while 1900..1910 becomes 1846..1910. The height below
  // follows the same rule.
  if (mw > 2 && out.right - out.left < mw) {
    if (out.left < width - out.right)
      out.right = out.left + mw;
    else
      out.left = out.right - mw;
  }
  if (mh > 2 && out.bottom - out.top < mh) {
    if (out.top < height - out.bottom)
      out.bottom = out.top + mh;
    else
      out.top = out.bottom - mh;
  }
  return out;
}

HRESULT GImpl::SetLEDState(std::uint8_t a, std::uint8_t b, std::uint16_t c) {
  if (!HasParam(27)) return E_NOTIMPL;
  return putvals(27, a, b, c, 0);
}

HRESULT GImpl::GetEEPROMSize() { return static_cast<HRESULT>(record_.eepromSize); }

HRESULT GImpl::ReadEEPROM(std::uint32_t addr, std::uint8_t* buf, std::uint32_t len) {
  if (!connection_) return E_UNEXPECTED;
  const std::uint32_t size = record_.eepromSize;
  if (size == 0) {
    VONDRA_LOG_DEBUG("%s: zero, eeprom = %u", "ReadEEPROM", size);
    return E_NOTIMPL;
  }
  if (addr >= size) {
    VONDRA_LOG_DEBUG("%s: out of range, addr = %u, eeprom = %u", "ReadEEPROM", addr, size);
    return E_INVALIDARG;
  }
  // A read that runs past the end is shortened, not refused: with 4096 bytes of EEPROM, 200 bytes
  // at address 4000 become 96. The sum is done in 64 bits so that a large length cannot wrap.
  // Callers learn the real length from the return value.
  if (std::uint64_t{addr} + len >= size) len = size - addr;
  if (!buf) return E_INVALIDARG;
  // Reads in blocks of at most 1024 bytes. When a later block fails, the earlier ones are already
  // in the caller's buffer, but the answer is the error.
  for (std::uint32_t done = 0; done < len; done += 1024) {
    const std::uint32_t n = std::min<std::uint32_t>(1024, len - done);
    std::vector<std::uint8_t> reply;
    const std::uint32_t v[4] = {n, addr + done, 0, 0};
    HRESULT hr = connection_->get(code::kEepromRead, v, reply, 0xFFFF, len * 5 / 128 + 40);
    // A block that comes back short is a failed read, never a success.
    if (SUCCEEDED(hr) && reply.size() != n) hr = E_LENGTHMISMATCH;
    if (FAILED(hr)) {
      VONDRA_LOG_ERROR("%s, hr = 0x%08x", "ReadEEPROM", static_cast<unsigned>(hr));
      return hr;
    }
    std::memcpy(buf + done, reply.data(), n);
  }
  VONDRA_LOG_DEBUG("%s: ok, %u", "ReadEEPROM", len);
  return static_cast<HRESULT>(len);
}

HRESULT GImpl::WriteEEPROM(std::uint32_t addr, const std::uint8_t* data, std::uint32_t len) {
  if (!connection_) return E_UNEXPECTED;
  const std::uint32_t size = record_.eepromSize;
  if (size == 0) return E_NOTIMPL;
  // Unlike ReadEEPROM, a range that passes the end is refused before anything is written. Ending
  // exactly at the last byte is allowed, and so is a zero length with a null pointer, which
  // answers 0.
  if (addr >= size || len > size || std::uint64_t{addr} + len > size || (!data && len)) {
    VONDRA_LOG_DEBUG("%s: out of range, addr = %u, bufferlen = %u, eeprom = %u", "WriteEEPROM", addr, len, size);
    return E_INVALIDARG;
  }
  // Writes block by block with no rollback: when a block fails, the blocks before it stay written.
  for (std::uint32_t done = 0; done < len; done += 1024) {
    const std::uint32_t n = std::min<std::uint32_t>(1024, len - done);
    auto cmd = MakeGCmd(code::kEepromWrite);
    cmd->value[0] = n;
    cmd->value[1] = addr + done;
    cmd->data.assign(data + done, data + done + n);
    const HRESULT hr = connection_->put(cmd, true, len * 5 / 64 + 40);
    if (FAILED(hr)) {
      VONDRA_LOG_ERROR("%s, hr = 0x%08x", "WriteEEPROM", static_cast<unsigned>(hr));
      return hr;
    }
  }
  return static_cast<HRESULT>(len);
}

HRESULT GImpl::RwcFlash(std::uint32_t action, std::uint32_t addr, std::uint32_t len, std::uint8_t* buf) {
  if (!connection_) return E_UNEXPECTED;
  // The action packs two fields: the top byte is the zone and the low 24 bits are the operation,
  // so 0x02000004 reads zone 2. Zones 255 and 3 stand for the flash as a whole and use a different
  // set of commands.
  const std::uint32_t zone = action >> 24, op = action & 0xFFFFFF;
  const bool whole = zone == 255 || zone == 3;
  const bool known = zone < record_.flashZones.size();
  switch (op) {
    case 0:
      return known ? static_cast<HRESULT>(record_.flashZones[zone]) : E_INVALIDARG;
    case 1:
      return static_cast<HRESULT>(record_.flashEraseBlock);
    // The block unit of operations 4 and 5, which demand addresses that are multiples of 1024 and
    // lengths of at most 1024.
    case 2:
      return 1024;
    case 84:
      return 3000;
    case 3: {
      if (!whole && !known) return E_INVALIDARG;
      std::uint32_t busy = 0;
      const HRESULT hr = query(whole ? code::kFlashBusy : (zone << 16) + code::kZoneBusy, 0, &busy);
      if (FAILED(hr)) return hr;
      // A busy flash is reported as a failure code and an idle one as 0, so a caller can poll
      // until the call succeeds.
      return busy ? MakeHresult(0x8000000Au) : 0;
    }
    case 4:
    case 5: {
      if (!buf || addr % 1024 || len > 1024 || len == 0) {
        VONDRA_LOG_DEBUG("%s: bad, addr = %u, len = %u, p = %p", "RwcFlash", addr, len, static_cast<void*>(buf));
        return E_INVALIDARG;
      }
      // Inside a zone the length must be a multiple of 1024, which together with the test above
      // leaves exactly 1024. The block must also end within the zone's recorded size. Whole-flash
      // access may use a shorter length.
      if (!whole) {
        if (!known || len % 1024) return E_INVALIDARG;
        if (std::uint64_t{addr} + len > record_.flashZones[zone]) return E_INVALIDARG;
      }
      if (op == 5) {
        // Zone commands carry the zone number in their upper half: zone 1 adds 0x10000 to the base
        // code.
        auto cmd = MakeGCmd(whole ? code::kFlashBlock : (zone << 16) + code::kZoneWrite);
        cmd->value[0] = addr;
        cmd->data.assign(buf, buf + len);
        return connection_->put(cmd, true);
      }
      std::vector<std::uint8_t> reply;
      const std::uint32_t v[4] = {addr, 0, 0, 0};
      HRESULT hr = connection_->get(whole ? code::kFlashRead : (zone << 16) + code::kZoneRead, v, reply, 0xFFFF,
                                    whole ? len * 5 / 1024 : 0);
      if (FAILED(hr)) return hr;
      if (reply.empty()) return E_LENGTHMISMATCH;
      // The copy is capped at the caller's length, while the returned count is the size of the
      // camera's reply. ReadDefectTable relies on that count and takes anything but 1024 as a
      // failed read.
      const std::size_t n = std::min<std::size_t>(len, reply.size());
      std::memcpy(buf, reply.data(), n);
      return static_cast<HRESULT>(reply.size());
    }
    case 6: {
      // A whole-flash erase takes no range. Its third value tells the two whole-flash zones apart:
      // 1 for zone 3 and 0 for zone 255.
      if (whole) return putvals(code::kFlashErase, 0, 0, zone == 3 ? 1 : 0, 0);
      if (!known) return E_INVALIDARG;
      const std::uint32_t block = record_.flashEraseBlock;
      // Address and length must both be multiples of the erase block: with 4096-byte blocks,
      // address 8192 passes and 1024 does not. The zero test comes first because a record without
      // a block size would otherwise divide by zero.
      if (!block || addr % block || len % block) return E_INVALIDARG;
      if (std::uint64_t{addr} + len > record_.flashZones[zone]) return E_INVALIDARG;
      return putvals((zone << 16) + code::kZoneErase, addr, len, 0, 0);
    }
    default:
      return E_INVALIDARG;
  }
}

// Fetches the defect table from flash zone 1 when the record gives that zone a size, and from the
// start of the EEPROM otherwise. The first 32-bit word is the length of the whole table, that word
// included. Returns the byte count, or 0 for no table or a failed read. After a 0 the caller must
// not use `table`, which may hold the part read so far.
std::uint32_t GImpl::ReadDefectTable(std::vector<std::uint8_t>& table) {
  if (!defectCache_.empty()) {
    table = defectCache_;
    return static_cast<std::uint32_t>(table.size());
  }
  if (!connection_) return 0;
  const bool defectZone = record_.flashZones.size() > kDefectZone && record_.flashZones[kDefectZone] != 0;
  std::vector<std::uint8_t> page(1024);
  if (defectZone) {
    if (RwcFlash((kDefectZone << 24) | 4, 0, 1024, page.data()) != 1024) return 0;
    const std::uint32_t want = Get32(page.data());
    // The length comes from the device, so it is bounded by 4 MiB and by the zone's size before it
    // drives the loop below.
    if (want < 1 || want > 0x400000 || want > record_.flashZones[kDefectZone]) {
      VONDRA_LOG_DEBUG("%s: bad, want = %u", "ReadDefect", want);
      return 0;
    }
    table.assign(page.begin(), page.begin() + std::min<std::uint32_t>(want, 1024));
    for (std::uint32_t at = 1024; at < want; at += 1024) {
      if (RwcFlash((kDefectZone << 24) | 4, at, 1024, page.data()) != 1024) return 0;
      // Whole pages are read, but only the part belonging to the table is kept: a length of 1500
      // takes 1024 bytes from the first page and 476 from the second.
      table.insert(table.end(), page.begin(), page.begin() + std::min<std::uint32_t>(1024, want - at));
    }
    return static_cast<std::uint32_t>(table.size());
  }
  if (record_.eepromSize == 0) return 0;
  // Any positive count is accepted here, because ReadEEPROM shortens the request on an EEPROM
  // smaller than 1024 bytes.
  if (ReadEEPROM(0, page.data(), 1024) <= 0) return 0;
  const std::uint32_t want = Get32(page.data());
  if (want < 1 || want > 0x400000 || want > record_.eepromSize) return 0;
  table.assign(page.begin(), page.begin() + std::min<std::uint32_t>(want, 1024));
  if (want > 1024) {
    table.resize(want);
    // The length was checked against the EEPROM size, so this read is not shortened, and a
    // different count means it failed.
    if (ReadEEPROM(1024, table.data() + 1024, want - 1024) != static_cast<HRESULT>(want - 1024)) return 0;
  }
  return static_cast<std::uint32_t>(table.size());
}

HRESULT GImpl::GetSensorTemperature(std::int16_t* tenths) {
  if (!(record_.modelFlags & 0x400)) return E_NOTIMPL;
  std::uint32_t v = 0;
  const HRESULT hr = getval(4131, &v);
  if (FAILED(hr)) return hr;
  // The value is signed tenths of a degree, so -2730 is -273.0 degrees. A reading at or below
  // absolute zero is no measurement and is reported as a failure.
  if (static_cast<std::int32_t>(v) <= -2730) return E_FAIL;
  if (tenths) *tenths = static_cast<std::int16_t>(v);
  return 0;
}

HRESULT GImpl::IspSetMatrix(const double m[9]) {
  if (!connection_) return E_UNEXPECTED;
  auto cmd = MakeGCmd(50);
  for (int i = 0; i < 9; ++i) {
    // Each coefficient is scaled by 1023, cut towards zero and sent as a signed 16-bit number, low
    // byte first. 1.0 becomes 1023 (FF 03) and -0.5 becomes -511 (01 FE). Nothing clamps the
    // product, so magnitudes must stay below about 32.
    const auto v = static_cast<std::int16_t>(std::trunc(m[i] * 1023));
    cmd->data.push_back(static_cast<std::uint8_t>(v));
    cmd->data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  return connection_->put(cmd, true);
}

HRESULT GImpl::IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) {
  if (!table || bitDepth > 16) return E_INVALIDARG;
  if (!connection_) return E_UNEXPECTED;
  // The caller's table must hold 2^bitDepth entries. Up to 8 bits each entry is sent as one byte,
  // above that as two with the low byte first: depth 8 sends 256 bytes and depth 12 sends 8192.
  const std::uint32_t n = 1u << bitDepth;
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; i < n; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(table[i]));
    if (bitDepth > 8) bytes.push_back(static_cast<std::uint8_t>(table[i] >> 8));
  }
  return connection_->putBlock(57, bytes.data(), bytes.size());
}

HRESULT GImpl::Pause(bool on) {
  // The stream engine is told before the camera. Only the camera's answer is returned, since the
  // engine option reports success even with no stream running. Flush follows the same order.
  putval(0x40000003, on ? 1 : 0);
  return put(code::kPause, on ? 1 : 0);
}

HRESULT GImpl::Flush() {
  putval(0x40000002, 0);
  return put(42, 1);
}

HRESULT GImpl::SetRealtime(std::uint32_t mode) {
  // The percentage is worked out from the control layer's stored real-time mode, not from the
  // argument, so the new mode must be stored there before this call.
  putval(0x40000001, EffectiveWaitPercent());
  return put(43, mode & 0xFF);
}

HRESULT GImpl::SetSharpen(std::uint32_t strength, std::uint32_t, std::uint32_t) {
  if (!HasParam(20)) return E_NOTIMPL;
  return put(20, strength & 0xFFFF);
}

HRESULT GImpl::SetOverclock(std::uint32_t value) {
  const ParamRange* p = record_.Param(63);
  if (!p) return E_NOTIMPL;
  if ((value & 0xFF) > static_cast<std::uint32_t>(p->max)) return E_INVALIDARG;
  // The recalculation that follows takes the overclock level from the control layer, not from this
  // argument, so that state has to be current by then.
  const HRESULT hr = put(63, value & 0xFF);
  // The sensor clock follows the overclock level: the frame rate is worked out again.
  if (SUCCEEDED(hr) && control_) control_->SetPrecise(control_->preciseFrameRate);
  return FAILED(hr) ? hr : 0;
}

std::uint32_t GImpl::GetOverclockMax() {
  const ParamRange* p = record_.Param(63);
  return p ? static_cast<std::uint32_t>(p->max) & 0xFF : 0;
}

HRESULT GImpl::SetSequencerNumber(std::uint32_t count) {
  // Parameter 8276 stands for the sequencer as a whole: its presence also gates commands 8277,
  // 8278 and 8279.
  if (!HasParam(8276)) return E_NOTIMPL;
  return put(8277, count);
}

HRESULT GImpl::GetHwEvent(std::uint16_t) {
  if (!ModelFlag(42)) return E_NOTIMPL;
  std::uint32_t v = 0;
  const HRESULT hr = getval(51, &v);
  if (FAILED(hr)) return hr;
  // The status itself is the answer: 0 when the camera reports a non-zero value and 1 when it
  // reports zero. The event number is not used for reading.
  return v == 0 ? 1 : 0;
}

HRESULT GImpl::SetHwEvent(std::uint16_t event, std::uint32_t on) {
  if (!ModelFlag(42)) return E_NOTIMPL;
  return putvals(51, event, on & 0xFF, 0, 0);
}

HRESULT GImpl::SetTec(bool on) {
  if (!(record_.modelFlags & model_flag::kTecOnOff)) return E_NOTIMPL;
  return put(4125, on ? 1 : 0);
}

HRESULT GImpl::SetTecTarget(std::int16_t target) {
  // Widened with its sign, so a target of -100 is sent as 0xFFFFFF9C.
  return PutIf(4126, static_cast<std::uint32_t>(static_cast<std::int32_t>(target)));
}

HRESULT GImpl::SetConversionGain(std::uint32_t value) {
  const ParamRange* p = record_.Param(19);
  // Needs either of the two model flags as well as the parameter's range, which supplies the
  // limits tested below.
  if (!(ModelFlag(26) || ModelFlag(35)) || !p) return E_NOTIMPL;
  const auto v = static_cast<std::int32_t>(value & 0xFF);
  if (v < p->min || v > p->max) return E_INVALIDARG;
  return putval(19, static_cast<std::uint32_t>(v));
}

HRESULT GImpl::SetLowNoise(bool on) {
  if (!((record_.modelFlags >> 40) & 1)) return E_NOTIMPL;
  // Stored before the command goes out, because LowNoiseMode uses this state to choose the line
  // timing for later frame-rate calculations.
  lowNoise_ = on;
  return put(22, on ? 1 : 0);
}

HRESULT GImpl::GetTecVoltage(std::uint32_t* voltage) {
  std::uint32_t v = 0;
  const HRESULT hr = getval(4127, &v);
  // A failed query and a negative reading both come out as 0, and the method itself reports
  // success either way.
  if (voltage) *voltage = FAILED(hr) || static_cast<std::int32_t>(v) < 0 ? 0 : v;
  return 0;
}

HRESULT GImpl::SetLightSource(std::uint32_t level) {
  if (!ModelFlag(43) || !HasParam(33)) return E_NOTIMPL;
  return putval(33, level & 0xFFFF);
}

HRESULT GImpl::SetHdrKb(double k, std::uint16_t b) {
  // The slope is cut to a whole number, so 2.9 is sent as 2, and it must fit 16 unsigned bits. The
  // offset is sent only after the slope was accepted.
  const HRESULT hr = put(54, static_cast<std::uint16_t>(k));
  return FAILED(hr) ? hr : put(55, b);
}

HRESULT GImpl::SetHdrGain(std::uint16_t high, std::uint16_t low) {
  if (!HasParam(74)) return E_NOTIMPL;
  return putvals(74, high, low, 0, 0);
}

HRESULT GImpl::SetParam65(std::uint32_t value) {
  if (!HasParam(65)) return E_NOTIMPL;
  return putvals(65, value, 0, 0, 0);
}

HRESULT GImpl::ResetDefect() { return (GetCaps() & 0x10000) ? put(66, 1) : E_NOTIMPL; }

HRESULT GImpl::GetChamberHT(std::int32_t* value) {
  if (!HasParam(4132)) return E_NOTIMPL;
  return getval(4132, reinterpret_cast<std::uint32_t*>(value));
}

HRESULT GImpl::GetEnvHT(std::int32_t* value) {
  if (!HasParam(4133)) return E_NOTIMPL;
  return getval(4133, reinterpret_cast<std::uint32_t*>(value));
}

HRESULT GImpl::GetUptime(std::uint32_t* seconds) {
  if (!HasParam(87)) return E_NOTIMPL;
  return getval(87, seconds);
}

std::vector<std::uint32_t> GImpl::GetExcludedPixelFormats() {
  // Owner points at the control layer's current resolution. An index outside the record gives an
  // empty list here, unlike CurrentResolution, which falls back to the last entry.
  const std::uint8_t res = Owner ? *Owner : 0;
  if (res >= record_.resolutions.size()) return {};
  const std::vector<std::uint8_t>& b = record_.resolutions[res].bytes;
  return {b.begin(), b.end()};
}

std::vector<std::uint32_t> GImpl::GetPixelFormats() {
  return {record_.extraPixelFormats.begin(), record_.extraPixelFormats.end()};
}

HRESULT GImpl::GetSequencerMode(std::uint32_t* mode) {
  if (!HasParam(8276)) return E_NOTIMPL;
  std::uint32_t v = 0;
  const HRESULT hr = getval(8276, &v);
  if (FAILED(hr)) return hr;
  if (mode) *mode = v != 0 ? 1 : 0;
  return 0;
}

HRESULT GImpl::SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds) {
  if (!HasParam(8276)) return E_NOTIMPL;
  return putvals(8278, index, microseconds, 0, 0);
}

HRESULT GImpl::SetSequencerExpoGain(std::uint32_t index, std::uint16_t gainPercent) {
  if (!HasParam(8276)) return E_NOTIMPL;
  return putvals(8279, index, gainPercent, 0, 0);
}

std::vector<std::uint32_t> GImpl::GetLaneList() { return {record_.lanes.begin(), record_.lanes.end()}; }

std::uint32_t GImpl::GetOption134() {
  const bool gps = std::any_of(record_.frameInfo.begin(), record_.frameInfo.end(),
                               [](const TrailerEntry& e) { return e.kind == 13; });
  // Needs both the parameter and a trailer entry of kind 13. The two special answers differ: 0
  // without support, 0xFFFFFFFF when the query fails.
  if (!HasParam(92) || !gps) return 0;
  std::uint32_t v = 0;
  return SUCCEEDED(getval(92, &v)) ? v : 0xFFFFFFFFu;
}

// ---- precise frame rate ----------------------------------------------------------------------------

const ResolutionRecord& GImpl::CurrentResolution() const {
  const std::uint8_t res = control_ ? control_->resolution : 0;
  return record_.resolutions[std::min<std::size_t>(res, record_.resolutions.size() - 1)];
}

std::uint32_t GImpl::Clock() const {
  const std::uint8_t k = control_ ? control_->overclock : 0;
  const std::vector<std::uint32_t>& clocks = record_.u32List;
  // Level 1 is the first entry of the clock list, and a level past the end takes the last. With
  // three clocks, level 2 uses index 1 and level 9 uses index 2. Level 0 or an empty list means
  // the base clock.
  if (k >= 1 && !clocks.empty()) return clocks[std::min<std::size_t>(k, clocks.size()) - 1];
  return record_.sensorClock;
}

bool GImpl::DeepFormat() const {
  const std::uint8_t format = control_ ? control_->pixelFormat : 0;
  return Model && Model->maxBitDepth > 8 && PixelFormatSampleDepth(format) > 8;
}

// Chooses the entry of a timing list that applies to the current pixel format. A single entry
// serves all formats. A list as long as the supported formats is indexed by the format's position.
// Otherwise entry 0 serves shallow formats and entry 1 those deeper than 8 bits.
std::uint32_t GImpl::Pick(const std::vector<std::uint32_t>& list) const {
  if (list.empty()) return 0;
  if (list.size() == 1) return list[0];
  const std::vector<std::uint8_t> formats = SupportedFormats(record_);
  if (list.size() == formats.size()) {
    const std::uint8_t format = control_ ? control_->pixelFormat : 0;
    const auto at = std::find(formats.begin(), formats.end(), format);
    if (at != formats.end()) return list[static_cast<std::size_t>(at - formats.begin())];
  }
  // Index 1 exists here, because lists of zero and one entry have already returned.
  return list[DeepFormat() ? 1 : 0];
}

// Returns the current resolution's low-noise timing, or null when the mode is off or the
// resolution has no such entry; LineClocks then uses the resolution's ordinary lists. The pointer
// leads into the record and is not the caller's to free.
const ModeEntry* GImpl::LowNoiseMode() const {
  if (!lowNoise_) return nullptr;
  for (const ModeEntry& m : CurrentResolution().modes)
    if (m.name == "LOWNOISE") return &m;
  return nullptr;
}

// Computes the clocks one line takes: the larger of the sensor's minimum and the count at which
// the pixel rate stays within the listed maximum frame rate. Example: clock 74250000, width 1920,
// height 1080, margin 45 and a listed rate of 30 give 1920 * 74250000 / (30 * 1125 * 1920) = 2200.
// A region 960 wide needs 1100.
std::uint32_t GImpl::LineClocks() const {
  const ResolutionRecord& r = CurrentResolution();
  const ModeEntry* mode = LowNoiseMode();
  const std::uint32_t hmin = Pick(mode ? mode->hmin : r.hmin);
  if (r.u32s.empty()) return hmin;
  const RegionState region = Region();
  const std::int64_t roiWidth = std::int64_t{region.current.right} - region.current.left;
  const double w = roiWidth > 0 ? static_cast<double>(roiWidth) : r.width;
  const double t = r.two[1] ? static_cast<double>(r.two[1])
                            : (static_cast<double>(record_.vminMargin) + r.height) * static_cast<double>(r.width);
  const double e = static_cast<double>(Pick(mode ? mode->maxfps : r.u32s)) * t;
  double lines = e > 0 ? std::round(w * Clock() / e) : 0;
  // The negated comparison also catches a value that is not a number. Such a result, or one too
  // large for 32 bits, becomes 0, so the minimum decides.
  if (!(lines <= 0xFFFFFFFFu)) lines = 0;
  return std::max(hmin, static_cast<std::uint32_t>(lines));
}

// Highest frame rate: the sensor clock divided by lines per frame times clocks per line. With
// clock 74250000, 1080 region lines plus a margin of 45, and 2200 clocks per line, the answer is
// 74250000 / (1125 * 2200) = 30. A model without flag 38 answers 0.
std::uint32_t GImpl::GetPreciseMax() {
  if (!ModelFlag(38)) return 0;
  const ResolutionRecord& r = CurrentResolution();
  std::uint64_t v = r.two[0];
  if (v == 0) {
    const RegionState region = Region();
    const std::int64_t roiHeight = std::int64_t{region.current.bottom} - region.current.top;
    v = std::uint64_t{record_.vminMargin} + (roiHeight > 0 ? static_cast<std::uint64_t>(roiHeight) : r.height);
  }
  // A bandwidth of 0, or no control layer, counts as 100 percent. At 50 percent the 2200 clocks of
  // a line become 4400 and the maximum rate halves.
  const std::uint32_t percent = control_ && control_->bandwidth ? control_->bandwidth : 100;
  std::uint64_t c = std::min<std::uint64_t>(std::uint64_t{LineClocks()} * 100 / percent, 65534);
  // Rounds an odd count up to even. The cap of 65534 is itself even, so rounding cannot exceed it.
  c += c & 1;
  if (v == 0 || c == 0) return 0;
  return static_cast<std::uint32_t>(Clock() / (v * c));
}

std::uint32_t GImpl::GetPreciseMin() {
  if (!ModelFlag(38)) return 1;
  const std::vector<std::uint32_t>& hmin = CurrentResolution().hmin;
  const std::size_t at = DeepFormat() ? 1 : 0;
  // The longest frame is the minimum line time multiplied by vminMax lines. A list without an
  // entry for the current depth leaves the product at 0, and the answer falls back to 1.
  const std::uint64_t d = at < hmin.size() ? std::uint64_t{hmin[at]} * record_.vminMax : 0;
  // One is added because the division rounds down, and the rate must lie above the one the longest
  // frame gives: a quotient of 1.03 answers 2.
  return d ? static_cast<std::uint32_t>(Clock() / d + 1) : 1;
}

HRESULT GImpl::SetPrecise(std::uint32_t value) {
  if (!ModelFlag(38)) return E_NOTIMPL;
  // The line clocks travel with the rate, so the command has to be repeated when they change, as
  // after a new region width, resolution or overclock level.
  return putvals(0x1011, value, LineClocks(), 0, 0);
}

HRESULT GImpl::SetBandwidth(std::uint32_t value, bool reapply) {
  if (!ModelFlag(38)) return E_NOTIMPL;
  const HRESULT hr = put(0x1010, value & 0xFF);
  // The caller decides whether the stored frame rate is sent again at once; with `reapply` off
  // that is left to the caller.
  if (SUCCEEDED(hr) && reapply && control_) control_->SetPrecise(control_->preciseFrameRate);
  return FAILED(hr) ? hr : 0;
}

HRESULT GImpl::SetTestPattern(std::uint16_t pattern) {
  if (!HasParam(38)) return E_NOTIMPL;
  return put(38, pattern);
}

HRESULT GImpl::ReadReg(std::uint16_t reg, std::uint16_t* value) {
  std::uint32_t v = 0;
  const HRESULT hr = query(code::kReadReg, reg, &v);
  if (FAILED(hr)) return hr;
  if (value) *value = static_cast<std::uint16_t>(v);
  return 0;
}

HRESULT GImpl::WriteUART(const std::uint8_t* data, std::uint32_t length) {
  if (!HasParam(8300)) return E_NOTIMPL;
  if (!data) return E_INVALIDARG;
  if (!connection_) return E_UNEXPECTED;
  // Only the low 16 bits of the length count, here and in ReadUART, which refuses a length whose
  // low 16 bits are zero.
  return connection_->putBlock(code::kUartWrite, data, length & 0xFFFF);
}

HRESULT GImpl::ReadUART(std::uint8_t* buffer, std::uint32_t length) {
  if (!HasParam(8300)) return E_NOTIMPL;
  if (!buffer || (length & 0xFFFF) == 0) return E_INVALIDARG;
  if (!connection_) return E_UNEXPECTED;
  std::vector<std::uint8_t> reply;
  const std::uint32_t v[4] = {};
  const HRESULT hr = connection_->get(code::kUartRead, v, reply);
  if (FAILED(hr)) return hr;
  // Copies no more than the buffer takes and leaves the rest of it untouched after a short reply.
  // The returned count is the full reply size, so it can exceed what was copied.
  CopyReply(reply, buffer, length & 0xFFFF);
  return static_cast<HRESULT>(reply.size());
}

HRESULT GImpl::IoControl(std::uint32_t line, std::uint32_t type, std::int32_t value, std::int32_t* out) {
  bool whole = false;
  const std::uint32_t c = IoCode(type, whole);
  if (!c) return E_INVALIDARG;
  // Odd types read and even types write, matching the pairs in the command table. A one-way type
  // such as 24 has no partner: type 23 finds no row and is refused above.
  if (type % 2) {
    std::uint32_t v = 0;
    // A whole-camera setting goes through getval and may be answered from a notified value. A line
    // setting is queried from the camera with the line number as its argument.
    const HRESULT hr = whole ? getval(c, &v) : query(c, line, &v);
    if (SUCCEEDED(hr) && out) *out = static_cast<std::int32_t>(v);
    return hr;
  }
  // Remembered even if the command then fails, because SetTriggerMode consults it later.
  if (type == 14) lineValue_ = static_cast<std::uint8_t>(value);
  return whole ? putval(c, static_cast<std::uint32_t>(value)) : putvals(c, line, static_cast<std::uint32_t>(value), 0, 0);
}

// The returned object keeps a reference to this device, so it must not outlive it. The register
// port is not needed, since the settings travel as commands.
std::unique_ptr<CIo> GImpl::MakeIo(IoRegisterPort) { return std::make_unique<GigeIo>(*this); }

// Assumes a caller's buffer of 64 bytes; longer texts are refused by CopyText rather than cut.
HRESULT GImpl::QueryByName(const char* name, void* out) { return QueryByNameSized(name, out, 64); }

// Answers differ in kind by name: texts give 0, "mac" gives 6 and "eepromsize" 4 as byte counts,
// and "revision" returns its value as the status itself. A caller has to know the name to read the
// result.
HRESULT GImpl::QueryByNameSized(const char* name, void* out, std::size_t length) {
  if (!name) return E_INVALIDARG;
  if (!connection_) return E_UNEXPECTED;
  const std::string k(name);
  auto u32 = [&](HRESULT hr, std::uint32_t v) -> HRESULT {
    if (FAILED(hr)) return hr;
    if (!out) return E_POINTER;
    std::memcpy(out, &v, 4);
    return 0;
  };
  std::uint32_t v = 0;
  if (k == "gvcptimeout") return u32(getval(code::kSetTimeout, &v), v);
  if (k == "gvcplost") return u32(getval(code::kSetControlLoss, &v), v);
  if (k == "gvspwaitpercent") return E_INVALIDARG;
  if (k == "oemid") return u32(getval(73, &v), v);
  if (k == "productiondate") {
    const std::string& d = record_.productDate;
    // Eight characters are taken as a full date. Six lack the century, so "240315" is returned as
    // "20240315". Other lengths are refused.
    if (d.size() == 8) return CopyText(d, out, length);
    if (d.size() == 6) return CopyText("20" + d, out, length);
    return E_UNEXPECTED;
  }
  if (k == "revision") return record_.revision;
  if (k == "hwversion") return CopyText(record_.hwVersion, out, length);
  if (k == "fwversion") return CopyText(record_.fwVersion, out, length);
  if (k == "fpgaversion") return CopyText(record_.fpgaVersion, out, length);
  if (k == "name") return CopyText(record_.name, out, length);
  if (k == "mcuversion") return record_.mcuVersion.empty() ? E_NOTIMPL : CopyText(record_.mcuVersion, out, length);
  if (k == "ip") return CopyText(record_.ip, out, length);
  if (k == "mac") {
    if (!out) return E_POINTER;
    if (length < 6) return E_LENGTHMISMATCH;
    std::memcpy(out, record_.mac.data(), 6);
    return 6;
  }
  if (k == "eepromsize") return u32(0, record_.eepromSize) == 0 ? 4 : E_POINTER;
  if (k == "stat" || k == "hostip" || k == "packetsize" || k == "gigepapi" || k == "gigepdrv" || k == "nic" ||
      k == "mbps" || k == "pci" || k == "drvtime" || k == "gvsplost") {
    if (!out) return E_POINTER;
    return connection_->QueryByName(name, length, out);
  }
  // These names are read from the camera at the time of the call, while "name" without the tilde
  // comes from the stored record. No terminator is added, and the returned size can exceed the
  // part that was copied.
  if (k == "~oem" || k == "~productdate" || k == "~name" || k == "enum") {
    if (!out || length == 0) return E_INVALIDARG;
    const std::uint32_t c = k == "~oem" ? code::kOem : k == "~productdate" ? code::kProductDate : k == "~name" ? code::kName : code::kEnumRead;
    std::vector<std::uint8_t> reply;
    const std::uint32_t none[4] = {};
    const HRESULT hr = connection_->get(c, none, reply, 0xFFFF, c == code::kEnumRead ? static_cast<std::uint32_t>(length * 40 / 1024 + 40) : 40);
    if (FAILED(hr)) return hr;
    CopyReply(reply, out, length);
    return static_cast<HRESULT>(reply.size());
  }
  return E_NOTIMPL;
}

HRESULT GImpl::PutByName(const char* name, const void* data, std::uint32_t value) {
  if (!name) return E_NOTIMPL;
  if (!connection_) return E_UNEXPECTED;
  const std::string k(name);
  const auto* text = static_cast<const std::uint8_t*>(data);
  auto textLength = [&]() -> std::size_t {
    // The value is normally the byte count. 0xFFFFFFFF asks for the length of a terminated text,
    // and for "name" 0 does so too, since a caller may pass just the text.
    if (value != 0xFFFFFFFFu && !(k == "name" && value == 0)) return value;
    return text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
  };
  if (k == "heartbeattimeout") return put(60, value);
  if (k == "gvcptimeout") return putval(code::kSetTimeout, value);
  if (k == "gvcpretry") return putval(code::kSetRetry, value);
  if (k == "gvcplost") return putval(code::kSetControlLoss, value);
  if (k == "gvsplost") return putval(0x40000004, value);
  if (k == "gvspwaitpercent") {
    // Kept as well as sent: the option reaches only a running engine, while the stored value is
    // used by EffectiveWaitPercent at the next start.
    waitPercentOption = static_cast<std::int32_t>(value);
    return putval(0x40000001, value);
  }
  if (k == "oem" || k == "productdate" || k == "name") {
    if (!text) return E_INVALIDARG;
    const std::uint32_t c = k == "oem" ? code::kOem : k == "productdate" ? code::kProductDate : code::kName;
    return connection_->putBlock(c, text, textLength(), 40);
  }
  if (k == "enum") {
    if (!text) return E_INVALIDARG;
    return connection_->putBlock(code::kEnumWrite, text, textLength(), value * 80 / 1024 + 40);
  }
  if (k == "mac") {
    if (value != 6) return E_INVALIDARG;
    if (!text) return E_POINTER;
    return connection_->putBlock(code::kSetMac, text, 6, 40);
  }
  if (k == "ip") {
    if (value != 49) return E_INVALIDARG;
    if (!text) return E_POINTER;
    return connection_->putBlock(code::kSetIpConfig, text, 49, 40);
  }
  if (k == "vendor") {
    // Up to 16 bytes in whole 4-byte words, padded with zeros: 8 bytes fill the first two words
    // and leave the last two zero.
    if (value > 16 || value % 4 || !text) return E_INVALIDARG;
    std::uint8_t b[16] = {};
    std::memcpy(b, text, value);
    return putvals(70, Get32(b), Get32(b + 4), Get32(b + 8), Get32(b + 12));
  }
  if (k == "reloadflash") return put(80, 0);
  return E_NOTIMPL;
}

// ---- frames --------------------------------------------------------------------------------------

std::uint32_t GImpl::FixExtraBytes(std::uint64_t image, std::uint32_t extraBytes, std::uint64_t received,
                                   std::uint32_t* extra) {
  // The expected trailer size is accepted whatever it is. Any other surplus over the image is
  // taken as the trailer if it is at most 8192 bytes: an image of 1000000 with 1000064 received
  // gives an extra of 64. Less than a full image returns 0 and leaves `extra` unset.
  if (received == image + extraBytes) {
    *extra = extraBytes;
    return static_cast<std::uint32_t>(received);
  }
  if (received >= image && received <= image + 8192) {
    *extra = static_cast<std::uint32_t>(received - image);
    return static_cast<std::uint32_t>(received);
  }
  return 0;
}

// Turns one frame's packets into a delivered front buffer. Once a buffer has been taken, each path
// must release it exactly once, with false for a rejected frame and true for a delivered one.
void GImpl::OnPacketFrame(PacketBuf* const* packets, std::uint32_t count) {
  if (!getFront_ || !release_) return;
  FrontBuffer* frame = getFront_(nullptr);
  if (!frame) return;  // no free buffer: the frame is dropped (the camera object counts it)
  std::uint64_t received = 0;
  for (std::uint32_t i = 0; i < count; ++i) received += packets[i]->length;
  std::uint32_t width = record_.resolutions[std::min<std::size_t>(control_ ? control_->resolution : 0,
                                                                  record_.resolutions.size() - 1)]
                            .width;
  std::uint32_t height = record_.resolutions[std::min<std::size_t>(control_ ? control_->resolution : 0,
                                                                   record_.resolutions.size() - 1)]
                             .height;
  const std::uint8_t bin = frame->binFactor > 1 ? frame->binFactor : 1;
  // Binned sizes are rounded down to even numbers: a width of 2590 at factor 4 gives 647 and then
  // 646.
  width = width / bin / 2 * 2;
  height = height / bin / 2 * 2;
  // Cleared so that a reused buffer does not carry over its previous trailer size; the real one is
  // set once the length has been accepted.
  frame->extraBytes = 0;
  const std::uint64_t image = FrontBuffer::CalcBytes(*frame, width, height);
  std::uint32_t extra = 0;
  const std::uint32_t length = FixExtraBytes(image, record_.extraBytes, received, &extra);
  // The buffer must hold what the camera sent: a larger frame is never copied.
  if (length == 0 || length > frame->blockSize - static_cast<std::uint32_t>(frame->data - frame->base)) {
    VONDRA_LOG_DEBUG("%s: bad length, frame = %u, extrabytes = %d, recv = %u", "fix_extrabytes",
                     static_cast<unsigned>(image), static_cast<int>(record_.extraBytes), static_cast<unsigned>(received));
    release_(frame, false);
    return;
  }
  frame->extraBytes = extra;
  std::uint32_t placed = 0;
  // Packets are laid end to end in array order. An accepted length equals their sum, so they all
  // fit, and the minimum keeps each copy within the checked length.
  for (std::uint32_t i = 0; i < count && placed < length; ++i) {
    const std::uint32_t n = std::min(packets[i]->length, length - placed);
    std::memcpy(frame->data + placed, packets[i]->payload, n);
    placed += n;
  }
  // The trailer is decoded first because both the log line and the control layer work from the
  // frame after it.
  if (extra) DecodeTrailer(record_, frame->data, length, frame->info);
  if (TraceVerboseOn()) LogFrame(*frame, length);
  if (control_) control_->OnFrame(*frame);
  // Last, since the buffer goes back to the stream here and must not be touched afterwards.
  release_(frame, true);
}

// ---- ImplG ---------------------------------------------------------------------------------------

ImplG::ImplG(std::shared_ptr<GCam> connection, const CameraModel* model, std::unique_ptr<Implcfg> store,
             const DllCfg& config)
    : BaseImpl(model, std::move(store), config),
      GImpl(std::move(connection), model, BaseImpl::Store()),
      PlBase(model, BaseImpl::Store(), static_cast<GImpl*>(this), config) {
  // These point at members of the control layer, so they are set here, once all the bases have
  // been constructed.
  Owner = &this->PlBase::resolution;
  OwnerFormat = &this->PlBase::pixelFormat;
  // The hooks go in before BindParts and FirstOpen, so a frame or event set off by those cannot
  // find them unset.
  Attach([this](FrontBuffer* f) { return BaseImpl::Stream().get_front(f); },
         [this](FrontBuffer* f, bool ok) { BaseImpl::Stream().FrontBufferRelease(f, ok); },
         [this](std::uint32_t c, std::uint32_t n, const void* d) { BaseImpl::EvtCallback(c, n, d); },
         static_cast<PlBase*>(this));
  // The camera's own light-source default, where the control layer would take half the range.
  if (const ParamRange* p = GImpl::Record().Param(33); p && (model->flags & model_flag::kLightSource))
    PlBase::lightSourceLevel = static_cast<std::uint16_t>(p->def);
  // The serial number the host reads: the camera's own, when it fits the control layer's text.
  if (const std::string& sn = GImpl::Record().sn; !sn.empty() && sn.size() < sizeof PlBase::serial) {
    std::memcpy(PlBase::serial, sn.data(), sn.size());
    // The strict size test above leaves room for this terminator.
    PlBase::serial[sn.size()] = '\0';
    PlBase::serialLength = static_cast<std::int32_t>(sn.size());
  }
  BindParts(static_cast<GImpl*>(this), static_cast<PlBase*>(this), false);
  FirstOpen();
}

// A failed open is passed straight back. Otherwise the pipeline is set up for the resolution
// first, then the trigger settings are sent, and the pause is lifted last, so the camera has its
// trigger mode before it is let go.
HRESULT ImplG::StartCamera(std::uint8_t resolution, HRESULT openResult) {
  if (FAILED(openResult)) return openResult;
  PlBase::InitPipeLineStep1(resolution);
  GImpl::SetTriggerMode(0);
  if (BaseImpl::Model()->flags & 0x40000) GImpl::put(61, 1);
  return GImpl::put(code::kPause, 0);
}

void ImplG::StopCamera() {
  // Stops the stream but leaves the session open; ending the session is left to Close.
  if (auto c = Connection()) c->stop();
}

BaseImpl* NewGigeCamera(GMngr& manager, const std::string& id, const char16_t* params, const DllCfg& config,
                        std::uint32_t traceWord, const std::string& appName) {
  auto connection = manager.Find(id);
  // An id the manager does not know gives null. Otherwise the caller owns the returned camera.
  if (!connection) return nullptr;
  VONDRA_LOG_DEBUG("%s: sid = %s, oem = %s, model = %s", "new_gcam", connection->Record().sid.c_str(),
                   connection->Record().oem.c_str(), connection->Record().model.c_str());
  // Taken now because the connection is moved into the camera below. The model must not be null,
  // as its name is read on the next statement.
  const CameraModel* model = connection->Model();
  auto store = std::make_unique<Implcfg>(model->name, params ? params : u"",
                                         ImplcfgDefaults::FromLibrary(config, traceWord, appName));
  BaseImpl* camera = new ImplG(std::move(connection), model, std::move(store), config);
  VONDRA_LOG_DEBUG("%s: h = %p", "new_gcam", static_cast<void*>(camera));
  return camera;
}

}  // namespace vondra::gige
