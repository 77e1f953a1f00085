// UTF-16 text helpers. Wide text crosses every record, file and export as char16_t,
// so layouts keep their Windows sizes; inside C++ code it is std::u16string.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 -> UTF-16. Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 -> UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Length of a zero-terminated UTF-16 string, reading at most `max` units.
std::size_t Utf16Length(const char16_t* s, std::size_t max = static_cast<std::size_t>(-1));

// Copies `src` into a fixed field of `dst.size()` units, always zero-terminated when
// the field is not empty. Never splits a surrogate pair: a pair that does not fit is
// dropped whole. Returns the number of units written without the terminator.
std::size_t CopyToField(std::span<char16_t> dst, std::u16string_view src);
// Same for 8-bit fields; never splits a UTF-8 sequence.
std::size_t CopyToField(std::span<char> dst, std::string_view src);

// The text of a fixed UTF-16 field up to its first zero (or the field's end).
std::u16string_view FieldText(std::span<const char16_t> field);

// printf-style formatting into UTF-8. Conversions are those of printf, with two
// additions that glibc lacks: "%ls" and "%S" take a const char16_t* (UTF-16 text),
// "%lc" a char16_t. "%hs" is an 8-bit string, as on Windows. Numbers always use the
// "C" locale.
std::string Format(const char* fmt, ...);
std::string VFormat(const char* fmt, va_list args);
// The same, giving UTF-16.
std::u16string Format16(const char* fmt, ...);

// The same conversions into a caller's fixed buffer, without allocating (log lines).
// Text that does not fit is cut at a UTF-8 character boundary; the result is always
// zero-terminated when `out` is not empty. Returns the length.
std::size_t FormatInto(std::span<char> out, const char* fmt, va_list args);
std::size_t FormatIntoF(std::span<char> out, const char* fmt, ...);
// Length of the longest prefix of text[0, n) that ends on a UTF-8 character boundary.
std::size_t Utf8CutLength(const char* text, std::size_t n);

}  // namespace platform
