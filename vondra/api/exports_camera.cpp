// The exports that forward to one operation of the camera object: each writes its trace
// line when the debug class is on, refuses a null handle and passes its arguments on
// unchanged (16-bit arguments as their low 16 bits). Getters write no trace line.
#include <cstdint>

#include "api/camera_export.h"
#include "api/export_guard.h"
#include "api/exports_support.h"
#include "platform/wintypes.h"
#include "vondra/icam.h"

namespace {

// A function pointer as "%p" shows it.
template <class F>
const void* P(F f) {
  // Passing a function pointer straight to a variadic "%p" is undefined, because that conversion
  // expects an object pointer. The cast supplies one, so a callback can be printed beside the
  // handle. It relies on the platform giving code and data pointers the same size, as Windows and
  // POSIX systems do. The result is for display only and is not called through.
  return reinterpret_cast<const void*>(f);
}

}  // namespace

using namespace vondra;

extern "C" {

// The general pattern for the forwarding exports starts here: trace if the call changes something,
// enter the guard, then test the handle inside the guarded body. The result is whatever
// GuardedCamera hands back, so a refusal by the camera object and a null handle both reach the
// caller as a return code.
HRESULT Vondra_put_Size(HVondra h, int width, int height) {
  // Tracing comes before the guard and before the null test, so a call that is then refused has
  // still been offered to the trace. Moving it into the guarded body would lose the entry for any
  // call whose body does not run.
  VONDRA_API_TRACE(__func__, "%p, %u, %u", static_cast<void*>(h), width, height);
  // __func__ is evaluated here and not inside the lambda, where it would name the lambda's call
  // operator and not the export. The lambda captures the parameters by reference, so it is valid
  // only while this export is on the stack. Its explicit return type gives both arms of the
  // conditional the type HRESULT.
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Size(width, height) : E_INVALIDARG; });
}

// With a null handle the camera object is not called, so width and height keep whatever the caller
// had in them. Callers must check the result before they read the outputs. Null output pointers
// are not tested here but handed on.
HRESULT Vondra_get_Size(HVondra h, int* width, int* height) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Size(width, height) : E_INVALIDARG; });
}

// Takes the same outputs as Vondra_get_Size but asks the camera object a separate question.
// Neither export derives its answer from the other, so a caller must not assume that the two sizes
// are equal.
HRESULT Vondra_get_FinalSize(HVondra h, int* width, int* height) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_FinalSize(width, height) : E_INVALIDARG; });
}

// An alternative to Vondra_put_Size that picks a size by number and not by dimensions. The index
// is not compared with the resolution count at this level; an out-of-range value is for the camera
// object to judge.
HRESULT Vondra_put_eSize(HVondra h, unsigned index) {
  VONDRA_API_TRACE(__func__, "%p, %u", static_cast<void*>(h), index);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_eSize(index) : E_INVALIDARG; });
}

HRESULT Vondra_get_eSize(HVondra h, unsigned* index) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_eSize(index) : E_INVALIDARG; });
}

// There is no output pointer, so any number this reports can come back only in the HRESULT itself.
// E_INVALIDARG is negative as an HRESULT, so callers should test the sign before using the result
// as a count. Comparing with S_OK would treat a positive count as a failure.
HRESULT Vondra_get_ResolutionNumber(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_ResolutionNumber() : E_INVALIDARG; });
}

// The index travels beside the output pointers and gets no range check in this layer. The same
// holds for the ratio and pixel-size queries that also take an index.
HRESULT Vondra_get_Resolution(HVondra h, unsigned index, int* width, int* height) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Resolution(index, width, height) : E_INVALIDARG; });
}

// The ratio stays as two integers and is not divided here, so no precision is lost on the way to
// the caller.
HRESULT Vondra_get_ResolutionRatio(HVondra h, unsigned index, int* numerator, int* denominator) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->get_ResolutionRatio(index, numerator, denominator) : E_INVALIDARG;
  });
}

HRESULT Vondra_get_Field(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Field() : E_INVALIDARG; });
}

HRESULT Vondra_get_RawFormat(HVondra h, uint32_t* fourcc, uint32_t* bitDepth) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_RawFormat(fourcc, bitDepth) : E_INVALIDARG; });
}

HRESULT Vondra_get_PixelSize(HVondra h, unsigned index, float* x, float* y) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_PixelSize(index, x, y) : E_INVALIDARG; });
}

// Like the other queries without an output pointer, this one has only the return code to carry its
// figure, so a negative result has to be handled before the value is used as a limit.
HRESULT Vondra_get_MaxSpeed(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_MaxSpeed() : E_INVALIDARG; });
}

HRESULT Vondra_get_MaxBitDepth(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_MaxBitDepth() : E_INVALIDARG; });
}

HRESULT Vondra_get_FanMaxSpeed(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_FanMaxSpeed() : E_INVALIDARG; });
}

HRESULT Vondra_get_MonoMode(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_MonoMode() : E_INVALIDARG; });
}

// The index is a signed char, unlike the unsigned indexes elsewhere, so negative values such as -1
// arrive at the camera object as negative numbers. Widening the parameter to unsigned would turn
// -1 into a very large index.
HRESULT Vondra_get_PixelFormatSupport(HVondra h, signed char index, int* format) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_PixelFormatSupport(index, format) : E_INVALIDARG; });
}

