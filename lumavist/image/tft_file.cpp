#include "image/tft_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image/bz2_stream.h"
#include "image/private_temp.h"
#include "platform/regular_file.h"
#include "quessel/quessel.h"

namespace lumavist::image {
namespace {

constexpr char kFailedToRead[] = "Failed to read file";
constexpr char kInvalidFileSize[] = "Invalid file size";
constexpr char kLowMemory[] = "Low memory";
constexpr char kBitCountNotSupported[] = "BitCount not supported";
constexpr char kBadInfoHeader[] = "Bad BITMAPINFOHEADER";
constexpr char kBadSyntax[] = "Bad syntax";
constexpr char kTooLarge[] = "The picture is larger than this program opens.";

std::string ErrorCodeText(int code) { return "Error code: " + std::to_string(code); }
// A folder or a pipe named like a picture is said so; other open errors by their code.
std::string OpenFailureText(int error) {
  return error == EISDIR || error == EINVAL ? platform::RegularFileErrorText(error) : ErrorCodeText(error);
}

TftReadResult Failure(TftKind kind, std::string message) {
  TftReadResult r;
  r.kind = kind;
  r.message = std::move(message);
  return r;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `size` bytes; the count read, or -1 with errno on a read error.
ssize_t ReadFull(int fd, void* out, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

struct FdSource {
  int fd;
  bool ReadExactly(void* out, std::size_t size) { return ReadFull(fd, out, size) == static_cast<ssize_t>(size); }
};

// The rest of the file from its position, when it is not longer than the blob limit.
std::vector<std::uint8_t> RestOfFile(int fd) {
  std::vector<std::uint8_t> rest;
  struct stat st {};
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0 || fstat(fd, &st) != 0 || st.st_size <= at || st.st_size - at > kMaxTftBlobBytes) return rest;
  rest.resize(static_cast<std::size_t>(st.st_size - at));
  const ssize_t n = ReadFull(fd, rest.data(), rest.size());
  rest.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return rest;
}

// The header checks shared by kinds 0 and 1, in their order; empty when the header passes.
const char* CheckInfoHeader(const BitmapInfoHeader& info, std::uint32_t sizeField) {
  if (info.biSize != kInfoHeaderSize || info.biPlanes != 1 || info.biCompression != kBiRgb) return kBadInfoHeader;
  if (info.biBitCount != 1 && info.biBitCount != 4 && info.biBitCount != 8 && info.biBitCount != 24) {
    return kBitCountNotSupported;
  }
  // The compressed kind unpacks far more than its file holds: the picture size limit of every
  // other reader holds here too, before anything is allocated.
  const std::uint64_t height = info.biHeight < 0 ? 0 - static_cast<std::uint64_t>(std::int64_t{info.biHeight})
                                                 : static_cast<std::uint64_t>(info.biHeight);
  if (info.biWidth > 0 && std::uint64_t(info.biWidth) * height > Quessel_GetMaxPixels()) return kTooLarge;
  // The full palette is always counted, so a short palette gives a size that does not match.
  if (!PixelAreaBytes(info) || BmpDataBytes(info) + 54 != sizeField) return kInvalidFileSize;
  return nullptr;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::vector<std::uint8_t> Le32(std::uint32_t v) {
  std::vector<std::uint8_t> out(4);
  Put32(out, 0, v);
  return out;
}

bool WriteAll(std::FILE* file, const void* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// The JPEG encoding of the image through the image-file library, by way of a private
// temporary file (the library writes files only).
bool EncodeJpeg(const PackedDib& image, std::uint32_t quality, std::vector<std::uint8_t>& out, std::string& error) {
  std::optional<TempFile> temp = TempFile::Create("tftjpeg", ".jpg");
  if (!temp) {
    error = "No temporary file for the JPEG data";
    return false;
  }
  QuesselOptions options{};
  options.formatId = kQuesselJpeg;
  options.optionWord = std::clamp<std::uint32_t>(quality, 1, 100);
  if (Quessel_Save(temp->path().c_str(), image.data(), &options) == 0) {
    std::string text;
    for (const char16_t* c = options.errorText; *c; ++c) text += *c < 0x80 ? static_cast<char>(*c) : '?';
    error = text.empty() ? "The JPEG data could not be made" : text;
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(temp->path().c_str(), "rb"));
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  out.clear();
  std::uint8_t chunk[kJpegCopyChunk];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, in.get());
    out.insert(out.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  if (std::ferror(in.get()) || out.empty() || out.size() > 0xFFFFFFFFu) {
    error = "The JPEG data could not be read back";
    return false;
  }
  return true;
}

}  // namespace

TftReadResult ReadTftFile(const std::filesystem::path& path, const ImageFileOpener& open) {
  TftKind kind = TftKind::Bitmap;
  {
    int openError = 0;
    Fd fd(platform::OpenRegularFile(path, openError));
    if (fd.get() < 0) return Failure(kind, OpenFailureText(openError));
    // Other writers are kept out for the read (advisory, like every lock the program takes).
    if (flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return Failure(kind, ErrorCodeText(errno));
    std::uint8_t head[kFileHeaderSize];
    const ssize_t got = ReadFull(fd.get(), head, sizeof head);
    if (got < 0) return Failure(kind, ErrorCodeText(errno));
    if (got < static_cast<ssize_t>(sizeof head)) return Failure(kind, kFailedToRead);
    const BitmapFileHeader file = ParseFileHeader(head);
    if (ClassifyFileHeader(head, sizeof head) == DibFileKind::PlainBmp) {
      BitmapInfoHeader info;
      const ssize_t n = ReadFull(fd.get(), &info, sizeof info);
      if (n < 0) return Failure(kind, ErrorCodeText(errno));
      if (n < static_cast<ssize_t>(sizeof info)) return Failure(kind, kFailedToRead);
      if (const char* bad = CheckInfoHeader(info, file.bfSize)) return Failure(kind, bad);
      // A file shorter than its header says fails without a large allocation first.
      struct stat st {};
      if (fstat(fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < file.bfSize) {
        return Failure(kind, kFailedToRead);
      }
      TftReadResult r;
      r.kind = kind;
      FdSource source{fd.get()};
      bool lowMemory = false;
      r.image = ReadIntoNewBlock(source, kInfoHeaderSize, BmpDataBytes(info), &lowMemory);
      if (!r.image) return Failure(kind, lowMemory ? kLowMemory : kFailedToRead);
      BitmapInfoHeader h = info;
      h.biSizeImage = static_cast<std::uint32_t>(*PixelAreaBytes(info));
      r.image.SetHeader(h);
      r.blob = RestOfFile(fd.get());
      r.ok = true;
      return r;
    }
    // The 10 bytes "pjpjpjpjpj" then the JPEG length.
    if (std::memcmp(head, "pjpjpjpjpj", 10) == 0) {
      kind = TftKind::Jpeg;
      // The JPEG is read through the handle already open (and locked), at its position.
      const int copy = ::dup(fd.get());
      std::unique_ptr<std::FILE, FileCloser> stream(copy >= 0 ? ::fdopen(copy, "rb") : nullptr);
      if (!stream) {
        const int error = errno;
        if (copy >= 0) ::close(copy);
        return Failure(kind, ErrorCodeText(error));
      }
      TftReadResult r;
      r.kind = kind;
      std::string why;
      r.image = LoadWrappedJpeg(stream.get(), file.bfOffBits, false, open, &why);
      if (!r.image) return Failure(kind, why);
      // The blob follows the JPEG.
      if (lseek(fd.get(), static_cast<off_t>(kFileHeaderSize) + file.bfOffBits, SEEK_SET) >= 0) {
        r.blob = RestOfFile(fd.get());
      }
      r.ok = true;
      return r;
    }
  }
  return ReadTftBz2File(path);
}

TftReadResult ReadTftBz2File(const std::filesystem::path& path) {
  const TftKind kind = TftKind::Compressed;
  int openError = 0;
  std::unique_ptr<std::FILE, FileCloser> file(platform::OpenRegularFileStream(path, openError));
  if (!file) return Failure(kind, OpenFailureText(openError));
  Bz2Stream stream(file.get());
  if (!stream.ok()) return Failure(kind, "");
  std::uint8_t head[kFileHeaderSize];
  if (!stream.ReadExactly(head, sizeof head)) return Failure(kind, kFailedToRead);
  if (ClassifyFileHeader(head, sizeof head) != DibFileKind::PlainBmp) return Failure(kind, kBadSyntax);
  BitmapInfoHeader info;
  if (!stream.ReadExactly(&info, sizeof info)) return Failure(kind, kFailedToRead);
  if (const char* bad = CheckInfoHeader(info, ParseFileHeader(head).bfSize)) return Failure(kind, bad);
  TftReadResult r;
  r.kind = kind;
  bool lowMemory = false;
  r.image = ReadIntoNewBlock(stream, kInfoHeaderSize, BmpDataBytes(info), &lowMemory);
  if (!r.image) return Failure(kind, lowMemory ? kLowMemory : kFailedToRead);
  BitmapInfoHeader h = info;
  h.biSizeImage = static_cast<std::uint32_t>(*PixelAreaBytes(info));
  r.image.SetHeader(h);
  r.ok = true;
  // The blob is optional: any fault here leaves the image without measurements. A length
  // beyond the limit is taken as no blob rather than an allocation the file asks for.
  std::uint32_t n = 0;
  if (stream.ReadExactly(&n, sizeof n) && n != 0 && n <= kMaxTftBlobBytes) {
    PackedDib blob = ReadIntoNewBlock(stream, 0, n);
    if (blob) r.blob.assign(blob.data(), blob.data() + blob.size());
  }
  return r;
}

}  // namespace lumavist::image

namespace lumavist::image {

PackedDib TftBitmapImage(const PackedDib& image) {
  if (!IsValidPackedDib(image)) return {};
  const BitmapInfoHeader h = image.Header();
  if (h.biCompression != kBiRgb && h.biCompression != kBiBitfields) return {};
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24: return PackedDib::CopyOf(image.data(), image.size());
    case 32: return Dib32To24(image);
    default: break;
  }
  if (IsDeepColorDib(image)) return Dib48To24(&image);
  if (h.biBitCount >= 9 && h.biBitCount <= 16) return DibToGray8(&image);
  return {};
}

std::vector<std::uint8_t> TftBitmapPart(const PackedDib& image) {
  if (!IsValidPackedDib(image)) return {};
  BitmapInfoHeader h = image.Header();
  if (h.biCompression != kBiRgb || (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24))
    return {};
  const std::uint64_t data = BmpDataBytes(h);
  const std::uint32_t palette = PaletteBytes(h.biBitCount);
  if (data + 54 > 0xFFFFFFFFu) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(54 + data));
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<std::uint32_t>(54 + data));
  Put32(out, 10, 54 + palette);
  // The header as the reader checks it: size 40, one plane, no compression.
  h.biSize = kInfoHeaderSize;
  h.biPlanes = 1;
  h.biSizeImage = static_cast<std::uint32_t>(data - palette);
  std::memcpy(out.data() + kFileHeaderSize, &h, sizeof h);
  std::memcpy(out.data() + 54, image.data() + kInfoHeaderSize, static_cast<std::size_t>(data));
  return out;
}

bool WriteTftFile(const std::filesystem::path& path, const PackedDib& image, TftKind kind, std::uint32_t jpegQuality,
                  std::span<const std::uint8_t> blob, std::string& error) {
  const PackedDib stored = TftBitmapImage(image);
  if (!stored) {
    error = "This picture cannot be stored in a TFT file";
    return false;
  }
  std::vector<std::uint8_t> head;
  std::vector<std::uint8_t> jpeg;
  if (kind == TftKind::Jpeg) {
    if (!EncodeJpeg(stored, jpegQuality, jpeg, error)) return false;
    head.assign({'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j'});
    const std::vector<std::uint8_t> length = Le32(static_cast<std::uint32_t>(jpeg.size()));
    head.insert(head.end(), length.begin(), length.end());
  } else {
    head = TftBitmapPart(stored);
    if (head.empty()) {
      error = "This picture cannot be stored in a TFT file";
      return false;
    }
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = true;
  if (kind == TftKind::Compressed) {
    // One bzip2 stream: the bitmap part, the blob length and the blob.
    int status = BZ_OK;
    BZFILE* bz = BZ2_bzWriteOpen(&status, file.get(), 9, 0, 0);
    ok = bz && status == BZ_OK;
    const std::vector<std::uint8_t> length = Le32(static_cast<std::uint32_t>(blob.size()));
    const auto put = [&](const std::uint8_t* data, std::size_t size) {
      // The stream interface takes int lengths: large parts go in pieces.
      while (ok && size > 0) {
        const int n = static_cast<int>(std::min<std::size_t>(size, 1u << 30));
        BZ2_bzWrite(&status, bz, const_cast<std::uint8_t*>(data), n);
        ok = status == BZ_OK;
        data += n;
        size -= static_cast<std::size_t>(n);
      }
    };
    put(head.data(), head.size());
    put(length.data(), length.size());
    put(blob.data(), blob.size());
    if (bz) {
      BZ2_bzWriteClose(&status, bz, ok ? 0 : 1, nullptr, nullptr);
      ok = ok && status == BZ_OK;
    }
    if (!ok) error = "The compressed data could not be written";
  } else {
    ok = WriteAll(file.get(), head.data(), head.size()) && WriteAll(file.get(), jpeg.data(), jpeg.size()) &&
         WriteAll(file.get(), blob.data(), blob.size());
    if (!ok) error = std::strerror(errno);
  }
  if (std::fflush(file.get()) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (std::fclose(file.release()) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  return ok;
}

}  // namespace lumavist::image
