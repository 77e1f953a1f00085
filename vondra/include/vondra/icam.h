// The camera object's interfaces, as hosts call them on an opened camera.
//
// Hosts call these tables by slot, so each interface lists its operations in its fixed
// order, all pure virtual, and none has a virtual destructor (that would add slots).
// The object is not reference counted: AddRef and Release answer 2, and the object ends
// only when the camera is closed. A pointer kept after the close dangles.
#pragma once

#include <cstdint>

#include "vondra/vondra.h"

#ifndef VONDRA_GUID_DEFINED
#define VONDRA_GUID_DEFINED
// Defined identically by the platform layer's GUID header; this header must stand alone,
// and the guard keeps one definition in every program that includes both.
struct GUID {
  // The fields fall at offsets 0, 4, 6 and 8, so natural alignment leaves no padding and the size
  // is 4 + 2 + 2 + 8 = 16. Reordering them or changing a width breaks the binary form that callers
  // pass by address.
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  // Compares member by member. Being constexpr, it also works in constant expressions, and as a
  // friend defined in the class it is found by argument-dependent lookup from any namespace.
  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
      // A built-in array has no == that compares contents (both sides would decay to pointers), so
      // the last eight bytes are compared one at a time.
      if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
  }
};
// Stops the build if a packing option or an edit changes the layout. Identifiers cross the
// boundary to separately built hosts, where a wrong size would otherwise show only as failed or
// misread lookups.
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using REFIID = const GUID&;
#endif

namespace platform {
// A forward declaration is enough because GrabStill only takes a pointer to it, which keeps the
// platform headers out of this one. Code that uses the event itself must include its full
// definition.
class Event;
}