// Three raw figures are returned and no rate is computed here. A caller that divides by
// milliseconds has to deal with a zero itself.
HRESULT Vondra_get_FrameRate(HVondra h, uint32_t* frames, uint32_t* milliseconds, uint32_t* total) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->get_FrameRate(frames, milliseconds, total) : E_INVALIDARG;
  });
}

HRESULT Vondra_get_AutoExpoEnable(HVondra h, int* enable) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_AutoExpoEnable(enable) : E_INVALIDARG; });
}

HRESULT Vondra_get_AutoExpoTarget(HVondra h, uint16_t* target) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_AutoExpoTarget(target) : E_INVALIDARG; });
}

// The parameter is a full unsigned although the camera operation takes 16 bits. The "%hu" in the
// trace prints the same low half that is forwarded, so the log shows the value the camera object
// receives and not the wider one the caller passed.
HRESULT Vondra_put_AutoExpoTarget(HVondra h, unsigned target) {
  VONDRA_API_TRACE(__func__, "%p, %hu", static_cast<void*>(h), target);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // The cast drops the high bits without an error: 70000 becomes 70000 - 65536 = 4464. Values
    // from 0 to 65535 pass unchanged, so a caller that wants larger input refused must check it
    // before calling.
    return h ? h->put_AutoExpoTarget(static_cast<std::uint16_t>(target)) : E_INVALIDARG;
  });
}

// Both maxima and minima are given in one call, with the maximum ahead of the minimum in each
// pair. The neighbouring parameters share a type, so swapping them compiles without complaint.
// Their order is not checked here.
HRESULT Vondra_put_AutoExpoRange(HVondra h, uint32_t maxTime, uint32_t minTime, unsigned maxGain, unsigned minGain) {
  VONDRA_API_TRACE(__func__, "%p, %u %u, %hu, %u", static_cast<void*>(h), maxTime, minTime, maxGain, minGain);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // Only the two gains are narrowed to 16 bits; the two times stay 32 bits wide. A gain of 65636
    // would therefore arrive as 100, while a time of 65636 would arrive intact.
    return h ? h->put_AutoExpoRange(maxTime, minTime, static_cast<std::uint16_t>(maxGain), static_cast<std::uint16_t>(minGain)) : E_INVALIDARG;
  });
}

// Mirrors the order of the setter, maximum first, but the gains are written through 16-bit
// pointers. Passing the address of a wider variable through a cast would leave its other bytes
// unset.
HRESULT Vondra_get_AutoExpoRange(HVondra h, uint32_t* maxTime, uint32_t* minTime, uint16_t* maxGain, uint16_t* minGain) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->get_AutoExpoRange(maxTime, minTime, maxGain, minGain) : E_INVALIDARG;
  });
}

// Sets just the upper pair. It has its own operation on the camera object and is not built from
// Vondra_put_AutoExpoRange, so a change to one path does not carry over to the other.
HRESULT Vondra_put_MaxAutoExpoTimeAGain(HVondra h, uint32_t maxTime, unsigned maxGain) {
  VONDRA_API_TRACE(__func__, "%p, %u, %hu", static_cast<void*>(h), maxTime, maxGain);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->put_MaxAutoExpoTimeAGain(maxTime, static_cast<std::uint16_t>(maxGain)) : E_INVALIDARG;
  });
}

HRESULT Vondra_get_MaxAutoExpoTimeAGain(HVondra h, uint32_t* maxTime, uint16_t* maxGain) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->get_MaxAutoExpoTimeAGain(maxTime, maxGain) : E_INVALIDARG;
  });
}

// Counterpart of the maximum form. Raising both ends through the two separate calls means two
// separate guarded steps, and other calls may come between them; Vondra_put_AutoExpoRange passes
// both ends in one step.
HRESULT Vondra_put_MinAutoExpoTimeAGain(HVondra h, uint32_t minTime, unsigned minGain) {
  VONDRA_API_TRACE(__func__, "%p, %u, %hu", static_cast<void*>(h), minTime, minGain);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->put_MinAutoExpoTimeAGain(minTime, static_cast<std::uint16_t>(minGain)) : E_INVALIDARG;
  });
}

HRESULT Vondra_get_MinAutoExpoTimeAGain(HVondra h, uint32_t* minTime, uint16_t* minGain) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->get_MinAutoExpoTimeAGain(minTime, minGain) : E_INVALIDARG;
  });
}

HRESULT Vondra_get_ExpoTime(HVondra h, uint32_t* time) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_ExpoTime(time) : E_INVALIDARG; });
}

// Kept apart from Vondra_get_ExpoTime, with its own camera operation behind it. The two may
// differ, so one should not be substituted for the other.
HRESULT Vondra_get_RealExpoTime(HVondra h, uint32_t* time) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_RealExpoTime(time) : E_INVALIDARG; });
}

HRESULT Vondra_put_ExpoTime(HVondra h, uint32_t time) {
  VONDRA_API_TRACE(__func__, "%p, %u", static_cast<void*>(h), time);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_ExpoTime(time) : E_INVALIDARG; });
}

// Here the minimum comes first, the reverse of the automatic-exposure range calls. All three
// outputs have the same type, so the compiler cannot catch arguments copied over in the other
// order.
HRESULT Vondra_get_ExpTimeRange(HVondra h, uint32_t* minimum, uint32_t* maximum, uint32_t* standard) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->get_ExpTimeRange(minimum, maximum, standard) : E_INVALIDARG;
  });
}

