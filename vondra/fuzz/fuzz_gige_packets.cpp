// The readers of GigE datagrams: discovery replies (with the record checks), control
// replies and their shaping by code, requests as a camera reads them, stream data headers
// and start packets; the frame trailer read by the layout of an accepted record.
#include <cstddef>
#include <cstdint>
#include <span>

#include "gige/gige_packets.h"

using namespace vondra::gige;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto record = ParseDiscoveryBody(bytes)) {
    // The lenient checks as well: what they accept must still decode frames safely.
    for (bool lenient : {false, true}) {
      CameraRecord r = *record;
      if (!FixCamera(r, 0x7F000001u, 3, nullptr, lenient)) continue;
      (void)StreamDataSize(1500, r.HeaderBytes(), r.modelFlags);
      VondraFrameInfo info{};
      DecodeTrailer(r, data, static_cast<std::uint32_t>(size), info);
    }
  }
  if (auto reply = ParseControlPacket(bytes)) {
    static constexpr std::uint32_t kCodes[] = {code::kName, code::kFlashRead, (1u << 16) + code::kZoneRead,
                                               code::kEnumRead, code::kEepromRead, 4131};
    for (std::uint32_t c : kCodes) (void)ShapeReply(c, size > 0 ? data[0] * 8u : 0u, reply->payload);
  }
  if (auto request = ParseRequest(bytes)) {
    for (std::size_t i = 0; i < 4; ++i) (void)request->Value(i);
  }
  for (std::uint32_t header : {16u, 18u}) {
    if (auto h = ParseDataHeader(bytes, header, 4096)) (void)h->pno;
  }
  if (auto start = ParseStartPacket(bytes)) (void)start->extra.size();
  return 0;
}
