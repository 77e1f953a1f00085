#include "saving/fits_file.h"

#include "quessel/quessel.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "platform/regular_file.h"
#include "saving/atomic_file.h"
#include "saving/band_helpers.h"
#include "saving/fits_module.h"
#include "saving/fits_module_loader.h"
#include "saving/fits_planes.h"
#include "saving/fits_rows.h"

namespace lumavist::saving {

namespace {

using image::BitmapInfoHeader;
using image::PackedDib;

constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

struct BayerName {
  const char* name;
  std::uint32_t offsetX, offsetY;
};
constexpr BayerName kBayerNames[4] = {{"RGGB", 0, 0}, {"GRBG", 1, 0}, {"GBRG", 0, 1}, {"BGGR", 1, 1}};

std::uint32_t FourCCOfName(const char* name) { return FourCC(name[0], name[1], name[2], name[3]); }

const BayerName* FindBayerName(std::uint32_t fourcc) {
  for (const BayerName& b : kBayerNames) {
    if (FourCCOfName(b.name) == fourcc) return &b;
  }
  return nullptr;
}

// Closes the file on every path; a closing error counts only when nothing failed before.
struct FitsCloser {
  const LfmCalls* fits = nullptr;
  void operator()(fitsfile* f) const {
    int status = 0;
    fits->closeFile(f, &status);
  }
};
using FitsHandle = std::unique_ptr<fitsfile, FitsCloser>;

// Closes a descriptor on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Whether the library hands the primary image's samples over as the file stores them but for
// byte order: 8-bit with neither scale nor offset, 16-bit read unsigned with the offset 32768
// and no scale. Any other scale or offset (or a key that cannot be read) takes its conversion.
bool HandsOverUnchanged(const LfmCalls& fits, fitsfile* f, bool wide) {
  const auto value = [&](const char* key, double absent) -> std::optional<double> {
    double v = 0;
    int status = 0;
    fits.readKey(f, TDOUBLE, key, &v, nullptr, &status);
    if (status == KEY_NO_EXIST) return absent;
    return status == 0 ? std::optional<double>(v) : std::nullopt;
  };
  return value("BSCALE", 1.0) == 1.0 && value("BZERO", 0.0) == (wide ? 32768.0 : 0.0);
}

// Threads the reader shares a picture's rows among: half the cores, four at most. More lost on
// a busy machine, where a thread that starts late holds up the whole picture.
unsigned ReaderThreads() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u); }

bool Enabled(const FitsKeywordSource& source, const char* key) {
  if (!source.model) return true;
  return source.model->FindField(key).enabled;
}

void PutText(const LfmCalls& fits, fitsfile* f, const char* key, const std::string& value, const char* comment, int* status) {
  std::string text = FitsHeaderText(value);
  fits.writeKey(f, TSTRING, key, text.data(), comment, status);
}
void PutDouble(const LfmCalls& fits, fitsfile* f, const char* key, double value, const char* comment, int* status) {
  fits.writeKey(f, TDOUBLE, key, &value, comment, status);
}
void PutUint(const LfmCalls& fits, fitsfile* f, const char* key, std::uint32_t value, const char* comment, int* status) {
  unsigned int v = value;
  fits.writeKey(f, TUINT, key, &v, comment, status);
}
void PutFloat(const LfmCalls& fits, fitsfile* f, const char* key, float value, const char* comment, int* status) {
  fits.writeKey(f, TFLOAT, key, &value, comment, status);
}

// A text read as a number the way the keyword list needs it: nullopt when it is no number.
std::optional<double> ReadNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return std::nullopt;
  return v;
}

