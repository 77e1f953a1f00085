// A still delivered by a network camera: the copy its callback makes on the network
// library's thread, the picture made of it on the user-interface thread (uncompressed or
// JPEG), and the camera's still settings applied to its pixels (grey, negative, flips).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "image/packed_dib.h"

namespace lumavist::frames {

// The compression field of a JPEG still: the bytes "JPEG" in that order.
inline constexpr std::uint32_t kNetworkStillJpeg = 0x4745504Au;

struct NetworkStill {
  std::vector<std::uint8_t> data;
  std::optional<image::BitmapInfoHeader> header;
};

// The callback's copy of the delivered bytes and header. The length is required: a still
// without one (or without data) is dropped.
std::optional<NetworkStill> CopyNetworkStill(const void* data, std::uint64_t length, const void* header);

// The picture of a still: an uncompressed one is the header and the data, taken only when
// the data holds every row the header declares; a JPEG one goes through `decodeJpeg`; any
// other compression, or a still without a header, gives nothing.
using JpegDecoder = std::function<image::PackedDib(const std::uint8_t* bytes, std::size_t size)>;
image::PackedDib DecodeNetworkStill(const NetworkStill& still, const JpegDecoder& decodeJpeg);
// The image-file library's JPEG reader from memory, copied into a block of the program's own.
image::PackedDib DecodeJpegWithLibrary(const std::uint8_t* bytes, std::size_t size);

// The camera's still settings read when the still arrives (parameters 128 to 131), applied
// in this order to a 24-bit picture: grey, negative, horizontal flip, vertical flip.
struct NetworkStillSettings {
  bool grey = false;        // 128
  bool negative = false;    // 131
  bool flipMode1 = false;   // 130: mirrored left to right
  bool flipMode2 = false;   // 129: upside down
};
bool ApplyNetworkStillSettings(image::PackedDib& picture, const NetworkStillSettings& settings);

}  // namespace lumavist::frames