HRESULT Vondra_get_ExpoAGain(HVondra h, uint16_t* gain) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_ExpoAGain(gain) : E_INVALIDARG; });
}

// Follows the same low-16-bit rule as the automatic-exposure target, so 65536 is forwarded as 0
// and not as the highest gain.
HRESULT Vondra_put_ExpoAGain(HVondra h, unsigned gain) {
  VONDRA_API_TRACE(__func__, "%p, %hu", static_cast<void*>(h), gain);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->put_ExpoAGain(static_cast<std::uint16_t>(gain)) : E_INVALIDARG;
  });
}

HRESULT Vondra_get_ExpoAGainRange(HVondra h, uint16_t* minimum, uint16_t* maximum, uint16_t* standard) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->get_ExpoAGainRange(minimum, maximum, standard) : E_INVALIDARG;
  });
}

// The callback and its context pointer go on together, and the context is not looked at here. A
// null callback is not refused at this level; its meaning is left to the camera object.
HRESULT Vondra_put_ExpoCallback(HVondra h, VondraExposureCallback callback, void* ctx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_ExpoCallback(callback, ctx) : E_INVALIDARG; });
}

// Declares a different callback type from Vondra_AwbOnce further down. The two start separate
// operations, so a callback written for one should not be cast to suit the other.
HRESULT Vondra_AwbInit(HVondra h, VondraWhiteBalanceCallback callback, void* ctx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->AwbInit(callback, ctx) : E_INVALIDARG; });
}

// Both values are signed and printed with "%d", so a negative tint appears in the trace as the
// number the caller gave.
HRESULT Vondra_put_TempTint(HVondra h, int temp, int tint) {
  VONDRA_API_TRACE(__func__, "%p, %d, %d", static_cast<void*>(h), temp, tint);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_TempTint(temp, tint) : E_INVALIDARG; });
}

HRESULT Vondra_get_TempTint(HVondra h, int* temp, int* tint) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_TempTint(temp, tint) : E_INVALIDARG; });
}

// The [3] in a parameter list is only a hint: the compiler sees a plain pointer and checks no
// length. The caller must supply three readable ints. The trace records the address of the array,
// not the gains, so the log alone cannot show what was set.
HRESULT Vondra_put_WhiteBalanceGain(HVondra h, const int gains[3]) {
  VONDRA_API_TRACE(__func__, "%p, %p", static_cast<void*>(h), static_cast<const void*>(gains));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_WhiteBalanceGain(gains) : E_INVALIDARG; });
}

// The caller provides the storage, three ints by the declared shape. The element type matters: the
// black-balance pair of calls uses 16-bit elements, so the buffers are not interchangeable.
HRESULT Vondra_get_WhiteBalanceGain(HVondra h, int gains[3]) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_WhiteBalanceGain(gains) : E_INVALIDARG; });
}

HRESULT Vondra_put_BlackBalance(HVondra h, const uint16_t levels[3]) {
  VONDRA_API_TRACE(__func__, "%p, %p", static_cast<void*>(h), static_cast<const void*>(levels));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_BlackBalance(levels) : E_INVALIDARG; });
}

HRESULT Vondra_get_BlackBalance(HVondra h, uint16_t levels[3]) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_BlackBalance(levels) : E_INVALIDARG; });
}

