/*
 * Loads BMP pictures stored plain, bzip2-compressed or as a wrapped JPEG. LoadDibFile reads the
 * first 14 bytes and chooses the reader by them; what matches neither known header is tried as
 * bzip2 from the start of the file. The plain and compressed readers share the header checks and
 * the body reader, which works on either kind of source. The JPEG reader goes through a temporary
 * file, because the library opens paths.
 */
#include "image/dib_files.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "image/bz2_stream.h"
#include "image/private_temp.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"

namespace lumavist::image {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Bytes from the current position to the end of the file; nullopt when unknown.
std::optional<std::uint64_t> RemainingBytes(std::FILE* file) {
  struct stat st {};
  const long at = std::ftell(file);
  // Only a regular file has a size that tells how much is left to read.
  if (at < 0 || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_size > at ? static_cast<std::uint64_t>(st.st_size - at) : 0;
}

// A source over a plain file for ReadIntoNewBlock.
struct FileSource {
  std::FILE* file;
  bool ReadExactly(void* out, std::size_t size) { return std::fread(out, 1, size, file) == size; }
};

// Palette and rows after an info header, from `source`, into a block behind a copy of the header.
template <class Source>
PackedDib ReadBmpBody(Source& source, const BitmapInfoHeader& info) {
  // The prefix leaves room for the info header, which SetHeader fills in once palette and rows
  // have arrived.
  PackedDib image = ReadIntoNewBlock(source, kInfoHeaderSize, BmpDataBytes(info));
  if (!image) return {};
  BitmapInfoHeader h = info;
  // The image size is computed afresh, not taken from the file. The area has a value because
  // callers check the header with IsReadableBmpInfo first.
  h.biSizeImage = static_cast<std::uint32_t>(*PixelAreaBytes(info));
  image.SetHeader(h);
  return image;
}

bool IsPlainBmpHeader(const BitmapFileHeader& f) {
  return f.bfType == kBmType && f.bfReserved1 == 0 && f.bfReserved2 == 0;
}

}  // namespace

BitmapFileHeader ParseFileHeader(const std::uint8_t (&b)[kFileHeaderSize]) {
  BitmapFileHeader f;
  // Copied field by field because the struct is padded: bfSize is at byte 2 in the file but at
  // offset 4 in memory.
  std::memcpy(&f.bfType, b, 2);
  std::memcpy(&f.bfSize, b + 2, 4);
  std::memcpy(&f.bfReserved1, b + 6, 2);
  std::memcpy(&f.bfReserved2, b + 8, 2);
  std::memcpy(&f.bfOffBits, b + 10, 4);
  return f;
}

DibFileKind ClassifyFileHeader(const std::uint8_t* bytes, std::size_t size) {
  if (size < kFileHeaderSize) return DibFileKind::TooShort;
  std::uint8_t b[kFileHeaderSize];
  std::memcpy(b, bytes, kFileHeaderSize);
  const BitmapFileHeader f = ParseFileHeader(b);
  if (IsPlainBmpHeader(f)) return DibFileKind::PlainBmp;
  // All four fields must match, which covers the first ten bytes; the remaining four, bfOffBits,
  // carry the payload length.
  if (f.bfType == kWrappedJpegWord && f.bfReserved1 == kWrappedJpegWord && f.bfReserved2 == kWrappedJpegWord &&
      f.bfSize == kWrappedJpegSize) {
    return DibFileKind::WrappedJpeg;
  }
  return DibFileKind::Other;
}

bool IsReadableBmpInfo(const BitmapInfoHeader& h) {
  if (h.biSize != kInfoHeaderSize || h.biPlanes != 1 || h.biCompression != kBiRgb) return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24) return false;
  // This last check is what lets ReadBmpBody use the pixel area without testing it.
  return PixelAreaBytes(h).has_value();
}

std::uint64_t BmpDataBytes(const BitmapInfoHeader& h) {
  const auto area = PixelAreaBytes(h);
  return PaletteBytes(h.biBitCount) + (area ? *area : 0);
}