namespace vondra {

struct CameraModel;

// Interface identifiers.
inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The initializer follows the usual text form, with the last two groups joined in Data4: this one
// reads 66B8EAB5-B594-4141-95FC-691A81B445F6. As an inline constexpr variable it has one
// definition across all files that include the header. Hosts carry these values in their own
// binaries, so an identifier must stay the same for as long as its table does.
inline constexpr GUID IID_ICam{0x66B8EAB5, 0xB594, 0x4141, {0x95, 0xFC, 0x69, 0x1A, 0x81, 0xB4, 0x45, 0xF6}};
inline constexpr GUID IID_IStillImage{0xE978EEA0, 0xA0FF, 0x465F, {0xAB, 0x35, 0x65, 0x90, 0x7B, 0x8C, 0x62, 0xAC}};
inline constexpr GUID IID_ISerialNumber{0xE12D4B13, 0x333F, 0x4EAE, {0xBC, 0x89, 0x04, 0x46, 0xD1, 0xFC, 0x63, 0x4D}};
inline constexpr GUID IID_IInternal{0xF58A8E13, 0x175A, 0x40DB, {0xA2, 0xB2, 0x41, 0xCA, 0x34, 0x07, 0xCB, 0x96}};
inline constexpr GUID IID_IPreset{0x6462E923, 0x5FB3, 0x449B, {0xBA, 0x1B, 0x48, 0xA7, 0x9F, 0xB8, 0x0A, 0x8A}};
inline constexpr GUID IID_IVersion{0xFC69B0C7, 0x6140, 0x4FE7, {0xB3, 0x85, 0x47, 0x3E, 0x5E, 0xA8, 0x78, 0x87}};
inline constexpr GUID IID_IST4{0x29867037, 0x78A9, 0x432F, {0xBF, 0x33, 0xA3, 0xCF, 0xE0, 0xD6, 0xC9, 0xB3}};
inline constexpr GUID IID_IUpdate{0x5C87A638, 0x4574, 0x40D4, {0x9E, 0x1D, 0x69, 0xD7, 0x0F, 0xCD, 0xB2, 0x32}};

// Its three operations open the table of each interface derived from it, so the first operation an
// interface adds itself sits in slot 3. The derivation is not virtual: an object that implements
// several of these interfaces holds one IUnknown part for each, and converting it to IUnknown* is
// ambiguous unless the cast goes through one chosen interface.
class IUnknown {
 public:
  // The result travels through an untyped pointer, so the compiler cannot adjust it for the host.
  // An implementation with several interface bases must cast to the exact interface asked for
  // before storing it; storing the plain object address would make the host call through the wrong
  // table.
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  // With a constant answer of 2, the count says nothing about lifetime. A host loop that calls
  // Release until it returns 0 would never end, and code must not take a Release as the moment
  // when the object goes away.
  virtual std::uint32_t Release() = 0;
};

// The main camera interface: 198 operations in slot order.
class ICam : public IUnknown {
 public:
  // Size and resolution.
  virtual HRESULT put_Size(int width, int height) = 0;
  // Sits in slot 4, counting QueryInterface as 0 and put_Size as 3. An operation inserted above it
  // would move it to slot 5, and a host built earlier would then call the new operation with these
  // arguments. No compiler or linker error would reveal it.
  virtual HRESULT get_Size(int* width, int* height) = 0;
  virtual HRESULT put_eSize(unsigned index) = 0;
  virtual HRESULT get_eSize(unsigned* index) = 0;
  virtual HRESULT LevelRangeAuto() = 0;
  virtual HRESULT GetHistogram(VondraHistogramCallback callback, void* ctx) = 0;
  virtual HRESULT put_ExpoCallback(VondraExposureCallback callback, void* ctx) = 0;
  virtual HRESULT get_AutoExpoEnable(int* enable) = 0;
  virtual HRESULT put_AutoExpoEnable(int enable) = 0;
  virtual HRESULT get_AutoExpoTarget(std::uint16_t* target) = 0;
  virtual HRESULT put_AutoExpoTarget(std::uint16_t target) = 0;
  virtual HRESULT AwbInit(VondraWhiteBalanceCallback callback, void* ctx) = 0;
  virtual HRESULT put_AuxRectAll(const VondraRect* rect) = 0;
  virtual HRESULT get_AuxRectAll(VondraRect* rect) = 0;
  virtual HRESULT put_PipelineFlag(int flag) = 0;
  virtual HRESULT get_PipelineFlag(int* flag) = 0;
  virtual HRESULT put_VignetEnable(int enable) = 0;
  virtual HRESULT get_VignetEnable(int* enable) = 0;
  virtual HRESULT put_VignetAmount(double amount) = 0;
  virtual HRESULT get_VignetAmount(double* amount) = 0;
  virtual HRESULT put_VignetMidPoint(double midPoint) = 0;
  virtual HRESULT get_VignetMidPoint(double* midPoint) = 0;
  // An array parameter is really a pointer, so the 3 documents the expected length but is not
  // enforced. A shorter array compiles and is read past its end. The same holds for the other
  // array parameters here, whose lengths differ: four entries for the level ranges, nine for the
  // color matrix.
  virtual HRESULT put_WhiteBalanceGain(const int gains[3]) = 0;
  virtual HRESULT get_WhiteBalanceGain(int gains[3]) = 0;
  virtual HRESULT put_Hue(int hue) = 0;
  virtual HRESULT get_Hue(int* hue) = 0;
  virtual HRESULT put_Saturation(int saturation) = 0;
  virtual HRESULT get_Saturation(int* saturation) = 0;
  virtual HRESULT put_Brightness(int brightness) = 0;
  virtual HRESULT get_Brightness(int* brightness) = 0;
  virtual HRESULT get_ExpoTime(std::uint32_t* time) = 0;
  virtual HRESULT put_ExpoTime(std::uint32_t time) = 0;
  virtual HRESULT get_ExpoAGain(std::uint16_t* gain) = 0;
  virtual HRESULT put_ExpoAGain(std::uint16_t gain) = 0;
  virtual HRESULT put_LevelRange(const std::uint16_t low[4], const std::uint16_t high[4]) = 0;
  virtual HRESULT get_LevelRange(std::uint16_t low[4], std::uint16_t high[4]) = 0;
  virtual HRESULT get_Contrast(int* contrast) = 0;
  virtual HRESULT put_Contrast(int contrast) = 0;
  virtual HRESULT get_Gamma(int* gamma) = 0;
  virtual HRESULT put_Gamma(int gamma) = 0;
  virtual HRESULT get_Chrome(int* mono) = 0;
  virtual HRESULT put_Chrome(int mono) = 0;
  virtual HRESULT get_VFlip(int* flip) = 0;
  virtual HRESULT put_VFlip(int flip) = 0;
  virtual HRESULT get_HFlip(int* flip) = 0;
  virtual HRESULT put_HFlip(int flip) = 0;
  virtual HRESULT put_Speed(std::uint16_t speed) = 0;
  virtual HRESULT get_Speed(std::uint16_t* speed) = 0;
  // There is no out parameter, so the answer can come back only in the HRESULT itself. By the
  // HRESULT convention a negative value is a failure and anything else a success, so callers must
  // not test such operations for equality with 0.
  virtual HRESULT get_MaxSpeed() = 0;
  virtual HRESULT put_HZ(int mode) = 0;
  virtual HRESULT get_HZ(int* mode) = 0;
  virtual HRESULT put_Mode(int skip) = 0;
  virtual HRESULT get_Mode(int* skip) = 0;
  virtual HRESULT put_ChromeCallback(VondraChromeCallback callback, void* ctx) = 0;
  // The order is minimum, maximum, standard. put_AutoExpoRange takes its maximum first, so values
  // read here cannot be handed on in the same order.
  virtual HRESULT get_ExpTimeRange(std::uint32_t* minimum, std::uint32_t* maximum, std::uint32_t* standard) = 0;
  virtual HRESULT get_ExpoAGainRange(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* standard) = 0;
  // The count shares the return value with the error codes. Check it for a negative value before
  // using it as a loop limit: converted to unsigned for comparison with an index, -1 becomes
  // 4294967295 and the loop would run far beyond the list.
  virtual HRESULT get_ResolutionNumber() = 0;
  virtual HRESULT get_Resolution(unsigned index, int* width, int* height) = 0;
  virtual HRESULT put_TempTint(int temp, int tint) = 0;
  virtual HRESULT get_TempTint(int* temp, int* tint) = 0;
  // Has a name of its own instead of overloading put_VignetAmount. Some compilers group overloaded
  // virtual functions in the table rather than keep them in declaration order, so an overload
  // could shift slots.
  virtual HRESULT put_VignetAmountInt(int amount) = 0;
  virtual HRESULT get_VignetAmountInt(int* amount) = 0;
  virtual HRESULT put_VignetMidPointInt(int midPoint) = 0;
  virtual HRESULT get_VignetMidPointInt(int* midPoint) = 0;
  virtual HRESULT AwbOnce(VondraTempTintCallback callback, void* ctx) = 0;
  virtual HRESULT put_AWBAuxRect(const VondraRect* rect) = 0;
  virtual HRESULT get_AWBAuxRect(VondraRect* rect) = 0;
  virtual HRESULT put_AEAuxRect(const VondraRect* rect) = 0;
  virtual HRESULT get_AEAuxRect(VondraRect* rect) = 0;
  virtual HRESULT get_MonoMode() = 0;
  virtual HRESULT put_MaxAutoExpoTimeAGain(std::uint32_t maxTime, std::uint16_t maxGain) = 0;
  virtual HRESULT get_RealExpoTime(std::uint32_t* time) = 0;
  virtual HRESULT get_MaxBitDepth() = 0;
  virtual HRESULT get_HighBitDepth(int* high) = 0;
  virtual HRESULT put_BitDepthFlag(int flag) = 0;
  virtual HRESULT get_Temperature(std::int16_t* temperature) = 0;
  virtual HRESULT put_Temperature(std::int16_t temperature) = 0;
  virtual HRESULT put_Roi(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) = 0;
  virtual HRESULT get_Roi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width, std::uint32_t* height) = 0;
  virtual HRESULT get_Fan(int* speed) = 0;
  virtual HRESULT put_Fan(int speed) = 0;
  virtual HRESULT get_Tec(int* on) = 0;
  virtual HRESULT put_Tec(int on) = 0;
  // The ratio comes as two integers, so a value such as 1/3 is passed without rounding. Convert
  // one of them to floating point before dividing, or 1/3 becomes 0.
  virtual HRESULT get_ResolutionRatio(unsigned index, int* numerator, int* denominator) = 0;
  virtual HRESULT get_TecTarget(int* target) = 0;
  virtual HRESULT put_TECTarget(int target) = 0;
  virtual HRESULT get_Field() = 0;
  virtual HRESULT get_PixelSize(unsigned index, float* x, float* y) = 0;
  virtual HRESULT get_FanMaxSpeed() = 0;
  // Reports a number of frames and a time span, leaving the division to the caller: 45 frames in
  // 1500 ms make 45 * 1000 / 1500 = 30 per second. Check the span for 0 before dividing.
  virtual HRESULT get_FrameRate(std::uint32_t* frames, std::uint32_t* milliseconds, std::uint32_t* total) = 0;
  virtual HRESULT putAccessoryOption(std::uint32_t code, int value) = 0;
  virtual HRESULT get_Option(std::uint32_t code, int* value) = 0;
  // Takes an 8-bit and a 16-bit table, and neither comes with a length. The number of entries is
  // therefore an agreement between host and implementation that the compiler cannot check.
  virtual HRESULT put_Linear(const std::uint8_t* table8, const std::uint16_t* table16) = 0;
  virtual HRESULT put_Curve(const std::uint8_t* table8, const std::uint16_t* table16) = 0;
  virtual HRESULT put_ColorMatrix(const double matrix[9]) = 0;
  virtual HRESULT put_InitWBGain(const std::uint16_t gains[3]) = 0;
  virtual HRESULT put_BlackBalance(const std::uint16_t levels[3]) = 0;
  virtual HRESULT get_BlackBalance(std::uint16_t levels[3]) = 0;
  virtual HRESULT AbbOnce(VondraBlackBalanceCallback callback, void* ctx) = 0;
  virtual HRESULT put_ABBAuxRect(const VondraRect* rect) = 0;
  virtual HRESULT get_ABBAuxRect(VondraRect* rect) = 0;
  virtual HRESULT get_PixelFormat(int* format) = 0;
  virtual HRESULT put_PixelFormat(int format) = 0;
  virtual HRESULT FfcOnce() = 0;
  virtual HRESULT get_FfcStatus(int* status) = 0;
  virtual HRESULT put_FfcStatus(int status) = 0;
  // One entry serves both directions: `value` carries data in and `out` carries data back, with
  // `type` choosing the operation.
  virtual HRESULT IoControl(unsigned line, unsigned type, int value, int* out) = 0;
  virtual HRESULT DfcOnce() = 0;
  virtual HRESULT get_DfcStatus(int* status) = 0;
  virtual HRESULT put_DfcStatus(int status) = 0;
  virtual HRESULT put_RealTime(int value) = 0;
  virtual HRESULT get_RealTime(int* value) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT put_Negative(int negative) = 0;
  virtual HRESULT get_Negative(int* negative) = 0;
  virtual HRESULT put_LEDState(std::uint16_t led, std::uint16_t state, std::uint16_t period) = 0;
  virtual HRESULT read_EEPROM(int address, std::uint8_t* buffer, std::uint32_t length) = 0;
  virtual HRESULT write_EEPROM(int address, const std::uint8_t* buffer, std::uint32_t length) = 0;
  virtual HRESULT read_UART(std::uint8_t* buffer, std::uint32_t length) = 0;
  virtual HRESULT write_UART(const std::uint8_t* data, std::uint32_t length) = 0;
  virtual HRESULT DfcExport(const vondra_char16* path) = 0;
  virtual HRESULT DfcImport(const vondra_char16* path) = 0;
  virtual HRESULT FfcExport(const vondra_char16* path) = 0;
  virtual HRESULT FfcImport(const vondra_char16* path) = 0;
  // Unlike VenReq, the pipe operations have no parameter for the number of bytes moved, so a short
  // transfer can be told to the caller only through the return value.
  virtual HRESULT read_Pipe(std::uint32_t pipe, void* buffer, std::uint32_t length) = 0;
  virtual HRESULT write_Pipe(std::uint32_t pipe, const void* data, std::uint32_t length) = 0;
  virtual HRESULT feed_Pipe(std::uint32_t pipe) = 0;
  virtual HRESULT get_MaxAutoExpoTimeAGain(std::uint32_t* maxTime, std::uint16_t* maxGain) = 0;
  virtual HRESULT put_MinAutoExpoTimeAGain(std::uint32_t minTime, std::uint16_t minGain) = 0;
  virtual HRESULT get_MinAutoExpoTimeAGain(std::uint32_t* minTime, std::uint16_t* minGain) = 0;
  virtual HRESULT get_FocusMotor(VondraFocusMotor* record) = 0;
  virtual HRESULT get_FinalSize(int* width, int* height) = 0;
  // Extends put_LevelRange with a mode and a rectangle. It is a separate slot, and the older
  // operation keeps its own, because changing the parameters of an existing slot would break hosts
  // that already call it.
  virtual HRESULT put_LevelRangeV2(std::uint16_t mode, const VondraRect* roi, const std::uint16_t low[4],
                                   const std::uint16_t high[4]) = 0;
  virtual HRESULT get_LevelRangeV2(std::uint16_t* mode, VondraRect* roi, std::uint16_t low[4],
                                   std::uint16_t high[4]) = 0;
  virtual HRESULT get_RawFormat(std::uint32_t* fourcc, std::uint32_t* bitDepth) = 0;
  virtual HRESULT trigger(std::uint16_t count) = 0;
  virtual HRESULT get_ModelFlags(std::uint64_t* flags) = 0;
  // The regions come as four parallel arrays, not as an array of rectangles: region i is x[i],
  // y[i], width[i], height[i]. With a count of 2, entries 0 and 1 of all four arrays are read, so
  // each must hold at least `count` entries.
  virtual HRESULT put_RoiN(const std::uint32_t* x, const std::uint32_t* y, const std::uint32_t* width,
                           const std::uint32_t* height, std::uint32_t count) = 0;
  // The order is both times, then both gains, with the maximum before the minimum in each pair.
  // The two values of a pair have the same type, so swapping them compiles without a warning.
  virtual HRESULT put_AutoExpoRange(std::uint32_t maxTime, std::uint32_t minTime, std::uint16_t maxGain,
                                    std::uint16_t minGain) = 0;
  virtual HRESULT get_AutoExpoRange(std::uint32_t* maxTime, std::uint32_t* minTime, std::uint16_t* maxGain,
                                    std::uint16_t* minGain) = 0;
  virtual HRESULT get_DeviceCount() = 0;
  virtual HRESULT put_SelfTrigger(const VondraSelfTrigger* record) = 0;
  virtual HRESULT get_SelfTrigger(VondraSelfTrigger* record) = 0;
  // The index is signed, so a negative value reaches the implementation as it is and has to be
  // handled there, while the unsigned index of get_Resolution would turn -1 into a huge positive
  // number. Writing `signed char` matters because the sign of plain char depends on the platform.
  virtual HRESULT get_PixelFormatSupport(signed char index, int* format) = 0;
  virtual HRESULT put_XY(int x, int y) = 0;
  virtual HRESULT FpncOnce() = 0;
  virtual HRESULT get_FpncStatus(int* status) = 0;
  virtual HRESULT put_FpncStatus(int status) = 0;
  virtual HRESULT FpncExport(const vondra_char16* path) = 0;
  virtual HRESULT FpncImport(const vondra_char16* path) = 0;
  virtual HRESULT get_BinningNumber() = 0;
  virtual HRESULT get_BinningValue(unsigned index, const char** value) = 0;
  virtual HRESULT get_BinningMethod(unsigned index, const char** method) = 0;
  // Hands back addresses of text instead of filling a caller's buffer. The interface has no
  // operation to release them, so the host must neither free nor modify the strings.
  virtual HRESULT get_Binning(const char** value, const char** method) = 0;
  virtual HRESULT put_Binning(const char* value, const char* method) = 0;
  // The parameters form groups: the data callbacks and the buffer provider with `dataCtx`, then
  // the event callbacks with `eventCtx`, then a window and a message number. Both contexts and the
  // window are void*, so exchanging them compiles. The window is untyped, which spares this header
  // any windowing include.
  virtual HRESULT start(VondraDataCallbackV1 dataV1, VondraDataCallbackV2 dataV2, VondraDataCallbackV4 dataV4,
                        VondraDataCallbackExt dataExt, VondraBufferProvider bufferProvider, void* dataCtx,
                        VondraEventCallback event, VondraEventCallbackExt eventExt, void* eventCtx, void* window,
                        std::uint32_t message) = 0;
  // Like close and StopCamera it returns nothing, so an implementation has no way to report a
  // failure to the caller here.
  virtual void stop() = 0;
  virtual void close() = 0;
  virtual HRESULT snap(std::uint32_t resolution, std::uint32_t count, int raw, void* snapCtx) = 0;
  virtual HRESULT pause(int pause) = 0;
  virtual HRESULT put_RoiMode(int mode, std::uint32_t a, std::uint32_t b) = 0;
  virtual HRESULT get_RoiMode(int* mode, std::uint32_t* a, std::uint32_t* b) = 0;
  virtual HRESULT put_PrivateCallback(VondraRawFrameHook hook, void* ctx) = 0;
  virtual HRESULT GetHistogramV2(VondraHistogramCallbackV2 callback, void* ctx) = 0;
  virtual HRESULT put_Demosaic(VondraDemosaicCallback callback, void* ctx) = 0;
  // `index` comes before `value`, the reverse of the order in a USB setup packet and in libusb's
  // control transfer call. Both are 16-bit, so a swap compiles silently. `data` is not const
  // because the same pointer serves both directions, and `transferred` reports the length actually
  // moved, apart from the status.
  virtual HRESULT VenReq(int scramble, std::uint8_t request, std::uint8_t direction, std::uint16_t index,
                         std::uint16_t value, void* data, std::uint32_t length, std::uint32_t* transferred) = 0;
  virtual HRESULT get_FrameStats(std::uint32_t* frames, std::uint32_t* milliseconds, std::uint32_t* totalGrabbed,
                                 std::uint32_t* windowDelivered, std::uint32_t* totalDelivered) = 0;
  // This path is narrow text, while DfcExport, FfcExport and FpncExport take vondra_char16.
  // Casting one pointer type to the other would compile but pass unreadable text.
  virtual HRESULT export_Cfg(const char* path) = 0;
  // Returns the record's address directly, so there is no error code to examine. The const marks
  // it as read-only for the host.
  virtual const VondraModel* query_Model() = 0;
  // `action` decides what is done with the range, so `buffer` cannot be const even where it is
  // only read. The order here is address, length, buffer, whereas IUpdate::FlashWrite puts the
  // data first and the offset last.
  virtual HRESULT rwc_Flash(std::uint32_t action, std::uint32_t address, std::uint32_t length, void* buffer) = 0;
  virtual HRESULT ResetDefect() = 0;
  virtual HRESULT AAF(int action, int value, int* result) = 0;
  virtual HRESULT get_DeviceListValue(signed char index, std::uint32_t* value) = 0;
  // Has the shape of read_EEPROM with an unsigned address, but it is a slot of its own. An
  // implementation must define both, since leaving out either one keeps the class abstract.
  virtual HRESULT RdEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) = 0;
  virtual HRESULT WrEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) = 0;
  virtual HRESULT get_LensInfo(VondraLensInfo* info) = 0;
  virtual HRESULT get_AFState(VondraAfState* state) = 0;
  virtual HRESULT put_AFMode(std::uint32_t mode, int fixwd, std::uint32_t nearEnd, std::uint32_t farEnd) = 0;
  virtual HRESULT put_AFRoi(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) = 0;
  virtual HRESULT put_AFAperture(int index) = 0;
  virtual HRESULT put_AFFMPos(int position) = 0;
  // No buffer size is passed. The implementation can work only from `bits`, `rowPitch` and the
  // frame, so the host must allocate enough for the whole image beforehand. pull_still_wait and
  // triggersync take the same arguments under the same condition.
  virtual HRESULT pull_image_wait(std::uint32_t waitMs, void* buffer, int bits, int rowPitch,
                                  VondraFrameInfo* info) = 0;
  virtual HRESULT pull_still_wait(std::uint32_t waitMs, void* buffer, int bits, int rowPitch,
                                  VondraFrameInfo* info) = 0;
  virtual HRESULT triggersync(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) = 0;
  virtual HRESULT SetHwEvent(std::uint16_t event, std::uint32_t enable, std::uint32_t value) = 0;
  virtual HRESULT get_AFRoi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width, std::uint32_t* height) = 0;
  virtual HRESULT query_Value(const char* name) = 0;
  virtual HRESULT query_Name(const char* name, void* buffer, int value) = 0;
  virtual HRESULT set_Name(const char* name, const void* data, int value) = 0;
  virtual HRESULT put_Process(VondraProcessCallback callback, void* ctx) = 0;
  // Runs the destructors; bit 0 of `flags` also frees the memory. Returns the object.
  virtual void* Destroy(std::uint32_t flags) = 0;
  // Starts the sensor at a preview resolution; `openResult` is the device's open result.
  virtual HRESULT StartCamera(std::uint8_t resolution, HRESULT openResult) = 0;
  virtual void StopCamera() = 0;
  // enter 1 switches the sensor to the still resolution, 0 back to the preview one.
  virtual void StillCapture(std::uint8_t resolution, int enter, int raw) = 0;
  // The caller supplies the storage for the result and gets a pointer back in place of an HRESULT,
  // so the usual sign test for failure does not apply to this call.
  virtual VondraStillResult* GrabStill(VondraStillResult* result, void* image, void* raw, int isp, int bits,
                                       platform::Event* stop, std::uint8_t resolution) = 0;
};

