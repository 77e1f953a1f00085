// The model record: everything the library knows about a kind of camera before it talks
// to one. Hosts read the public part of `CameraModel` by layout (name, flags, counts,
// pixel size, resolution list), so that part is a binary interface and is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kernels/bayer.h"
#include "vondra/options.h"

namespace vondra {

class BaseImpl;
class Implcfg;
struct UsbHost;

// Model flag bits (the 64-bit flag word of a record), by their public names.
namespace model_flag {
inline constexpr std::uint64_t kCmos = VONDRA_FLAG_CMOS;
inline constexpr std::uint64_t kCcdProgressive = VONDRA_FLAG_CCD_PROGRESSIVE;
inline constexpr std::uint64_t kCcdInterlaced = VONDRA_FLAG_CCD_INTERLACED;
inline constexpr std::uint64_t kRoiHardware = VONDRA_FLAG_ROI_HARDWARE;
inline constexpr std::uint64_t kMono = VONDRA_FLAG_MONO;
inline constexpr std::uint64_t kBinSkip = VONDRA_FLAG_BIN_SKIP;
inline constexpr std::uint64_t kUsb30 = VONDRA_FLAG_USB30;
inline constexpr std::uint64_t kTecTarget = VONDRA_FLAG_TEC_TARGET;
inline constexpr std::uint64_t kUsb30Over20 = VONDRA_FLAG_USB30_OVER_USB20;
inline constexpr std::uint64_t kSt4 = VONDRA_FLAG_ST4;
inline constexpr std::uint64_t kSensorTemperature = VONDRA_FLAG_SENSOR_TEMPERATURE;
inline constexpr std::uint64_t kHighFullWell = VONDRA_FLAG_HIGH_FULLWELL;
inline constexpr std::uint64_t kRaw10 = VONDRA_FLAG_RAW10;
inline constexpr std::uint64_t kRaw12 = VONDRA_FLAG_RAW12;
inline constexpr std::uint64_t kRaw14 = VONDRA_FLAG_RAW14;
inline constexpr std::uint64_t kRaw16 = VONDRA_FLAG_RAW16;
inline constexpr std::uint64_t kFan = VONDRA_FLAG_FAN;
inline constexpr std::uint64_t kTecOnOff = VONDRA_FLAG_TEC_ONOFF;
inline constexpr std::uint64_t kIsp = VONDRA_FLAG_ISP;
inline constexpr std::uint64_t kTriggerSoftware = VONDRA_FLAG_TRIGGER_SOFTWARE;
inline constexpr std::uint64_t kTriggerExternal = VONDRA_FLAG_TRIGGER_EXTERNAL;
inline constexpr std::uint64_t kTriggerSingle = VONDRA_FLAG_TRIGGER_SINGLE;
inline constexpr std::uint64_t kBlackLevel = VONDRA_FLAG_BLACKLEVEL;
inline constexpr std::uint64_t kAutoFocus = VONDRA_FLAG_AUTO_FOCUS;
inline constexpr std::uint64_t kNoUsageMonitor = VONDRA_FLAG_NO_USAGE_MONITOR;
inline constexpr std::uint64_t kDdr = VONDRA_FLAG_DDR;
inline constexpr std::uint64_t kConversionGain = VONDRA_FLAG_CONVERSION_GAIN;
inline constexpr std::uint64_t kYuv411 = VONDRA_FLAG_YUV411;
inline constexpr std::uint64_t kVuyy = VONDRA_FLAG_VUYY;
inline constexpr std::uint64_t kYuv444 = VONDRA_FLAG_YUV444;
inline constexpr std::uint64_t kRgb888 = VONDRA_FLAG_RGB888;
inline constexpr std::uint64_t kRaw8 = VONDRA_FLAG_RAW8;
inline constexpr std::uint64_t kGmcy8 = VONDRA_FLAG_GMCY8;
inline constexpr std::uint64_t kGmcy12 = VONDRA_FLAG_GMCY12;
inline constexpr std::uint64_t kUyvy = VONDRA_FLAG_UYVY;
inline constexpr std::uint64_t kConversionGainHdr = VONDRA_FLAG_CONVERSION_GAIN_HDR;
inline constexpr std::uint64_t kGlobalShutter = VONDRA_FLAG_GLOBAL_SHUTTER;
inline constexpr std::uint64_t kFocusMotor = VONDRA_FLAG_FOCUS_MOTOR;
inline constexpr std::uint64_t kPreciseFrameRate = VONDRA_FLAG_PRECISE_FRAMERATE;
inline constexpr std::uint64_t kHeater = VONDRA_FLAG_HEATER;
inline constexpr std::uint64_t kLowNoise = VONDRA_FLAG_LOW_NOISE;
inline constexpr std::uint64_t kLevelRangeHardware = VONDRA_FLAG_LEVELRANGE_HARDWARE;
inline constexpr std::uint64_t kEvents = VONDRA_FLAG_EVENTS;
inline constexpr std::uint64_t kLightSource = VONDRA_FLAG_LIGHTSOURCE;
inline constexpr std::uint64_t kFilterWheel = VONDRA_FLAG_FILTER_WHEEL;
inline constexpr std::uint64_t kFocusAdapter = VONDRA_FLAG_FOCUS_ADAPTER;
inline constexpr std::uint64_t kNoImage = VONDRA_FLAG_NO_IMAGE;
inline constexpr std::uint64_t kCameraLink = VONDRA_FLAG_CAMERA_LINK;
inline constexpr std::uint64_t kFrameGrabber = VONDRA_FLAG_FRAME_GRABBER;
inline constexpr std::uint64_t kRaw12Pack = VONDRA_FLAG_RAW12PACK;
inline constexpr std::uint64_t kSelfTrigger = VONDRA_FLAG_SELF_TRIGGER;
inline constexpr std::uint64_t kRaw11 = VONDRA_FLAG_RAW11;
inline constexpr std::uint64_t kConversionGain3 = VONDRA_FLAG_CONVERSION_GAIN_3;
inline constexpr std::uint64_t kRaw10Pack = VONDRA_FLAG_RAW10PACK;
inline constexpr std::uint64_t kUsb32 = VONDRA_FLAG_USB32;
inline constexpr std::uint64_t kUsb32Over30 = VONDRA_FLAG_USB32_OVER_USB30;

// Groups.
inline constexpr std::uint64_t kAccessory = kFilterWheel | kFocusAdapter | kNoImage;  // 0x6100000000000
inline constexpr std::uint64_t kGige = VONDRA_FLAG_GIGE;          // bits 45 to 48
inline constexpr std::uint64_t kGentlPcie = kCameraLink | kFrameGrabber;  // 0x18000000000000
inline constexpr std::uint64_t kTransport = kGige | kGentlPcie;  // none of these: a USB model
// Formats with 3 bytes a pixel, and formats kept in 2-byte samples: both decide the frame-buffer size.
inline constexpr std::uint64_t kThreeByteFormats = kYuv444 | kRgb888;  // 0x60000000
inline constexpr std::uint64_t kTwoByteFormats = 0x22000061800F000;
static_assert(kTwoByteFormats == (kRaw10 | kRaw12 | kRaw14 | kRaw16 | kYuv411 | kVuyy | kGmcy12 | kUyvy |
                                  kRaw12Pack | kRaw10Pack));
}  // namespace model_flag


struct Resolution {
  std::uint32_t width;
  std::uint32_t height;
};

struct ResolutionEntry {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t rate;             // reported rate figure; 0 reads as 25
  std::uint32_t ratioNumerator;   // bin factor of the resolution
  std::uint32_t ratioDenominator;
};
static_assert(sizeof(ResolutionEntry) == 20);

// Exposure limits of one resolution, microseconds.
struct ExposureRange {
  std::uint32_t minimum;
  std::uint32_t maximum;
  std::uint32_t standard;
};

inline constexpr std::size_t kMaxResolutions = 16;

// Values a GigE camera's discovery reply hands to its model record as they stand (0 in
// every other record); numbered by their field of the reply.
struct GigeModelValues {
  std::uint16_t values16[3];     // field 20
  std::uint8_t block[72];        // field 21
  std::uint16_t values32Low[3];  // field 38, the low 16 bits of each
  std::uint32_t streamValue;     // field 40
  std::uint16_t firstOfFive;     // field 45: its first value, at most 185 (185 unless it holds five)
};

// The legacy descriptor handed out by the first enumeration call.
struct CameraModelV1 {
  const char16_t* name;
  std::uint32_t flags;  // low 32 bits of the model flags
  std::uint32_t maxSpeed;
  std::uint32_t previewCount;
  std::uint32_t stillCount;
  Resolution resolutions[kMaxResolutions];
};
static_assert(sizeof(CameraModelV1) == 152);

struct CameraModel {
  // ---- public part: read by hosts by layout ----
  const char16_t* name;
  std::uint64_t flags;
  std::uint32_t maxSpeed;
  std::uint32_t previewCount;
  std::uint32_t stillCount;  // the still resolutions are the first entries of the list
  std::uint32_t maxFanSpeed;
  std::uint32_t ioLineCount;
  float pixelWidth;   // micrometres
  float pixelHeight;
  Resolution resolutions[kMaxResolutions];  // entries beyond the preview count are 0

