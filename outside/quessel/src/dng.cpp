// DNG through libtiff: a raw sensor block (one sample per pixel, a Bayer or mono code)
// becomes a CFA or single-plane linear raw image; an ordinary picture becomes linear raw
// grey or RGB. White level = the block's significant bits; rows are written top-down.
#include <array>
#include <cstring>

#include "raster.h"
#include "tiff_io.h"

namespace quessel {
namespace {

constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
constexpr std::uint32_t kMonoCode = FourCC('Y', 'Y', 'Y', 'Y');

// A Bayer code names, row-major, the 2 x 2 tile that starts the first row in memory.
// Its colours as DNG numbers them (0 red, 1 green, 2 blue); nullopt for other codes.
std::optional<std::array<std::uint8_t, 4>> TileOf(std::uint32_t code) {
  std::array<std::uint8_t, 4> tile{};
  for (int i = 0; i < 4; ++i) {
    switch (static_cast<char>(code >> (8 * i) & 0xFF)) {
      case 'R': tile[i] = 0; break;
      case 'G': tile[i] = 1; break;
      case 'B': tile[i] = 2; break;
      default: return std::nullopt;
    }
  }
  // One red and one blue on one diagonal, the greens on the other.
  const bool greensFirst = tile[0] == 1 && tile[3] == 1 && tile[1] + tile[2] == 2 && tile[1] != 1;
  const bool greensSecond = tile[1] == 1 && tile[2] == 1 && tile[0] + tile[3] == 2 && tile[0] != 1;
  if (!greensFirst && !greensSecond) return std::nullopt;
  return tile;
}

struct RawBlock {
  std::uint32_t width = 0, height = 0, bitCount = 0, code = 0;
  const std::uint8_t* rows = nullptr;  // bottom-up, no fill bytes
  std::size_t SampleBytes() const { return bitCount > 8 ? 2 : 1; }
};

// A raw block: 40-byte header whose compression is a Bayer or mono code, bit count 1 to 16.
std::optional<RawBlock> ViewRaw(const void* block) {
  if (!block) return std::nullopt;
  const auto* b = static_cast<const std::uint8_t*>(block);
  std::uint32_t size = 0, code = 0;
  std::int32_t width = 0, height = 0;
  std::uint16_t bits = 0;
  std::memcpy(&size, b, 4);
  std::memcpy(&width, b + 4, 4);
  std::memcpy(&height, b + 8, 4);
  std::memcpy(&bits, b + 14, 2);
  std::memcpy(&code, b + 16, 4);
  if (size != 40 || width <= 0 || height <= 0 || bits < 1 || bits > 16) return std::nullopt;
  if (code != kMonoCode && !TileOf(code)) return std::nullopt;
  RawBlock r;
  r.width = static_cast<std::uint32_t>(width);
  r.height = static_cast<std::uint32_t>(height);
  r.bitCount = bits;
  r.code = code;
  r.rows = b + 40;
  return r;
}

void SetCommonTags(TIFF* tif, std::uint32_t width, std::uint32_t height, std::uint16_t samples, std::uint16_t bits,
                   std::uint16_t photometric, const ExifFields& facts) {
  static const std::uint8_t kVersion[4] = {1, 4, 0, 0};
  static const std::uint8_t kBackward[4] = {1, 1, 0, 0};
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  TIFFSetField(tif, TIFFTAG_DNGVERSION, kVersion);
  TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, kBackward);
  // Required, and names the profile a reader picks: the camera model when there is one.
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, facts.model.empty() ? "Unknown camera" : facts.model.c_str());
}

// Colour readers need a camera-to-XYZ relation: the samples are taken as linear sRGB
// primaries under D65 (XYZ to linear sRGB).
void SetColourTags(TIFF* tif) {
  static const float kXyzToCamera[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                                        0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
  static const float kNeutral[3] = {1.0f, 1.0f, 1.0f};
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, kXyzToCamera);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, kNeutral);
}

}  // namespace

bool IsRawSensorBlock(const void* block) { return ViewRaw(block).has_value(); }

bool WriteDng(const void* block, const Extras& extras, OutputFile& out, Failure& failure) {
  const std::optional<RawBlock> raw = ViewRaw(block);
  std::optional<DibPicture> picture;
  if (!raw) {
    picture = DibPicture::Of(block, failure);
    if (!picture) return false;
  }
  TiffStream stream{nullptr, &out, 0, 0};
  TiffHandle h;
  h.tif = OpenTiffStream(stream, "wl");
  ExifFields facts;
  FactsDirectories where;
  if (extras.options) facts = ExifFieldsFromOptions(*extras.options, extras.options->imageId ? NewImageUniqueId() : "");
  if (!h.tif || !WriteFactsDirectories(h.tif, facts, where) || TIFFCreateDirectory(h.tif) != 0) {
    failure.text = "The DNG file could not be written.";
    return false;
  }
  if (raw) {
    const auto bits = static_cast<std::uint16_t>(raw->SampleBytes() * 8);
    const bool mono = raw->code == kMonoCode;
    SetCommonTags(h.tif, raw->width, raw->height, 1, bits, mono ? kPhotometricLinearRaw : kPhotometricCfa, facts);
    const std::uint32_t white = (1u << raw->bitCount) - 1;
    TIFFSetField(h.tif, TIFFTAG_WHITELEVEL, 1, &white);
    if (!mono) {
      std::array<std::uint8_t, 4> tile = *TileOf(raw->code);
      // The file starts with the last row in memory: an even height swaps the tile's rows.
      if (raw->height % 2 == 0) tile = {tile[2], tile[3], tile[0], tile[1]};
      static const std::uint16_t kDims[2] = {2, 2};
      static const std::uint8_t kPlanes[3] = {0, 1, 2};
      TIFFSetField(h.tif, TIFFTAG_CFAREPEATPATTERNDIM, kDims);
      TIFFSetField(h.tif, TIFFTAG_CFAPATTERN, 4, tile.data());
      TIFFSetField(h.tif, TIFFTAG_CFAPLANECOLOR, 3, kPlanes);
      TIFFSetField(h.tif, TIFFTAG_CFALAYOUT, 1);
      SetColourTags(h.tif);
    }
  } else {
    const auto samples = static_cast<std::uint16_t>(picture->Channels());
    SetCommonTags(h.tif, picture->Width(), picture->Height(), samples, static_cast<std::uint16_t>(picture->Bits()),
                  kPhotometricLinearRaw, facts);
    const std::uint32_t white = picture->Bits() == 16 ? 65535u : 255u;
    const std::uint32_t whites[3] = {white, white, white};
    TIFFSetField(h.tif, TIFFTAG_WHITELEVEL, static_cast<std::uint32_t>(samples), whites);
    if (samples == 3) SetColourTags(h.tif);
  }
  SetImageFacts(h.tif, facts, where);
  const std::size_t rowBytes = raw ? std::size_t{raw->width} * raw->SampleBytes() : picture->RowBytes();
  const std::uint32_t height = raw ? raw->height : picture->Height();
  const auto row = [&](std::uint32_t y, std::uint8_t* scratch) {
    return raw ? raw->rows + std::size_t{height - 1 - y} * rowBytes : picture->RasterRow(y, scratch);
  };
  if (!WriteRowsAndFinish(h, rowBytes, height, row, out, where, facts)) {
    failure.text = "The DNG file could not be written.";
    return false;
  }
  return true;
}

}  // namespace quessel
