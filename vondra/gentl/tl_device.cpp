/*
 * Carries out camera operations by writing and reading the registers that the camera's GenICam
 * description names. An operation turns its arguments into a feature name and a value; the TLWrite
 * and ReadIntegral helpers look the feature up in Description() and move the bytes through
 * WritePort() or ReadPort(). Without a description the helpers answer E_UNEXPECTED, and for a
 * feature it lacks E_NOTIMPL. When MirrorDescription() supplies a grabber's description, integer
 * and enumeration writes that reached the camera are repeated there. Sensor size, scales and
 * several permissions come from Cam::Model, which may be null.
 */
#include "gentl/tl_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/identity_text.h"
#include "base/log.h"
#include "config/implcfg.h"
#include "control/settings/sensor_settings.h"

namespace vondra {

// The GenICam name of a library pixel format with a Bayer pattern (4: monochrome); null
// for a combination without one.
const char* PfncPixelFormatName(std::uint8_t format, std::uint8_t bayer) {
  // The HDR names ignore the Bayer pattern, so they are settled first: format 16 takes index 2,
  // HDR11HL.
  static const char* const kHdr[] = {"HDR8HL", "HDR10HL", "HDR11HL", "HDR12HL", "HDR14HL"};
  if (format >= 14 && format <= 18) return kHdr[format - 14];
  if (format > 19) return nullptr;
  static const char* const kMono[] = {"Mono8", "Mono10", "Mono12", "Mono14", "Mono16"};
  static const char* const kBayer[4][7] = {
      {"BayerGB8", "BayerGB10", "BayerGB12", "BayerGB14", "BayerGB16", "BayerGB12Packed", "BayerGB10Packed"},
      {"BayerRG8", "BayerRG10", "BayerRG12", "BayerRG14", "BayerRG16", "BayerRG12Packed", "BayerRG10Packed"},
      {"BayerBG8", "BayerBG10", "BayerBG12", "BayerBG14", "BayerBG16", "BayerBG12Packed", "BayerBG10Packed"},
      {"BayerGR8", "BayerGR10", "BayerGR12", "BayerGR14", "BayerGR16", "BayerGR12Packed", "BayerGR10Packed"}};
  // Formats 0 to 4 are their own column, and 12 and 19 take the packed columns. The rest, 5 to 11
  // and 13, keep -1 and have no name. Format 12 with pattern 1 gives column 5 of row 1,
  // BayerRG12Packed.
  int column = -1;
  if (format <= 4) column = format;
  else if (format == 12) column = 5;
  else if (format == 19) column = 6;
  if (column < 0) return nullptr;
  // The monochrome table holds only the five unpacked names, so columns 5 and 6 are answered apart
  // from it.
  if (bayer == 4) {
    if (column <= 4) return kMono[column];
    return column == 5 ? "Mono12Packed" : "Mono10Packed";
  }
  // Keeps the row index within the four patterns of the table.
  if (bayer > 3) return nullptr;
  return kBayer[bayer][column];
}

TLDevice::TLDevice(const CameraModel* model, Implcfg* store, const DllCfg& config)
    : PlBase(model, store, this, config) {
  // Set in the body, so after PlBase's constructor has run; the operations below take limits and
  // flags from it.
  Cam::Model = model;
}

TLDevice::~TLDevice() = default;

// ---- feature writers ---------------------------------------------------------------------------------

namespace {
// `bits` is the width the value is cut to, not the register's size, which the node gives. With 16,
// 0x12345 becomes 0x2345 before it is written; a width not listed counts as 32.
HRESULT WriteWidth(const PortWriteFn& port, const TLNode* node, std::uint64_t value, int bits) {
  switch (bits) {
    case 64: return WriteIntegral64(port, node, value);
    case 16: return WriteIntegral16(port, node, static_cast<std::uint16_t>(value));
    case 8: return WriteIntegral8(port, node, static_cast<std::uint8_t>(value));
    default: return WriteIntegral32(port, node, static_cast<std::uint32_t>(value));
  }
}
}  // namespace

// Writes the camera first and the grabber only after that succeeded. A grabber without a matching
// feature is no error, but a failed grabber write is returned although the camera already holds
// the new value.
HRESULT TLDevice::TLWriteIntegral(const char* feature, std::uint64_t value, int widthBits) {
  // The local shared pointer keeps the description alive while `node`, which points into it, is in
  // use.
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  const TLNode* node = xml->node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteIntegral", feature);
    return E_NOTIMPL;
  }
  const HRESULT hr = WriteWidth(WritePort(), node, value, widthBits);
  const std::shared_ptr<const TLXml> grabber = MirrorDescription();
  if (FAILED(hr) || !grabber) return hr;
  // The grabber may know the feature under another name; the node is looked up by the name found
  // here.
  const char* mirror = grabber->match(feature);
  if (!mirror) return hr;
  return WriteWidth(MirrorWritePort(), grabber->node(mirror), value, widthBits);
}

