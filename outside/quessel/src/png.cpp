// PNG through libpng. The measurement blob is a private ancillary chunk "qsMb"; the
// metadata texts are tEXt chunks.
#include <csetjmp>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "raster.h"

namespace quessel {
namespace {

// In PNG the case of each letter is a flag: the small q lets readers skip the chunk, the small s
// makes it private, and the small b lets editors that do not know it copy it.
constexpr png_byte kBlobChunk[5] = {'q', 's', 'M', 'b', 0};

struct MemoryReader {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t at = 0;
};
void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* m = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // `at` never passes `size`, so the subtraction cannot wrap, whereas `at + length` could for a
  // huge length.
  if (length > m->size - m->at) png_error(png, "file ends early");
  std::memcpy(data, m->bytes + m->at, length);
  m->at += length;
}
void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
  // png_error does not return: it reaches OnError, which jumps back into Encode.
  if (!static_cast<OutputFile*>(png_get_io_ptr(png))->Write(data, length)) png_error(png, "the file cannot be written");
}
void Flush(png_structp) {}
void OnError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
  // The text must be stored before the jump, because the setjmp branches of Decode and Encode only
  // return false.
  failure->text = std::string("PNG: ") + message;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

int OnUnknownChunk(png_structp png, png_unknown_chunkp chunk) {
  auto* blob = static_cast<std::vector<std::uint8_t>*>(png_get_user_chunk_ptr(png));
  // A repeated chunk replaces the earlier one, so the last blob in the file is kept.
  if (blob && std::memcmp(chunk->name, kBlobChunk, 4) == 0) blob->assign(chunk->data, chunk->data + chunk->size);
  // A positive result tells libpng the chunk is dealt with, so it keeps no copy of its own.
  return 1;
}

struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;  // outside the frame a longjmp leaves
  // Also runs when creation stopped halfway: libpng accepts a null struct here, and `info` is
  // passed only if it exists.
  ~ReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

