// One fuzz input through the template readers: the package, then the spreadsheet and the
// word-processor views of it, their edits and the writing back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace office::fuzz {
void FuzzTemplateReader(const std::uint8_t* data, std::size_t size);
}
