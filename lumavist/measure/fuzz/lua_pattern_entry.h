// The counted string matcher checked against the library's own on one input: the first
// byte picks the function (find, match, gmatch or gsub) and, for find and match, the start
// position; the rest splits at 0xFF bytes into pattern, subject and gsub's replacement (for
// find, a replacement that is not empty asks for a plain search). A case the counted
// matcher stops for taking too long is not compared (the library would take as long).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumavist::measure::fuzz {

// Empty when both give the same results or the same error text; otherwise both answers.
std::string LuaPatternDifference(const std::uint8_t* data, std::size_t size);

}  // namespace lumavist::measure::fuzz