bool Decode(ReadState& s, MemoryReader& reader, bool wantBlob, Loaded& out, Failure& failure) {
  // Must come before the calls below, since an error in one of them jumps here. The caller's
  // ReadState then frees libpng's structs.
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &reader, ReadFromMemory);
  // Lifts libpng's own limit of a million pixels a side to the largest size PNG allows; the
  // MaxPixels test below decides instead.
  png_set_user_limits(s.png, 0x7FFFFFFF, 0x7FFFFFFF);
  // 64 MiB at most for a single chunk's memory.
  png_set_chunk_malloc_max(s.png, 64u << 20);
  if (wantBlob) {
    // libpng drops chunks it does not know unless told otherwise; this asks for the blob's name
    // alone.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS, kBlobChunk, 1);
    png_set_read_user_chunk_fn(s.png, &out.blob, OnUnknownChunk);
  }
  png_read_info(s.png, s.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(s.png, s.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  // Multiplied in 64 bits: 70,000 x 70,000 is 4,900,000,000, which would wrap to 605,032,704 in 32
  // bits and could pass the test.
  if (std::uint64_t{width} * height > MaxPixels()) {
    failure.text = "The picture is larger than this program opens.";
    return false;
  }
  // These steps bring the file's pixel kinds to grey or RGB with 8 or 16 bits. Palette entries
  // become RGB and small grey depths grow to 8 bits. Transparency is turned into an alpha channel
  // and then dropped, so colours stay as stored and are not blended with a background.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
  png_set_strip_alpha(s.png);
  if (depth == 16) png_set_swap(s.png);  // native little-endian samples
  // The pass count returned is not needed, because png_read_image runs all the passes itself.
  png_set_interlace_handling(s.png);
  // Has to follow the transformations and precede the questions below: channels, depth and row
  // length then describe the rows as delivered, not as stored in the file.
  png_read_update_info(s.png, s.info);
  const int channels = png_get_channels(s.png, s.info);
  const int bits = png_get_bit_depth(s.png, s.info);
  if ((channels != 1 && channels != 3) || (bits != 8 && bits != 16)) {
    failure.text = "The PNG file has a pixel kind this program does not read.";
    return false;
  }
  Raster& r = out.raster;
  if (!AllocateRaster(r, width, height, static_cast<std::uint32_t>(channels), static_cast<std::uint32_t>(bits),
                      failure)) {
    return false;
  }
  // libpng writes straight into the raster's rows, so a longer row on its side would run past the
  // end of ours.
  if (png_get_rowbytes(s.png, s.info) != r.RowBytes()) {
    failure.text = "The PNG file is damaged.";
    return false;
  }
  png_uint_32 xPerUnit = 0, yPerUnit = 0;
  int unit = 0;
  // With any other unit pHYs gives only the pixel's shape, so the raster's resolution is left as
  // it was.
  if (png_get_pHYs(s.png, s.info, &xPerUnit, &yPerUnit, &unit) && unit == PNG_RESOLUTION_METER) {
    r.dpiX = ResolutionToDpi(xPerUnit, kMetresPerInch);
    r.dpiY = ResolutionToDpi(yPerUnit, kMetresPerInch);
  }
  // An interlaced file fills the picture in several passes, so libpng needs the address of every
  // row at once.
  s.rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) s.rows[y] = r.Row(y);
  png_read_image(s.png, s.rows.data());
  // Reads the chunks behind the picture data too, so a blob stored there still reaches
  // OnUnknownChunk.
  png_read_end(s.png, nullptr);
  return true;
}

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_text> texts;  // outside the frame a longjmp leaves
  std::vector<std::string> keep;
  std::vector<std::uint8_t> scratch;  // rows libpng cannot take as stored
  ~WriteState() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void AddText(std::vector<png_text>& texts, std::vector<std::string>& keep, const char* key, std::string value) {
  if (value.empty()) return;
  keep.push_back(std::move(value));
  png_text t{};
  t.compression = PNG_TEXT_COMPRESSION_NONE;
  t.key = const_cast<char*>(key);
  // Points into the string held by `keep`. If that vector grew, its strings would move and short
  // texts, stored inside the string object, would leave this pointer dangling; Encode therefore
  // reserves room beforehand.
  t.text = keep.back().data();
  texts.push_back(t);
}

int FilterMask(PngFilter filter) {
  switch (filter) {
    case PngFilter::None: return PNG_FILTER_NONE;
    case PngFilter::Sub: return PNG_FILTER_SUB;
    case PngFilter::Up: return PNG_FILTER_UP;
    case PngFilter::Average: return PNG_FILTER_AVG;
    case PngFilter::Paeth: return PNG_FILTER_PAETH;
    case PngFilter::Adaptive: break;
  }
  // Reached for Adaptive only, which Encode never passes here.
  return PNG_ALL_FILTERS;
}

