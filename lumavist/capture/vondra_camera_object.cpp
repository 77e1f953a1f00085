/*
 * Wraps a lent camera for the rest of the program. Many methods pass a call straight on, adapting
 * types or argument order; the others join several camera calls into one value and fall back to
 * defaults for the parts that fail. Most of these accept only S_OK, so another success code counts
 * as no answer. The wrapper holds just the reference, so the camera itself is the only state the
 * methods share.
 */
#include "capture/vondra_camera_object.h"

#include "capture/roi_presets.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::capture {

HRESULT VondraCameraObject::put_RealTime(std::int32_t on) { return camera_.put_RealTime(on); }

HRESULT VondraCameraObject::set_Name(const char* name, const void* data, std::uint32_t length) {
  return camera_.set_Name(name, data, static_cast<int>(length));
}

HRESULT VondraCameraObject::VenReq(std::uint8_t obscure, std::uint8_t request, std::uint8_t directionIn,
                                   std::uint16_t value, std::uint16_t index, void* buffer, std::uint32_t length,
                                   std::uint32_t* transferred) {
  // The library takes index before value, the reverse of this method. Both are 16-bit, so the
  // compiler would not notice a swap.
  return camera_.VenReq(obscure, request, directionIn, index, value, buffer, length, transferred);
}

HRESULT VondraCameraObject::get_Option(std::uint32_t option, std::int32_t* value) {
  // Reading into a local lets callers pass null for `value`. A failing call that leaves `v` alone
  // stores 0 in `*value`, so the result code has to be checked.
  int v = 0;
  const HRESULT hr = camera_.get_Option(option, &v);
  if (value) *value = v;
  return hr;
}

HRESULT VondraCameraObject::get_Temperature(std::int16_t* temperature) { return camera_.get_Temperature(temperature); }

const VondraModel* VondraCameraObject::query_Model() { return camera_.query_Model(); }