// The value is neither clamped nor range-checked here, and that goes for the plain int setters
// that follow as well. An out-of-range number reaches the camera object as given, and the caller
// learns the outcome only from the returned code.
HRESULT Vondra_put_Hue(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Hue(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_Hue(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Hue(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_Saturation(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Saturation(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_Saturation(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Saturation(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_Brightness(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Brightness(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_Brightness(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Brightness(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_Contrast(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Contrast(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_Contrast(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Contrast(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_Gamma(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Gamma(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_Gamma(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Gamma(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_Chrome(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Chrome(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_Chrome(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Chrome(value) : E_INVALIDARG; });
}

// An int is forwarded as it stands and not reduced to 0 or 1, so a caller passing 5 as "true"
// hands 5 to the camera object.
HRESULT Vondra_put_Negative(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Negative(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_Negative(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Negative(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_VignetEnable(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_VignetEnable(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_VignetEnable(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_VignetEnable(value) : E_INVALIDARG; });
}

// Enabling, amount and midpoint are three independent exports. Each enters the guard by itself, so
// nothing here makes a change to all three take effect as one step.
HRESULT Vondra_put_VignetAmountInt(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_VignetAmountInt(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_VignetAmountInt(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_VignetAmountInt(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_VignetMidPointInt(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_VignetMidPointInt(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_VignetMidPointInt(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_VignetMidPointInt(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_VFlip(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_VFlip(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_VFlip(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_VFlip(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_HFlip(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_HFlip(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_HFlip(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_HFlip(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_HZ(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_HZ(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_HZ(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_HZ(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_Mode(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Mode(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_Mode(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Mode(value) : E_INVALIDARG; });
}

HRESULT Vondra_put_RealTime(HVondra h, int value) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_RealTime(value) : E_INVALIDARG; });
}

HRESULT Vondra_get_RealTime(HVondra h, int* value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_RealTime(value) : E_INVALIDARG; });
}

// Registers a callback beside the plain value pair Vondra_put_Chrome and Vondra_get_Chrome.
// Whatever the context points to stays the caller's property as far as this layer goes: it is
// neither copied nor released here.
HRESULT Vondra_put_ChromeCallback(HVondra h, VondraChromeCallback callback, void* ctx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_ChromeCallback(callback, ctx) : E_INVALIDARG; });
}

// The two tables serve different element widths and are passed side by side. Neither pointer is
// tested, and no length goes with them, so the caller has to know how many entries the camera
// object reads.
HRESULT Vondra_put_Linear(HVondra h, const uint8_t* table8, const uint16_t* table16) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), static_cast<const void*>(table8), static_cast<const void*>(table16));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Linear(table8, table16) : E_INVALIDARG; });
}

// Has the same signature as Vondra_put_Linear but reaches a different operation. The compiler
// cannot tell a mix-up of the two, so check the method name when editing either body.
HRESULT Vondra_put_Curve(HVondra h, const uint8_t* table8, const uint16_t* table16) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), static_cast<const void*>(table8), static_cast<const void*>(table16));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Curve(table8, table16) : E_INVALIDARG; });
}

// Nine doubles are expected by the declared shape, without any check of the count. They are
// forwarded as one flat array with no transposing or scaling on the way.
HRESULT Vondra_put_ColorMatrix(HVondra h, const double matrix[9]) {
  VONDRA_API_TRACE(__func__, "%p, %p", static_cast<void*>(h), static_cast<const void*>(matrix));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_ColorMatrix(matrix) : E_INVALIDARG; });
}

// These gains are 16-bit elements, whereas Vondra_put_WhiteBalanceGain takes ints. Reusing an int
// array here through a cast would make the camera object read half-elements as gains.
HRESULT Vondra_put_InitWBGain(HVondra h, const uint16_t gains[3]) {
  VONDRA_API_TRACE(__func__, "%p, %p", static_cast<void*>(h), static_cast<const void*>(gains));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_InitWBGain(gains) : E_INVALIDARG; });
}

// Two arrays of four are given, the low limits before the high ones. They have the same type, and
// no check here compares an entry in one with its partner in the other.
HRESULT Vondra_put_LevelRange(HVondra h, const uint16_t low[4], const uint16_t high[4]) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), static_cast<const void*>(low), static_cast<const void*>(high));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_LevelRange(low, high) : E_INVALIDARG; });
}

HRESULT Vondra_get_LevelRange(HVondra h, uint16_t low[4], uint16_t high[4]) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_LevelRange(low, high) : E_INVALIDARG; });
}

// Exports with C linkage cannot be overloaded, so the form with a mode and a rectangle needs a
// name of its own beside Vondra_put_LevelRange.
HRESULT Vondra_put_LevelRangeV2(HVondra h, unsigned mode, const VondraRect* roi, const uint16_t low[4], const uint16_t high[4]) {
  VONDRA_API_TRACE(__func__, "%p, %hu, %p, %p, %p", static_cast<void*>(h), mode, static_cast<const void*>(roi), static_cast<const void*>(low), static_cast<const void*>(high));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // Only the mode is narrowed: 65537 would arrive as 1. The rectangle and both limit arrays go
    // on as pointers, null or not.
    return h ? h->put_LevelRangeV2(static_cast<std::uint16_t>(mode), roi, low, high) : E_INVALIDARG;
  });
}

// The mode comes back through a 16-bit pointer even though the setter accepts a wider unsigned, so
// the receiving variable must be a uint16_t.
HRESULT Vondra_get_LevelRangeV2(HVondra h, uint16_t* mode, VondraRect* roi, uint16_t low[4], uint16_t high[4]) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_LevelRangeV2(mode, roi, low, high) : E_INVALIDARG; });
}

HRESULT Vondra_LevelRangeAuto(HVondra h) {
  VONDRA_API_TRACE(__func__, "%p", static_cast<void*>(h));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->LevelRangeAuto() : E_INVALIDARG; });
}

// Writes no trace line although it takes a callback, so a refused request leaves no entry from
// this function in the log.
HRESULT Vondra_GetHistogram(HVondra h, VondraHistogramCallback callback, void* ctx) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->GetHistogram(callback, ctx) : E_INVALIDARG; });
}

// Uses a callback type of its own. Because the first form keeps its own name and type, callers
// built against it need no change when this one is used elsewhere.
HRESULT Vondra_GetHistogramV2(HVondra h, VondraHistogramCallbackV2 callback, void* ctx) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->GetHistogramV2(callback, ctx) : E_INVALIDARG; });
}

HRESULT Vondra_FpncOnce(HVondra h) {
  VONDRA_API_TRACE(__func__, "%p", static_cast<void*>(h));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->FpncOnce() : E_INVALIDARG; });
}

// Exporting writes no trace line, while the matching import does. The path is a string of 16-bit
// characters, unlike the narrow path taken by Vondra_export_Cfg.
HRESULT Vondra_FfcExport(HVondra h, const vondra_char16* path) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->FfcExport(path) : E_INVALIDARG; });
}

HRESULT Vondra_FfcImport(HVondra h, const vondra_char16* path) {
  VONDRA_API_TRACE(__func__, "%p, %ls", static_cast<void*>(h), path);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->FfcImport(path) : E_INVALIDARG; });
}

HRESULT Vondra_DfcExport(HVondra h, const vondra_char16* path) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->DfcExport(path) : E_INVALIDARG; });
}

HRESULT Vondra_DfcImport(HVondra h, const vondra_char16* path) {
  VONDRA_API_TRACE(__func__, "%p, %ls", static_cast<void*>(h), path);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->DfcImport(path) : E_INVALIDARG; });
}