bool Encode(WriteState& s, const DibPicture& picture, int level, PngFilter filter, PngStrategy strategy,
            const Extras& extras, OutputFile& out) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_write_fn(s.png, &out, WriteToFile, Flush);
  png_set_compression_level(s.png, level);
  // Adaptive leaves libpng's own choice, as every file was written before the setting.
  if (filter != PngFilter::Adaptive) png_set_filter(s.png, PNG_FILTER_TYPE_BASE, FilterMask(filter));
  // For PngStrategy::Libpng neither line applies and libpng picks the strategy itself.
  if (strategy == PngStrategy::RunLength) png_set_compression_strategy(s.png, Z_RLE);
  if (strategy == PngStrategy::Default) png_set_compression_strategy(s.png, Z_DEFAULT_STRATEGY);
  png_set_IHDR(s.png, s.info, picture.Width(), picture.Height(), static_cast<int>(picture.Bits()),
               picture.Channels() == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Without a positive resolution in both directions no pHYs is written. The chunk counts pixels
  // per metre: 300 dpi is about 11,811.
  if (picture.DpiX() > 0 && picture.DpiY() > 0) {
    png_set_pHYs(s.png, s.info, DpiToPixelsPerMetre(picture.DpiX()), DpiToPixelsPerMetre(picture.DpiY()),
                 PNG_RESOLUTION_METER);
  }
  auto& texts = s.texts;
  auto& keep = s.keep;
  // Room for more than the seven texts below, so `keep` never reallocates under the pointers
  // AddText stores.
  keep.reserve(8);
  if (const QuesselOptions* o = extras.options) {
    AddText(texts, keep, "Model", FieldText(o->model, sizeof o->model));
    AddText(texts, keep, "Serial Number", FieldText(o->serialNumber, sizeof o->serialNumber));
    AddText(texts, keep, "Creation Time", FieldText(o->dateTimeOriginal, sizeof o->dateTimeOriginal));
    AddText(texts, keep, "Copyright", FieldText(o->copyright, sizeof o->copyright));
    AddText(texts, keep, "Author", FieldText(o->observer, sizeof o->observer));
    AddText(texts, keep, "Comment", FieldText(o->comment, sizeof o->comment));
    AddText(texts, keep, "Description", FieldText(o->description, sizeof o->description));
  }
  // Texts and blob must be attached before png_write_info, which writes them out ahead of the
  // picture.
  if (!texts.empty()) png_set_text(s.png, s.info, texts.data(), static_cast<int>(texts.size()));
  png_unknown_chunk chunk{};
  if (extras.blob && extras.blobSize) {
    std::memcpy(chunk.name, kBlobChunk, 5);
    chunk.data = const_cast<png_byte*>(extras.blob);
    chunk.size = extras.blobSize;
    // Places the blob right after the header chunks, before the picture data.
    chunk.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_ALWAYS, kBlobChunk, 1);
    png_set_unknown_chunks(s.png, s.info, &chunk, 1);
  }
  png_write_info(s.png, s.info);
  // libpng copies each row before it filters it, so it swaps blue and red and puts the
  // 16-bit samples big-endian itself: those rows go to it as stored.
  const DibPicture::Layout layout = picture.RowLayout();
  const bool bgr = layout == DibPicture::Layout::Bgr24 || layout == DibPicture::Layout::Bgr48;
  const bool asStored = bgr || layout == DibPicture::Layout::Grey8 || layout == DibPicture::Layout::Grey16;
  if (bgr) png_set_bgr(s.png);
  // Applies to stored and converted rows alike, so both have to arrive with little-endian samples.
  if (picture.Bits() == 16) png_set_swap(s.png);
  // One row is enough, as png_write_row is done with the row when it returns.
  if (!asStored) s.scratch.resize(picture.RowBytes());
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = asStored ? picture.StoredRow(y) : picture.RasterRow(y, s.scratch.data());
    png_write_row(s.png, const_cast<png_bytep>(row));
  }
  png_write_end(s.png, s.info);
  return true;
}

}  // namespace

bool ReadPng(const std::uint8_t* bytes, std::size_t size, bool wantBlob, Loaded& out, Failure& failure) {
  // The size is tested first because the signature check reads 8 bytes. They are not consumed: the
  // reader below starts at 0 and libpng reads them again.
  if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
    failure.text = "The file is not a PNG file.";
    return false;
  }
  ReadState s;
  // `failure` becomes the error pointer that OnError fills in.
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, OnError, OnWarning);
  if (!s.png) return false;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return false;
  MemoryReader reader{bytes, size};
  return Decode(s, reader, wantBlob, out, failure);
}

bool WritePng(const DibPicture& picture, int level, PngFilter filter, PngStrategy strategy, const Extras& extras,
              OutputFile& out, Failure& failure) {
  // Lives here, not in Encode, so that after a jump back into Encode it is still whole and its
  // destructor runs on the ordinary return.
  WriteState s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnError, OnWarning);
  if (!s.png) return false;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return false;
  return Encode(s, picture, level, filter, strategy, extras, out);
}

}  // namespace quessel