// Takes only Boolean nodes and writes the on or off value the description gives, which need not be
// 1 and 0. This write is not repeated on the grabber.
HRESULT TLDevice::TLWriteBool(const char* feature, bool on) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  const TLNode* node = xml->node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteBool", feature);
    return E_NOTIMPL;
  }
  if (node->kind != TLNodeKind::kBoolean) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s", "TLWriteBool", feature);
    return E_INVALIDARG;
  }
  return WriteIntegral8(WritePort(), node, on ? node->boolean.onValue : node->boolean.offValue);
}

// Serves the camera's and the grabber's description alike. The entry is searched by name, and its
// position picks the number to write, so `names` and `values` must stay parallel.
HRESULT WriteEnumEntry(const TLXml& doc, const char* feature, const char* entry, const PortWriteFn& port) {
  const TLNode* node = doc.node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteEnum", feature);
    return E_NOTIMPL;
  }
  if (node->kind != TLNodeKind::kEnumeration) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s", "TLWriteEnum", feature);
    return E_INVALIDARG;
  }
  const auto& names = node->enumeration.names;
  // A null entry counts as not found, so it never takes part in the comparison.
  const auto it = entry ? std::find(names.begin(), names.end(), entry) : names.end();
  if (it == names.end()) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s, %s", "TLWriteEnum", feature, entry ? entry : "(null)");
    return E_INVALIDARG;
  }
  return WriteIntegral(port, node, node->enumeration.values[static_cast<std::size_t>(it - names.begin())], 0);
}

HRESULT TLDevice::TLWriteEnum(const char* feature, const char* entry) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  const HRESULT hr = WriteEnumEntry(*xml, feature, entry, WritePort());
  const std::shared_ptr<const TLXml> grabber = MirrorDescription();
  if (FAILED(hr) || !grabber) return hr;
  const char* mirror = grabber->match(feature);
  if (!mirror) return hr;
  // The entry is looked up again by name in the grabber's description, so its number there may
  // differ from the camera's.
  return WriteEnumEntry(*grabber, mirror, entry, MirrorWritePort());
}

// A command is started by writing the value its node prescribes; a node of another kind is refused
// with E_INVALIDARG.
HRESULT TLDevice::TLWriteCommand(const char* feature) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  const TLNode* node = xml->node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteCommand", feature);
    return E_NOTIMPL;
  }
  if (node->kind != TLNodeKind::kCommand) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s", "TLWriteCommand", feature);
    return E_INVALIDARG;
  }
  return WriteIntegral(WritePort(), node, node->commandValue, 0);
}

// Sends the caller's bytes to the feature's address as they are. The node's length and byte order
// are not applied, so the caller must lay the block out as the register expects. The grabber gets
// no copy.
HRESULT TLDevice::TLWriteData(const char* feature, const void* bytes, std::uint32_t length) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  const TLNode* node = xml->node(feature);
  if (!node) return E_NOTIMPL;
  // Goes in as the wanted length and comes back as the length moved, which lets a short transfer
  // be told from a full one even when the port reports success.
  std::uint64_t moved = length;
  const HRESULT hr = WritePort()(node->address, bytes, &moved);
  if (FAILED(hr)) {
    VONDRA_LOG_DEBUG("%s: %s, hr = 0x%08x, length = %u, addr = 0x%llx", "TLWriteData", feature,
                     static_cast<unsigned>(hr), length, static_cast<unsigned long long>(node->address));
    return hr;
  }
  if (moved != length) {
    VONDRA_LOG_DEBUG("%s: %s, outlen = %u, length = %u, addr = 0x%llx", "TLWriteData", feature,
                     static_cast<unsigned>(moved), length, static_cast<unsigned long long>(node->address));
    return E_LENGTHMISMATCH;
  }
  return S_OK;
}

namespace {
// Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

// Each argument takes a full 32-bit word, whatever its own width, and the three words go out in
// one transfer.
HRESULT TLDevice::SetLEDState(std::uint8_t led, std::uint8_t state, std::uint16_t period) {
  std::uint8_t bytes[12];
  PutU32(bytes, led);
  PutU32(bytes + 4, state);
  PutU32(bytes + 8, period);
  return TLWriteData("Led", bytes, sizeof bytes);
}

// Negative gains travel in two's complement: -1 becomes four bytes of 0xFF.
HRESULT TLDevice::IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue) {
  std::uint8_t bytes[12];
  PutU32(bytes, static_cast<std::uint32_t>(red));
  PutU32(bytes + 4, static_cast<std::uint32_t>(green));
  PutU32(bytes + 8, static_cast<std::uint32_t>(blue));
  return TLWriteData("WhiteBalance", bytes, sizeof bytes);
}

HRESULT TLDevice::IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
  std::uint8_t bytes[12];
  PutU32(bytes, red);
  PutU32(bytes + 4, green);
  PutU32(bytes + 8, blue);
  return TLWriteData("BlackBalance", bytes, sizeof bytes);
}

