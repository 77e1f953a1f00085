// quessel: the image-file library. Reads and writes BMP, JPEG, PNG, TIFF and WebP, and
// writes DNG, between files (or memory) and packed images: a malloc'd block holding a 40-byte
// BITMAPINFOHEADER, a palette for 1-, 4- and 8-bit images, then bottom-up rows padded
// to 4 bytes. Blocks the library returns are freed with Quessel_Free. Keeps a stored
// option value per format (iopt_*). Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The option record of an open, an open from memory and a save. Zero-filled by the
// caller (every member starts at zero). It crosses the library boundary, so its
// offsets are pinned.
#pragma pack(push, 4)
struct QuesselOptions {
  std::uint32_t formatId{};            // 0: on save 0 means "by the extension"
  std::uint32_t optionWord{};          // 4: the option value's word
  std::uint8_t optionBytes[2]{};       // 8, 9: option value bytes 4 and 5
  std::uint8_t preview{};              // 10: open a reduced preview where the format allows
  std::uint8_t optionBytesHigh[4]{};   // 11..14: option value bytes 6 to 9
  std::uint8_t reserved1{};
  std::uint32_t pictureWidth{};        // 16: after an open, the file's own picture size, also when
  std::uint32_t pictureHeight{};       // 20: a reduced preview was decoded
  std::uint8_t reserved1b[8]{};
  std::int32_t exposureNumerator{};    // 32
  std::int32_t exposureDenominator{};  // 36
  std::uint32_t latitude{};            // 40: degrees x 1,000,000
  std::uint32_t longitude{};           // 44
  void* blob{};                        // 48: measurement blob (the library's block after an open)
  std::uint32_t blobSize{};            // 56: 1 before an open asks for a stored blob
  std::uint64_t timeStamp{};           // 60
  std::uint32_t sequence{};            // 68
  std::uint8_t imageId{};              // 72
  char dateTimeOriginal[24]{};         // 73
  char dateTimeDigitized[24]{};        // 97
  char model[32]{};                    // 121
  char serialNumber[32]{};             // 153
  char copyright[256]{};               // 185
  char observer[256]{};                // 441
  char comment[256]{};                 // 697
  char description[256]{};             // 953
  std::uint8_t reserved2{};
  char16_t errorText[256]{};           // 1210: written when an open or a save fails
  std::uint8_t keepMono{};             // 1722: a single-channel picture stays grey on open
  std::uint8_t reserved3{};
};
struct QuesselFmtInfo {
  std::uint32_t id;
  const char16_t* extension;    // 4: default extension without dot
  const char16_t* name;         // 12
  const char16_t* description;  // 20
  std::uint8_t capture;         // 28: bit 7 set when offered for captured images
  std::uint8_t reserved[3];
  std::uint32_t flags;          // 32
};
struct QuesselExtFmt {
  const char16_t* extension;  // null ends the table
  std::uint32_t id;
};
#pragma pack(pop)
static_assert(sizeof(QuesselOptions) == 1724);
static_assert(offsetof(QuesselOptions, preview) == 10 && offsetof(QuesselOptions, optionBytesHigh) == 11);
static_assert(offsetof(QuesselOptions, pictureWidth) == 16 && offsetof(QuesselOptions, pictureHeight) == 20);
static_assert(offsetof(QuesselOptions, exposureNumerator) == 32 && offsetof(QuesselOptions, longitude) == 44);
static_assert(offsetof(QuesselOptions, blob) == 48 && offsetof(QuesselOptions, blobSize) == 56);
static_assert(offsetof(QuesselOptions, timeStamp) == 60 && offsetof(QuesselOptions, sequence) == 68);
static_assert(offsetof(QuesselOptions, imageId) == 72 && offsetof(QuesselOptions, dateTimeOriginal) == 73);
static_assert(offsetof(QuesselOptions, dateTimeDigitized) == 97 && offsetof(QuesselOptions, model) == 121);
static_assert(offsetof(QuesselOptions, serialNumber) == 153 && offsetof(QuesselOptions, copyright) == 185);
static_assert(offsetof(QuesselOptions, description) == 953 && offsetof(QuesselOptions, errorText) == 1210);
static_assert(offsetof(QuesselOptions, keepMono) == 1722);
static_assert(sizeof(QuesselFmtInfo) == 36 && offsetof(QuesselFmtInfo, flags) == 32);
static_assert(offsetof(QuesselFmtInfo, name) == 12 && offsetof(QuesselFmtInfo, capture) == 28);
static_assert(sizeof(QuesselExtFmt) == 12);

