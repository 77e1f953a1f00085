/*
 * Decompresses a bzip2 stream from a C file into buffers of the caller's size, refilling a fixed
 * input buffer as bzlib uses it up. The file is borrowed and stays open.
 */
#include "image/bz2_stream.h"

namespace lumavist::image {

Bz2Stream::Bz2Stream(std::FILE* file) : file_(file) {
  // Records whether bzlib was initialised, because the destructor may end only a stream that was.
  ready_ = file_ && !std::ferror(file_) && BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
}

Bz2Stream::~Bz2Stream() {
  if (ready_) BZ2_bzDecompressEnd(&stream_);
}

std::size_t Bz2Stream::Read(void* out, std::size_t size) {
  if (!ready_ || failed_) return 0;
  stream_.next_out = static_cast<char*>(out);
  std::size_t done = 0;
  while (done < size && !ended_) {
    // bzlib counts in unsigned int; larger requests go in pieces.
    const std::size_t want = size - done < 0x40000000 ? size - done : 0x40000000;
    stream_.avail_out = static_cast<unsigned>(want);
    // Refilled only when empty: input left over from one call serves the next.
    if (stream_.avail_in == 0) {
      const std::size_t n = std::fread(input_, 1, kInputChunk, file_);
      if (n == 0) {
        // The file ended (or failed) before the stream did.
        failed_ = true;
        return done;
      }
      stream_.next_in = input_;
      stream_.avail_in = static_cast<unsigned>(n);
    }
    const int rc = BZ2_bzDecompress(&stream_);
    // Counted before the result is checked, since the last bytes arrive together with
    // BZ_STREAM_END.
    done += want - stream_.avail_out;
    if (rc == BZ_STREAM_END) {
      ended_ = true;
    } else if (rc != BZ_OK) {
      failed_ = true;
      return done;
    }
  }
  return done;
}

bool Bz2Stream::ReadExactly(void* out, std::size_t size) { return Read(out, size) == size; }

}  // namespace lumavist::image
