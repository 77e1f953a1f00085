// JPEG through libjpeg-turbo. The measurement blob rides in an APP9 segment with its
// own signature, so other readers skip it; the capture facts ride in an EXIF APP1 segment.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "raster.h"

namespace quessel {
namespace {

constexpr char kBlobSignature[] = "QuesselBlob";  // with its zero: 12 bytes
constexpr std::size_t kSignatureSize = sizeof kBlobSignature;
constexpr int kBlobMarker = JPEG_APP0 + 9;
constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kMaxScans = 500;  // progressive files with endless scans are refused

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool dataEnded = false;  // the picture data ran out before the picture was whole
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}
// Warnings go unshown, but a file that ends early is one: the decoder would make up the
// rest of the picture in grey.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<ErrorManager*>(cinfo->err)->dataEnded = true;
}

constexpr char kTruncated[] = "The JPEG file is truncated: its picture data ends before the picture is complete.";

// Huffman-coded sequential data takes at least two bits for every 8 x 8 block (the
// shortest DC and end-of-block codes); progressive data at least one (each block's DC code
// in the first scan of every component). A file with less cannot hold its picture, which
// the decoder would otherwise make up in grey after allocating all of it.
bool TooShortForItsBlocks(const jpeg_decompress_struct& cinfo, std::size_t size) {
  if (cinfo.arith_code) return false;
  std::uint64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c)
    blocks += std::uint64_t{cinfo.comp_info[c].width_in_blocks} * cinfo.comp_info[c].height_in_blocks;
  return size < blocks / (cinfo.progressive_mode ? 8 : 4);
}

struct ProgressGuard {
  jpeg_progress_mgr pub;
};
void OnProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) ERREXIT(cinfo, JERR_UNKNOWN_MARKER);
  }
}

