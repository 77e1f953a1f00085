/*
 * Turns a set of picture facts into an Exif segment and back, and moves the same facts to and from
 * the program's options structure. Writing collects entries for up to three directories (main,
 * Exif, GPS), works out their sizes to learn their offsets, and then appends them in that same
 * order. Reading goes through a bounds-aware view of either byte order: a directory walker passes
 * on entries whose values lie inside the data, and small converters turn them into fields. Offsets
 * count from the TIFF header, not from the six-byte prefix before it. Entries of unsuitable type
 * or shape are passed over, so one bad value does not lose the rest.
 */
#include "exif.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "raster.h"

namespace quessel {
namespace {

// Six bytes that precede the TIFF structure; they are compared on reading and do not count towards
// offsets.
constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// Value type numbers as stored in a directory entry; TypeSize gives the bytes per unit for them.
enum : std::uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

// Tags are numbered per directory: the small GPS numbers have meaning only in the GPS directory.
// BuildExifSegment adds entries in ascending tag order, so a new tag has to be added at its place
// there.
enum : std::uint16_t {
  kTagImageDescription = 0x010E,
  kTagModel = 0x0110,
  kTagArtist = 0x013B,
  kTagCopyright = 0x8298,
  kTagExifIfd = 0x8769,
  kTagGpsIfd = 0x8825,
  kTagExposureTime = 0x829A,
  kTagExifVersion = 0x9000,
  kTagDateTimeOriginal = 0x9003,
  kTagDateTimeDigitized = 0x9004,
  kTagUserComment = 0x9286,
  kTagImageUniqueId = 0xA420,
  kTagBodySerialNumber = 0xA431,
  kTagGpsVersion = 0x0000,
  kTagGpsLatitudeRef = 0x0001,
  kTagGpsLatitude = 0x0002,
  kTagGpsLongitudeRef = 0x0003,
  kTagGpsLongitude = 0x0004,
};

// ---- writing (little-endian) ----

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  // Counts units of the type, not bytes: one rational has count 1 and 8 data bytes.
  std::uint32_t count;
  std::vector<std::uint8_t> data;  // the value bytes in file order
};

// Writes the low 16 bits and ignores the rest, which lets Put32 pass its upper half after a shift.
void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// The count and the data both include the closing zero, so a 3-letter text has count 4 and still
// fits inside the entry.
Entry Ascii(std::uint16_t tag, const std::string& text) {
  Entry e{tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), {text.begin(), text.end()}};
  e.data.push_back(0);
  return e;
}
Entry Long(std::uint16_t tag, std::uint32_t value) {
  Entry e{tag, kLong, 1, {}};
  Put32(e.data, value);
  return e;
}
// Each pair is a numerator and a denominator of 32 bits, so the data is 8 bytes per value and is
// stored outside the entry.
Entry Rationals(std::uint16_t tag, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> values) {
  Entry e{tag, kRational, static_cast<std::uint32_t>(values.size()), {}};
  for (const auto& [n, d] : values) {
    Put32(e.data, n);
    Put32(e.data, d);
  }
  return e;
}

// Rounds up to an even length, 5 to 6, so that the value after it starts at an even distance.
std::uint32_t Padded(std::size_t n) { return static_cast<std::uint32_t>(n + (n & 1)); }

// Must count exactly what WriteIfd appends, since BuildExifSegment places the following
// directories by it: 2 bytes for the entry count, 12 per entry, 4 for the next-directory offset,
// then the padded values longer than 4 bytes. One entry with 8 data bytes gives 2 + 12 + 4 + 8 =
// 26.
std::uint32_t IfdSize(const std::vector<Entry>& entries) {
  std::uint32_t size = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  for (const Entry& e : entries) {
    if (e.data.size() > 4) size += Padded(e.data.size());
  }
  return size;
}

