// Makes a splash picture file from a BMP (16, 24 or 32 bits per pixel, uncompressed).
//   splash_pack PICTURE.bmp OUTPUT.dis
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "edition_keys.h"
#include "splash_picture.h"

// Exits with 2 for wrong usage and 1 for a failure; the output is opened last, so a refused
// picture does not truncate an earlier file.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PICTURE.bmp OUTPUT.dis\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::array<std::uint8_t, lumavist::shell::kSplashHeaderSize> header{};
  // The encoder takes its header bytes from the caller, so they must be filled before
  // EncodeSplashFile runs.
  if (!edition_tools::SystemRandom(header)) {
    std::fprintf(stderr, "splash_pack: no random source\n");
    return 1;
  }
  const auto file = lumavist::shell::EncodeSplashFile(bmp, header);
  // Decoding the result straight away catches a file the reader would refuse.
  if (!file || !lumavist::shell::DecodeSplashFile(*file)) {
    std::fprintf(stderr,
                 "splash_pack: %s is not a usable BMP (uncompressed, 16/24/32 bits per pixel, sizes consistent)\n",
                 argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
  if (!out.flush()) {
    std::fprintf(stderr, "splash_pack: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %zu bytes\n", argv[2], file->size());
  return 0;
}
