// Starting, stopping and closing a camera, and the pull, wait, trigger and snap exports.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "api/camera_export.h"
#include "api/camera_open.h"
#include "api/export_guard.h"
#include "api/exports_support.h"
#include "platform/wintypes.h"
#include "vondra/icam.h"

namespace vondra {
namespace {

// Lets the trace lines print callbacks of differing types with "%p", which takes an object pointer
// and not a function pointer. A null callback comes out as a null pointer.
template <class F>
const void* P(F f) {
  // A static_cast cannot turn a function pointer into an object pointer, hence the
  // reinterpret_cast. The result is only printed here, never called.
  return reinterpret_cast<const void*>(f);
}

// The event callback of a pull start without one: events arrive and are dropped.
void IgnoreEvent(unsigned, void*) {}

// Which pull of the camera object a helper runs.
enum class Pull { Image, Still, TriggerSync };

// The one place where a Pull value becomes a camera call; PullRecord, PullSize and DllPullImageExt
// all come through here. It takes a reference, so the caller must have ruled out a null handle
// first. `info` may be null, which is how PullRecord says that no frame record is wanted.
HRESULT RunPull(ICam& cam, Pull kind, std::uint32_t waitMs, void* buffer, int bits, int rowPitch,
                VondraFrameInfo* info) {
  switch (kind) {
    case Pull::Image: return cam.pull_image_wait(waitMs, buffer, bits, rowPitch, info);
    case Pull::Still: return cam.pull_still_wait(waitMs, buffer, bits, rowPitch, info);
    case Pull::TriggerSync: return cam.triggersync(waitMs, buffer, bits, rowPitch, info);
  }
  // Reached only by a value outside the enumerators, since each case above returns. A new
  // enumerator without a case would end up here and fail with E_UNEXPECTED.
  return E_UNEXPECTED;
}

// The shared pull: the camera fills a zeroed record of its own size, and only a pull that
// succeeded copies the caller's generation of it (24, 40 or 104 bytes) out, so a caller's
// record is never half-written.
HRESULT PullRecord(HVondra h, Pull kind, std::uint32_t waitMs, void* buffer, int bits, int rowPitch, void* out,
                   std::size_t outBytes) {
  // The exports built on this helper do not test the handle themselves, so this check has to come
  // before `*h` below.
  if (!h) return E_INVALIDARG;
  VondraFrameInfo info{};
  // The camera gets the local record and not the caller's pointer, because the caller's may be an
  // older, shorter structure. Without `out` the camera is told that no record is wanted.
  const HRESULT hr = RunPull(*h, kind, waitMs, buffer, bits, rowPitch, out ? &info : nullptr);
  // Works only while each FrameInfo generation has the layout of the leading bytes of
  // VondraFrameInfo, and `outBytes` must not exceed its size. With sizeof(FrameInfoV2), for
  // example, just that many bytes are written and the newer fields behind them never reach the
  // caller. A failed pull leaves `out` as it was.
  if (SUCCEEDED(hr) && out) std::memcpy(out, &info, outBytes);
  return hr;
}

// The width-and-height form: the record is always asked for, its first two fields go out.
HRESULT PullSize(HVondra h, Pull kind, void* buffer, int bits, int rowPitch, unsigned* width, unsigned* height) {
  // Same role as in PullRecord: the width-and-height exports rely on this test for a null handle.
  if (!h) return E_INVALIDARG;
  VondraFrameInfo info{};
  // The wait is fixed at 0, as this family of exports has no wait argument. Unlike PullRecord, it
  // passes a record even when both size pointers are null.
  const HRESULT hr = RunPull(*h, kind, 0, buffer, bits, rowPitch, &info);
  if (SUCCEEDED(hr)) {
    // Each pointer is optional by itself, so a host may ask for the width alone. After a failed
    // pull neither is touched, and the host's variables keep their old values.
    if (width) *width = info.v4.width;
    if (height) *height = info.v4.height;
  }
  return hr;
}

// Shortens the long argument list of ICam::start for the exports below. Each of them fills one way
// of delivery and leaves the others null: a window with a message, an event callback, or one of
// the three data callbacks, which V3 and V4 may pair with an event callback. The data and event
// contexts travel separately. `h` is dereferenced at once, so callers check it first.
HRESULT Start(HVondra h, VondraDataCallbackV1 v1, VondraDataCallbackV2 v2, VondraDataCallbackV4 v4, void* dataCtx,
              VondraEventCallback event, VondraEventCallbackExt eventExt, void* eventCtx, void* window,
              std::uint32_t message) {
  return h->start(v1, v2, v4, nullptr, nullptr, dataCtx, event, eventExt, eventCtx, window, message);
}

}  // namespace
}  // namespace vondra