std::uint32_t VondraCameraObject::get_BinningNumber() {
  // The result doubles as the count, so a negative error code must become 0 here and not a huge
  // unsigned number.
  const HRESULT n = camera_.get_BinningNumber();
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

HRESULT VondraCameraObject::get_BinningValue(std::uint32_t index, const char** text) {
  return camera_.get_BinningValue(index, text);
}

std::optional<CameraVideo> VondraCameraObject::Video() const {
  CameraVideo v;
  // The size is the one part that must be there; ratio and region below keep their defaults when
  // the camera gives none.
  if (camera_.get_Size(&v.width, &v.height) != S_OK || v.width <= 0 || v.height <= 0) return std::nullopt;
  unsigned index = 0;
  if (camera_.get_eSize(&index) == S_OK) {
    v.index = index;
    int n = 0, d = 0;
    // Read into locals first, so a failed call or a zero denominator leaves the ratio at 1/1.
    if (camera_.get_ResolutionRatio(index, &n, &d) == S_OK && n > 0 && d > 0) {
      v.ratioNumerator = n;
      v.ratioDenominator = d;
    }
  }
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  if (camera_.get_Roi(&x, &y, &w, &h) == S_OK && w > 0 && h > 0) {
    v.roiX = x;
    v.roiY = y;
    v.roiWidth = w;
    v.roiHeight = h;
  }
  return v;
}

CameraAutoRects VondraCameraObject::AutoRects() const {
  CameraAutoRects r;
  const VondraModel* model = camera_.query_Model();
  // Without a model entry the camera is taken to be a colour one.
  r.colour = !(model && (model->flags & VONDRA_FLAG_MONO));
  // `v` has to be a reference: the camera call that fills it is the other argument of the same
  // call, and a copy could be made before that call ran. The body runs after both, so it sees the
  // new values.
  const auto read = [](HRESULT hr, const VondraRect& v) -> std::optional<std::array<std::int32_t, 4>> {
    if (hr != S_OK) return std::nullopt;
    return std::array<std::int32_t, 4>{v.left, v.top, v.right, v.bottom};
  };
  // Shared by all three reads; what an earlier one left behind is dropped when a later call fails.
  VondraRect v{};
  if (r.colour) r.whiteBalance = read(camera_.get_AWBAuxRect(&v), v);
  r.blackBalance = read(camera_.get_ABBAuxRect(&v), v);
  r.exposure = read(camera_.get_AEAuxRect(&v), v);
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  r.hasFocus = model && (model->flags & (VONDRA_FLAG_FOCUS_MOTOR | VONDRA_FLAG_AUTO_FOCUS));
  // The focus region comes as origin and size and is turned into edges like the others: x 100 and
  // width 200 give left 100, right 300. PutAutoRect converts back.
  if (r.hasFocus && camera_.get_AFRoi(&x, &y, &w, &h) == S_OK)
    r.focus = std::array<std::int32_t, 4>{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                          static_cast<std::int32_t>(x + w), static_cast<std::int32_t>(y + h)};
  int flip = 0;
  r.hflip = camera_.get_HFlip(&flip) == S_OK && flip != 0;
  // Cleared so that the vertical flip cannot take over the horizontal one's value.
  flip = 0;
  r.vflip = camera_.get_VFlip(&flip) == S_OK && flip != 0;
  int rotation = 0;
  if (camera_.get_Option(VONDRA_OPTION_ROTATE, &rotation) == S_OK) r.rotation = rotation;
  return r;
}

HRESULT VondraCameraObject::PutAutoRect(AutoRectKind kind, const std::array<std::int32_t, 4>& rect) {
  const VondraRect v{rect[0], rect[1], rect[2], rect[3]};
  switch (kind) {
    case AutoRectKind::WhiteBalance: return camera_.put_AWBAuxRect(&v);
    case AutoRectKind::BlackBalance: return camera_.put_ABBAuxRect(&v);
    case AutoRectKind::Exposure: return camera_.put_AEAuxRect(&v);
    case AutoRectKind::Focus:
      // Only this kind is converted to unsigned origin and size, so only it is checked: left 300
      // with right 200 would become a width of 4294967196. Equal edges pass and give a size of
      // zero.
      if (rect[2] < rect[0] || rect[3] < rect[1] || rect[0] < 0 || rect[1] < 0) return E_INVALIDARG;
      return camera_.put_AFRoi(static_cast<std::uint32_t>(rect[0]), static_cast<std::uint32_t>(rect[1]),
                               static_cast<std::uint32_t>(rect[2] - rect[0]), static_cast<std::uint32_t>(rect[3] - rect[1]));
  }
  return E_INVALIDARG;
}

HRESULT VondraCameraObject::FocusState(std::int32_t* state, std::int32_t* code) const {
  VondraAfState s{};
  const HRESULT hr = camera_.get_AFState(&s);
  // On any result but S_OK both outputs stay untouched. Either pointer may be null when the caller
  // wants just the other value.
  if (hr != S_OK) return hr;
  if (state) *state = static_cast<std::int32_t>(s.mode);
  if (code) *code = s.result;
  return S_OK;
}

bool VondraCameraObject::HasTemperature() const {
  const VondraModel* model = camera_.query_Model();
  constexpr std::uint64_t kSensorBits = 0x1E00000000000ull, kWithSensor = 0x400ull;
  // The flags must have kWithSensor and at least one bit of kSensorBits. Otherwise, or without a
  // model, a trial reading decides, so the answer can then depend on the camera's state.
  if (model && (model->flags & kSensorBits) && (model->flags & kWithSensor)) return true;
  std::int16_t t = 0;
  return camera_.get_Temperature(&t) == S_OK;
}

bool VondraCameraObject::RawFormat(std::uint32_t& fourcc, std::uint32_t& bits) const {
  return camera_.get_RawFormat(&fourcc, &bits) >= 0;
}

std::optional<std::uint32_t> VondraCameraObject::StillIndex() const {
  void* object = nullptr;
  if (camera_.QueryInterface(vondra::IID_IStillImage, &object) != S_OK || !object) return std::nullopt;
  auto* still = static_cast<vondra::IStillImage*>(object);
  unsigned index = 0;
  // The index is asked for only when there are still resolutions. The result is kept in `ok` so
  // that the interface is released before either return.
  const bool ok = still->get_StillResolutionNumber() > 0 && still->get_eStillSize(&index) == S_OK;
  still->Release();
  if (!ok) return std::nullopt;
  return index;
}

std::pair<std::int32_t, std::int32_t> VondraCameraObject::BinningFactors() const {
  const char* value = nullptr;
  const char* method = nullptr;
  // With a single binning value the text is not read at all; text that does not parse also ends at
  // 1 x 1.
  if (camera_.get_BinningNumber() > 1 && camera_.get_Binning(&value, &method) == S_OK)
    if (const auto bins = ParseBinningText(value)) return *bins;
  return {1, 1};
}

bool VondraCameraObject::Roi(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height) const {
  // Unlike Video, this reports success for a region of zero size too, so callers must look at
  // width and height themselves.
  return camera_.get_Roi(&x, &y, &width, &height) == S_OK;
}

}  // namespace lumavist::capture
