// The exports that take a camera handle, against a recording camera object: every export
// refuses a null handle, reaches its own operation once and hands its result back; the
// exports with rules of their own apply them; the pull helpers copy exactly their record
// generation and nothing on failure; the trace line follows the naming rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/exports_support.h"
#include "fake_cam.h"
#include "platform/clock.h"
#include "platform/utf16.h"
#include "base/tests/test_support.h"
#include "vondra/icam.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

using test::CamCall;
using test::FakeCam;

// Positive, so it passes an HRESULT success test, yet it differs from S_OK. An export that dropped
// the camera's result and answered a plain S_OK would therefore show up in the table test below,
// except in the rows that list S_OK on purpose.
constexpr HRESULT kAnswer = 0x1234;  // a success code no export makes up by itself

// Serves as image buffer, window handle, context pointer and flash data, because most tests
// compare its address and not its contents. It holds 256 bytes, so a call that announces a larger
// size must be refused before the data is read.
unsigned char gBuffer[256];
// The table row for Vondra_put_SelfTrigger needs a real record: a null one is refused with
// E_INVALIDARG before the camera is reached, so the row would record no call.
VondraSelfTrigger gSelfTrigger{};
// The callbacks have empty bodies because the tests compare their addresses. They must exist all
// the same, since the start exports that take a data or extended event callback refuse a null one.
void EventExt(unsigned, const void*, unsigned, void*) {}
void DataV1(const void*, const VondraImageHeader*, int, void*) {}
void DataV2(const void*, const FrameInfoV2*, int, void*) {}
void DataV4(const void*, const VondraFrameInfo*, int, void*) {}
void Event(unsigned, void*) {}

// One line of the forwarding table. The same row is run three ways: with a null handle, with a
// camera that answers normally, and with a camera that throws. A new export with plain forwarding
// gets its coverage in all three tests from one added row.
struct ForwardRow {
  const char* exportName;
  // Compared with the name the fake camera records for the call. Aliases share a value, for
  // example Vondra_AwbOnce, Vondra_AwbOnePush and Vondra_put_TempTintInit all expect "AwbOnce".
  const char* op;  // the camera operation it must reach
  // Three kinds of value occur. kAnswer means the camera's result is passed on; S_OK marks the
  // exports that ignore the result (stop, demosaic, process); E_NOTIMPL marks those that first ask
  // for a companion interface, which a default FakeCam does not have.
  HRESULT result;  // what the export answers when the operation answers kAnswer
  // A lambda without captures, so it converts to a plain function pointer. It fills the other
  // arguments with zeros and nulls wherever the export forwards them unchecked; where the export
  // would refuse a null itself, the row passes gBuffer, a callback or gSelfTrigger, or the camera
  // would not be reached.
  HRESULT (*call)(HVondra);
};