PackedDib LoadDibFile(const std::filesystem::path& path, const ImageFileOpener& open) {
  int openError = 0;  // a folder or a pipe named like a picture is no picture
  UniqueFile file(platform::OpenRegularFileStream(path, openError));
  if (!file) return {};
  std::uint8_t head[kFileHeaderSize];
  const std::size_t got = std::fread(head, 1, kFileHeaderSize, file.get());
  switch (ClassifyFileHeader(head, got)) {
    case DibFileKind::TooShort:
      return {};
    case DibFileKind::PlainBmp: {
      BitmapInfoHeader info;
      if (std::fread(&info, 1, sizeof info, file.get()) != sizeof info || !IsReadableBmpInfo(info)) return {};
      // bfOffBits is not used: palette and rows follow the info header directly. The
      // file must hold them before anything is allocated for them.
      const auto remaining = RemainingBytes(file.get());
      // A file whose remaining length is unknown is refused too.
      if (!remaining || *remaining < BmpDataBytes(info)) return {};
      FileSource source{file.get()};
      return ReadBmpBody(source, info);
    }
    case DibFileKind::WrappedJpeg:
      // The 14 header bytes have been read, so the file already stands at the payload.
      return LoadWrappedJpeg(file.get(), ParseFileHeader(head).bfOffBits, true, open);
    case DibFileKind::Other:
      break;
  }
  // The bytes read for classification belong to the compressed stream, so it has to start over.
  std::rewind(file.get());
  return LoadBz2DibFile(file.get());
}

PackedDib LoadBz2DibFile(std::FILE* file) {
  Bz2Stream stream(file);
  // This tells only that the decompressor was set up; data that is not bzip2 shows up in the first
  // read below.
  if (!stream.ok()) return {};
  std::uint8_t head[kFileHeaderSize];
  BitmapInfoHeader info;
  if (!stream.ReadExactly(head, sizeof head) || !IsPlainBmpHeader(ParseFileHeader(head))) return {};
  if (!stream.ReadExactly(&info, sizeof info) || !IsReadableBmpInfo(info)) return {};
  return ReadBmpBody(stream, info);
}

PackedDib LoadWrappedJpeg(std::FILE* file, std::uint32_t length, bool preview, const ImageFileOpener& open,
                          std::string* error) {
  // Sets the reason when the caller wants one and returns the null image, so each failure is a
  // single return.
  const auto fail = [error](const char* why) {
    if (error) *error = why;
    return PackedDib{};
  };
  if (!file || !open) return fail("The JPEG data cannot be read.");
  if (length == 0) return fail("The file holds no JPEG data.");
  auto temp = TempFile::Create("tmplv", ".jpg");
  if (!temp) return fail("No temporary file for the JPEG data could be made.");
  std::uint8_t chunk[kJpegCopyChunk];
  // Copies exactly `length` bytes: 10,000 go as 4096, 4096 and 1808. Data behind the payload is
  // not read.
  for (std::uint32_t left = length; left > 0;) {
    const std::size_t want = left < kJpegCopyChunk ? left : kJpegCopyChunk;
    // A short read is either a read error or the end of the file, and ferror tells which.
    if (std::fread(chunk, 1, want, file) != want) {
      return fail(std::ferror(file) ? "The JPEG data cannot be read." : "The file is truncated: its JPEG data ends early.");
    }
    if (!temp->WriteAll(chunk, want)) return fail("No temporary file for the JPEG data could be written.");
    left -= static_cast<std::uint32_t>(want);
  }
  QuesselOptions options;
  options.preview = preview ? 1 : 0;
  // The temporary file must exist until the library has opened it, so `temp` lives to the end of
  // the function.
  PackedDib library = open(temp->path(), options);
  if (!library) {
    if (error) {
      *error = platform::Utf16ToUtf8(platform::FieldText(options.errorText));
      // The library may fail without giving a reason, and the caller still gets a text.
      if (error->empty()) *error = "The JPEG data cannot be read.";
    }
    return {};
  }
  PackedDib copy = CopyLibraryImage(library.data(), library.size());
  if (!copy) return fail("Not enough memory for the picture.");
  return copy;
}

}  // namespace lumavist::image
