// The advanced trigger settings apart from their page: the camera's I/O control types of the
// serial port and the exposure-active output, the serial port's lists, the Tx field's
// hexadecimal byte and the text a receive shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <wx/string.h>

namespace lumavist::triggersheet {

// IoControl types on line 0: odd types read, the next even type writes the same setting.
// Type 41 only tells whether the camera has a serial port; 42, 44 and 46 are write-only.
inline constexpr unsigned kIoUartPresent = 41, kIoUartEnable = 42, kIoUartBaudRate = 44, kIoUartLineMode = 46,
                          kIoExposureActiveMode = 47, kIoExposureStartLine = 49, kIoExposureEndLine = 51;

// The baud rates by index, and the largest index (a larger stored index means it).
inline constexpr std::string_view kUartBaudRates[] = {"9600", "19200", "38400", "57600", "115200"};
inline constexpr std::uint8_t kUartBaudIndexMax = 4;
// Line modes: 0 sends on GPIO0 and receives on GPIO1, 1 the other way round.
inline constexpr std::string_view kUartLineModes[] = {"TX(GPIO_0)/RX(GPIO_1)", "TX(GPIO_1)/RX(GPIO_0)"};
// Hexadecimal digits the Tx field takes.
inline constexpr unsigned long kUartTxMaxLength = 4;

// A stored baud-rate index as the page uses it (0..4).
std::uint8_t UartBaudIndex(std::int32_t stored);

// The byte Send sends: the Tx text, trimmed, as a hexadecimal number (optionally "0x"; empty
// is 0), of which the low 8 bits go; none when a character follows the number (or there is
// no number), and nothing may be sent.
std::optional<std::uint8_t> ParseUartTx(const wxString& text);

// What Recv shows of a 2-byte read: the two bytes as one little-endian 16-bit number
// ("%04hx") when the read returned 2, else the returned value itself ("%08x": a byte count
// or the error's HRESULT).
wxString UartReceiveText(std::int32_t result, const std::uint8_t (&bytes)[2]);

// Decimal digits of a number (1 for 0): the line fields take as many characters as the
// live picture's full height has.
unsigned DecimalDigits(std::uint32_t value);

// A number field of the page: a whole number 0..2^32-1, anything else (empty included) none.
std::optional<std::uint32_t> ParseUnsignedField(const wxString& text);

}  // namespace lumavist::triggersheet