// Every export with a camera handle, except those whose null handle has a meaning of its
// own (options, named values, process mode, query_Model, Close).
const ForwardRow kForwards[] = {
    {"Vondra_StartPullModeWithWndMsg", "start", kAnswer, [](HVondra h) { return Vondra_StartPullModeWithWndMsg(h, gBuffer, 1); }},
    {"Vondra_StartPullModeWithCallback", "start", kAnswer, [](HVondra h) { return Vondra_StartPullModeWithCallback(h, nullptr, nullptr); }},
    {"DllStartPullModeWithCallback", "start", kAnswer, [](HVondra h) { return DllStartPullModeWithCallback(h, nullptr, nullptr); }},
    {"DllStartPullModeWithCallbackExt", "start", kAnswer, [](HVondra h) { return DllStartPullModeWithCallbackExt(h, EventExt, nullptr); }},
    {"Vondra_StartPushMode", "start", kAnswer, [](HVondra h) { return Vondra_StartPushMode(h, DataV1, nullptr); }},
    {"Vondra_StartPushModeV2", "start", kAnswer, [](HVondra h) { return Vondra_StartPushModeV2(h, DataV2, nullptr); }},
    {"Vondra_StartPushModeV3", "start", kAnswer, [](HVondra h) { return Vondra_StartPushModeV3(h, DataV2, nullptr, nullptr, nullptr); }},
    {"Vondra_StartPushModeV4", "start", kAnswer, [](HVondra h) { return Vondra_StartPushModeV4(h, DataV4, nullptr, nullptr, nullptr); }},
    {"Vondra_Stop", "stop", S_OK, [](HVondra h) { return Vondra_Stop(h); }},
    {"Vondra_Pause", "pause", kAnswer, [](HVondra h) { return Vondra_Pause(h, 0); }},
    {"Vondra_PullImage", "pull_image_wait", kAnswer, [](HVondra h) { return Vondra_PullImage(h, nullptr, 0, nullptr, nullptr); }},
    {"Vondra_PullStillImage", "pull_still_wait", kAnswer, [](HVondra h) { return Vondra_PullStillImage(h, nullptr, 0, nullptr, nullptr); }},
    {"Vondra_PullImageWithRowPitch", "pull_image_wait", kAnswer, [](HVondra h) { return Vondra_PullImageWithRowPitch(h, nullptr, 0, 0, nullptr, nullptr); }},
    {"Vondra_PullStillImageWithRowPitch", "pull_still_wait", kAnswer, [](HVondra h) { return Vondra_PullStillImageWithRowPitch(h, nullptr, 0, 0, nullptr, nullptr); }},
    {"Vondra_PullImageV2", "pull_image_wait", kAnswer, [](HVondra h) { return Vondra_PullImageV2(h, nullptr, 0, nullptr); }},
    {"Vondra_PullStillImageV2", "pull_still_wait", kAnswer, [](HVondra h) { return Vondra_PullStillImageV2(h, nullptr, 0, nullptr); }},
    {"Vondra_PullImageWithRowPitchV2", "pull_image_wait", kAnswer, [](HVondra h) { return Vondra_PullImageWithRowPitchV2(h, nullptr, 0, 0, nullptr); }},
    {"DllPullImageWithRowPitchV2", "pull_image_wait", kAnswer, [](HVondra h) { return DllPullImageWithRowPitchV2(h, nullptr, 0, 0, nullptr); }},
    {"Vondra_PullStillImageWithRowPitchV2", "pull_still_wait", kAnswer, [](HVondra h) { return Vondra_PullStillImageWithRowPitchV2(h, nullptr, 0, 0, nullptr); }},
    {"Vondra_PullImageV3", "pull_image_wait", kAnswer, [](HVondra h) { return Vondra_PullImageV3(h, nullptr, 0, 0, 0, nullptr); }},
    {"DllPullImageV3", "pull_image_wait", kAnswer, [](HVondra h) { return DllPullImageV3(h, nullptr, 0, 0, 0, nullptr); }},
    {"Vondra_PullImageV4", "pull_image_wait", kAnswer, [](HVondra h) { return Vondra_PullImageV4(h, nullptr, 0, 0, 0, nullptr); }},
    {"DllPullImageV4", "pull_image_wait", kAnswer, [](HVondra h) { return DllPullImageV4(h, nullptr, 0, 0, 0, nullptr); }},
    {"Vondra_WaitImageV3", "pull_image_wait", kAnswer, [](HVondra h) { return Vondra_WaitImageV3(h, 0, nullptr, 0, 0, 0, nullptr); }},
    {"Vondra_WaitImageV4", "pull_image_wait", kAnswer, [](HVondra h) { return Vondra_WaitImageV4(h, 0, nullptr, 0, 0, 0, nullptr); }},
    {"DllPullImageExt", "pull_image_wait", kAnswer, [](HVondra h) { return DllPullImageExt(h, gBuffer, 0, 0, 0, nullptr); }},
    {"Vondra_Trigger", "trigger", kAnswer, [](HVondra h) { return Vondra_Trigger(h, 0); }},
    {"Vondra_TriggerSync", "triggersync", kAnswer, [](HVondra h) { return Vondra_TriggerSync(h, 0, nullptr, 0, 0, nullptr); }},
    {"Vondra_TriggerSyncV4", "triggersync", kAnswer, [](HVondra h) { return Vondra_TriggerSyncV4(h, 0, nullptr, 0, 0, nullptr); }},
    {"Vondra_Snap", "snap", kAnswer, [](HVondra h) { return Vondra_Snap(h, 0); }},
    {"Vondra_SnapN", "snap", kAnswer, [](HVondra h) { return Vondra_SnapN(h, 0, 0); }},
    {"Vondra_SnapR", "snap", kAnswer, [](HVondra h) { return Vondra_SnapR(h, 0, 0); }},
    {"Vondra_Flush", "Flush", kAnswer, [](HVondra h) { return Vondra_Flush(h); }},
    {"Vondra_put_Size", "put_Size", kAnswer, [](HVondra h) { return Vondra_put_Size(h, 0, 0); }},
    {"Vondra_get_Size", "get_Size", kAnswer, [](HVondra h) { return Vondra_get_Size(h, nullptr, nullptr); }},
    {"Vondra_get_FinalSize", "get_FinalSize", kAnswer, [](HVondra h) { return Vondra_get_FinalSize(h, nullptr, nullptr); }},
    {"Vondra_put_eSize", "put_eSize", kAnswer, [](HVondra h) { return Vondra_put_eSize(h, 0); }},
    {"Vondra_get_eSize", "get_eSize", kAnswer, [](HVondra h) { return Vondra_get_eSize(h, nullptr); }},
    {"Vondra_get_ResolutionNumber", "get_ResolutionNumber", kAnswer, [](HVondra h) { return Vondra_get_ResolutionNumber(h); }},
    {"Vondra_get_Resolution", "get_Resolution", kAnswer, [](HVondra h) { return Vondra_get_Resolution(h, 0, nullptr, nullptr); }},
    {"Vondra_get_ResolutionRatio", "get_ResolutionRatio", kAnswer, [](HVondra h) { return Vondra_get_ResolutionRatio(h, 0, nullptr, nullptr); }},
    {"Vondra_get_Field", "get_Field", kAnswer, [](HVondra h) { return Vondra_get_Field(h); }},
    {"Vondra_get_RawFormat", "get_RawFormat", kAnswer, [](HVondra h) { return Vondra_get_RawFormat(h, nullptr, nullptr); }},
    {"Vondra_get_PixelSize", "get_PixelSize", kAnswer, [](HVondra h) { return Vondra_get_PixelSize(h, 0, nullptr, nullptr); }},
    {"Vondra_get_MaxSpeed", "get_MaxSpeed", kAnswer, [](HVondra h) { return Vondra_get_MaxSpeed(h); }},
    {"Vondra_get_MaxBitDepth", "get_MaxBitDepth", kAnswer, [](HVondra h) { return Vondra_get_MaxBitDepth(h); }},
    {"Vondra_get_FanMaxSpeed", "get_FanMaxSpeed", kAnswer, [](HVondra h) { return Vondra_get_FanMaxSpeed(h); }},
    {"Vondra_get_MonoMode", "get_MonoMode", kAnswer, [](HVondra h) { return Vondra_get_MonoMode(h); }},
    {"Vondra_get_PixelFormatSupport", "get_PixelFormatSupport", kAnswer, [](HVondra h) { return Vondra_get_PixelFormatSupport(h, 0, nullptr); }},
    {"Vondra_get_FrameRate", "get_FrameRate", kAnswer, [](HVondra h) { return Vondra_get_FrameRate(h, nullptr, nullptr, nullptr); }},
    {"Vondra_get_StillResolutionNumber", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_get_StillResolutionNumber(h); }},
    {"Vondra_get_StillResolution", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_get_StillResolution(h, 0, nullptr, nullptr); }},
    {"Vondra_get_AutoExpoEnable", "get_AutoExpoEnable", kAnswer, [](HVondra h) { return Vondra_get_AutoExpoEnable(h, nullptr); }},
    {"Vondra_put_AutoExpoEnable", "put_AutoExpoEnable", kAnswer, [](HVondra h) { return Vondra_put_AutoExpoEnable(h, 0); }},
    {"Vondra_get_AutoExpoTarget", "get_AutoExpoTarget", kAnswer, [](HVondra h) { return Vondra_get_AutoExpoTarget(h, nullptr); }},
    {"Vondra_put_AutoExpoTarget", "put_AutoExpoTarget", kAnswer, [](HVondra h) { return Vondra_put_AutoExpoTarget(h, 0); }},
    {"Vondra_put_AutoExpoRange", "put_AutoExpoRange", kAnswer, [](HVondra h) { return Vondra_put_AutoExpoRange(h, 0, 0, 0, 0); }},
    {"Vondra_get_AutoExpoRange", "get_AutoExpoRange", kAnswer, [](HVondra h) { return Vondra_get_AutoExpoRange(h, nullptr, nullptr, nullptr, nullptr); }},
    {"Vondra_put_MaxAutoExpoTimeAGain", "put_MaxAutoExpoTimeAGain", kAnswer, [](HVondra h) { return Vondra_put_MaxAutoExpoTimeAGain(h, 0, 0); }},
    {"Vondra_get_MaxAutoExpoTimeAGain", "get_MaxAutoExpoTimeAGain", kAnswer, [](HVondra h) { return Vondra_get_MaxAutoExpoTimeAGain(h, nullptr, nullptr); }},
    {"Vondra_put_MinAutoExpoTimeAGain", "put_MinAutoExpoTimeAGain", kAnswer, [](HVondra h) { return Vondra_put_MinAutoExpoTimeAGain(h, 0, 0); }},
    {"Vondra_get_MinAutoExpoTimeAGain", "get_MinAutoExpoTimeAGain", kAnswer, [](HVondra h) { return Vondra_get_MinAutoExpoTimeAGain(h, nullptr, nullptr); }},
    {"Vondra_get_ExpoTime", "get_ExpoTime", kAnswer, [](HVondra h) { return Vondra_get_ExpoTime(h, nullptr); }},
    {"Vondra_get_RealExpoTime", "get_RealExpoTime", kAnswer, [](HVondra h) { return Vondra_get_RealExpoTime(h, nullptr); }},
    {"Vondra_put_ExpoTime", "put_ExpoTime", kAnswer, [](HVondra h) { return Vondra_put_ExpoTime(h, 0); }},
    {"Vondra_get_ExpTimeRange", "get_ExpTimeRange", kAnswer, [](HVondra h) { return Vondra_get_ExpTimeRange(h, nullptr, nullptr, nullptr); }},
    {"Vondra_get_ExpoAGain", "get_ExpoAGain", kAnswer, [](HVondra h) { return Vondra_get_ExpoAGain(h, nullptr); }},
    {"Vondra_put_ExpoAGain", "put_ExpoAGain", kAnswer, [](HVondra h) { return Vondra_put_ExpoAGain(h, 0); }},
    {"Vondra_get_ExpoAGainRange", "get_ExpoAGainRange", kAnswer, [](HVondra h) { return Vondra_get_ExpoAGainRange(h, nullptr, nullptr, nullptr); }},
    {"Vondra_put_ExpoCallback", "put_ExpoCallback", kAnswer, [](HVondra h) { return Vondra_put_ExpoCallback(h, nullptr, nullptr); }},
    {"Vondra_AwbInit", "AwbInit", kAnswer, [](HVondra h) { return Vondra_AwbInit(h, nullptr, nullptr); }},
    {"Vondra_AwbOnce", "AwbOnce", kAnswer, [](HVondra h) { return Vondra_AwbOnce(h, nullptr, nullptr); }},
    {"Vondra_AwbOnePush", "AwbOnce", kAnswer, [](HVondra h) { return Vondra_AwbOnePush(h, nullptr, nullptr); }},
    {"Vondra_put_TempTintInit", "AwbOnce", kAnswer, [](HVondra h) { return Vondra_put_TempTintInit(h, nullptr, nullptr); }},
    {"Vondra_put_TempTint", "put_TempTint", kAnswer, [](HVondra h) { return Vondra_put_TempTint(h, 0, 0); }},
    {"Vondra_get_TempTint", "get_TempTint", kAnswer, [](HVondra h) { return Vondra_get_TempTint(h, nullptr, nullptr); }},
    {"Vondra_put_WhiteBalanceGain", "put_WhiteBalanceGain", kAnswer, [](HVondra h) { return Vondra_put_WhiteBalanceGain(h, nullptr); }},
    {"Vondra_get_WhiteBalanceGain", "get_WhiteBalanceGain", kAnswer, [](HVondra h) { return Vondra_get_WhiteBalanceGain(h, nullptr); }},
    {"Vondra_AbbOnce", "AbbOnce", kAnswer, [](HVondra h) { return Vondra_AbbOnce(h, nullptr, nullptr); }},
    {"Vondra_AbbOnePush", "AbbOnce", kAnswer, [](HVondra h) { return Vondra_AbbOnePush(h, nullptr, nullptr); }},
    {"Vondra_put_BlackBalance", "put_BlackBalance", kAnswer, [](HVondra h) { return Vondra_put_BlackBalance(h, nullptr); }},
    {"Vondra_get_BlackBalance", "get_BlackBalance", kAnswer, [](HVondra h) { return Vondra_get_BlackBalance(h, nullptr); }},
    {"Vondra_put_Hue", "put_Hue", kAnswer, [](HVondra h) { return Vondra_put_Hue(h, 0); }},
    {"Vondra_get_Hue", "get_Hue", kAnswer, [](HVondra h) { return Vondra_get_Hue(h, nullptr); }},
    {"Vondra_put_Saturation", "put_Saturation", kAnswer, [](HVondra h) { return Vondra_put_Saturation(h, 0); }},
    {"Vondra_get_Saturation", "get_Saturation", kAnswer, [](HVondra h) { return Vondra_get_Saturation(h, nullptr); }},
    {"Vondra_put_Brightness", "put_Brightness", kAnswer, [](HVondra h) { return Vondra_put_Brightness(h, 0); }},
    {"Vondra_get_Brightness", "get_Brightness", kAnswer, [](HVondra h) { return Vondra_get_Brightness(h, nullptr); }},
    {"Vondra_put_Contrast", "put_Contrast", kAnswer, [](HVondra h) { return Vondra_put_Contrast(h, 0); }},
    {"Vondra_get_Contrast", "get_Contrast", kAnswer, [](HVondra h) { return Vondra_get_Contrast(h, nullptr); }},
    {"Vondra_put_Gamma", "put_Gamma", kAnswer, [](HVondra h) { return Vondra_put_Gamma(h, 0); }},
    {"Vondra_get_Gamma", "get_Gamma", kAnswer, [](HVondra h) { return Vondra_get_Gamma(h, nullptr); }},
    {"Vondra_put_Chrome", "put_Chrome", kAnswer, [](HVondra h) { return Vondra_put_Chrome(h, 0); }},
    {"Vondra_get_Chrome", "get_Chrome", kAnswer, [](HVondra h) { return Vondra_get_Chrome(h, nullptr); }},
    {"Vondra_put_ChromeCallback", "put_ChromeCallback", kAnswer, [](HVondra h) { return Vondra_put_ChromeCallback(h, nullptr, nullptr); }},
    {"Vondra_put_Negative", "put_Negative", kAnswer, [](HVondra h) { return Vondra_put_Negative(h, 0); }},
    {"Vondra_get_Negative", "get_Negative", kAnswer, [](HVondra h) { return Vondra_get_Negative(h, nullptr); }},
    {"Vondra_put_Linear", "put_Linear", kAnswer, [](HVondra h) { return Vondra_put_Linear(h, nullptr, nullptr); }},
    {"Vondra_put_Curve", "put_Curve", kAnswer, [](HVondra h) { return Vondra_put_Curve(h, nullptr, nullptr); }},
    {"Vondra_put_ColorMatrix", "put_ColorMatrix", kAnswer, [](HVondra h) { return Vondra_put_ColorMatrix(h, nullptr); }},
    {"Vondra_put_InitWBGain", "put_InitWBGain", kAnswer, [](HVondra h) { return Vondra_put_InitWBGain(h, nullptr); }},
    {"Vondra_put_LevelRange", "put_LevelRange", kAnswer, [](HVondra h) { return Vondra_put_LevelRange(h, nullptr, nullptr); }},
    {"Vondra_get_LevelRange", "get_LevelRange", kAnswer, [](HVondra h) { return Vondra_get_LevelRange(h, nullptr, nullptr); }},
    {"Vondra_put_LevelRangeV2", "put_LevelRangeV2", kAnswer, [](HVondra h) { return Vondra_put_LevelRangeV2(h, 0, nullptr, nullptr, nullptr); }},
    {"Vondra_get_LevelRangeV2", "get_LevelRangeV2", kAnswer, [](HVondra h) { return Vondra_get_LevelRangeV2(h, nullptr, nullptr, nullptr, nullptr); }},
    {"Vondra_LevelRangeAuto", "LevelRangeAuto", kAnswer, [](HVondra h) { return Vondra_LevelRangeAuto(h); }},
    {"Vondra_GetHistogram", "GetHistogram", kAnswer, [](HVondra h) { return Vondra_GetHistogram(h, nullptr, nullptr); }},
    {"Vondra_GetHistogramV2", "GetHistogramV2", kAnswer, [](HVondra h) { return Vondra_GetHistogramV2(h, nullptr, nullptr); }},
    {"Vondra_put_VignetEnable", "put_VignetEnable", kAnswer, [](HVondra h) { return Vondra_put_VignetEnable(h, 0); }},
    {"Vondra_get_VignetEnable", "get_VignetEnable", kAnswer, [](HVondra h) { return Vondra_get_VignetEnable(h, nullptr); }},
    {"Vondra_put_VignetAmountInt", "put_VignetAmountInt", kAnswer, [](HVondra h) { return Vondra_put_VignetAmountInt(h, 0); }},
    {"Vondra_get_VignetAmountInt", "get_VignetAmountInt", kAnswer, [](HVondra h) { return Vondra_get_VignetAmountInt(h, nullptr); }},
    {"Vondra_put_VignetMidPointInt", "put_VignetMidPointInt", kAnswer, [](HVondra h) { return Vondra_put_VignetMidPointInt(h, 0); }},
    {"Vondra_get_VignetMidPointInt", "get_VignetMidPointInt", kAnswer, [](HVondra h) { return Vondra_get_VignetMidPointInt(h, nullptr); }},
    {"Vondra_put_Demosaic", "put_Demosaic", S_OK, [](HVondra h) { return Vondra_put_Demosaic(h, nullptr, nullptr); }},
    {"Vondra_put_Process", "put_Process", S_OK, [](HVondra h) { return Vondra_put_Process(h, nullptr, nullptr); }},
    {"Vondra_FfcOnce", "FfcOnce", kAnswer, [](HVondra h) { return Vondra_FfcOnce(h); }},
    {"Vondra_FfcOnePush", "FfcOnce", kAnswer, [](HVondra h) { return Vondra_FfcOnePush(h); }},
    {"Vondra_DfcOnce", "DfcOnce", kAnswer, [](HVondra h) { return Vondra_DfcOnce(h); }},
    {"Vondra_DfcOnePush", "DfcOnce", kAnswer, [](HVondra h) { return Vondra_DfcOnePush(h); }},
    {"Vondra_FpncOnce", "FpncOnce", kAnswer, [](HVondra h) { return Vondra_FpncOnce(h); }},
    {"Vondra_FfcExport", "FfcExport", kAnswer, [](HVondra h) { return Vondra_FfcExport(h, nullptr); }},
    {"Vondra_FfcImport", "FfcImport", kAnswer, [](HVondra h) { return Vondra_FfcImport(h, nullptr); }},
    {"Vondra_DfcExport", "DfcExport", kAnswer, [](HVondra h) { return Vondra_DfcExport(h, nullptr); }},
    {"Vondra_DfcImport", "DfcImport", kAnswer, [](HVondra h) { return Vondra_DfcImport(h, nullptr); }},
    {"Vondra_FpncExport", "FpncExport", kAnswer, [](HVondra h) { return Vondra_FpncExport(h, nullptr); }},
    {"Vondra_FpncImport", "FpncImport", kAnswer, [](HVondra h) { return Vondra_FpncImport(h, nullptr); }},
    {"Vondra_put_VFlip", "put_VFlip", kAnswer, [](HVondra h) { return Vondra_put_VFlip(h, 0); }},
    {"Vondra_get_VFlip", "get_VFlip", kAnswer, [](HVondra h) { return Vondra_get_VFlip(h, nullptr); }},
    {"Vondra_put_HFlip", "put_HFlip", kAnswer, [](HVondra h) { return Vondra_put_HFlip(h, 0); }},
    {"Vondra_get_HFlip", "get_HFlip", kAnswer, [](HVondra h) { return Vondra_get_HFlip(h, nullptr); }},
    {"Vondra_put_Speed", "put_Speed", kAnswer, [](HVondra h) { return Vondra_put_Speed(h, 0); }},
    {"Vondra_get_Speed", "get_Speed", kAnswer, [](HVondra h) { return Vondra_get_Speed(h, nullptr); }},
    {"Vondra_put_HZ", "put_HZ", kAnswer, [](HVondra h) { return Vondra_put_HZ(h, 0); }},
    {"Vondra_get_HZ", "get_HZ", kAnswer, [](HVondra h) { return Vondra_get_HZ(h, nullptr); }},
    {"Vondra_put_Mode", "put_Mode", kAnswer, [](HVondra h) { return Vondra_put_Mode(h, 0); }},
    {"Vondra_get_Mode", "get_Mode", kAnswer, [](HVondra h) { return Vondra_get_Mode(h, nullptr); }},
    {"Vondra_put_RealTime", "put_RealTime", kAnswer, [](HVondra h) { return Vondra_put_RealTime(h, 0); }},
    {"Vondra_get_RealTime", "get_RealTime", kAnswer, [](HVondra h) { return Vondra_get_RealTime(h, nullptr); }},
    {"Vondra_put_Roi", "put_Roi", kAnswer, [](HVondra h) { return Vondra_put_Roi(h, 0, 0, 0, 0); }},
    {"Vondra_get_Roi", "get_Roi", kAnswer, [](HVondra h) { return Vondra_get_Roi(h, nullptr, nullptr, nullptr, nullptr); }},
    {"Vondra_put_RoiN", "put_RoiN", kAnswer, [](HVondra h) { return Vondra_put_RoiN(h, nullptr, nullptr, nullptr, nullptr, 0); }},
    {"Vondra_put_RoiMode", "put_RoiMode", kAnswer, [](HVondra h) { return Vondra_put_RoiMode(h, 0, 0, 0); }},
    {"Vondra_get_RoiMode", "get_RoiMode", kAnswer, [](HVondra h) { return Vondra_get_RoiMode(h, nullptr, nullptr, nullptr); }},
    {"Vondra_put_XY", "put_XY", kAnswer, [](HVondra h) { return Vondra_put_XY(h, 0, 0); }},
    {"Vondra_put_AWBAuxRect", "put_AWBAuxRect", kAnswer, [](HVondra h) { return Vondra_put_AWBAuxRect(h, nullptr); }},
    {"Vondra_get_AWBAuxRect", "get_AWBAuxRect", kAnswer, [](HVondra h) { return Vondra_get_AWBAuxRect(h, nullptr); }},
    {"Vondra_put_AEAuxRect", "put_AEAuxRect", kAnswer, [](HVondra h) { return Vondra_put_AEAuxRect(h, nullptr); }},
    {"Vondra_get_AEAuxRect", "get_AEAuxRect", kAnswer, [](HVondra h) { return Vondra_get_AEAuxRect(h, nullptr); }},
    {"Vondra_put_ABBAuxRect", "put_ABBAuxRect", kAnswer, [](HVondra h) { return Vondra_put_ABBAuxRect(h, nullptr); }},
    {"Vondra_get_ABBAuxRect", "get_ABBAuxRect", kAnswer, [](HVondra h) { return Vondra_get_ABBAuxRect(h, nullptr); }},
    {"Vondra_put_Binning", "put_Binning", kAnswer, [](HVondra h) { return Vondra_put_Binning(h, nullptr, nullptr); }},
    {"Vondra_get_Binning", "get_Binning", kAnswer, [](HVondra h) { return Vondra_get_Binning(h, nullptr, nullptr); }},
    {"Vondra_get_BinningNumber", "get_BinningNumber", kAnswer, [](HVondra h) { return Vondra_get_BinningNumber(h); }},
    {"Vondra_get_BinningValue", "get_BinningValue", kAnswer, [](HVondra h) { return Vondra_get_BinningValue(h, 0, nullptr); }},
    {"Vondra_get_BinningMethod", "get_BinningMethod", kAnswer, [](HVondra h) { return Vondra_get_BinningMethod(h, 0, nullptr); }},
    {"Vondra_put_SelfTrigger", "put_SelfTrigger", kAnswer, [](HVondra h) { return Vondra_put_SelfTrigger(h, &gSelfTrigger); }},
    {"Vondra_get_SelfTrigger", "get_SelfTrigger", kAnswer, [](HVondra h) { return Vondra_get_SelfTrigger(h, nullptr); }},
    {"Vondra_get_Temperature", "get_Temperature", kAnswer, [](HVondra h) { return Vondra_get_Temperature(h, nullptr); }},
    {"Vondra_put_Temperature", "put_Temperature", kAnswer, [](HVondra h) { return Vondra_put_Temperature(h, 0); }},
    {"Vondra_write_EEPROM", "write_EEPROM", kAnswer, [](HVondra h) { return Vondra_write_EEPROM(h, 0, nullptr, 0); }},
    {"Vondra_read_EEPROM", "read_EEPROM", kAnswer, [](HVondra h) { return Vondra_read_EEPROM(h, 0, nullptr, 0); }},
    {"Vondra_write_Pipe", "write_Pipe", kAnswer, [](HVondra h) { return Vondra_write_Pipe(h, 0, nullptr, 0); }},
    {"Vondra_read_Pipe", "read_Pipe", kAnswer, [](HVondra h) { return Vondra_read_Pipe(h, 0, nullptr, 0); }},
    {"Vondra_feed_Pipe", "feed_Pipe", kAnswer, [](HVondra h) { return Vondra_feed_Pipe(h, 0); }},
    {"Vondra_write_UART", "write_UART", kAnswer, [](HVondra h) { return Vondra_write_UART(h, nullptr, 0); }},
    {"Vondra_read_UART", "read_UART", kAnswer, [](HVondra h) { return Vondra_read_UART(h, nullptr, 0); }},
    {"Vondra_IoControl", "IoControl", kAnswer, [](HVondra h) { return Vondra_IoControl(h, 0, 0, 0, nullptr); }},
    {"Vondra_get_FocusMotor", "get_FocusMotor", kAnswer, [](HVondra h) { return Vondra_get_FocusMotor(h, nullptr); }},
    {"Vondra_AAF", "AAF", kAnswer, [](HVondra h) { return Vondra_AAF(h, 0, 0, nullptr); }},
    {"Vondra_get_LensInfo", "get_LensInfo", kAnswer, [](HVondra h) { return Vondra_get_LensInfo(h, nullptr); }},
    {"Vondra_get_AFState", "get_AFState", kAnswer, [](HVondra h) { return Vondra_get_AFState(h, nullptr); }},
    {"Vondra_put_AFMode", "put_AFMode", kAnswer, [](HVondra h) { return Vondra_put_AFMode(h, 0, 0, 0, 0); }},
    {"Vondra_put_AFRoi", "put_AFRoi", kAnswer, [](HVondra h) { return Vondra_put_AFRoi(h, 0, 0, 0, 0); }},
    {"Vondra_get_AFRoi", "get_AFRoi", kAnswer, [](HVondra h) { return Vondra_get_AFRoi(h, nullptr, nullptr, nullptr, nullptr); }},
    {"Vondra_put_AFAperture", "put_AFAperture", kAnswer, [](HVondra h) { return Vondra_put_AFAperture(h, 0); }},
    {"Vondra_put_AFFMPos", "put_AFFMPos", kAnswer, [](HVondra h) { return Vondra_put_AFFMPos(h, 0); }},
    {"Vondra_export_Cfg", "export_Cfg", kAnswer, [](HVondra h) { return Vondra_export_Cfg(h, nullptr); }},
    {"Vondra_put_LEDState", "put_LEDState", kAnswer, [](HVondra h) { return Vondra_put_LEDState(h, 0, 0, 0); }},
    {"Vondra_rwc_Flash", "rwc_Flash", kAnswer, [](HVondra h) { return Vondra_rwc_Flash(h, 0, 0, 0, nullptr); }},
    {"Vondra_get_SerialNumber", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_get_SerialNumber(h, nullptr); }},
    {"Vondra_get_FwVersion", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_get_FwVersion(h, nullptr); }},
    {"Vondra_get_HwVersion", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_get_HwVersion(h, nullptr); }},
    {"Vondra_get_ProductionDate", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_get_ProductionDate(h, nullptr); }},
    {"Vondra_get_FpgaVersion", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_get_FpgaVersion(h, nullptr); }},
    {"Vondra_get_Revision", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_get_Revision(h, nullptr); }},
    {"Vondra_set_Name", "set_Name", kAnswer, [](HVondra h) { return Vondra_set_Name(h, nullptr); }},
    {"Vondra_query_Name", "query_Name", kAnswer, [](HVondra h) { return Vondra_query_Name(h, nullptr); }},
    {"Vondra_ST4PlusGuide", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_ST4PlusGuide(h, 0, 0); }},
    {"HandleST4PlusGuide", "QueryInterface", E_NOTIMPL, [](HVondra h) { return HandleST4PlusGuide(h, 0, 0); }},
    {"Vondra_ST4PlusGuideState", "QueryInterface", E_NOTIMPL, [](HVondra h) { return Vondra_ST4PlusGuideState(h); }},
    {"HandleST4PlusGuideState", "QueryInterface", E_NOTIMPL, [](HVondra h) { return HandleST4PlusGuideState(h); }},
    {"DllRwcFlash", "rwc_Flash", kAnswer, [](HVondra h) { return DllRwcFlash(h, 0, 0, 0, nullptr); }},
    {"DllVenReq", "VenReq", kAnswer, [](HVondra h) { return DllVenReq(h, 0, 0, 0, 0, 0, nullptr, 0, nullptr); }},
    {"DllResetDefect", "ResetDefect", kAnswer, [](HVondra h) { return DllResetDefect(h); }},
    {"DllRdEEPROM", "RdEEPROM", kAnswer, [](HVondra h) { return DllRdEEPROM(h, 0, nullptr, 0); }},
    {"DllWrEEPROM", "WrEEPROM", kAnswer, [](HVondra h) { return DllWrEEPROM(h, 0, nullptr, 0); }},
    {"DllSetHwEvent", "SetHwEvent", kAnswer, [](HVondra h) { return DllSetHwEvent(h, 0, 0, 0); }},
    {"DllIspEnable", "putAccessoryOption", kAnswer, [](HVondra h) { return DllIspEnable(h, 0); }},
    {"DllWriteFlashBlock", "QueryInterface", E_NOTIMPL, [](HVondra h) { return DllWriteFlashBlock(h, 0, 0, nullptr, 0, 0, 0); }},};

