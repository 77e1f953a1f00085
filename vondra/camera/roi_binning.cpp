// Region of interest over several rectangles, the device's own parameter pair, and the
// hardware binning lists of the camera object.
#include "camera/roi_binning.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/device_utilities.h"
#include "control/pl_base.h"
#include "device/device_ops.h"
#include "models/camera_model.h"
#include "pipeline/corrections.h"

namespace vondra {
namespace {

namespace mf = model_flag;

}  // namespace

// A new region changes the frame size: the stream is rebuilt around it without
// restarting the sensor, and correction data of the old size is discarded.
HRESULT RestartStreamForRegion(BaseImpl& camera) {
  // The lock is held to the end of the function, so the Started test, the stop and the new start
  // form one unit that no other holder of this lock can interrupt.
  const auto serial = camera.LockStartStop();
  if (!camera.Started()) return S_OK;  // stopped meanwhile: the next start takes the region
  camera.stopStep();
  // The correction data is dropped between the stop and the start, so that no frame of the new
  // size meets data made for the old one.
  if (PlBase* control = camera.Control()) {
    control->WithPipeline([](auto& p) {
      PL_SetFfcStatus(p, 0xFFFFFFFFu);
      PL_SetDfcStatus(p, 0xFFFFFFFFu);
      PL_SetFpncStatus(p, 0xFFFFFFFFu);
      return S_OK;
    });
  }
  const HRESULT hr = camera.startStep(false);
  if (FAILED(hr)) VONDRA_LOG_ERROR("%s: restart failed, 0x%08x", "put_Roi", static_cast<unsigned>(hr));
  return hr;
}

// ---- pure rules ---------------------------------------------------------------------------------

HRESULT CheckRoiArguments(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                          std::uint32_t bw, std::uint32_t bh) {
  // Odd offsets or sizes would move the crop off the Bayer phase of the frame.
  if ((x | y | w | h) & 1u) return E_INVALIDARG;
  // Width and height must agree on being zero: 0 x 0 is the full-frame request, while 0 x 480
  // means nothing.
  if ((w == 0) != (h == 0)) return E_INVALIDARG;
  // All zeros skip the bounds tests. An offset without a size, such as x = 16 with w = 0, does
  // enter the block and fails on the minimum of 8.
  if (x != 0 || y != 0 || w != 0) {
    // Offset and size are tested singly and then as a sum: in a frame 1920 wide, x = 1916 and w =
    // 8 each pass alone, but 1924 exceeds 1920 and is refused.
    if (w < 8 || h < 8 || x >= bw || y >= bh || w > bw || h > bh || std::uint64_t{x} + w > bw ||
        std::uint64_t{y} + h > bh)
      return E_INVALIDARG;
  }
  return S_OK;
}

// The region must have passed CheckRoiArguments first, since the unsigned subtractions below would
// wrap if y + h exceeded bh. In an upside-down frame of 1080 rows, y = 100 and h = 200 give top
// 780 and bottom 980.
RoiRect RoiFromCaller(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t bw,
                      std::uint32_t bh, bool upsideDown) {
  RoiRect rect;
  // The untouched rectangle stands for the full frame, so the two ways of asking for it are kept
  // in the same form.
  if ((x == 0 && y == 0 && w == 0 && h == 0) || (x == 0 && y == 0 && w == bw && h == bh)) return rect;
  rect.left = static_cast<std::int32_t>(x);
  rect.right = static_cast<std::int32_t>(x + w);
  if (upsideDown) {
    rect.top = static_cast<std::int32_t>(bh - y - h);
    rect.bottom = static_cast<std::int32_t>(bh - y);
  } else {
    rect.top = static_cast<std::int32_t>(y);
    rect.bottom = static_cast<std::int32_t>(y + h);
  }
  return rect;
}

// Looser than CheckRoiArguments: odd values and sizes under 8 pass. The 64-bit sums matter because
// nothing bounds x beforehand: x = 4294967295 with w = 2 would wrap to 1 in 32 bits and seem to
// fit.
bool RegionFits(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t bw,
                std::uint32_t bh) {
  return w != 0 && h != 0 && std::uint64_t{x} + w <= bw && std::uint64_t{y} + h <= bh;
}

// The value 0x0102 reads "2x1", and 0 reads "1x1". Each factor is one byte, so the longest text is
// "255x255", well within the buffer.
std::string BinValueText(std::uint32_t value) {
  const unsigned hf = (value & 0xFF) ? (value & 0xFF) : 1;
  const unsigned vf = ((value >> 8) & 0xFF) ? ((value >> 8) & 0xFF) : 1;
  char text[16];
  std::snprintf(text, sizeof text, "%ux%u", hf, vf);
  return text;
}

// The value 0x677641 holds the bytes 0x41, 0x76, 0x67 and reads "Avg". The value 2 starts with an
// unprintable byte and reads "2"; 0 gives an empty name and reads "0".
std::string BinMethodText(std::uint32_t method) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((method >> (8 * i)) & 0xFF);
    if (c == 0) break;
    // Bytes from 0x80 up are refused whether char is signed or not: they are negative in the one
    // case and above 0x7E in the other.
    if (c < 0x20 || c > 0x7E) {
      name.clear();
      break;
    }
    name.push_back(c);
  }
  if (!name.empty() && (method >> (8 * name.size())) == 0) return name;
  return std::to_string(method);
}

