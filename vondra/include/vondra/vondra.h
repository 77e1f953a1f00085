/* The public C interface of the camera library: the records that cross the library
 * boundary, the result codes and the camera events a host needs.
 *
 * Wide text is UTF-16 everywhere (vondra_char16), so every record keeps the layout it
 * has on other platforms: a DeviceEntry is 264 bytes.
 *
 * The exported functions themselves are declared further down as they are added. */
#ifndef VONDRA_VONDRA_H
#define VONDRA_VONDRA_H

#include <stddef.h>
#include <stdint.h>

#include "vondra/options.h"

#ifdef __cplusplus
typedef char16_t vondra_char16;
#else
#include <uchar.h>
typedef char16_t vondra_char16;
#endif

#ifdef __cplusplus
#define VONDRA_BOOL bool
#else
#define VONDRA_BOOL _Bool
#endif

#ifndef VONDRA_NO_HRESULT
typedef int32_t HRESULT;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- results ------------------------------------------------------------------ */
#define VONDRA_S_OK ((HRESULT)0)
#define VONDRA_S_FALSE ((HRESULT)1)                     /* accepted, nothing changed */
#define VONDRA_E_NOTIMPL ((HRESULT)0x80004001u)
#define VONDRA_E_NOINTERFACE ((HRESULT)0x80004002u)
#define VONDRA_E_POINTER ((HRESULT)0x80004003u)
#define VONDRA_E_FAIL ((HRESULT)0x80004005u)
#define VONDRA_E_PENDING ((HRESULT)0x8000000Au)          /* no frame ready */
#define VONDRA_E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define VONDRA_E_ACCESSDENIED ((HRESULT)0x80070005u)
#define VONDRA_E_HANDLE ((HRESULT)0x80070006u)          /* not an open camera handle: closed, or never opened */
#define VONDRA_E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define VONDRA_E_INVALIDARG ((HRESULT)0x80070057u)
#define VONDRA_E_WRONG_THREAD ((HRESULT)0x8001010Eu)     /* called on one of the camera's threads */
#define VONDRA_E_TIMEOUT ((HRESULT)0x8001011Fu)          /* a timed wait expired */
/* device not found: the camera has left the bus (unplugged; a start or request on it answers
 * this, or VONDRA_E_NOTANSWERING while the system still lists it), or its device path is
 * malformed */
#define VONDRA_E_BADPATH ((HRESULT)0x80070002u)
#define VONDRA_E_DATAERROR ((HRESULT)0x80070017u)        /* flash read-back mismatch */
#define VONDRA_E_NOTANSWERING ((HRESULT)0x8007001Fu)     /* device not answering; as an event: lost */
#define VONDRA_E_BUSY ((HRESULT)0x800700AAu)             /* device busy */
#define VONDRA_E_LENGTH ((HRESULT)0x800700EAu)           /* length mismatch */

/* ---- camera events ------------------------------------------------------------ */
#define VONDRA_EVENT_EXPOSURE 0x0001u      /* exposure changed */
#define VONDRA_EVENT_TEMPTINT 0x0002u      /* white balance done, temperature and tint */
#define VONDRA_EVENT_CHROME 0x0003u        /* colour or monochrome changed */
#define VONDRA_EVENT_IMAGE 0x0004u         /* image ready to pull */
#define VONDRA_EVENT_STILLIMAGE 0x0005u    /* still ready to pull */
#define VONDRA_EVENT_WBGAIN 0x0006u        /* white balance done, RGB gains */
#define VONDRA_EVENT_BLACK 0x0008u         /* black balance done */
#define VONDRA_EVENT_FFC 0x0009u           /* flat-field correction done */
#define VONDRA_EVENT_DFC 0x000Au           /* dark-field correction done */
#define VONDRA_EVENT_LEVELRANGE 0x000Cu    /* level range reported by the camera */
#define VONDRA_EVENT_FPNC 0x000Fu          /* fixed-pattern-noise correction done */
#define VONDRA_EVENT_ERROR 0x0080u         /* the stream ended after a grab error */
#define VONDRA_EVENT_DISCONNECTED 0x0081u
#define VONDRA_EVENT_NOFRAMETIMEOUT 0x0082u
#define VONDRA_EVENT_FOCUSPOS 0x0084u
#define VONDRA_EVENT_NOPACKETTIMEOUT 0x0085u /* a frame transfer timed out partway */
#define VONDRA_EVENT_EXPO_START 0x4000u
#define VONDRA_EVENT_EXPO_STOP 0x4001u
#define VONDRA_EVENT_TRIGGER_ALLOW 0x4002u
#define VONDRA_EVENT_HEARTBEAT 0x4003u
#define VONDRA_EVENT_TRIGGER_IN 0x4004u
#define VONDRA_EVENT_FACTORY 0x8001u       /* defaults restored */

/* ---- records ------------------------------------------------------------------ */

/* The public part of a model record, as the library hands it out by pointer. */
typedef struct VondraResolution {
  uint32_t width;
  uint32_t height;
} VondraResolution;

typedef struct VondraModel {
  const vondra_char16* name;     /* display name */
  uint64_t flags;
  uint32_t maxSpeed;             /* highest speed level */
  uint32_t preview;              /* number of preview resolutions */
  uint32_t still;                /* number of still resolutions (the first preview entries) */
  uint32_t maxFanSpeed;
  uint32_t ioCtrol;              /* number of I/O lines */
  float xpixsz;                  /* pixel size, micrometres */
  float ypixsz;
  VondraResolution res[16];
} VondraModel;

