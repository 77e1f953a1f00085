/*
 * Translates between the image library's C interface and the program's own types. The format
 * queries copy library records into settings structures, and the open functions pass a callback
 * through which the library obtains its pixel memory directly from a PackedDib. The option store
 * pairs the library's init and fini calls, and the size limit is passed on in pixels.
 */
#include "image/quessel_files.h"

#include <cstring>

#include <wx/filename.h>

#include "quessel/quessel.h"

namespace lumavist::image {
namespace {

wxString Wide(const char16_t* text) {
  wxString s;
  if (!text) return s;
  for (; *text; ++text) s.Append(static_cast<wxUniChar>(*text));
  return s;
}

// The library's allocator for an open: the picture's block is the PackedDib's from the start.
void* IntoPackedDib(std::size_t bytes, void* context) {
  // `context` is the PackedDib the open function passed in. A failed allocation leaves it empty,
  // and the library receives null.
  auto* image = static_cast<PackedDib*>(context);
  *image = PackedDib::AllocateForOverwrite(bytes);
  return image->data();
}

}  // namespace

std::vector<settings::ExtensionFormat> QuesselFormats::ExtensionTable() const {
  std::vector<settings::ExtensionFormat> rows;
  // The table has no count; an entry with a null extension ends it.
  for (const QuesselExtFmt* e = Quessel_ExtFmt(); e->extension; ++e) rows.push_back({Wide(e->extension), e->id});
  return rows;
}

std::optional<settings::FormatInfo> QuesselFormats::GetFormatInfo(std::uint32_t id) const {
  const QuesselFmtInfo* info = Quessel_GetFmtInfo(id);
  if (!info) return std::nullopt;
  // Offered for captures takes both the flag and bit 7 of the record's byte 28.
  std::uint32_t flags = info->flags & ~kQuesselFlagCapture;
  if ((info->flags & kQuesselFlagCapture) && (info->capture & 0x80)) flags |= kQuesselFlagCapture;
  return settings::FormatInfo{info->id, Wide(info->extension), Wide(info->name), Wide(info->description), flags};
}

bool QuesselFormats::SupportsExif(std::uint32_t id) const { return Quessel_SupportExif(id) != 0; }

std::uint32_t QuesselFormats::FormatForPath(const wxString& path) const {
  return Quessel_GetExtFmt(path.utf8_str().data());
}

settings::IoptValue QuesselFormats::DefaultOptions(std::uint32_t id) const {
  IoptValue12 raw{};
  iopt_get_default(&raw, id);
  settings::IoptValue v;
  // The length comes from the destination array, so `raw.bytes` must be at least that long.
  std::memcpy(v.bytes.data(), raw.bytes, v.bytes.size());
  return v;
}

void QuesselOptionStore::Open(const wxString& company, const wxString& application) {
  iopt_init(nullptr, company.utf8_str().data(), application.utf8_str().data());
  open_ = true;
}

void QuesselOptionStore::Close() {
  // Makes Close repeatable: an explicit call followed by the destructor reaches iopt_fini once.
  if (!open_) return;
  iopt_fini();
  open_ = false;
}

PackedDib OpenImageWithQuessel(const std::filesystem::path& path, QuesselOptions& options) {
  PackedDib image;
  // A block allocated before the decode failed is freed with `image` on this return.
  if (!Quessel_OpenTo(path.c_str(), &options, &IntoPackedDib, &image)) return {};
  return image;
}

PackedDib OpenImageBytesWithQuessel(const std::uint8_t* bytes, std::size_t size, QuesselOptions& options) {
  PackedDib image;
  if (!Quessel_OpenMemoryTo(bytes, size, &options, &IntoPackedDib, &image)) return {};
  return image;
}

ImageFileOpener QuesselImageFileOpener() {
  return [](const std::filesystem::path& path, QuesselOptions& options) {
    // Works on a copy so the caller's blob fields keep their values; the error text alone is
    // copied back, after success and failure alike.
    QuesselOptions o = options;
    o.blobSize = 0;  // the seam's callers take the picture only
    o.blob = nullptr;
    PackedDib image = OpenImageWithQuessel(path, o);
    std::memcpy(options.errorText, o.errorText, sizeof options.errorText);
    return image;
  };
}

wxString QuesselErrorText(const QuesselOptions& options) { return Wide(options.errorText); }

std::uint32_t MaxPictureMegapixels(const settings::Profile& profile) {
  const std::uint32_t value = profile.GetUInt("Settings", "MaxPictureMegapixels", kMaxPictureMegapixelsDefault);
  // A stored 0 or 2001 yields the default of 200, not the nearest bound.
  return value >= 1 && value <= kMaxPictureMegapixelsLimit ? value : kMaxPictureMegapixelsDefault;
}

void ApplyPictureSizeLimit(std::uint32_t megapixels) {
  // Widened before multiplying: 5000 megapixels is 5,000,000,000 pixels, beyond 32 bits.
  Quessel_SetMaxPixels(std::uint64_t{megapixels} * 1'000'000u);
}

}  // namespace lumavist::image
