/*
 * Converts text between UTF-8 and UTF-16 and copies it into fixed-size, zero-filled fields. Both
 * converters go through code points: one sequence or surrogate pair is decoded, then appended in
 * the other encoding. Bad input never fails the call; it turns into U+FFFD. The field copies cut
 * text that is too long without splitting a character, and FieldText reads a field back up to its
 * first zero.
 */
#include "platform/utf16.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Doesn't check for surrogates or values above U+10FFFF; callers must have filtered them. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give D83D and the low ten, 0x200, give
    // DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input yields U+FFFD and
// consumes one byte, so decoding always progresses.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // Smallest value that needs this length. C0 80 decodes to 0, below 0x80, so the overlong form is
  // refused and each of its bytes becomes a U+FFFD.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // A sequence cut off by the end of input; checked here so the loop below can't read past it.
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 has bytes, so this one reservation is enough.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) AppendUtf16(out, DecodeUtf8(utf8, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  // Exact for ASCII only; other text makes the string grow.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      // Reverses AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // A surrogate without its partner; only this unit is consumed, so the next one is decoded on
      // its own.
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::size_t Utf16Length(const char16_t* s, std::size_t max) {
  if (!s) return 0;
  std::size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

std::size_t CopyToField(std::span<char16_t> dst, std::u16string_view src) {
  if (dst.empty()) return 0;
  // One unit is held back for the terminating zero. With four units of room and "ab" plus a
  // surrogate pair, n starts at 3 and drops to 2.
  std::size_t n = std::min(src.size(), dst.size() - 1);
  // A high surrogate whose partner would be cut off goes too.
  if (n > 0 && n < src.size() && IsHighSurrogate(src[n - 1])) --n;
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  for (std::size_t i = n; i < dst.size(); ++i) dst[i] = 0;
  return n;
}

std::size_t CopyToField(std::span<char> dst, std::string_view src) {
  if (dst.empty()) return 0;
  std::size_t n = std::min(src.size(), dst.size() - 1);
  // Bytes 61 C3 A9 into a three-byte field: n starts at 2, src[2] is a continuation byte, so n
  // becomes 1 and only 61 is copied.
  if (n < src.size()) {
    // Step back over continuation bytes so no UTF-8 sequence is split.
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  }
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  // Clears the whole tail, not just one terminator, so no earlier content stays in the field.
  for (std::size_t i = n; i < dst.size(); ++i) dst[i] = 0;
  return n;
}

// The view points into the field and lives no longer than it. A field with no zero is returned
// whole.
std::u16string_view FieldText(std::span<const char16_t> field) {
  std::size_t n = 0;
  while (n < field.size() && field[n]) ++n;
  return {field.data(), n};
}

}  // namespace platform