// Sends nine signed 16-bit numbers, low byte first, with 1.0 scaled to 1023. The cast cuts toward
// zero: 1.5 gives 1534.5, then 1534, sent as FE 05.
HRESULT TLDevice::IspSetMatrix(const double matrix[9]) {
  std::uint8_t bytes[18];
  for (int i = 0; i < 9; ++i) {
    // The limits must be applied before the cast, because converting a double outside the 16-bit
    // range is undefined.
    const double scaled = std::clamp(matrix[i] * 1023.0, -32768.0, 32767.0);
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
    bytes[2 * i] = static_cast<std::uint8_t>(v);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return TLWriteData("Matrix", bytes, sizeof bytes);
}

// The block's order is x, width, y, height: each start is followed by its size.
HRESULT TLDevice::WriteRect(const char* feature, std::uint16_t x, std::uint16_t width, std::uint16_t y,
                           std::uint16_t height) {
  std::uint8_t bytes[16];
  PutU32(bytes, x);
  PutU32(bytes + 4, width);
  PutU32(bytes + 8, y);
  PutU32(bytes + 12, height);
  return TLWriteData(feature, bytes, sizeof bytes);
}

// Like TLWriteIntegral, but `offset` bytes past the feature's address, which reaches one element
// of a register array. The grabber's write uses the same offset from its own address.
HRESULT TLDevice::TLWriteIntegralAt(const char* feature, std::uint32_t value, std::uint32_t offset) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  const TLNode* node = xml->node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteIntegral", feature);
    return E_NOTIMPL;
  }
  const HRESULT hr = WriteIntegral(WritePort(), node, value, offset);
  const std::shared_ptr<const TLXml> grabber = MirrorDescription();
  if (FAILED(hr) || !grabber) return hr;
  const char* mirror = grabber->match(feature);
  if (!mirror) return hr;
  return WriteIntegral(MirrorWritePort(), grabber->node(mirror), value, offset);
}

HRESULT TLDevice::WriteDelay(const char* feature, std::uint32_t value) {
  // This bit can come only from the description, so without one the answer here is E_NOTIMPL, not
  // E_UNEXPECTED.
  if ((GetCaps() & 0x200) == 0) return E_NOTIMPL;
  return TLWriteIntegral(feature, value, 32);
}

// The table has one entry for each value of the bit depth. Up to 8 bits an entry counts one byte,
// above that two: depth 8 sends 256 bytes, depth 12 sends 4096 entries in 8192 bytes. `table` must
// hold that much.
HRESULT TLDevice::IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) {
  const std::uint32_t d = bitDepth % 32;
  const std::uint64_t n = 1ull << d;
  VONDRA_LOG_DEBUG("%s: bitdepth = %u, n = %u", "IspSetGamma", bitDepth, static_cast<unsigned>(n));
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  if (!xml->has("Gamma")) return E_NOTIMPL;
  if (!table) return E_POINTER;
  const std::uint64_t bytes = d < 9 ? n : 2 * n;
  // The size is computed in 64 bits and checked before it is narrowed; depth 31 would need 2^32
  // bytes, which 32 bits would turn into 0.
  if (bytes > kMaxRegisterBytes) return E_INVALIDARG;
  return TLWriteData("Gamma", table, static_cast<std::uint32_t>(bytes));
}

HRESULT TLDevice::SetSharpen(std::uint32_t strength, std::uint32_t, std::uint32_t) {
  const std::uint32_t max = Cam::Model ? Cam::Model->sharpenMax : 0;
  // Maps a strength of 0 to 500 onto 0 to the model's maximum, multiplying first so the division
  // loses little: with a maximum of 100, strength 250 gives 50. Without a model 0 is written.
  return TLWriteIntegral("Sharpen", max * (strength & 0xFFFF) / 500, 32);
}

// The low byte is a percentage of the model's maximum, and 0 switches the filter off. With a
// maximum of 50, level 30 writes 15.
HRESULT TLDevice::SetDenoise(std::uint32_t level) {
  const std::uint32_t low = level & 0xFF;
  if (low == 0) return TLWriteBool("DenoiseEnable", false);
  const std::uint32_t max = Cam::Model ? Cam::Model->denoiseMax : 0;
  // The level goes out before the switch, so the filter is not turned on with an older level.
  if (const HRESULT hr = TLWriteIntegral("DenoiseLevel", max * low / 100, 32); FAILED(hr)) return hr;
  return TLWriteBool("DenoiseEnable", true);
}

// A nonzero register value is reported as 1; when the read fails, `mode` keeps what it held.
HRESULT TLDevice::GetSequencerMode(std::uint32_t* mode) {
  if (!mode) return E_POINTER;
  std::int32_t v = 0;
  if (const HRESULT hr = ReadIntegralSigned("SequencerMode", &v); FAILED(hr)) return hr;
  *mode = v != 0 ? 1 : 0;
  return S_OK;
}

// Settings of the sequence lie `sequencerInc` bytes apart: with an increment of 4, index 3 is
// written 12 bytes past the feature's address.
HRESULT TLDevice::SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  return TLWriteIntegralAt("SequencerExposureTime", microseconds, index * xml->sequencerInc);
}

HRESULT TLDevice::SetSequencerExpoGain(std::uint32_t index, std::uint16_t gainPercent) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  // Uses the same spacing as the exposure times, but from the gain feature's own address.
  return TLWriteIntegralAt("SequencerGain", gainPercent, index * xml->sequencerInc);
}