// Still resolutions.
class IStillImage : public IUnknown {
 public:
  // Numbering starts again with each interface: this is slot 3 of the IStillImage table, just as
  // put_Size is slot 3 of ICam. A pointer to one interface must never be used as the other,
  // because the call would succeed in reaching a wrong function.
  virtual HRESULT put_StillSize(int width, int height) = 0;
  virtual HRESULT get_StillSize(int* width, int* height) = 0;
  virtual HRESULT put_eStillSize(unsigned index) = 0;
  virtual HRESULT get_eStillSize(unsigned* index) = 0;
  virtual HRESULT get_StillResolutionNumber() = 0;
  virtual HRESULT get_StillResolution(unsigned index, int* width, int* height) = 0;
};

// Serial number and model name, as narrow text.
class ISerialNumber : public IUnknown {
 public:
  // Only the start of the buffer is passed, so the implementation cannot limit its writing to the
  // host's space. The host has to provide room for the longest text; the same goes for
  // get_ModelName and the text operations of IVersion.
  virtual HRESULT get_SerialNumber(char* buffer) = 0;
  virtual HRESULT get_ModelName(char* buffer) = 0;
};

// Resolution values and mode times.
class IInternal : public IUnknown {
 public:
  virtual HRESULT get_ResolutionValue() = 0;
  virtual HRESULT get_ResolutionValueAt(unsigned index) = 0;
  // `trigger` selects which of the times is meant, so the setter and get_ModeTime must be given
  // the same value to address the same one.
  virtual HRESULT put_ModeTime(int trigger, std::uint32_t time) = 0;
  virtual HRESULT get_ModeTime(int trigger, std::uint32_t* time) = 0;
  virtual HRESULT GetHistogramMode(VondraHistogramCallback callback, void* ctx, int mode) = 0;
  virtual HRESULT put_ToneMode(int mode) = 0;
  virtual HRESULT get_ToneMode(int* mode) = 0;
};

