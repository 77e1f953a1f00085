#include "pipeline/correction_file.h"

#include <algorithm>

namespace vondra {

std::array<std::uint8_t, kCorrectionHeaderSize> EncodeCorrectionHeader(const CorrectionHeader& header) {
  std::array<std::uint8_t, kCorrectionHeaderSize> bytes{};
  std::copy(header.tag.begin(), header.tag.end(), bytes.begin());
  StoreU32(bytes.data() + 16, header.width);
  StoreU32(bytes.data() + 20, header.height);
  bytes[24] = header.bitDepth;
  return bytes;
}

CorrectionHeader DecodeCorrectionHeader(std::span<const std::uint8_t, kCorrectionHeaderSize> bytes) {
  CorrectionHeader header;
  std::copy(bytes.begin(), bytes.begin() + 16, header.tag.begin());
  header.width = LoadU32(bytes.data() + 16);
  header.height = LoadU32(bytes.data() + 20);
  header.bitDepth = bytes[24];
  return header;
}

FilePtr OpenCorrectionFile(const std::string& path, bool write) {
  return FilePtr(std::fopen(path.c_str(), write ? "wb" : "rb"));
}

CorrectionReadResult ReadCorrectionFile(std::FILE* file, const CorrectionExpect& expect, CorrectionHeader& header,
                                        std::vector<std::uint8_t>& data) {
  std::array<std::uint8_t, kCorrectionHeaderSize> bytes{};
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return CorrectionReadResult::BadFormat;
  header = DecodeCorrectionHeader(bytes);
  const std::uint64_t values = std::uint64_t{header.width} * header.height;
  if (header.width != expect.width || header.height != expect.height || header.bitDepth != expect.bitDepth ||
      header.tag != TagOf(expect.kind) || values > expect.capacity) {
    return CorrectionReadResult::Mismatch;
  }
  const std::size_t total = static_cast<std::size_t>(values) * expect.planes * expect.valueSize;
  data.resize(total);
  if (total != 0 && std::fread(data.data(), 1, total, file) != total) return CorrectionReadResult::ReadFailed;
  return CorrectionReadResult::Ok;
}

bool WriteCorrectionFile(std::FILE* file, const CorrectionHeader& header, std::span<const std::uint8_t> data) {
  const auto bytes = EncodeCorrectionHeader(header);
  std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  if (!data.empty()) written += std::fwrite(data.data(), 1, data.size(), file);
  return written == bytes.size() + data.size();
}

}  // namespace vondra
