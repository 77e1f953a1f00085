/*
 * Reads and builds firmware package files: an MD5 digest, then a masked body made of a fixed-size
 * text header and the image bytes. Load reads the file and hands it to LoadBytes, which compares
 * the digest with the still masked bytes, unmasks its own copy and lets ParseHeader fill the
 * fields. Sections are kept as offsets into `body`, checked while parsing, and Image cuts its
 * views from there. BuildPackageFile takes the same steps in reverse, so a change to the layout or
 * the order must be made on both sides.
 */
#include "firmware/firmware_package.h"

#include <algorithm>
#include <cctype>

#include "platform/md5.h"
#include "platform/regular_file.h"

namespace vondra {

namespace {

// Empty parts are kept and there is always at least one, so "a::b" gives three and ParseHeader may
// read t[0] of a blank line. The parts are views into `text`.
std::vector<std::string_view> Split(std::string_view text, auto isSeparator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isSeparator(text[i])) continue;
    parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads decimal digits at the front of `text` into `out`; the count of characters read,
// 0 when there is no digit or the value passes 32 bits.
std::size_t ReadUnsigned(std::string_view text, std::uint32_t& out) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the number is:
    // 4294967295 passes, 4294967296 does not.
    if (value > 0xFFFFFFFFu) return 0;
    ++i;
  }
  if (i == 0) return 0;
  out = static_cast<std::uint32_t>(value);
  return i;
}

// Numbers separated by dots at the front of `text`: how many were read (at most
// `values.size()`), and through `end` where the reading stopped.
std::size_t ReadDotted(std::string_view text, std::span<std::uint32_t> values, std::size_t* end = nullptr) {
  std::size_t at = 0, count = 0;
  while (count < values.size()) {
    if (count > 0) {
      if (at >= text.size() || text[at] != '.') break;
      ++at;
    }
    std::uint32_t v = 0;
    const std::size_t used = ReadUnsigned(text.substr(at), v);
    if (used == 0) break;
    values[count++] = v;
    at += used;
  }
  if (end) *end = at;
  return count;
}

// An offset or length: the whole token in decimal; an empty token is 0.
bool ReadWhole(std::string_view token, std::uint32_t& out) {
  if (token.empty()) {
    out = 0;
    return true;
  }
  // Overflow reads as 0 characters and "12x" as 2 of 3, so both fail here.
  return ReadUnsigned(token, out) == token.size();
}

bool ReadSection(std::string_view offsetToken, std::string_view lengthToken, std::size_t bodySize,
                 PackageSection& out) {
  PackageSection s;
  if (!ReadWhole(offsetToken, s.offset) || !ReadWhole(lengthToken, s.length)) return false;
  // In 64 bits: a crafted offset and length cannot wrap round into the body.
  if (std::uint64_t{s.offset} + kPackageHeaderBytes + s.length > bodySize) return false;
  s.present = true;
  out = s;
  return true;
}

}  // namespace

// "1.2.3" gives 1, 2, 3, 0 and "1.2" is refused. Text after the last number read is ignored, and
// `out` changes only on success.
bool ParseVersion4(std::string_view text, std::array<std::uint32_t, 4>& out) {
  std::array<std::uint32_t, 4> v{};
  const std::size_t n = ReadDotted(text, v);
  if (n < 3) return false;
  if (n == 3) v[3] = 0;
  out = v;
  return true;
}

// The mask depends only on the position, so a second pass restores the bytes. It starts 0x5A,
// 0xF7; the `i >> 8` term keeps it from repeating every 256 bytes, giving 0x5B at 256.
void DecodePackageBody(std::span<std::uint8_t> body) {
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] ^= static_cast<std::uint8_t>((i * 0x9Du + 0x5Au) ^ (i >> 8));
}