int WriteFitsKeywords(const LfmCalls& fits, fitsfile* f, const FitsHeaderValues& v, const FitsKeywordSource& source) {
  int status = 0;
  if (!v.metadata) return 0;
  if (!v.dateObs.empty() && Enabled(source, "datetimeorg")) PutText(fits, f, "DATE-OBS", v.dateObs, "date of the observation", &status);
  if (!v.dateDigitized.empty() && Enabled(source, "datetimedig")) PutText(fits, f, "DATE", v.dateDigitized, "date of file creation", &status);
  if (v.exposure > 0 && Enabled(source, "exptime")) PutDouble(fits, f, "EXPTIME", v.exposure, "Exposure time in seconds", &status);
  if (v.exposure > 0 && Enabled(source, "exposure")) PutDouble(fits, f, "EXPOSURE", v.exposure, "Exposure time in seconds", &status);
  if (v.gain != 0 && Enabled(source, "gain")) PutUint(fits, f, "GAIN", v.gain, "Analog Gain", &status);
  if (v.pixelWidth > 0 && Enabled(source, "xpixsz")) PutFloat(fits, f, "XPIXSZ", v.pixelWidth, "Pixel Width in microns", &status);
  if (v.pixelHeight > 0 && Enabled(source, "ypixsz")) PutFloat(fits, f, "YPIXSZ", v.pixelHeight, "Pixel Height in microns", &status);
  if (v.binning > 0 && Enabled(source, "xbinning")) PutUint(fits, f, "XBINNING", v.binning, "Binning level along the X-axis", &status);
  if (v.binning > 0 && Enabled(source, "ybinning")) PutUint(fits, f, "YBINNING", v.binning, "Binning level along the Y-axis", &status);
  if (!v.model.empty() && Enabled(source, "model")) PutText(fits, f, "INSTRUME", v.model, "Camera Model", &status);
  if (!v.object.empty() && Enabled(source, "object")) PutText(fits, f, "OBJECT", v.object, "name of observed object", &status);
  if (const auto t = ReadNumber(v.sensorTemperature); t && Enabled(source, "ccdtemp")) {
    PutDouble(fits, f, "CCD-TEMP", *t, "actual measured sensor temperature in degrees C", &status);
  }
  if (const auto t = ReadNumber(v.setTemperature); t && Enabled(source, "settemp")) {
    PutDouble(fits, f, "SET-TEMP", *t, "sensor temperature setpoint in degrees C", &status);
  }
  if (!v.imageType.empty() && Enabled(source, "imagetype")) PutText(fits, f, "IMAGETYP", v.imageType, "type of image", &status);
  if (!source.programText.empty()) {
    if (Enabled(source, "creator")) PutText(fits, f, "CREATOR", source.programText, "the name of the software task that created the file", &status);
    if (Enabled(source, "program")) PutText(fits, f, "PROGRAM", source.programText, "the name of the software task that created the file", &status);
    if (Enabled(source, "swcreate")) PutText(fits, f, "SWCREATE", source.programText, "string indicating the software used to create the file", &status);
  }
  if (v.timeStamp != 0 && Enabled(source, "timestamp")) {
    LONGLONG t = static_cast<LONGLONG>(v.timeStamp);
    fits.writeKey(f, TLONGLONG, "TIMESTAM", &t, "timestamp in microseconds", &status);
    PutUint(fits, f, "SEQUENCE", v.sequence, "sequence number", &status);
  }
  if (status != 0 || !source.model) return status;
  for (const capture::MetadataField& field : source.model->Fields()) {
    if (!field.enabled || field.fitsKeyword.empty() || field.value.empty() || field.IsAutomatic()) continue;
    if (!source.model->InEdition(field)) continue;
    const std::string name = field.fitsKeyword.utf8_string();
    const std::string type = field.type ? field.type : "";
    if (type == "real") {
      double d = 0;
      if (!field.value.ToCDouble(&d)) continue;
      PutDouble(fits, f, name.c_str(), d, "", &status);
    } else if (type == "latitude" || type == "longitude") {
      double d = 0;
      if (!capture::ParseLatLong(field.value, d, type == "latitude")) continue;
      PutDouble(fits, f, name.c_str(), d, "", &status);
    } else {
      PutText(fits, f, name.c_str(), field.value.utf8_string(), "", &status);
    }
    if (status != 0) return status;
  }
  for (const capture::UserFitsKeyword& k : source.model->Keywords()) {
    if (!k.enabled || k.value.empty() || k.keyword.empty()) continue;
    const std::string name = k.keyword.utf8_string();
    const std::string type = k.type ? k.type : "str";
    if (type == "int") {
      long l = 0;
      if (!k.value.ToCLong(&l)) continue;
      int i = static_cast<int>(l);
      fits.writeKey(f, TINT, name.c_str(), &i, "", &status);
    } else if (type == "real") {
      double d = 0;
      if (!k.value.ToCDouble(&d)) continue;
      PutDouble(fits, f, name.c_str(), d, "", &status);
    } else {
      PutText(fits, f, name.c_str(), k.value.utf8_string(), "", &status);
    }
    if (status != 0) return status;
  }
  return status;
}