HRESULT Vondra_FpncExport(HVondra h, const vondra_char16* path) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->FpncExport(path) : E_INVALIDARG; });
}

HRESULT Vondra_FpncImport(HVondra h, const vondra_char16* path) {
  VONDRA_API_TRACE(__func__, "%p, %ls", static_cast<void*>(h), path);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->FpncImport(path) : E_INVALIDARG; });
}

// Takes a wide unsigned and keeps the low 16 bits, so 65537 selects 1. The getter returns its
// value through a 16-bit pointer.
HRESULT Vondra_put_Speed(HVondra h, unsigned speed) {
  VONDRA_API_TRACE(__func__, "%p, %hu", static_cast<void*>(h), speed);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->put_Speed(static_cast<std::uint16_t>(speed)) : E_INVALIDARG;
  });
}

HRESULT Vondra_get_Speed(HVondra h, uint16_t* speed) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Speed(speed) : E_INVALIDARG; });
}

HRESULT Vondra_Flush(HVondra h) {
  VONDRA_API_TRACE(__func__, "%p", static_cast<void*>(h));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->Flush() : E_INVALIDARG; });
}

// All four numbers are unsigned. A caller that computes a negative offset will have it converted
// before the call: with a 32-bit unsigned, -1 becomes 4294967295, and that is what goes to the
// camera object.
HRESULT Vondra_put_Roi(HVondra h, unsigned x, unsigned y, unsigned width, unsigned height) {
  VONDRA_API_TRACE(__func__, "%p, %u, %u, %u, %u", static_cast<void*>(h), x, y, width, height);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Roi(x, y, width, height) : E_INVALIDARG; });
}

HRESULT Vondra_get_Roi(HVondra h, unsigned* x, unsigned* y, unsigned* width, unsigned* height) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Roi(x, y, width, height) : E_INVALIDARG; });
}

// The four arrays run in parallel: entry i of each describes one region, and the single count
// covers them all. Every array must therefore hold at least count entries; nothing here verifies
// that or treats a count of zero specially.
HRESULT Vondra_put_RoiN(HVondra h, const unsigned* x, const unsigned* y, const unsigned* width, const unsigned* height, unsigned count) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p, %p, %p, %u", static_cast<void*>(h), static_cast<const void*>(x), static_cast<const void*>(y), static_cast<const void*>(width), static_cast<const void*>(height), count);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_RoiN(x, y, width, height, count) : E_INVALIDARG; });
}

HRESULT Vondra_put_RoiMode(HVondra h, int mode, unsigned a, unsigned b) {
  VONDRA_API_TRACE(__func__, "%p, %d, %u, %u", static_cast<void*>(h), mode, a, b);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_RoiMode(mode, a, b) : E_INVALIDARG; });
}

HRESULT Vondra_get_RoiMode(HVondra h, int* mode, unsigned* a, unsigned* b) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_RoiMode(mode, a, b) : E_INVALIDARG; });
}

HRESULT Vondra_put_XY(HVondra h, int x, int y) {
  VONDRA_API_TRACE(__func__, "%p, %d, %d", static_cast<void*>(h), x, y);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_XY(x, y) : E_INVALIDARG; });
}

// The three auxiliary-rectangle setters have identical signatures and differ just in the method
// they call. A copied line with the wrong method name would compile and set the wrong rectangle.
HRESULT Vondra_put_AWBAuxRect(HVondra h, const VondraRect* rect) {
  VONDRA_API_TRACE(__func__, "%p, %p", static_cast<void*>(h), static_cast<const void*>(rect));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_AWBAuxRect(rect) : E_INVALIDARG; });
}

HRESULT Vondra_get_AWBAuxRect(HVondra h, VondraRect* rect) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_AWBAuxRect(rect) : E_INVALIDARG; });
}

HRESULT Vondra_put_AEAuxRect(HVondra h, const VondraRect* rect) {
  VONDRA_API_TRACE(__func__, "%p, %p", static_cast<void*>(h), static_cast<const void*>(rect));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_AEAuxRect(rect) : E_INVALIDARG; });
}

HRESULT Vondra_get_AEAuxRect(HVondra h, VondraRect* rect) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_AEAuxRect(rect) : E_INVALIDARG; });
}

HRESULT Vondra_put_ABBAuxRect(HVondra h, const VondraRect* rect) {
  VONDRA_API_TRACE(__func__, "%p, %p", static_cast<void*>(h), static_cast<const void*>(rect));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_ABBAuxRect(rect) : E_INVALIDARG; });
}

HRESULT Vondra_get_ABBAuxRect(HVondra h, VondraRect* rect) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_ABBAuxRect(rect) : E_INVALIDARG; });
}

// Both strings are logged as addresses, not as text, so tracing does not read them and a null
// string is harmless to the trace line.
HRESULT Vondra_put_Binning(HVondra h, const char* value, const char* method) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), static_cast<const void*>(value), static_cast<const void*>(method));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_Binning(value, method) : E_INVALIDARG; });
}

// The outputs are pointers to strings, not buffers to fill. No copy is made at this level, so the
// caller receives exactly the pointers the camera object stores and should not free or modify them
// on the strength of this interface.
HRESULT Vondra_get_Binning(HVondra h, const char** value, const char** method) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Binning(value, method) : E_INVALIDARG; });
}