// Appends the IFD at tiff.size() (which is its offset), its larger values behind it.
void WriteIfd(const std::vector<Entry>& entries, std::vector<std::uint8_t>& tiff) {
  const auto start = static_cast<std::uint32_t>(tiff.size());
  // The first outside value follows the entry table and the next-directory offset. Offsets are
  // taken from the vector's size, so the vector must hold the TIFF structure from its first byte
  // and nothing before it.
  std::uint32_t dataAt = start + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  Put16(tiff, static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    Put16(tiff, e.tag);
    Put16(tiff, e.type);
    Put32(tiff, e.count);
    if (e.data.size() <= 4) {
      // A short value takes the place of the offset, starting at the first byte and filled up with
      // zeros.
      std::uint8_t inline4[4] = {};
      std::memcpy(inline4, e.data.data(), e.data.size());
      tiff.insert(tiff.end(), inline4, inline4 + 4);
    } else {
      // The offset is promised here and the bytes follow in the second loop. Both loops must keep
      // the same order, the same limit of 4 and the same padding, or the offsets point at the
      // wrong data.
      Put32(tiff, dataAt);
      dataAt += Padded(e.data.size());
    }
  }
  Put32(tiff, 0);  // no next IFD
  for (const Entry& e : entries) {
    if (e.data.size() <= 4) continue;
    tiff.insert(tiff.end(), e.data.begin(), e.data.end());
    if (e.data.size() & 1) tiff.push_back(0);
  }
}

// "%Y-%m-%dT%H:%M:%S" <-> "YYYY:MM:DD HH:MM:SS"; empty when the text has another shape.
bool DigitsAt(const std::string& s, std::initializer_list<int> places) {
  // The places are not checked against the length; ConvertDate makes sure of 19 characters before
  // it calls this.
  for (int i : places) {
    if (s[static_cast<std::size_t>(i)] < '0' || s[static_cast<std::size_t>(i)] > '9') return false;
  }
  return true;
}
// Serves both directions: writing passes '-' and 'T' to be replaced by ':' and a blank, reading
// passes them the other way round. Only the three separators change; the digits and the time's
// colons are copied.
std::string ConvertDate(const std::string& s, char dateSep, char middle, char newDateSep, char newMiddle) {
  if (s.size() != 19 || !DigitsAt(s, {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})) return {};
  if (s[4] != dateSep || s[7] != dateSep || s[10] != middle || s[13] != ':' || s[16] != ':') return {};
  std::string out = s;
  out[4] = out[7] = newDateSep;
  out[10] = newMiddle;
  return out;
}