// Runs the whole table with a null handle. Rows that list S_OK or E_NOTIMPL must answer
// E_INVALIDARG here too, and so must DllWriteFlashBlock, whose row also passes null data: the
// handle is judged before the other arguments.
TEST(ExportsWithHandle, ANullHandleIsRefusedBeforeAnythingElse) {
  for (const ForwardRow& row : kForwards) {
    // EXPECT and not ASSERT, so one failing export does not hide the rows after it; the streamed
    // name tells which row failed.
    EXPECT_EQ(row.call(nullptr), E_INVALIDARG) << row.exportName;
  }
  // This export returns a pointer, so it has no error code to give and null is its failure value.
  // That is also why it cannot be a row of the table.
  EXPECT_EQ(Vondra_query_Model(nullptr), nullptr);
  Vondra_Close(nullptr);  // ignored
}

// Proves the wiring of the table: a copy and paste slip that sends one export to its neighbour's
// operation changes the recorded name, and an export that calls the camera twice changes the
// count.
TEST(ExportsWithHandle, EachReachesItsOwnOperationOnceAndPassesItsResultOn) {
  for (const ForwardRow& row : kForwards) {
    // A new camera for each row keeps the call list to this row's calls, which the count of one
    // below relies on.
    FakeCam cam;
    cam.answer = kAnswer;
    // The fake keeps a separate answer for the pull and synchronous trigger operations. Both have
    // to be set, or those rows would see the default success code and not kAnswer.
    cam.pullAnswer = kAnswer;
    EXPECT_EQ(row.call(&cam), row.result) << row.exportName;
    // ASSERT because the next line reads calls[0], which must exist. For the companion rows the
    // one recorded call is the interface query itself, so a missing interface must not lead to a
    // second call.
    ASSERT_EQ(cam.calls.size(), 1u) << row.exportName;
    EXPECT_EQ(cam.calls[0].op, row.op) << row.exportName;
  }
}

