#include "triggersheet/advanced_rules.h"

#include <algorithm>
#include <limits>

#include "triggersheet/io_line_rules.h"

namespace lumavist::triggersheet {

std::uint8_t UartBaudIndex(std::int32_t stored) {
  return static_cast<std::uint8_t>(std::clamp<std::int32_t>(stored, 0, kUartBaudIndexMax));
}

std::optional<std::uint8_t> ParseUartTx(const wxString& text) {
  wxString t = wxString(text).Trim(true).Trim(false);
  if (t.empty()) return std::uint8_t{0};
  if (t.length() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.Mid(2);
  std::uint64_t value = 0;
  for (const wxUniChar c : t) {
    const int digit = c >= '0' && c <= '9'   ? c.GetValue() - '0'
                      : c >= 'a' && c <= 'f' ? c.GetValue() - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c.GetValue() - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    // Only the low byte goes; the rest may wrap.
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return static_cast<std::uint8_t>(value & 0xFF);
}

wxString UartReceiveText(std::int32_t result, const std::uint8_t (&bytes)[2]) {
  if (result == 2) {
    const auto word = static_cast<unsigned short>(bytes[0] | (bytes[1] << 8));
    return wxString::Format("%04hx", word);
  }
  return wxString::Format("%08x", static_cast<unsigned>(result));
}

unsigned DecimalDigits(std::uint32_t value) {
  unsigned digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

std::optional<std::uint32_t> ParseUnsignedField(const wxString& text) {
  const FieldValue f = ParseDialogUInt(text, std::numeric_limits<std::uint32_t>::max());
  if (f.status != FieldStatus::Ok) return std::nullopt;
  return f.value;
}

}  // namespace lumavist::triggersheet
