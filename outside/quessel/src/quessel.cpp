// The library's entry points: the format tables, format detection, open and save with
// the option record, and the grey-scale helpers.
#include "quessel/quessel.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "option_values.h"
#include "platform/regular_file.h"
#include "raster.h"

namespace quessel {
// Both are defined in raster.cpp beside the limit they share, and repeated here by hand, so a
// signature changed there has to be changed here too.
void SetMaxPixelsImpl(std::uint64_t pixels);
std::uint64_t MaxPixels();
}

namespace {

using quessel::Failure;
using quessel::Loaded;
using quessel::Raster;

// Set on the rows of kFormats below except DNG's and the closing one.
constexpr std::uint8_t kOfferedForCapture = 0x80;
// No picture file this program reads is larger; a bigger one is refused before it is read.
constexpr std::size_t kMaxFileBytes = std::size_t{4} << 30;

// The row with id 0 ends the table for callers that walk it from Quessel_FmtInfo, so it must stay
// last. The flags decide what Fits lets through: kQuesselFlagDeep admits 16 bits per sample, as
// for PNG, TIFF and DNG, and kQuesselFlagLayerBlob admits a blob, as for JPEG, PNG and TIFF.
const QuesselFmtInfo kFormats[] = {
    {kQuesselBmp, u"bmp", u"BMP", u"Windows bitmap", kOfferedForCapture, {}, kQuesselFlagCapture},
    {kQuesselJpeg, u"jpg", u"JPEG", u"JPEG picture", kOfferedForCapture, {},
     kQuesselFlagCapture | kQuesselFlagLayerBlob},
    {kQuesselPng, u"png", u"PNG", u"Portable network graphics", kOfferedForCapture, {},
     kQuesselFlagCapture | kQuesselFlagLayerBlob | kQuesselFlagDeep},
    {kQuesselTiff, u"tif", u"TIFF", u"Tagged image file", kOfferedForCapture, {},
     kQuesselFlagCapture | kQuesselFlagLayerBlob | kQuesselFlagDeep},
    {kQuesselWebp, u"webp", u"WebP", u"WebP picture", kOfferedForCapture, {}, kQuesselFlagCapture},
    {kQuesselDng, u"dng", u"DNG", u"Digital negative", 0, {}, kQuesselFlagDeep},
    {0, nullptr, nullptr, nullptr, 0, {}, 0},
};

// Extensions are written in lower case because Quessel_GetExtFmt lowers the path's extension
// before comparing. Several may share one format, and the null extension ends the walk.
const QuesselExtFmt kExtensions[] = {
    {u"bmp", kQuesselBmp},  {u"dib", kQuesselBmp},   {u"jpg", kQuesselJpeg},  {u"jpeg", kQuesselJpeg},
    {u"jpe", kQuesselJpeg}, {u"jfif", kQuesselJpeg}, {u"png", kQuesselPng},   {u"tif", kQuesselTiff},
    {u"tiff", kQuesselTiff}, {u"webp", kQuesselWebp}, {u"dng", kQuesselDng},
    {nullptr, 0},
};

// Stores at most 255 characters and then the terminator, so errorText is written no further than
// index 255. Each byte outside ASCII becomes its own question mark, so a two-byte UTF-8 letter
// shows as two. Without options the reason is dropped and the caller sees only the failed return.
void SetError(QuesselOptions* options, const std::string& text) {
  if (!options) return;
  std::size_t i = 0;
  for (; i < text.size() && i < 255; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    options->errorText[i] = c < 0x80 ? c : u'?';
  }
  options->errorText[i] = 0;
}

// Tells the format from the leading bytes alone, checking the length before each comparison so
// that short input falls through to 0. A DNG file is built on TIFF and begins like one, so it
// comes back as kQuesselTiff.
std::uint32_t Sniff(const std::uint8_t* b, std::size_t n) {
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return kQuesselBmp;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return kQuesselJpeg;
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return kQuesselPng;
  // The byte-order mark is followed by the version number in that same order: an asterisk for
  // classic TIFF, a plus sign for BigTIFF.
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0 ||
                 std::memcmp(b, "II+\0", 4) == 0 || std::memcmp(b, "MM\0+", 4) == 0)) {
    return kQuesselTiff;
  }
  // Bytes 4 to 7 hold the RIFF length, which differs from file to file, so they are stepped over.
  if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return kQuesselWebp;
  return 0;
}