/* One enumerated camera. The caller's array holds at most 128. */
#define VONDRA_MAX_DEVICES 128
typedef struct DeviceEntry {
  vondra_char16 displayname[64]; /* up to 63 characters and a zero */
  vondra_char16 id[64];          /* camera id, the text the open calls take */
  const VondraModel* model;
} DeviceEntry;

/* A rectangle: left, top, right, bottom (right and bottom exclusive). */
typedef struct VondraRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} VondraRect;

/* Frame information of the pull, wait and trigger calls; each generation extends the
 * one before. Flag bits say which fields are valid. */
#define VONDRA_FRAMEINFO_FLAG_SEQ 0x0001u
#define VONDRA_FRAMEINFO_FLAG_TIMESTAMP 0x0002u
#define VONDRA_FRAMEINFO_FLAG_EXPOTIME 0x0004u
#define VONDRA_FRAMEINFO_FLAG_EXPOGAIN 0x0008u
#define VONDRA_FRAMEINFO_FLAG_BLACKLEVEL 0x0010u
#define VONDRA_FRAMEINFO_FLAG_SHUTTERSEQ 0x0020u
#define VONDRA_FRAMEINFO_FLAG_GPS 0x0040u
#define VONDRA_FRAMEINFO_FLAG_AUTOFOCUS 0x0080u
#define VONDRA_FRAMEINFO_FLAG_COUNT 0x0100u
#define VONDRA_FRAMEINFO_FLAG_STILL 0x8000u

typedef struct FrameInfoV2 {
  uint32_t width;
  uint32_t height;
  uint32_t flag;
  uint32_t seq;
  uint64_t timestamp;
} FrameInfoV2;

typedef struct FrameInfoV3 {
  uint32_t width;
  uint32_t height;
  uint32_t flag;
  uint32_t seq;
  uint64_t timestamp;
  uint32_t shutterseq;
  uint32_t expotime;
  uint16_t expogain;
  uint16_t blacklevel;
  uint32_t reserved0;
} FrameInfoV3;

typedef struct FrameInfoV4 {
  uint32_t width;
  uint32_t height;
  uint32_t flag;
  uint32_t seq;
  uint64_t timestamp;
  uint32_t shutterseq;
  uint32_t expotime;
  uint16_t expogain;
  uint16_t blacklevel;
  uint32_t reserved0;
  uint32_t reserved1;
  uint32_t luminance;
  uint64_t focusValue;
  uint64_t count64;
  uint32_t count32a;
  uint32_t count32b;
  uint64_t utcStart;  /* ns since 1970-01-01 */
  uint64_t utcEnd;
  int32_t longitude;  /* millionths of a degree */
  int32_t latitude;
  int32_t altitude;   /* 1/1000 */
  uint16_t satellites;
  uint16_t padding;
} FrameInfoV4;

/* The camera object's own record: the V4 prefix and two brightness values. */
typedef struct VondraFrameInfo {
  FrameInfoV4 v4;
  int32_t brightnessAvg;
  int32_t brightnessPeak;
} VondraFrameInfo;

/* The record a still grab fills: result (above 0 grabbed, 0 none, negative error), the
 * raw pixel format and the frame information. */
typedef struct VondraStillResult {
  int32_t result;
  int32_t pixelFormat;
  VondraFrameInfo info;
} VondraStillResult;

/* The focus-motor record of models with a focus motor (28 bytes): the highest and lowest
 * positions the motor reaches, where it stands, and room for later values (zero). All zero
 * when the device does not tell its range. */
typedef struct VondraFocusMotor {
  int32_t highest;
  int32_t lowest;
  int32_t position;
  int32_t reserved[4];
} VondraFocusMotor;

/* The self-trigger settings: sensing rectangle, thresholds, exposure and counts. */
typedef struct VondraSelfTrigger {
  uint32_t x, y, width, height;
  uint32_t threshold[2];
  uint32_t expoTime;
  uint16_t expoGain;
  uint16_t count[2];
  uint16_t reserved;
} VondraSelfTrigger;

/* Lens auto-focus state and lens record. */
typedef struct VondraAfState {
  uint32_t mode;
  int32_t result;
  uint8_t ready;
} VondraAfState;

typedef struct VondraLensInfo {
  uint8_t bytes[48];
} VondraLensInfo;

/* The 40-byte image header of the push callbacks (the layout of a BITMAPINFOHEADER). */
typedef struct VondraImageHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
} VondraImageHeader;

/* ---- callbacks ------------------------------------------------------------------ */
typedef void (*VondraExposureCallback)(void* ctx);
typedef void (*VondraChromeCallback)(void* ctx);
typedef void (*VondraTempTintCallback)(int temp, int tint, void* ctx);
typedef void (*VondraWhiteBalanceCallback)(const int gains[3], void* ctx);
typedef void (*VondraBlackBalanceCallback)(const unsigned short levels[3], void* ctx);
/* Four float[256] histograms: luminance, red, green, blue. */
typedef void (*VondraHistogramCallback)(const float* luminance, const float* red, const float* green,
                                        const float* blue, void* ctx);
/* Output histogram counts, valid during the call; code = bit depth, + 0x8000 for grey. */
typedef void (*VondraHistogramCallbackV2)(const uint32_t* counts, uint32_t code, void* ctx);
typedef void (*VondraDemosaicCallback)(uint32_t fourcc, uint32_t width, uint32_t height, const void* raw,
                                       void* out, uint8_t bitDepth, void* ctx);
