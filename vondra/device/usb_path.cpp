/*
 * Reads vendor and product ids out of device path text and builds such text again. The parsers
 * share one cursor, `pos`, which the small helpers move past what they have matched, so a failed
 * step ends the parse with nullopt. The functions that return views cut into the caller's string
 * and own nothing.
 */
#include "device/usb_path.h"

namespace vondra {

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Up to four hex digits at `pos` (at least one), as "%04hx" reads them.
std::optional<std::uint16_t> ReadHex4(std::u16string_view s, std::size_t& pos) {
  unsigned v = 0;
  std::size_t n = 0;
  while (n < 4 && pos < s.size() && HexDigit(s[pos]) >= 0) {
    // Four digits fit 16 bits exactly; a fifth is left at `pos`, so "05470" gives 0x0547 and the
    // literal expected next then fails.
    v = v * 16 + static_cast<unsigned>(HexDigit(s[pos]));
    ++pos;
    ++n;
  }
  if (n == 0) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// Moves `pos` only on a match. The comparison is case-sensitive, so a prefix of mixed case fits
// neither form.
bool Literal(std::u16string_view s, std::size_t& pos, std::u16string_view lit) {
  if (s.substr(pos, lit.size()) != lit) return false;
  pos += lit.size();
  return true;
}

std::optional<UsbIds> ParseWith(std::u16string_view path, std::u16string_view head, std::u16string_view mid) {
  std::size_t pos = 0;
  if (!Literal(path, pos, head)) return std::nullopt;
  auto vid = ReadHex4(path, pos);
  if (!vid || !Literal(path, pos, mid)) return std::nullopt;
  auto pid = ReadHex4(path, pos);
  if (!pid || *vid == 0 || *pid == 0) return std::nullopt;
  return UsbIds{*vid, *pid};
}

}  // namespace

std::optional<UsbIds> ParseUsbDevicePath(std::u16string_view path) {
  if (auto ids = ParseWith(path, u"\\\\?\\usb#vid_", u"&pid_")) return ids;
  return ParseWith(path, u"\\\\?\\USB#VID_", u"&PID_");
}

std::optional<KernelDriverId> ParseKernelDriverId(std::u16string_view id) {
  std::size_t pos = 0;
  std::uint64_t instance = 0;
  std::size_t digits = 0;
  while (pos < id.size() && id[pos] >= u'0' && id[pos] <= u'9') {
    instance = instance * 10 + static_cast<unsigned>(id[pos] - u'0');
    // Testing after each digit keeps the 64-bit sum from overflowing, however long the number:
    // 4294967295 passes, 4294967296 is refused.
    if (instance > 0xFFFFFFFFu) return std::nullopt;
    ++pos;
    ++digits;
  }
  if (digits == 0 || !Literal(id, pos, u"-")) return std::nullopt;
  auto pid = ReadHex4(id, pos);
  if (!pid) return std::nullopt;
  return KernelDriverId{static_cast<std::uint32_t>(instance), *pid};
}

std::u16string MakeUsbDevicePath(std::uint16_t vendorId, std::uint16_t productId, std::u16string_view instance) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string s = u"\\\\?\\usb#vid_";
  auto hex4 = [&](std::uint16_t v) {
    for (int shift = 12; shift >= 0; shift -= 4) s.push_back(kHex[(v >> shift) & 0xF]);
  };
  hex4(vendorId);
  s += u"&pid_";
  hex4(productId);
  s += u"#";
  s += instance;
  return s;
}

std::u16string_view StripInterfaceClass(std::u16string_view path) {
  // "...#1-2#{class}" becomes "...#1-2"; without the braces the last part is the instance and
  // stays.
  const auto hash = path.rfind(u'#');
  if (hash != std::u16string_view::npos && hash + 1 < path.size() && path[hash + 1] == u'{' && path.back() == u'}')
    return path.substr(0, hash);
  return path;
}

// A path that still has its class suffix gives "{...}" here, so strip it first.
std::u16string_view InstanceOf(std::u16string_view path) {
  const auto hash = path.rfind(u'#');
  return hash == std::u16string_view::npos ? std::u16string_view{} : path.substr(hash + 1);
}

}  // namespace vondra
