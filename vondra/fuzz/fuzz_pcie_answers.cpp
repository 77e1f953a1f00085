// What a frame grabber's driver hands back on the register file: acknowledge words and the
// response window of GenCP reads, as the board's transactions and the description fetch
// take them. The input feeds every read of the register file in turn.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "pcie/pci_base.h"

using namespace vondra::pcie;

namespace {

// A register file whose reads answer the fuzzer's bytes: a 2-byte length, then that many
// bytes (at most the size asked), until the input runs out.
class Answers final : public PciFile {
 public:
  Answers(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  HRESULT Read(void* buffer, std::uint32_t size, std::uint64_t) override {
    if (at_ + 2 > size_) return HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
    std::uint32_t n = (static_cast<std::uint32_t>(data_[at_]) << 8) | data_[at_ + 1];
    at_ += 2;
    n = std::min<std::uint32_t>({n, size, static_cast<std::uint32_t>(size_ - at_)});
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<HRESULT>(n);
  }
  HRESULT Write(const void*, std::uint32_t size, std::uint64_t) override { return static_cast<HRESULT>(size); }
  HRESULT Control(std::uint32_t, void*, std::uint32_t) override { return HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION); }
  void Cancel() override {}

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PciBase board(nullptr, "fuzz", std::make_unique<Answers>(data, size), u"fuzz");
  std::uint8_t out[64];
  (void)board.ReadPort(0x1D0, out, 8, 0);
  (void)board.WritePort(0x100, out, 4);
  (void)board.readxml();
  return 0;
}