// Everything that must survive a longjmp lives outside the jumping frame.
struct DecodeState {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  ProgressGuard progress{};
  bool created = false;
  ~DecodeState() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool Decode(DecodeState& s, const std::uint8_t* bytes, std::size_t size, bool preview, bool wantBlob,
            const Destination& to, Loaded& out, Failure& failure) {
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = OnError;
  s.err.pub.emit_message = OnMessage;
  if (setjmp(s.err.jump)) {
    failure.text = std::string("The JPEG file is damaged: ") + s.err.message;
    return false;
  }
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  s.progress.pub.progress_monitor = OnProgress;
  s.cinfo.progress = &s.progress.pub;
  jpeg_mem_src(&s.cinfo, bytes, static_cast<unsigned long>(size));
  if (wantBlob) jpeg_save_markers(&s.cinfo, kBlobMarker, 0xFFFF);
  jpeg_save_markers(&s.cinfo, kExifMarker, 0xFFFF);
  jpeg_read_header(&s.cinfo, TRUE);
  const bool grey = s.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  if (s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK) {
    failure.text = "CMYK JPEG files are not read.";
    return false;
  }
  // Rows go straight into the block: grey as it is, colour (and grey shown as colour) blue first.
  s.cinfo.out_color_space = grey && to.keepMono ? JCS_GRAYSCALE : JCS_EXT_BGR;
  if (preview) {
    s.cinfo.scale_num = 1;
    s.cinfo.scale_denom = 8;
  }
  jpeg_calc_output_dimensions(&s.cinfo);
  if (preview) {
    out.fileWidth = s.cinfo.image_width;
    out.fileHeight = s.cinfo.image_height;
  }
  if (std::uint64_t{s.cinfo.output_width} * s.cinfo.output_height > MaxPixels()) {
    failure.text = "The picture is larger than this program opens.";
    return false;
  }
  if (TooShortForItsBlocks(s.cinfo, size)) {
    failure.text = kTruncated;
    return false;
  }
  jpeg_start_decompress(&s.cinfo);
  // A progressive file is read whole here: one that ended early is refused before the
  // picture is allocated.
  if (s.err.dataEnded) {
    failure.text = kTruncated;
    return false;
  }
  PackedTarget t;
  if (!StartPackedTarget(to.maker, s.cinfo.output_width, s.cinfo.output_height, grey ? 1 : 3, 8, to.keepMono, t,
                         failure)) {
    return false;
  }
  out.block = t.block;
  // As many rows a call as the decoder makes at once.
  constexpr int kRows = 16;
  JSAMPROW rows[kRows];
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    const JDIMENSION first = s.cinfo.output_scanline;
    const int count = static_cast<int>(std::min<JDIMENSION>(kRows, s.cinfo.output_height - first));
    for (int i = 0; i < count; ++i) rows[i] = t.RowFromTop(first + static_cast<JDIMENSION>(i));
    jpeg_read_scanlines(&s.cinfo, rows, static_cast<JDIMENSION>(count));
    if (s.err.dataEnded) {
      failure.text = kTruncated;
      return false;
    }
  }
  // The density of the file's picture; a reduced preview has no print size of its own.
  if (s.cinfo.saw_JFIF_marker && !preview && (s.cinfo.density_unit == 1 || s.cinfo.density_unit == 2)) {
    const double perInch = s.cinfo.density_unit == 1 ? 1.0 : kCentimetresPerInch;
    t.SetDpi(ResolutionToDpi(s.cinfo.X_density, perInch), ResolutionToDpi(s.cinfo.Y_density, perInch));
  }
  for (jpeg_saved_marker_ptr m = s.cinfo.marker_list; m && !out.exif; m = m->next) {
    if (m->marker == kExifMarker) out.exif = ParseExifSegment(m->data, m->data_length);
  }
  if (wantBlob) {
    for (jpeg_saved_marker_ptr m = s.cinfo.marker_list; m; m = m->next) {
      if (m->marker == kBlobMarker && m->data_length > kSignatureSize &&
          std::memcmp(m->data, kBlobSignature, kSignatureSize) == 0) {
        out.blob.assign(m->data + kSignatureSize, m->data + m->data_length);
        break;
      }
    }
  }
  jpeg_finish_decompress(&s.cinfo);
  return true;
}

