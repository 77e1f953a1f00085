/*
 * Connects libtiff to a memory buffer or to an output file, and carries capture facts between
 * ExifFields and the TIFF directories. The callbacks share one TiffStream, whose `at` is the
 * position for both kinds of stream. Writing has a fixed order: WriteFactsDirectories yields the
 * offsets of the facts' directories, SetImageFacts links them from the image directory the caller
 * has created, and WriteRowsAndFinish adds the rows, closes the file and patches the exposure
 * time. Reading goes through ReadImageFacts, which moves libtiff away from the image directory.
 */
#include "tiff_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace quessel {
namespace {

// Serves output files too, since libtiff reads back parts of a file it is writing, such as the
// links between directories. The file is positioned from `at` before each read, so its own
// position never matters. A short count or 0 marks the end.
tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t n) {
  auto* s = static_cast<TiffStream*>(h);
  if (n < 0) return 0;
  if (s->out) {
    s->out->Seek(s->at);
    const std::size_t count = s->out->Read(buf, static_cast<std::size_t>(n));
    s->at += count;
    return static_cast<tsize_t>(count);
  }
  if (s->at >= s->size) return 0;
  // The test above keeps this subtraction from wrapping. With size 100 and position 90, a request
  // for 64 bytes gets 10.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), s->size - s->at);
  std::memcpy(buf, s->in + s->at, count);
  s->at += count;
  return static_cast<tsize_t>(count);
}
// Memory streams are read-only and refuse with -1. The position moves only after a complete write.
tsize_t WriteProc(thandle_t h, tdata_t buf, tsize_t n) {
  auto* s = static_cast<TiffStream*>(h);
  if (!s->out || n < 0) return -1;
  s->out->Seek(s->at);
  if (!s->out->Write(buf, static_cast<std::size_t>(n))) return -1;
  s->at += static_cast<toff_t>(n);
  return n;
}
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffStream*>(h);
  const std::uint64_t size = s->out ? s->out->Size() : s->size;
  // `off` is unsigned, so a backward step arrives wrapped and the sum wraps back: -4 from position
  // 100 gives 96. The position may lie past the end, where ReadProc returns 0 for a memory stream.
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : size;
  s->at = base + off;
  return s->at;
}
// Closes nothing: the stream's file belongs to the caller and is still needed by PutExactExposure
// after TIFFClose.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) {
  auto* s = static_cast<TiffStream*>(h);
  return s->out ? s->out->Size() : s->size;
}
// A file read from memory is used where it lies: libtiff takes strips and tiles from it
// without copying them first. Files being written are not mapped.
int MapProc(thandle_t h, tdata_t* base, toff_t* size) {
  auto* s = static_cast<TiffStream*>(h);
  // Returning 0 makes libtiff fall back to ReadProc.
  if (s->out || !s->in) return 0;
  *base = const_cast<std::uint8_t*>(s->in);
  *size = s->size;
  return 1;
}
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// The private tag takes a 32-bit count ahead of the data pointer, in TIFFSetField as well as
// TIFFGetField.
const TIFFFieldInfo kBlobField[] = {
    {kBlobTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, const_cast<char*>("QuesselBlob")},
};
TIFFExtendProc g_parentExtender = nullptr;
// libtiff calls this whenever it sets up a default directory, so the blob tag is known in each new
// one. The extender installed earlier is called as well, to keep its tags working.
void Extender(TIFF* tif) {
  TIFFMergeFieldInfo(tif, kBlobField, 1);
  if (g_parentExtender) g_parentExtender(tif);
}
// The settings are process-wide. Installing twice would return Extender as its own parent and
// recurse without end, hence the once flag. With both handlers off, libtiff prints nothing and
// failures show only in return values.
void Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_parentExtender = TIFFSetTagExtender(Extender);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
  });
}

// "%Y-%m-%dT%H:%M:%S" and the file's "YYYY:MM:DD HH:MM:SS", one into the other.
std::string SwapDate(const std::string& text, char dateFrom, char sepFrom, char dateTo, char sepTo) {
  // Only the length and the three separator positions are checked, not the digits. Anything else
  // gives an empty text, which callers treat as no date.
  if (text.size() != 19 || text[4] != dateFrom || text[7] != dateFrom || text[10] != sepFrom) return {};
  std::string out = text;
  out[4] = out[7] = dateTo;
  out[10] = sepTo;
  return out;
}

