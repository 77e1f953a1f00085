// TIFF through libtiff, on memory streams. Grey and RGB of 8 or 16 bits are read
// sample for sample; every other kind libtiff knows goes through its RGBA reader. The
// measurement blob is kept in a private tag, the capture facts in the text tags and the
// Exif and GPS directories.
#include <algorithm>
#include <cstring>

#include <tiffio.h>

#include "raster.h"
#include "tiff_io.h"

namespace quessel {
namespace {

// Lets libtiff render the whole picture into one 32-bit word per pixel, top row first, then keeps
// red, green and blue and drops alpha. The raster is allocated first because that applies the
// pixel limit before the word buffer is sized. The last argument 0 lets libtiff go on past
// decoding errors instead of stopping at the first.
bool ReadThroughRgba(TIFF* tif, std::uint32_t w, std::uint32_t h, Raster& r, Failure& failure) {
  if (!AllocateRaster(r, w, h, 3, 8, failure)) return false;
  std::vector<std::uint32_t> rgba;
  rgba.resize(std::size_t{w} * h);
  if (!TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
    failure.text = "The TIFF file is damaged.";
    return false;
  }
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    r.data[i * 3] = static_cast<std::uint8_t>(TIFFGetR(rgba[i]));
    r.data[i * 3 + 1] = static_cast<std::uint8_t>(TIFFGetG(rgba[i]));
    r.data[i * 3 + 2] = static_cast<std::uint8_t>(TIFFGetB(rgba[i]));
  }
  return true;
}

}  // namespace