// The test for id 0 keeps the closing row of kFormats from being returned as a format, so an
// unknown id and 0 both give null.
const QuesselFmtInfo* Info(std::uint32_t id) {
  for (const auto& f : kFormats) {
    if (f.id == id && id != 0) return &f;
  }
  return nullptr;
}

std::uint32_t OptionWord(const QuesselOptions* o) { return o ? o->optionWord : 0; }

// The format an open takes the bytes for: what they begin with, or JPEG when the caller says so.
std::uint32_t FormatToRead(const std::uint8_t* start, std::size_t size, const QuesselOptions* options) {
  // Only JPEG can be forced; another formatId is ignored and the bytes decide. Forcing it also
  // keeps Quessel_OpenTo off its BMP path.
  if (options && options->formatId == kQuesselJpeg) return kQuesselJpeg;
  return Sniff(start, size);
}

// Decodes the file in `source`; `bytes` is the whole of it in memory, which every reader but
// BMP's needs (null when the source is a file and the format is BMP).
void* OpenSource(const quessel::ByteSource& source, const std::uint8_t* bytes, std::uint32_t id,
                 QuesselOptions* options, const quessel::BlockMaker& maker) {
  const std::size_t size = static_cast<std::size_t>(source.Size());
  // A blobSize of 1 on entry is the caller's request for the blob. The request is remembered here
  // and the fields cleared at once, so a failed open, or a picture without a blob, leaves null and
  // 0 rather than the leftover 1. With another blobSize both fields stay untouched.
  const bool wantBlob = options && options->blobSize == 1;
  if (options && wantBlob) {
    options->blob = nullptr;
    options->blobSize = 0;
  }
  Loaded loaded;
  Failure failure;
  bool ok = false;
  const bool preview = options && options->preview;
  // Single-channel pictures stay single-channel unless the caller passes options with keepMono
  // off.
  const quessel::Destination to{maker, !options || options->keepMono};
  switch (id) {
    case kQuesselBmp: ok = quessel::ReadBmp(source, to, loaded, failure); break;
    case kQuesselJpeg: ok = quessel::ReadJpeg(bytes, size, preview, wantBlob, to, loaded, failure); break;
    case kQuesselPng: ok = quessel::ReadPng(bytes, size, wantBlob, loaded, failure); break;
    case kQuesselTiff: ok = quessel::ReadTiff(bytes, size, wantBlob, to, loaded, failure); break;
    case kQuesselWebp: ok = quessel::ReadWebp(bytes, size, loaded, failure); break;
    default: failure.text = "The file is not a picture of a kind this program reads."; break;
  }
  if (!ok) {
    // A block the reader took before it failed: the library's own goes back; the caller's stays the caller's.
    if (loaded.block && !maker.allocate) Quessel_Free(loaded.block);
    // A reader may fail without giving a reason, so a general text stands in for an empty one.
    SetError(options, failure.text.empty() ? "The picture could not be read." : failure.text);
    return nullptr;
  }
  // A reader that decoded into the block made it already; the others filled the raster.
  void* block = loaded.block ? loaded.block : quessel::RasterToBlock(loaded.raster, to.keepMono, maker);
  if (!block) {
    SetError(options, "Not enough memory for the picture.");
    return nullptr;
  }
  if (options) {
    // Reports the format actually read, which can differ from what the caller put there. A later
    // Quessel_Save with the same options will then write that format whatever the path's extension
    // says.
    options->formatId = id;
    // A nonzero size reported by the reader goes before the raster's, so the caller can learn a
    // picture size other than that of the decoded pixels.
    options->pictureWidth = loaded.fileWidth ? loaded.fileWidth : loaded.raster.width;
    options->pictureHeight = loaded.fileHeight ? loaded.fileHeight : loaded.raster.height;
  }
  if (options && loaded.exif) quessel::ExifFieldsToOptions(*loaded.exif, *options);
  if (wantBlob && !loaded.blob.empty()) {
    // The blob comes from the library's own maker even when the caller supplied an allocator for
    // the picture, so it is released with Quessel_Free. If this allocation fails the picture is
    // still returned, with the blob fields left at null and 0.
    void* blob = quessel::BlockMaker{}.Make(loaded.blob.size());
    if (blob) {
      std::memcpy(blob, loaded.blob.data(), loaded.blob.size());
      options->blob = blob;
      options->blobSize = static_cast<std::uint32_t>(loaded.blob.size());
    }
  }
  return block;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Keeps only the low byte of each unit, which loses nothing for the ASCII extensions in
// kExtensions.
std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out.push_back(static_cast<char>(*s));
  return out;
}

