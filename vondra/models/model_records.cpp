/*
 * Turns compact constant rows describing accessories and cameras into full model records and
 * registers them in one table shared by the whole process. Each row is expanded over a zeroed
 * common record, and a twin camera row is split into a USB 3.0 and a USB 2.0 record on the way.
 * The table lives in static storage and is filled by the first call of ModelTable, which a
 * load-time function makes early, so later callers find it complete. Camera records point back
 * into the constant rows for their resolutions, so those rows must last as long as the table does.
 */
#include "models/model_records.h"

#include <string>

#include "models/model_table.h"

namespace vondra {

namespace mf = model_flag;

// The name is looked up by the enum's numeric value, so this list must stay in the order of
// ModelFamily. The array size catches a surplus name at compile time, but a missing one would
// leave a null pointer at the end.
const char* ModelFamilyName(ModelFamily family) {
  static constexpr const char* kNames[kModelFamilyCount] = {
      "",
      "ImplLEDLIGHTSOURCE",
      "ImplFwUpdater",
      "ImplAAFADAPTER",
      "ImplFILTERWHEEL",
      "CSonyCcdCam01",
      "CSonyCmosCam02",
      "CCmosCam03",
      "C2630Cam04",
      "CCmosCam05",
      "C2630Cam06",
      "CSonyCmosCam07",
      "C2630Cam08",
      "CSonyCmosCam09",
      "CSonyCmosCam10",
      "CCmosCam11",
      "CCmosCam12",
      "CCmosCam13",
      "C2630Cam14",
      "CCmosCam15",
      "CCmosCam16",
      "C2630Cam17",
      "CCmosCam18",
      "C2630Cam19",
      "CSonyCcdCam20",
      "CSonyCcdCam21",
      "CSonyCmosCam22",
      "CSonyCmosCam23",
      "CSonyCmosCam24",
      "CSonyCmosCam25",
  };
  // A value outside the enum gives the same empty string as entry 0, so callers get a valid C
  // string either way.
  const auto i = static_cast<std::size_t>(family);
  return i < kModelFamilyCount ? kNames[i] : "";
}

namespace {

// Colour matrices, row by row; each row sums to 1.
constexpr double kM1[9] = {1.522808, -0.482767, -0.040041, -0.208417, 1.625005, -0.416588,
                           0.103885, -0.675087, 1.571202};
// With rows that sum to 1, equal red, green and blue come out equal, so grey stays grey. The first
// row here gives 2.08355 - 1.15422 + 0.0706676 = 0.9999976. Three rows of the camera table share
// this matrix (VD10000C, VD8500C and VD8000C), so an edit changes the colours of all three.
constexpr double kM2[9] = {2.08355, -1.15422, 0.0706676, -0.373879, 1.91444, -0.540561,
                           -0.0656124, -0.981795, 2.04741};
// Shared by five models: VD10000CA, VD8500CA, VD12300C, VD11600CA and VD8000CA. They also carry
// the same white balance gains, 508, 256 and 409, so a change for one of them needs a matrix of
// its own.
constexpr double kM3[9] = {1.666768, 0.013143, -0.679911, -0.448046, 2.009899, -0.561853,
                           -0.346213, -0.252238, 1.598451};
// Shared by VD16300C and VD16300CS.
constexpr double kM4[9] = {1.617108, -0.351213, -0.265895, -0.265127, 1.827275, -0.562148,
                           0.049028, -0.681882, 1.632853};
constexpr double kM5[9] = {1.191714, -0.237004, 0.04529, -0.451213, 1.499421, -0.048208,
                           -0.160369, -0.515478, 1.675847};
constexpr double kM6[9] = {1.97787, -0.895394, -0.0824724, -0.411348, 1.77948, -0.368129,
                           -0.0926084, -1.29428, 2.38689};
constexpr double kM7[9] = {1.552267, -0.517315, -0.034953, -0.304876, 1.656014, -0.351138,
                           0.08591, -0.994807, 1.908897};
constexpr double kM8[9] = {2.042382, -0.850222, -0.192161, -0.460444, 2.085403, -0.624959,
                           -0.055905, -1.084011, 2.13991};
constexpr double kM9[9] = {1.464067, -0.603282, 0.139215, -0.285173, 1.233113, 0.05206,
                           -0.059892, -0.868386, 1.928278};
constexpr double kM10[9] = {1.605827, -0.486844, -0.118983, -0.286934, 1.391442, -0.104508,
                            -0.002111, -0.526306, 1.528417};
constexpr double kM11[9] = {1.921999, -0.668022, -0.253977, -0.37377, 1.725966, -0.352196,
                            0.06825, -1.004341, 1.936091};
constexpr double kM12[9] = {1.527978, -0.363361, -0.164617, -0.216553, 1.319565, -0.103012,
                            0.105034, -0.652, 1.546966};
constexpr double kM13[9] = {1.311367, -0.238358, -0.073009, -0.215008, 1.23695, -0.021942,
                            0.107952, -0.574389, 1.466437};

// An accessory as written by hand. It has room for three product ids; the ones a row leaves out
// are zero through aggregate initialisation and are copied to the record as zero.
struct AccessoryRow {
  ModelFamily family;
  const char16_t* name;
  std::uint16_t productIds[3];
  std::uint64_t flags;
  const char* classCode;
};

// Each row gives one record, however many product ids it lists: FwUpdater has a single record with
// 0x158E and 0x00E1. The name and the class code are separate texts and may differ in case, as in
// the first row.
constexpr AccessoryRow kAccessories[] = {
    {ModelFamily::ImplLEDLIGHTSOURCE, u"LEDLightSource", {0x14D4}, mf::kNoImage, "LEDLIGHTSOURCE"},
    {ModelFamily::ImplFwUpdater, u"FwUpdater", {0x158E, 0x00E1}, mf::kNoImage, "FwUpdater"},
    {ModelFamily::ImplAAFADAPTER, u"AAF", {0x14AD}, mf::kFocusAdapter, "AAF"},
    {ModelFamily::ImplFILTERWHEEL, u"FILTERWHEEL", {0xBF10}, mf::kFilterWheel, "FILTERWHEEL"},
};

// One row of the camera table. A twin row gives two records: the USB 3.0 record (its
// flags with 0x40, the first product id) and its USB 2.0 twin (0x100 instead, the second
// product id, the name with "(USB2.0)" appended). A single row gives one record that
// answers to both product ids.
struct CameraRow {
  // Also the index into the names of ModelFamilyName. Both records of a twin row are registered
  // under the same family.
  ModelFamily family;
  const char16_t* name;
  // In the camera rows this is the same text as the name. A USB 2.0 twin keeps it unchanged,
  // without the suffix its name gets, so the class code alone does not tell the two records apart.
  const char* classCode;
  bool twin;
  // A row with a single id leaves the second at 0. In a twin row the order matters: swapping the
  // two would give the USB 3.0 id to the USB 2.0 record.
  std::uint16_t productIds[2];
  std::uint64_t flags;  // as written, before the implied flags
  // Serves twice: as the upper limit and, in CameraRecord, as the default speed.
  std::uint32_t maxSpeed;
  // Must equal the number of entries filled in below. A larger count would make CompleteModel take
  // zeroed entries as resolutions, and one above 5 would make it read past the row's array.
  std::uint32_t previewCount;
  // The first two numbers of an entry are width and height. The record keeps a pointer to this
  // array instead of a copy, which works because the rows have static storage.
  ResolutionEntry resolutions[5];
  // Either 0 or equal to previewCount in every row below.
  std::uint32_t stillCount;
  // One value for both directions: CameraRecord copies it to the pixel width and the pixel height.
  float pixelSize;
  std::uint32_t fanMax;
  std::uint32_t ioLines;
  // None also marks the model as monochrome, since CameraRecord derives the colour field from it.
  // It has to agree with matrix, which is null in exactly the rows that have None here.
  BayerOrder bayer;
  // Unsigned because the longest exposure, 3600000000 us or one hour, is above the signed 32-bit
  // limit of 2147483647. The default comes third, not between the limits.
  std::uint32_t exposure[3];  // minimum, maximum, default (us)
  // 100 stands for a gain of one, so 5000 is fifty times. The order is the same as for exposure.
  std::uint16_t gain[3];      // minimum, maximum, default (%)
  // The middle value is 256 in the colour rows except VD18000C and VD3100C, where it is 100.
  // Monochrome rows leave all three at 0.
  std::int32_t wbGain[3];
  const double* matrix;  // null for monochrome models
  // Values that differ between rows.
  std::uint8_t defaultPixelFormat = 0;
  // Stays below previewCount in every row; the highest is 2, in VD8000C, which has three
  // resolutions.
  std::uint8_t defaultResolution = 0;
  bool binSkipDefault = false;
  // CompleteModel keeps any value other than 0. VD8500C sets 8491264, while 3328 x 2548 pixels of
  // one byte plus the 8192 of padding come to 8487936; the difference of 3328 bytes is one more
  // row of such pixels.
  std::uint32_t frameBufferBytes = 0;  // 0: derived
  std::uint16_t fanDefault = 0;
  // True in exactly the rows that give a tecVoltage other than 0, so the two should be set
  // together.
  bool tecOnDefault = false;
  std::uint16_t tecVoltage = 0;  // range min = max = default
  std::uint16_t heaterMax = 0;
  std::uint16_t heaterDefault = 0;
  std::uint8_t conversionGainDefault = 0;
  std::uint16_t blackLevel = 0;
};

using B = BayerOrder;
// Goes into defaultPixelFormat. It is not the flag mf::kRaw14, which is a bit in flags; the flag
// needs its prefix here, and mixing the two would still compile where the value fits.
constexpr std::uint8_t kRaw14 = 3;  // pixel format code

// The CCD records share everything but the sensor.
constexpr std::uint64_t kCcdFlags = 0x811B4492;
// From 60 us to one hour, with a default of 0.1 s. The rows copy it element by element because an
// array member cannot be initialised from another array.
constexpr std::uint32_t kCcdExposure[3] = {60, 3600000000u, 100000};

// Designated initialisers must follow the order in which CameraRow declares its members, and a
// member left out takes its default there. The 25 rows hold 17 twins and 8 single models, which
// makes 42 camera records. Adding a row also needs a ModelFamily value and its name in
// ModelFamilyName.
constexpr CameraRow kCameras[] = {
    {.family = ModelFamily::CSonyCcdCam01, .name = u"VD1400CCDM", .classCode = "VD1400CCDM", .twin = true,
     .productIds = {0x101A, 0x102E}, .flags = kCcdFlags, .maxSpeed = 1, .previewCount = 1,
     .resolutions = {{1360, 1024, 15, 1, 1}}, .stillCount = 0, .pixelSize = 6.45f, .fanMax = 4, .ioLines = 4,
     .bayer = B::None, .exposure = {kCcdExposure[0], kCcdExposure[1], kCcdExposure[2]}, .gain = {100, 4700, 100},
     .wbGain = {}, .matrix = nullptr, .defaultPixelFormat = kRaw14, .fanDefault = 4, .tecOnDefault = true,
     .tecVoltage = 106},
    {.family = ModelFamily::CSonyCmosCam02, .name = u"VD24000C", .classCode = "VD24000C", .twin = true,
     .productIds = {0x13AD, 0x13AE}, .flags = 0x83442009, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{4928, 4928, 6, 1, 1}, {2464, 2464, 12, 2, 1}, {1648, 1648, 100, 3, 1}}, .stillCount = 3,
     .pixelSize = 1.12f, .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {34, 15000000, 10000},
     .gain = {100, 2200, 100}, .wbGain = {507, 256, 442}, .matrix = kM1},
    {.family = ModelFamily::CCmosCam03, .name = u"VD10000C", .classCode = "VD10000C", .twin = true,
     .productIds = {0x3010, 0x4010}, .flags = 0x81000021, .maxSpeed = 3, .previewCount = 3,
     .resolutions = {{3584, 2746, 8, 1, 1}, {1792, 1372, 26, 2, 1}, {896, 680, 70, 4, 1}}, .stillCount = 3,
     .pixelSize = 1.67f, .fanMax = 0, .ioLines = 0, .bayer = B::GBRG, .exposure = {100, 2000000, 150000},
     .gain = {100, 300, 100}, .wbGain = {256, 256, 256}, .matrix = kM2, .binSkipDefault = true},
    {.family = ModelFamily::C2630Cam04, .name = u"VD10000CA", .classCode = "VD10000CA", .twin = true,
     .productIds = {0x139B, 0x139C}, .flags = 0x81000009, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{3664, 2748, 7, 1, 1}, {1832, 1374, 40, 2, 1}, {912, 686, 100, 4, 1}}, .stillCount = 3,
     .pixelSize = 1.55f, .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {200, 2000000, 70000},
     .gain = {100, 5000, 100}, .wbGain = {508, 256, 409}, .matrix = kM3},
    {.family = ModelFamily::CCmosCam05, .name = u"VD8500C", .classCode = "VD8500C", .twin = true,
     .productIds = {0x3850, 0x4850}, .flags = 0x81000021, .maxSpeed = 3, .previewCount = 2,
     .resolutions = {{3328, 2548, 9, 1, 1}, {1664, 1272, 26, 2, 1}}, .stillCount = 2, .pixelSize = 1.67f,
     .fanMax = 0, .ioLines = 0, .bayer = B::GBRG, .exposure = {100, 2000000, 150000}, .gain = {100, 300, 100},
     .wbGain = {256, 256, 256}, .matrix = kM2, .binSkipDefault = true, .frameBufferBytes = 8491264},
    {.family = ModelFamily::C2630Cam06, .name = u"VD8500CA", .classCode = "VD8500CA", .twin = true,
     .productIds = {0x13A1, 0x13A2}, .flags = 0x81000009, .maxSpeed = 2, .previewCount = 2,
     .resolutions = {{3328, 2548, 10, 1, 1}, {1664, 1272, 50, 2, 1}}, .stillCount = 2, .pixelSize = 1.55f,
     .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {200, 2000000, 70000}, .gain = {100, 5000, 100},
     .wbGain = {508, 256, 409}, .matrix = kM3},
    {.family = ModelFamily::CSonyCmosCam07, .name = u"VD12300C", .classCode = "VD12300C", .twin = true,
     .productIds = {0x132B, 0x132C}, .flags = 0x81042409, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{4048, 3040, 16, 1, 1}, {2024, 1520, 50, 2, 1}, {1012, 760, 100, 4, 1}}, .stillCount = 3,
     .pixelSize = 1.55f, .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {244, 15000000, 10000},
     .gain = {100, 5000, 100}, .wbGain = {508, 256, 409}, .matrix = kM3},
    {.family = ModelFamily::C2630Cam08, .name = u"VD11600CA", .classCode = "VD11600CA", .twin = true,
     .productIds = {0x1390, 0x1391}, .flags = 0x81000009, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{3840, 3040, 7, 1, 1}, {1920, 1516, 40, 2, 1}, {960, 758, 100, 4, 1}}, .stillCount = 3,
     .pixelSize = 1.55f, .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {200, 2000000, 70000},
     .gain = {100, 5000, 100}, .wbGain = {508, 256, 409}, .matrix = kM3},
    {.family = ModelFamily::CSonyCmosCam09, .name = u"VD16300C", .classCode = "VD16300C", .twin = true,
     .productIds = {0x107C, 0x107E}, .flags = 0x81001001, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{4648, 3506, 6, 1, 1}, {2304, 1750, 15, 2, 1}, {1536, 1168, 30, 3, 1}}, .stillCount = 3,
     .pixelSize = 3.80f, .fanMax = 0, .ioLines = 0, .bayer = B::BGGR, .exposure = {244, 15000000, 10000},
     .gain = {100, 2000, 100}, .wbGain = {454, 256, 390}, .matrix = kM4},
    {.family = ModelFamily::CSonyCmosCam10, .name = u"VD16300CS", .classCode = "VD16300CS", .twin = true,
     .productIds = {0x11C8, 0x11C9}, .flags = 0x81002009, .maxSpeed = 3, .previewCount = 5,
     .resolutions = {{4640, 3506, 22, 1, 1},
                     {3840, 2160, 43, 1, 1},
                     {2304, 1750, 48, 2, 1},
                     {1920, 1080, 22, 2, 1},
                     {1536, 1168, 43, 3, 1}},
     .stillCount = 5, .pixelSize = 3.80f, .fanMax = 0, .ioLines = 0, .bayer = B::BGGR,
     .exposure = {244, 15000000, 10000}, .gain = {100, 2000, 100}, .wbGain = {454, 256, 390}, .matrix = kM4},
    {.family = ModelFamily::CCmosCam11, .name = u"VD18000C", .classCode = "VD18000C", .twin = true,
     .productIds = {0x3018, 0x4018}, .flags = 0x81000421, .maxSpeed = 3, .previewCount = 3,
     .resolutions = {{4912, 3684, 7, 1, 1}, {2456, 1842, 22, 2, 1}, {1228, 922, 60, 4, 1}}, .stillCount = 3,
     .pixelSize = 1.25f, .fanMax = 0, .ioLines = 0, .bayer = B::GBRG, .exposure = {100, 2000000, 85000},
     .gain = {100, 500, 100}, .wbGain = {153, 100, 171}, .matrix = kM5, .binSkipDefault = true},
    {.family = ModelFamily::CCmosCam12, .name = u"VD1300C", .classCode = "VD1300C", .twin = false,
     .productIds = {0x6130}, .flags = 0x80000001, .maxSpeed = 1, .previewCount = 3,
     .resolutions = {{1280, 1024, 15, 1, 1}, {640, 512, 26, 2, 1}, {320, 256, 50, 4, 1}}, .stillCount = 0,
     .pixelSize = 3.60f, .fanMax = 0, .ioLines = 0, .bayer = B::GBRG, .exposure = {140, 2000000, 44000},
     .gain = {100, 300, 100}, .wbGain = {256, 256, 256}, .matrix = kM6},
    {.family = ModelFamily::CCmosCam13, .name = u"VD1200C", .classCode = "VD1200C", .twin = false,
     .productIds = {0x11FC}, .flags = 0x80000001, .maxSpeed = 2, .previewCount = 2,
     .resolutions = {{1280, 960, 20, 1, 1}, {1280, 720, 20, 1, 1}}, .stillCount = 0, .pixelSize = 3.75f,
     .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {100, 2000000, 10000}, .gain = {100, 500, 100},
     .wbGain = {394, 256, 317}, .matrix = kM7},
    {.family = ModelFamily::C2630Cam14, .name = u"VD2100CA", .classCode = "VD2100CA", .twin = false,
     .productIds = {0x151B}, .flags = 0x81000001, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{1920, 1080, 15, 1, 1}, {1280, 960, 15, 1, 1}, {1280, 720, 15, 1, 1}}, .stillCount = 3,
     .pixelSize = 2.90f, .fanMax = 0, .ioLines = 0, .bayer = B::BGGR, .exposure = {200, 1900000, 70000},
     .gain = {100, 800, 100}, .wbGain = {416, 256, 419}, .matrix = kM8},
    {.family = ModelFamily::CCmosCam15, .name = u"VD3100C", .classCode = "VD3100C", .twin = false,
     .productIds = {0x6310}, .flags = 0x80000009, .maxSpeed = 5, .previewCount = 3,
     .resolutions = {{2048, 1536, 11, 1, 1}, {1024, 768, 20, 2, 1}, {680, 510, 43, 3, 1}}, .stillCount = 3,
     .pixelSize = 3.20f, .fanMax = 0, .ioLines = 0, .bayer = B::GBRG, .exposure = {244, 2000000, 94000},
     .gain = {100, 500, 100}, .wbGain = {115, 100, 122}, .matrix = kM9, .defaultResolution = 1},
    {.family = ModelFamily::CCmosCam16, .name = u"VD5000C", .classCode = "VD5000C", .twin = false,
     .productIds = {0x6510, 0x6512}, .flags = 0x80000029, .maxSpeed = 6, .previewCount = 3,
     .resolutions = {{2592, 1944, 5, 1, 1}, {1280, 960, 18, 2, 1}, {640, 480, 60, 4, 1}}, .stillCount = 3,
     .pixelSize = 2.20f, .fanMax = 0, .ioLines = 0, .bayer = B::GBRG, .exposure = {294, 2000000, 70000},
     .gain = {100, 300, 100}, .wbGain = {334, 256, 353}, .matrix = kM10, .defaultResolution = 1,
     .binSkipDefault = true},
    {.family = ModelFamily::C2630Cam17, .name = u"VD5000CA", .classCode = "VD5000CA", .twin = false,
     .productIds = {0x137B}, .flags = 0x81000029, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{2592, 1944, 7, 1, 1}, {1296, 972, 27, 2, 1}, {648, 486, 100, 4, 1}}, .stillCount = 3,
     .pixelSize = 2.20f, .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {50, 2000000, 70000},
     .gain = {100, 500, 100}, .wbGain = {457, 256, 403}, .matrix = kM11, .binSkipDefault = true},
    {.family = ModelFamily::CCmosCam18, .name = u"VD8000C", .classCode = "VD8000C", .twin = false,
     .productIds = {0x6801, 0x7808}, .flags = 0x80000029, .maxSpeed = 5, .previewCount = 3,
     .resolutions = {{3264, 2448, 2, 1, 1}, {1600, 1200, 8, 2, 1}, {800, 600, 27, 4, 1}}, .stillCount = 3,
     .pixelSize = 1.67f, .fanMax = 0, .ioLines = 0, .bayer = B::GBRG, .exposure = {400, 2000000, 6400},
     .gain = {100, 300, 100}, .wbGain = {256, 256, 256}, .matrix = kM2, .defaultResolution = 2,
     .binSkipDefault = true},
    {.family = ModelFamily::C2630Cam19, .name = u"VD8000CA", .classCode = "VD8000CA", .twin = false,
     .productIds = {0x13A5}, .flags = 0x81000009, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{3264, 2448, 7, 1, 1}, {1600, 1200, 40, 2, 1}, {800, 600, 100, 4, 1}}, .stillCount = 3,
     .pixelSize = 1.55f, .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {200, 2000000, 70000},
     .gain = {100, 5000, 100}, .wbGain = {508, 256, 409}, .matrix = kM3},
    {.family = ModelFamily::CSonyCcdCam20, .name = u"VD2800CCDM", .classCode = "VD2800CCDM", .twin = true,
     .productIds = {0x1016, 0x102A}, .flags = kCcdFlags, .maxSpeed = 1, .previewCount = 3,
     .resolutions = {{1938, 1460, 15, 1, 1}, {1610, 1212, 20, 1, 1}, {1930, 1092, 25, 1, 1}}, .stillCount = 0,
     .pixelSize = 4.54f, .fanMax = 4, .ioLines = 4, .bayer = B::None,
     .exposure = {kCcdExposure[0], kCcdExposure[1], kCcdExposure[2]}, .gain = {100, 4700, 100}, .wbGain = {},
     .matrix = nullptr, .defaultPixelFormat = kRaw14, .fanDefault = 4, .tecOnDefault = true, .tecVoltage = 106},
    {.family = ModelFamily::CSonyCcdCam21, .name = u"VD6000CCDM", .classCode = "VD6000CCDM", .twin = true,
     .productIds = {0x1012, 0x1026}, .flags = kCcdFlags, .maxSpeed = 1, .previewCount = 2,
     .resolutions = {{2748, 2200, 7, 1, 1}, {2748, 1092, 13, 1, 1}}, .stillCount = 0, .pixelSize = 4.54f,
     .fanMax = 4, .ioLines = 4, .bayer = B::None, .exposure = {kCcdExposure[0], kCcdExposure[1], kCcdExposure[2]},
     .gain = {100, 4700, 100}, .wbGain = {}, .matrix = nullptr, .defaultPixelFormat = kRaw14, .fanDefault = 4,
     .tecOnDefault = true, .tecVoltage = 106},
    {.family = ModelFamily::CSonyCmosCam22, .name = u"VD26000M", .classCode = "VD26000M", .twin = true,
     .productIds = {0x12C1, 0x12C2}, .flags = 0x180872B8499, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{6224, 4168, 14, 1, 1}, {3104, 2084, 37, 2, 1}, {2064, 1386, 110, 3, 1}}, .stillCount = 3,
     .pixelSize = 3.76f, .fanMax = 1, .ioLines = 0, .bayer = B::None, .exposure = {100, 3600000000u, 10000},
     .gain = {100, 10000, 100}, .wbGain = {}, .matrix = nullptr, .fanDefault = 1, .tecOnDefault = true,
     .tecVoltage = 61, .heaterMax = 4, .heaterDefault = 4, .conversionGainDefault = 1},
    {.family = ModelFamily::CSonyCmosCam23, .name = u"VD26000MP", .classCode = "VD26000MP", .twin = true,
     .productIds = {0x13DE, 0x13DF}, .flags = 0x580874B8499, .maxSpeed = 2, .previewCount = 3,
     .resolutions = {{6224, 4168, 14, 1, 1}, {3104, 2084, 37, 2, 1}, {2064, 1386, 110, 3, 1}}, .stillCount = 3,
     .pixelSize = 3.76f, .fanMax = 1, .ioLines = 0, .bayer = B::None, .exposure = {100, 3600000000u, 10000},
     .gain = {100, 10000, 100}, .wbGain = {}, .matrix = nullptr, .fanDefault = 1, .tecOnDefault = true,
     .tecVoltage = 61, .heaterMax = 4, .heaterDefault = 2, .conversionGainDefault = 1, .blackLevel = 1},
    {.family = ModelFamily::CSonyCmosCam24, .name = u"VD8300C", .classCode = "VD8300C", .twin = true,
     .productIds = {0x12CB, 0x12CC}, .flags = 0x85042409, .maxSpeed = 4, .previewCount = 2,
     .resolutions = {{3840, 2160, 45, 1, 1}, {1920, 1080, 60, 2, 1}}, .stillCount = 2, .pixelSize = 2.90f,
     .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {50, 15000000, 10000}, .gain = {100, 5000, 100},
     .wbGain = {441, 256, 414}, .matrix = kM12, .conversionGainDefault = 1},
    {.family = ModelFamily::CSonyCmosCam25, .name = u"VD8900C", .classCode = "VD8900C", .twin = true,
     .productIds = {0x116A, 0x116B}, .flags = 0x1081442409, .maxSpeed = 2, .previewCount = 2,
     .resolutions = {{4096, 2160, 34, 1, 1}, {2048, 1080, 60, 2, 1}}, .stillCount = 2, .pixelSize = 3.45f,
     .fanMax = 0, .ioLines = 0, .bayer = B::RGGB, .exposure = {20, 15000000, 10000}, .gain = {100, 5000, 100},
     .wbGain = {454, 256, 502}, .matrix = kM13},
};