// Degrees x 1,000,000 as degrees, minutes and seconds.
void ToDms(std::int32_t micro, double dms[3]) {
  // The sign is dropped here; the N/S or E/W letter carries it. For -33856700: 33.8567 gives 33
  // degrees, 0.8567 x 60 = 51.402 gives 51 minutes, and 0.402 x 60 leaves 24.12 seconds.
  const double degrees = std::abs(static_cast<double>(micro)) / 1e6;
  dms[0] = std::floor(degrees);
  const double minutes = (degrees - dms[0]) * 60.0;
  dms[1] = std::floor(minutes);
  dms[2] = (minutes - dms[1]) * 60.0;
}

// Returns a copy, because libtiff's pointer does not outlive the directory it came from. A missing
// tag gives an empty text.
std::string Text(TIFF* tif, ttag_t tag) {
  const char* value = nullptr;
  if (!TIFFGetField(tif, tag, &value) || !value) return {};
  return std::string(value, strnlen(value, 65535));
}

}  // namespace

// Install comes first so the blob tag is already registered when libtiff reads the first
// directory. The stream must outlive the returned handle.
TIFF* OpenTiffStream(TiffStream& stream, const char* mode) {
  Install();
  return TIFFClientOpen("memory", mode, &stream, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                        UnmapProc);
}

// Writes up to two directories and leaves the offset at 0 for one that has no facts. Afterwards
// the caller must create the image directory before setting its tags.
bool WriteFactsDirectories(TIFF* tif, const ExifFields& f, FactsDirectories& where) {
  where = {};
  const std::string original = SwapDate(f.dateTimeOriginal, '-', 'T', ':', ' ');
  const std::string digitized = SwapDate(f.dateTimeDigitized, '-', 'T', ':', ' ');
  const bool exposure = f.exposureNumerator > 0 && f.exposureDenominator > 0;
  if (exposure || !original.empty() || !digitized.empty() || !f.userComment.empty() || !f.imageUniqueId.empty() ||
      !f.serialNumber.empty()) {
    if (TIFFCreateEXIFDirectory(tif) != 0) return false;
    static const std::uint8_t kVersion[4] = {'0', '2', '3', '2'};
    TIFFSetField(tif, EXIFTAG_EXIFVERSION, kVersion);
    if (exposure) {
      // libtiff turns this number into a fraction of its own choosing; PutExactExposure later
      // restores the given one.
      TIFFSetField(tif, EXIFTAG_EXPOSURETIME, static_cast<double>(f.exposureNumerator) / f.exposureDenominator);
    }
    if (!original.empty()) TIFFSetField(tif, EXIFTAG_DATETIMEORIGINAL, original.c_str());
    if (!digitized.empty()) TIFFSetField(tif, EXIFTAG_DATETIMEDIGITIZED, digitized.c_str());
    if (!f.userComment.empty()) {
      // Character code "UNDEFINED" (eight zero bytes), then the UTF-8 text.
      std::vector<std::uint8_t> comment(8, 0);
      comment.insert(comment.end(), f.userComment.begin(), f.userComment.end());
      // The count includes the code: a three-byte text is passed as 11 bytes.
      TIFFSetField(tif, EXIFTAG_USERCOMMENT, static_cast<std::uint32_t>(comment.size()), comment.data());
    }
    if (!f.imageUniqueId.empty()) TIFFSetField(tif, EXIFTAG_IMAGEUNIQUEID, f.imageUniqueId.c_str());
    if (!f.serialNumber.empty()) TIFFSetField(tif, EXIFTAG_BODYSERIALNUMBER, f.serialNumber.c_str());
    if (!TIFFWriteCustomDirectory(tif, &where.exif)) return false;
    // Making the next directory drops a written one's values without freeing them.
    TIFFFreeDirectory(tif);
  }
  if (f.hasPosition) {
    if (TIFFCreateGPSDirectory(tif) != 0) return false;
    static const std::uint8_t kGpsVersion[4] = {2, 3, 0, 0};
    double lat[3], lon[3];
    ToDms(f.latitude, lat);
    ToDms(f.longitude, lon);
    TIFFSetField(tif, GPSTAG_VERSIONID, kGpsVersion);
    TIFFSetField(tif, GPSTAG_LATITUDEREF, f.latitude < 0 ? "S" : "N");
    TIFFSetField(tif, GPSTAG_LATITUDE, lat);
    TIFFSetField(tif, GPSTAG_LONGITUDEREF, f.longitude < 0 ? "W" : "E");
    TIFFSetField(tif, GPSTAG_LONGITUDE, lon);
    if (!TIFFWriteCustomDirectory(tif, &where.gps)) return false;
    TIFFFreeDirectory(tif);
  }
  return true;
}