// Whether format `id` can store a picture of `bits` per sample with a blob of `blobSize` bytes.
bool Fits(std::uint32_t id, std::uint32_t bits, std::uint32_t blobSize, std::string& why) {
  const QuesselFmtInfo* info = Info(id);
  if (!info) {
    why = "The file type is not one this program writes.";
    return false;
  }
  // So a 16-bit picture is refused for BMP, JPEG and WebP instead of being reduced to 8 bits
  // unasked.
  if (bits == 16 && !(info->flags & kQuesselFlagDeep)) {
    why = "This file type holds 8 bits per colour at most.";
    return false;
  }
  // A blobSize of 0 means there is nothing to keep and passes for any known format. JPEG has a
  // size limit on top of its flag; a blob of exactly kQuesselJpegBlobLimit bytes still fits.
  if (blobSize && (!(info->flags & kQuesselFlagLayerBlob) || (id == kQuesselJpeg && blobSize > kQuesselJpegBlobLimit))) {
    why = "This file type cannot keep the measurements.";
    return false;
  }
  return true;
}

// Streams the picture into `out`; `picture` is empty only for a raw sensor block.
bool Encode(std::uint32_t id, const void* image, const std::optional<quessel::DibPicture>& picture,
            const QuesselOptions* options, quessel::OutputFile& out, Failure& failure) {
  quessel::Extras extras;
  extras.options = options;
  // Pointer and size must both be set; otherwise extras goes on without a blob.
  if (options && options->blob && options->blobSize) {
    extras.blob = static_cast<const std::uint8_t*>(options->blob);
    extras.blobSize = options->blobSize;
  }
  const quessel::FormatSettings settings =
      quessel::DecodeFormatSettings(OptionWord(options), options ? options->optionBytes[0] : 0);
  // DNG goes first because its writer takes the block itself, and a raw sensor block has no
  // DibPicture. Moved below the next test, raw sensor saves would be refused.
  if (id == kQuesselDng) return quessel::WriteDng(image, extras, out, failure);
  if (!picture) {
    failure.text = "The file type is not one this program writes.";
    return false;
  }
  const quessel::DibPicture& p = *picture;
  switch (id) {
    case kQuesselBmp: return quessel::WriteBmp(p, out, failure);
    case kQuesselJpeg: return quessel::WriteJpeg(p, settings.jpegQuality, extras, out, failure);
    case kQuesselPng:
      return quessel::WritePng(p, settings.pngLevel, settings.pngFilter, settings.pngStrategy, extras, out, failure);
    case kQuesselTiff: {
      // These are the TIFF Compression tag's own values: 5 for LZW, 8 for Deflate and 1 for
      // uncompressed, which is also what other settings fall back to.
      const int compression = settings.tiff == quessel::TiffCompression::Lzw       ? 5
                              : settings.tiff == quessel::TiffCompression::Deflate ? 8
                                                                                   : 1;
      return quessel::WriteTiff(p, compression, extras, out, failure);
    }
    case kQuesselWebp: return quessel::WriteWebp(p, settings.webpLossy, settings.webpQuality, out, failure);
    default: failure.text = "The file type is not one this program writes."; return false;
  }
}