// Gives the count in the return code, for use with the two indexed queries below. A negative
// result is an error and must not be used as a loop bound.
HRESULT Vondra_get_BinningNumber(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_BinningNumber() : E_INVALIDARG; });
}

HRESULT Vondra_get_BinningValue(HVondra h, unsigned index, const char** value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_BinningValue(index, value) : E_INVALIDARG; });
}

HRESULT Vondra_get_BinningMethod(HVondra h, unsigned index, const char** method) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_BinningMethod(index, method) : E_INVALIDARG; });
}

HRESULT Vondra_get_SelfTrigger(HVondra h, VondraSelfTrigger* record) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_SelfTrigger(record) : E_INVALIDARG; });
}

HRESULT Vondra_get_Temperature(HVondra h, int16_t* temperature) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_Temperature(temperature) : E_INVALIDARG; });
}

// The parameter is an int, but the camera operation takes a signed 16-bit number, matching the
// type the getter writes.
HRESULT Vondra_put_Temperature(HVondra h, int temperature) {
  VONDRA_API_TRACE(__func__, "%p, %hu", static_cast<void*>(h), temperature);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // Values from -32768 to 32767 keep their meaning, negative ones included. Outside that range
    // the number wraps: 40000 turns into 40000 - 65536 = -25536.
    return h ? h->put_Temperature(static_cast<std::int16_t>(temperature)) : E_INVALIDARG;
  });
}

// The address is shown with at least four hex digits, so 31 is logged as 0x001f. The data is
// logged as a pointer and a length, which keeps its contents out of the trace.
HRESULT Vondra_write_EEPROM(HVondra h, int address, const uint8_t* data, unsigned length) {
  VONDRA_API_TRACE(__func__, "%p, 0x%04x, %p, %u", static_cast<void*>(h), address, static_cast<const void*>(data), length);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->write_EEPROM(address, data, length) : E_INVALIDARG; });
}

// There is no output for the number of bytes read, so the return code is the one place where the
// camera object can report it. The buffer must have room for length bytes.
HRESULT Vondra_read_EEPROM(HVondra h, int address, uint8_t* buffer, unsigned length) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->read_EEPROM(address, buffer, length) : E_INVALIDARG; });
}

HRESULT Vondra_write_Pipe(HVondra h, unsigned pipe, const void* data, unsigned length) {
  VONDRA_API_TRACE(__func__, "%p, %u, %p, %u", static_cast<void*>(h), pipe, data, length);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->write_Pipe(pipe, data, length) : E_INVALIDARG; });
}

HRESULT Vondra_read_Pipe(HVondra h, unsigned pipe, void* buffer, unsigned length) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->read_Pipe(pipe, buffer, length) : E_INVALIDARG; });
}

HRESULT Vondra_feed_Pipe(HVondra h, unsigned pipe) {
  VONDRA_API_TRACE(__func__, "%p, %u", static_cast<void*>(h), pipe);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->feed_Pipe(pipe) : E_INVALIDARG; });
}

HRESULT Vondra_write_UART(HVondra h, const uint8_t* data, unsigned length) {
  VONDRA_API_TRACE(__func__, "%p, %p, %u", static_cast<void*>(h), static_cast<const void*>(data), length);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->write_UART(data, length) : E_INVALIDARG; });
}

HRESULT Vondra_read_UART(HVondra h, uint8_t* buffer, unsigned length) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->read_UART(buffer, length) : E_INVALIDARG; });
}

// Reads and writes share this one entry: value goes in by value, and out is a pointer for a
// result. The type is logged in eight hex digits while value is logged in decimal, so the two are
// easy to tell apart in a trace.
HRESULT Vondra_IoControl(HVondra h, unsigned line, unsigned type, int value, int* out) {
  VONDRA_API_TRACE(__func__, "%p, %u, 0x%08x, %d, %p", static_cast<void*>(h), line, type, value, static_cast<void*>(out));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->IoControl(line, type, value, out) : E_INVALIDARG; });
}

HRESULT Vondra_get_FocusMotor(HVondra h, VondraFocusMotor* record) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_FocusMotor(record) : E_INVALIDARG; });
}

// The result pointer is forwarded but left out of the trace line, so the log shows what was asked
// for and not where the answer goes.
HRESULT Vondra_AAF(HVondra h, int action, int value, int* result) {
  VONDRA_API_TRACE(__func__, "%p, %d, %d", static_cast<void*>(h), action, value);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->AAF(action, value, result) : E_INVALIDARG; });
}

HRESULT Vondra_get_LensInfo(HVondra h, VondraLensInfo* info) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_LensInfo(info) : E_INVALIDARG; });
}

HRESULT Vondra_get_AFState(HVondra h, VondraAfState* state) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_AFState(state) : E_INVALIDARG; });
}

// fixedWorkingDistance is signed while its neighbours are unsigned. The near end comes before the
// far end, and the two are not compared here.
HRESULT Vondra_put_AFMode(HVondra h, unsigned mode, int fixedWorkingDistance, unsigned nearEnd, unsigned farEnd) {
  VONDRA_API_TRACE(__func__, "%p, %u, %d, %u, %u", static_cast<void*>(h), mode, fixedWorkingDistance, nearEnd, farEnd);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->put_AFMode(mode, fixedWorkingDistance, nearEnd, farEnd) : E_INVALIDARG;
  });
}

