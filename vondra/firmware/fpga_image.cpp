/*
 * Checks an FPGA image and programs it through a device's port in one run. The run enters the
 * port, identifies the device, validates the image, prepares the device, streams 16-byte blocks
 * from the image's sections and sends the closing commands. These steps share one output and one
 * input buffer, a current command byte and an error code that normally keeps the first failure.
 * Offsets and counts come from the image, so reads are bounded by a limit that starts at the
 * header size and grows to the image's own length once its CRC matches.
 */
#include "firmware/fpga_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/clock.h"

namespace vondra {

// Works from the lowest bit up, so each byte enters at the low end of the register. The single
// byte 0x01 gives 0x1189, and empty input gives 0.
std::uint16_t FpgaCrc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

namespace {

// Exactly four characters each, compared without the terminator against the first bytes of the
// image.
constexpr std::array<const char*, 5> kKindTags = {"Acte", "Desi", "G4M-", "G5M-", "RTG4"};

// Little-endian value of `width` bytes at `at`; 0 for bytes past `limit`.
std::uint32_t ReadLe(std::span<const std::uint8_t> image, std::size_t limit, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t p = at + i;
    // A field that straddles the limit keeps its low bytes, and the missing high ones stay 0.
    if (p >= limit || p >= image.size()) break;
    v |= static_cast<std::uint32_t>(image[p]) << (8 * i);
  }
  return v;
}

// State of a single run: ReadDeviceId first, then Run. The block position is not rewound, so
// another run needs a new object.
class Session {
 public:
  Session(FpgaPort& port, std::span<const std::uint8_t> image, VondraProgressCallback progress, void* ctx)
      : port_(port), image_(image), limit_(std::min(image.size(), kFpgaHeaderBytes)), progress_(progress), ctx_(ctx) {}

  std::uint32_t ReadDeviceId() {
    // If the read-back fails, the input buffer stays cleared and the id is 0. A bad status can
    // still leave a plausible id, so the caller must look at Error() as well.
    ShiftData(0x0F, 0, 32);
    return static_cast<std::uint32_t>(in_[0]) | (static_cast<std::uint32_t>(in_[1]) << 8) |
           (static_cast<std::uint32_t>(in_[2]) << 16) | (static_cast<std::uint32_t>(in_[3]) << 24);
  }

  void Run(std::uint32_t action, std::uint32_t deviceId) {
    // The refusals here and below return without Finish, since no preparation has been sent yet.
    if (action < 1 || action > 7) {
      Fail(fpga_error::kBadAction);
      return;
    }
    if (!prepared_) {
      if (!FpgaImageValid(image_)) {
        Fail(fpga_error::kImageCheck);
        return;
      }
      // From here on the image's own length is the bound, and bytes behind it are ignored. Two of
      // the component fields reach past the 56-byte header and would read as cut off or 0 under
      // the first limit.
      limit_ = ReadLe(image_, image_.size(), kFpgaLengthAt, 4);
      const std::uint32_t expected = Field(kFpgaExpectedIdAt, 4);
      const std::uint32_t mask = Field(kFpgaIdMaskAt, 4);
      // Only bits set in the mask are compared; a mask of 0 accepts any id that got this far.
      if ((expected & mask) != (deviceId & mask)) {
        Fail(fpga_error::kIdMismatch);
        return;
      }
    }
    if (action >= 3 && action <= 6) {
      prepared_ = true;
      Prepare();
      if (error_ == 0) {
        ClearBuffers();
        out_[0] = action == 5 ? 2 : action == 6 ? 0 : 1;
        ShiftCommand(0xAE, 8);
      }
      if (error_ == 0) {
        if (action == 3) {
          const std::uint32_t last = Field(kFpgaLastComponentA3At, 2);
          const std::uint32_t count = Field(kFpgaComponentCountA3At, 2);
          // Action 3 programs the last `count` components: last 7 and count 3 give 5 to 7. A count
          // above `last` starts at 1, and a count of 0 gives an empty range.
          ProgramSection(9, last >= count ? last - count + 1 : 1, last, fpga_error::kProgramA3);
        } else {
          ProgramSection(8, 1, Field(kFpgaLastComponentA456At, 2),
                         action == 6 ? fpga_error::kProgramA6 : fpga_error::kProgramA45);
        }
      }
    } else if (action == 7) {
      prepared_ = true;
      Prepare();
      if (error_ == 0) {
        ReadState();
        if (state_[1] & 0x04) {
          Fail(fpga_error::kVerifyA7);
        } else {
          ClearBuffers();
          out_[0] = 1;
          ShiftData(0xBC, 16, 16);
          if (error_ == 0 && in_[1] == 0x40) Fail(fpga_error::kVerifyA7);
        }
      }
    }
    // Reached after a failed preparation or programming step too, so the closing commands are
    // still sent.
    Finish();
  }