// A used-up quota and a file over the size limit are reported like a full disk.
std::string FileErrorText(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? "The disk is full: the file cannot be written."
                                                               : "The file cannot be written.";
}

}  // namespace

extern "C" {

void* Quessel_Open(const char* path, QuesselOptions* options) { return Quessel_OpenTo(path, options, nullptr, nullptr); }

void* Quessel_OpenTo(const char* path, QuesselOptions* options, QuesselAllocate allocate, void* context) {
  // The one refusal here that leaves errorText untouched.
  if (!path) return nullptr;
  const quessel::BlockMaker maker{allocate, context};
  // A folder, a pipe or a device named like a picture is refused before anything is read:
  // a pipe would hold the reader until something writes to it.
  int error = 0;
  const int fd = platform::OpenRegularFile(path, error);
  if (fd < 0) {
    SetError(options, platform::RegularFileErrorText(error));
    return nullptr;
  }
  // Closes the descriptor on whichever return is taken, including those through OpenSource, so the
  // FileSource below must not be used after this function ends.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) {
    SetError(options, platform::RegularFileErrorText(errno));
    return nullptr;
  }
  // Checked on the size alone, before any of the contents are loaded. A file of exactly
  // kMaxFileBytes passes.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    SetError(options, platform::RegularFileErrorText(EFBIG));
    return nullptr;
  }
  // A BMP file's rows are read straight into the picture's block; the other readers take the
  // whole file in memory.
  const quessel::FileSource file(fd, static_cast<std::uint64_t>(st.st_size));
  std::uint8_t start[16] = {};
  // A file shorter than 16 bytes is read only to its end, because FileSource::Read refuses a range
  // that runs past it. Sniff gets the true count and so ignores the zeros behind it.
  const std::size_t startBytes = std::min<std::size_t>(sizeof start, static_cast<std::size_t>(st.st_size));
  if (file.Read(0, startBytes, start) && FormatToRead(start, startBytes, options) == kQuesselBmp) {
    return OpenSource(file, nullptr, kQuesselBmp, options, maker);
  }
  platform::ByteBlock bytes;
  // This reads by path again rather than through the open descriptor, so the file may have changed
  // in between. That is why the format is worked out afresh below from the bytes actually loaded,
  // and the size is taken from them too.
  if (const int readError = platform::ReadRegularFile(path, kMaxFileBytes, bytes); readError != 0) {
    SetError(options, platform::RegularFileErrorText(readError));
    return nullptr;
  }
  const quessel::MemorySource memory(bytes.data(), bytes.size());
  return OpenSource(memory, bytes.data(), FormatToRead(bytes.data(), bytes.size(), options), options, maker);
}

void* Quessel_OpenMemory(const void* bytes, std::size_t size, QuesselOptions* options) {
  return Quessel_OpenMemoryTo(bytes, size, options, nullptr, nullptr);
}

void* Quessel_OpenMemoryTo(const void* bytes, std::size_t size, QuesselOptions* options, QuesselAllocate allocate,
                           void* context) {
  if (!bytes || size == 0) {
    SetError(options, "There is no picture data.");
    return nullptr;
  }
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  const quessel::MemorySource memory(data, size);
  return OpenSource(memory, data, FormatToRead(data, size, options), options, quessel::BlockMaker{allocate, context});
}