std::vector<std::string> BinValueTexts(const std::vector<std::uint32_t>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (std::uint32_t v : values) out.push_back(BinValueText(v));
  return out;
}

std::vector<std::string> BinMethodTexts(const std::vector<std::uint32_t>& methods) {
  std::vector<std::string> out;
  out.reserve(methods.size());
  for (std::uint32_t m : methods) out.push_back(BinMethodText(m));
  return out;
}

bool ParseBinValue(const char* text, std::uint8_t& horizontal, std::uint8_t& vertical) {
  unsigned char h = 0, v = 0;
  // The outputs are written only after a full match, so on failure the caller's own defaults stay
  // in place.
  if (!text || std::sscanf(text, "%hhux%hhu", &h, &v) != 2 || h == 0 || v == 0) return false;
  horizontal = h;
  vertical = v;
  return true;
}

// `current` is handed back without being checked against the list, so it may be -1 or lie past the
// end; put_Binning deals with both. An empty text selects nothing when the list is empty.
int PickBinIndex(const std::vector<std::string>& list, const char* text, int current) {
  if (!text) return current;
  if (*text == 0) return list.empty() ? -1 : 0;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<int>(i);
  return -1;
}

const char* InternBinText(const std::string& text) {
  // The distinct texts of binning lists are few; each is kept for the process's life so
  // that a pointer handed to a caller stays valid.
  static std::mutex lock;
  // A std::set does not move its elements on insertion, so pointers handed out earlier survive
  // later calls. Inserting a text already present returns the existing element, and equal texts
  // share one pointer.
  static std::set<std::string> texts;
  std::lock_guard<std::mutex> guard(lock);
  return texts.insert(text).first->c_str();
}

// ---- several regions ----------------------------------------------------------------------------

HRESULT BaseImpl::put_RoiN(const std::uint32_t* x, const std::uint32_t* y, const std::uint32_t* w,
                           const std::uint32_t* h, std::uint32_t count) {
  // The request is checked and converted into local lists first, and the device's region list or
  // grid is changed only after the thread check. A refused region therefore leaves the regions in
  // force as they were.
  if (!device_ || !control_) return E_UNEXPECTED;
  const std::uint16_t maximum = model_->maxRegionCount;
  if (maximum == 0) {
    VONDRA_LOG_DEBUG("%s: notimpl", "put_RoiN");
    return E_NOTIMPL;
  }
  VONDRA_LOG_DEBUG("%s: Num = %u", "put_RoiN", count);
  const std::uint32_t bw = BinnedWidth(), bh = BinnedHeight();
  const bool gridModel = (model_->flags & mf::kGentlPcie) != 0;
  std::vector<RoiRect> list;
  RoiRect combined;
  std::vector<RoiRect> columns, rows;
  // A count of zero asks for the regions to be cleared; the four arrays are not looked at then and
  // may be null.
  if (count != 0) {
    if (!x || !y || !w || !h) return E_POINTER;
    if (count > maximum) {
      VONDRA_LOG_DEBUG("%s: num too big, %u > %hu", "put_RoiN", count, maximum);
      return E_INVALIDARG;
    }
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      VONDRA_LOG_DEBUG("%s: %u = [%u, %u, %u, %u]", "put_RoiN", i, x[i], y[i], w[i], h[i]);
      if (!RegionFits(x[i], y[i], w[i], h[i], bw, bh)) return E_INVALIDARG;
      RoiRect r;
      r.left = static_cast<std::int32_t>(x[i]);
      r.right = static_cast<std::int32_t>(x[i] + w[i]);
      // Rows are flipped as in RoiFromCaller. RegionFits has already ensured that y + h is within
      // bh, so the subtractions cannot wrap.
      if (control_->upsideDown) {
        r.top = static_cast<std::int32_t>(bh - y[i] - h[i]);
        r.bottom = static_cast<std::int32_t>(bh - y[i]);
      } else {
        r.top = static_cast<std::int32_t>(y[i]);
        r.bottom = static_cast<std::int32_t>(y[i] + h[i]);
      }
      list.push_back(r);
    }
    if (const HRESULT hr = device_->CombineRoiN(list.data(), count, combined); FAILED(hr)) return hr;
    // Grid models are given the regions as columns and rows, so their list must also split into
    // such a grid; a failure ends the call before anything is set.
    if (gridModel) {
      if (const HRESULT hr = RoiRect::SplitRoiGrid(list.data(), count, columns, rows); FAILED(hr)) return hr;
    }
  }
  if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;

  bool changed = false;
  if (!gridModel) {
    if (count == 0) {
      // Whether there is anything to clear has to be asked before ResetRoiList, which is handed
      // both the device and the flag examined here.
      changed = multiRoiActive || device_->HasRegionList();
      ResetRoiList(*device_, multiRoiActive);
    } else {
      changed = SetRoiList(*device_, multiRoiActive, combined, list.data(), count);
    }
  } else {
    if (count == 0) {
      changed = device_->HasRegionGrid();
      ResetRoiList(*device_, multiRoiActive);
    } else if (device_->SetRegionGrid(combined, std::move(columns), std::move(rows), list)) {
      multiRoiActive = true;
      changed = true;
    }
  }
  // An unchanged request ends here, which spares a running camera the stop and start of its
  // stream.
  if (!changed) return S_FALSE;
  if (started_) {
    if (const HRESULT hr = RestartStreamForRegion(*this); FAILED(hr)) return hr;
    VONDRA_LOG_DEBUG("%s: ok", "put_RoiN");
  }
  return S_OK;
}