// No C++ exception crosses the C interface: running out of memory answers E_OUTOFMEMORY,
// anything else E_FAIL, and the exports without an HRESULT answer their failure value.
TEST(ExportsWithHandle, AnExceptionInsideTheLibraryBecomesAnErrorCode) {
  // The cases separate three handlers: bad_alloc has its own code, runtime_error stands for the
  // ordinary standard exceptions, and the thrown int derives from no exception class, so a handler
  // for std::exception alone would let it through.
  const std::pair<std::exception_ptr, HRESULT> cases[] = {
      {std::make_exception_ptr(std::bad_alloc()), E_OUTOFMEMORY},
      {std::make_exception_ptr(std::runtime_error("broken")), E_FAIL},
      {std::make_exception_ptr(42), E_FAIL},
  };
  // Each exception goes through the full table, and every row must answer the same code. The S_OK
  // and E_NOTIMPL values listed in the rows do not apply here: Vondra_Stop ignores a failing
  // result, but it still reports an exception.
  for (const auto& [raised, want] : cases) {
    for (const ForwardRow& row : kForwards) {
      FakeCam cam;
      test::FakeFlash flash;
      // Gives the camera the flash interface, so that DllWriteFlashBlock does not have a missing
      // interface as its reason to fail. Its row passes null data and a block size of 0, yet the
      // expected answer is still the code of the exception and not E_POINTER or E_INVALIDARG.
      cam.update = &flash;
      cam.raise = raised;
      EXPECT_EQ(row.call(&cam), want) << row.exportName;
    }
    // The two exports without an HRESULT get a camera of their own, outside the row loop. Close
    // has no return value at all, so the test can see only that the call came back and that the
    // camera was asked to close once.
    FakeCam cam;
    cam.raise = raised;
    EXPECT_EQ(Vondra_query_Model(&cam), nullptr);
    Vondra_Close(&cam);  // nothing escapes
    EXPECT_EQ(cam.Count("close"), 1u);
  }
}