// Values every record carries.
CameraModel CommonRecord() {
  // The empty braces clear every field without an initialiser of its own. Both kinds of record
  // rely on this: what they do not set stays 0 or null, and CompleteModel reads a frame buffer or
  // USB block size of 0 as one to be derived.
  CameraModel m{};
  m.one = 1;
  m.aeStep = 3;
  m.fieldCount = 1;
  m.constant8000 = 8000;
  return m;
}

// Sets identity and flags only. The preview count stays 0 and the resolution table null, as an
// accessory has no picture sizes.
void RegisterAccessory(CameraModelTable& table, const AccessoryRow& row) {
  CameraModel m = CommonRecord();
  m.name = row.name;
  m.flags = row.flags;
  m.productIds[0] = row.productIds[0];
  m.productIds[1] = row.productIds[1];
  m.productIds[2] = row.productIds[2];
  m.classCode = row.classCode;
  table.Register(m, row.family);
}

// Expands a row into a record without any USB generation flag; RegisterCamera adds that to its
// copies. Largest frame, bit depth and USB block size are not set here, because they belong to the
// rules of CompleteModel.
CameraModel CameraRecord(const CameraRow& row) {
  CameraModel m = CommonRecord();
  m.name = row.name;
  m.flags = row.flags;
  m.maxSpeed = row.maxSpeed;
  m.previewCount = row.previewCount;
  m.stillCount = row.stillCount;
  m.maxFanSpeed = row.fanMax;
  m.ioLineCount = row.ioLines;
  m.pixelWidth = row.pixelSize;
  m.pixelHeight = row.pixelSize;
  m.productIds[0] = row.productIds[0];
  m.productIds[1] = row.productIds[1];
  m.classCode = row.classCode;
  // Points into the row itself, so a row passed here must outlive the record. A row built on the
  // stack would leave a dangling pointer in the table.
  m.resolutionTable = row.resolutions;
  m.frameBufferBytes = row.frameBufferBytes;
  m.defaultResolution = row.defaultResolution;
  m.defaultPixelFormat = row.defaultPixelFormat;
  m.bayer = row.bayer;
  m.colour = row.bayer == BayerOrder::None ? 0 : 1;
  m.tecOnDefault = row.tecOnDefault ? 1 : 0;
  m.binSkipDefault = row.binSkipDefault ? 1 : 0;
  m.fanOffAtClose = 1;
  m.denoiseMax = 100;
  m.conversionGainDefault = row.conversionGainDefault;
  // Narrowed to 8 bits; the rows go up to 6, and a speed above 255 would lose its upper bits.
  m.speedDefault = static_cast<std::uint8_t>(row.maxSpeed);
  m.sharpenMax = 500;
  m.fanSpeedDefault = row.fanDefault;
  m.tecVoltageDefault = row.tecVoltage;
  m.hdrK = 1;
  m.blackLevel = row.blackLevel;
  m.tecTargetDefault = 100;
  m.tecTargetMin = -500;
  m.tecTargetMax = 400;
  // The same number goes into both 16-bit halves, so the range has a single allowed value: 106 is
  // 0x6A and gives 0x006A006A. Widening to 32 bits before the shift keeps the upper half out of
  // signed arithmetic.
  m.tecVoltageRange = std::uint32_t{row.tecVoltage} | (std::uint32_t{row.tecVoltage} << 16);
  // A monochrome record keeps the zeros from CommonRecord, not an identity matrix, so its matrix
  // must not be applied to pixels.
  if (row.matrix != nullptr) {
    for (int i = 0; i < 9; ++i) m.colourMatrix[i] = row.matrix[i];
  }
  m.wbGain[0] = row.wbGain[0];
  m.wbGain[1] = row.wbGain[1];
  m.wbGain[2] = row.wbGain[2];
  m.gainMin = row.gain[0];
  m.gainMax = row.gain[1];
  m.gainDefault = row.gain[2];
  m.heaterMax = row.heaterMax;
  m.heaterDefault = row.heaterDefault;
  m.expoMin = row.exposure[0];
  m.expoMax = row.exposure[1];
  m.expoDefault = row.exposure[2];
  m.triggerWaitK = 102;
  m.triggerWaitC = 4000;
  return m;
}