// The stored option value of a format: a word, six bytes, two spare.
struct IoptValue12 {
  std::uint8_t bytes[12];
};

// Format ids. 65 and 66 belong to the program (FITS, RAW) and never reach the library.
enum : std::uint32_t {
  kQuesselBmp = 1,
  kQuesselJpeg = 2,
  kQuesselPng = 3,
  kQuesselTiff = 4,
  kQuesselWebp = 5,
  kQuesselDng = 17,  // takes raw sensor blocks too (compression a Bayer or mono code); CFA files are not read
};
// Format flags.
inline constexpr std::uint32_t kQuesselFlagCapture = 0x10;     // offered for captures (with byte 28 bit 7)
inline constexpr std::uint32_t kQuesselFlagDeep = 0x20;        // keeps 16-bit samples
inline constexpr std::uint32_t kQuesselFlagLayerBlob = 0x200;  // can carry the measurement blob
inline constexpr std::uint32_t kQuesselJpegBlobLimit = 65000;

void* Quessel_Open(const char* path, QuesselOptions* options);
void* Quessel_OpenMemory(const void* bytes, std::size_t size, QuesselOptions* options);
// The same, decoding into a block of the caller's: `allocate` is asked once for the whole
// block (`bytes` bytes, contents unspecified; the library writes every byte) and returns
// it, or null when memory runs out. The block is the caller's to free, also when the open
// fails after asking for it; the open returns the block, or null.
typedef void* (*QuesselAllocate)(std::size_t bytes, void* context);
void* Quessel_OpenTo(const char* path, QuesselOptions* options, QuesselAllocate allocate, void* context);
void* Quessel_OpenMemoryTo(const void* bytes, std::size_t size, QuesselOptions* options, QuesselAllocate allocate,
                           void* context);
// Non-zero on success.
int Quessel_Save(const char* path, const void* image, QuesselOptions* options);
int Quessel_CanSave(const void* image, const QuesselOptions* options);
void Quessel_Free(void* block);
// Allocated size of a block the library returned (0 for null).
std::size_t Quessel_BlockSize(const void* block);

const QuesselExtFmt* Quessel_ExtFmt();
std::uint32_t Quessel_GetExtFmt(const char* path);
const QuesselFmtInfo* Quessel_GetFmtInfo(std::uint32_t id);
const QuesselFmtInfo* Quessel_FmtInfo();  // every record, the one with id 0 last
int Quessel_SupportExif(std::uint32_t id);

int quessel_checkgreyscale(const void* image);
void* quessel_convertgreyscale(const void* image, int flags);

// Largest pixel count an open accepts (a guard against headers that promise huge images).
void Quessel_SetMaxPixels(std::uint64_t pixels);
// The pixel count set last (the same limit holds for readers outside the library).
std::uint64_t Quessel_GetMaxPixels();

// The option store: the profile key HKEY_CURRENT_USER\Software\<company>\<application>\quessel.
void iopt_init(void* rootKey, const char* company, const char* application);
void iopt_fini();
void iopt_get_default(IoptValue12* out, std::uint32_t id);
int iopt_set_default(const IoptValue12* value, std::uint32_t id);
int iopt_bDlg(std::uint32_t id);

}  // extern "C"