// Takes one of two ways: plain grey and RGB rows go straight into a block from to.maker, which
// ends up in out.block, and other kinds fill out.raster through ReadThroughRgba. The block is
// handed over before its rows are read, so a false return can still leave one in out.block; it is
// not freed here.
bool ReadTiff(const std::uint8_t* bytes, std::size_t size, bool wantBlob, const Destination& to, Loaded& out,
              Failure& failure) {
  failure.text = "The TIFF file is damaged or of a kind this program does not read.";
  // Declared before the handle and so destroyed after it: libtiff keeps the stream's address while
  // the file is open.
  TiffStream stream{bytes, nullptr, size, 0};
  TiffHandle h;
  h.tif = OpenTiffStream(stream, "r");
  if (!h.tif) return false;
  std::uint32_t w = 0, ht = 0;
  std::uint16_t spp = 1, bps = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  if (!TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &ht)) return false;
  TIFFGetFieldDefaulted(h.tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(h.tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(h.tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(h.tif, TIFFTAG_SAMPLEFORMAT, &format);
  // This tag has no default. When it is missing the value stays 0, min-is-white, which none of the
  // plain kinds below accept.
  TIFFGetField(h.tif, TIFFTAG_PHOTOMETRIC, &photometric);
  // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
  if (w == 0 || ht == 0 || std::uint64_t{w} * ht > MaxPixels()) {
    failure.text = "The picture is empty or larger than this program opens.";
    return false;
  }
  Raster& r = out.raster;
  // Two-sample grey and four-sample RGB count as plain because the surplus sample can be skipped.
  // Tiles, separate planes and other sample formats take the RGBA way, which yields 8 bits a
  // sample.
  const bool plain = (bps == 8 || bps == 16) && planar == PLANARCONFIG_CONTIG && format == SAMPLEFORMAT_UINT &&
                     !TIFFIsTiled(h.tif) &&
                     ((photometric == PHOTOMETRIC_MINISBLACK && (spp == 1 || spp == 2)) ||
                      (photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4)) ||
                      (photometric == kPhotometricLinearRaw && (spp == 1 || spp == 3)));
  PackedTarget t;
  if (plain) {
    const std::uint32_t channels = spp >= 3 ? 3 : 1;
    const tsize_t scan = TIFFScanlineSize(h.tif);
    const std::size_t sampleBytes = bps / 8;
    // Each read puts a full scanline into a block row or into `line`, so libtiff's size must
    // match: 100 RGB pixels of 16 bits give 100 x 3 x 2 = 600 bytes.
    if (scan <= 0 || static_cast<std::uint64_t>(scan) != std::uint64_t{w} * spp * sampleBytes) return false;
    if (!StartPackedTarget(to.maker, w, ht, channels, bps, to.keepMono, t, failure)) return false;
    out.block = t.block;
    // Rows whose samples are the block's (bar the order of red and blue) are read into the
    // block itself; others go through one line.
    const bool inPlace = spp == channels && !(channels == 1 && t.bitCount == 24);
    std::vector<std::uint8_t> line(inPlace ? 0 : static_cast<std::size_t>(scan));
    for (std::uint32_t y = 0; y < ht; ++y) {
      std::uint8_t* dst = t.RowFromTop(y);
      std::uint8_t* into = inPlace ? dst : line.data();
      // Rows are asked for from the top down, the order in which compressed strips decode.
      if (TIFFReadScanline(h.tif, into, y, 0) < 0) return false;
      if (t.bitCount == 24 && channels == 1) {
        for (std::uint32_t x = 0; x < w; ++x) dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = line[x * spp];
      } else if (t.bitCount == 8 || t.bitCount == 16) {
        if (!inPlace) {  // drop the extra sample
          for (std::uint32_t x = 0; x < w; ++x) std::memcpy(dst + x * sampleBytes, line.data() + x * spp * sampleBytes, sampleBytes);
        }
      } else if (t.bitCount == 24) {
        if (inPlace) {
          SwapBlueRed24(dst, dst, w);
        } else {
          for (std::uint32_t x = 0; x < w; ++x) {
            dst[x * 3] = line[x * spp + 2];
            dst[x * 3 + 1] = line[x * spp + 1];
            dst[x * 3 + 2] = line[x * spp];
          }
        }
      } else {  // 48: blue, green, red 16-bit samples
        const std::uint8_t* src = inPlace ? dst : line.data();
        const std::size_t step = std::size_t{spp} * 2;
        // When src is dst, writing blue first would destroy red before it is read, so the pixel is
        // assembled in px.
        for (std::uint32_t x = 0; x < w; ++x) {
          std::uint8_t px[6];
          std::memcpy(px, src + x * step + 4, 2);
          std::memcpy(px + 2, src + x * step + 2, 2);
          std::memcpy(px + 4, src + x * step, 2);
          std::memcpy(dst + x * 6, px, 6);
        }
      }
    }
  } else {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(h.tif, message)) {
      failure.text = std::string("The TIFF file cannot be read: ") + message;
      return false;
    }
    if (!ReadThroughRgba(h.tif, w, ht, r, failure)) return false;
  }
  float xRes = 0, yRes = 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(h.tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if ((unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) && TIFFGetField(h.tif, TIFFTAG_XRESOLUTION, &xRes) &&
      TIFFGetField(h.tif, TIFFTAG_YRESOLUTION, &yRes)) {
    // 118.11 dots per centimetre x 2.54 give 300 per inch after rounding.
    const double perInch = unit == RESUNIT_INCH ? 1.0 : kCentimetresPerInch;
    const std::int32_t dpiX = ResolutionToDpi(xRes, perInch), dpiY = ResolutionToDpi(yRes, perInch);
    if (t.block) t.SetDpi(dpiX, dpiY);
    r.dpiX = dpiX;
    r.dpiY = dpiY;
  }
  if (wantBlob) {
    std::uint32_t count = 0;
    void* data = nullptr;
    // The data belongs to libtiff, so it is copied while the image directory is still current.
    if (TIFFGetField(h.tif, kBlobTag, &count, &data) && data && count) {
      const auto* p = static_cast<const std::uint8_t*>(data);
      out.blob.assign(p, p + count);
    }
  }
  out.exif = ReadImageFacts(h.tif);  // last: it leaves the image directory
  failure.text.clear();
  return true;
}

bool WriteTiff(const DibPicture& picture, int compression, const Extras& extras, OutputFile& out, Failure& failure) {
  TiffStream stream{nullptr, &out, 0, 0};
  TiffHandle h;
  // The "l" forces little-endian output, which PutExactExposure needs to find and patch the
  // exposure time.
  h.tif = OpenTiffStream(stream, "wl");
  if (!h.tif) {
    failure.text = "The TIFF file could not be started.";
    return false;
  }
  // The facts' directories go first, so the image directory can point at them.
  ExifFields facts;
  FactsDirectories where;
  if (extras.options) facts = ExifFieldsFromOptions(*extras.options, extras.options->imageId ? NewImageUniqueId() : "");
  // TIFFCreateDirectory returns 0 on success. It starts a fresh image directory, so the tags below
  // do not land in a facts directory.
  if (!WriteFactsDirectories(h.tif, facts, where) || TIFFCreateDirectory(h.tif) != 0) {
    failure.text = "The TIFF file could not be written.";
    return false;
  }
  const std::uint32_t channels = picture.Channels();
  TIFFSetField(h.tif, TIFFTAG_IMAGEWIDTH, picture.Width());
  TIFFSetField(h.tif, TIFFTAG_IMAGELENGTH, picture.Height());
  TIFFSetField(h.tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(channels));
  TIFFSetField(h.tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(picture.Bits()));
  TIFFSetField(h.tif, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(h.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(h.tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(h.tif, TIFFTAG_COMPRESSION, compression);
  // Differences to the left neighbour are mostly small and repeat: LZW and Deflate keep
  // a camera picture in roughly half the bytes they need for the samples themselves.
  if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) {
    // Has to follow the compression tag: libtiff knows the predictor only once a codec that uses
    // it is set.
    TIFFSetField(h.tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
  // libtiff derives the strip height from the row size, so width, samples and bits must be set by
  // now. WriteRowsAndFinish reads the value back.
  TIFFSetField(h.tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(h.tif, 0));
  if (picture.DpiX() > 0 && picture.DpiY() > 0) {
    TIFFSetField(h.tif, TIFFTAG_XRESOLUTION, static_cast<float>(picture.DpiX()));
    TIFFSetField(h.tif, TIFFTAG_YRESOLUTION, static_cast<float>(picture.DpiY()));
    TIFFSetField(h.tif, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(RESUNIT_INCH));
  }
  SetImageFacts(h.tif, facts, where);
  if (extras.blob && extras.blobSize) {
    TIFFSetField(h.tif, kBlobTag, static_cast<std::uint32_t>(extras.blobSize), extras.blob);
  }
  const auto row = [&picture](std::uint32_t y, std::uint8_t* scratch) { return picture.RasterRow(y, scratch); };
  // Takes the handle itself because it closes the file and clears h.tif; no tag can be set after
  // this call.
  if (!WriteRowsAndFinish(h, picture.RowBytes(), picture.Height(), row, out, where, facts)) {
    failure.text = "The TIFF file could not be written.";
    return false;
  }
  return true;
}

}  // namespace quessel
