/*
 * Copies capture facts into a metadata record in a set order: the grab's time and sequence, the
 * date texts, the user's own texts, the astronomy values, the position, and last the values of one
 * camera. A small view of the metadata model answers whether a field is enabled and what text it
 * holds. An exposure, gain or serial number that the camera cannot supply leaves the record as the
 * caller zeroed it, without an error.
 */
#include "capture/metadata_collect.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/utf16.h"

namespace lumavist::capture {
namespace {

template <std::size_t N>
void Put(char (&field)[N], const std::string& text) {
  platform::CopyToField(std::span<char>(field, N), text);  // never splits a UTF-8 sequence
}
template <std::size_t N>
void Put(char (&field)[N], const wxString& text) {
  Put(field, std::string(text.utf8_str()));
}

// Both temperatures arrive in tenths of a degree and are kept as text with one decimal: -105
// becomes "-10.5".
std::string Tenths(std::int32_t tenths) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", tenths / 10.0);
  return buf;
}

class Fields {
 public:
  explicit Fields(const MetadataModel& m) : m_(m) {}
  bool On(const char* key) const { return m_.FindField(key).enabled; }
  const wxString& Value(const char* key) const { return m_.FindField(key).value; }

 private:
  const MetadataModel& m_;
};

void FromLibraryCamera(const LibraryCameraFacts& cam, const Fields& f, const CollectContext& ctx,
                       CaptureMetadata& r, const GrabFacts* grab) {
  const auto chrome = cam.Chrome();
  // A monochrome model counts as mono whatever its current mode; another model counts only when
  // the camera reports a non-zero chrome value. No metadata field switches this off.
  r.keepMono = ((cam.ModelFlags() & kModelMono) || (chrome && *chrome != 0)) ? 1 : 0;
  if (f.On("model")) Put(r.model, cam.DisplayName());
  if (f.On("sn")) {
    if (const auto sn = cam.SerialNumber()) Put(r.serialNumber, *sn);
  }
  if (f.On("exptime")) {
    std::optional<std::uint32_t> us;
    // The exposure reported with the frame wins, as the camera's setting may have changed since
    // the grab.
    if (grab && (grab->validity & kGrabExposure)) us = grab->exposureMicroseconds;
    else us = cam.RealExposureTime();
    if (us) {
      r.exposureNumerator = static_cast<std::int32_t>(*us);
      // Microseconds over a million give seconds without rounding: 20000 is kept as 20000/1000000,
      // or 0.02 s.
      r.exposureDenominator = 1000000;
    }
  }
  if (f.On("gain")) {
    if (grab && (grab->validity & kGrabGain)) {
      r.gain = grab->gain;
    } else if (const auto g = cam.AnalogGain()) {
      r.gain = *g;
    }
  }
  const bool binning = f.On("xbinning") && f.On("ybinning");
  const bool pixelSize = f.On("xpixsz") && f.On("ypixsz");
  if (!binning && !pixelSize) return;
  std::optional<std::uint32_t> index;
  if (ctx.still) {
    index = cam.StillIndex();
    // Without a still index, a still picture falls back on the preview index only if the camera
    // supports "supportenisp"; otherwise no pixel size or binning is written.
    if (!index && cam.SupportsEnIsp()) index = cam.PreviewIndex();
  } else {
    index = cam.PreviewIndex();
  }
  if (!index) return;
  if (pixelSize) {
    if (const auto px = cam.PixelSize(*index)) {
      std::memcpy(&r.pixelWidth, &px->first, 4);  // the record keeps the floats' bits
      std::memcpy(&r.pixelHeight, &px->second, 4);
    }
  }
  if (binning) {
    if (*index == 0) {
      r.binning = cam.BinningFactor();
    } else if (const auto ratio = cam.ResolutionRatio(*index)) {
      // Only a whole ratio can be kept as an integer: 2/1 with a binning factor of 2 gives 4,
      // while 3/2 leaves the field alone. Testing the denominator first also keeps the remainder
      // from dividing by zero.
      if (ratio->numerator > 0 && ratio->denominator > 0 && ratio->numerator % ratio->denominator == 0) {
        r.binning = ratio->numerator / ratio->denominator * cam.BinningFactor();
      }
    }
  }
}

void FromNetworkCamera(const NetworkCameraFacts& cam, const Fields& f, CaptureMetadata& r) {
  if (f.On("model")) Put(r.model, cam.Model());
  if (f.On("sn")) Put(r.serialNumber, cam.SerialNumber());
  if (f.On("exptime")) {
    if (const auto us = cam.Para(1)) {
      r.exposureNumerator = *us;
      r.exposureDenominator = 1000000;
    }
  }
  if (f.On("gain")) {
    if (const auto g = cam.Para(2)) r.gain = static_cast<std::uint32_t>(*g);
  }
  auto mono = cam.Chrome();
  if (!mono) mono = cam.Para(38);
  r.keepMono = mono && *mono != 0 ? 1 : 0;
}

void FromV4l2Camera(const V4l2CameraFacts& cam, const Fields& f, CaptureMetadata& r) {
  if (f.On("model") && !cam.DeviceName().empty()) Put(r.model, cam.DeviceName());
  if (f.On("sn")) {
    if (const auto sn = cam.SerialNumber()) Put(r.serialNumber, *sn);
  }
  if (f.On("exptime")) {
    if (const auto e = cam.Exposure()) {
      r.exposureNumerator = static_cast<std::int32_t>(e->numerator);
      r.exposureDenominator = static_cast<std::int32_t>(e->denominator);
    }
  }
  if (f.On("gain")) {
    if (const auto g = cam.Gain()) r.gain = static_cast<std::uint32_t>(*g);
  }
  r.keepMono = cam.Monochrome() ? 1 : 0;
}

}  // namespace

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[24];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