HRESULT BaseImpl::put_XY(int x, int y) {
  if (!device_) return E_UNEXPECTED;
  // The pair travels as one word: x in the low half, y in the high half.
  const std::uint32_t word = (static_cast<std::uint32_t>(x) & 0xFFFF) | (static_cast<std::uint32_t>(y) << 16);
  return device_->Put(DeviceSetting::kBinningParam, word);
}

// ---- hardware binning lists -----------------------------------------------------------------------

HRESULT BaseImpl::get_BinningNumber() {
  // The return value is the count itself, so a missing device reads as an empty list rather than
  // as an error code.
  if (!device_) return 0;
  return static_cast<HRESULT>(device_->GetBinValues().size());
}

HRESULT BaseImpl::get_BinningValue(unsigned index, const char** value) {
  if (!device_) return E_NOTIMPL;
  const std::vector<std::uint32_t> values = device_->GetBinValues();
  if (values.empty()) return E_NOTIMPL;
  if (index >= values.size()) return E_INVALIDARG;
  // The text is interned because the list and the string are temporaries of this call. A null
  // `value` is allowed and merely tests the index.
  if (value) *value = InternBinText(BinValueText(values[index]));
  return S_OK;
}

HRESULT BaseImpl::get_BinningMethod(unsigned index, const char** method) {
  if (!device_) return E_NOTIMPL;
  const std::vector<std::uint32_t> methods = device_->GetBinMethods();
  // Methods are a list of their own, so the index is checked against its length and not against
  // that of the values.
  if (methods.empty()) return E_NOTIMPL;
  if (index >= methods.size()) return E_INVALIDARG;
  if (method) *method = InternBinText(BinMethodText(methods[index]));
  return S_OK;
}

namespace {

// The hardware bin factors in force, in the device's value encoding.
std::uint32_t FactorsInForce(const PlBase& control) {
  // Horizontal 2 and vertical 4 give 0x0402, the layout that BinValueText reads.
  return control.bin.horizontal | (std::uint32_t{control.bin.vertical} << 8);
}

}  // namespace

// The list entry of the factors in force; -1 when none has them (a device whose list
// lacks 1x1, before any value was chosen): the frame is then not binned as any entry says.
int BaseImpl::CurrentBinValueIndex(const std::vector<std::uint32_t>& values) const {
  // Entries are compared as texts and not as numbers, because several codes can mean the same
  // factors: 0x0000 and 0x0101 both read "1x1".
  const std::string current = BinValueText(FactorsInForce(*control_));
  for (std::size_t i = 0; i < values.size(); ++i)
    if (BinValueText(values[i]) == current) return static_cast<int>(i);
  return -1;
}

