/*
 * Moves feature values between the caller and device registers, using the address, length and byte
 * order found in the parsed description. The caller supplies the port function that does the
 * transfer; it takes an address, a buffer and a byte count that it updates to what was really
 * moved. Whole numbers pass through ReadRaw and WriteRaw, which treat a differing count as an
 * error, while strings have their own pair. No state is kept between calls.
 */
#include "gentl/register_access.h"

#include <cstring>
#include <vector>

#include "base/log.h"

namespace vondra {

namespace {

bool NumericLength(std::uint32_t length) { return length == 1 || length == 2 || length == 4 || length == 8; }

// `value` as `length` bytes in the node's byte order.
void Encode(std::uint64_t value, const TLNode& node, std::uint8_t* bytes) {
  const std::uint32_t n = node.length;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Takes the value from its lowest byte up and drops what exceeds the length. 0x1234 in 2 bytes
    // becomes 34 12 in little-endian order and 12 34 otherwise.
    const std::uint8_t b = static_cast<std::uint8_t>(value >> (8 * i));
    if (node.littleEndian == 1) bytes[i] = b;
    else bytes[n - 1 - i] = b;
  }
}

std::uint64_t Decode(const std::uint8_t* bytes, const TLNode& node) {
  std::uint64_t v = 0;
  const std::uint32_t n = node.length;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Mirrors Encode: i counts from the least significant byte, whichever end of the buffer that
    // is.
    const std::uint8_t b = node.littleEndian == 1 ? bytes[i] : bytes[n - 1 - i];
    v |= static_cast<std::uint64_t>(b) << (8 * i);
  }
  return v;
}

HRESULT WriteRaw(const PortWriteFn& port, const TLNode* node, std::uint64_t value, std::uint32_t offset) {
  // This check also keeps Encode within the 8-byte buffer below.
  if (!node || !NumericLength(node->length)) return E_INVALIDARG;
  std::uint8_t bytes[8];
  Encode(value, *node, bytes);
  // Goes in as the wanted count and comes back as the count moved, so a short transfer shows up
  // even when the port reports success.
  std::uint64_t moved = node->length;
  const std::uint64_t address = node->address + offset;
  const HRESULT hr = port(address, bytes, &moved);
  const unsigned long long v = value;
  if (FAILED(hr)) {
    VONDRA_LOG_DEBUG("%s: %s, hr = 0x%08x, val = %llu, addr = 0x%llx", "WriteIntegral", node->name.c_str(),
                     static_cast<unsigned>(hr), v, static_cast<unsigned long long>(address));
    return hr;
  }
  if (moved == node->length) {
    VONDRA_LOG_DEBUG("%s: %s, ok, val = %llu, addr = 0x%llx", "WriteIntegral", node->name.c_str(), v,
                     static_cast<unsigned long long>(address));
    return S_OK;
  }
  VONDRA_LOG_DEBUG("%s: %s, outlen = %u, inlen = %u, val = %llu, addr = 0x%llx", "WriteIntegral", node->name.c_str(),
                   static_cast<unsigned>(moved), node->length, v, static_cast<unsigned long long>(address));
  return E_LENGTHMISMATCH;
}

// A missing description answers E_UNEXPECTED and a feature the description lacks E_NOTIMPL, so
// callers can tell the two apart. out is written only on success.
HRESULT ReadRaw(const PortReadFn& port, const TLXml* doc, const char* name, std::uint32_t offset, std::uint32_t* out) {
  if (!doc) return E_UNEXPECTED;
  const TLNode* node = doc->node(name);
  if (!node) return E_NOTIMPL;
  // At most 8 bytes are decoded; a longer register is still read whole to check the count.
  std::uint8_t small[8] = {};
  std::vector<std::uint8_t> large;
  std::uint8_t* buffer = small;
  if (node->length > sizeof small) {
    // Checked before the allocation, since the length comes from the description.
    if (node->length > kMaxRegisterBytes) return E_INVALIDARG;
    large.assign(node->length, 0);
    buffer = large.data();
  }
  std::uint64_t moved = node->length;
  const HRESULT hr = port(node->address + offset, buffer, &moved);
  if (FAILED(hr)) {
    VONDRA_LOG_DEBUG("%s: %s, hr = 0x%08x", "TLReadIntegral", name, static_cast<unsigned>(hr));
    return hr;
  }
  if (moved != node->length) {
    VONDRA_LOG_DEBUG("%s: %s, outlen = %u, length = %u", "TLReadIntegral", name, static_cast<unsigned>(moved),
                     node->length);
    return E_LENGTHMISMATCH;
  }
  // Kinds such as strings may have other lengths and are refused here, after the read. An 8-byte
  // register yields its low 32 bits.
  if (!NumericLength(node->length)) return E_INVALIDARG;
  *out = static_cast<std::uint32_t>(Decode(buffer, *node));
  return S_OK;
}

}  // namespace