  // ---- internal part ----
  std::uint16_t productIds[3];  // 0 = none
  std::uint16_t one;            // 1 in every record
  const char* classCode;        // logged at open; the key by which the back ends find their records
  const ResolutionEntry* resolutionTable;  // previewCount entries
  const ExposureRange* exposureTable;      // one per resolution, or null
  std::uint32_t resolutionCount;  // derived; also the number of defect tables (2n - 1 with bin/skip)
  std::uint32_t maxWidth;
  std::uint32_t maxHeight;
  std::uint32_t frameBufferBytes;
  std::uint32_t usbBlockSize;
  std::uint32_t aeStep;            // frames between two auto-exposure steps
  std::uint32_t lowPowerExposure;  // 0: low-power option not supported
  std::uint8_t defaultResolution;
  std::uint8_t defaultPixelFormat;
  BayerOrder bayer;  // at the sensor origin
  std::uint8_t colour;  // 1 colour, 0 monochrome
  std::uint8_t reserved0;
  std::uint8_t highFullWellDefault;
  std::uint8_t lowPowerDefault;
  std::uint8_t tecOnDefault;
  std::uint8_t binSkipDefault;
  std::uint8_t fanOffAtClose;
  std::uint8_t reserved1;
  std::uint8_t softwareZeroOffset;
  std::uint8_t fieldCount;
  std::uint8_t maxBitDepth;  // derived
  std::uint8_t denoiseDefault;
  std::uint8_t denoiseMax;
  std::uint8_t conversionGainDefault;
  std::uint8_t speedDefault;
  std::uint8_t reserved2;
  std::uint8_t readoutModeDefault;
  std::uint8_t triggerCancelModeDefault;
  std::uint8_t cdsDefault;
  std::uint8_t laneDefault;
  std::uint8_t reserved3;
  std::uint16_t maxRegionCount;
  std::uint16_t sharpenDefault;
  std::uint16_t sharpenMax;
  std::uint16_t fanSpeedDefault;
  std::uint16_t tecVoltageDefault;
  std::uint16_t hdrK;
  std::uint16_t hdrB;
  std::uint16_t hdrThreshold;
  std::uint16_t blackLevel;  // in 8-bit units
  std::uint16_t biasMin;
  std::uint16_t biasMax;
  std::uint16_t biasDefault;
  std::int32_t tecTargetDefault;  // tenths of a degree Celsius
  std::int32_t tecTargetMin;
  std::int32_t tecTargetMax;
  std::uint32_t tecVoltageRange;  // minimum in the low 16 bits, maximum in the high 16 bits
  double colourMatrix[9];         // row by row; all 0 for monochrome models
  std::int32_t wbGain[3];         // initial R, G, B gains; 0 when the model has none
  std::uint16_t gainMin;          // percent
  std::uint16_t gainMax;
  std::uint16_t gainDefault;
  std::uint16_t lightSourceMax;
  std::uint16_t heaterMax;
  std::uint16_t heaterDefault;
  std::uint32_t expoMin;  // microseconds; used when exposureTable is null
  std::uint32_t expoMax;
  std::uint32_t expoDefault;
  std::uint16_t triggerWaitK;  // a synchronous trigger waits (exposure x k + 50) / 100 + c ms
  std::uint16_t triggerWaitC;
  std::uint16_t constant8000;  // 8000 in every record
  // Defaults the static records leave 0 (no tone curve, both modes off); the GigE back end
  // takes them from what the camera reports.
  std::uint8_t toneCurve;           // 1: the model has a tone curve (colour models only)
  std::uint8_t lowNoiseDefault;     // 1: low-noise mode on at first open
  std::uint8_t antiShutterDefault;  // 1: anti-shutter effect on at first open
  std::uint8_t code53Default;       // 1: the GigE camera's parameter 53 defaults to non-zero
  GigeModelValues gige;
  CameraModelV1 v1;
};

// The public layout, as hosts read it.
static_assert(offsetof(CameraModel, name) == 0);
static_assert(offsetof(CameraModel, flags) == 8);
static_assert(offsetof(CameraModel, maxSpeed) == 16);
static_assert(offsetof(CameraModel, previewCount) == 20);
static_assert(offsetof(CameraModel, stillCount) == 24);
static_assert(offsetof(CameraModel, maxFanSpeed) == 28);
static_assert(offsetof(CameraModel, ioLineCount) == 32);
static_assert(offsetof(CameraModel, pixelWidth) == 36);
static_assert(offsetof(CameraModel, pixelHeight) == 40);
static_assert(offsetof(CameraModel, resolutions) == 44);
static_assert(offsetof(CameraModel, productIds) == 172);
static_assert(sizeof(float) == 4 && sizeof(char16_t) == 2);

// The device classes that the records' factories build. The factories themselves come
// with the device classes; until a family binds its factory, its records hold none.
enum class ModelFamily : std::uint8_t {
  None = 0,  // records built at run time by the back ends: no factory
  ImplLEDLIGHTSOURCE,
  ImplFwUpdater,
  ImplAAFADAPTER,
  ImplFILTERWHEEL,
  CSonyCcdCam01,
  CSonyCmosCam02,
  CCmosCam03,
  C2630Cam04,
  CCmosCam05,
  C2630Cam06,
  CSonyCmosCam07,
  C2630Cam08,
  CSonyCmosCam09,
  CSonyCmosCam10,
  CCmosCam11,
  CCmosCam12,
  CCmosCam13,
  C2630Cam14,
  CCmosCam15,
  CCmosCam16,
  C2630Cam17,
  CCmosCam18,
  C2630Cam19,
  CSonyCcdCam20,
  CSonyCcdCam21,
  CSonyCmosCam22,
  CSonyCmosCam23,
  CSonyCmosCam24,
  CSonyCmosCam25,
};
inline constexpr std::size_t kModelFamilyCount = static_cast<std::size_t>(ModelFamily::CSonyCmosCam25) + 1;

// Name of the family's class, for logs ("" for None or an unknown value).
const char* ModelFamilyName(ModelFamily family);

// Builds the camera object of a record: (the library's USB bus and handle table, camera
// id, the new per-camera store, which the object owns from then on, the record's model).
// Never returns null; a failure to allocate or construct propagates as an exception and
// the store is freed with it.
using ModelFactory = BaseImpl* (*)(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                                   const CameraModel* model);

struct CameraModelRecord {
  ModelFactory factory;  // null until the family binds it; always null for run-time records
  ModelFamily family;
  CameraModel model;
};

}  // namespace vondra
