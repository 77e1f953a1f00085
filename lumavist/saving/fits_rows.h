// FITS sample planes as packed image rows: the red, green and blue planes (or one grey plane
// standing for all three) interleaved into blue, green, red pixels, sixteen bytes of each
// plane a step; and the reader's path for samples the library would hand over unchanged but
// for their byte order, read from the file in bands of rows straight into the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavist::saving {

// Grey rows are widened 64 bytes of samples a step where the processor can (AVX-512 VBMI), else
// sixteen. Tests turn the wide steps off to check the narrow ones on such a processor too.
bool WideRowStepsOffered();
void AllowWideRowSteps(bool allowed);

// One row of `pixels` pixels of `sampleBytes` (1, or 2 in native order) per sample.
void PlanesToBgr(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                 std::size_t sampleBytes, std::size_t pixels, std::uint8_t* out);

// The inverse, for the writer: channel `channel` (0 blue, 1 green, 2 red) of one row of
// `pixels` blue, green, red pixels of `sampleBytes` (1 or 2) per sample, as one plane's row.
void BgrToPlane(const std::uint8_t* bgr, std::size_t sampleBytes, std::size_t channel, std::size_t pixels,
                std::uint8_t* out);

// How the reader stores the picture's rows: through the caches, or streamed past them to
// memory. A picture larger than the caches has left them before anyone reads it, and a
// streamed store spares the read of each line a cached store makes first: widening grey
// to three samples, a third of the memory traffic.
enum class RowStores { Cached, Streamed };

// Pictures of more bytes than this are stored streamed.
inline constexpr std::size_t kStreamedPictureBytes = std::size_t{8} << 20;

// Where an image's samples lie in its file: `planes` planes (1 grey, or red, green, blue) of
// `height` rows of `width` samples, the top row first, from byte `dataStart` on. One-byte
// samples are taken as they are; two-byte samples are big-endian with the unsigned offset
// (BZERO 32768), which the reader undoes as the library does.
struct FitsSampleLayout {
  std::uint64_t dataStart = 0;
  std::size_t width = 0, height = 0, planes = 1, sampleBytes = 1;
};

// The picture's rows in bands of a few hundred kilobytes of samples, each read from the file
// (pread: the descriptor's offset is left alone) and stored by itself, so that several threads
// can share them. No bands when the layout is not one the reader takes or a row does not fit
// in `stride`.
class FitsBandReader {
 public:
  FitsBandReader(int fd, const FitsSampleLayout& layout, std::uint8_t* pixels, std::size_t stride, RowStores stores);
  std::size_t Bands() const { return bands_; }
  // Band `band`'s rows; safe on several threads at once for different bands. Streamed rows
  // are fenced before it returns. False when a read fails or the file ends early.
  bool Read(std::size_t band) const;

 private:
  int fd_;
  FitsSampleLayout layout_;
  std::uint8_t* pixels_;
  std::size_t stride_;
  RowStores stores_;
  std::size_t rowBytes_ = 0, bandRows_ = 0, bands_ = 0;
};

// Reads the samples from the descriptor (pread: its offset is left alone) into the bottom-up
// rows of a 24- or 48-bit picture, `stride` bytes apart, bands of rows shared among up to
// `threads` threads. Bytes between rows (the padding) are left alone by cached stores and
// zeroed by streamed ones. Streamed rows are fenced before the call returns. False when a read
// fails, the file ends before the last sample, or a row does not fit in `stride`.
bool ReadFitsPlanesToBgr(int fd, const FitsSampleLayout& layout, std::uint8_t* pixels, std::size_t stride,
                         unsigned threads, RowStores stores = RowStores::Cached);

}  // namespace lumavist::saving