// Creates the file at a temporary name beside the target (no extended-name parsing, so
// "(" and "[" in the target cannot be read as syntax) with the compression chosen.
int CreateFits(const LfmCalls& fits, const std::filesystem::path& temp, int compression, FitsHandle& out) {
  int status = 0;
  fitsfile* f = nullptr;
  errno = 0;  // read again by Finish
  if (fits.createDiskFile(&f, temp.c_str(), &status) != 0) return status;
  out = FitsHandle(f, FitsCloser{&fits});
  if (compression != 0) {
    const int type = compression == 2 ? RICE_1 : compression == 3 ? HCOMPRESS_1 : GZIP_1;
    fits.setCompressionType(f, type, &status);
  }
  return status;
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Closes the file, runs `afterClose` (the samples this code writes itself) when every step
// succeeded, and then moves the file over the target.
int Finish(FitsHandle& file, int status, TempFileGuard& guard, const std::filesystem::path& target,
           const std::function<int()>& afterClose = {}) {
  int closeStatus = 0;
  const LfmCalls& fits = *file.get_deleter().fits;
  fits.closeFile(file.release(), &closeStatus);
  // The library says only that a write failed; the system's reason, kept from the failed
  // write or close, tells a full disk apart.
  const int error = errno;
  if ((status != 0 || closeStatus != 0) && IsDiskFull(error)) return kFitsDiskFull;
  if (status != 0) return status;
  if (closeStatus != 0) return closeStatus;
  if (afterClose) {
    if (const int samples = afterClose(); samples != 0) return samples;
  }
  return guard.Commit(target) ? 0 : FILE_NOT_CREATED;
}

// Threads that split and write a colour picture's bands: the caller and one helper, one
// splitting while the other writes. The writes take turns in the file system; a third thread
// was no faster on a busy machine.
constexpr unsigned kWriterThreads = 2;

// Writes the samples of `layout` from the picture into the closed file whose header the library
// wrote: 0, kFitsDiskFull, or the library's code for a failed write.
int WriteColourSamples(const std::filesystem::path& file, const FitsSampleLayout& layout, const PackedDib& dib) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return FILE_NOT_OPENED;
  // The library's data unit for one pixel is a single block: the samples and their fill
  // cover it.
  bool ok = WriteBgrAsFitsPlanes(fd, layout, dib.Pixels(), dib.Stride(), kWriterThreads);
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok) return 0;
  return IsDiskFull(error) ? kFitsDiskFull : WRITE_ERROR;
}

// The colour samples go into a file the library made with a header for one pixel: its
// header is as long as the real one, and a library that closes a file with the full size in
// its header writes zeros over the whole data unit first (and a header that grows after the
// samples moves them all). Once the samples are in place, the library opens the file, which
// is then as long as the header says, and sets the real width and height.
int PlaceColourSamples(const LfmCalls& fits, const std::filesystem::path& file, const FitsSampleLayout& layout,
                       const PackedDib& dib) {
  if (const int status = WriteColourSamples(file, layout, dib); status != 0) return status;
  int status = 0;
  fitsfile* f = nullptr;
  if (fits.openDiskFile(&f, file.c_str(), READWRITE, &status) != 0) return status;
  char keep[] = "&";  // the comment stays
  fits.modifyKeyLong(f, "NAXIS1", static_cast<LONGLONG>(layout.width), keep, &status);
  fits.modifyKeyLong(f, "NAXIS2", static_cast<LONGLONG>(layout.height), keep, &status);
  int closeStatus = 0;
  fits.closeFile(f, &closeStatus);
  if (status == 0 && closeStatus != 0 && IsDiskFull(errno)) return kFitsDiskFull;
  return status != 0 ? status : closeStatus;
}

// Rows of a band of about a megabyte: the samples go to the library a band at a time
// through one buffer that stays in the cache, never a copy of the whole picture.
std::size_t BandRows(std::size_t rowBytes, std::size_t rows) {
  constexpr std::size_t kBandBytes = std::size_t{1} << 20;
  return std::clamp<std::size_t>(kBandBytes / std::max<std::size_t>(rowBytes, 1), 1, std::max<std::size_t>(rows, 1));
}

int WriteRawKeywords(const LfmCalls& fits, fitsfile* f, const RawImageView& image, const FitsHeaderValues& values,
                     const FitsKeywordSource& source, int stretch);

