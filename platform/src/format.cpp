/*
 * Formats printf-style text into UTF-8, whatever the process locale, taking UTF-16 arguments and
 * the I64 and I32 length marks as well. FormatCore reads the format once, rebuilds each conversion
 * in a Spec and lets snprintf print it at the end of a Writer, which guards the buffer and
 * remembers a cut. FormatInto and FormatIntoF accept a cut result, while VFormat repeats the work
 * with larger buffers until the text fits or a limit is reached. Format and Format16 build on
 * VFormat.
 */
#include "platform/utf16.h"

#include <locale.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

locale_t CLocale() {
  // Made once and kept for the life of the process. With it the decimal point is a dot under any
  // locale.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Appends to a fixed buffer and keeps it zero-terminated: with 8 bytes, 7 can be text. Text that
// does not fit is dropped and sets cut_ for good. A zero-sized buffer is never touched.
class Writer {
 public:
  explicit Writer(std::span<char> out) : buf_(out.data()), cap_(out.size()) {
    if (cap_) buf_[0] = 0;
  }
  // Free bytes including the terminator.
  std::size_t Room() const { return cap_ - len_; }
  char* End() { return buf_ + len_; }
  bool Full() const { return cap_ == 0 || len_ + 1 >= cap_; }

  void Put(char c) {
    if (Full()) {
      cut_ = true;
      return;
    }
    buf_[len_++] = c;
    buf_[len_] = 0;
  }
  // Records what snprintf wrote at End().
  void Advance(int wouldWrite) {
    if (wouldWrite <= 0 || cap_ == 0) return;
    const std::size_t n = static_cast<std::size_t>(wouldWrite);
    // snprintf returns the length it wanted. With cap_ 10 and len_ 6, Room() is 4: a 3 fits and
    // makes len_ 9, while a 4 loses its last byte to the terminator and also ends at 9, marked as
    // cut.
    if (n >= Room()) {
      len_ = cap_ - 1;
      cut_ = true;
    } else {
      len_ += n;
    }
  }
  bool Cut() const { return cut_; }
  std::size_t Finish() {
    if (cap_ == 0) return 0;
    // The cut may fall inside a character, whose first bytes are then dropped.
    if (cut_) len_ = Utf8CutLength(buf_, len_);
    buf_[len_] = 0;
    return len_;
  }

 private:
  char* buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
  bool cut_ = false;
};

// A conversion spec without its length and conversion letters, e.g. "%-08.3".
class Spec {
 public:
  Spec() { Add('%'); }
  void Add(char c) {
    // text_ keeps 39 characters and a zero; further ones are dropped, which leaves full_ room for
    // the longest tail.
    if (n_ + 1 < sizeof text_) text_[n_++] = c, text_[n_] = 0;
  }
  // A negative width from "*" also works: -5 gives "%-5", which aligns left as in C.
  void AddNumber(int v) {
    char digits[16];
    const int k = std::snprintf(digits, sizeof digits, "%d", v);
    for (int i = 0; i < k; ++i) Add(digits[i]);
  }
  // The spec followed by `tail` ("lld", "s", ...), in a scratch buffer.
  const char* With(std::string_view tail) {
    std::memcpy(full_, text_, n_);
    std::size_t k = n_;
    for (char c : tail) {
      if (k + 1 < sizeof full_) full_[k++] = c;
    }
    full_[k] = 0;
    return full_;
  }
  // The same spec without its precision (for text converted before printing).
  const char* WithoutPrecisionS() {
    std::size_t k = 0;
    // "%-8.3" becomes "%-8s". The precision was applied to UTF-16 units already; snprintf would
    // count it in bytes and could split a character.
    for (std::size_t i = 0; i < n_ && text_[i] != '.'; ++i) full_[k++] = text_[i];
    full_[k++] = 's';
    full_[k] = 0;
    return full_;
  }

 private:
  char text_[40] = {};
  char full_[48] = {};
  std::size_t n_ = 0;
};

template <typename T>
void Emit(Writer& w, const char* spec, T value) {
  if (w.Full()) {
    w.Advance(1);  // marks the cut
    return;
  }
  w.Advance(std::snprintf(w.End(), w.Room(), spec, value));
}

std::size_t PutUtf8(char* out, std::size_t room, char32_t c) {
  char b[4];
  std::size_t n;
  if (c < 0x80) {
    b[0] = static_cast<char>(c), n = 1;
  } else if (c < 0x800) {
    b[0] = static_cast<char>(0xC0 | (c >> 6)), b[1] = static_cast<char>(0x80 | (c & 0x3F)), n = 2;
  } else if (c < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (c >> 12)), b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (c & 0x3F)), n = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | (c >> 18)), b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F)), b[3] = static_cast<char>(0x80 | (c & 0x3F)), n = 4;
  }
  // All or nothing, so no partial character is written. U+20AC needs three bytes, E2 82 AC, and
  // gives 0 when two are free.
  if (n > room) return 0;
  std::memcpy(out, b, n);
  return n;
}