using namespace vondra;

extern "C" {

// ---- start modes ----

HRESULT Vondra_StartPullModeWithWndMsg(HVondra h, void* window, unsigned message) {
  VONDRA_API_TRACE(__func__, "%p, %p, %u", static_cast<void*>(h), window, message);
  // `__func__` is read out here and not in the lambda, where it would name the lambda's own call
  // operator instead of the export.
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // A window start needs both parts: a null window or message number 0 is refused before the
    // camera is touched.
    if (!h || !window || message == 0) return E_INVALIDARG;
    return Start(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, window, message);
  });
}

// A null callback is accepted here, while DllStartPullModeWithCallbackExt refuses it. IgnoreEvent
// then takes its place and is handed `ctx`, which it does not use.
HRESULT Vondra_StartPullModeWithCallback(HVondra h, VondraEventCallback callback, void* ctx) {
  VONDRA_API_TRACE("Vondra_StartPullModeWithCallback", "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h) return E_INVALIDARG;
    // Pull mode is told apart from push mode by an event callback, so one is always given.
    return Start(h, nullptr, nullptr, nullptr, nullptr, callback ? callback : IgnoreEvent, nullptr, ctx, nullptr, 0);
  });
}

// Forwards to the Vondra_ export and writes no trace line of its own, so the log shows the call
// once, under the Vondra_ name. The two guards nest: the inner one has already run when its result
// passes through the outer one.
HRESULT DllStartPullModeWithCallback(HVondra h, VondraEventCallback callback, void* ctx) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_StartPullModeWithCallback(h, callback, ctx); });
}

HRESULT DllStartPullModeWithCallbackExt(HVondra h, VondraEventCallbackExt callback, void* ctx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h || !callback) return E_INVALIDARG;
    return Start(h, nullptr, nullptr, nullptr, nullptr, nullptr, callback, ctx, nullptr, 0);
  });
}

// `ctx` is the context of the data callback. No event callback is registered, so the event slots
// and the event context stay null.
HRESULT Vondra_StartPushMode(HVondra h, VondraDataCallbackV1 callback, void* ctx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h || !callback) return E_INVALIDARG;
    return Start(h, callback, nullptr, nullptr, ctx, nullptr, nullptr, nullptr, nullptr, 0);
  });
}

// Differs from Vondra_StartPushMode only in the slot the callback goes to, which is the one for
// the V2 signature.
HRESULT Vondra_StartPushModeV2(HVondra h, VondraDataCallbackV2 callback, void* ctx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h || !callback) return E_INVALIDARG;
    return Start(h, nullptr, callback, nullptr, ctx, nullptr, nullptr, nullptr, nullptr, 0);
  });
}

// Takes the same data callback type as V2 and adds an event callback with a context of its own.
// Only the data callback is required; a null event callback is passed on as it is.
HRESULT Vondra_StartPushModeV3(HVondra h, VondraDataCallbackV2 dataCallback, void* dataCtx,
                               VondraEventCallback eventCallback, void* eventCtx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p, %p, %p", static_cast<void*>(h), P(dataCallback), dataCtx, P(eventCallback),
                   eventCtx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h || !dataCallback) return E_INVALIDARG;
    return Start(h, nullptr, dataCallback, nullptr, dataCtx, eventCallback, nullptr, eventCtx, nullptr, 0);
  });
}

