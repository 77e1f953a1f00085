// Entry points of the unit-file and magnification-file fuzz targets. The first byte picks
// whether the digest is set right before reading (so the fields behind it are reached) or
// the bytes are read as they come. A file that loads must survive writing and reading
// again unchanged; a broken rule aborts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavist::measure::fuzz {

void FuzzUnitFile(const std::uint8_t* data, std::size_t size);
void FuzzMagnificationFile(const std::uint8_t* data, std::size_t size);
// The user-definition files: the first byte picks the reader and whether the right marker
// goes in front. What reads keeps the dropping rules and survives writing unchanged.
void FuzzDefinitionFiles(const std::uint8_t* data, std::size_t size);
// The measure table bundle: bit 0 of the first byte puts the marker in front. What reads
// imports without a layout slot left on a missing column, and exports and reads again
// unchanged.
void FuzzMeasureTableBundle(const std::uint8_t* data, std::size_t size);

}  // namespace lumavist::measure::fuzz

namespace lumavist::measure::fuzz {

// The settings-key reader: the bytes become values (a name from the settings' own, a
// type and its content) stored in one key; reading them must keep every rule's range,
// and what was read must survive writing and reading again unchanged.
void FuzzMeasureSettings(const std::uint8_t* data, std::size_t size);

}  // namespace lumavist::measure::fuzz
