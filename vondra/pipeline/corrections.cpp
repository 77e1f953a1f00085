#include "pipeline/corrections.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <tuple>
#include <utility>

#include "pipeline/library_services.h"

namespace vondra {
namespace {

constexpr std::uint32_t kStatusDelete = 0xFFFFFFFFu;

// The fields of one correction kind, so the three kinds share one body.
struct CorrectionState {
  std::uint8_t& on;
  std::uint8_t& ready;
  std::uint8_t& calibrating;
  std::uint8_t& target;
  std::uint8_t& count;
  std::vector<std::uint32_t>& accum;
  std::mutex& lock;
  const std::function<void()>& hook;
  const char* statusName;
};

template <class T>
CorrectionState Ffc(Pipeline<T>& p) {
  return {p.ffcOn, p.ffcReady, p.ffcCalibrating, p.ffcTarget, p.ffcCount, p.ffcAccum, p.ffcLock, p.hooks.onFfc,
          "PL_SetFfcStatus"};
}
template <class T>
CorrectionState Dfc(Pipeline<T>& p) {
  return {p.dfcOn, p.dfcReady, p.dfcCalibrating, p.dfcTarget, p.dfcCount, p.dfcAccum, p.dfcLock, p.hooks.onDfc,
          "PL_SetDfcStatus"};
}
template <class T>
CorrectionState Fpnc(Pipeline<T>& p) {
  return {p.fpncOn,    p.fpncReady, p.fpncCalibrating, p.fpncTarget,       p.fpncCount,
          p.fpncAccum, p.fpncLock,  p.hooks.onFpnc,    "PL_SetFpncStatus"};
}

HRESULT SetStatus(LibraryServices& services, const CorrectionState& k, std::uint32_t value) {
  if (services.Wants(kTraceDebugClass)) services.Printf("%s: 0x%08x", k.statusName, value);
  std::lock_guard<std::mutex> guard(k.lock);
  if (value == 0) {
    k.on = 0;
    return S_OK;
  }
  if (value == 1) {
    if (!k.ready) return E_UNEXPECTED;
    k.on = 1;
    return S_OK;
  }
  if (value == kStatusDelete) {
    if (!k.ready) return S_FALSE;
    k.on = 0;
    k.ready = 0;
    k.target = 0;
    k.count = 0;
    k.hook();
    return S_OK;
  }
  const std::uint32_t frames = value & 0x00FFFFFFu;
  if ((value & 0xFF000000u) == 0xFF000000u && frames >= 1 && frames <= 255) {
    k.target = static_cast<std::uint8_t>(frames);
    return S_OK;
  }
  return E_INVALIDARG;
}

std::uint32_t StatusWord(const CorrectionState& k) {
  std::lock_guard<std::mutex> guard(k.lock);
  const std::uint32_t state = !k.ready ? 0u : k.on ? 1u : 2u;
  if (!k.calibrating) return state;
  return state | static_cast<std::uint32_t>(k.count) << 8 | static_cast<std::uint32_t>(k.target) << 16;
}

bool Calibrating(const CorrectionState& k) {
  std::lock_guard<std::mutex> guard(k.lock);
  return k.calibrating != 0;
}

// (calibrating, apply) of one kind.
std::pair<bool, bool> FrameFlags(const CorrectionState& k) {
  std::lock_guard<std::mutex> guard(k.lock);
  return {k.calibrating != 0, k.on != 0 && k.ready != 0};
}

HRESULT StartCalibration(const CorrectionState& k) {
  std::lock_guard<std::mutex> guard(k.lock);
  if (k.target == 0) k.target = 1;
  k.count = 0;
  std::fill(k.accum.begin(), k.accum.end(), 0u);
  k.calibrating = 1;
  return S_OK;
}

}  // namespace

template <class T>
HRESULT PL_SetFfcStatus(Pipeline<T>& p, std::uint32_t value) {
  return SetStatus(*p.services, Ffc(p), value);
}
template <class T>
HRESULT PL_SetDfcStatus(Pipeline<T>& p, std::uint32_t value) {
  return SetStatus(*p.services, Dfc(p), value);
}
template <class T>
HRESULT PL_SetFpncStatus(Pipeline<T>& p, std::uint32_t value) {
  return SetStatus(*p.services, Fpnc(p), value);
}

template <class T>
std::uint32_t PL_FfcStatusWord(Pipeline<T>& p) {
  return StatusWord(Ffc(p));
}
template <class T>
std::uint32_t PL_DfcStatusWord(Pipeline<T>& p) {
  return StatusWord(Dfc(p));
}
template <class T>
std::uint32_t PL_FpncStatusWord(Pipeline<T>& p) {
  return StatusWord(Fpnc(p));
}

template <class T>
bool PL_CalibrationRunning(Pipeline<T>& p) {
  return Calibrating(Ffc(p)) || Calibrating(Dfc(p)) || Calibrating(Fpnc(p));
}

template <class T>
CorrectionFlags PL_CorrectionFlags(Pipeline<T>& p) {
  CorrectionFlags f;
  std::tie(f.ffcCalibrating, f.ffcApply) = FrameFlags(Ffc(p));
  std::tie(f.dfcCalibrating, f.dfcApply) = FrameFlags(Dfc(p));
  std::tie(f.fpncCalibrating, f.fpncApply) = FrameFlags(Fpnc(p));
  return f;
}

template <class T>
HRESULT PL_FfcOnce(Pipeline<T>& p) {
  return StartCalibration(Ffc(p));
}
template <class T>
HRESULT PL_DfcOnce(Pipeline<T>& p) {
  return StartCalibration(Dfc(p));
}
template <class T>
HRESULT PL_FpncOnce(Pipeline<T>& p) {
  return StartCalibration(Fpnc(p));
}

// The correction files are not read or written yet.
template <class T>
HRESULT PL_FfcExport(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t) {
  return E_NOTIMPL;
}
template <class T>
HRESULT PL_DfcExport(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t) {
  return E_NOTIMPL;
}
template <class T>
HRESULT PL_FpncExport(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t) {
  return E_NOTIMPL;
}
template <class T>
HRESULT PL_FfcImport(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t) {
  return E_NOTIMPL;
}
template <class T>
HRESULT PL_DfcImport(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t) {
  return E_NOTIMPL;
}
template <class T>
HRESULT PL_FpncImport(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t) {
  return E_NOTIMPL;
}

// The calibration and correction stages do not change frames yet.
template <class T>
void PL_FfcAccumulate(Pipeline<T>&, const T*, std::int32_t, std::int32_t, std::uint8_t) {}
template <class T>
void PL_FfcFinish(Pipeline<T>&, std::int32_t, std::int32_t, std::uint8_t) {}
template <class T>
void PL_FfcApply(Pipeline<T>&, T*, std::int32_t, std::int32_t) {}
template <class T>
void PL_DfcAccumulate(Pipeline<T>&, const T*, std::int32_t, std::int32_t, std::uint8_t) {}
template <class T>
void PL_DfcFinish(Pipeline<T>&, std::int32_t, std::int32_t, std::uint8_t) {}
template <class T>
void PL_DfcApply(Pipeline<T>&, T*, std::int32_t, std::int32_t) {}
template <class T>
void PL_FpncAccumulate(Pipeline<T>&, const T*, std::int32_t, std::int32_t, std::uint8_t) {}
template <class T>
void PL_FpncFinish(Pipeline<T>&, std::int32_t, std::int32_t, std::uint8_t) {}
template <class T>
void PL_FpncApply(Pipeline<T>&, T*, std::int32_t, std::int32_t) {}

HRESULT FfcFile(const void* const*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t,
                const char*) {
  return E_NOTIMPL;
}

#define VONDRA_CORR_KIND(T, K)                                                                       \
  template HRESULT PL_Set##K##Status<T>(Pipeline<T>&, std::uint32_t);                                \
  template std::uint32_t PL_##K##StatusWord<T>(Pipeline<T>&);                                        \
  template HRESULT PL_##K##Once<T>(Pipeline<T>&);                                                    \
  template HRESULT PL_##K##Export<T>(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t);     \
  template HRESULT PL_##K##Import<T>(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t);     \
  template void PL_##K##Accumulate<T>(Pipeline<T>&, const T*, std::int32_t, std::int32_t, std::uint8_t); \
  template void PL_##K##Finish<T>(Pipeline<T>&, std::int32_t, std::int32_t, std::uint8_t);           \
  template void PL_##K##Apply<T>(Pipeline<T>&, T*, std::int32_t, std::int32_t);

#define VONDRA_CORR_INSTANTIATE(T) VONDRA_CORR_KIND(T, Ffc) VONDRA_CORR_KIND(T, Dfc) VONDRA_CORR_KIND(T, Fpnc)

VONDRA_CORR_INSTANTIATE(std::uint8_t)
VONDRA_CORR_INSTANTIATE(std::uint16_t)
template bool PL_CalibrationRunning<std::uint8_t>(Pipeline<std::uint8_t>&);
template bool PL_CalibrationRunning<std::uint16_t>(Pipeline<std::uint16_t>&);
template CorrectionFlags PL_CorrectionFlags<std::uint8_t>(Pipeline<std::uint8_t>&);
template CorrectionFlags PL_CorrectionFlags<std::uint16_t>(Pipeline<std::uint16_t>&);
#undef VONDRA_CORR_INSTANTIATE
#undef VONDRA_CORR_KIND

}  // namespace vondra