bool IsAscii(const std::string& s) {
  // Reading the characters as unsigned matters: where char is signed, bytes from 0x80 up would be
  // negative and pass as ASCII.
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// UTF-8 to UTF-16 code units; bad sequences become U+FFFD.
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Assumes a bad sequence of one byte; both values are replaced only when a full, valid
    // sequence is found. A text cut off after E2 82 therefore gives two replacement characters,
    // one per byte.
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      // The lead byte's high bits tell how many bytes follow; a stray continuation byte or an
      // impossible lead gives -1.
      const int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      if (extra > 0 && i + static_cast<std::size_t>(extra) < s.size()) {
        // Keeps the payload bits of the lead byte: 5, 4 or 3 bits for one, two or three bytes to
        // follow.
        std::uint32_t v = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
          const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
          if ((cc & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          v = v << 6 | (cc & 0x3F);
        }
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Refuses values that a shorter sequence could have held, surrogates, and values above the
        // Unicode range.
        if (ok && v >= kMin[extra] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
          cp = v;
          len = static_cast<std::size_t>(extra) + 1;
        }
      }
    }
    i += len;
    if (cp >= 0x10000) {
      // Splits a value above 0xFFFF into a surrogate pair: U+1F600 leaves 0xF600, whose upper part
      // 0x3D gives 0xD83D and lower part 0x200 gives 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Does not check its input; CommentText replaces unpaired surrogates before calling. U+20AC comes
// out as E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The value starts with an 8-byte character code that CommentText reads back. Text in plain ASCII
// keeps one byte per character, other text becomes UTF-16 in the low-byte-first order of the whole
// structure. The count is in bytes, code included, and there is no closing zero.
Entry UserComment(const std::string& text) {
  Entry e{kTagUserComment, kUndefined, 0, {}};
  if (IsAscii(text)) {
    static const char kCode[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    e.data.resize(8 + text.size());
    std::memcpy(e.data.data(), kCode, 8);
    std::memcpy(e.data.data() + 8, text.data(), text.size());
  } else {
    static const char kCode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
    e.data.resize(8);
    std::memcpy(e.data.data(), kCode, 8);
    for (char16_t u : Utf16(text)) Put16(e.data, u);
  }
  e.count = static_cast<std::uint32_t>(e.data.size());
  return e;
}

// Micro-degrees as degrees, minutes and seconds, exactly: seconds over 1,000,000.
Entry Position(std::uint16_t tag, std::int32_t micro) {
  // The sign is dropped here and carried by the N/S or E/W entry. Negating as unsigned also works
  // for the smallest int32, where a signed negation would overflow.
  const std::uint32_t a = micro < 0 ? 0u - static_cast<std::uint32_t>(micro) : static_cast<std::uint32_t>(micro);
  const std::uint32_t degrees = a / 1000000;
  const std::uint64_t rest60 = std::uint64_t{a % 1000000} * 60;  // minutes x 1,000,000
  // For 12345678 the degrees are 12 and the rest is 345678 * 60 = 20740680: 20 minutes, and 740680
  // * 60 = 44440800 millionths of a second, or 44.4408 seconds.
  const auto minutes = static_cast<std::uint32_t>(rest60 / 1000000);
  const auto seconds = static_cast<std::uint32_t>(rest60 % 1000000 * 60);  // below 60,000,000
  return Rationals(tag, {{degrees, 1}, {minutes, 1}, {seconds, 1000000}});
}

// ---- reading (either byte order) ----

class Reader {
 public:
  // Keeps a pointer to the caller's bytes without copying them, so they must outlive the reader.
  Reader(const std::uint8_t* tiff, std::size_t size, bool big) : p_(tiff), n_(size), big_(big) {}
  // The offset is compared first so that n_ - offset cannot wrap. U16, U32 and At check nothing
  // themselves; callers must have established the range, as ReadIfd does before it visits an
  // entry.
  bool Has(std::uint64_t offset, std::uint64_t count) const { return offset <= n_ && count <= n_ - offset; }
  std::uint16_t U16(std::size_t at) const {
    return big_ ? static_cast<std::uint16_t>(p_[at] << 8 | p_[at + 1])
                : static_cast<std::uint16_t>(p_[at] | p_[at + 1] << 8);
  }
  std::uint32_t U32(std::size_t at) const {
    return big_ ? std::uint32_t{U16(at)} << 16 | U16(at + 2) : U16(at) | std::uint32_t{U16(at + 2)} << 16;
  }
  const std::uint8_t* At(std::size_t at) const { return p_ + at; }
  bool Big() const { return big_; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  bool big_;
};

struct Value {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::size_t at = 0;  // offset of the value bytes in the TIFF structure
};

std::size_t TypeSize(std::uint16_t type) {
  switch (type) {
    case kByte: case kAscii: case kUndefined: return 1;
    case kShort: return 2;
    case kLong: return 4;
    case kRational: return 8;
    // Types without a case get size 0, which makes ReadIfd skip the entry.
    default: return 0;
  }
}

// Calls `visit(tag, value)` for every entry whose value lies inside the structure.
template <typename Visit>
void ReadIfd(const Reader& r, std::uint32_t offset, Visit visit) {
  if (!r.Has(offset, 2)) return;
  const std::uint16_t count = r.U16(offset);
  // The whole entry table must fit, otherwise no entry is visited. The count is 16 bits wide, so a
  // directory has at most 65535 entries to walk.
  if (!r.Has(std::uint64_t{offset} + 2, std::uint64_t{count} * 12)) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = offset + 2 + std::size_t{i} * 12;
    // Starts by assuming that the value is inside the entry, in its last 4 bytes.
    Value v{r.U16(e + 2), r.U32(e + 4), e + 8};
    const std::size_t unit = TypeSize(v.type);
    if (unit == 0) continue;
    // Multiplied in 64 bits, as a 32-bit count times 8 could wrap to a small number and get past
    // the range check.
    const std::uint64_t bytes = std::uint64_t{v.count} * unit;
    // More than 4 bytes do not fit in the entry, which then holds an offset instead: a single
    // rational is stored elsewhere, a two-byte hemisphere letter in place.
    if (bytes > 4) v.at = r.U32(e + 8);
    if (!r.Has(v.at, bytes)) continue;
    visit(r.U16(e), v);
  }
}

// Stops at the first zero or at the count, so text without a closing zero is still bounded.
// Another type gives an empty text.
std::string AsciiText(const Reader& r, const Value& v) {
  if (v.type != kAscii && v.type != kUndefined) return {};
  const auto* s = reinterpret_cast<const char*>(r.At(v.at));
  return std::string(s, strnlen(s, v.count));
}

// Used for the directory pointers. A pointer of another type or count gives nullopt, and that
// directory is then not read.
std::optional<std::uint32_t> LongValue(const Reader& r, const Value& v) {
  if (v.count != 1) return std::nullopt;
  if (v.type == kLong) return r.U32(v.at);
  if (v.type == kShort) return r.U16(v.at);
  return std::nullopt;
}

std::string CommentText(const Reader& r, const Value& v) {
  // The first 8 bytes name the character code; a shorter value cannot hold one and counts as no
  // comment.
  if (v.type != kUndefined || v.count < 8) return {};
  const std::uint8_t* code = r.At(v.at);
  const std::uint8_t* body = code + 8;
  const std::size_t n = v.count - 8;
  std::string out;
  if (std::memcmp(code, "UNICODE\0", 8) == 0) {
    // Units are read in the structure's own byte order. An odd last byte is ignored, and a zero
    // unit ends the text.
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      std::uint32_t u = r.U16(v.at + 8 + i);
      if (u == 0) break;
      // A high surrogate needs a whole second unit within the value; when the value ends first,
      // the branch further down replaces it.
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
        const std::uint32_t low = r.U16(v.at + 8 + i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Joins the pair and steps over its second half: 0xD83D and 0xDE00 give 0x10000 + 0xF400
          // + 0x200 = 0x1F600.
          u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        } else {
          // Only the high half is replaced; the unit after it is looked at again in the next
          // round, so an ordinary character there is kept.
          u = 0xFFFD;
        }
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        u = 0xFFFD;
      }
      AppendUtf8(out, u);
    }
    return out;
  }
  // ASCII, undefined (taken as UTF-8) or another code: the text up to a zero.
  out.assign(reinterpret_cast<const char*>(body), strnlen(reinterpret_cast<const char*>(body), n));
  while (!out.empty() && out.back() == ' ') out.pop_back();  // blank-padded comments
  return out;
}

// Degrees, minutes, seconds as micro-degrees; nullopt for a zero denominator or a value
// beyond `limit` degrees.
std::optional<std::int32_t> PositionValue(const Reader& r, const Value& v, double limit) {
  if (v.type != kRational || v.count != 3) return std::nullopt;
  double degrees = 0;
  const double scale[3] = {1, 60, 3600};
  for (int k = 0; k < 3; ++k) {
    const std::uint32_t num = r.U32(v.at + std::size_t(k) * 8);
    const std::uint32_t den = r.U32(v.at + std::size_t(k) * 8 + 4);
    if (den == 0) return std::nullopt;
    // Numerator and denominator are unsigned, so the sum cannot be negative; the hemisphere sets
    // the sign later. 12, 20 and 44.4408 give 12.345678 degrees.
    degrees += static_cast<double>(num) / den / scale[k];
  }
  if (!(degrees <= limit)) return std::nullopt;
  // The limits passed are 90 and 180, so the result is at most 180,000,000 and fits in 32 bits.
  // Rounding takes up the small error of the floating-point sum.
  return static_cast<std::int32_t>(std::llround(degrees * 1e6));
}

// Cut to the field, never inside a UTF-8 sequence.
void CopyText(char* field, std::size_t size, const std::string& text) {
  // Clearing the whole field removes earlier content and supplies the closing zero. The size must
  // be at least 1.
  std::memset(field, 0, size);
  // Leaves room for the closing zero. Cutting "ab" plus a 3-byte character to a field of 5 starts
  // at n = 4, inside the character, and the loop below steps back to 2.
  std::size_t n = std::min(text.size(), size - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
}

}  // namespace

// Gathers the entries first and returns an empty vector when there are none. Empty texts, dates of
// another shape, and an exposure with a zero part are left out.
std::vector<std::uint8_t> BuildExifSegment(const ExifFields& f) {
  std::vector<Entry> ifd0, exif, gps;
  if (!f.imageDescription.empty()) ifd0.push_back(Ascii(kTagImageDescription, f.imageDescription));
  if (!f.model.empty()) ifd0.push_back(Ascii(kTagModel, f.model));
  if (!f.artist.empty()) ifd0.push_back(Ascii(kTagArtist, f.artist));
  if (!f.copyright.empty()) ifd0.push_back(Ascii(kTagCopyright, f.copyright));

  if (f.exposureNumerator > 0 && f.exposureDenominator > 0) {
    exif.push_back(Rationals(kTagExposureTime, {{f.exposureNumerator, f.exposureDenominator}}));
  }
  const std::string original = ConvertDate(f.dateTimeOriginal, '-', 'T', ':', ' ');
  const std::string digitized = ConvertDate(f.dateTimeDigitized, '-', 'T', ':', ' ');
  if (!original.empty()) exif.push_back(Ascii(kTagDateTimeOriginal, original));
  if (!digitized.empty()) exif.push_back(Ascii(kTagDateTimeDigitized, digitized));
  if (!f.userComment.empty()) exif.push_back(UserComment(f.userComment));
  if (!f.imageUniqueId.empty()) exif.push_back(Ascii(kTagImageUniqueId, f.imageUniqueId));
  if (!f.serialNumber.empty()) exif.push_back(Ascii(kTagBodySerialNumber, f.serialNumber));

  if (f.hasPosition) {
    gps.push_back(Entry{kTagGpsVersion, kByte, 4, {2, 3, 0, 0}});
    gps.push_back(Entry{kTagGpsLatitudeRef, kAscii, 2, {static_cast<std::uint8_t>(f.latitude < 0 ? 'S' : 'N'), 0}});
    gps.push_back(Position(kTagGpsLatitude, f.latitude));
    gps.push_back(Entry{kTagGpsLongitudeRef, kAscii, 2, {static_cast<std::uint8_t>(f.longitude < 0 ? 'W' : 'E'), 0}});
    gps.push_back(Position(kTagGpsLongitude, f.longitude));
  }
  if (ifd0.empty() && exif.empty() && gps.empty()) return {};
  // The version entry goes in only when the directory has other content, and after the exposure
  // time if that is present, which has the lower tag number.
  if (!exif.empty()) exif.insert(exif.begin() + (exif.front().tag == kTagExposureTime ? 1 : 0),
                                 Entry{kTagExifVersion, kUndefined, 4, {'0', '2', '3', '2'}});

  // Pointers come after the IFD0 texts (tags ascending); their values need the sizes.
  if (!exif.empty()) ifd0.push_back(Long(kTagExifIfd, 0));
  if (!gps.empty()) ifd0.push_back(Long(kTagGpsIfd, 0));
  const std::uint32_t ifd0At = 8;
  // With just an exposure time, the main directory has one pointer and takes 2 + 12 + 4 = 18
  // bytes, so the Exif directory starts at 8 + 18 = 26.
  const std::uint32_t exifAt = ifd0At + IfdSize(ifd0);
  const std::uint32_t gpsAt = exifAt + (exif.empty() ? 0 : IfdSize(exif));
  for (Entry& e : ifd0) {
    if (e.tag == kTagExifIfd) e = Long(kTagExifIfd, exifAt);
    if (e.tag == kTagGpsIfd) e = Long(kTagGpsIfd, gpsAt);
  }

  std::vector<std::uint8_t> out(kExifHeader, kExifHeader + 6);
  // Built in a vector of its own because offsets are measured from this point; the six-byte prefix
  // is joined on only at the end.
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0};
  Put32(tiff, ifd0At);
  WriteIfd(ifd0, tiff);
  // The directories must be appended in the order in which the offsets were added up: main, Exif,
  // GPS.
  if (!exif.empty()) WriteIfd(exif, tiff);
  if (!gps.empty()) WriteIfd(gps, tiff);
  out.insert(out.end(), tiff.begin(), tiff.end());
  return out;
}