// Answers from the options alone: there is no path here, so a formatId of 0 gives 0, where
// Quessel_Save would turn to the extension.
int Quessel_CanSave(const void* image, const QuesselOptions* options) {
  if (!options) return 0;
  // A raw sensor block goes only into DNG, which keeps no measurements.
  if (quessel::IsRawSensorBlock(image)) return options->formatId == kQuesselDng && options->blobSize == 0 ? 1 : 0;
  Failure failure;
  const auto picture = quessel::DibPicture::Of(image, failure);
  std::string why;
  return picture && Fits(options->formatId, picture->Bits(), options->blobSize, why) ? 1 : 0;
}

int Quessel_Save(const char* path, const void* image, QuesselOptions* options) {
  if (!path) return 0;
  std::uint32_t id = options ? options->formatId : 0;
  // The extension counts only when the options name no format. If it is unknown as well, id stays
  // 0 and Fits refuses it below.
  if (id == 0) id = Quessel_GetExtFmt(path);
  Failure failure;
  const bool rawSensor = quessel::IsRawSensorBlock(image);
  if (rawSensor && id != kQuesselDng) {
    SetError(options, "A raw sensor picture is written only as DNG.");
    return 0;
  }
  // The picture is read in place: the writers take its rows as the codecs need them.
  std::optional<quessel::DibPicture> picture;
  if (!rawSensor) {
    picture = quessel::DibPicture::Of(image, failure);
    if (!picture) {
      SetError(options, failure.text);
      return 0;
    }
  }
  std::string why;
  // This and the raw sensor checks run before the OutputFile is made, so a picture the format
  // cannot hold is turned down before any output is begun. Here a blobSize without a blob pointer
  // counts as no blob.
  if (!rawSensor && !Fits(id, picture->Bits(), options && options->blob ? options->blobSize : 0, why)) {
    SetError(options, why);
    return 0;
  }
  if (rawSensor && options && options->blob && options->blobSize) {
    SetError(options, "This file type cannot keep the measurements.");
    return 0;
  }
  // Written beside the target and renamed, so a failed save leaves an older file whole.
  quessel::OutputFile out(path);
  if (out.Error() != 0) {
    SetError(options, FileErrorText(out.Error()));
    return 0;
  }
  if (!Encode(id, image, picture, options, out, failure)) {
    // The output file's own error goes first: when the disk fills up, the codec's message would
    // hide the real cause.
    SetError(options, out.Error() != 0                ? FileErrorText(out.Error())
                      : failure.text.empty() ? std::string("The picture could not be written.")
                                             : failure.text);
    return 0;
  }
  // Encoding alone does not finish the save. Commit can still fail, and only its 0 lets the caller
  // be told the file is written.
  if (const int error = out.Commit(); error != 0) {
    SetError(options, FileErrorText(error));
    return 0;
  }
  return 1;
}

// Steps back over the size that BlockMaker::Make puts in front, to the address malloc returned. A
// block from the caller's own allocator has no such prefix and must never come here. Null is
// ignored.
void Quessel_Free(void* block) {
  if (block) std::free(static_cast<std::uint8_t*>(block) - sizeof(std::size_t));
}

// Gives the size asked of BlockMaker::Make, without the prefix itself. Like Quessel_Free, it holds
// only for the library's own blocks.
std::size_t Quessel_BlockSize(const void* block) {
  if (!block) return 0;
  std::size_t size = 0;
  std::memcpy(&size, static_cast<const std::uint8_t*>(block) - sizeof(std::size_t), sizeof size);
  return size;
}

const QuesselExtFmt* Quessel_ExtFmt() { return kExtensions; }

// Goes by the name alone, so the file need not exist. Holiday.JPG gives JPEG, while a name without
// a dot, or ending in one, gives 0.
std::uint32_t Quessel_GetExtFmt(const char* path) {
  if (!path) return 0;
  // Taking the file name first keeps a dot in a folder's name from counting: photos.png/scan has
  // no extension.
  const std::string name = std::filesystem::path(path).filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return 0;
  const std::string ext = Lower(name.substr(dot + 1));
  for (const QuesselExtFmt* e = kExtensions; e->extension; ++e) {
    if (Narrow(e->extension) == ext) return e->id;
  }
  return 0;
}

