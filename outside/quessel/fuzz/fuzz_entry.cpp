#include "fuzz_entry.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exif.h"
#include "quessel/quessel.h"

namespace quessel::fuzz {
namespace {

// Reads every byte of the block so a wrong size shows up under the sanitizers.
volatile std::uint32_t g_sink;
void Touch(const void* block) {
  if (!block) return;
  const std::size_t size = Quessel_BlockSize(block);
  const auto* p = static_cast<const std::uint8_t*>(block);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += p[i];
  g_sink = sum;
}

}  // namespace

void FuzzReaders(const std::uint8_t* data, std::size_t size) {
  static const bool limited = [] {
    Quessel_SetMaxPixels(std::uint64_t{1} << 22);  // keeps fuzzing runs inside memory limits
    return true;
  }();
  (void)limited;
  for (int variant = 0; variant < 3; ++variant) {
    QuesselOptions o{};
    o.blobSize = 1;
    o.preview = variant == 1;
    o.keepMono = variant != 2;
    if (variant == 2) o.formatId = kQuesselJpeg;  // JPEG from memory whatever the bytes say
    void* image = Quessel_OpenMemory(data, size, &o);
    Touch(image);
    if (image) {
      Touch(quessel_checkgreyscale(image) ? image : nullptr);
      Quessel_Free(image);
    } else if (o.errorText[0] == 0) {
      __builtin_trap();  // a refused file always says why
    }
    if (o.blob) {
      std::uint32_t sum = 0;
      for (std::uint32_t i = 0; i < o.blobSize; ++i) sum += static_cast<const std::uint8_t*>(o.blob)[i];
      g_sink = sum;
      Quessel_Free(o.blob);
    }
  }
  // Into a block of the caller's, left uninitialised: every byte read back must have been
  // written (MSan would tell; ASan sees the size), and the block is freed whatever happened.
  struct Caller {
    void* block = nullptr;
    std::size_t bytes = 0;
  } caller;
  const auto allocate = [](std::size_t bytes, void* context) -> void* {
    auto* c = static_cast<Caller*>(context);
    if (c->block) __builtin_trap();  // asked once
    c->bytes = bytes;
    c->block = std::malloc(bytes);
    return c->block;
  };
  QuesselOptions o{};
  o.keepMono = 0;
  void* image = Quessel_OpenMemoryTo(data, size, &o, allocate, &caller);
  if (image) {
    if (image != caller.block) __builtin_trap();
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < caller.bytes; ++i) sum += static_cast<const std::uint8_t*>(image)[i];
    g_sink = sum;
  } else if (o.errorText[0] == 0) {
    __builtin_trap();
  }
  std::free(caller.block);
  // A BMP file opened by name is read from the file itself, where its bytes are needed.
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    const int fd = ::memfd_create("fuzz.bmp", MFD_CLOEXEC);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = ::write(fd, data + written, size - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    if (written == size) {
      const std::string path = "/proc/self/fd/" + std::to_string(fd);
      for (const std::uint8_t keepMono : {0, 1}) {
        QuesselOptions f{};
        f.keepMono = keepMono;
        void* fromFile = Quessel_Open(path.c_str(), &f);
        Touch(fromFile);
        if (!fromFile && f.errorText[0] == 0) __builtin_trap();
        // The same picture as from the bytes in memory, or the same refusal.
        QuesselOptions m{};
        m.keepMono = keepMono;
        void* fromMemory = Quessel_OpenMemory(data, size, &m);
        if ((fromFile == nullptr) != (fromMemory == nullptr)) __builtin_trap();
        if (fromFile && (Quessel_BlockSize(fromFile) != Quessel_BlockSize(fromMemory) ||
                         std::memcmp(fromFile, fromMemory, Quessel_BlockSize(fromFile)) != 0)) {
          __builtin_trap();
        }
        Quessel_Free(fromFile);
        Quessel_Free(fromMemory);
      }
    }
    ::close(fd);
  }
}

void FuzzExif(const std::uint8_t* data, std::size_t size) {
  const auto fields = ParseExifSegment(data, size);
  if (!fields) return;
  // Into the record (texts cut to their size), written and read again: after one such
  // trip the facts must come back unchanged.
  const auto trip = [](const ExifFields& f, QuesselOptions& o) {
    ExifFieldsToOptions(f, o);
    const std::vector<std::uint8_t> segment = BuildExifSegment(ExifFieldsFromOptions(o, f.imageUniqueId));
    if (segment.empty()) return ExifFields{};
    const auto again = ParseExifSegment(segment.data(), segment.size());
    if (!again) __builtin_trap();
    return *again;
  };
  QuesselOptions o1{}, o2{}, o3{};
  const ExifFields second = trip(*fields, o1);
  const ExifFields third = trip(second, o2);
  trip(third, o3);
  if (std::memcmp(&o2, &o3, sizeof o2) != 0) __builtin_trap();
}

}  // namespace quessel::fuzz