// Returns nullopt when the prefix, the byte-order mark or the number 42 does not match. Past that
// point it returns fields, left at their defaults where an entry is absent or not usable.
std::optional<ExifFields> ParseExifSegment(const std::uint8_t* bytes, std::size_t size) {
  // The prefix and the 8-byte TIFF header must be there, which makes the reads at offsets 2 and 4
  // below valid.
  if (!bytes || size < 6 + 8 || std::memcmp(bytes, kExifHeader, 6) != 0) return std::nullopt;
  const std::uint8_t* tiff = bytes + 6;
  const std::size_t n = size - 6;
  bool big = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    big = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return std::nullopt;
  }
  const Reader r(tiff, n, big);
  if (r.U16(2) != 42) return std::nullopt;

  ExifFields f;
  // The pointers are collected in the walk and followed after it, so each directory is read once,
  // wherever its pointer stands among the entries.
  std::optional<std::uint32_t> exifAt, gpsAt;
  ReadIfd(r, r.U32(4), [&](std::uint16_t tag, const Value& v) {
    switch (tag) {
      case kTagImageDescription: f.imageDescription = AsciiText(r, v); break;
      case kTagModel: f.model = AsciiText(r, v); break;
      case kTagArtist: f.artist = AsciiText(r, v); break;
      case kTagCopyright: f.copyright = AsciiText(r, v); break;  // the photographer's part
      case kTagExifIfd: exifAt = LongValue(r, v); break;
      case kTagGpsIfd: gpsAt = LongValue(r, v); break;
      default: break;
    }
  });
  if (exifAt) {
    ReadIfd(r, *exifAt, [&](std::uint16_t tag, const Value& v) {
      switch (tag) {
        case kTagExposureTime:
          if (v.type == kRational && v.count == 1) {
            f.exposureNumerator = r.U32(v.at);
            f.exposureDenominator = r.U32(v.at + 4);
          }
          break;
        case kTagDateTimeOriginal: f.dateTimeOriginal = ConvertDate(AsciiText(r, v), ':', ' ', '-', 'T'); break;
        case kTagDateTimeDigitized: f.dateTimeDigitized = ConvertDate(AsciiText(r, v), ':', ' ', '-', 'T'); break;
        case kTagUserComment: f.userComment = CommentText(r, v); break;
        case kTagImageUniqueId: f.imageUniqueId = AsciiText(r, v); break;
        case kTagBodySerialNumber: f.serialNumber = AsciiText(r, v); break;
        default: break;
      }
    });
  }
  if (gpsAt) {
    // Letters and values are kept apart until the walk is over, so their order in the file does
    // not matter.
    char latRef = 0, lonRef = 0;
    std::optional<std::int32_t> lat, lon;
    ReadIfd(r, *gpsAt, [&](std::uint16_t tag, const Value& v) {
      switch (tag) {
        // An empty text yields its closing zero here, which matches no hemisphere below.
        case kTagGpsLatitudeRef: latRef = AsciiText(r, v).c_str()[0]; break;
        case kTagGpsLatitude: lat = PositionValue(r, v, 90); break;
        case kTagGpsLongitudeRef: lonRef = AsciiText(r, v).c_str()[0]; break;
        case kTagGpsLongitude: lon = PositionValue(r, v, 180); break;
        default: break;
      }
    });
    // Without a valid letter the sign would be unknown, so a position is accepted only when both
    // values and both letters are usable.
    if (lat && lon && (latRef == 'N' || latRef == 'S') && (lonRef == 'E' || lonRef == 'W')) {
      f.hasPosition = true;
      f.latitude = latRef == 'S' ? -*lat : *lat;
      f.longitude = lonRef == 'W' ? -*lon : *lon;
    }
  }
  return f;
}