// The C interface takes wider integers than the camera operations for some arguments. The test
// fixes that the upper bits are dropped silently and not refused, so a caller's 0x10064 arrives as
// 0x0064, which is 100.
TEST(ExportsWithHandle, SixteenBitArgumentsPassTheirLowBits) {
  FakeCam cam;
  EXPECT_EQ(Vondra_put_ExpoAGain(&cam, 0x10064), S_OK);
  EXPECT_EQ(cam.Last("put_ExpoAGain")->args, (std::vector<std::int64_t>{100}));
  // The first two values keep their full width and the last two are cut to 16 bits. 70000 stays
  // 70000, where a cut would give 4464; 0x1012C becomes 0x012C, which is 300, and 0x20064 becomes
  // 100.
  Vondra_put_AutoExpoRange(&cam, 70000, 100, 0x1012C, 0x20064);
  EXPECT_EQ(cam.Last("put_AutoExpoRange")->args, (std::vector<std::int64_t>{70000, 100, 300, 100}));
  // The low half is all ones and must arrive as 65535. A signed 16-bit type on the way would turn
  // it into -1.
  Vondra_Trigger(&cam, 0x1FFFF);
  EXPECT_EQ(cam.Last("trigger")->args, (std::vector<std::int64_t>{0xFFFF}));
  Vondra_put_Speed(&cam, 0x10002);
  EXPECT_EQ(cam.Last("put_Speed")->args, (std::vector<std::int64_t>{2}));
  // The narrowing has to be signed here. In 16 bits -150 is 0xFF6A; read back as signed it is -150
  // again, while an unsigned type would hand the camera 65386.
  Vondra_put_Temperature(&cam, -150);  // a cooler target below zero survives the narrowing
  EXPECT_EQ(cam.Last("put_Temperature")->args, (std::vector<std::int64_t>{-150}));
}

// Collects the exports that check or change their arguments before they forward them. One camera
// serves the whole test, so the counts add up from block to block and Last looks at the latest
// call of the named operation.
TEST(ExportsWithHandle, RulesOfTheirOwn) {
  FakeCam cam;
  // 3 is refused and 2 is accepted, which puts the upper limit at 2. The count of zero after the
  // refusal shows that the check runs in the export and does not rely on the camera's answer.
  EXPECT_EQ(Vondra_put_AutoExpoEnable(&cam, 3), E_INVALIDARG);
  EXPECT_EQ(cam.Count("put_AutoExpoEnable"), 0u);
  EXPECT_EQ(Vondra_put_AutoExpoEnable(&cam, 2), S_OK);
  EXPECT_EQ(cam.Count("put_AutoExpoEnable"), 1u);

  // One case for the LED export: the state and period the caller passes, and the period the camera
  // must receive.
  struct Led {
    unsigned state, period, expected;
  };
  // State 2 raises a period below 500 to 500 and leaves longer ones alone: 499 becomes 500, 800
  // stays 800. State 1 has no such floor, so 100 stays 100. The last case, 0x10002, shows that the
  // state is cut to 16 bits before it is compared; tested at full width it would not equal 2 and
  // the 100 would slip through.
  for (const Led& l : {Led{2, 100, 500}, Led{2, 499, 500}, Led{2, 500, 500}, Led{2, 800, 800}, Led{1, 100, 100},
                       Led{0x10002, 100, 500}}) {
    Vondra_put_LEDState(&cam, 0, l.state, l.period);
    EXPECT_EQ(cam.Last("put_LEDState")->args, (std::vector<std::int64_t>{0, l.state & 0xFFFF, l.expected}))
        << l.state << " " << l.period;
  }

  // The public form refuses 0x1000000 as its first argument without a call to the camera, while a
  // small value goes through with 0x2000000 added: 4 arrives as 0x2000004. The other numbers are
  // passed unchanged.
  EXPECT_EQ(Vondra_rwc_Flash(&cam, 0x1000000, 0, 16, gBuffer), E_INVALIDARG);
  EXPECT_EQ(cam.Count("rwc_Flash"), 0u);
  EXPECT_EQ(Vondra_rwc_Flash(&cam, 4, 0x400, 16, gBuffer), S_OK);
  EXPECT_EQ(cam.Last("rwc_Flash")->args, (std::vector<std::int64_t>{0x2000004, 0x400, 16}));
  // The same value that the public form refused arrives here as it is, without the added
  // 0x2000000. The two exports share one camera operation, so the check and the added bit must
  // stay in the public wrapper and not move into shared code.
  EXPECT_EQ(DllRwcFlash(&cam, 0x1000000, 0, 16, gBuffer), S_OK);  // the private form is not guarded
  EXPECT_EQ(cam.Last("rwc_Flash")->args, (std::vector<std::int64_t>{0x1000000, 0, 16}));

  // The refusal happens before the camera is called, as the count shows, so the camera operation
  // does not have to deal with a null record from this export.
  EXPECT_EQ(Vondra_put_SelfTrigger(&cam, nullptr), E_INVALIDARG);
  EXPECT_EQ(cam.Count("put_SelfTrigger"), 0u);

  // The flag is reduced to 0 or 1 on its way: 5 arrives as 1. The camera can therefore compare it
  // with 1 and need not treat other values as true.
  Vondra_Pause(&cam, 5);
  EXPECT_EQ(cam.Last("pause")->args, (std::vector<std::int64_t>{1}));
  Vondra_Pause(&cam, 0);
  EXPECT_EQ(cam.Last("pause")->args, (std::vector<std::int64_t>{0}));

  // The three exports share one operation with four arguments. Vondra_Snap fills in a count of 1,
  // Vondra_SnapN passes the caller's count, and Vondra_SnapR does the same but sets the third
  // argument to 1, which is what tells it from Vondra_SnapN.
  Vondra_Snap(&cam, 2);
  EXPECT_EQ(cam.Last("snap")->args, (std::vector<std::int64_t>{2, 1, 0, 0}));
  // The index is unsigned up to the record: 0xFFFFFFFF must arrive as 4294967295, where a signed
  // step in between would make it -1.
  Vondra_SnapN(&cam, 0xFFFFFFFF, 4);
  EXPECT_EQ(cam.Last("snap")->args, (std::vector<std::int64_t>{0xFFFFFFFF, 4, 0, 0}));
  Vondra_SnapR(&cam, 1, 3);
  EXPECT_EQ(cam.Last("snap")->args, (std::vector<std::int64_t>{1, 3, 1, 0}));

  // From here on the camera fails its ordinary operations, and the three exports below must still
  // answer S_OK. This is the behaviour behind their S_OK rows in kForwards, where a success answer
  // alone could not show that errors are dropped as well.
  cam.answer = E_FAIL;
  EXPECT_EQ(Vondra_Stop(&cam), S_OK);  // also for a camera that was never started
  EXPECT_EQ(Vondra_put_Demosaic(&cam, nullptr, nullptr), S_OK);
  EXPECT_EQ(Vondra_put_Process(&cam, nullptr, nullptr), S_OK);
}

// The name exports are shorthand for named values: both use the key "name" with the number 0. The
// DllReadPtr and DllWritePtr exports take the key from the caller and reach the same camera
// operations.
TEST(ExportsWithHandle, NamesOptionsAndNamedValues) {
  FakeCam cam;
  char name[64] = "scope one";
  Vondra_set_Name(&cam, name);
  EXPECT_EQ(cam.lastName, "name");
  EXPECT_EQ(cam.lastNameData, name);
  EXPECT_EQ(cam.Last("set_Name")->args, (std::vector<std::int64_t>{0}));
  Vondra_query_Name(&cam, name);
  EXPECT_EQ(cam.lastName, "name");
  EXPECT_EQ(cam.lastNameData, name);

  int out = 0;
  // The caller's number travels with the key, so 7 must appear in the recorded arguments. The
  // operation behind this read is query_Name, the same one that Vondra_query_Name uses.
  EXPECT_EQ(DllReadPtr(&cam, "defectnum", 7, &out), S_OK);
  EXPECT_EQ(cam.lastName, "defectnum");
  EXPECT_EQ(cam.Last("query_Name")->args, (std::vector<std::int64_t>{7}));
  // With a valid camera a missing key or a missing data pointer gives E_POINTER. A null handle in
  // the write form below gives E_INVALIDARG instead, so a caller can tell the two mistakes apart.
  EXPECT_EQ(DllReadPtr(&cam, nullptr, 0, &out), E_POINTER);
  EXPECT_EQ(DllReadPtr(&cam, "x", 0, nullptr), E_POINTER);
  EXPECT_EQ(DllWritePtr(&cam, "reloadflash", 1, &out), S_OK);
  EXPECT_EQ(cam.lastName, "reloadflash");
  EXPECT_EQ(DllWritePtr(&cam, "x", 0, nullptr), E_POINTER);
  EXPECT_EQ(DllWritePtr(nullptr, "x", 0, &out), E_INVALIDARG);

  // This export has no camera operation of its own: it sets option 95 to the caller's value. That
  // is why its row in kForwards expects putAccessoryOption.
  EXPECT_EQ(DllIspEnable(&cam, 1), S_OK);
  EXPECT_EQ(cam.Last("putAccessoryOption")->args, (std::vector<std::int64_t>{95, 1}));
  EXPECT_EQ(Vondra_put_Option(&cam, 0x1008, 20000), S_OK);  // with a camera the camera decides
  EXPECT_EQ(cam.Last("putAccessoryOption")->args, (std::vector<std::int64_t>{0x1008, 20000}));
  // Shows the way back for a read: the export answers S_OK and the value reaches the caller
  // through the pointer. A value mixed into the return code would break both checks.
  cam.optionValue = 42;
  EXPECT_EQ(Vondra_get_Option(&cam, 59, &out), S_OK);
  EXPECT_EQ(out, 42);
}