// The V3 start with the V4 data callback. The callback must go into the third data slot, because
// the three slots differ in type and in the signature the camera calls.
HRESULT Vondra_StartPushModeV4(HVondra h, VondraDataCallbackV4 dataCallback, void* dataCtx,
                               VondraEventCallback eventCallback, void* eventCtx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p, %p, %p", static_cast<void*>(h), P(dataCallback), dataCtx, P(eventCallback),
                   eventCtx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h || !dataCallback) return E_INVALIDARG;
    return Start(h, nullptr, nullptr, dataCallback, dataCtx, eventCallback, nullptr, eventCtx, nullptr, 0);
  });
}

HRESULT Vondra_Stop(HVondra h) {
  VONDRA_API_TRACE(__func__, "%p", static_cast<void*>(h));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h) return E_INVALIDARG;
    // Nothing that stop() may return is looked at: with a valid handle the body answers S_OK.
    h->stop();
    return S_OK;
  });
}

// Returns nothing, so a host cannot learn from it how the close went. It runs under Guarded, while
// the other exports of this file that take a handle use GuardedCamera.
void Vondra_Close(HVondra h) {
  VONDRA_API_TRACE(__func__, "%p", static_cast<void*>(h));
  Guarded(__func__, [&] { CloseCamera(h); });
}

HRESULT Vondra_Pause(HVondra h, int pause) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), pause);
  // Any nonzero value is brought to 1 before it reaches the camera, so -5 and 1 both pause.
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->pause(pause ? 1 : 0) : E_INVALIDARG; });
}

// ---- pulls ----

HRESULT Vondra_PullImage(HVondra h, void* buffer, int bits, unsigned* width, unsigned* height) {
  VONDRA_API_TRACE(__func__, "%p, %p, %d, %p, %p", static_cast<void*>(h), buffer, bits, static_cast<void*>(width),
                   static_cast<void*>(height));
  // Equals Vondra_PullImageWithRowPitch with a row pitch of 0. PullSize makes the handle check, so
  // there is none here.
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return PullSize(h, Pull::Image, buffer, bits, 0, width, height); });
}

HRESULT Vondra_PullStillImage(HVondra h, void* buffer, int bits, unsigned* width, unsigned* height) {
  VONDRA_API_TRACE(__func__, "%p, %p, %d, %p, %p", static_cast<void*>(h), buffer, bits, static_cast<void*>(width),
                   static_cast<void*>(height));
  // The still counterpart of Vondra_PullImage; only the Pull value differs, and with it the camera
  // method that RunPull picks.
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return PullSize(h, Pull::Still, buffer, bits, 0, width, height); });
}

HRESULT Vondra_PullImageWithRowPitch(HVondra h, void* buffer, int bits, int rowPitch, unsigned* width,
                                     unsigned* height) {
  VONDRA_API_TRACE(__func__, "%p, %p, %d, %d, %p, %p", static_cast<void*>(h), buffer, bits, rowPitch,
                   static_cast<void*>(width), static_cast<void*>(height));
  // The pitch goes to the camera as given, without a range check here.
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullSize(h, Pull::Image, buffer, bits, rowPitch, width, height);
  });
}

HRESULT Vondra_PullStillImageWithRowPitch(HVondra h, void* buffer, int bits, int rowPitch, unsigned* width,
                                          unsigned* height) {
  VONDRA_API_TRACE(__func__, "%p, %p, %d, %d, %p, %p", static_cast<void*>(h), buffer, bits, rowPitch,
                   static_cast<void*>(width), static_cast<void*>(height));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullSize(h, Pull::Still, buffer, bits, rowPitch, width, height);
  });
}

// `info` may be null, and then only the buffer is asked for. The size passed to PullRecord must be
// that of the type in this signature: a larger one would write past the end of the host's record.
HRESULT Vondra_PullImageV2(HVondra h, void* buffer, int bits, FrameInfoV2* info) {
  VONDRA_API_TRACE(__func__, "%p, %p, %d, %p", static_cast<void*>(h), buffer, bits, static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, Pull::Image, 0, buffer, bits, 0, info, sizeof(FrameInfoV2));
  });
}