// Parameter presets; failures are plain negative numbers.
class IPreset : public IUnknown {
 public:
  virtual int preset_Count() = 0;
  virtual HRESULT preset_Name(vondra_char16* name) = 0;
  // The record is untyped and its size is not an argument, so a buffer that is too small compiles
  // and is overrun.
  virtual HRESULT preset_Get(int index, void* record) = 0;  // 520 bytes
  virtual int preset_Save(const vondra_char16* name, double a, double b) = 0;
  // The index is signed because -1 is a valid argument here, so an implementation must not reject
  // all negative indexes. In the return value, by contrast, a negative number means failure.
  virtual HRESULT preset_Load(int index) = 0;  // -1: factory settings
  virtual int preset_Modify(int index, double a, double b) = 0;
  // `count` is the only size given for the untyped memory. Host and implementation must agree on
  // the distance between records, as the compiler can check neither that nor the total length.
  virtual int preset_SetAll(const void* records, std::uint32_t count) = 0;
};

// Firmware, hardware and FPGA versions, production date, revision.
class IVersion : public IUnknown {
 public:
  virtual HRESULT get_FwVersion(char* buffer) = 0;
  virtual HRESULT get_HwVersion(char* buffer) = 0;
  virtual HRESULT get_ProductionDate(char* buffer) = 0;
  virtual HRESULT get_FpgaVersion(char* buffer) = 0;
  virtual HRESULT get_Revision(std::uint16_t* revision) = 0;
};

