/*
 * Reads capture facts from a UVC session or a network camera and gives an empty optional where a
 * numeric fact cannot be read. The UVC side picks a property call or a V4L2 control by family. The
 * network side tests the call pointer and the camera handle before each use; it reads the model
 * name once, in the constructor, but asks for parameters and the grey value afresh each time.
 */
#include "capture/engine_camera_facts.h"

#include <cstdio>
#include <vector>

#include <linux/videodev2.h>

#include "platform/utf16.h"
#include "tarnelm/tarnelm.h"

namespace lumavist::capture {
namespace {

bool IsGreyFourcc(std::uint32_t f) {
  return f == V4L2_PIX_FMT_GREY || f == V4L2_PIX_FMT_Y10 || f == V4L2_PIX_FMT_Y12 || f == V4L2_PIX_FMT_Y16;
}

}  // namespace

std::optional<std::string> EngineUvcFacts::SerialNumber() const {
  if (family_ != kUvcFamilyHis) return std::nullopt;
  std::int32_t v = 0;
  // Zero counts as no serial number. A value of 0x1A2B becomes "00001A2B".
  if (FAILED(ravek_get_his(session_, 39, &v)) || v == 0) return std::nullopt;
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
  return std::string(text);
}

std::optional<ExposureFraction> EngineUvcFacts::Exposure() const {
  std::int32_t v = 0;
  // Starts as a failure so that a family without an exposure property goes on to the V4L2 control,
  // as does one whose property read fails.
  HRESULT hr = E_NOTIMPL;
  std::uint32_t denominator = 1000;  // vreld and his: whole milliseconds
  switch (family_) {
    case kUvcFamilyVreld: hr = ravek_get_vreld(session_, 12, &v); break;
    case kUvcFamilyHis: hr = ravek_get_his(session_, 17, &v); break;
    case kUvcFamilyQuib:  // microseconds, as its exposure control reads it
      hr = ravek_get_quib(session_, 6, &v);
      denominator = 1000000;
      break;
    default: break;
  }
  if (SUCCEEDED(hr)) {
    // A negative reading ends here without trying V4L2, because the numerator is unsigned. A quib
    // reading of 2500 gives 2500/1000000 s, a his reading of 20 gives 20/1000 s.
    if (v < 0) return std::nullopt;
    return ExposureFraction{static_cast<std::uint32_t>(v), denominator};
  }
  // V4L2 gives the exposure exactly, in 100 us units (the log-2 seconds of the camera
  // control interface would round it to a power of two).
  if (FAILED(ravek_get_control(session_, V4L2_CID_EXPOSURE_ABSOLUTE, &v)) || v < 0) return std::nullopt;
  return ExposureFraction{static_cast<std::uint32_t>(v), 10000};
}

std::optional<std::int32_t> EngineUvcFacts::Gain() const {
  std::int32_t v = 0;
  // Unlike Exposure, a failed quib read does not fall back to V4L2.
  if (family_ == kUvcFamilyQuib) {
    if (SUCCEEDED(ravek_get_quib(session_, 5, &v))) return v;
    return std::nullopt;
  }
  if (SUCCEEDED(ravek_get_control(session_, V4L2_CID_GAIN, &v))) return v;
  return std::nullopt;
}

bool EngineUvcFacts::Monochrome() const {
  if (family_ == kUvcFamilyVreld) {
    std::int32_t v = 0;
    return SUCCEEDED(ravek_get_vreld(session_, 1, &v)) && v == 1;
  }
  if (ravek_get_chrome(session_) != 0) return true;
  std::int32_t w = 0, h = 0;
  if (!ravek_video_size(session_, &w, &h)) return false;
  RavekCapability* list = nullptr;
  const std::int32_t n = ravek_get_capability(session_, &list);
  bool grey = false;
  for (std::int32_t i = 0; i < n; ++i) {
    // The first entry of the current size decides: if a colour format is listed before a grey one
    // at that size, the result is false.
    if (list[i].width == w && list[i].height == h) {
      grey = list[i].bitCount == 8 || IsGreyFourcc(list[i].fourcc);
      break;
    }
  }
  if (list) ravek_free_capability(list);
  return grey;
}

NetworkLibraryFacts::NetworkLibraryFacts(const NetworkLibraryCalls& calls, void* camera)
    : calls_(calls), camera_(camera) {
  if (!calls_.getDevice || !camera_) return;
  TarnelmDeviceInfo info{};
  if (!calls_.getDevice(&info, camera_)) return;
  std::u16string name;
  // The array bound ends the copy when the name fills the field with no terminating zero.
  for (std::size_t i = 0; i < std::size(info.name) && info.name[i]; ++i) name += info.name[i];
  model_ = platform::Utf16ToUtf8(name);
}

std::optional<std::int32_t> NetworkLibraryFacts::Para(int id) const {
  if (!calls_.getPara || !camera_) return std::nullopt;
  std::int32_t v = 0;
  if (FAILED(calls_.getPara(camera_, static_cast<std::uint32_t>(id), &v))) return std::nullopt;
  return v;
}

std::optional<std::int32_t> NetworkLibraryFacts::Chrome() const {
  if (!calls_.getChrome || !camera_) return std::nullopt;
  std::int32_t grey = 0;
  if (FAILED(calls_.getChrome(camera_, &grey))) return std::nullopt;
  return grey;
}

}  // namespace lumavist::capture