// The event number is not used. A zero register answers 1, which is also a success code, so
// callers must compare with S_OK instead of testing for failure.
HRESULT TLDevice::GetHwEvent(std::uint16_t) {
  std::int32_t v = 0;
  if (const HRESULT hr = ReadIntegralSigned("HwEvent", &v); FAILED(hr)) return hr;
  return v == 0 ? 1 : S_OK;
}

HRESULT TLDevice::SetHwEvent(std::uint16_t event, std::uint32_t on) {
  // The model decides whether events exist, before the description is consulted.
  if (!Cam::Model || (Cam::Model->flags & model_flag::kEvents) == 0) return E_NOTIMPL;
  std::uint8_t bytes[8];
  PutU32(bytes, event);
  PutU32(bytes + 4, on & 0xFF);
  return TLWriteData("HwEvent", bytes, sizeof bytes);
}

// A failed read and a negative value both give 0 with S_OK, so the caller cannot tell them from a
// true zero.
HRESULT TLDevice::GetTecVoltage(std::uint32_t* voltage) {
  if (!voltage) return E_POINTER;
  std::int32_t v = 0;
  *voltage = SUCCEEDED(ReadIntegralSigned("TecVoltage", &v)) && v >= 0 ? static_cast<std::uint32_t>(v) : 0;
  return S_OK;
}

HRESULT TLDevice::WriteUART(const std::uint8_t* data, std::uint32_t length) {
  if (!Description()) return E_UNEXPECTED;
  // Only the low 16 bits of the length count, so one call sends at most 65535 bytes.
  return TLWriteData("UART", data, length & 0xFFFF);
}

// On success the result is the number of bytes received, not S_OK: 0 means nothing came, a
// negative value is an error. `buffer` must have room for the low 16 bits of `length`.
HRESULT TLDevice::ReadUART(std::uint8_t* buffer, std::uint32_t length) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  const TLNode* node = xml->node("UART");
  if (!node) return E_NOTIMPL;
  std::uint64_t got = length & 0xFFFF;
  const HRESULT hr = ReadPort()(node->address, buffer, &got);
  if (FAILED(hr)) {
    VONDRA_LOG_DEBUG("%s: %s, hr = 0x%08x", "TLReadData", "UART", static_cast<unsigned>(hr));
    return hr;
  }
  return static_cast<HRESULT>(got);
}

// The fraction of `k` is dropped, so 3.9 is written as 3. If that write fails, `b` is not sent.
HRESULT TLDevice::SetHdrKb(double k, std::uint16_t b) {
  const auto kk = static_cast<std::uint16_t>(static_cast<std::int64_t>(k));
  if (const HRESULT hr = TLWriteIntegral("HdrK", kk, 16); FAILED(hr)) return hr;
  return TLWriteIntegral("HdrB", b, 16);
}

// Taken from the limit in the description, with no register read; 0 when the feature is absent.
std::uint32_t TLDevice::GetOverclockMax() {
  const std::shared_ptr<const TLCamXml> xml = Description();
  const TLNode* node = xml ? xml->node("OverClock") : nullptr;
  return node ? (node->integer.max & 0xFF) : 0;
}

HRESULT TLDevice::ResetDefect() {
  // GetCaps sets this bit from the model's flags, even while no description is there.
  if ((GetCaps() & 0x10000) == 0) return E_NOTIMPL;
  return TLWriteCommand("ResetDefect");
}

// Only the low byte chooses, so 256 counts as 0 and selects IWR.
HRESULT TLDevice::SetReadoutMode(std::uint32_t mode) { return TLWriteEnum("ReadoutMode", (mode & 0xFF) ? "ITR" : "IWR"); }

// Modes 0 and 1 are fixed; a higher one means HDR on models with the HDR flag and MCG on the
// others. The entry must still exist in the description, or the enumeration write refuses it.
HRESULT TLDevice::SetConversionGain(std::uint32_t mode) {
  const std::uint64_t flags = Cam::Model ? Cam::Model->flags : 0;
  if ((flags & (model_flag::kConversionGain | model_flag::kConversionGainHdr)) == 0) return E_NOTIMPL;
  const std::uint8_t m = static_cast<std::uint8_t>(mode);
  const char* entry = m == 0 ? "LCG" : m == 1 ? "HCG" : (flags & model_flag::kConversionGainHdr) ? "HDR" : "MCG";
  return TLWriteEnum("ConversionGain", entry);
}

// Asks the camera which exposure it would really use: the wanted time is written to the feature
// and the same feature is read back. When a step fails or the feature is absent, the wanted time
// is returned, so the caller gets a usable number.
std::uint32_t TLDevice::RealExpoTime(std::uint32_t microseconds) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml || !xml->has("ActualExposureTime")) return microseconds;
  if (FAILED(TLWriteIntegral("ActualExposureTime", microseconds, 32))) return microseconds;
  std::uint32_t actual = 0;
  return SUCCEEDED(ReadIntegral("ActualExposureTime", &actual)) ? actual : microseconds;
}