typedef void (*VondraProcessCallback)(uint8_t code, VONDRA_BOOL still, uint32_t fourcc, int32_t width, int32_t height,
                                      const void* buffer, uint8_t pixelFormat, void* ctx);
typedef void (*VondraRawFrameHook)(const void* raw, const VondraRect* roi, uint8_t pixelFormat, void* ctx);
typedef void (*VondraEventCallback)(unsigned event, void* ctx);
typedef void (*VondraEventCallbackExt)(unsigned event, const void* data, unsigned length, void* ctx);
typedef void (*VondraDataCallbackV1)(const void* image, const VondraImageHeader* header, int still, void* ctx);
typedef void (*VondraDataCallbackV2)(const void* image, const FrameInfoV2* info, int still, void* ctx);
typedef void (*VondraDataCallbackV4)(const void* image, const VondraFrameInfo* info, int still, void* ctx);
typedef void (*VondraDataCallbackExt)(const void* image, const VondraImageHeader* header, int still,
                                      const void* rawCopy, const void* image16, const VondraFrameInfo* info,
                                      uint8_t rawFormat, uint32_t colourLayout, void* snapContext, void* ctx);
typedef void (*VondraBufferProvider)(int kind, void** image, void** rawCopy, void** image16, uint8_t rawFormat,
                                     void* ctx);
typedef void (*VondraProgressCallback)(int percent, void* ctx);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(DeviceEntry) == 264, "DeviceEntry is 264 bytes");
static_assert(offsetof(DeviceEntry, id) == 128 && offsetof(DeviceEntry, model) == 256, "DeviceEntry layout");
static_assert(sizeof(FrameInfoV2) == 24 && sizeof(FrameInfoV3) == 40 && sizeof(FrameInfoV4) == 104,
              "frame information sizes");
static_assert(sizeof(VondraFrameInfo) == 112 && sizeof(VondraStillResult) == 120, "camera records");
static_assert(sizeof(VondraSelfTrigger) == 36 && sizeof(VondraLensInfo) == 48, "device records");
static_assert(sizeof(VondraImageHeader) == 40, "image header");
#endif

/* ==== the exported functions ======================================================
 *
 * Every export has C linkage. Hosts may also bind them by name: DllPrefix() gives
 * "Vondra", and "%s_%s" of the prefix and the operation gives the name.
 *
 * A camera handle is the camera object's ICam pointer (vondra/icam.h), returned by the
 * open calls and valid until Vondra_Close. Close first turns later calls away, ends the
 * waits of calls other threads have inside (pipe transfers, image waits, synchronous
 * triggers: they answer VONDRA_E_UNEXPECTED) and returns once every call has left. Exports
 * that take a handle answer VONDRA_E_INVALIDARG for a null handle and VONDRA_E_HANDLE for a
 * closed one (Vondra_query_Model: null), until a later open happens to give out the same
 * address. A close from one of the camera's own threads (a callback), or from inside
 * another call on the same handle, is ignored: the camera stays open. Where an argument is documented as "low 16 bits",
 * the export takes a 32-bit value and hands only its low 16 bits on. */

#ifdef __cplusplus
namespace vondra {
class ICam;
}
typedef vondra::ICam* HVondra;
#else
typedef struct VondraCam* HVondra;
#endif

/* The legacy model descriptor that Vondra_Enum hands out (152 bytes). */
typedef struct VondraModelV1 {
  const vondra_char16* name;
  uint32_t flags; /* low 32 bits of the model flags */
  uint32_t maxSpeed;
  uint32_t preview;
  uint32_t still;
  VondraResolution res[16];
} VondraModelV1;

/* Log formats follow printf, except that "%ls" takes UTF-16 text (vondra_char16), so only
 * the format itself is checked, not the arguments. */
#if defined(__GNUC__)
#define VONDRA_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, 0)))
#else
#define VONDRA_PRINTF_FORMAT(f, a)
#endif

/* Hot-plug notification of the back-end switches. */
typedef void (*VondraHotPlugCallback)(void* ctx);