// The first half lists the calls that could deliver nothing, the second half checks which fields
// of the start arguments each accepted call fills. All start exports end in one camera operation,
// so a wrongly filled field would silently select another mode.
TEST(ExportsWithHandle, StartModesRefuseWhatCannotDeliverAndPassTheirSelection) {
  FakeCam cam;
  int ctx = 0;
  // A window message needs both a window and a message number other than 0; either one missing is
  // enough for a refusal.
  EXPECT_EQ(Vondra_StartPullModeWithWndMsg(&cam, nullptr, 0x401), E_INVALIDARG);
  EXPECT_EQ(Vondra_StartPullModeWithWndMsg(&cam, gBuffer, 0), E_INVALIDARG);
  EXPECT_EQ(DllStartPullModeWithCallbackExt(&cam, nullptr, &ctx), E_INVALIDARG);
  EXPECT_EQ(Vondra_StartPushMode(&cam, nullptr, &ctx), E_INVALIDARG);
  EXPECT_EQ(Vondra_StartPushModeV2(&cam, nullptr, &ctx), E_INVALIDARG);
  // A valid event callback does not make up for the missing data callback, because push mode hands
  // its frames over through the data callback.
  EXPECT_EQ(Vondra_StartPushModeV3(&cam, nullptr, &ctx, Event, &ctx), E_INVALIDARG);
  EXPECT_EQ(Vondra_StartPushModeV4(&cam, nullptr, &ctx, Event, &ctx), E_INVALIDARG);
  EXPECT_EQ(cam.Count("start"), 0u);

  // Runs the checks common to the accepted calls and then the ones given by the caller. It reads
  // the arguments of the latest start, so it must follow directly after the call it is meant to
  // judge.
  const auto only = [&cam](auto check) {
    const test::StartArgs& a = cam.started;
    EXPECT_EQ(a.ext, nullptr);
    EXPECT_EQ(a.provider, nullptr);
    check(a);
  };
  // The window address and the message number arrive unchanged, and no event callback is set.
  // Setting one would mix the two ways of pull notification.
  Vondra_StartPullModeWithWndMsg(&cam, gBuffer, 0x401);
  only([](const test::StartArgs& a) {
    EXPECT_EQ(a.window, gBuffer);
    EXPECT_EQ(a.message, 0x401u);
    EXPECT_EQ(a.event, nullptr);
    EXPECT_EQ(a.v1, nullptr);
  });
  // Pull mode is an event callback without a data callback: a null one is replaced.
  Vondra_StartPullModeWithCallback(&cam, nullptr, &ctx);
  // The replacement callback still gets the caller's own context, so the export must swap the
  // function alone and leave the context as given.
  only([&](const test::StartArgs& a) {
    EXPECT_NE(a.event, nullptr);
    EXPECT_EQ(a.eventCtx, &ctx);
    EXPECT_EQ(a.v1, nullptr);
    EXPECT_EQ(a.v2, nullptr);
    EXPECT_EQ(a.v4, nullptr);
    EXPECT_EQ(a.window, nullptr);
  });
  // The extended callback has its own field and the plain event field stays null. Nothing is
  // substituted here, since this export already refused a null callback above.
  DllStartPullModeWithCallbackExt(&cam, EventExt, &ctx);
  only([&](const test::StartArgs& a) {
    EXPECT_EQ(a.eventExt, &EventExt);
    EXPECT_EQ(a.event, nullptr);
    EXPECT_EQ(a.eventCtx, &ctx);
  });
  Vondra_StartPushMode(&cam, DataV1, &ctx);
  only([&](const test::StartArgs& a) {
    EXPECT_EQ(a.v1, &DataV1);
    EXPECT_EQ(a.dataCtx, &ctx);
    EXPECT_EQ(a.event, nullptr);
  });
  // Two different addresses serve as the contexts of data and events. With one shared address a
  // swap of the two would go unnoticed.
  Vondra_StartPushModeV3(&cam, DataV2, &ctx, Event, gBuffer);
  only([&](const test::StartArgs& a) {
    EXPECT_EQ(a.v2, &DataV2);
    EXPECT_EQ(a.dataCtx, &ctx);
    EXPECT_EQ(a.event, &Event);
    EXPECT_EQ(a.eventCtx, gBuffer);
  });
  Vondra_StartPushModeV4(&cam, DataV4, &ctx, nullptr, nullptr);
  only([&](const test::StartArgs& a) {
    EXPECT_EQ(a.v4, &DataV4);
    EXPECT_EQ(a.v2, nullptr);
    EXPECT_EQ(a.event, nullptr);
  });
}

// ---- pulls ----

// The caller's record sits in a larger block of guard bytes.
struct Guarded {
  // Larger than the longest record in the table: 112 bytes of 160 leave at least 48 guard bytes
  // behind the record, and a write past the end lands in memory the test owns and can inspect.
  std::array<std::uint8_t, 160> bytes;
  Guarded() { bytes.fill(0xAB); }
  template <class T>
  T* As() {
    return reinterpret_cast<T*>(bytes.data());
  }
  // Counts the bytes that still hold the fill value, wherever they lie. This works because the
  // pattern written by PatternInfo has no byte equal to 0xAB in the part the rows copy; otherwise
  // a written byte would count as untouched.
  std::size_t Untouched() const {
    std::size_t n = 0;
    for (std::uint8_t b : bytes) n += b == 0xAB;
    return n;
  }
};

// Gives each byte of the record a value of its own, its position plus one. A copy that starts at
// the wrong offset or stops early then differs from the pattern. The first 112 bytes hold 1 to
// 112, which keeps clear of the guard value 0xAB, or 171.
VondraFrameInfo PatternInfo() {
  VondraFrameInfo info;
  auto* p = reinterpret_cast<std::uint8_t*>(&info);
  for (std::size_t i = 0; i < sizeof info; ++i) p[i] = static_cast<std::uint8_t>(i + 1);
  return info;
}

// Describes one pull export together with the record size its callers were built for. Writing more
// than that size would overrun the caller's memory, and writing less would leave fields unset, so
// the tests below check both directions.
struct PullRow {
  const char* name;
  std::size_t bytes;  // record generation written on success
  // Image and still pulls are separate camera operations. In the exports that serve both, a flag
  // argument of 1 selects the still one, which the rows marked "still" cover.
  const char* op;
  // The record is passed as an untyped pointer so that rows for different record types fit in one
  // table. Each lambda casts it to the type its export takes, with the guard block behind it.
  HRESULT (*call)(HVondra, void* record);
};

// Covers four record sizes: 24, 40, 104 and 112 bytes. The rows pass a real buffer and depth,
// unlike those of kForwards, which pull with a null record and so cannot show what is copied.
const PullRow kPulls[] = {
    {"PullImageV2", 24, "pull_image_wait",
     [](HVondra h, void* r) { return Vondra_PullImageV2(h, gBuffer, 24, static_cast<FrameInfoV2*>(r)); }},
    {"PullStillImageV2", 24, "pull_still_wait",
     [](HVondra h, void* r) { return Vondra_PullStillImageV2(h, gBuffer, 24, static_cast<FrameInfoV2*>(r)); }},
    {"PullImageWithRowPitchV2", 24, "pull_image_wait",
     [](HVondra h, void* r) {
       return Vondra_PullImageWithRowPitchV2(h, gBuffer, 24, -1, static_cast<FrameInfoV2*>(r));
     }},
    {"PullStillImageWithRowPitchV2", 24, "pull_still_wait",
     [](HVondra h, void* r) {
       return Vondra_PullStillImageWithRowPitchV2(h, gBuffer, 24, 0, static_cast<FrameInfoV2*>(r));
     }},
    {"PullImageV3", 40, "pull_image_wait",
     [](HVondra h, void* r) { return Vondra_PullImageV3(h, gBuffer, 0, 24, 0, static_cast<FrameInfoV3*>(r)); }},
    {"PullImageV3 still", 40, "pull_still_wait",
     [](HVondra h, void* r) { return Vondra_PullImageV3(h, gBuffer, 1, 24, 0, static_cast<FrameInfoV3*>(r)); }},
    {"PullImageV4", 104, "pull_image_wait",
     [](HVondra h, void* r) { return Vondra_PullImageV4(h, gBuffer, 0, 24, 0, static_cast<FrameInfoV4*>(r)); }},
    {"WaitImageV3", 40, "pull_image_wait",
     [](HVondra h, void* r) { return Vondra_WaitImageV3(h, 300, gBuffer, 0, 24, 0, static_cast<FrameInfoV3*>(r)); }},
    {"WaitImageV4 still", 104, "pull_still_wait",
     [](HVondra h, void* r) { return Vondra_WaitImageV4(h, 300, gBuffer, 1, 24, 0, static_cast<FrameInfoV4*>(r)); }},
    {"TriggerSync", 40, "triggersync",
     [](HVondra h, void* r) { return Vondra_TriggerSync(h, 300, gBuffer, 24, 0, static_cast<FrameInfoV3*>(r)); }},
    {"TriggerSyncV4", 104, "triggersync",
     [](HVondra h, void* r) { return Vondra_TriggerSyncV4(h, 300, gBuffer, 24, 0, static_cast<FrameInfoV4*>(r)); }},
    {"DllPullImageExt", 112, "pull_image_wait",
     [](HVondra h, void* r) { return DllPullImageExt(h, gBuffer, 0, 24, 0, static_cast<VondraFrameInfo*>(r)); }},
};