HRESULT Vondra_PullStillImageV2(HVondra h, void* buffer, int bits, FrameInfoV2* info) {
  VONDRA_API_TRACE(__func__, "%p, %p, %d, %p", static_cast<void*>(h), buffer, bits, static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, Pull::Still, 0, buffer, bits, 0, info, sizeof(FrameInfoV2));
  });
}

// Also the target of DllPullImageWithRowPitchV2, so a call through either name leaves this trace
// line.
HRESULT Vondra_PullImageWithRowPitchV2(HVondra h, void* buffer, int bits, int rowPitch, FrameInfoV2* info) {
  VONDRA_API_TRACE("Vondra_PullImageWithRowPitchV2", "%p, %p, %d, %d, %p", static_cast<void*>(h), buffer, bits,
                   rowPitch, static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, Pull::Image, 0, buffer, bits, rowPitch, info, sizeof(FrameInfoV2));
  });
}

// No trace and no checks here; the forwarded call makes both.
HRESULT DllPullImageWithRowPitchV2(HVondra h, void* buffer, int bits, int rowPitch, FrameInfoV2* info) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return Vondra_PullImageWithRowPitchV2(h, buffer, bits, rowPitch, info);
  });
}

HRESULT Vondra_PullStillImageWithRowPitchV2(HVondra h, void* buffer, int bits, int rowPitch, FrameInfoV2* info) {
  VONDRA_API_TRACE(__func__, "%p, %p, %d, %d, %p", static_cast<void*>(h), buffer, bits, rowPitch,
                   static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, Pull::Still, 0, buffer, bits, rowPitch, info, sizeof(FrameInfoV2));
  });
}

// `still` works as a flag: 0 pulls from the image side, any other value from the still side. One
// export thus covers what V2 splits into two.
HRESULT Vondra_PullImageV3(HVondra h, void* buffer, int still, int bits, int rowPitch, FrameInfoV3* info) {
  VONDRA_API_TRACE("Vondra_PullImageV3", "%p, %p, %d, %d, %d, %p", static_cast<void*>(h), buffer, still, bits,
                   rowPitch, static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, still ? Pull::Still : Pull::Image, 0, buffer, bits, rowPitch, info, sizeof(FrameInfoV3));
  });
}

HRESULT DllPullImageV3(HVondra h, void* buffer, int still, int bits, int rowPitch, FrameInfoV3* info) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_PullImageV3(h, buffer, still, bits, rowPitch, info); });
}

// The V3 pull with the larger FrameInfoV4 copied out. Both start from the same full record, so the
// fields they share come from the same source.
HRESULT Vondra_PullImageV4(HVondra h, void* buffer, int still, int bits, int rowPitch, FrameInfoV4* info) {
  VONDRA_API_TRACE("Vondra_PullImageV4", "%p, %p, %d, %d, %d, %p", static_cast<void*>(h), buffer, still, bits,
                   rowPitch, static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, still ? Pull::Still : Pull::Image, 0, buffer, bits, rowPitch, info, sizeof(FrameInfoV4));
  });
}

HRESULT DllPullImageV4(HVondra h, void* buffer, int still, int bits, int rowPitch, FrameInfoV4* info) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_PullImageV4(h, buffer, still, bits, rowPitch, info); });
}

// Vondra_PullImageV3 with a wait: `waitMs` takes the place of the fixed 0 and reaches the camera
// unchanged. With 0 the two make the same camera call.
HRESULT Vondra_WaitImageV3(HVondra h, unsigned waitMs, void* buffer, int still, int bits, int rowPitch,
                           FrameInfoV3* info) {
  VONDRA_API_TRACE(__func__, "%p, %u, %p, %d, %d, %d, %p", static_cast<void*>(h), waitMs, buffer, still, bits,
                   rowPitch, static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, still ? Pull::Still : Pull::Image, waitMs, buffer, bits, rowPitch, info, sizeof(FrameInfoV3));
  });
}

