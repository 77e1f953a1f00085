#include "viewfile/view_open.h"

#include <quessel/quessel.h>

#include "image/quessel_files.h"
#include "image/tft_file.h"
#include "update/url_fetch.h"

namespace lumavist::viewfile {
namespace {

bool MatchesExtension(const wxString& path, const char* extension) {
  return path.Lower().EndsWith(wxString(".") + extension);
}

wxString GeneralFailure(const wxString& path, const QuesselOptions& options, OpenServices& services) {
  wxString text = services.Text("ids_erropenfile");
  const wxString why = image::QuesselErrorText(options);
  if (!why.empty()) text += "\r\n" + why;
  return text + "\r\n" + path;
}

// The library's picture and measurement blob taken over into `out`; the failure text names `what`.
void FinishLibraryOpen(image::PackedDib picture, OpenedImage& out, const wxString& what, OpenServices& services) {
  QuesselOptions& options = out.info.options;
  out.image = std::move(picture);
  if (options.blob) {
    if (options.blobSize != 0 && out.image) {
      const auto* bytes = static_cast<const std::uint8_t*>(options.blob);
      out.blob.assign(bytes, bytes + options.blobSize);
    }
    Quessel_Free(options.blob);
  }
  options.blob = nullptr;
  options.blobSize = 0;
  if (!out.image) {
    out.failureText = GeneralFailure(what, options, services);
    return;
  }
  image::TakeOpenedCaptureInfo(out.info);
  out.ok = true;
  out.openedFromFile = true;
}

// The library's open of a file (or of bytes, with `bytes` set). A grey file stays one 8-bit
// channel with a grey palette, as the window shows, processes and saves it: a third of the
// memory and no widening. The switch is the library's open option only; the view's record
// keeps it clear, as a save reads it as "keep a grey colour picture single-channel".
image::PackedDib OpenWithLibrary(const std::filesystem::path& path, const std::vector<std::uint8_t>* bytes,
                                 QuesselOptions& options) {
  options.keepMono = 1;
  image::PackedDib picture;
  if (!bytes) picture = image::OpenImageWithQuessel(path, options);
  else if (!bytes->empty()) picture = image::OpenImageBytesWithQuessel(bytes->data(), bytes->size(), options);
  options.keepMono = 0;
  return picture;
}

}  // namespace

OpenedImage ReadViewImage(const wxString& path, bool microscope, OpenServices& services) {
  OpenedImage out;
  if (path.empty()) return out;
  const bool url = IsUrl(path);
  const std::filesystem::path fsPath(path.fn_str().data() ? path.fn_str().data() : "");
  if (microscope && !url && MatchesExtension(path, "tft")) {
    image::TftReadResult tft = image::ReadTftFile(fsPath, image::QuesselImageFileOpener());
    out.tftKind = tft.kind;
    if (!tft.ok || !tft.image) {
      // The reader's own message; a failure without one still says the file did not open.
      out.failureText = tft.message.empty() ? services.Text("ids_erropenfile") + "\r\n" + path
                                            : wxString::FromUTF8(tft.message);
      return out;
    }
    out.ok = true;
    out.image = std::move(tft.image);
    out.blob = std::move(tft.blob);
    return out;
  }
  if (!microscope && !url && (MatchesExtension(path, "fit") || MatchesExtension(path, "fits"))) {
    out.image = services.ReadFits(fsPath);
    if (out.image) {
      out.ok = true;
      out.openedFromFile = true;
      return out;
    }
  }
  QuesselOptions& options = out.info.options;
  if (microscope) options.blobSize = 1;
  // The library decodes into the block the window keeps.
  image::PackedDib picture;
  if (url) {
    std::optional<std::vector<std::uint8_t>> bytes = services.Download(path);
    if (bytes) picture = OpenWithLibrary({}, &*bytes, options);
  } else {
    picture = OpenWithLibrary(fsPath, nullptr, options);
  }
  FinishLibraryOpen(std::move(picture), out, path, services);
  return out;
}

OpenedImage ReadViewImageBytes(const std::vector<std::uint8_t>& bytes, bool microscope, const wxString& name,
                               OpenServices& services) {
  OpenedImage out;
  QuesselOptions& options = out.info.options;
  if (microscope) options.blobSize = 1;
  image::PackedDib picture = OpenWithLibrary({}, &bytes, options);
  FinishLibraryOpen(std::move(picture), out, name, services);
  out.openedFromFile = false;  // there is no file to save back to
  return out;
}

void TakeOpenedFile(ViewFile& file, const wxString& path, OpenedImage& opened) {
  file = ViewFile{};
  file.path = path;
  file.hasFile = true;
  file.isUrl = IsUrl(path);
  file.openedFromFile = opened.openedFromFile;
  file.formatId = opened.info.options.formatId;
  file.tftKind = opened.tftKind;
  file.blob = std::move(opened.blob);
}

std::optional<std::vector<std::uint8_t>> FetchUrlBlocking(const wxString& url, std::int32_t& curlResult) {
  update::UrlFetchJob job;
  job.url = url.utf8_string();
  job.thread = std::thread([&job] { update::RunUrlFetch(job); });
  job.thread.join();
  curlResult = job.result;
  if (job.result != update::kFetchOk) return std::nullopt;
  return std::move(job.data);
}

}  // namespace lumavist::viewfile
