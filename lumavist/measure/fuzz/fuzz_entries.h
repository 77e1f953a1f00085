// Entry point of the object record fuzz target: arbitrary bytes read as the records of one
// layer, each object read written back and read again. Shared by the libFuzzer program
// and the bounded mutation test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavist::measure::fuzz {

// The first byte picks the blob version; the rest are records.
void FuzzObjectRecords(const std::uint8_t* data, std::size_t size);

// The blob, .msm stream and clipboard readers. The first byte picks the reader and, for
// blobs, whether the digest is made to match so the layers are reached; the rest is the
// data (the clipboard head is put in front).
void FuzzMeasurementBlob(const std::uint8_t* data, std::size_t size);

}  // namespace lumavist::measure::fuzz