int WriteRawBody(const LfmCalls& fits, fitsfile* f, const RawImageView& image, const FitsHeaderValues& values,
                 const FitsKeywordSource& source, int stretch) {
  int status = 0;
  long axes[2] = {image.width, image.height};
  const bool wide = image.bitCount > 8;
  fits.createImage(f, wide ? USHORT_IMG : BYTE_IMG, 2, axes, &status);
  if (status != 0) return status;
  const auto w = static_cast<std::size_t>(image.width);
  const auto h = static_cast<std::size_t>(image.height);
  const unsigned shift = wide && stretch != 0 && image.bitCount < 16 ? 16u - image.bitCount : 0u;
  const std::size_t rowBytes = w * image.SampleBytes();
  const std::size_t bandRows = BandRows(rowBytes, h);
  std::vector<std::uint16_t> band;  // 16-bit aligned for either sample size
  try {
    band.resize((bandRows * rowBytes + 1) / 2);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(band.data());
  for (std::size_t r0 = 0; r0 < h && status == 0; r0 += bandRows) {
    const std::size_t n = std::min(bandRows, h - r0);
    for (std::size_t r = 0; r < n; ++r) {
      std::memcpy(bytes + r * rowBytes, image.Row(static_cast<std::int32_t>(h - 1 - r0 - r)), rowBytes);
    }
    if (shift) {
      for (std::size_t i = 0; i < n * w; ++i) band[i] = static_cast<std::uint16_t>(band[i] << shift);
    }
    fits.writeImage(f, wide ? TUSHORT : TBYTE, static_cast<LONGLONG>(r0 * w + 1), static_cast<LONGLONG>(n * w),
                    band.data(), &status);
  }
  if (status != 0) return status;
  return WriteRawKeywords(fits, f, image, values, source, stretch);
}

int WriteRawKeywords(const LfmCalls& fits, fitsfile* f, const RawImageView& image, const FitsHeaderValues& values,
                     const FitsKeywordSource& source, int stretch) {
  int status = WriteFitsKeywords(fits, f, values, source);
  if (status != 0) return status;
  const std::string pattern = FitsBayerPattern(image.code, image.height);
  if (!pattern.empty()) {
    const BayerName* b = FindBayerName(FourCCOfName(pattern.c_str()));
    PutText(fits, f, "COLORTYP", pattern, "Bayer mosaic", &status);
    PutText(fits, f, "BAYERPAT", pattern, "Bayer pattern", &status);
    PutUint(fits, f, "BAYOFFX", b->offsetX, "Bayer offset X", &status);
    PutUint(fits, f, "BAYOFFY", b->offsetY, "Bayer offset Y", &status);
  }
  if (image.bitCount >= 9 && image.bitCount <= 15 && stretch == 0) {
    PutUint(fits, f, "BITDEPTH", image.bitCount, "Bit Depth", &status);
  }
  return status;
}

bool IsDeepCount(std::uint32_t bits) { return bits == 30 || bits == 33 || bits == 36 || bits == 42 || bits == 48; }

bool IsIdentityGreyPalette(const PackedDib& dib) {
  const std::uint8_t* p = dib.Palette();
  for (int i = 0; i < 256; ++i) {
    if (p[4 * i] != i || p[4 * i + 1] != i || p[4 * i + 2] != i) return false;
  }
  return true;
}

int WriteImageKeywords(const LfmCalls& fits, fitsfile* f, std::uint32_t bitCount, const FitsHeaderValues& values,
                       const FitsKeywordSource& source) {
  int status = 0;
  if (bitCount > 8) PutText(fits, f, "COLORTYP", "RGB", "Color type", &status);
  if (IsDeepCount(bitCount)) PutUint(fits, f, "BITDEPTH", bitCount, "Bit Depth", &status);
  if (status != 0) return status;
  return WriteFitsKeywords(fits, f, values, source);
}

// Grey and compressed images through the library, header and samples; an uncompressed colour
// image gets a header for one pixel here (PlaceColourSamples) and `ownSamples` says where its
// samples go.
int WriteImageBody(const LfmCalls& fits, fitsfile* f, const PackedDib& dib, const FitsHeaderValues& values,
                   const FitsKeywordSource& source, bool compressed, std::optional<FitsSampleLayout>& ownSamples) {
  const BitmapInfoHeader h = dib.Header();
  const auto w = static_cast<std::size_t>(h.biWidth);
  const auto rows = static_cast<std::size_t>(h.biHeight);
  const std::size_t stride = dib.Stride();
  const std::uint8_t* pixels = dib.Pixels();
  const bool deep = IsDeepCount(h.biBitCount);
  const bool grey = h.biBitCount == 8;
  int status = 0;
  const bool samplesHere = !grey && !compressed;
  long axes[3] = {samplesHere ? 1 : static_cast<long>(w), samplesHere ? 1 : static_cast<long>(rows), 3};
  fits.createImage(f, deep ? USHORT_IMG : BYTE_IMG, grey ? 2 : 3, axes, &status);
  if (status != 0) return status;
  if (samplesHere) {
    status = WriteImageKeywords(fits, f, h.biBitCount, values, source);
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    if (status == 0) fits.hduAddresses(f, &headStart, &dataStart, &dataEnd, &status);
    if (status == 0) ownSamples = FitsSampleLayout{static_cast<std::uint64_t>(dataStart), w, rows, 3, deep ? 2u : 1u};
    return status;
  }
  if (grey) {
    // Each stored row is a row of the file, top row first.
    for (std::size_t r = 0; r < rows && status == 0; ++r) {
      auto* row = const_cast<std::uint8_t*>(pixels + (rows - 1 - r) * stride);
      fits.writeImage(f, TBYTE, static_cast<LONGLONG>(r * w + 1), static_cast<LONGLONG>(w), row, &status);
    }
  } else {
    // Compressed: red, green and blue planes, each a band of rows at a time, in the file's
    // order (the library compresses as the samples come). Making a band reads the picture's
    // rows (three times over the three planes): a helper makes the next band into the other
    // of two buffers while the library writes this one.
    const std::size_t plane = w * rows;
    const std::size_t sampleBytes = deep ? 2 : 1;
    const std::size_t bandRows = BandRows(w * sampleBytes, rows);
    const std::size_t bandsPerPlane = (rows + bandRows - 1) / bandRows;
    const std::size_t steps = 3 * bandsPerPlane;
    // Two-byte elements: deep samples aligned for the library. Every byte written is made first.
    std::unique_ptr<std::uint16_t[]> buffers[2];
    for (auto& buffer : buffers) {
      buffer.reset(new (std::nothrow) std::uint16_t[(bandRows * w * sampleBytes + 1) / 2]);
      if (!buffer) return -1;
    }
    struct Step {
      std::size_t channel, firstRow, rows;
    };
    const auto stepOf = [&](std::size_t step) {
      const std::size_t firstRow = step % bandsPerPlane * bandRows;
      return Step{2 - step / bandsPerPlane, firstRow, std::min(bandRows, rows - firstRow)};
    };
    const auto make = [&](std::size_t step) {
      const Step at = stepOf(step);
      auto* out = reinterpret_cast<std::uint8_t*>(buffers[step % 2].get());
      for (std::size_t r = 0; r < at.rows; ++r) {
        BgrToPlane(pixels + (rows - 1 - at.firstRow - r) * stride, sampleBytes, at.channel, w, out + r * w * sampleBytes);
      }
    };
    const auto write = [&](std::size_t step) {
      const Step at = stepOf(step);
      const auto first = static_cast<LONGLONG>((2 - at.channel) * plane + at.firstRow * w + 1);
      fits.writeImage(f, deep ? TUSHORT : TBYTE, first, static_cast<LONGLONG>(at.rows * w), buffers[step % 2].get(), &status);
      return status == 0;
    };
    make(0);
    for (std::size_t step = 0; step + 1 < steps && status == 0; ++step) {
      RunBands(2, 1, [&](std::size_t job) {
        if (job == 0) return write(step);
        make(step + 1);
        return true;
      });
    }
    if (status == 0) write(steps - 1);
  }
  if (status != 0) return status;
  return WriteImageKeywords(fits, f, h.biBitCount, values, source);
}

}  // namespace