  bool Prepared() const { return prepared_; }
  int Error() const { return error_; }
  void Fail(int code) {
    if (error_ == 0) error_ = code;
  }

 private:
  std::uint32_t Field(std::size_t at, std::size_t width) const { return ReadLe(image_, limit_, at, width); }

  // Clears both directions at once. ShiftData does this after sending, so output bytes must be
  // filled in again before each command that needs them.
  void ClearBuffers() {
    out_.fill(0);
    in_.fill(0);
  }

  void CheckStatus(std::uint16_t index) {
    // Starts as a bad value, so a port that reports success without storing a status still counts
    // as failed.
    std::uint8_t status = 0x99;
    if (FAILED(port_.Status(index, status)) || FpgaStatusBad(status)) Fail(fpga_error::kPortStatus);
  }

  void ShiftOut(std::uint8_t command, std::uint32_t bits, const std::uint8_t* data) {
    platform::CurrentClock().Sleep(0);
    std::array<std::uint8_t, 1 + kFpgaBlockBytes> bytes{};
    // One command byte plus the data bytes: 0 bits give 1, 8 give 2 and 128 give 17, which fills
    // the buffer. More than 16 data bytes would not fit.
    const std::size_t n = (bits + 8) / 8;
    bytes[0] = command;
    if (n > 1) std::memcpy(bytes.data() + 1, data, n - 1);
    if (FAILED(port_.ShiftOut(std::span<const std::uint8_t>(bytes.data(), n)))) Fail(fpga_error::kPortStatus);
  }

  void ShiftCommand(std::uint8_t command, std::uint32_t bits) {
    CheckStatus(1);
    ShiftOut(command, bits, out_.data());
  }

  void ShiftData(std::uint8_t command, std::uint32_t outBits, std::uint32_t inBits) {
    ShiftCommand(command, outBits);
    CheckStatus(3);
    ClearBuffers();
    std::array<std::uint8_t, 1 + kFpgaBlockBytes> bytes{};
    const std::size_t n = (inBits + 8) / 8;
    if (FAILED(port_.ReadBack(std::span<std::uint8_t>(bytes.data(), n)))) {
      Fail(fpga_error::kPortStatus);
      return;
    }
    // The leading byte of the answer replaces the current command, so code that sends blocks has
    // to set the command again first.
    command_ = bytes[0];
    std::memcpy(in_.data(), bytes.data() + 1, n - 1);
  }

  // The base offset of a section, or nothing when the directory has no such entry.
  bool Locate(std::uint8_t id) {
    // Remembers one section only. Switching between the count section and a data section walks the
    // directory again.
    if (sectionFound_ && sectionId_ == id) return true;
    const std::uint32_t d = Field(kFpgaDirectoryOffsetAt, 1);
    if (d == 0) return false;
    // The entry count is the byte just before the directory. An entry is an id byte, a 4-byte
    // offset and 4 bytes not used here.
    const std::uint32_t entries = Field(d - 1, 1);
    for (std::uint32_t k = 0; k < entries; ++k) {
      const std::size_t at = d + kFpgaDirectoryEntryBytes * k;
      if (at + kFpgaDirectoryEntryBytes > limit_) break;
      if (Field(at, 1) == id) {
        sectionId_ = id;
        sectionBase_ = Field(at + 1, 4);
        sectionFound_ = true;
        return true;
      }
    }
    return false;
  }