std::vector<std::uint8_t> BuildPackageFile(std::string_view header, std::span<const std::uint8_t> sections) {
  // Strictly shorter, so that a zero byte follows the text and ParseHeader finds its end.
  if (header.size() >= kPackageHeaderBytes) return {};
  std::vector<std::uint8_t> body(kPackageHeaderBytes, 0);
  std::copy(header.begin(), header.end(), body.begin());
  body.insert(body.end(), sections.begin(), sections.end());
  EncodePackageBody(body);
  const platform::MD5Digest digest = platform::Md5Of(body);
  std::vector<std::uint8_t> file(digest.begin(), digest.end());
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// False with `*error` at 0 means the file was read but LoadBytes refused its content.
bool FirmwarePackage::Load(const std::filesystem::path& file, int* error) {
  *this = FirmwarePackage{};
  std::vector<std::uint8_t> bytes;
  const int readError = platform::ReadRegularFile(file, kPackageMaximumBytes, bytes);
  if (error) *error = readError;
  if (readError != 0) return false;
  return LoadBytes(bytes);
}

bool FirmwarePackage::LoadBytes(std::span<const std::uint8_t> file) {
  *this = FirmwarePackage{};
  if (file.size() < kPackageMinimumBytes) return false;
  const std::span<const std::uint8_t> stored = file.first(kPackageDigestBytes);
  const std::span<const std::uint8_t> encoded = file.subspan(kPackageDigestBytes);
  const platform::MD5Digest digest = platform::Md5Of(encoded);
  if (!std::equal(digest.begin(), digest.end(), stored.begin())) return false;
  body.assign(encoded.begin(), encoded.end());
  DecodePackageBody(body);
  return ParseHeader();
}

// No bounds are checked here: the section must be one that ParseHeader read for this same body.
// The view is valid until the package is loaded again or destroyed.
std::span<const std::uint8_t> FirmwarePackage::Image(const PackageSection& section) const {
  if (!section.present) return {};
  return std::span<const std::uint8_t>(body).subspan(kPackageHeaderBytes + section.offset, section.length);
}

bool FirmwarePackage::ParseHeader() {
  const auto headerEnd = std::find(body.begin(), body.begin() + kPackageHeaderBytes, std::uint8_t{0});
  const std::string_view text(reinterpret_cast<const char*>(body.data()),
                              static_cast<std::size_t>(headerEnd - body.begin()));
  const std::vector<std::string_view> lines = Split(text, [](char c) { return c == '\n'; });
  if (lines.size() < 2) return false;
  int sections = 0;
  for (const std::string_view line : lines) {
    const std::vector<std::string_view> t = Split(line, [](char c) { return c == ':' || c == ' ' || c == '\t'; });
    const std::string_view key = t[0];
    // A line changes the package only once all of it has read: one that stops the parse
    // leaves the package as it was.
    auto flag = [&](bool FirmwarePackage::*field) {
      if (t.size() < 2) return false;
      this->*field = t[1] == "1";
      return true;
    };
    bool ok = true;
    bool isSection = false;
    if (EqualNoCase(key, "MPFSPI")) {
      ok = flag(&FirmwarePackage::mpfspi);
    } else if (EqualNoCase(key, "SPI")) {
      ok = flag(&FirmwarePackage::spi);
    } else if (EqualNoCase(key, "GIGE")) {
      ok = flag(&FirmwarePackage::gige);
    } else if (EqualNoCase(key, "IIC")) {
      ok = flag(&FirmwarePackage::iic);
    } else if (EqualNoCase(key, "HARDWARE")) {
      ok = t.size() >= 3;
      if (ok) {
        std::array<std::uint32_t, 2> v{};
        // A version that does not read as two numbers leaves its limit unchanged, and the line
        // still counts as good.
        if (ReadDotted(t[1], v) == 2) hardwareMin = v;
        if (ReadDotted(t[2], v) == 2) hardwareMax = v;
      }
    } else if (EqualNoCase(key, "MODEL")) {
      ok = t.size() >= 2;
      isSection = true;
      if (ok) models.insert(models.end(), t.begin() + 1, t.end());
    } else if (EqualNoCase(key, "FIRMWARE")) {
      isSection = true;
      std::array<std::uint32_t, 4> version{};
      PackageSection s;
      ok = t.size() == 4 && ParseVersion4(t[1], version) && ReadSection(t[2], t[3], body.size(), s);
      if (ok) firmwareVersion = version, firmware = s;
    } else if (EqualNoCase(key, "FPGA")) {
      isSection = true;
      std::array<std::uint32_t, 2> version{};
      std::size_t end = 0;
      PackageSection s;
      // `end` makes the match exact: "1.2" stops at 3 of 3, while "1.2.3" stops at 3 of 5 and is
      // refused.
      ok = t.size() == 4 && ReadDotted(t[1], version, &end) == 2 && end == t[1].size() &&
           ReadSection(t[2], t[3], body.size(), s);
      if (ok) fpgaVersion = version, fpga = s;
    } else if (EqualNoCase(key, "SENSOR")) {
      isSection = true;
      PackageSection s;
      ok = t.size() == 3 && ReadSection(t[1], t[2], body.size(), s);
      if (ok) sensor = s;
    }
    // A bad line ends the reading without undoing the lines before it; whether the package loads
    // depends on the count so far. Unknown keys leave `ok` true and are passed over.
    if (!ok) break;
    if (isSection) ++sections;
  }
  // Lines are counted, not kinds: a good MODEL, FIRMWARE, FPGA or SENSOR line adds one, so MODEL
  // plus FIRMWARE is enough.
  return sections >= 2;
}

}  // namespace vondra