std::vector<std::uint32_t> TLDevice::GetLaneList() {
  std::vector<std::uint32_t> out;
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return out;
  LaneList lanes;
  xml->lanes(lanes);
  for (std::uint16_t i = 0; i < lanes.count; ++i) out.push_back(lanes.lanes[i]);
  return out;
}

// "cti" and "revision" answer by the result alone and leave `out` untouched; the three identity
// names copy a text from the description.
HRESULT TLDevice::QueryByName(const char* name, void* out) {
  if (!name) return E_INVALIDARG;
  const std::string_view key(name);
  if (key == "cti") return 1;
  if (key == "revision") return S_OK;
  if (key == "productiondate" || key == "hwversion" || key == "fpgaversion") {
    const std::shared_ptr<const TLCamXml> xml = Description();
    if (!xml) return E_UNEXPECTED;
    const TLCamXml& x = *xml;
    return CopyIdentityText(key == "productiondate" ? x.pdate : key == "hwversion" ? x.hardware : x.fpga, out);
  }
  // "ctipath" stays unanswered: a producer path has no bound the bare buffer could promise.
  return E_NOTIMPL;
}

// Only "name" can be set. The length is not used, so `data` must be zero-terminated text or null.
// A missing description is passed on as null for TLWriteString to judge.
HRESULT TLDevice::PutByName(const char* name, const void* data, std::uint32_t) {
  if (!name || std::strcmp(name, "name") != 0) return E_NOTIMPL;
  const std::shared_ptr<const TLCamXml> xml = Description();
  return TLWriteString(WritePort(), xml.get(),
                       static_cast<const char*>(data));
}

HRESULT TLDevice::ReadIntegral(const char* feature, std::uint32_t* value) {
  if (!value) return E_POINTER;
  // A missing description becomes a null pointer, which TLReadIntegral answers with E_UNEXPECTED.
  const std::shared_ptr<const TLCamXml> xml = Description();
  return TLReadIntegral(ReadPort(), xml.get(), feature, value);
}

// Short registers arrive zero-extended, so a caller that expects a negative 16-bit value must
// narrow the result itself.
HRESULT TLDevice::ReadIntegralSigned(const char* feature, std::int32_t* value) {
  if (!value) return E_POINTER;
  const std::shared_ptr<const TLCamXml> xml = Description();
  return TLReadIntegralSigned(ReadPort(), xml.get(), feature, value, 0);
}

