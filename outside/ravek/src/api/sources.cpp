#include "api/sources.h"

#include <atomic>
#include <string_view>

#include "camlib/vondra_source.h"
#include "media/ffmpeg_source.h"
#include "netcam/tarnelm_source.h"
#include "platform/utf16.h"
#include "ravek/engine_start.h"
#include "sim/sim_uvc.h"
#include "v4l2/v4l2_source.h"
#include "vondra/vondra.h"

namespace ravek {
namespace {

std::atomic<bool> g_factoryMode{false};

// Filter wheels, focus adapters and devices without pictures.
bool IsAccessory(const void* model) {
  constexpr std::uint64_t kAccessory = VONDRA_FLAG_FILTER_WHEEL | VONDRA_FLAG_FOCUS_ADAPTER | VONDRA_FLAG_NO_IMAGE;
  return model && (static_cast<const VondraModel*>(model)->flags & kAccessory) != 0;
}

}  // namespace

void SetFactoryMode(bool on) { g_factoryMode.store(on); }
bool FactoryMode() { return g_factoryMode.load(); }

std::vector<DeviceListing> ListDevices() {
  std::vector<DeviceListing> out;
  const bool factory = FactoryMode();
  for (const auto& c : camlib::ListCameras())
    if (factory || !IsAccessory(c.model)) out.push_back({c.id, c.name, RAVEK_KIND_CAMERA_LIBRARY, 0, c.model});
  // Video-class cameras only when the program asked for them at ravek_init.
  const auto start = CurrentStart();
  const bool uvc = start && start->uvc;
  if (uvc)
    for (const auto& d : v4l2::ListDevices())
      out.push_back({platform::Utf8ToUtf16(d.path), platform::Utf8ToUtf16(d.name), RAVEK_KIND_UVC, 0, nullptr});
  for (auto& c : netcam::ListCameras())
    out.push_back({std::move(c.address), std::move(c.name), RAVEK_KIND_NETWORK_CAMERA, 0, nullptr});
  if (uvc) {
    sim::AttachFromEnvironment();
    for (const auto& d : sim::List())
      out.push_back({platform::Utf8ToUtf16(d.id), platform::Utf8ToUtf16(d.name), RAVEK_KIND_UVC, d.family, nullptr});
  }
  return out;
}

std::unique_ptr<Source> SourceForDevice(std::int32_t kind, const std::u16string& id) {
  switch (kind) {
    case RAVEK_KIND_CAMERA_LIBRARY:
      return camlib::OpenCamera(id);
    case RAVEK_KIND_UVC: {
      const std::string text = platform::Utf16ToUtf8(id);
      if (sim::IsSimulatedId(text)) {
        sim::AttachFromEnvironment();
        return sim::Open(text);
      }
      return v4l2::Open(text);
    }
    case RAVEK_KIND_NETWORK_STREAM:
      return id.empty() ? nullptr : media::OpenStream(platform::Utf16ToUtf8(id));
    case RAVEK_KIND_NETWORK_CAMERA: {
      // A network camera is reached at its RTSP or HTTP address through the network-camera
      // library; nothing else (no local files through a camera entry).
      return netcam::IsCameraAddress(id) ? netcam::OpenCamera(id) : nullptr;
    }
    case RAVEK_KIND_BROADCAST: {
      // A broadcast is read as it comes, without the read-ahead a recorded stream may use.
      const std::string url = platform::Utf16ToUtf8(id);
      return media::IsStreamAddress(url) ? media::OpenStream(url, 0, true) : nullptr;
    }
    default:
      return nullptr;
  }
}

std::unique_ptr<Source> SourceForFile(const std::u16string& path) {
  if (path.empty()) return nullptr;
  return media::OpenFile(platform::Utf16ToUtf8(path));
}

}  // namespace ravek
