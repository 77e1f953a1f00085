// The firmware package file: a 16-byte MD5 digest of the rest, then an encoded body whose
// first 1,024 bytes are a text header (keywords naming the models, the hardware range,
// the image versions and where each image lies) and whose rest holds the images.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vondra {

inline constexpr std::size_t kPackageDigestBytes = 16;
inline constexpr std::size_t kPackageHeaderBytes = 1024;
// A file must be longer than digest and header together.
inline constexpr std::size_t kPackageMinimumBytes = kPackageDigestBytes + kPackageHeaderBytes + 1;
// And no longer than this: more than the images of any camera's flash and FPGA together.
inline constexpr std::size_t kPackageMaximumBytes = std::size_t{64} << 20;

// One image of a package: where it lies after the header, and how long it is.
struct PackageSection {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool present = false;
  friend bool operator==(const PackageSection&, const PackageSection&) = default;
};

struct FirmwarePackage {
  std::vector<std::uint8_t> body;  // decoded
  std::vector<std::string> models;  // "*" accepts every model
  std::array<std::uint32_t, 2> hardwareMin{};
  std::array<std::uint32_t, 2> hardwareMax{};
  std::array<std::uint32_t, 4> firmwareVersion{};
  PackageSection firmware;
  std::array<std::uint32_t, 2> fpgaVersion{};
  PackageSection fpga;
  PackageSection sensor;
  bool mpfspi = false;  // FPGA image through the device's SPI programming port
  bool spi = false;     // FPGA image written without read-back, then reloaded
  bool gige = false;    // firmware image through the named value "enum"
  bool iic = false;     // firmware image through the firmware write and read requests

  // Reads, checks and parses a package file; false when it is not accepted (the fields
  // then hold what was read before the failure, and the package must not be used). Only a
  // regular file of at most kPackageMaximumBytes is read; `error`, when given, receives
  // the errno of a file that could not be read (EFBIG when too large, EINVAL when not a
  // regular file) or 0 when its contents were refused.
  bool Load(const std::filesystem::path& file, int* error = nullptr);
  // The same on the bytes of a file.
  bool LoadBytes(std::span<const std::uint8_t> file);
  // The bytes of a section, empty when the section is absent. Always inside the body:
  // the parse accepts no section that reaches past it.
  std::span<const std::uint8_t> Image(const PackageSection& section) const;

 private:
  bool ParseHeader();
};

// "%u.%u.%u.%u", or "%u.%u.%u" with build 0.
bool ParseVersion4(std::string_view text, std::array<std::uint32_t, 4>& out);

// The body's encoding: each byte XORed with a position-dependent key byte. It keeps the
// length and is its own inverse; it hides nothing, the digest and the checks of the
// header are what guard the images.
void DecodePackageBody(std::span<std::uint8_t> body);
inline void EncodePackageBody(std::span<std::uint8_t> body) { DecodePackageBody(body); }

// A whole package file from a header text (at most 1,023 bytes) and the section data
// that follows it: encoded, with its digest in front. Empty when the header is too long.
std::vector<std::uint8_t> BuildPackageFile(std::string_view header, std::span<const std::uint8_t> sections);

}  // namespace vondra