const QuesselFmtInfo* Quessel_GetFmtInfo(std::uint32_t id) { return Info(id); }
const QuesselFmtInfo* Quessel_FmtInfo() { return kFormats; }
int Quessel_SupportExif(std::uint32_t id) {
  return id == kQuesselTiff || id == kQuesselJpeg || id == kQuesselDng ? 1 : 0;
}

// Returns 1 only for a three-channel picture whose pixels all have equal red, green and blue. A
// picture already stored with one channel gives 0, as does one that cannot be read, so 0 does not
// mean that colour was found.
int quessel_checkgreyscale(const void* image) {
  if (!image) return 0;
  Failure failure;
  const auto picture = quessel::DibPicture::Of(image, failure);
  if (!picture || picture->Channels() != 3) return 0;
  // One byte or two, so the comparisons below cover whole samples at either depth.
  const std::size_t sample = picture->Bits() / 8;
  std::vector<std::uint8_t> scratch(picture->RowBytes());
  for (std::uint32_t y = 0; y < picture->Height(); ++y) {
    // The row may lie in the block itself or in scratch, so only the returned pointer may be read.
    const std::uint8_t* p = picture->RasterRow(y, scratch.data());
    for (std::uint32_t x = 0; x < picture->Width(); ++x, p += 3 * sample) {
      if (std::memcmp(p, p + sample, sample) != 0 || std::memcmp(p, p + 2 * sample, sample) != 0) return 0;
    }
  }
  return 1;
}

// Makes a new single-channel block of the same size, depth and resolution, and leaves the source
// as it was. Null means the source could not be read or there was no room; the reason is not
// passed on.
void* quessel_convertgreyscale(const void* image, int) {
  Failure failure;
  const auto r = quessel::BlockToRaster(image, failure);
  if (!r) return nullptr;
  Raster grey;
  if (!quessel::AllocateRaster(grey, r->width, r->height, 1, r->bits, failure)) return nullptr;
  grey.dpiX = r->dpiX;
  grey.dpiY = r->dpiY;
  const std::size_t sample = r->bits / 8;
  const std::size_t pixels = std::size_t{r->width} * r->height;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = r->data.data() + i * r->channels * sample;
    std::uint32_t v = 0;
    if (r->channels == 1) {
      // Sixteen-bit samples are put together low byte first: bytes 0x34 and 0x12 make 0x1234.
      v = sample == 2 ? static_cast<std::uint32_t>(p[0] | p[1] << 8) : p[0];
    } else {
      std::uint32_t c[3];
      for (int k = 0; k < 3; ++k) {
        c[k] = sample == 2 ? static_cast<std::uint32_t>(p[k * 2] | p[k * 2 + 1] << 8) : p[k];
      }
      // The weights add up to 1000 and the 500 rounds to nearest: 200, 100, 50 gives 124700 / 1000
      // = 124, and white stays 255. Even three samples of 65535 reach only 65535500, well inside
      // 32 bits.
      v = (c[0] * 299 + c[1] * 587 + c[2] * 114 + 500) / 1000;  // Rec. 601 luma
    }
    // Copies the first one or two bytes of v, which are its low ones on a little-endian machine;
    // this relies on that order.
    std::memcpy(grey.data.data() + i * sample, &v, sample);
  }
  // True keeps an 8-bit result at one byte per pixel instead of spreading it to 24 bits.
  return quessel::RasterToBlock(grey, true);
}

void Quessel_SetMaxPixels(std::uint64_t pixels) { quessel::SetMaxPixelsImpl(pixels); }
std::uint64_t Quessel_GetMaxPixels() { return quessel::MaxPixels(); }

}  // extern "C"
