/*
 * Holds the logic behind the service dialogs without any window code: text is parsed into numbers
 * and bytes, passed to the camera object, and the answer turned back into text. A vendor request
 * has its number fields checked before the camera is touched. The A/D offset is parsed and sent in
 * separate steps, so the caller can report an error or store the value in between.
 */
#include "service/service_requests.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace lumavist::service {
namespace {

// The second loop stops at `begin`, so text of blanks alone gives an empty string. The cast to
// unsigned char is needed because isspace is undefined for most negative values.
std::string Trimmed(const std::string& text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && blank(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool DeveloperCommandRuns(int command, bool spaceHeld, std::int32_t liveCameraKind) {
  if (!spaceHeld) return false;
  if (command == kCmdDeveloperSettings) return true;
  if (command == kCmdVendorRequest || command == kCmdAdOffset) return liveCameraKind == 1;
  return false;
}

std::optional<std::uint16_t> ParseHexField(const std::string& text) {
  std::string t = Trimmed(text);
  // This 0 is a filled result, unlike nullopt: a blank field counts as zero.
  if (t.empty()) return 0;
  // A bare "0x" keeps its prefix and then fails on the x.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
  std::uint32_t value = 0;
  for (const char c : t) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
    // Checked at each digit, so `value` is at most 0xFFFF before the next step and cannot wrap,
    // however long the text is. "1F" gives 1 * 16 + 15 = 31.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::vector<std::uint8_t> OutBufferFromText(const std::string& text, std::uint32_t length) {
  std::vector<std::uint8_t> buffer(length, 0);
  const std::string t = Trimmed(text);
  // The buffer holds exactly `length` bytes: text beyond it is not read.
  const std::size_t usable = std::min<std::size_t>(t.size(), static_cast<std::size_t>(length) * 2);
  for (std::size_t i = 0; i < usable; ++i) {
    const int d = HexDigit(t[i]);
    // A skipped character still uses up its half: "12 34" with length 3 gives the bytes 12 03 40,
    // because the blank is the high half of byte 1.
    if (d < 0) continue;
    buffer[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? d << 4 : d);
  }
  return buffer;
}

std::string InBufferText(const std::vector<std::uint8_t>& buffer, std::uint32_t transferred) {
  static const char kDigits[] = "0123456789abcdef";
  const std::size_t n = std::min<std::size_t>(transferred, buffer.size());
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[buffer[i] >> 4];
    out += kDigits[buffer[i] & 0xF];
  }
  return out;
}

std::string ResultText(HRESULT result) {
  // Only S_OK counts as OK here; another success code such as S_FALSE is shown as a number,
  // 0x00000001.
  if (result == S_OK) return "HRESULT: OK";
  if (result == E_FAIL) return "HRESULT: FAIL";
  char text[32];
  std::snprintf(text, sizeof text, "HRESULT: 0x%08" PRIx32, static_cast<std::uint32_t>(result));
  return text;
}

// Fields are parsed in the order request, value, index, length, and the first bad one ends the
// call before anything is sent.
VendorRequestOutcome SendVendorRequest(capture::CameraObject& camera, const VendorRequestFields& fields) {
  VendorRequestOutcome out;
  const std::optional<std::uint16_t> request = ParseHexField(fields.request);
  if (!request) return {VendorField::Request};
  const std::optional<std::uint16_t> value = ParseHexField(fields.value);
  if (!value) return {VendorField::Value};
  const std::optional<std::uint16_t> index = ParseHexField(fields.index);
  if (!index) return {VendorField::Index};
  const std::optional<std::uint16_t> length = ParseHexField(fields.length);
  if (!length) return {VendorField::Length};
  const std::uint8_t obscure = fields.obscure ? 1 : 0;
  const auto code = static_cast<std::uint8_t>(*request & 0xFF);
  if (fields.directionIn) {
    std::vector<std::uint8_t> buffer(*length, 0);
    std::uint32_t transferred = 0;
    const HRESULT hr = camera.VenReq(obscure, code, 1, *value, *index, buffer.empty() ? nullptr : buffer.data(),
                                     *length, &transferred);
    if (hr == S_OK) {
      // A library that reports more than it was given room for is not believed.
      const std::uint32_t shown = std::min<std::uint32_t>(transferred, *length);
      char text[16];
      std::snprintf(text, sizeof text, "%" PRIx32, shown);
      out.lengthText = text;
      out.bufferText = InBufferText(buffer, shown);
    } else {
      // An empty string, not an empty optional, so the dialog clears the buffer text of an earlier
      // request.
      out.bufferText = std::string();
    }
    out.result = ResultText(hr);
    return out;
  }
  std::vector<std::uint8_t> buffer = OutBufferFromText(fields.buffer, *length);
  std::uint32_t transferred = 0;
  const HRESULT hr =
      camera.VenReq(obscure, code, 0, *value, *index, buffer.empty() ? nullptr : buffer.data(), *length, &transferred);
  out.result = ResultText(hr);
  return out;
}

AdOffsetEntry ParseAdOffset(const std::string& text) {
  const std::string t = Trimmed(text);
  if (t.empty()) return {AdOffsetError::None, kAdOffsetNone, false};
  // strtol reports overflow through errno and does not reset it on success, so an older ERANGE
  // must be cleared first.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(t.c_str(), &end, 10);
  // "12.5" stops at the point and is not a number; "300" is read whole and fails the range test
  // below.
  if (end == t.c_str() || *end != '\0') return {AdOffsetError::NotANumber};
  if (errno == ERANGE || value < -kAdOffsetLimit || value > kAdOffsetLimit) return {AdOffsetError::OutOfRange};
  return {AdOffsetError::None, static_cast<std::int16_t>(value), true};
}

int ShownAdOffset(std::int32_t stored) {
  // A stored 65535 becomes -1 and is shown so; 40000 becomes -25536 and is shown as -255.
  return std::clamp<int>(static_cast<std::int16_t>(stored), -kAdOffsetLimit, kAdOffsetLimit);
}

HRESULT ApplyAdOffset(capture::CameraObject& camera, std::int16_t value) {
  return camera.set_Name(kAdOffsetName, &value, sizeof value);
}

}  // namespace lumavist::service