// A caller may poll with the same record again and again, so a failed pull must leave the earlier
// contents as they were. The three codes stand for no frame yet, a timeout and a general failure.
TEST(ExportPulls, NothingIsWrittenWhenNoFrameIsReady) {
  for (const PullRow& row : kPulls) {
    for (HRESULT failure : {E_PENDING, RPC_E_TIMEOUT, E_UNEXPECTED}) {
      FakeCam cam;
      // The fake has a full record ready although it reports failure. A helper that copied without
      // looking at the result would therefore leave visible marks in the guard bytes.
      cam.pullInfo = PatternInfo();
      cam.pullAnswer = failure;
      Guarded record;
      EXPECT_EQ(row.call(&cam, record.bytes.data()), failure) << row.name;
      // Without this check an export that refused early, before asking the camera, could pass the
      // test with untouched bytes.
      EXPECT_EQ(cam.Count(row.op), 1u) << row.name;
      EXPECT_EQ(record.Untouched(), record.bytes.size()) << row.name;
    }
  }
}

// Compares the copied part with the pattern and the rest with the guard value. For the 24-byte
// record, bytes 0 to 23 must match and 136 of the 160 bytes must be untouched.
TEST(ExportPulls, ASuccessWritesExactlyTheCallersGeneration) {
  const VondraFrameInfo pattern = PatternInfo();
  for (const PullRow& row : kPulls) {
    FakeCam cam;
    cam.pullInfo = pattern;
    Guarded record;
    EXPECT_EQ(row.call(&cam, record.bytes.data()), S_OK) << row.name;
    EXPECT_EQ(std::memcmp(record.bytes.data(), &pattern, row.bytes), 0) << row.name;
    EXPECT_EQ(record.Untouched(), record.bytes.size() - row.bytes) << row.name;
    // The count above does not say where the untouched bytes lie, so this looks at the first byte
    // behind the record, the one a copy that is one too long would hit.
    EXPECT_EQ(record.bytes[row.bytes], 0xAB) << row.name;
  }
}

// The camera fills a record of its full size, so the export lends it a temporary one and copies
// back the part its caller knows. Zeroing it first keeps stale stack contents from reaching the
// caller in fields the camera leaves out.
TEST(ExportPulls, TheCameraGetsAZeroedRecordOfItsOwnSizeAndTheCallersArguments) {
  FakeCam cam;
  FrameInfoV2 v2{};
  Vondra_PullImageV2(&cam, gBuffer, 32, &v2);
  EXPECT_TRUE(cam.seen.infoWasZero);
  EXPECT_NE(cam.seen.info, static_cast<const void*>(&v2));  // never the caller's short record
  // A plain pull uses the same waiting operation as the Wait exports, with a wait of 0 so that it
  // does not block. The row pitch is likewise filled in as 0, because this export has no argument
  // for it.
  EXPECT_EQ(cam.seen.waitMs, 0u);
  EXPECT_EQ(cam.seen.bits, 32);
  EXPECT_EQ(cam.seen.rowPitch, 0);
  EXPECT_EQ(cam.seen.buffer, gBuffer);

  // The caller passes no record, so the export must not lend a temporary one either: the camera
  // sees null and can skip the frame information.
  Vondra_WaitImageV4(&cam, 250, gBuffer, 0, 48, 1024, nullptr);
  EXPECT_EQ(cam.seen.waitMs, 250u);
  EXPECT_EQ(cam.seen.rowPitch, 1024);
  EXPECT_EQ(cam.seen.info, nullptr);  // no record asked for

  // The full form hands the caller's own memory to the camera.
  VondraFrameInfo full{};
  // A null buffer is accepted as long as there is a record to fill. The row in kForwards covers
  // the reverse, a buffer without a record, and the last call of this test shows that lacking both
  // is refused.
  EXPECT_EQ(DllPullImageExt(&cam, nullptr, 1, 24, 0, &full), S_OK);
  EXPECT_EQ(cam.seen.info, &full);
  EXPECT_EQ(cam.Last("pull_still_wait")->op, "pull_still_wait");
  EXPECT_EQ(DllPullImageExt(&cam, nullptr, 0, 24, 0, nullptr), E_INVALIDARG);
}

// These older exports return width and height through two pointers and not through a record.
// Internally they pull with a record and take the size from it, and either pointer may be missing.
TEST(ExportPulls, TheSizeFormPullsWithoutSizePointersAndReportsTheSize) {
  FakeCam cam;
  cam.pullInfo.v4.width = 1280;
  cam.pullInfo.v4.height = 960;
  EXPECT_EQ(Vondra_PullImage(&cam, gBuffer, 24, nullptr, nullptr), S_OK);
  EXPECT_EQ(cam.Count("pull_image_wait"), 1u);
  EXPECT_EQ(cam.seen.buffer, gBuffer);
  EXPECT_NE(cam.seen.info, nullptr);  // the record is always asked for here

  // 7 is a mark that the camera does not report, so a changed value proves a write and an
  // unchanged one proves there was none.
  unsigned w = 7, h = 7;
  EXPECT_EQ(Vondra_PullStillImageWithRowPitch(&cam, gBuffer, 24, 3840, &w, &h), S_OK);
  EXPECT_EQ(cam.seen.rowPitch, 3840);
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(h, 960u);

  cam.pullAnswer = E_PENDING;
  // The successful pull above has overwritten the marks. They must be set again, or the checks
  // below would see the old size whether or not the failed pull wrote to it.
  w = h = 7;
  EXPECT_EQ(Vondra_PullImage(&cam, gBuffer, 24, &w, &h), E_PENDING);
  EXPECT_EQ(w, 7u);
  EXPECT_EQ(h, 7u);
}

// ---- companion interfaces ----

TEST(ExportCompanions, AMissingInterfaceIsNotImplementedAndAPresentOneAnswers) {
  // Starts without a companion interface, so the first two calls fail. The same camera gets one
  // later, which shows that the export asks for the interface at the time of the call and does not
  // keep an earlier refusal.
  FakeCam cam;
  int w = 0, h = 0;
  EXPECT_EQ(Vondra_get_StillResolutionNumber(&cam), E_NOTIMPL);
  EXPECT_EQ(Vondra_get_StillResolution(&cam, 0, &w, &h), E_NOTIMPL);
  test::FakeStillImage still;
  cam.stillImage = &still;
  // The number comes back as the return value itself, so 3 is both the count and a success code.
  // The wrapper must pass positive values through and not reduce them to S_OK.
  EXPECT_EQ(Vondra_get_StillResolutionNumber(&cam), 3);
  EXPECT_EQ(Vondra_get_StillResolution(&cam, 1, &w, &h), S_OK);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 400);
  char text[64];
  // The still image interface does not help these exports: they ask for other interfaces, which
  // this camera still lacks. A wrapper that queried the wrong one would stop answering E_NOTIMPL
  // here.
  EXPECT_EQ(Vondra_get_FwVersion(&cam, text), E_NOTIMPL);
  EXPECT_EQ(Vondra_ST4PlusGuide(&cam, 0, 100), E_NOTIMPL);
  EXPECT_EQ(HandleST4PlusGuideState(&cam), E_NOTIMPL);
}

// ---- the flash block writer ----

class FlashBlock : public ::testing::Test {
 protected:
  // Puts the virtual clock in place before a test body runs and connects the flash to the camera.
  // The waits of the block writer then add to a counter and take no real time, which makes a
  // 30-second limit cheap to test.
  FlashBlock() : scoped_(clock_) { cam_.update = &flash_; }
  // Calls the export with the defaults most tests want: a 4096-byte block with verification on.
  // The data length is taken from the vector and may be shorter than the block; the target address
  // is fixed at 0x100.
  HRESULT Write(const std::vector<std::uint8_t>& data, std::uint32_t blockSize = 4096, int noVerify = 0) {
    return DllWriteFlashBlock(&cam_, noVerify, 255, data.data(), static_cast<std::uint32_t>(data.size()), 0x100,
                              blockSize);
  }

  // The order of these members matters. They are built from top to bottom and destroyed in
  // reverse, so the clock outlives the scope that installed it and the flash outlives the camera
  // that points to it.
  platform::VirtualClock clock_;
  platform::ScopedClock scoped_;
  test::FakeFlash flash_;
  FakeCam cam_;
};

// The flash is written in whole blocks, so 10 bytes of data are followed by 4086 bytes of 0xFF.
// That is the erased state of flash cells, which means the padding programs nothing.
TEST_F(FlashBlock, AShortBlockIsPaddedWithErasedBytesAndOnlyTheDataIsCompared) {
  // Zeros differ from both the data bytes and the 0xFF padding, so the earlier contents of the
  // memory cannot pass for a correct write.
  flash_.memory.assign(flash_.memory.size(), 0x00);
  const std::vector<std::uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(Write(data), S_OK);
  ASSERT_EQ(flash_.lastWritten.size(), 4096u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash_.lastWritten.begin()));
  EXPECT_TRUE(std::all_of(flash_.lastWritten.begin() + 10, flash_.lastWritten.end(), [](auto b) { return b == 0xFF; }));
  EXPECT_EQ(flash_.writes, 1);
  // One read for one write: the first comparison matched. Had the padding been compared and found
  // different, the writer would have gone into its retries and both counters would be higher.
  EXPECT_EQ(flash_.reads, 1);
}