HRESULT TLReadString(const PortReadFn& port, const TLXml* doc, const char* name, std::string& out) {
  if (!doc) return E_UNEXPECTED;
  const TLNode* node = doc->node(name);
  if (!node) return E_NOTIMPL;
  if (node->length > kMaxRegisterBytes) return E_INVALIDARG;
  out.assign(node->length, '\0');
  std::uint64_t moved = node->length;
  const HRESULT hr = port(node->address, out.data(), &moved);
  if (FAILED(hr)) {
    VONDRA_LOG_DEBUG("%s: addr = 0x%llx, hr = 0x%08x", "TLReadString", static_cast<unsigned long long>(node->address),
                     static_cast<unsigned>(hr));
    return hr;
  }
  // A short read is accepted for text: the string shrinks to what arrived and is then cut at the
  // first zero byte, dropping any padding.
  if (moved < out.size()) out.resize(static_cast<std::size_t>(moved));
  const std::size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  return S_OK;
}

HRESULT TLWriteString(const PortWriteFn& port, const TLXml* doc, const char* value) {
  static const char* const kName = "DeviceUserID";
  if (!doc) return E_UNEXPECTED;
  const TLNode* node = doc->node(kName);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteString", kName);
    return E_NOTIMPL;
  }
  if (node->kind != TLNodeKind::kString) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s", "TLWriteString", kName);
    return E_INVALIDARG;
  }
  // A null value counts as empty text and so clears the stored name.
  const std::size_t len = value ? std::strlen(value) : 0;
  // Text that exactly fills the register is allowed and is then sent without a terminator.
  if (len > node->length || node->length > kMaxRegisterBytes) {
    VONDRA_LOG_DEBUG("%s: too long, %s", "TLWriteString", kName);
    return E_INVALIDARG;
  }
  // The zero fill overwrites what remains of a longer old name. The extra byte is not sent,
  // because the count below is the register length.
  std::vector<std::uint8_t> buffer(node->length + 1u, 0);
  if (len) std::memcpy(buffer.data(), value, len);
  std::uint64_t moved = node->length;
  const HRESULT hr = port(node->address, buffer.data(), &moved);
  if (FAILED(hr)) {
    VONDRA_LOG_DEBUG("%s: %s, hr = 0x%08x", "TLWriteString", kName, static_cast<unsigned>(hr));
    return E_INVALIDARG;
  }
  if (moved == node->length) return S_OK;
  VONDRA_LOG_DEBUG("%s: %s, outlen = %u", "TLWriteString", kName, static_cast<unsigned>(moved));
  return E_LENGTHMISMATCH;
}

HRESULT TLReadIntegral(const PortReadFn& port, const TLXml* doc, const char* name, std::uint32_t* out) {
  return ReadRaw(port, doc, name, 0, out);
}

HRESULT TLReadIntegralSigned(const PortReadFn& port, const TLXml* doc, const char* name, std::int32_t* out,
                             std::uint32_t offset) {
  std::uint32_t v = 0;
  const HRESULT hr = ReadRaw(port, doc, name, offset, &v);
  // On failure the caller's variable keeps its value.
  if (SUCCEEDED(hr)) *out = static_cast<std::int32_t>(v);
  return hr;
}

HRESULT WriteIntegral(const PortWriteFn& port, const TLNode* node, std::uint32_t value, std::uint32_t offset) {
  return WriteRaw(port, node, value, offset);
}

HRESULT WriteIntegralSigned(const PortWriteFn& port, const TLNode* node, std::int32_t value, std::uint32_t offset) {
  // Widened with its sign first, so that an 8-byte register gets the full negative number: -2
  // becomes FE followed by seven FF in little-endian order.
  return WriteRaw(port, node, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), offset);
}

HRESULT WriteIntegral64(const PortWriteFn& port, const TLNode* node, std::uint64_t value) {
  return WriteRaw(port, node, value, 0);
}
HRESULT WriteIntegral32(const PortWriteFn& port, const TLNode* node, std::uint32_t value) {
  return WriteRaw(port, node, value, 0);
}
// The register's length, not the argument type, decides how many bytes go out: 0x00FF to a 4-byte
// big-endian register is sent as 00 00 00 FF.
HRESULT WriteIntegral16(const PortWriteFn& port, const TLNode* node, std::uint16_t value) {
  return WriteRaw(port, node, value, 0);
}
HRESULT WriteIntegral8(const PortWriteFn& port, const TLNode* node, std::uint8_t value) {
  return WriteRaw(port, node, value, 0);
}

}  // namespace vondra
