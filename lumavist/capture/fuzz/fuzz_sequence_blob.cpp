// libFuzzer program for the trigger-sequence blob reader: the input is the blob's body,
// sealed with the tag and its digest so the parse itself is reached; a second pass reads the
// input as it comes. Neither may read outside its bytes, and what is read writes back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "capture/trigger_sequence.h"
#include "platform/md5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumavist::capture;
  std::vector<std::uint8_t> sealed = WriteSequenceBlob({});
  sealed.resize(32);
  sealed.insert(sealed.end(), data, data + size);
  const platform::MD5Digest digest =
      platform::Md5Of(std::span<const std::uint8_t>(sealed).subspan(32));
  std::copy(digest.begin(), digest.end(), sealed.begin() + 16);
  // An exact-size copy of each, so a read past the end is seen.
  std::vector<std::uint8_t> exact(sealed);
  exact.shrink_to_fit();
  const std::vector<TriggerSequence> read = ReadSequenceBlob(exact);
  if (ReadSequenceBlob(WriteSequenceBlob(read)) != read) std::abort();
  std::vector<std::uint8_t> raw(data, data + size);
  ReadSequenceBlob(raw);
  return 0;
}