// Finds the limit from both sides. With four bad reads the fifth attempt succeeds; with five bad
// reads the writer gives up with E_DATAERROR and makes no sixth write. The write count shows that
// a retry programs the block again and does not just repeat the read.
TEST_F(FlashBlock, ReadBackMismatchesAreRetriedFiveTimesInAll) {
  const std::vector<std::uint8_t> data(4096, 0x5A);
  flash_.corruptReads = 4;
  EXPECT_EQ(Write(data), S_OK);
  EXPECT_EQ(flash_.writes, 5);
  // The counter adds up over calls to the same flash, so it is cleared to let the second half
  // count its own five writes.
  flash_.writes = 0;
  flash_.corruptReads = 5;
  EXPECT_EQ(Write(data), E_DATAERROR);
  EXPECT_EQ(flash_.writes, 5);
}

// Five corrupt reads would exhaust the retries if the block were verified, so S_OK together with a
// read count of zero proves that the comparison is skipped entirely and not merely ignored.
TEST_F(FlashBlock, WithoutVerifyNothingIsReadBack) {
  flash_.corruptReads = 5;
  EXPECT_EQ(Write(std::vector<std::uint8_t>(100, 1), 4096, 1), S_OK);
  EXPECT_EQ(flash_.reads, 0);
}

// After a write the flash reports busy until it is done. Three busy answers and one ready answer
// make four polls.
TEST_F(FlashBlock, ABusyFlashIsPolledEveryTenMillisecondsWithinALimit) {
  flash_.busyAnswers = 3;
  EXPECT_EQ(Write(std::vector<std::uint8_t>(16, 1)), S_OK);
  EXPECT_EQ(flash_.busyPolls, 4);
  // The wait comes before the first poll: 10 ms after the write plus 3 times 10 ms after the busy
  // answers gives 40. Polling first and waiting afterwards would give 30.
  EXPECT_EQ(clock_.SleptMs(), 40u);  // after the write, then after each busy answer

  flash_.busyForever = true;
  EXPECT_EQ(Write(std::vector<std::uint8_t>(16, 1)), RPC_E_TIMEOUT);
  // The clock keeps the 40 ms of the first write, so the limits are counted from there. The writer
  // must wait 30000 ms before it gives up, and it may overshoot by up to 20 ms, which is two
  // polling steps.
  EXPECT_GE(clock_.SleptMs(), 40u + 30000u);
  EXPECT_LE(clock_.SleptMs(), 40u + 30020u);
}

// A block larger than any flash block is refused before anything is allocated: 0xFFFFFFFF
// once cost two buffers of 4 GiB each.
TEST_F(FlashBlock, ABlockLargerThanAFlashBlockIsRefusedAtOnce) {
  // The values start one byte above the limit of 4096. 0x80000000 would be negative in a signed
  // 32-bit comparison and could pass an upper limit that way, and 0xFFFFFFFF is the largest the
  // argument can hold.
  for (const std::uint32_t blockSize : {4097u, 65536u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Write(std::vector<std::uint8_t>(16, 1), blockSize), E_INVALIDARG) << blockSize;
    // Here the announced data length equals the block size, so the rule against data longer than
    // the block cannot be what refuses the call. gBuffer is far shorter than the announced length,
    // so the refusal must also come before a byte is copied.
    EXPECT_EQ(DllWriteFlashBlock(&cam_, 1, 255, gBuffer, blockSize, 0, blockSize), E_INVALIDARG) << blockSize;
  }
  EXPECT_EQ(flash_.writes, 0);
  // The limit itself is allowed, and so is a smaller block. Without these two calls a writer that
  // refused everything would pass the test.
  EXPECT_EQ(Write(std::vector<std::uint8_t>(4096, 1), 4096), S_OK);
  EXPECT_EQ(Write(std::vector<std::uint8_t>(16, 1), 1024), S_OK);
}

// Walks through the other refusals: 1025 bytes do not fit a block of 1024, a block of size 0 has
// room for no data, and null data gives E_POINTER even when its length is 0.
TEST_F(FlashBlock, DataLongerThanTheBlockIsRefusedBeforeAnyWrite) {
  EXPECT_EQ(Write(std::vector<std::uint8_t>(1025, 1), 1024), E_INVALIDARG);
  EXPECT_EQ(Write(std::vector<std::uint8_t>(1, 1), 0), E_INVALIDARG);
  EXPECT_EQ(DllWriteFlashBlock(&cam_, 0, 255, nullptr, 0, 0, 1024), E_POINTER);
  EXPECT_EQ(flash_.writes, 0);
  // Its own camera is needed because the fixture's camera has the flash attached. The arguments
  // would be acceptable otherwise, so the missing interface is the one reason left for the answer.
  FakeCam plain;  // a camera without flashing
  EXPECT_EQ(DllWriteFlashBlock(&plain, 0, 255, gBuffer, 16, 0, 1024), E_NOTIMPL);
}

// ---- trace lines ----

class ExportTrace : public test::ProcessLogTest {
 protected:
  // The base class sets up first, then the capture starts, and the debug level is switched on
  // last. The tests compare the complete list of captured lines, so a line written by an export
  // shows up in order with no others around it.
  void SetUp() override {
    ProcessLogTest::SetUp();
    CaptureLog();
    TraceFlags.store(kTraceDebug);
  }
  // Formats a pointer with the same "%p" conversion the expected lines need. The text for a null
  // pointer depends on the platform, so the tests build it with this helper and do not spell it
  // out.
  std::string P(const void* p) const { return platform::Format("%p", p); }
};

// A refused call still leaves its line, which lets a log show the null handle a caller passed in.
// The comparison with a one-element list also proves that the refusal adds no second line.
TEST_F(ExportTrace, TheLineIsWrittenBeforeTheHandleIsChecked) {
  EXPECT_EQ(Vondra_put_ExpoTime(nullptr, 1000), E_INVALIDARG);
  EXPECT_EQ(Captured(), (std::vector<std::string>{"Vondra_put_ExpoTime: arg = (" + P(nullptr) + ", 1000)"}));
}

// Seven calls must leave six lines, because Vondra_get_Hue writes none. Frequent reads would
// otherwise flood the log.
TEST_F(ExportTrace, AliasesWriteTheSharedNameAndGettersWriteNone) {
  FakeCam cam;
  int v = 0;
  Vondra_get_Hue(&cam, &v);
  Vondra_AwbOnePush(&cam, nullptr, nullptr);
  DllStartPullModeWithCallback(&cam, nullptr, nullptr);
  DllPullImageV4(&cam, gBuffer, 0, 24, 0, nullptr);
  DllRwcFlash(&cam, 0x3000004, 16, 32, nullptr);
  Vondra_put_AutoExpoRange(&cam, 1, 2, 3, 4);
  // The line shows the narrowed first argument, 1 for 0x10001, but the period as the caller gave
  // it. For state 2 the camera receives 500, while the trace keeps 100.
  Vondra_put_LEDState(&cam, 0x10001, 2, 100);
  const std::string h = P(&cam);
  // The comparison covers order as well as text. DllRwcFlash keeps its own name because it behaves
  // differently from the public form, and its first two numbers appear as eight hex digits: 16
  // becomes 0x00000010, while the length 32 stays decimal. The pull mode line shows the null
  // callback the caller passed and not its replacement.
  EXPECT_EQ(Captured(), (std::vector<std::string>{
                            "Vondra_AwbOnce: arg = (" + h + ", " + P(nullptr) + ", " + P(nullptr) + ")",
                            "Vondra_StartPullModeWithCallback: arg = (" + h + ", " + P(nullptr) + ", " + P(nullptr) + ")",
                            "Vondra_PullImageV4: arg = (" + h + ", " + P(gBuffer) + ", 0, 24, 0, " + P(nullptr) + ")",
                            "DllRwcFlash: arg = (" + h + ", 0x03000004, 0x00000010, 32, " + P(nullptr) + ")",
                            "Vondra_put_AutoExpoRange: arg = (" + h + ", 1 2, 3, 4)",
                            "Vondra_put_LEDState: arg = (" + h + ", 1, 2, 100)",
                        }));
}

TEST_F(ExportTrace, WideTextAndOverlongTextAreWrittenSafely) {
  FakeCam cam;
  // The path arrives as UTF-16 and must be written as UTF-8: U+00E4 becomes the two bytes C3 A4. A
  // plain narrowing cast would write the single byte E4, which is not valid UTF-8.
  Vondra_FfcImport(&cam, u"/data/fl\u00e4t.ffc");
  const std::string longName(5000, 'n');
  Vondra_set_Name(&cam, longName.c_str());
  const auto lines = Captured();
  // Both lines are read by index below, so the test must stop here if one is missing.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Vondra_FfcImport: arg = (" + P(&cam) + ", /data/fl\xc3\xa4t.ffc)");
  // A search from the right that may begin at position 0 alone finds the text just when the line
  // starts with it. The end of the long name is left open, since the size limit below decides how
  // much of it fits.
  EXPECT_EQ(lines[1].rfind("Vondra_set_Name: arg = (" + P(&cam) + ", nnnn", 0), 0u);
  EXPECT_LT(lines[1].size(), kLogLineBytes);
}

TEST_F(ExportTrace, NothingIsWrittenBelowTheDebugLevel) {
  // Replaces the debug level set by SetUp. The call is the one that leaves a line in the null
  // handle test above, so an empty capture here comes from the level and not from the refused
  // handle.
  TraceFlags.store(kTraceError);
  Vondra_put_ExpoTime(nullptr, 1000);
  EXPECT_TRUE(Captured().empty());
}

}  // namespace
}  // namespace vondra