// The ST4 guide port.
class IST4 : public IUnknown {
 public:
  virtual HRESULT ST4PlusGuide(std::uint32_t direction, std::uint32_t durationMs) = 0;
  // With no out parameter, the state is the return value itself, to be told apart from a failure
  // by its sign.
  virtual HRESULT ST4PlusGuideState() = 0;
};

// Firmware flashing.
class IUpdate : public IUnknown {
 public:
  virtual HRESULT FlashWrite(std::uint8_t area, const void* data, std::uint32_t length, std::uint32_t offset) = 0;
  virtual HRESULT FlashBusy(std::uint8_t area) = 0;
  virtual HRESULT FlashSelect(std::uint8_t chip) = 0;
  virtual HRESULT FlashResetDevice() = 0;
  virtual HRESULT FlashReloadFpga() = 0;
  virtual HRESULT FlashRead(std::uint8_t area, void* buffer, std::uint32_t length, std::uint32_t offset) = 0;
  // Takes a block number, while FlashWrite and FlashRead take an offset. Both are 32-bit unsigned,
  // so passing an offset here compiles and would name a different place.
  virtual HRESULT FlashErase(std::uint8_t area, std::uint32_t block) = 0;
  // The length comes before the data, the opposite of FlashWrite, and there is neither an area nor
  // an offset to say where the bytes go.
  virtual HRESULT bFWWrite(std::uint32_t length, const void* data) = 0;
  virtual HRESULT bFWRead(std::uint32_t length, void* buffer) = 0;
  // The image comes without a length, so its size must be known to the implementation in some
  // other way. `ctx` belongs to the progress callback.
  virtual HRESULT FlashProgramSpi(std::uint32_t action, const void* image, VondraProgressCallback progress,
                                  void* ctx) = 0;
};

// Lens auto-focus: the register and EEPROM access the lens controller uses. It has no
// identifier and is never handed out by QueryInterface.
class IAF {
 public:
  // This is slot 0, because IAF does not derive from IUnknown and its table lacks the three common
  // operations. Casting an IAF pointer to IUnknown* and calling QueryInterface would land here.
  virtual HRESULT WriteReg(std::uint16_t reg, std::uint16_t value) = 0;
  virtual HRESULT ReadReg(std::uint16_t reg, std::uint16_t* value) = 0;
  virtual HRESULT WriteEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) = 0;
  // Differs only in spelling from ICam's read_EEPROM and RdEEPROM. Because the names differ, one
  // class can implement both interfaces without a single function overriding operations of each by
  // accident.
  virtual HRESULT ReadEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) = 0;
};

}  // namespace vondra