HRESULT TLDevice::ApplyPixelFormat() {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  // With fewer than two raw formats there is nothing to choose, and the call succeeds without a
  // write.
  if (xml->rawFormats.size() >= 2) {
    const std::uint8_t bayer = static_cast<std::uint8_t>(Cam::Model ? Cam::Model->bayer : BayerOrder::None);
    const char* name = PfncPixelFormatName(PlBase::pixelFormat, bayer);
    if (!name) return E_INVALIDARG;  // the camera object offers only the described formats
    if (const HRESULT hr = TLWriteEnum("PixelFormat", name); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Writes the grid of regions when both axes have spans, otherwise one rectangle. An empty
// rectangle, or one at least as large as the sensor both ways, selects the full frame: on a 4000 x
// 3000 sensor, 4000 x 2000 is a region and 4000 x 3000 is not.
HRESULT TLDevice::WriteRoi(const RoiRect& rect) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  std::vector<RoiRect> columns, rows;
  {
    // The lists are copied under the lock, so it is not held during the register transfers.
    std::lock_guard<std::mutex> g(RegionLock);
    columns = RoiColumns;
    rows = RoiRows;
  }
  if (!columns.empty() && !rows.empty()) return WriteRegionGrid(*xml, columns, rows);
  const std::int32_t fullW = static_cast<std::int32_t>(Cam::Model ? Cam::Model->resolutions[0].width : 0);
  const std::int32_t fullH = static_cast<std::int32_t>(Cam::Model ? Cam::Model->resolutions[0].height : 0);
  const bool region = !rect.IsZero() && (rect.Width() < fullW || rect.Height() < fullH);
  const std::int32_t left = region ? rect.left : 0, top = region ? rect.top : 0;
  const std::int32_t width = region ? rect.Width() : fullW, height = region ? rect.Height() : fullH;
  VONDRA_LOG_DEBUG("%s: %d, %d, %d, %d", "WriteRoi", left, top, width, height);
  // Offsets go to zero first, so the size always fits the sensor on the way.
  for (const auto& [name, value] : {std::pair<const char*, std::int32_t>{"OffsetX", 0}, {"OffsetY", 0},
                                    {"Width", width}, {"Height", height}, {"OffsetX", left}, {"OffsetY", top}}) {
    const HRESULT hr = TLWriteIntegral(name, static_cast<std::uint32_t>(value), 32);
    // A camera without one of these features is accepted and the others are still written; other
    // failures stop the sequence, leaving the earlier writes in place.
    if (FAILED(hr) && hr != E_NOTIMPL) return hr;
  }
  // Comes last, when the rectangle is completely written.
  if (xml->has("ROIEnable")) return TLWriteCommand("ROIEnable");
  return S_OK;
}

// Writes both counts first, then the columns, then the rows. Unlike the single rectangle, a
// missing feature ends the call here, and what was written before stays.
HRESULT TLDevice::WriteRegionGrid(const TLCamXml& xml, const std::vector<RoiRect>& columns,
                                 const std::vector<RoiRect>& rows) {
  VONDRA_LOG_DEBUG("%s: %zu x %zu", "WriteRoi", columns.size(), rows.size());
  if (const HRESULT hr = TLWriteIntegral("HorizontalMultiROINumber", columns.size(), 32); FAILED(hr)) return hr;
  if (const HRESULT hr = TLWriteIntegral("VerticalMultiROINumber", rows.size(), 32); FAILED(hr)) return hr;
  const std::uint32_t step = xml.multiRoiInc;
  // One axis: each span's start and size, `step` apart.
  const auto axis = [&](const std::vector<RoiRect>& spans, const char* offsetName, const char* sizeName,
                        bool across) -> HRESULT {
    for (std::size_t i = 0; i < spans.size(); ++i) {
      // The byte offset of the span: with a step of 4 the third span lies at 8.
      const auto at = static_cast<std::uint32_t>(i) * step;
      const RoiRect& r = spans[i];
      // `across` picks left and width for columns, top and height for rows, so one loop serves
      // both axes.
      const auto start = static_cast<std::uint32_t>(across ? r.left : r.top);
      const auto size = static_cast<std::uint32_t>(across ? r.Width() : r.Height());
      if (const HRESULT hr = TLWriteIntegralAt(offsetName, start, at); FAILED(hr)) return hr;
      if (const HRESULT hr = TLWriteIntegralAt(sizeName, size, at); FAILED(hr)) return hr;
    }
    return S_OK;
  };
  if (const HRESULT hr = axis(columns, "HorizontalMultiROIOffset", "HorizontalMultiROIWidth", true); FAILED(hr))
    return hr;
  if (const HRESULT hr = axis(rows, "VerticalMultiROIOffset", "VerticalMultiROIHeight", false); FAILED(hr)) return hr;
  return S_OK;
}

// ---- Cam operations --------------------------------------------------------------------------------

std::uint32_t TLDevice::GetCaps() {
  // Bit 56 of the model's flags gives one capability of its own; the others come from the
  // description, so before it is there the answer is incomplete but valid.
  std::uint32_t caps = (Cam::Model && (Cam::Model->flags & (1ull << 56))) ? 0x10000 : 0;
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (xml) caps |= xml->caps();
  return caps;
}

// The event goes out only after the whole region was written, so a listener is not told of a
// failed change.
HRESULT TLDevice::PutRoi(const RoiRect& rect) {
  const HRESULT hr = WriteRoi(rect);
  if (FAILED(hr)) return hr;
  RaiseEvent(11);
  return S_OK;
}

void TLDevice::RaiseEvent(std::uint32_t code, std::uint32_t length, const void* data) {
  VONDRA_LOG_DEBUG("%s: evt = 0x%x, len = %u", "EvtCallback", code, length);
  // The hook may be unset; the event is then only logged.
  if (events_) events_(code, length, data);
}

// The list itself is not used. The spans of a grid reach WriteRoi through RoiColumns and RoiRows,
// which must therefore be filled before this call.
HRESULT TLDevice::PutRoiN(const RoiRect*, std::uint32_t, const RoiRect& combined) { return PutRoi(combined); }

// Widens the rectangle to the camera's steps, then to its smallest size. Start edges round down
// and end edges up, so the result covers the request: with a step of 8, 13 to 100 becomes 8 to
// 104. Without a description the request is returned as it is.
RoiRect TLDevice::AlignRoi(const RoiRect& requested) {
  RoiRect r = requested;
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return r;
  const TLXml& x = *xml;
  const std::int32_t fullW = static_cast<std::int32_t>(Cam::Model ? Cam::Model->resolutions[0].width : 0);
  const std::int32_t fullH = static_cast<std::int32_t>(Cam::Model ? Cam::Model->resolutions[0].height : 0);
  const auto roundDown = [](std::int32_t v, std::int32_t i) { return v / i * i; };
  const auto roundUp = [](std::int32_t v, std::int32_t i) { return (v + i - 1) / i * i; };
  // An increment of 0 or 1 needs no rounding, and skipping 0 also avoids a division by zero.
  if (const TLNode* n = x.node("OffsetY"); n && n->integer.inc > 1) {
    const auto i = static_cast<std::int32_t>(n->integer.inc);
    r.top = roundDown(r.top, i);
    r.bottom = roundUp(r.bottom, i);
  }
  if (const TLNode* n = x.node("OffsetX"); n && n->integer.inc > 1) {
    const auto i = static_cast<std::int32_t>(n->integer.inc);
    r.left = roundDown(r.left, i);
    r.right = roundUp(r.right, i);
  }
  // An empty request stands for the whole sensor. The test must come before the minimum sizes,
  // which would otherwise turn it into a small region.
  if (r.IsZero()) return RoiRect{0, 0, fullW, fullH};
  if (const TLNode* n = x.node("Width"); n && n->integer.min && r.Width() < static_cast<std::int32_t>(n->integer.min)) {
    const auto m = static_cast<std::int32_t>(n->integer.min);
    // Grows toward the side with more room. On a width of 4000 with a minimum of 64, 100 to 108
    // has 100 free on the left and 3892 on the right, so the right edge moves to 164.
    if (r.left < fullW - r.right) r.right = r.left + m;
    else r.left = r.right - m;
  }
  if (const TLNode* n = x.node("Height"); n && n->integer.min && r.Height() < static_cast<std::int32_t>(n->integer.min)) {
    const auto m = static_cast<std::int32_t>(n->integer.min);
    // The same choice for the height, between the room above and below.
    if (r.top < fullH - r.bottom) r.bottom = r.top + m;
    else r.top = r.bottom - m;
  }
  return r;
}

// The argument is ignored: the format written is the one PlBase holds. While streaming nothing is
// written, and a failure is not reported.
void TLDevice::PresetPixelFormat(std::uint8_t) {
  if (!Streaming()) ApplyPixelFormat();
}

HRESULT TLDevice::SetExpoTime(std::uint32_t microseconds) { return TLWriteIntegral("ExposureTime", microseconds, 32); }
HRESULT TLDevice::SetExpoGain(std::uint16_t gainPercent) { return TLWriteIntegral("Gain", gainPercent, 16); }
HRESULT TLDevice::SetExpoBoth(std::uint32_t microseconds, std::uint16_t gainPercent) {
  // Time goes first; if the gain then fails, the new time stays in force.
  if (const HRESULT hr = SetExpoTime(microseconds); FAILED(hr)) return hr;
  return SetExpoGain(gainPercent);
}
// The burst count must be in its register before the command fires, so a failed count prevents the
// trigger.
HRESULT TLDevice::SoftwareTrigger(std::uint16_t count) {
  if (const HRESULT hr = TLWriteIntegral("BurstCounter", count, 16); FAILED(hr)) return hr;
  return TLWriteCommand("SoftwareTrigger");
}
// The argument is ignored and both switches follow the object's current trigger state. The results
// are dropped, so a camera lacking either feature is not an error.
void TLDevice::SetTriggerMode(std::uint8_t) {
  TLWriteBool("TriggerMode", TriggerModeFlag() != 0);
  TLWriteBool("SoftwareTriggerAlwaysEnable", SoftwareTriggerAlways());
}
HRESULT TLDevice::CombineRoiN(const RoiRect* list, std::uint32_t count, RoiRect& combined) {
  return RoiRect::CombineRoiN(list, count, 1, 1, 1, 1, combined);
}
// The value written comes from the stored settings, not from the argument, so the setting must be
// stored before this call.
HRESULT TLDevice::SetLowNoise(bool) { return TLWriteBool("LowNoise", SensorSettings(*this).GetLowNoise()); }
HRESULT TLDevice::GetSensorTemperature(std::int16_t* tenthsCelsius) {
  if (!tenthsCelsius) return E_POINTER;
  // Starts below the limit tested further down, so a value that was never filled in would count as
  // no reading.
  std::int32_t v = -2732;
  const HRESULT hr = ReadIntegralSigned("SensorTemperature", &v);
  if (FAILED(hr)) return hr;
  // A 2-byte register reads zero-extended; its value is a signed 16-bit one.
  const auto t = static_cast<std::int16_t>(v);
  // The narrowed value counts tenths of a degree: 0xFFF6 is read as 65526 and becomes -10, or -1.0
  // degrees. Values at or below -2730 are rejected and leave the output untouched.
  if (t <= -2730) return E_FAIL;
  *tenthsCelsius = t;
  return S_OK;
}
HRESULT TLDevice::GetPower(std::uint32_t* milliwatts) {
  if (!milliwatts) return E_POINTER;
  std::int32_t v = 0;
  const HRESULT hr = ReadIntegralSigned("Power", &v);
  // On failure the caller's variable keeps its old value.
  if (SUCCEEDED(hr)) *milliwatts = static_cast<std::uint32_t>(v);
  return hr;
}
std::uint32_t TLDevice::GetPreciseMax() {
  std::uint32_t v = 0;
  // A failed read gives 0, so the caller sees no error code; GetPreciseMin does the same.
  return SUCCEEDED(ReadIntegral("MaxFrameRate", &v)) ? v : 0;
}
std::uint32_t TLDevice::GetPreciseMin() {
  std::uint32_t v = 0;
  return SUCCEEDED(ReadIntegral("MinFrameRate", &v)) ? v : 0;
}
HRESULT TLDevice::SetPrecise(std::uint32_t value) { return TLWriteIntegral("AcquisitionFrameRate", value, 32); }
HRESULT TLDevice::DeviceReset() { return TLWriteCommand("DeviceReset"); }
HRESULT TLDevice::SetSequencerNumber(std::uint32_t count) { return TLWriteIntegral("SequencerNumber", count, 32); }

std::vector<std::uint32_t> TLDevice::GetBinValues() {
  std::vector<std::uint32_t> out;
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return out;
  // The texts are read as decimal numbers in the description's order, so a position in this list
  // is the index SetBinning takes.
  for (const char* v : xml->binValues) out.push_back(static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)));
  return out;
}

