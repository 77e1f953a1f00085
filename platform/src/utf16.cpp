#include "platform/utf16.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <locale.h>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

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
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) AppendUtf16(out, DecodeUtf8(utf8, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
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
  if (n < src.size()) {
    // Step back over continuation bytes so no UTF-8 sequence is split.
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  }
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  for (std::size_t i = n; i < dst.size(); ++i) dst[i] = 0;
  return n;
}

std::u16string_view FieldText(std::span<const char16_t> field) {
  std::size_t n = 0;
  while (n < field.size() && field[n]) ++n;
  return {field.data(), n};
}

namespace {

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Formats one conversion with the C library, in the "C" locale.
template <typename T>
void AppendOne(std::string& out, const std::string& spec, T value) {
  char small[256];
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::string VFormat(const char* fmt, va_list args) {
  std::string out;
  if (!fmt) return out;
  locale_t previous = uselocale(CLocale());
  va_list ap;
  va_copy(ap, args);
  for (const char* p = fmt; *p;) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    if (p[1] == '%') {
      out.push_back('%');
      p += 2;
      continue;
    }
    // Collect flags, width and precision; '*' takes an int argument.
    std::string spec = "%";
    ++p;
    while (*p && std::string_view("-+ #0'").find(*p) != std::string_view::npos) spec.push_back(*p++);
    if (*p == '*') {
      spec += std::to_string(va_arg(ap, int));
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') spec.push_back(*p++);
    }
    int precision = -1;
    if (*p == '.') {
      spec.push_back(*p++);
      if (*p == '*') {
        precision = va_arg(ap, int);
        spec += std::to_string(precision < 0 ? 0 : precision);
        ++p;
      } else {
        precision = 0;
        while (*p >= '0' && *p <= '9') {
          precision = precision * 10 + (*p - '0');
          spec.push_back(*p++);
        }
      }
    }
    // Length modifier, including the Windows forms I64/I32 and the h of "%hs".
    enum class Len { None, hh, h, l, ll, j, z, t, L } len = Len::None;
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      len = Len::ll, p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      p += 3;
    } else if (p[0] == 'h' && p[1] == 'h') {
      len = Len::hh, p += 2;
    } else if (p[0] == 'l' && p[1] == 'l') {
      len = Len::ll, p += 2;
    } else if (*p == 'h') {
      len = Len::h, ++p;
    } else if (*p == 'l') {
      len = Len::l, ++p;
    } else if (*p == 'j') {
      len = Len::j, ++p;
    } else if (*p == 'z' || *p == 'I') {
      len = Len::z, ++p;
    } else if (*p == 't') {
      len = Len::t, ++p;
    } else if (*p == 'L') {
      len = Len::L, ++p;
    }
    const char conv = *p;
    if (!conv) break;
    ++p;
    switch (conv) {
      case 'd':
      case 'i':
        switch (len) {
          case Len::ll: AppendOne(out, spec + "lld", va_arg(ap, long long)); break;
          case Len::l: AppendOne(out, spec + "ld", va_arg(ap, long)); break;
          case Len::j: AppendOne(out, spec + "jd", va_arg(ap, intmax_t)); break;
          case Len::z: AppendOne(out, spec + "zd", va_arg(ap, ptrdiff_t)); break;
          case Len::t: AppendOne(out, spec + "td", va_arg(ap, ptrdiff_t)); break;
          case Len::h: AppendOne(out, spec + "hd", va_arg(ap, int)); break;
          case Len::hh: AppendOne(out, spec + "hhd", va_arg(ap, int)); break;
          default: AppendOne(out, spec + "d", va_arg(ap, int)); break;
        }
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const std::string c(1, conv);
        switch (len) {
          case Len::ll: AppendOne(out, spec + "ll" + c, va_arg(ap, unsigned long long)); break;
          case Len::l: AppendOne(out, spec + "l" + c, va_arg(ap, unsigned long)); break;
          case Len::j: AppendOne(out, spec + "j" + c, va_arg(ap, uintmax_t)); break;
          case Len::z: AppendOne(out, spec + "z" + c, va_arg(ap, size_t)); break;
          case Len::t: AppendOne(out, spec + "t" + c, va_arg(ap, ptrdiff_t)); break;
          case Len::h: AppendOne(out, spec + "h" + c, va_arg(ap, unsigned int)); break;
          case Len::hh: AppendOne(out, spec + "hh" + c, va_arg(ap, unsigned int)); break;
          default: AppendOne(out, spec + c, va_arg(ap, unsigned int)); break;
        }
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (len == Len::L) {
          AppendOne(out, spec + "L" + conv, va_arg(ap, long double));
        } else {
          AppendOne(out, spec + conv, va_arg(ap, double));
        }
        break;
      case 'c':
        if (len == Len::l) {
          const auto ch = static_cast<char16_t>(va_arg(ap, int));
          AppendOne(out, spec + "s", Utf16ToUtf8(std::u16string_view(&ch, 1)).c_str());
        } else {
          AppendOne(out, spec + "c", va_arg(ap, int));
        }
        break;
      case 'C': {
        const auto ch = static_cast<char16_t>(va_arg(ap, int));
        AppendOne(out, spec + "s", Utf16ToUtf8(std::u16string_view(&ch, 1)).c_str());
        break;
      }
      case 's':
      case 'S':
        if (len == Len::l || conv == 'S') {
          // Precision counts UTF-16 units of the argument.
          const char16_t* w = va_arg(ap, const char16_t*);
          const std::string text =
              w ? Utf16ToUtf8(std::u16string_view(
                      w, Utf16Length(w, precision >= 0 ? static_cast<std::size_t>(precision) : SIZE_MAX)))
                : std::string("(null)");
          std::string s = spec;
          if (auto dot = s.find('.'); dot != std::string::npos) s.erase(dot);
          AppendOne(out, s + "s", text.c_str());
        } else {
          const char* a = va_arg(ap, const char*);
          AppendOne(out, spec + "s", a ? a : "(null)");
        }
        break;
      case 'p':
        AppendOne(out, spec + "p", va_arg(ap, void*));
        break;
      case 'n':
        (void)va_arg(ap, void*);  // never written: a format must not write to memory
        break;
      default:
        // Unknown conversion: keep its text as it stands.
        out += spec;
        out.push_back(conv);
        break;
    }
  }
  va_end(ap);
  uselocale(previous);
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = VFormat(fmt, args);
  va_end(args);
  return s;
}

std::u16string Format16(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = VFormat(fmt, args);
  va_end(args);
  return Utf8ToUtf16(s);
}

}  // namespace platform
