// printf-style formatting into a caller's fixed buffer, for log lines: no allocation,
// numbers in the "C" locale whatever locale the host set, and wide text as UTF-16.
//
// Conversions are those of printf, with the forms the library's own lines use:
// "%ls" and "%S" take a const char16_t* (precision counts UTF-16 units), "%lc" and
// "%C" a char16_t, "%hs" an 8-bit string, "%I64" a 64-bit length. "%n" writes nothing.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <span>

namespace vondra {

// Formats into `out`. Text that does not fit is cut at a UTF-8 character boundary;
// the result is always zero-terminated when `out` is not empty. Returns the length.
std::size_t FormatInto(std::span<char> out, const char* fmt, va_list args);
std::size_t FormatIntoF(std::span<char> out, const char* fmt, ...) __attribute__((format(printf, 2, 0)));

// Length of the longest prefix of text[0, n) that ends on a UTF-8 character boundary.
std::size_t Utf8CutLength(const char* text, std::size_t n);

}  // namespace vondra