HRESULT Vondra_WaitImageV4(HVondra h, unsigned waitMs, void* buffer, int still, int bits, int rowPitch,
                           FrameInfoV4* info) {
  VONDRA_API_TRACE(__func__, "%p, %u, %p, %d, %d, %d, %p", static_cast<void*>(h), waitMs, buffer, still, bits,
                   rowPitch, static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, still ? Pull::Still : Pull::Image, waitMs, buffer, bits, rowPitch, info, sizeof(FrameInfoV4));
  });
}

// Skips PullRecord and lets the camera write straight into the caller's record. That record must
// therefore be a full VondraFrameInfo, and it is neither zeroed beforehand nor shielded from a
// pull that fails midway.
HRESULT DllPullImageExt(HVondra h, void* buffer, int still, int bits, int rowPitch, VondraFrameInfo* info) {
  VONDRA_API_TRACE(__func__, "%p, %p, %d, %d, %d, %p", static_cast<void*>(h), buffer, still, bits, rowPitch,
                   static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // One of the two outputs may be missing but not both: a null buffer with a record goes
    // through, two null pointers are refused.
    if (!h || (!buffer && !info)) return E_INVALIDARG;
    return RunPull(*h, still ? Pull::Still : Pull::Image, 0, buffer, bits, rowPitch, info);
  });
}

// ---- trigger, trigger and wait, stills ----

HRESULT Vondra_Trigger(HVondra h, unsigned count) {
  VONDRA_API_TRACE(__func__, "%p, %hu", static_cast<void*>(h), count);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // The camera takes a 16-bit count, so only the low 16 bits pass: 65535 arrives as it is, 65537
    // as 1. The trace line prints the count with "%hu" and so shows the narrowed value too.
    return h ? h->trigger(static_cast<std::uint16_t>(count)) : E_INVALIDARG;
  });
}

// Goes to the camera's triggersync, so no Vondra_Trigger call comes before it and there is no
// image or still choice. Record handling is that of the pulls: `info` may be null and is filled
// only on success.
HRESULT Vondra_TriggerSync(HVondra h, unsigned waitMs, void* buffer, int bits, int rowPitch, FrameInfoV3* info) {
  VONDRA_API_TRACE(__func__, "%p, %u, %p, %d, %d, %p", static_cast<void*>(h), waitMs, buffer, bits, rowPitch,
                   static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, Pull::TriggerSync, waitMs, buffer, bits, rowPitch, info, sizeof(FrameInfoV3));
  });
}

HRESULT Vondra_TriggerSyncV4(HVondra h, unsigned waitMs, void* buffer, int bits, int rowPitch, FrameInfoV4* info) {
  VONDRA_API_TRACE(__func__, "%p, %u, %p, %d, %d, %p", static_cast<void*>(h), waitMs, buffer, bits, rowPitch,
                   static_cast<void*>(info));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return PullRecord(h, Pull::TriggerSync, waitMs, buffer, bits, rowPitch, info, sizeof(FrameInfoV4));
  });
}

// The single form of Vondra_SnapN: count 1 and otherwise the same arguments.
HRESULT Vondra_Snap(HVondra h, unsigned resolution) {
  VONDRA_API_TRACE(__func__, "%p, %u", static_cast<void*>(h), resolution);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->snap(resolution, 1, 0, nullptr) : E_INVALIDARG; });
}

HRESULT Vondra_SnapN(HVondra h, unsigned resolution, unsigned count) {
  VONDRA_API_TRACE(__func__, "%p, %u, %u", static_cast<void*>(h), resolution, count);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->snap(resolution, count, 0, nullptr) : E_INVALIDARG; });
}

// Differs from Vondra_SnapN only in the third argument of snap(), 1 instead of 0.
HRESULT Vondra_SnapR(HVondra h, unsigned resolution, unsigned count) {
  VONDRA_API_TRACE(__func__, "%p, %u, %u", static_cast<void*>(h), resolution, count);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->snap(resolution, count, 1, nullptr) : E_INVALIDARG; });
}

}  // extern "C"