// UTF-16 (at most `units` units, stopping at a zero) into a zero-terminated UTF-8 text
// of at most cap - 1 bytes. Unpaired surrogates become U+FFFD.
void Utf16IntoUtf8(const char16_t* s, std::size_t units, char* out, std::size_t cap) {
  std::size_t k = 0;
  // The count is tested before the unit, so a text with a limit needs no terminator.
  for (std::size_t i = 0; i < units && s[i]; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    const std::size_t n = PutUtf8(out + k, cap - 1 - k, c);
    if (n == 0) break;
    k += n;
  }
  out[k] = 0;
}

enum class Len { None, hh, h, l, ll, j, z, t, L };

}  // namespace

// Shortens a text by an incomplete last character. "a" followed by E2 82 has n 3: the search steps
// back to E2, which needs three bytes but has two, so 1 is returned.
std::size_t Utf8CutLength(const char* text, std::size_t n) {
  if (n == 0) return 0;
  // Find the start of the last character and keep it only when it is complete.
  std::size_t start = n - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && n - start < 4) --start;
  const unsigned char lead = static_cast<unsigned char>(text[start]);
  std::size_t need = 1;
  if ((lead & 0xE0) == 0xC0) need = 2;
  else if ((lead & 0xF0) == 0xE0) need = 3;
  else if ((lead & 0xF8) == 0xF0) need = 4;
  else if ((lead & 0xC0) == 0x80) return n;  // not UTF-8 at all: keep the bytes
  return n - start >= need ? n : start;
}