HRESULT Vondra_put_AFRoi(HVondra h, unsigned x, unsigned y, unsigned width, unsigned height) {
  VONDRA_API_TRACE(__func__, "%p, %u, %u, %u, %u", static_cast<void*>(h), x, y, width, height);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_AFRoi(x, y, width, height) : E_INVALIDARG; });
}

HRESULT Vondra_get_AFRoi(HVondra h, unsigned* x, unsigned* y, unsigned* width, unsigned* height) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->get_AFRoi(x, y, width, height) : E_INVALIDARG; });
}

HRESULT Vondra_put_AFAperture(HVondra h, int index) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), index);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_AFAperture(index) : E_INVALIDARG; });
}

HRESULT Vondra_put_AFFMPos(HVondra h, int position) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), position);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->put_AFFMPos(position) : E_INVALIDARG; });
}

// Though the name speaks of exporting, this call is traced, unlike the three calibration exports
// above that also take a path.
HRESULT Vondra_export_Cfg(HVondra h, const char* path) {
  VONDRA_API_TRACE(__func__, "%p, %s", static_cast<void*>(h), path);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->export_Cfg(path) : E_INVALIDARG; });
}
// ---- aliases and one-push forms: the same function under another name ----

HRESULT Vondra_AwbOnce(HVondra h, VondraTempTintCallback callback, void* ctx) {
  // The name is spelled out, but it equals __func__ here. A call made through one of the aliases
  // below is also logged under this name, since the aliases trace nothing themselves.
  VONDRA_API_TRACE("Vondra_AwbOnce", "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->AwbOnce(callback, ctx) : E_INVALIDARG; });
}
// Calls the exported function and not the camera object, so the null test and the trace line exist
// in one place. The guard is entered twice for the same handle, once here and once inside, so
// GuardedCamera has to tolerate nesting.
HRESULT Vondra_AwbOnePush(HVondra h, VondraTempTintCallback callback, void* ctx) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_AwbOnce(h, callback, ctx); });
}
// A second alias for the same operation. Despite its name it starts the one-shot action and does
// not store a temperature or tint passed by the caller.
HRESULT Vondra_put_TempTintInit(HVondra h, VondraTempTintCallback callback, void* ctx) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_AwbOnce(h, callback, ctx); });
}

HRESULT Vondra_AbbOnce(HVondra h, VondraBlackBalanceCallback callback, void* ctx) {
  VONDRA_API_TRACE("Vondra_AbbOnce", "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->AbbOnce(callback, ctx) : E_INVALIDARG; });
}
// Null handles are not tested here. The inner export returns E_INVALIDARG for them, and this guard
// passes on that call's result.
HRESULT Vondra_AbbOnePush(HVondra h, VondraBlackBalanceCallback callback, void* ctx) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_AbbOnce(h, callback, ctx); });
}

HRESULT Vondra_FfcOnce(HVondra h) {
  VONDRA_API_TRACE("Vondra_FfcOnce", "%p", static_cast<void*>(h));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->FfcOnce() : E_INVALIDARG; });
}
// Any change to the behaviour of Vondra_FfcOnce applies here as well, because nothing but the
// guard is added on the way.
HRESULT Vondra_FfcOnePush(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_FfcOnce(h); });
}

HRESULT Vondra_DfcOnce(HVondra h) {
  VONDRA_API_TRACE("Vondra_DfcOnce", "%p", static_cast<void*>(h));
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->DfcOnce() : E_INVALIDARG; });
}
// Reached through this name, the guarded body runs inside another guarded body, and the trace
// shows Vondra_DfcOnce just once.
HRESULT Vondra_DfcOnePush(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_DfcOnce(h); });
}

// ---- exports with a rule of their own ----

const VondraModel* Vondra_query_Model(HVondra h) {
  // The result is a pointer, so an error code cannot be returned. The extra nullptr argument is
  // the fallback for the guard, and the body uses the same value for a null handle. Callers must
  // therefore test for null before they read the model, and cannot tell from the result why it is
  // null.
  return GuardedCameraOr(__func__, h, nullptr, [&]() -> const VondraModel* { return h ? h->query_Model() : nullptr; });
}

HRESULT Vondra_put_AutoExpoEnable(HVondra h, int enable) {
  VONDRA_API_TRACE(__func__, "%p, %d", static_cast<void*>(h), enable);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // Only the upper end is checked: 3 is refused before the camera object is called, while 2 goes
    // through. The comparison is signed, so negative numbers also pass on to the camera object.
    // The null test stands first, but both failures give the same code.
    if (!h || enable > 2) return E_INVALIDARG;
    return h->put_AutoExpoEnable(enable);
  });
}

HRESULT Vondra_put_LEDState(HVondra h, unsigned led, unsigned state, unsigned period) {
  VONDRA_API_TRACE(__func__, "%p, %hu, %hu, %hu", static_cast<void*>(h), led, state, period);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h) return E_INVALIDARG;
    // Narrowing happens before the comparison below, so the rule sees the value that will be sent.
    // A state of 65538 becomes 2 and is treated as flashing; comparing the original number would
    // have missed it.
    const auto s = static_cast<std::uint16_t>(state);
    // Not const, because a short flashing period is raised in the next step. It is narrowed first
    // as well: 65636 becomes 100 and then, for state 2, 500. For other states the narrowed period
    // is sent as it is, zero included.
    auto p = static_cast<std::uint16_t>(period);
    // A flashing LED below half a second cannot be seen as flashing.
    if (s == 2 && p < 500) p = 500;
    // The trace line above was written before the adjustment. A flashing request with period 200
    // is therefore logged as 200 but sent as 500, and a period of exactly 500 is left alone.
    return h->put_LEDState(static_cast<std::uint16_t>(led), s, p);
  });
}