  // One 16-byte block of a section at a bit position, with the current command.
  bool ShiftBlock(std::uint8_t section, std::uint64_t bitPosition) {
    if (!Locate(section)) return false;
    std::array<std::uint8_t, kFpgaBlockBytes> block{};
    const std::uint64_t at = std::uint64_t{sectionBase_} + bitPosition / 8;
    for (std::size_t i = 0; i < block.size(); ++i)
      if (at + i < limit_) block[i] = image_[static_cast<std::size_t>(at + i)];
    CheckStatus(1);
    ShiftOut(command_, 128, block.data());
    // Also false for an error recorded earlier, so a caller that wants this block's own result
    // must clear the error first.
    return error_ == 0;
  }

  void ReadState() {
    ClearBuffers();
    ShiftCommand(0xB8, 0);
    ClearBuffers();
    ShiftData(0xF2, 8, 128);
    std::memcpy(state_.data(), in_.data(), state_.size());
  }

  void Prepare() {
    ReadState();
    if (error_ != 0) return;
    // Two bits of the state each ask for a command. It carries the first 16 bytes of its section,
    // or goes out without data when the image has no such section.
    for (auto [bit, section, command] : {std::array<std::uint8_t, 3>{0x02, 6, 0xA8}, std::array<std::uint8_t, 3>{0x04, 7, 0xAA}}) {
      if (!(state_[7] & bit)) continue;
      command_ = command;
      if (Locate(section)) {
        if (!ShiftBlock(section, 0)) Fail(fpga_error::kKeySection);
      } else {
        ShiftCommand(command, 0);
      }
      if (error_ != 0) return;
    }
    // Set before the enabling command, so Finish sends the release even if that command fails.
    needsRelease_ = true;
    ClearBuffers();
    out_[0] = 0x01;
    out_[3] = 0x29;
    ShiftData(0x0B, 32, 32);
    if (error_ == 0 && (in_[0] & 1)) Fail(fpga_error::kEnable);
  }

  std::uint32_t BlockCount(std::uint32_t component) {
    if (!Locate(5)) return 0;
    // Counts are packed in 22 bits each and components start at 1. Component 3 begins at bit 44:
    // byte 5, shifted by 4. The shift is at most 6, so a 32-bit read always holds the whole count.
    const std::uint64_t bit = std::uint64_t{22} * (component - 1);
    const std::uint64_t at = sectionBase_ + bit / 8;
    const std::uint32_t raw = ReadLe(image_, limit_, static_cast<std::size_t>(at), 4);
    return (raw >> (bit % 8)) & 0x3FFFFF;
  }

  // The block position runs on from one component to the next and starts at the section's
  // beginning, whatever `first` is.
  void ProgramSection(std::uint8_t section, std::uint32_t first, std::uint32_t last, int failure) {
    for (std::uint32_t b = first; b >= 1 && b <= last; ++b) {
      const std::uint32_t n = BlockCount(b);
      std::uint32_t reported = 0;
      bool failed = false;
      for (std::uint32_t f = 1; f <= n; ++f) {
        // Counts from 0 to 99 anew for each component; with 200 blocks, block 100 gives 49.
        const std::uint32_t percent = static_cast<std::uint32_t>(std::uint64_t{f} * 99 / n);
        if (percent != reported) {
          reported = percent;
          if (progress_) progress_(static_cast<int>(percent), ctx_);
        }
        // Block counts come from the image: a count that reaches past the image's data
        // ends the run instead of sending blocks of nothing for as long as it says.
        if (!Locate(section) || std::uint64_t{sectionBase_} + bitPosition_ / 8 >= limit_) {
          Fail(failure);
          return;
        }
        command_ = 0xEE;
        // An earlier error is set aside so that ShiftBlock judges this block alone, then put back
        // so the first failure stands.
        const int before = error_;
        error_ = 0;
        if (!ShiftBlock(section, bitPosition_)) {
          failed = true;
          ClearBuffers();
          error_ = 0;
          // After a failed block the device is asked for details, and bit 2 of the first byte
          // selects the code. The component's remaining blocks are still sent; the run stops
          // before the next one.
          ShiftData(0xD8, 0, 64);
          error_ = (in_[0] & 0x04) ? fpga_error::kBlockStatus : failure;
        }
        if (before != 0) error_ = before;
        bitPosition_ += 128;
      }
      if (failed) return;
    }
  }

