// A file's primary image samples as CFITSIO itself reads them, through the program's module:
// kept apart from the tests because CFITSIO's header and the program's Windows types both
// name LONGLONG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace lumavist::saving {

// The first `count` samples as unsigned 16-bit values (after BZERO), or none with the
// library's status in `status`.
std::optional<std::vector<std::uint16_t>> ReadSamplesThroughLibrary(const std::filesystem::path& file,
                                                                    std::size_t count, int& status);

}  // namespace lumavist::saving