namespace {

// Formats into `out`; wide text is converted through `wide` first. Reports whether
// anything was cut.
std::size_t FormatCore(std::span<char> out, std::span<char> wideScratch, const char* fmt, va_list args,
                       bool* truncated) {
  Writer w(out);
  if (!fmt || out.empty()) {
    // With no room at all, the text counts as cut only if the format is not empty.
    if (truncated) *truncated = !out.empty() ? false : (fmt && *fmt);
    return w.Finish();
  }
  char* const wide = wideScratch.data();
  // Applies to this thread only and is put back at the end, so the loop must not return early.
  const locale_t previous = uselocale(CLocale());
  va_list ap;
  va_copy(ap, args);
  for (const char* p = fmt; *p;) {
    if (*p != '%') {
      w.Put(*p++);
      continue;
    }
    if (p[1] == '%') {
      w.Put('%');
      p += 2;
      continue;
    }
    Spec spec;
    ++p;
    while (*p && std::strchr("-+ #0'", *p)) spec.Add(*p++);
    if (*p == '*') {
      spec.AddNumber(va_arg(ap, int));
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') spec.Add(*p++);
    }
    // -1 means no precision, so wide text runs to its terminator.
    int precision = -1;
    if (*p == '.') {
      spec.Add(*p++);
      if (*p == '*') {
        precision = va_arg(ap, int);
        if (precision < 0) precision = 0;
        spec.AddNumber(precision);
        ++p;
      } else {
        precision = 0;
        while (*p >= '0' && *p <= '9') {
          // Bounds the number at 999999 so that a long row of digits cannot overflow int; spec
          // gets the digits as written.
          if (precision < 100000) precision = precision * 10 + (*p - '0');
          spec.Add(*p++);
        }
      }
    }
    Len len = Len::None;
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
    } else if (*p == 'q') {
      len = Len::ll, ++p;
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
    // A format that ends inside a conversion prints nothing for it: "50%" gives "50".
    if (!conv) break;
    ++p;
    switch (conv) {
      case 'd':
      case 'i':
        switch (len) {
          case Len::ll: Emit(w, spec.With("lld"), va_arg(ap, long long)); break;
          case Len::l: Emit(w, spec.With("ld"), va_arg(ap, long)); break;
          case Len::j: Emit(w, spec.With("jd"), va_arg(ap, intmax_t)); break;
          case Len::z:
          case Len::t: Emit(w, spec.With("td"), va_arg(ap, ptrdiff_t)); break;
          // A short arrives promoted to int, so int is fetched and the h narrows it again: 65537
          // prints as 1.
          case Len::h: Emit(w, spec.With("hd"), va_arg(ap, int)); break;
          case Len::hh: Emit(w, spec.With("hhd"), va_arg(ap, int)); break;
          default: Emit(w, spec.With("d"), va_arg(ap, int)); break;
        }
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const char c[2] = {conv, 0};
        char tail[4] = {};
        switch (len) {
          case Len::ll:
            std::snprintf(tail, sizeof tail, "ll%s", c);
            Emit(w, spec.With(tail), va_arg(ap, unsigned long long));
            break;
          case Len::l:
            std::snprintf(tail, sizeof tail, "l%s", c);
            Emit(w, spec.With(tail), va_arg(ap, unsigned long));
            break;
          case Len::j:
            std::snprintf(tail, sizeof tail, "j%s", c);
            Emit(w, spec.With(tail), va_arg(ap, uintmax_t));
            break;
          case Len::z:
          case Len::t:
            std::snprintf(tail, sizeof tail, "z%s", c);
            Emit(w, spec.With(tail), va_arg(ap, size_t));
            break;
          case Len::h:
            std::snprintf(tail, sizeof tail, "h%s", c);
            Emit(w, spec.With(tail), va_arg(ap, unsigned int));
            break;
          case Len::hh:
            std::snprintf(tail, sizeof tail, "hh%s", c);
            Emit(w, spec.With(tail), va_arg(ap, unsigned int));
            break;
          default: Emit(w, spec.With(c), va_arg(ap, unsigned int)); break;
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
      case 'A': {
        const char c[3] = {'L', conv, 0};
        if (len == Len::L) {
          Emit(w, spec.With(c), va_arg(ap, long double));
        } else {
          // c + 1 skips the L. A float argument arrives as double.
          Emit(w, spec.With(c + 1), va_arg(ap, double));
        }
        break;
      }
      case 'c':
      case 'C':
        if (len == Len::l || conv == 'C') {
          const char16_t ch = static_cast<char16_t>(va_arg(ap, int));
          Utf16IntoUtf8(&ch, 1, wide, wideScratch.size());
          Emit(w, spec.WithoutPrecisionS(), static_cast<const char*>(wide));
        } else {
          Emit(w, spec.With("c"), va_arg(ap, int));
        }
        break;
      case 's':
      case 'S':
        if (len == Len::l || conv == 'S') {
          // Wide text is char16_t here, while snprintf's own %ls expects the 4-byte wchar_t of
          // Linux; hence the conversion first.
          const char16_t* s = va_arg(ap, const char16_t*);
          if (s) {
            Utf16IntoUtf8(s, precision >= 0 ? static_cast<std::size_t>(precision) : SIZE_MAX, wide, wideScratch.size());
          } else {
            std::snprintf(wide, wideScratch.size(), "(null)");
          }
          Emit(w, spec.WithoutPrecisionS(), static_cast<const char*>(wide));
        } else {
          const char* s = va_arg(ap, const char*);
          // Passing null to snprintf for %s is undefined, so a fixed text takes its place.
          Emit(w, spec.With("s"), s ? s : "(null)");
        }
        break;
      case 'p': Emit(w, spec.With("p"), va_arg(ap, void*)); break;
      case 'n': (void)va_arg(ap, void*); break;  // a log format never writes to memory
      default:
        // Unknown conversion: its text stands as written, and no argument is taken.
        for (const char* q = spec.With(""); *q; ++q) w.Put(*q);
        w.Put(conv);
        break;
    }
  }
  va_end(ap);
  uselocale(previous);
  if (truncated) *truncated = w.Cut();
  return w.Finish();
}

}  // namespace

std::size_t FormatInto(std::span<char> out, const char* fmt, va_list args) {
  // Wide text longer than this cannot fit a log line anyway.
  char wide[2048];
  return FormatCore(out, wide, fmt, args, nullptr);
}

std::size_t FormatIntoF(std::span<char> out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::size_t n = FormatInto(out, fmt, args);
  va_end(args);
  return n;
}

std::string VFormat(const char* fmt, va_list args) {
  // Grow until nothing is cut; the scratch for wide text is as large as the output, so
  // a cut there always shows as a cut output too.
  for (std::size_t cap = 512;; cap *= 2) {
    // The first half takes the output and the second the wide text: cap 512 allocates 1024 bytes.
    std::string buf(2 * cap, '\0');
    va_list ap;
    // Each round needs a fresh copy, since reading a va_list uses it up.
    va_copy(ap, args);
    bool cut = false;
    const std::size_t n =
        FormatCore(std::span<char>(buf.data(), cap), std::span<char>(buf.data() + cap, cap), fmt, ap, &cut);
    va_end(ap);
    // Growth ends at 2^26 bytes; a longer text comes back cut.
    if (!cut || cap >= (std::size_t{1} << 26)) {
      buf.resize(n);
      return buf;
    }
  }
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
  // The format and its %s arguments are UTF-8; only the finished text turns into UTF-16.
  return Utf8ToUtf16(s);
}

}  // namespace platform