ExifFields ExifFieldsFromOptions(const QuesselOptions& o, const std::string& imageUniqueId) {
  ExifFields f;
  f.imageDescription = FieldText(o.description, sizeof o.description);
  f.model = FieldText(o.model, sizeof o.model);
  f.artist = FieldText(o.observer, sizeof o.observer);
  f.copyright = FieldText(o.copyright, sizeof o.copyright);
  // The options hold signed numbers; testing both for above zero makes the casts keep their values
  // and leaves out a half-filled pair.
  if (o.exposureNumerator > 0 && o.exposureDenominator > 0) {
    f.exposureNumerator = static_cast<std::uint32_t>(o.exposureNumerator);
    f.exposureDenominator = static_cast<std::uint32_t>(o.exposureDenominator);
  }
  f.dateTimeOriginal = FieldText(o.dateTimeOriginal, sizeof o.dateTimeOriginal);
  f.dateTimeDigitized = FieldText(o.dateTimeDigitized, sizeof o.dateTimeDigitized);
  f.userComment = FieldText(o.comment, sizeof o.comment);
  // The caller supplies the identifier, and it is used only when the options ask for one.
  if (o.imageId) f.imageUniqueId = imageUniqueId;
  f.serialNumber = FieldText(o.serialNumber, sizeof o.serialNumber);
  // A zero pair is what an uncollected position leaves.
  if (o.latitude != 0 || o.longitude != 0) {
    f.hasPosition = true;
    // The options keep the signed micro-degrees in an unsigned field: 4282621618 stands for
    // -12345678. ExifFieldsToOptions does the reverse cast.
    f.latitude = static_cast<std::int32_t>(o.latitude);
    f.longitude = static_cast<std::int32_t>(o.longitude);
  }
  return f;
}

