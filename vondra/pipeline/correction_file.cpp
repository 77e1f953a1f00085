/*
 * Reads and writes correction files as one header followed by plane bytes. Reading takes a stream
 * that is already open, decodes the fixed header, compares it with what the caller expects and
 * only then sizes the buffer and reads the planes. Writing joins header and planes in one buffer
 * and hands it to the atomic replacement, so the target path never receives a header without its
 * data.
 */
#include "pipeline/correction_file.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace vondra {

// Fields are placed byte by byte, so neither struct padding nor the host's byte order reaches the
// file: a width of 640 is stored as 80 02 00 00.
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

FilePtr OpenCorrectionFile(const std::string& path) {
  int error = 0;
  return FilePtr(platform::OpenRegularFileStream(path, error));
}

CorrectionReadResult ReadCorrectionFile(std::FILE* file, const CorrectionExpect& expect, CorrectionHeader& header,
                                        std::vector<std::uint8_t>& data) {
  std::array<std::uint8_t, kCorrectionHeaderSize> bytes{};
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return CorrectionReadResult::BadFormat;
  header = DecodeCorrectionHeader(bytes);
  // Widened before multiplying: 65536 x 65536 would be 0 in 32 bits and pass the capacity test.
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

HRESULT WriteCorrectionFile(const std::string& path, const CorrectionHeader& header, std::span<const std::uint8_t> data) {
  const auto head = EncodeCorrectionHeader(header);
  std::vector<std::uint8_t> bytes;
  try {
    bytes.reserve(head.size() + data.size());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  bytes.insert(bytes.end(), head.begin(), head.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  const int error = platform::ReplaceFileAtomically(path, bytes);
  if (error == 0) return S_OK;
  // Storage failures (full disk, quota, size limit, I/O) are told apart from an unusable path.
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO ? E_FAIL : E_INVALIDARG;
}

}  // namespace vondra
