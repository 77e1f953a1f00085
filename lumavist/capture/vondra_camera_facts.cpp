/*
 * Reads single facts from a lent camera object and turns the library's result codes into optionals
 * or defaults, so callers never see an HRESULT. Most methods make one call into a local and return
 * it only on success. The serial number and still index live on separate interfaces, which Query
 * fetches and Borrowed gives back. Nothing is cached, so each call reflects the camera at that
 * moment.
 */
#include "capture/vondra_camera_facts.h"

#include <cstdlib>
#include <cstring>

#include "vondra/icam.h"

namespace lumavist::capture {
namespace {

// Failure codes are negative, so success codes other than S_OK, such as S_FALSE, pass too.
bool Ok(HRESULT hr) { return hr >= 0; }

// Releases an interface the camera handed out through QueryInterface.
template <typename I>
struct Borrowed {
  // Null until Query fills it, so a failed query releases nothing, while a successful one is
  // released on every return path of the caller.
  I* p = nullptr;
  ~Borrowed() {
    if (p) p->Release();
  }
};

// `iid` must name the interface `I`: the cast from void* below cannot check it, and a mismatch
// would call through the wrong virtual table. On failure `out` is left as it was.
template <typename I>
bool Query(vondra::ICam& camera, const GUID& iid, Borrowed<I>& out) {
  void* object = nullptr;
  if (!Ok(camera.QueryInterface(iid, &object)) || !object) return false;
  out.p = static_cast<I*>(object);
  return true;
}

}  // namespace

std::uint64_t VondraCameraFacts::ModelFlags() const {
  std::uint64_t flags = 0;
  // The camera's own answer comes first; the model entry is the fallback, and 0 means that neither
  // gave flags.
  if (Ok(camera_.get_ModelFlags(&flags))) return flags;
  const VondraModel* model = camera_.query_Model();
  return model ? model->flags : 0;
}

wxString VondraCameraFacts::DisplayName() const {
  const VondraModel* model = camera_.query_Model();
  wxString name;
  if (!model || !model->name) return name;
  for (const vondra_char16* c = model->name; *c; ++c) name.Append(static_cast<wxUniChar>(*c));
  return name;
}

std::optional<std::string> VondraCameraFacts::SerialNumber() const {
  Borrowed<vondra::ISerialNumber> serial;
  if (!Query(camera_, vondra::IID_ISerialNumber, serial)) return std::nullopt;
  char buffer[64] = {};  // every identity text fits 64 bytes
  if (!Ok(serial.p->get_SerialNumber(buffer))) return std::nullopt;
  // Stops at the first zero byte, or at 64 when there is none, so the read stays inside the
  // buffer.
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::optional<std::uint32_t> VondraCameraFacts::RealExposureTime() const {
  std::uint32_t us = 0;
  if (!Ok(camera_.get_RealExpoTime(&us))) return std::nullopt;
  return us;
}

std::optional<std::uint16_t> VondraCameraFacts::AnalogGain() const {
  std::uint16_t gain = 0;
  if (!Ok(camera_.get_ExpoAGain(&gain))) return std::nullopt;
  return gain;
}

std::optional<std::int32_t> VondraCameraFacts::Chrome() const {
  int mono = 0;
  if (!Ok(camera_.get_Chrome(&mono))) return std::nullopt;
  return mono;
}

std::optional<std::int16_t> VondraCameraFacts::Temperature() const {
  std::int16_t t = 0;
  if (!Ok(camera_.get_Temperature(&t))) return std::nullopt;
  return t;
}

std::optional<std::int32_t> VondraCameraFacts::Option(int option) const {
  int value = 0;
  if (!Ok(camera_.get_Option(static_cast<std::uint32_t>(option), &value))) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> VondraCameraFacts::PreviewIndex() const {
  unsigned index = 0;
  if (!Ok(camera_.get_eSize(&index))) return std::nullopt;
  return index;
}

std::optional<std::uint32_t> VondraCameraFacts::StillIndex() const {
  Borrowed<vondra::IStillImage> still;
  if (!Query(camera_, vondra::IID_IStillImage, still)) return std::nullopt;
  // A camera can have the interface and still offer no still resolutions, in which case an index
  // would mean nothing. The early return still releases the interface.
  if (still.p->get_StillResolutionNumber() <= 0) return std::nullopt;
  unsigned index = 0;
  if (!Ok(still.p->get_eStillSize(&index))) return std::nullopt;
  return index;
}

// Zero and negative answers both count as not supported.
bool VondraCameraFacts::SupportsEnIsp() const { return camera_.query_Value("supportenisp") > 0; }

std::optional<Ratio> VondraCameraFacts::ResolutionRatio(std::uint32_t index) const {
  Ratio r;  // 1/1 until the camera says otherwise
  if (!Ok(camera_.get_ResolutionRatio(index, &r.numerator, &r.denominator))) return std::nullopt;
  return r;
}

std::optional<std::pair<float, float>> VondraCameraFacts::PixelSize(std::uint32_t index) const {
  float x = 0, y = 0;
  if (!Ok(camera_.get_PixelSize(index, &x, &y))) return std::nullopt;
  return std::pair{x, y};
}

std::int32_t VondraCameraFacts::BinningFactor() const {
  const char* value = nullptr;
  const char* method = nullptr;
  if (!Ok(camera_.get_Binning(&value, &method)) || !value) return 1;
  char* end = nullptr;
  const long factor = std::strtol(value, &end, 10);
  // `end` equals `value` when no digits were found, which tells "x2" from a real number. The whole
  // condition decides the choice: "4x4" gives 4, while "0x0" and "128x128" fall outside 1 to 64
  // and give 1.
  return end != value && factor >= 1 && factor <= 64 ? static_cast<std::int32_t>(factor) : 1;
}

std::unique_ptr<LibraryCameraFacts> VondraCameraFactsOf(void* cameraObject) {
  if (!cameraObject) return nullptr;
  // The pointer must have been an ICam* when it became void*, since this cast neither checks nor
  // adjusts it. The result only refers to the camera and must go before it does.
  return std::make_unique<VondraCameraFacts>(*static_cast<vondra::ICam*>(cameraObject));
}

}  // namespace lumavist::capture