  void Finish() {
    // Errors of the closing commands are dropped, so they neither hide the run's own failure nor
    // turn a good run into a bad one.
    const int kept = error_;
    error_ = 0;
    ClearBuffers();
    if (needsRelease_) {
      ShiftCommand(0x0C, 0);
      platform::CurrentClock().Sleep(10);
    }
    ShiftCommand(0x23, 0);
    ShiftCommand(0x23, 0);
    error_ = kept;
  }

  FpgaPort& port_;
  std::span<const std::uint8_t> image_;
  std::size_t limit_;
  VondraProgressCallback progress_;
  void* ctx_;
  std::uint8_t command_ = 0;
  std::array<std::uint8_t, kFpgaBlockBytes> out_{};
  std::array<std::uint8_t, kFpgaBlockBytes> in_{};
  std::array<std::uint8_t, kFpgaBlockBytes> state_{};
  bool sectionFound_ = false;
  std::uint8_t sectionId_ = 0;
  std::uint32_t sectionBase_ = 0;
  std::uint64_t bitPosition_ = 0;
  bool prepared_ = false;
  bool needsRelease_ = false;
  int error_ = 0;
};

}  // namespace

bool FpgaImageValid(std::span<const std::uint8_t> image) {
  if (image.size() < kFpgaHeaderBytes) return false;
  const bool known = std::any_of(kKindTags.begin(), kKindTags.end(),
                                 [&](const char* tag) { return std::memcmp(image.data(), tag, 4) == 0; });
  if (!known) return false;
  const std::uint32_t n = ReadLe(image, image.size(), kFpgaLengthAt, 4);
  // The lower bound keeps `n - 2` from wrapping and the upper one keeps the CRC inside the buffer.
  // For n = 1000 it covers bytes 0 to 997 and is stored at 998.
  if (n < kFpgaHeaderBytes || n > image.size()) return false;
  const std::uint16_t stored = static_cast<std::uint16_t>(ReadLe(image, n, n - 2, 2));
  return FpgaCrc16(image.first(n - 2)) == stored;
}

FpgaRunResult ProgramFpgaImage(FpgaPort& port, std::uint32_t action, std::span<const std::uint8_t> image,
                               VondraProgressCallback progress, void* ctx) {
  // A port that could not be entered is not left either; its own code is returned with error 0.
  if (const HRESULT hr = port.Enter(true); FAILED(hr)) return {hr, 0};
  Session session(port, image, progress, ctx);
  const std::uint32_t id = session.ReadDeviceId();
  // The second mask ignores bits 12 to 15 and 28 to 31, so 0x2F8131CF passes. After a failed read
  // the port error stays, because Fail keeps the first code.
  if ((id & 0xFFF) != 0x1CF) {
    session.Fail(fpga_error::kIdMismatch);
  } else if (session.Error() == 0 && (id & 0x0FFF0FFF) == 0x0F8101CF) {
    session.Run(action, id);
  } else {
    session.Fail(fpga_error::kIdMismatch);
  }
  (void)port.Enter(false);
  // Actions 1 and 2 pass through Run without preparation, so they end as E_FAIL even with error 0.
  const bool ok = session.Error() == 0 && session.Prepared();
  return {ok ? S_OK : E_FAIL, session.Error()};
}

}  // namespace vondra