void RegisterCamera(CameraModelTable& table, const CameraRow& row) {
  CameraModel m = CameraRecord(row);
  // A single model keeps both product ids in one record and gets neither USB flag here. VD5000C,
  // for example, is registered once with 0x6510 and 0x6512.
  if (!row.twin) {
    table.Register(m, row.family);
    return;
  }
  // Both twins start from the untouched record m. Building the second from the first would carry
  // the USB 3.0 flag over to the USB 2.0 record.
  CameraModel usb3 = m;
  usb3.flags |= mf::kUsb30;
  // The second id belongs to the twin. Left in place, it would appear in both records and a lookup
  // by id could match either one.
  usb3.productIds[1] = 0;
  table.Register(usb3, row.family);

  // Must be a named variable that lives until Register returns, because the record holds only a
  // pointer to its characters.
  const std::u16string twinName = std::u16string(row.name) + u"(USB2.0)";
  CameraModel usb2 = m;
  usb2.name = twinName.c_str();  // the table keeps its own copy
  // For VD24000C the flags 0x83442009 become 0x83442109 here and 0x83442049 in the USB 3.0 record.
  // Without the USB 3.0 flag, a block size derived by CompleteModel is 0x40000 even for a wide
  // frame.
  usb2.flags |= mf::kUsb30Over20;
  usb2.productIds[0] = row.productIds[1];
  usb2.productIds[1] = 0;
  table.Register(usb2, row.family);
}

}  // namespace