// Overwrites the fields it covers, so a fact that is absent clears what the options held before.
void ExifFieldsToOptions(const ExifFields& f, QuesselOptions& o) {
  CopyText(o.description, sizeof o.description, f.imageDescription);
  CopyText(o.model, sizeof o.model, f.model);
  CopyText(o.observer, sizeof o.observer, f.artist);
  CopyText(o.copyright, sizeof o.copyright, f.copyright);
  // The file's numbers are unsigned and the options' are signed. If either is zero or above
  // 0x7FFFFFFF, both become 0, as one alone would say nothing.
  const bool exposure = f.exposureNumerator > 0 && f.exposureNumerator <= 0x7FFFFFFF &&
                        f.exposureDenominator > 0 && f.exposureDenominator <= 0x7FFFFFFF;
  o.exposureNumerator = exposure ? static_cast<std::int32_t>(f.exposureNumerator) : 0;
  o.exposureDenominator = exposure ? static_cast<std::int32_t>(f.exposureDenominator) : 0;
  CopyText(o.dateTimeOriginal, sizeof o.dateTimeOriginal, f.dateTimeOriginal);
  CopyText(o.dateTimeDigitized, sizeof o.dateTimeDigitized, f.dateTimeDigitized);
  CopyText(o.comment, sizeof o.comment, f.userComment);
  // Only the presence of an identifier is passed on, as a flag; the identifier itself has no place
  // in the options.
  o.imageId = f.imageUniqueId.empty() ? 0 : 1;
  CopyText(o.serialNumber, sizeof o.serialNumber, f.serialNumber);
  o.latitude = f.hasPosition ? static_cast<std::uint32_t>(f.latitude) : 0;
  o.longitude = f.hasPosition ? static_cast<std::uint32_t>(f.longitude) : 0;
}

// Makes 32 hexadecimal digits, 128 bits, from the low 16 bits of eight random words, four digits
// from each.
std::string NewImageUniqueId() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string id;
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t word = device();
    for (int k = 0; k < 4; ++k) id.push_back(kHex[word >> (k * 4) & 0xF]);
  }
  return id;
}

}  // namespace quessel