#ifdef __cplusplus
extern "C" {
#endif

/* ---- naming, versions and model table (no handle) ---- */
const vondra_char16* Vondra_Version(void);   /* "major.build.yyyymmdd" */
const char* DllVersion(void);
const char* DllPrefix(void);                 /* "Vondra" */
const vondra_char16* DllCamName(void);
const vondra_char16* DllMmgrName(void);
const vondra_char16* DllCompany(void);
void DllAppName(const char* name);           /* the application part of the settings path */
const VondraModel* const* Vondra_all_Model(void);  /* null-terminated */
const VondraModel* Vondra_get_Model(uint16_t vendorId, uint16_t productId);
const char* Vondra_get_PixelFormatName(int format);  /* null outside 0..19 */
HRESULT Vondra_get_ProcessMode(HVondra h, int* mode);
HRESULT Vondra_put_ProcessMode(HVondra h, int mode);
int DllGetDefAE(uint32_t* expoTime, uint16_t* target);
int DllAfStep(void);
const char* DllLensName(int lensId);

/* ---- log ---- */
/* Level 0 always writes; 1 with the error level, 2 with debug, others with verbose.
 * The result is the number of bytes written, 0 when nothing was written. */
int Vondra_log(int level, const char* format, ...) VONDRA_PRINTF_FORMAT(2, 3);
int Dlllog(int level, const char* format, ...) VONDRA_PRINTF_FORMAT(2, 3);
int Vondra_log_str(int level, const char* text);
int Dlllogstr(int level, const char* text);
HRESULT Vondra_log_Level(int level);  /* 0 none, 1 error, 2 debug, 3 and 4 verbose */
HRESULT Vondra_log_File(const vondra_char16* path);
int DllputPrivateFlag(unsigned int set, unsigned int clear);
unsigned int DllgetPrivateFlag(void);

/* ---- back-end switches ---- */
int Vondra_GigeEnable(VondraHotPlugCallback callback, void* ctx);
int DllGigeEnable(VondraHotPlugCallback callback, void* ctx);
int Vondra_PciEnable(VondraHotPlugCallback callback, void* ctx);
int DllInitPci(VondraHotPlugCallback callback, void* ctx);
/* producers: null-terminated list of producer files, or null to search the GenTL path. */
int Vondra_CtiEnable(VondraHotPlugCallback callback, void* ctx, const vondra_char16* const* producers);
int DllInitCti(const vondra_char16* const* producers, VondraHotPlugCallback callback, void* ctx);

/* ---- image helpers on caller buffers ---- */
HRESULT Vondra_Gain2TempTint(const int gains[3], int* temp, int* tint);
int Vondra_TempTint2Gain(int temp, int tint, int gains[3]);  /* returns the green gain */
double Vondra_calc_ClarityFactor(const void* image, int bits, unsigned width, unsigned height);
double Vondra_calc_ClarityFactorV2(const void* image, int bits, unsigned width, unsigned height, unsigned x,
                                   unsigned y, unsigned regionWidth, unsigned regionHeight);
void Vondra_deBayer(uint32_t fourcc, int width, int height, const void* input, void* output, uint8_t inputBits);
void Vondra_deBayerV2(uint32_t fourcc, int width, int height, const void* input, void* output, uint8_t inputBits,
                      uint8_t outputBits);
HRESULT Vondra_FfcFile(const void* const* images, unsigned count, unsigned width, unsigned height,
                       uint32_t fourcc, unsigned bits, const char* path);
/* One-shot white balance of a bottom-up BGR image: 0 balanced, 1 unchanged. */
int32_t DllAwbOnce(void* pixels, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, int32_t bits);

/* ---- enumeration and opening ---- */
unsigned Vondra_EnumV2(DeviceEntry entries[VONDRA_MAX_DEVICES]);   /* null: count only */
unsigned DllEnumV2(DeviceEntry entries[VONDRA_MAX_DEVICES]);
unsigned DllEnumCamera(DeviceEntry entries[VONDRA_MAX_DEVICES]);   /* without accessories */
unsigned Vondra_EnumWithName(DeviceEntry entries[VONDRA_MAX_DEVICES]);
/* Legacy: the model pointer of each entry is a const VondraModelV1*. */
unsigned Vondra_Enum(DeviceEntry entries[VONDRA_MAX_DEVICES]);
HVondra Vondra_Open(const vondra_char16* cameraId);   /* null or empty: the first camera */
HVondra DllOpen(const vondra_char16* cameraId);
HVondra Vondra_OpenByIndex(unsigned index);
void Vondra_Close(HVondra h);

/* ---- operations on a camera named by its id ---- */
int Vondra_Replug(const vondra_char16* cameraId);
int DllReplug(const vondra_char16* cameraId);
int Vondra_Enable(const vondra_char16* cameraId, int enable);
/* Writes the parent device chain, one line per entry of `lines` (at most
   VONDRA_DUMP_STACK_LINES entries; a null entry ends the array), each buffer holding
   VONDRA_DUMP_STACK_CHARS characters; longer lines are cut. */
#define VONDRA_DUMP_STACK_LINES 8
#define VONDRA_DUMP_STACK_CHARS 256
void DllDumpStack(const vondra_char16* cameraId, vondra_char16** lines);
HRESULT Vondra_put_Name(const vondra_char16* cameraId, const char* name);
HRESULT DllputName(const vondra_char16* cameraId, const char* name);
HRESULT Vondra_get_Name(const vondra_char16* cameraId, char* name);  /* 64 bytes */
HRESULT DllgetName(const vondra_char16* cameraId, char* name);
HRESULT DllGigeWriteId(const vondra_char16* cameraId, const char* key, int length, const void* data);
HRESULT DllGigeReadId(const vondra_char16* cameraId, const char* key, int length, void* data);
HRESULT Vondra_Update(const vondra_char16* cameraId, const vondra_char16* packageFile,
                      VondraProgressCallback progress, void* ctx);

/* ---- starting and stopping ---- */
HRESULT Vondra_StartPullModeWithWndMsg(HVondra h, void* window, unsigned message);
HRESULT Vondra_StartPullModeWithCallback(HVondra h, VondraEventCallback callback, void* ctx);
HRESULT DllStartPullModeWithCallback(HVondra h, VondraEventCallback callback, void* ctx);
HRESULT DllStartPullModeWithCallbackExt(HVondra h, VondraEventCallbackExt callback, void* ctx);
HRESULT Vondra_StartPushMode(HVondra h, VondraDataCallbackV1 callback, void* ctx);
HRESULT Vondra_StartPushModeV2(HVondra h, VondraDataCallbackV2 callback, void* ctx);
HRESULT Vondra_StartPushModeV3(HVondra h, VondraDataCallbackV2 dataCallback, void* dataCtx,
                               VondraEventCallback eventCallback, void* eventCtx);
HRESULT Vondra_StartPushModeV4(HVondra h, VondraDataCallbackV4 dataCallback, void* dataCtx,
                               VondraEventCallback eventCallback, void* eventCtx);
HRESULT Vondra_Stop(HVondra h);  /* always S_OK */
HRESULT Vondra_Pause(HVondra h, int pause);

/* ---- pulling frames: E_PENDING when none is ready; records untouched on failure ---- */
HRESULT Vondra_PullImage(HVondra h, void* buffer, int bits, unsigned* width, unsigned* height);
HRESULT Vondra_PullStillImage(HVondra h, void* buffer, int bits, unsigned* width, unsigned* height);
HRESULT Vondra_PullImageWithRowPitch(HVondra h, void* buffer, int bits, int rowPitch, unsigned* width,
                                     unsigned* height);
HRESULT Vondra_PullStillImageWithRowPitch(HVondra h, void* buffer, int bits, int rowPitch, unsigned* width,
                                          unsigned* height);
HRESULT Vondra_PullImageV2(HVondra h, void* buffer, int bits, FrameInfoV2* info);
HRESULT Vondra_PullStillImageV2(HVondra h, void* buffer, int bits, FrameInfoV2* info);
HRESULT Vondra_PullImageWithRowPitchV2(HVondra h, void* buffer, int bits, int rowPitch, FrameInfoV2* info);
HRESULT DllPullImageWithRowPitchV2(HVondra h, void* buffer, int bits, int rowPitch, FrameInfoV2* info);
HRESULT Vondra_PullStillImageWithRowPitchV2(HVondra h, void* buffer, int bits, int rowPitch, FrameInfoV2* info);
HRESULT Vondra_PullImageV3(HVondra h, void* buffer, int still, int bits, int rowPitch, FrameInfoV3* info);
HRESULT DllPullImageV3(HVondra h, void* buffer, int still, int bits, int rowPitch, FrameInfoV3* info);
HRESULT Vondra_PullImageV4(HVondra h, void* buffer, int still, int bits, int rowPitch, FrameInfoV4* info);
HRESULT DllPullImageV4(HVondra h, void* buffer, int still, int bits, int rowPitch, FrameInfoV4* info);
HRESULT Vondra_WaitImageV3(HVondra h, unsigned waitMs, void* buffer, int still, int bits, int rowPitch,
                           FrameInfoV3* info);
HRESULT Vondra_WaitImageV4(HVondra h, unsigned waitMs, void* buffer, int still, int bits, int rowPitch,
                           FrameInfoV4* info);
/* Writes the full 112-byte record. */
HRESULT DllPullImageExt(HVondra h, void* buffer, int still, int bits, int rowPitch, VondraFrameInfo* info);

/* ---- trigger and stills ----
 * In pull mode stills and live images share the stream's back buffers (three unless the
 * library configuration's BackEnd says otherwise), and a still holds its buffer until it is
 * pulled. Once every buffer holds an unpulled still, no live image is delivered (no
 * VONDRA_EVENT_IMAGE) until a still is pulled or the stream stops: pull each still when its
 * VONDRA_EVENT_STILLIMAGE arrives. */
HRESULT Vondra_Trigger(HVondra h, unsigned count);  /* low 16 bits; 0xFFFF: without end */
HRESULT Vondra_TriggerSync(HVondra h, unsigned waitMs, void* buffer, int bits, int rowPitch, FrameInfoV3* info);
HRESULT Vondra_TriggerSyncV4(HVondra h, unsigned waitMs, void* buffer, int bits, int rowPitch,
                             FrameInfoV4* info);
HRESULT Vondra_Snap(HVondra h, unsigned resolution);
HRESULT Vondra_SnapN(HVondra h, unsigned resolution, unsigned count);
HRESULT Vondra_SnapR(HVondra h, unsigned resolution, unsigned count);  /* raw stills */
HRESULT Vondra_Flush(HVondra h);

/* ---- size and resolution ---- */
HRESULT Vondra_put_Size(HVondra h, int width, int height);
HRESULT Vondra_get_Size(HVondra h, int* width, int* height);
HRESULT Vondra_get_FinalSize(HVondra h, int* width, int* height);
HRESULT Vondra_put_eSize(HVondra h, unsigned index);
HRESULT Vondra_get_eSize(HVondra h, unsigned* index);
HRESULT Vondra_get_ResolutionNumber(HVondra h);
HRESULT Vondra_get_Resolution(HVondra h, unsigned index, int* width, int* height);
HRESULT Vondra_get_ResolutionRatio(HVondra h, unsigned index, int* numerator, int* denominator);
HRESULT Vondra_get_Field(HVondra h);
HRESULT Vondra_get_RawFormat(HVondra h, uint32_t* fourcc, uint32_t* bitDepth);
HRESULT Vondra_get_PixelSize(HVondra h, unsigned index, float* x, float* y);
HRESULT Vondra_get_MaxSpeed(HVondra h);
HRESULT Vondra_get_MaxBitDepth(HVondra h);
HRESULT Vondra_get_FanMaxSpeed(HVondra h);
HRESULT Vondra_get_MonoMode(HVondra h);
HRESULT Vondra_get_PixelFormatSupport(HVondra h, signed char index, int* format);
HRESULT Vondra_get_FrameRate(HVondra h, uint32_t* frames, uint32_t* milliseconds, uint32_t* total);
const VondraModel* Vondra_query_Model(HVondra h);
HRESULT Vondra_get_StillResolutionNumber(HVondra h);
HRESULT Vondra_get_StillResolution(HVondra h, unsigned index, int* width, int* height);

/* ---- exposure and gain ---- */
HRESULT Vondra_get_AutoExpoEnable(HVondra h, int* enable);
HRESULT Vondra_put_AutoExpoEnable(HVondra h, int enable);  /* 0 off, 1 continuous, 2 once */
HRESULT Vondra_get_AutoExpoTarget(HVondra h, uint16_t* target);
HRESULT Vondra_put_AutoExpoTarget(HVondra h, unsigned target);  /* low 16 bits */
HRESULT Vondra_put_AutoExpoRange(HVondra h, uint32_t maxTime, uint32_t minTime, unsigned maxGain,
                                 unsigned minGain);
HRESULT Vondra_get_AutoExpoRange(HVondra h, uint32_t* maxTime, uint32_t* minTime, uint16_t* maxGain,
                                 uint16_t* minGain);
HRESULT Vondra_put_MaxAutoExpoTimeAGain(HVondra h, uint32_t maxTime, unsigned maxGain);
HRESULT Vondra_get_MaxAutoExpoTimeAGain(HVondra h, uint32_t* maxTime, uint16_t* maxGain);
HRESULT Vondra_put_MinAutoExpoTimeAGain(HVondra h, uint32_t minTime, unsigned minGain);
HRESULT Vondra_get_MinAutoExpoTimeAGain(HVondra h, uint32_t* minTime, uint16_t* minGain);
HRESULT Vondra_get_ExpoTime(HVondra h, uint32_t* time);  /* microseconds */
HRESULT Vondra_get_RealExpoTime(HVondra h, uint32_t* time);
HRESULT Vondra_put_ExpoTime(HVondra h, uint32_t time);
HRESULT Vondra_get_ExpTimeRange(HVondra h, uint32_t* minimum, uint32_t* maximum, uint32_t* standard);
HRESULT Vondra_get_ExpoAGain(HVondra h, uint16_t* gain);  /* percent */
HRESULT Vondra_put_ExpoAGain(HVondra h, unsigned gain);
HRESULT Vondra_get_ExpoAGainRange(HVondra h, uint16_t* minimum, uint16_t* maximum, uint16_t* standard);
HRESULT Vondra_put_ExpoCallback(HVondra h, VondraExposureCallback callback, void* ctx);

/* ---- colour, balance and tone ---- */
HRESULT Vondra_AwbInit(HVondra h, VondraWhiteBalanceCallback callback, void* ctx);
HRESULT Vondra_AwbOnce(HVondra h, VondraTempTintCallback callback, void* ctx);
HRESULT Vondra_AwbOnePush(HVondra h, VondraTempTintCallback callback, void* ctx);
HRESULT Vondra_put_TempTintInit(HVondra h, VondraTempTintCallback callback, void* ctx);
HRESULT Vondra_put_TempTint(HVondra h, int temp, int tint);
HRESULT Vondra_get_TempTint(HVondra h, int* temp, int* tint);
HRESULT Vondra_put_WhiteBalanceGain(HVondra h, const int gains[3]);
HRESULT Vondra_get_WhiteBalanceGain(HVondra h, int gains[3]);
HRESULT Vondra_AbbOnce(HVondra h, VondraBlackBalanceCallback callback, void* ctx);
HRESULT Vondra_AbbOnePush(HVondra h, VondraBlackBalanceCallback callback, void* ctx);
HRESULT Vondra_put_BlackBalance(HVondra h, const uint16_t levels[3]);
HRESULT Vondra_get_BlackBalance(HVondra h, uint16_t levels[3]);
HRESULT Vondra_put_Hue(HVondra h, int hue);
HRESULT Vondra_get_Hue(HVondra h, int* hue);
HRESULT Vondra_put_Saturation(HVondra h, int saturation);
HRESULT Vondra_get_Saturation(HVondra h, int* saturation);
HRESULT Vondra_put_Brightness(HVondra h, int brightness);
HRESULT Vondra_get_Brightness(HVondra h, int* brightness);
HRESULT Vondra_put_Contrast(HVondra h, int contrast);
HRESULT Vondra_get_Contrast(HVondra h, int* contrast);
HRESULT Vondra_put_Gamma(HVondra h, int gamma);
HRESULT Vondra_get_Gamma(HVondra h, int* gamma);
HRESULT Vondra_put_Chrome(HVondra h, int mono);
HRESULT Vondra_get_Chrome(HVondra h, int* mono);
HRESULT Vondra_put_ChromeCallback(HVondra h, VondraChromeCallback callback, void* ctx);
HRESULT Vondra_put_Negative(HVondra h, int negative);
HRESULT Vondra_get_Negative(HVondra h, int* negative);
HRESULT Vondra_put_Linear(HVondra h, const uint8_t* table8, const uint16_t* table16);
HRESULT Vondra_put_Curve(HVondra h, const uint8_t* table8, const uint16_t* table16);
HRESULT Vondra_put_ColorMatrix(HVondra h, const double matrix[9]);
HRESULT Vondra_put_InitWBGain(HVondra h, const uint16_t gains[3]);
HRESULT Vondra_put_LevelRange(HVondra h, const uint16_t low[4], const uint16_t high[4]);
HRESULT Vondra_get_LevelRange(HVondra h, uint16_t low[4], uint16_t high[4]);
HRESULT Vondra_put_LevelRangeV2(HVondra h, unsigned mode, const VondraRect* roi, const uint16_t low[4],
                                const uint16_t high[4]);
HRESULT Vondra_get_LevelRangeV2(HVondra h, uint16_t* mode, VondraRect* roi, uint16_t low[4], uint16_t high[4]);
HRESULT Vondra_LevelRangeAuto(HVondra h);
HRESULT Vondra_GetHistogram(HVondra h, VondraHistogramCallback callback, void* ctx);
HRESULT Vondra_GetHistogramV2(HVondra h, VondraHistogramCallbackV2 callback, void* ctx);
HRESULT Vondra_put_VignetEnable(HVondra h, int enable);
HRESULT Vondra_get_VignetEnable(HVondra h, int* enable);
HRESULT Vondra_put_VignetAmountInt(HVondra h, int amount);
HRESULT Vondra_get_VignetAmountInt(HVondra h, int* amount);
HRESULT Vondra_put_VignetMidPointInt(HVondra h, int midPoint);
HRESULT Vondra_get_VignetMidPointInt(HVondra h, int* midPoint);
HRESULT Vondra_put_Demosaic(HVondra h, VondraDemosaicCallback callback, void* ctx);
HRESULT Vondra_put_Process(HVondra h, VondraProcessCallback callback, void* ctx);

/* ---- corrections ---- */
HRESULT Vondra_FfcOnce(HVondra h);
HRESULT Vondra_FfcOnePush(HVondra h);
HRESULT Vondra_DfcOnce(HVondra h);
HRESULT Vondra_DfcOnePush(HVondra h);
HRESULT Vondra_FpncOnce(HVondra h);
HRESULT Vondra_FfcExport(HVondra h, const vondra_char16* path);
HRESULT Vondra_FfcImport(HVondra h, const vondra_char16* path);
HRESULT Vondra_DfcExport(HVondra h, const vondra_char16* path);
HRESULT Vondra_DfcImport(HVondra h, const vondra_char16* path);
HRESULT Vondra_FpncExport(HVondra h, const vondra_char16* path);
HRESULT Vondra_FpncImport(HVondra h, const vondra_char16* path);

/* ---- geometry and mode ---- */
HRESULT Vondra_put_VFlip(HVondra h, int flip);
HRESULT Vondra_get_VFlip(HVondra h, int* flip);
HRESULT Vondra_put_HFlip(HVondra h, int flip);
HRESULT Vondra_get_HFlip(HVondra h, int* flip);
HRESULT Vondra_put_Speed(HVondra h, unsigned speed);  /* low 16 bits */
HRESULT Vondra_get_Speed(HVondra h, uint16_t* speed);
HRESULT Vondra_put_HZ(HVondra h, int mode);  /* 0 60 Hz, 1 50 Hz, 2 off */
HRESULT Vondra_get_HZ(HVondra h, int* mode);
HRESULT Vondra_put_Mode(HVondra h, int skip);
HRESULT Vondra_get_Mode(HVondra h, int* skip);
HRESULT Vondra_put_RealTime(HVondra h, int value);
HRESULT Vondra_get_RealTime(HVondra h, int* value);
HRESULT Vondra_put_Roi(HVondra h, unsigned x, unsigned y, unsigned width, unsigned height);
HRESULT Vondra_get_Roi(HVondra h, unsigned* x, unsigned* y, unsigned* width, unsigned* height);
HRESULT Vondra_put_RoiN(HVondra h, const unsigned* x, const unsigned* y, const unsigned* width,
                        const unsigned* height, unsigned count);
HRESULT Vondra_put_RoiMode(HVondra h, int mode, unsigned a, unsigned b);
HRESULT Vondra_get_RoiMode(HVondra h, int* mode, unsigned* a, unsigned* b);
HRESULT Vondra_put_XY(HVondra h, int x, int y);
HRESULT Vondra_put_AWBAuxRect(HVondra h, const VondraRect* rect);
HRESULT Vondra_get_AWBAuxRect(HVondra h, VondraRect* rect);
HRESULT Vondra_put_AEAuxRect(HVondra h, const VondraRect* rect);
HRESULT Vondra_get_AEAuxRect(HVondra h, VondraRect* rect);
HRESULT Vondra_put_ABBAuxRect(HVondra h, const VondraRect* rect);
HRESULT Vondra_get_ABBAuxRect(HVondra h, VondraRect* rect);
HRESULT Vondra_put_Binning(HVondra h, const char* value, const char* method);
HRESULT Vondra_get_Binning(HVondra h, const char** value, const char** method);
HRESULT Vondra_get_BinningNumber(HVondra h);
HRESULT Vondra_get_BinningValue(HVondra h, unsigned index, const char** value);
HRESULT Vondra_get_BinningMethod(HVondra h, unsigned index, const char** method);
HRESULT Vondra_put_SelfTrigger(HVondra h, const VondraSelfTrigger* record);
HRESULT Vondra_get_SelfTrigger(HVondra h, VondraSelfTrigger* record);

/* ---- device ---- */
HRESULT Vondra_get_Temperature(HVondra h, int16_t* temperature);  /* 0.1 degree C */
HRESULT Vondra_put_Temperature(HVondra h, int temperature);       /* low 16 bits: the cooler target */
HRESULT Vondra_write_EEPROM(HVondra h, int address, const uint8_t* data, unsigned length);
HRESULT Vondra_read_EEPROM(HVondra h, int address, uint8_t* buffer, unsigned length);
/* A pipe write moves at most VONDRA_MAX_PIPE_WRITE bytes (VONDRA_E_INVALIDARG beyond). A
   pipe read of an idle camera waits for the device's data without end: Vondra_Close from
   another thread ends it (and every other wait on the handle) before the handle goes. */
#define VONDRA_MAX_PIPE_WRITE (16u * 1024u * 1024u)
HRESULT Vondra_write_Pipe(HVondra h, unsigned pipe, const void* data, unsigned length);
HRESULT Vondra_read_Pipe(HVondra h, unsigned pipe, void* buffer, unsigned length);
HRESULT Vondra_feed_Pipe(HVondra h, unsigned pipe);
HRESULT Vondra_write_UART(HVondra h, const uint8_t* data, unsigned length);
HRESULT Vondra_read_UART(HVondra h, uint8_t* buffer, unsigned length);
HRESULT Vondra_IoControl(HVondra h, unsigned line, unsigned type, int value, int* out);
HRESULT Vondra_get_FocusMotor(HVondra h, VondraFocusMotor* record);
HRESULT Vondra_AAF(HVondra h, int action, int value, int* result);
HRESULT Vondra_get_LensInfo(HVondra h, VondraLensInfo* info);
HRESULT Vondra_get_AFState(HVondra h, VondraAfState* state);
HRESULT Vondra_put_AFMode(HVondra h, unsigned mode, int fixedWorkingDistance, unsigned nearEnd, unsigned farEnd);
HRESULT Vondra_put_AFRoi(HVondra h, unsigned x, unsigned y, unsigned width, unsigned height);
HRESULT Vondra_get_AFRoi(HVondra h, unsigned* x, unsigned* y, unsigned* width, unsigned* height);
HRESULT Vondra_put_AFAperture(HVondra h, int index);
HRESULT Vondra_put_AFFMPos(HVondra h, int position);
HRESULT Vondra_export_Cfg(HVondra h, const char* path);
HRESULT Vondra_put_LEDState(HVondra h, unsigned led, unsigned state, unsigned period);
/* Actions of 0x1000000 and above are refused. */
HRESULT Vondra_rwc_Flash(HVondra h, unsigned action, unsigned address, unsigned length, void* buffer);
/* Identity texts; a 64-byte buffer holds every one. */
HRESULT Vondra_get_SerialNumber(HVondra h, char* buffer);
HRESULT Vondra_get_FwVersion(HVondra h, char* buffer);
HRESULT Vondra_get_HwVersion(HVondra h, char* buffer);
HRESULT Vondra_get_ProductionDate(HVondra h, char* buffer);
HRESULT Vondra_get_FpgaVersion(HVondra h, char* buffer);
HRESULT Vondra_get_Revision(HVondra h, uint16_t* revision);
HRESULT Vondra_set_Name(HVondra h, const char* name);
HRESULT Vondra_query_Name(HVondra h, char* name);  /* 64 bytes */

/* ---- options ---- */
/* Without a handle: the process-wide options 0x1007 (GvspLost) and 0x1008 (GvcpLost). */
HRESULT Vondra_put_Option(HVondra h, unsigned code, int value);
HRESULT Vondra_get_Option(HVondra h, unsigned code, int* value);

/* ---- ST4 guide port ---- */
HRESULT Vondra_ST4PlusGuide(HVondra h, unsigned direction, unsigned duration);
HRESULT HandleST4PlusGuide(HVondra h, unsigned direction, unsigned duration);
HRESULT Vondra_ST4PlusGuideState(HVondra h);  /* S_OK while a pulse runs, S_FALSE otherwise */
HRESULT HandleST4PlusGuideState(HVondra h);
int DllST4Connect(int connect);
int DllST4PlusGuide(unsigned direction, unsigned duration);
int DllST4PlusGuideState(void);

/* ---- private: maintenance ---- */
HRESULT DllRwcFlash(HVondra h, unsigned action, unsigned address, unsigned length, void* buffer);
HRESULT DllVenReq(HVondra h, int scramble, uint8_t request, uint8_t direction, uint16_t index, uint16_t value,
                  void* data, uint32_t length, uint32_t* transferred);
HRESULT DllResetDefect(HVondra h);
HRESULT DllRdEEPROM(HVondra h, uint32_t address, uint8_t* buffer, uint32_t length);
HRESULT DllWrEEPROM(HVondra h, uint32_t address, const uint8_t* data, uint32_t length);
HRESULT DllSetHwEvent(HVondra h, uint16_t event, uint32_t enable, uint32_t value);
HRESULT DllIspEnable(HVondra h, int enable);
/* Named values. Without a handle DllReadPtr answers "maxdefectsize" and "maxdefectpixel"
 * as an int. */
HRESULT DllReadPtr(HVondra h, const char* key, int value, void* out);
HRESULT DllWritePtr(HVondra h, const char* key, int value, const void* data);
HRESULT DllWriteFlashBlock(HVondra h, int noVerify, uint8_t area, const void* data, uint32_t length,
                           uint32_t offset, uint32_t blockSize);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(VondraModelV1) == 152, "legacy model descriptor");
static_assert(offsetof(VondraModel, res) == 44 && sizeof(VondraModel) == 176, "public model layout");
#endif

#endif /* VONDRA_VONDRA_H */