// Walks the finished file's Exif directory and overwrites the exposure time's eight bytes with the
// exact numerator and denominator. If the entry is not found as expected, libtiff's fraction
// stays.
void PutExactExposure(platform::AtomicFileWriter& file, const FactsDirectories& where, const ExifFields& facts) {
  if (!where.exif || facts.exposureNumerator == 0 || facts.exposureDenominator == 0) return;
  const std::uint64_t size = file.Size();
  const auto bytes = [&](std::uint64_t at, std::uint8_t* into, std::size_t n) {
    file.Seek(at);
    return at + n <= size && file.Read(into, n) == n;
  };
  const auto u16 = [](const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); };
  const auto u32 = [&](const std::uint8_t* p) { return u16(p) | u16(p + 2) << 16; };
  std::uint8_t head[4];
  // Only little-endian files are patched, as the readers above take the low byte first.
  if (!bytes(0, head, 1) || head[0] != 'I' || !bytes(where.exif, head, 2)) return;
  const std::uint32_t count = u16(head);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t entry[12];
    // Entries of 12 bytes follow a two-byte count: in a directory at 1000, entry 2 starts at 1026.
    if (!bytes(where.exif + 2 + std::uint64_t{i} * 12, entry, sizeof entry)) return;
    if (u16(entry) != EXIFTAG_EXPOSURETIME || u16(entry + 2) != TIFF_RATIONAL || u32(entry + 4) != 1) continue;
    // A fraction takes eight bytes and does not fit the entry's four-byte value field, which
    // therefore holds its file offset.
    const std::uint64_t value = u32(entry + 8);
    if (value + 8 > size) return;
    std::uint8_t fraction[8];
    for (int k = 0; k < 4; ++k) {
      fraction[k] = static_cast<std::uint8_t>(facts.exposureNumerator >> (8 * k));
      fraction[4 + k] = static_cast<std::uint8_t>(facts.exposureDenominator >> (8 * k));
    }
    file.Seek(value);
    file.Write(fraction, sizeof fraction);
    return;
  }
}

bool WriteRowsAndFinish(TiffHandle& h, std::size_t rowBytes, std::uint32_t height, const RowSource& row,
                        platform::AtomicFileWriter& out, const FactsDirectories& where, const ExifFields& facts) {
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(h.tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(h.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  std::vector<std::uint8_t> scratch(rowBytes);
  if (compression == COMPRESSION_NONE && rowsPerStrip > 0) {
    // Uncompressed strips are the rows themselves: each row goes out as it is, appended
    // to its strip, without libtiff's copy.
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* data = row(y, scratch.data());
      // With 10 rows per strip, row 25 goes to strip 2. Rows must come in order, since each is
      // appended to what its strip already holds.
      if (TIFFWriteRawStrip(h.tif, y / rowsPerStrip, const_cast<std::uint8_t*>(data),
                            static_cast<tmsize_t>(rowBytes)) < 0) {
        return false;
      }
    }
  } else {
    std::vector<std::uint8_t> line(rowBytes);  // libtiff may scribble on the line it is given
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* got = row(y, scratch.data());
      std::memcpy(line.data(), got, rowBytes);
      if (TIFFWriteScanline(h.tif, line.data(), y, 0) < 0) return false;
    }
  }
  if (!TIFFWriteDirectory(h.tif)) return false;
  // Closing flushes the file, so the exposure time can be patched only after it. TIFFClose reports
  // no result; the file's own error state decides below.
  TIFFClose(h.tif);
  h.tif = nullptr;
  PutExactExposure(out, where, facts);
  return out.Error() == 0;
}

void SetImageFacts(TIFF* tif, const ExifFields& f, const FactsDirectories& where) {
  const std::pair<ttag_t, const std::string*> texts[] = {
      {TIFFTAG_IMAGEDESCRIPTION, &f.imageDescription},
      {TIFFTAG_MODEL, &f.model},
      {TIFFTAG_ARTIST, &f.artist},
      {TIFFTAG_COPYRIGHT, &f.copyright},
  };
  for (const auto& [tag, text] : texts) {
    if (!text->empty()) TIFFSetField(tif, tag, text->c_str());
  }
  const std::string stamp = SwapDate(f.dateTimeOriginal, '-', 'T', ':', ' ');
  if (!stamp.empty()) TIFFSetField(tif, TIFFTAG_DATETIME, stamp.c_str());
  // An offset of 0 means the directory was not written, so no link is set.
  if (where.exif) TIFFSetField(tif, TIFFTAG_EXIFIFD, where.exif);
  if (where.gps) TIFFSetField(tif, TIFFTAG_GPSIFD, where.gps);
}

