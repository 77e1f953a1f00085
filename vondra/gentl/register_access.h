// Reading and writing a described feature through a device port: the bytes of its
// register turned into a number or a text and back, in the feature's byte order and
// length, with a check that the port moved exactly the register's length. No state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gentl/genicam_xml.h"
#include "platform/wintypes.h"

namespace vondra {

// A port of one device. `length` is in: the bytes wanted; out: the bytes moved. A
// negative result is a failure.
using PortReadFn = std::function<HRESULT(std::uint64_t address, void* buffer, std::uint64_t* length)>;
using PortWriteFn = std::function<HRESULT(std::uint64_t address, const void* buffer, std::uint64_t* length)>;

// Bound on one register transfer: a description may declare any length, the device's
// registers are never this long.
inline constexpr std::uint32_t kMaxRegisterBytes = 1u << 16;

// Results: E_UNEXPECTED without a document, E_NOTIMPL without the feature, the port's own
// failure, E_LENGTHMISMATCH when another count moved, E_INVALIDARG for a numeric length
// other than 1, 2, 4 or 8.
HRESULT TLReadString(const PortReadFn& port, const TLXml* doc, const char* name, std::string& out);
// Always writes "DeviceUserID"; a value longer than the register is refused.
HRESULT TLWriteString(const PortWriteFn& port, const TLXml* doc, const char* value);
HRESULT TLReadIntegral(const PortReadFn& port, const TLXml* doc, const char* name, std::uint32_t* out);
HRESULT TLReadIntegralSigned(const PortReadFn& port, const TLXml* doc, const char* name, std::int32_t* out,
                             std::uint32_t offset);
HRESULT WriteIntegral(const PortWriteFn& port, const TLNode* node, std::uint32_t value, std::uint32_t offset);
HRESULT WriteIntegralSigned(const PortWriteFn& port, const TLNode* node, std::int32_t value, std::uint32_t offset);

// The same register write without an offset, in four value widths.
HRESULT WriteIntegral64(const PortWriteFn& port, const TLNode* node, std::uint64_t value);
HRESULT WriteIntegral32(const PortWriteFn& port, const TLNode* node, std::uint32_t value);
HRESULT WriteIntegral16(const PortWriteFn& port, const TLNode* node, std::uint16_t value);
HRESULT WriteIntegral8(const PortWriteFn& port, const TLNode* node, std::uint8_t value);

}  // namespace vondra