std::string FitsHeaderText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
      ++i;
      continue;
    }
    // One '?' for a whole character: its lead byte tells how many bytes follow.
    const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    std::size_t n = 1;
    while (n < length && i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    out += '?';
    i += n;
  }
  return out;
}

double ExposureSeconds(std::int32_t numerator, std::int32_t denominator) {
  if (numerator < 1 || denominator < 1) return 0;
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

FitsHeaderValues FitsValuesOf(const capture::CaptureMetadata& m) {
  // Texts of the record are zero-terminated within their fields.
  const auto text = [](const char* field, std::size_t n) { return std::string(field, strnlen(field, n)); };
  FitsHeaderValues v;
  v.metadata = true;
  v.exposure = ExposureSeconds(m.exposureNumerator, m.exposureDenominator);
  v.gain = m.gain;
  v.model = text(m.model, sizeof m.model);
  std::memcpy(&v.pixelWidth, &m.pixelWidth, 4);
  std::memcpy(&v.pixelHeight, &m.pixelHeight, 4);
  v.binning = m.binning > 0 ? static_cast<std::uint32_t>(m.binning) : 0;
  v.dateObs = text(m.dateTimeOriginal, sizeof m.dateTimeOriginal);
  v.dateDigitized = text(m.dateTimeDigitized, sizeof m.dateTimeDigitized);
  v.object = text(m.object, sizeof m.object);
  v.sensorTemperature = text(m.sensorTemperature, sizeof m.sensorTemperature);
  v.setTemperature = text(m.setTemperature, sizeof m.setTemperature);
  v.imageType = text(m.imageType, sizeof m.imageType);
  v.timeStamp = m.timeStamp;
  v.sequence = m.sequence;
  return v;
}

std::string FitsProgramText(const std::string& application, const std::string& version,
                            const std::string& editionVersion, const std::string& build) {
  if (!editionVersion.empty()) return application + " V" + editionVersion + "." + build;
  return application + " V" + version;
}

std::string FitsBayerPattern(std::uint32_t code, std::int32_t height) {
  if (!FindBayerName(code) || height <= 0) return {};
  // The FITS first row is the image's top row, the last row in memory.
  const std::uint32_t top = image::SerFourccOfRow(code, height - 1);
  const BayerName* b = FindBayerName(top);
  return b ? b->name : std::string{};
}

int WriteFitsRaw(const std::filesystem::path& path, const RawImageView& image, const FitsHeaderValues& values,
                 const FitsKeywordSource& source, int compression, int stretch, const FitsModule& module) {
  if (!image.samples || image.width <= 0 || image.height <= 0 || image.bitCount < 1 || image.bitCount > 16) {
    return BAD_DIMEN;
  }
  const LfmCalls* fits = module.Calls();
  if (!fits) return kFitsModuleMissing;
  TempFileGuard guard(TempPathBeside(path));
  FitsHandle file;
  int status = CreateFits(*fits, guard.Path(), compression, file);
  if (status != 0) {
    if (file) Finish(file, status, guard, path);
    return status;
  }
  status = WriteRawBody(*fits, file.get(), image, values, source, stretch);
  return Finish(file, status, guard, path);
}

int WriteFitsImage(const std::filesystem::path& path, const image::PackedDib& dib, const FitsHeaderValues& values,
                   const FitsKeywordSource& source, int compression, int stretch, bool keepSingleChannel,
                   const FitsModule& module) {
  if (!image::IsValidPackedDib(dib)) return kFitsNotImplemented;
  const LfmCalls* fits = module.Calls();
  if (!fits) return kFitsModuleMissing;
  const std::uint32_t bits = dib.Header().biBitCount;
  if (keepSingleChannel && bits % 3 == 0 && quessel_checkgreyscale(dib.data()) != 0) {
    void* converted = quessel_convertgreyscale(dib.data(), 0);
    if (!converted) return -1;
    // The library's block holds header, palette and padded rows like a packed image.
    PackedDib grey = PackedDib::Adopt(converted, Quessel_BlockSize(converted));
    auto view = ViewGreyDib(grey, kMonoCode);
    // A deep colour image keeps its significant bits per sample.
    if (view && IsDeepCount(bits) && view->bitCount == 16) view->bitCount = static_cast<std::uint16_t>(bits / 3);
    const int status = view ? WriteFitsRaw(path, *view, values, source, compression, stretch, module) : kFitsNotImplemented;
    Quessel_Free(grey.Release());
    return status;
  }
  const bool grey8 = bits == 8 && IsIdentityGreyPalette(dib);
  if (!grey8 && bits != 24 && !IsDeepCount(bits)) return kFitsNotImplemented;
  TempFileGuard guard(TempPathBeside(path));
  FitsHandle file;
  int status = CreateFits(*fits, guard.Path(), compression, file);
  std::optional<FitsSampleLayout> ownSamples;
  if (status == 0) status = WriteImageBody(*fits, file.get(), dib, values, source, compression != 0, ownSamples);
  if (!file) return status;
  return Finish(file, status, guard, path,
                [&] { return ownSamples ? PlaceColourSamples(*fits, guard.Path(), *ownSamples, dib) : 0; });
}

std::string FitsStatusText(int status, const FitsModule& module) {
  if (status == kFitsDiskFull) return "The disk is full: the file cannot be written.";
  if (status == kFitsNotImplemented) return "This picture cannot be written as FITS.";
  const LfmCalls* fits = module.Calls();
  if (status == kFitsModuleMissing || !fits) return module.Error();
  char text[FLEN_STATUS] = {};
  fits->errorText(status, text);
  return "The FITS file cannot be written: " + std::string(text) + " (status " + std::to_string(status) + ").";
}

PackedDib ReadFitsImage(const std::filesystem::path& path, image::DeBayerV2Fn deBayer, std::string* why,
                        const FitsModule& module) {
  const LfmCalls* fits = module.Calls();
  if (!fits) {
    if (why) *why = module.Error();
    return {};
  }
  int status = 0;
  fitsfile* raw = nullptr;
  // The library opens by name and would wait on a pipe: the file is first opened here, never
  // waiting, and the library opens that very file through its descriptor.
  int openError = 0;
  const int fd = platform::OpenRegularFile(path, openError);
  if (fd < 0) return {};
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
  // No extended-name parsing: "(" and "[" in a path are plain characters.
  const int opened = fits->openDiskFile(&raw, byDescriptor.c_str(), READONLY, &status);
  const Descriptor descriptor(fd);  // kept for reading plain samples itself
  if (opened != 0) return {};
  FitsHandle file(raw, FitsCloser{fits});
  int hduType = 0, naxis = 0, bitpix = 0;
  // Only the primary unit is read: CFITSIO's tile-compressed image reader divides by header
  // values unchecked (a crafted file stops the process), so compressed files are refused.
  fits->imageDimensions(raw, &naxis, &status);
  fits->hduType(raw, &hduType, &status);
  if (status != 0 || hduType != IMAGE_HDU || (naxis != 2 && naxis != 3)) return {};
  long axes[3] = {0, 0, 0};
  fits->imageSize(raw, 3, axes, &status);
  fits->imageType(raw, &bitpix, &status);
  if (status != 0 || (naxis == 3 && axes[2] != 3) || (bitpix != BYTE_IMG && bitpix != SHORT_IMG)) return {};
  if (axes[0] <= 0 || axes[1] <= 0 || axes[0] > INT32_MAX || axes[1] > INT32_MAX) return {};
  const bool wide = bitpix == SHORT_IMG;
  const auto w = static_cast<std::size_t>(axes[0]);
  const auto h = static_cast<std::size_t>(axes[1]);
  const std::uint64_t sampleCount = static_cast<std::uint64_t>(w) * h * (naxis == 3 ? 3 : 1);
  // Memory follows the header's dimensions only when the file holds all those samples.
  LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
  {
    fits->hduAddresses(raw, &headStart, &dataStart, &dataEnd, &status);
    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (status != 0 || ec || dataStart < 0 ||
        static_cast<std::uint64_t>(dataStart) + sampleCount * (wide ? 2 : 1) > fileSize) {
      return {};
    }
  }

  // The result's header first: it refuses sizes a packed image cannot hold before any
  // sample buffer is made from the file's dimensions.
  BitmapInfoHeader info;
  info.biWidth = static_cast<std::int32_t>(axes[0]);
  info.biHeight = static_cast<std::int32_t>(axes[1]);
  info.biBitCount = wide ? 48 : 24;
  if (!image::PixelAreaBytes(info)) return {};
  // The keys first: they decide where the samples go.
  char colorType[FLEN_VALUE] = {};
  int keyStatus = 0;
  fits->readKey(raw, TSTRING, "COLORTYP", colorType, nullptr, &keyStatus);
  if (keyStatus != 0) colorType[0] = 0;
  int bitDepth = 0;
  if (wide) {
    keyStatus = 0;
    fits->readKey(raw, TINT, "BITDEPTH", &bitDepth, nullptr, &keyStatus);
    if (keyStatus != 0) bitDepth = 0;
  }
  const BayerName* bayer = naxis == 2 ? FindBayerName(FourCCOfName(colorType)) : nullptr;
  if (bayer && (std::strlen(colorType) != 4)) bayer = nullptr;
  if (bayer && !deBayer) return {};
  // Every pixel byte is written below: the block is not zero-filled first.
  PackedDib out = image::NewPackedDibForOverwrite(info);
  if (!out) return {};

  const std::size_t planes = naxis == 3 ? 3 : 1;
  const std::size_t sampleBytes = wide ? 2 : 1;
  const std::size_t rowBytes = w * sampleBytes;
  const std::size_t stride = out.Stride();
  std::uint8_t* pixels = out.Pixels();
  // `rows` of the file's rows from `row` on, of one plane, in one call.
  const auto readRows = [&](std::size_t plane, std::size_t row, std::size_t rows, std::uint8_t* into) {
    long first[3] = {1, static_cast<long>(row) + 1, static_cast<long>(plane) + 1};
    fits->readPixels(raw, wide ? TUSHORT : TBYTE, first, static_cast<LONGLONG>(w * rows), nullptr, into, nullptr, &status);
    return status == 0;
  };
  std::uint16_t bitCount = info.biBitCount;
  if (bayer) {
    // Rows in memory bottom-up, so the tile named by the file's first row ends up last.
    platform::ByteBlock flipped;
    try {
      flipped.resize(rowBytes * h);
    } catch (const std::bad_alloc&) {
      return {};
    }
    for (std::size_t r = 0; r < h; ++r) {
      if (!readRows(0, r, 1, flipped.data() + (h - 1 - r) * rowBytes)) return {};
    }
    file.reset();
    const std::uint32_t code = image::SerFourccOfRow(FourCCOfName(bayer->name), static_cast<std::int32_t>(h - 1));
    const std::uint8_t depth = static_cast<std::uint8_t>(wide ? (bitDepth >= 9 && bitDepth <= 16 ? bitDepth : 16) : 8);
    deBayer(code, info.biWidth, info.biHeight, flipped.data(), pixels, depth, static_cast<std::uint8_t>(info.biBitCount));
    if (bitDepth >= 9 && bitDepth <= 15 && IsDeepCount(static_cast<std::uint32_t>(3 * bitDepth))) {
      bitCount = static_cast<std::uint16_t>(3 * bitDepth);
    }
  } else if (HandsOverUnchanged(*fits, raw, wide)) {
    // The library would only copy these samples: they are read here, in bands of rows on
    // a few threads, straight into the picture.
    file.reset();
    const FitsSampleLayout layout{static_cast<std::uint64_t>(dataStart), w, h, planes, sampleBytes};
    const RowStores stores = stride * h > kStreamedPictureBytes ? RowStores::Streamed : RowStores::Cached;
    if (!ReadFitsPlanesToBgr(descriptor.get(), layout, pixels, stride, ReaderThreads(), stores)) return {};
  } else {
    // A band of rows of every plane at a time: few calls, and no copy of all the samples.
    const std::size_t bandRows = std::max<std::size_t>(1, std::min<std::size_t>(h, (std::size_t{1} << 20) / rowBytes));
    const auto band = std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes * bandRows * planes);
    const std::size_t planeBytes = rowBytes * bandRows;
    for (std::size_t top = 0; top < h; top += bandRows) {
      const std::size_t rows = std::min(bandRows, h - top);
      for (std::size_t p = 0; p < planes; ++p) {
        if (!readRows(p, top, rows, band.get() + p * planeBytes)) return {};
      }
      // Blue, green, red from the planes red, green, blue; grey into all three.
      for (std::size_t i = 0; i < rows; ++i) {
        const std::uint8_t* red = band.get() + i * rowBytes;
        PlanesToBgr(red, red + (planes == 3 ? planeBytes : 0), red + (planes == 3 ? 2 * planeBytes : 0), sampleBytes, w,
                    pixels + (h - 1 - (top + i)) * stride);
      }
    }
    file.reset();
  }
  if (!bayer && naxis == 3 && wide && IsDeepCount(static_cast<std::uint32_t>(bitDepth)))
    bitCount = static_cast<std::uint16_t>(bitDepth);
  if (bitCount != info.biBitCount) {
    info = out.Header();
    info.biBitCount = bitCount;
    out.SetHeader(info);
  }
  return out;
}

}  // namespace lumavist::saving