void CollectImageMetadata(const CollectContext& ctx, CaptureMetadata* record, const GrabFacts* grab) {
  if (!record || !ctx.model) return;
  CaptureMetadata& r = *record;
  const Fields f(*ctx.model);
  const bool astronomy = ctx.model->Astronomy();
  if (!astronomy) r.imageId = f.On("imageid") ? 1 : 0;
  if (grab && (grab->validity & kGrabTime)) {
    r.timeStamp = grab->timeStamp;
    r.sequence = grab->sequence;
  }
  if (f.On("datetimeorg") || f.On("datetimedig")) {
    // One reading of the clock serves both fields, so the two texts cannot differ by a second.
    const std::string now = ctx.localTime.empty() ? LocalTimeText() : ctx.localTime;
    if (f.On("datetimeorg")) Put(r.dateTimeOriginal, now);
    if (f.On("datetimedig")) Put(r.dateTimeDigitized, now);
  }
  const struct {
    const char* key;
    char* field;
  } texts[] = {{"copyright", r.copyright}, {"observer", r.observer}, {"comment", r.comment},
               {"description", r.description}};
  for (const auto& t : texts) {
    if (f.On(t.key) && !f.Value(t.key).empty()) {
      // The table holds plain pointers, so the array lengths are lost and 256 is stated here; each
      // record array in the table must be at least that long.
      platform::CopyToField(std::span<char>(t.field, 256), std::string(f.Value(t.key).utf8_str()));
    }
  }
  if (astronomy) {
    if (f.On("object") && !ctx.currentTarget.empty()) Put(r.object, ctx.currentTarget);
    if (f.On("imagetype")) Put(r.imageType, ctx.imageType);
    if (const LibraryCameraFacts* cam = ctx.libraryCamera) {
      if (f.On("ccdtemp") && (cam->ModelFlags() & kModelTemperature)) {
        if (const auto t = cam->Temperature()) Put(r.sensorTemperature, Tenths(*t));
      }
      if (f.On("settemp") && (cam->ModelFlags() & kModelCooler)) {
        if (const auto t = cam->Option(kOptionCoolerSetPoint)) Put(r.setTemperature, Tenths(*t));
      }
    }
  }
  // A position needs both texts, yet each is parsed by itself, so one that fails leaves only its
  // own value unset.
  if (f.On("latitude") && f.On("longitude") && !f.Value("latitude").empty() && !f.Value("longitude").empty()) {
    double v = 0;
    // Degrees are kept as signed millionths in an unsigned field: -33.5 becomes -33500000, stored
    // as 4261467296.
    if (ParseLatLong(f.Value("latitude"), v, true)) r.latitude = static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 1000000));
    if (ParseLatLong(f.Value("longitude"), v, false)) {
      r.longitude = static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 1000000));
    }
  }
  // One camera is used at most: the library camera goes before the network camera, and that before
  // the V4L2 one.
  if (ctx.libraryCamera) FromLibraryCamera(*ctx.libraryCamera, f, ctx, r, grab);
  else if (ctx.networkCamera) FromNetworkCamera(*ctx.networkCamera, f, r);
  else if (ctx.v4l2Camera) FromV4l2Camera(*ctx.v4l2Camera, f, r);
}

}  // namespace lumavist::capture