HRESULT BaseImpl::get_Binning(const char** value, const char** method) {
  if (!device_ || !control_) return E_NOTIMPL;
  const std::vector<std::uint32_t> values = device_->GetBinValues();
  if (values.empty()) return E_NOTIMPL;
  const std::vector<std::uint32_t> methods = device_->GetBinMethods();
  const int index = CurrentBinValueIndex(values);
  if (value) {
    // Without a matching entry the factors in force are reported themselves, so the caller still
    // learns how the frame is binned.
    const std::uint32_t code = index >= 0 ? values[static_cast<std::size_t>(index)] : FactorsInForce(*control_);
    *value = InternBinText(BinValueText(code));
  }
  // A method index past the end of the list, as with an empty list, yields a null pointer and not
  // an error.
  if (method) *method = control_->binMethodIndex < methods.size() ? InternBinText(BinMethodText(methods[control_->binMethodIndex])) : nullptr;
  return S_OK;
}

HRESULT BaseImpl::put_Binning(const char* value, const char* method) {
  if (!device_ || !control_) return E_NOTIMPL;
  const std::vector<std::uint32_t> values = device_->GetBinValues();
  if (values.empty()) return E_NOTIMPL;
  const std::vector<std::uint32_t> methods = device_->GetBinMethods();
  VONDRA_LOG_DEBUG("%s: %s, %s", "put_Binning", value ? value : "(null)", method ? method : "(null)");
  if (!value && !method) return S_FALSE;
  const std::vector<std::string> valueTexts = BinValueTexts(values);
  const std::vector<std::string> methodTexts = BinMethodTexts(methods);
  const int currentValue = CurrentBinValueIndex(values);
  // With no value given, the index may stay at -1, which is why only a given value is refused
  // below for having none.
  const int newValue = value ? PickBinIndex(valueTexts, value, currentValue) : currentValue;
  if (value && newValue < 0) {
    VONDRA_LOG_DEBUG("%s: bad, %s", "put_Binning", value);
    return E_INVALIDARG;
  }
  const int newMethod = PickBinIndex(methodTexts, method, control_->binMethodIndex);
  // An empty method list has no entry to select; a method text is then refused.
  if (newMethod < 0 || (method && static_cast<std::size_t>(newMethod) >= methods.size())) {
    // `method` is not null here: a null one returns the stored index, which is unsigned and cannot
    // be negative.
    VONDRA_LOG_DEBUG("%s: bad, %s", "put_Binning", method);
    return E_INVALIDARG;
  }
  if (newValue == currentValue && newMethod == control_->binMethodIndex) {
    VONDRA_LOG_DEBUG("%s: sfalse, %hhu, %hhu", "put_Binning", static_cast<std::uint8_t>(newValue),
                     static_cast<std::uint8_t>(newMethod));
    return S_FALSE;
  }
  if (newMethod != control_->binMethodIndex) control_->binMethodIndex = static_cast<std::uint8_t>(newMethod);
  if (newValue != currentValue) {
    const bool threads = engine_.Threads().AnyAlive();
    // New factors change the frame size, so they are refused while the camera is started or a
    // thread is alive. A change of method alone does not come through here and can reach the
    // device while streaming.
    if (started_ || threads) {
      VONDRA_LOG_ERROR("%s: unexpected", "put_Binning");
      return E_UNEXPECTED;
    }
    // Regions are given in binned pixels, so those set under the old factors no longer describe
    // the same area and are dropped first.
    ResetRoiList(*device_, multiRoiActive);
    std::uint8_t h = 1, v = 1;
    // The result can be ignored: BinValueText writes factors from 1 to 255, which always parse.
    ParseBinValue(valueTexts[static_cast<std::size_t>(newValue)].c_str(), h, v);
    control_->bin.horizontal = h;
    control_->bin.vertical = v;
    VONDRA_LOG_DEBUG("%s: bin = %hhux%hhu", "SetBin", h, v);
    // PlbInit is not passed the factors, so they are stored in the control before the pipeline is
    // set up again.
    if (control_->HasPipeline()) control_->PlbInit(control_->pixelFormat, false);
    LoadRoi();
  }
  // A new method alone keeps the factors in force, also when no list entry has them.
  const std::uint32_t valueCode =
      newValue >= 0 ? values[static_cast<std::size_t>(newValue)] : FactorsInForce(*control_);
  // An empty method list sends 0, and an index past the end falls back to the first entry, so the
  // list is not read out of bounds.
  device_->SetBinning(valueCode,
                      methods.empty() ? 0 : methods[control_->binMethodIndex < methods.size() ? control_->binMethodIndex : 0]);
  VONDRA_LOG_DEBUG("%s: ok, %s, %s", "put_Binning", BinValueText(valueCode).c_str(),
                   methods.empty() ? "" : methodTexts[control_->binMethodIndex < methods.size() ? control_->binMethodIndex : 0].c_str());
  return S_OK;
}

}  // namespace vondra