// Compressed bytes go to the file through a small buffer.
struct FileDestination {
  jpeg_destination_mgr pub;
  OutputFile* out;
  JOCTET buffer[64 * 1024];
};
void StartDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<FileDestination*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = sizeof d->buffer;
}
boolean EmptyDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<FileDestination*>(cinfo->dest);
  if (!d->out->Write(d->buffer, sizeof d->buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
  StartDestination(cinfo);
  return TRUE;
}
void EndDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<FileDestination*>(cinfo->dest);
  if (!d->out->Write(d->buffer, sizeof d->buffer - d->pub.free_in_buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct EncodeState {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  std::unique_ptr<FileDestination> destination = std::make_unique<FileDestination>();
  std::vector<std::uint8_t> scratch;  // rows the codec cannot take as stored
  bool created = false;
  ~EncodeState() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

bool Encode(EncodeState& s, const DibPicture& picture, int quality, const Extras& extras, OutputFile& out,
            Failure& failure) {
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = OnError;
  s.err.pub.emit_message = OnMessage;
  if (setjmp(s.err.jump)) {
    failure.text = std::string("The JPEG file could not be written: ") + s.err.message;
    return false;
  }
  jpeg_create_compress(&s.cinfo);
  s.created = true;
  FileDestination& d = *s.destination;
  d.out = &out;
  d.pub.init_destination = StartDestination;
  d.pub.empty_output_buffer = EmptyDestination;
  d.pub.term_destination = EndDestination;
  s.cinfo.dest = &d.pub;
  const std::uint32_t channels = picture.Channels();
  s.cinfo.image_width = picture.Width();
  s.cinfo.image_height = picture.Height();
  // libjpeg-turbo reads blue-first pixels itself, with the same arithmetic as RGB.
  const DibPicture::Layout layout = picture.RowLayout();
  const bool asStored = layout == DibPicture::Layout::Grey8 || layout == DibPicture::Layout::Bgr24 ||
                        layout == DibPicture::Layout::Bgrx32;
  s.cinfo.input_components = layout == DibPicture::Layout::Bgrx32 ? 4 : static_cast<int>(channels);
  s.cinfo.in_color_space = channels == 1                            ? JCS_GRAYSCALE
                           : layout == DibPicture::Layout::Bgr24    ? JCS_EXT_BGR
                           : layout == DibPicture::Layout::Bgrx32   ? JCS_EXT_BGRX
                                                                    : JCS_RGB;
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_quality(&s.cinfo, quality, TRUE);
  // JFIF holds the density in 16 bits; a larger resolution is left out rather than cut.
  const std::int32_t dpiX = picture.DpiX(), dpiY = picture.DpiY();
  if (dpiX > 0 && dpiY > 0 && dpiX <= 0xFFFF && dpiY <= 0xFFFF) {
    s.cinfo.density_unit = 1;  // dots per inch
    s.cinfo.X_density = static_cast<UINT16>(dpiX);
    s.cinfo.Y_density = static_cast<UINT16>(dpiY);
  }
  if (quality >= 90 && channels == 3) {  // full colour resolution for high qualities
    for (int c = 0; c < 3; ++c) s.cinfo.comp_info[c].h_samp_factor = s.cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&s.cinfo, TRUE);
  if (extras.options) {
    const std::vector<std::uint8_t> exif = BuildExifSegment(
        ExifFieldsFromOptions(*extras.options, extras.options->imageId ? NewImageUniqueId() : std::string()));
    if (!exif.empty()) jpeg_write_marker(&s.cinfo, kExifMarker, exif.data(), static_cast<unsigned>(exif.size()));
  }
  if (extras.blob && extras.blobSize) {
    std::vector<std::uint8_t> segment(kBlobSignature, kBlobSignature + kSignatureSize);
    segment.insert(segment.end(), extras.blob, extras.blob + extras.blobSize);
    jpeg_write_marker(&s.cinfo, kBlobMarker, segment.data(), static_cast<unsigned>(segment.size()));
  }
  // A band of rows per call: as many as one pass of the codec takes.
  constexpr std::uint32_t kBand = 16;
  JSAMPROW rows[kBand];
  if (!asStored) s.scratch.resize(picture.RowBytes() * kBand);
  while (s.cinfo.next_scanline < s.cinfo.image_height) {
    const std::uint32_t first = s.cinfo.next_scanline;
    const std::uint32_t count = std::min(kBand, s.cinfo.image_height - first);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* row = asStored ? picture.StoredRow(first + i)
                                         : picture.RasterRow(first + i, s.scratch.data() + picture.RowBytes() * i);
      rows[i] = const_cast<JSAMPROW>(row);
    }
    jpeg_write_scanlines(&s.cinfo, rows, count);
  }
  jpeg_finish_compress(&s.cinfo);
  return true;
}

}  // namespace

bool ReadJpeg(const std::uint8_t* bytes, std::size_t size, bool preview, bool wantBlob, const Destination& to,
              Loaded& out, Failure& failure) {
  DecodeState state;
  return Decode(state, bytes, size, preview, wantBlob, to, out, failure);
}

bool WriteJpeg(const DibPicture& picture, int quality, const Extras& extras, OutputFile& out, Failure& failure) {
  if (picture.Bits() != 8) {
    failure.text = "JPEG files hold 8 bits per colour.";
    return false;
  }
  if (extras.blobSize > kQuesselJpegBlobLimit) {
    failure.text = "The measurements are too large for a JPEG file.";
    return false;
  }
  EncodeState state;
  return Encode(state, picture, quality, extras, out, failure);
}

}  // namespace quessel