HRESULT Vondra_rwc_Flash(HVondra h, unsigned action, unsigned address, unsigned length, void* buffer) {
  // Logs the action as the caller gave it, without the area bits added below. An action of
  // 0x00000001 appears in that form here even though the camera object receives 0x02000001.
  VONDRA_API_TRACE(__func__, "%p, 0x%08x, 0x%08x, %u, %p", static_cast<void*>(h), action, address, length, buffer);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // The top byte of an action names the flash area. Public callers reach area 2 only;
    // the other areas (firmware, FPGA) are for the private form.
    if (!h || action >= 0x1000000) return E_INVALIDARG;
    // The check above guarantees that the top byte is zero, so the OR sets it to exactly 2 and
    // leaves the lower 24 bits alone. Without that check, an action with 1 in its top byte would
    // combine to 3 and name another area. Address and length are passed on for the camera object
    // to judge.
    return h->rwc_Flash(action | 0x2000000, address, length, buffer);
  });
}

HRESULT Vondra_put_SelfTrigger(HVondra h, const VondraSelfTrigger* record) {
  VONDRA_API_TRACE(__func__, "%p", static_cast<void*>(h));
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // A null record is refused here, before the camera object is involved. The getter has no such
    // test and forwards its pointer as given.
    if (!h || !record) return E_INVALIDARG;
    return h->put_SelfTrigger(record);
  });
}

HRESULT Vondra_put_Demosaic(HVondra h, VondraDemosaicCallback callback, void* ctx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h) return E_INVALIDARG;
    // The outcome of this call is not used: with a valid handle the body returns S_OK in every
    // case where the call returns. Success therefore says that the callback was handed over, not
    // that a callback has run.
    h->put_Demosaic(callback, ctx);
    return S_OK;
  });
}

HRESULT Vondra_put_Process(HVondra h, VondraProcessCallback callback, void* ctx) {
  VONDRA_API_TRACE(__func__, "%p, %p, %p", static_cast<void*>(h), P(callback), ctx);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    if (!h) return E_INVALIDARG;
    // As with the demosaic callback, S_OK here reports the hand-over alone, and a null callback is
    // passed on and not refused.
    h->put_Process(callback, ctx);
    return S_OK;
  });
}

HRESULT Vondra_set_Name(HVondra h, const char* name) {
  VONDRA_API_TRACE(__func__, "%p, %s", static_cast<void*>(h), name);
  // The same first and last arguments are used by Vondra_query_Name. They should be changed
  // together, or the query would ask for something other than what was set here.
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->set_Name("name", name, 0) : E_INVALIDARG; });
}

// No size goes with the buffer, so the caller has to know beforehand how much room the camera
// object needs.
HRESULT Vondra_query_Name(HVondra h, char* name) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->query_Name("name", name, 0) : E_INVALIDARG; });
}

// ---- private forwarders ----

HRESULT DllRwcFlash(HVondra h, unsigned action, unsigned address, unsigned length, void* buffer) {
  VONDRA_API_TRACE(__func__, "%p, 0x%08x, 0x%08x, %u, %p", static_cast<void*>(h), action, address, length, buffer);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    // The action goes on whole, with no area bits added and no limit on the top byte. An action of
    // 0x01000001, which the public form refuses, is forwarded here, and 0x00000001 stays as it is
    // and does not become 0x02000001.
    return h ? h->rwc_Flash(action, address, length, buffer) : E_INVALIDARG;
  });
}

// The index comes before the value, and both are uint16_t, so reversed arguments compile silently.
// The 16-bit and 8-bit parameters are declared at their real width, so any narrowing happens at
// the caller and needs no cast here. No trace line is written.
HRESULT DllVenReq(HVondra h, int scramble, uint8_t request, uint8_t direction, uint16_t index, uint16_t value,
                  void* data, uint32_t length, uint32_t* transferred) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return h ? h->VenReq(scramble, request, direction, index, value, data, length, transferred) : E_INVALIDARG;
  });
}

HRESULT DllResetDefect(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->ResetDefect() : E_INVALIDARG; });
}

// Goes to RdEEPROM with an unsigned 32-bit address, not to the read_EEPROM method behind the
// public export. The two are separate camera operations and should not be merged on the likeness
// of their names.
HRESULT DllRdEEPROM(HVondra h, uint32_t address, uint8_t* buffer, uint32_t length) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->RdEEPROM(address, buffer, length) : E_INVALIDARG; });
}

// Unlike the public EEPROM write, this one leaves no trace line, so a write made through it will
// not be found in the log from this layer.
HRESULT DllWrEEPROM(HVondra h, uint32_t address, const uint8_t* data, uint32_t length) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->WrEEPROM(address, data, length) : E_INVALIDARG; });
}

// The event number is already 16 bits wide, while enable and value are full 32-bit words. Enable
// is forwarded unchanged and not reduced to 0 or 1.
HRESULT DllSetHwEvent(HVondra h, uint16_t event, uint32_t enable, uint32_t value) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return h ? h->SetHwEvent(event, enable, value) : E_INVALIDARG; });
}

}  // extern "C"