// `value` and `method` are positions in the description's lists, not factors: with the entries 1,
// 2 and 4, value 2 selects 4.
HRESULT TLDevice::SetBinning(std::uint32_t value, std::uint32_t method) {
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  const TLCamXml& x = *xml;
  // With fewer than two values there is nothing to switch; 1 is a success code that tells this
  // from a written change.
  if (x.binValues.size() < 2) return 1;
  if (value >= x.binValues.size()) return E_INVALIDARG;
  if (const HRESULT hr = TLWriteEnum("Binning", x.binValues[value]); FAILED(hr)) return hr;
  // The method is checked and written only when the description offers a choice; otherwise it is
  // ignored.
  if (x.binMethods.size() > 1) {
    if (method >= x.binMethods.size()) return E_INVALIDARG;
    if (const HRESULT hr = TLWriteEnum("BinningMode", x.binMethods[method]); FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- I/O lines -------------------------------------------------------------------------------------

namespace {

// The feature behind each I/O code: odd codes read it, even codes write it (0: no such
// code); a global feature sits at offset 0, the others at line x IOInc.
struct IoFeature {
  const char* name;
  // A 0 marks a direction that does not exist: ResetCounter can only be written, InputState only
  // read.
  unsigned read, write;
  bool global;
};
// A code must appear only once in its column, because the search takes the first match.
constexpr IoFeature kIoFeatures[] = {
    {"SupportedMode", 1, 0, false},         {"GPIODir", 3, 4, false},
    {"IOFormat", 5, 6, false},              {"OutputInverter", 7, 8, false},
    {"InputActivation", 9, 10, true},       {"DebouncerTime", 11, 12, false},
    {"TriggerSource", 13, 14, false},       {"TriggerDelay", 15, 16, false},
    {"BurstCounter", 17, 18, true},         {"CounterSource", 19, 20, true},
    {"CounterValue", 21, 22, true},         {"ResetCounter", 0, 24, false},
    {"PWMFreq", 25, 26, false},             {"PWMDutyRatio", 27, 28, false},
    {"PWMSource", 29, 30, true},            {"OutputMode", 31, 32, false},
    {"StrobeDelayMode", 33, 34, false},     {"StrobeDelayTime", 35, 36, false},
    {"StrobeDuration", 37, 38, false},      {"UserValue", 39, 40, false},
    {"UARTEnable", 41, 42, false},          {"UARTBaudrate", 43, 44, false},
    {"UARTLineMode", 45, 46, false},        {"ExpoActiveMode", 47, 48, true},
    {"ExpoStartLine", 49, 50, false},       {"ExpoEndLine", 51, 52, true},
    {"ExpoEvtActiveMode", 53, 54, true},    {"OutputCounterValue", 55, 56, true},
    {"OutputPause", 0, 58, false},          {"InputState", 59, 0, false},
    {"UserPulseHigh", 61, 62, false},       {"UserPulseLow", 63, 64, false},
    {"UserPulseNumber", 65, 66, false},     {"ExternalTriggerNumber", 67, 0, false},
    {"DebouncerTriggerNumber", 69, 0, false}, {"EffectiveTriggerNumber", 71, 0, false},
};

}  // namespace

// Turns a numeric code into a feature and a direction, then reads into `out` or writes `input`. An
// unknown code gives E_INVALIDARG, a feature the camera lacks E_NOTIMPL. Writes go to the camera
// alone.
HRESULT TLDevice::IoControl(unsigned line, unsigned type, int input, int* out) {
  const bool read = type % 2 != 0;
  // Type 0 is excluded by hand: being even, it would otherwise match the 0 that marks read-only
  // entries such as SupportedMode.
  const auto f = std::find_if(std::begin(kIoFeatures), std::end(kIoFeatures),
                              [&](const IoFeature& e) { return type != 0 && (read ? e.read : e.write) == type; });
  if (f == std::end(kIoFeatures)) return E_INVALIDARG;
  const std::shared_ptr<const TLCamXml> xml = Description();
  if (!xml) return E_UNEXPECTED;
  const TLCamXml& x = *xml;
  const char* name = f->name;
  std::uint32_t offset = f->global ? 0 : line * x.ioInc;
  if ((type == 15 || type == 16) && line == 4) {
    name = "SoftwareTriggerDelay";
    offset = 0;
  }
  const TLNode* node = x.node(name);
  if (!node) return E_NOTIMPL;
  if (read) {
    if (!out) return E_POINTER;
    return TLReadIntegralSigned(ReadPort(), &x, name, out, offset);
  }
  return WriteIntegralSigned(WritePort(), node, input, offset);
}

HRESULT TLDevice::SetLineType(int type) { return IoControl(0, 14, type & 0xFF, nullptr); }

HRESULT TLDevice::ReadUART(std::uint16_t* out) {
  // Zeroed, so when a single byte arrives the second byte copied out is 0.
  std::uint8_t bytes[2] = {};
  const HRESULT hr = ReadUART(bytes, 2);
  // A positive result is a byte count; with nothing received or an error, `out` is left alone.
  if (hr > 0 && out) std::memcpy(out, bytes, 2);
  return hr;
}

}  // namespace vondra