// Makes 46 calls of Register, 4 for accessories and then 42 for cameras. It works on the table it
// is given and does not go through ModelTable, which is still in the middle of its own
// initialisation when it calls this.
void RegisterBuiltinModels(CameraModelTable& table) {
  for (const AccessoryRow& row : kAccessories) RegisterAccessory(table, row);
  for (const CameraRow& row : kCameras) RegisterCamera(table, row);
}

namespace {
// The process's table, made at compile time in zero storage: its pages are mapped as the
// records are written, where a table made on the heap while the library loads was cleared
// whole (1.2 MB of first touches). Never destroyed: camera objects and hosts hold pointers
// into it until the process ends.
union TableStorage {
  // Makes table the active member of the union. It has to be constexpr, or the constinit below
  // would not compile.
  constexpr TableStorage() : table() {}
  // Empty on purpose: a union does not destroy its members, so the table's destructor does not run
  // at exit and pointers into the table stay valid.
  ~TableStorage() {}
  CameraModelTable table;
};
// The constinit makes the build fail if the table ever needs a run-time initialiser. Such an
// initialiser could run after the early load-time fill and construct the table again over the
// records already registered.
constinit TableStorage storage;
}  // namespace

CameraModelTable& ModelTable() {
  // A local static is initialised once, and threads that arrive during the first call wait until
  // the table is full. The lambda must not reach ModelTable again, even indirectly, since
  // re-entering the initialisation is undefined. The guard covers the filling only, not later
  // changes made through the returned reference.
  static const bool filled = [] {
    RegisterBuiltinModels(storage.table);
    return true;
  }();
  // The variable exists only for the side effect of its initialiser; the cast keeps the compiler
  // from reporting it as unused.
  static_cast<void>(filled);
  return storage.table;
}

// Going through ModelTable ensures that the built-in records are present before they are scaled.
// The change applies to the shared table and so to every user of it in the process.
std::size_t ScaleModelUsbBlockSizes(std::uint32_t percent) { return ModelTable().ScaleUsbBlockSizes(percent); }

namespace {
// Fills the table while the library loads, ahead of the library entry (which runs at
// default priority) and of the other static initialisers.
__attribute__((constructor(101))) void FillModelTableAtLoad() { ModelTable(); }
}  // namespace

}  // namespace vondra