// Collects the image directory's texts and both offsets first, because reading the Exif or GPS
// directory replaces the current one. Nullopt when no fact was found.
std::optional<ExifFields> ReadImageFacts(TIFF* tif) {
  ExifFields f;
  f.imageDescription = Text(tif, TIFFTAG_IMAGEDESCRIPTION);
  f.model = Text(tif, TIFFTAG_MODEL);
  f.artist = Text(tif, TIFFTAG_ARTIST);
  f.copyright = Text(tif, TIFFTAG_COPYRIGHT);
  toff_t exifAt = 0, gpsAt = 0;
  TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifAt);
  TIFFGetField(tif, TIFFTAG_GPSIFD, &gpsAt);
  if (exifAt && TIFFReadEXIFDirectory(tif, exifAt)) {
    float seconds = 0;
    // The upper bound keeps the microseconds below 2^31; 0.004 s becomes 4000/1000000. A time that
    // rounds to 0 gets a zero denominator too, meaning none.
    if (TIFFGetField(tif, EXIFTAG_EXPOSURETIME, &seconds) && seconds > 0 && seconds < 2147.0f) {
      // The file keeps a fraction libtiff hands over as a number: microseconds here.
      f.exposureNumerator = static_cast<std::uint32_t>(std::llround(static_cast<double>(seconds) * 1e6));
      f.exposureDenominator = f.exposureNumerator ? 1000000 : 0;
    }
    f.dateTimeOriginal = SwapDate(Text(tif, EXIFTAG_DATETIMEORIGINAL), ':', ' ', '-', 'T');
    f.dateTimeDigitized = SwapDate(Text(tif, EXIFTAG_DATETIMEDIGITIZED), ':', ' ', '-', 'T');
    std::uint32_t count = 0;
    const std::uint8_t* comment = nullptr;
    // The first eight bytes are the character code, skipped without being looked at; the text then
    // ends at its first zero byte.
    if (TIFFGetField(tif, EXIFTAG_USERCOMMENT, &count, &comment) && comment && count > 8) {
      f.userComment.assign(reinterpret_cast<const char*>(comment) + 8, count - 8);
      f.userComment.resize(strnlen(f.userComment.c_str(), f.userComment.size()));
    }
    f.imageUniqueId = Text(tif, EXIFTAG_IMAGEUNIQUEID);
    f.serialNumber = Text(tif, EXIFTAG_BODYSERIALNUMBER);
  }
  if (gpsAt && TIFFReadGPSDirectory(tif, gpsAt)) {
    const std::string latRef = Text(tif, GPSTAG_LATITUDEREF), lonRef = Text(tif, GPSTAG_LONGITUDEREF);
    double* lat = nullptr;
    double* lon = nullptr;
    if (TIFFGetField(tif, GPSTAG_LATITUDE, &lat) && TIFFGetField(tif, GPSTAG_LONGITUDE, &lon) && lat && lon &&
        (latRef == "N" || latRef == "S") && (lonRef == "E" || lonRef == "W")) {
      // 33, 51 and 24.12 give 33 + 0.85 + 0.0067 = 33.8567 degrees.
      const double la = lat[0] + lat[1] / 60.0 + lat[2] / 3600.0;
      const double lo = lon[0] + lon[1] / 60.0 + lon[2] / 3600.0;
      // The range test also rejects NaN and keeps the scaled value, at most 180,000,000, within 32
      // bits.
      if (la >= 0 && la <= 90 && lo >= 0 && lo <= 180) {
        f.hasPosition = true;
        f.latitude = static_cast<std::int32_t>(std::llround(la * 1e6)) * (latRef == "S" ? -1 : 1);
        f.longitude = static_cast<std::int32_t>(std::llround(lo * 1e6)) * (lonRef == "W" ? -1 : 1);
      }
    }
  }
  if (f == ExifFields{}) return std::nullopt;
  return f;
}

}  // namespace quessel
