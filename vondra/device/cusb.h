// `CUsb`: the USB device class. It opens the device through the process's handle
// table, runs the open handshake (self check carrying the per-open link word, then the
// new- or legacy-protocol open), carries every vendor request with the register
// scrambler, writes register and bulk tables, reads the event pipe and closes the
// device again. The sensor families derive from it.
//
// Device paths: "\\?\usb#vid_xxxx&pid_xxxx#<instance>" (see device/usb_path.h). The
// kernel-driver id "<n>-<pid>" is accepted and stands for the n-th listed device with
// that product id; there is no kernel driver on Linux, so such a device is reached
// through the same transport and handle table as any other (KernelMode stays 0).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/cam.h"
#include "device/usb_handle_table.h"
#include "device/usb_transport.h"
#include "platform/event.h"

namespace vondra {

struct GrabPlan;

class Implcfg;

inline constexpr std::uint32_t kMaxSlots = 26;
// What a temperature read answers when the device does not: far below any reading.
inline constexpr float kNoTemperature = -2732.0f;
// The user-name record at EEPROM address 0: the magic, then a NUL-terminated name of
// at most 63 characters, zero-padded to 64 bytes.
inline constexpr char kNameRecordMagic[8] = {'$', 'N', 'A', 'M', 'E', 'V', '1', '$'};
inline constexpr std::uint32_t kNameRecordSize = 72;
inline constexpr std::uint32_t kNameBytes = 64;
// EEPROM requests carry a 16-bit address: nothing is read or written at or past this.
inline constexpr std::uint32_t kEepromAddressSpace = 0x10000;
// The serial-number text handed out: at most 31 characters and a terminator.
inline constexpr std::uint32_t kSerialBytes = 32;
// The control pipe's transfer time-out.
inline constexpr std::uint32_t kControlTimeoutMs = 2000;

// One vendor control request.
struct VendorSetup {
  std::uint8_t direction = 0;  // 0 host to device, non-zero device to host
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
};

// The bulk block size of a device: the model's size scaled by a percentage (10 to
// 1000; 100 keeps it exactly) and rounded up to whole granules (1,024 bytes on USB 3.0
// models, else 512); a result below one granule keeps the model's size.
std::uint32_t ScaledBlockSize(std::uint32_t modelBlockSize, std::uint32_t percent, bool usb30);

class CUsb : public Cam {
 public:
  // The full form: a camera or accessory with its model and per-camera store. `host`
  // is the library's bus and handle table and outlives the device.
  CUsb(UsbHost& host, std::uint8_t* owner, std::uint8_t bulkEndpoint, const CameraModel* model, Implcfg* config,
       const char16_t* path, std::uint32_t slotCount, std::uint8_t c2630Mode);
  // The minimal form ("CUsb2"): a temporary device without model or store, held shared
  // (name and serial-number queries, the guide port).
  CUsb(UsbHost& host, std::uint8_t* owner, const char16_t* path);
  ~CUsb() override;

  // ---- Cam operations implemented here ----
  HRESULT PutRoiN(const RoiRect* list, std::uint32_t count, const RoiRect& combined) override;
  HRESULT PutRoi(const RoiRect& rect) override;
  bool IsOpen() override;
  std::uint32_t GetCaps() override;
  HRESULT DeviceReset() override;
  HRESULT IspEnable(bool on) override;
  std::uint32_t ReadDefectTable(std::vector<std::uint8_t>& table) override;
  HRESULT ReadDefect(std::uint32_t length, std::uint8_t* buffer) override;
  HRESULT WriteDefect(std::uint32_t length, const std::uint8_t* buffer) override;
  RoiRect AlignRoi(const RoiRect& requested) override;
  HRESULT SetLEDState(std::uint8_t led, std::uint8_t state, std::uint16_t period) override;
  HRESULT ReadEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT WriteEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT GetEEPROMSize() override;
  HRESULT IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue) override;
  HRESULT IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) override;
  HRESULT IspSetMatrix(const double matrix[9]) override;
  HRESULT IspSetAWBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override;
  HRESULT IspSetAERect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override;
  HRESULT IspSetABBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override;
  HRESULT IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) override;
  HRESULT Pause(bool on) override;
  HRESULT Flush() override;
  HRESULT SetRealtime(std::uint32_t mode) override;
  HRESULT Reload() override;
  HRESULT GetSequencerMode(std::uint32_t* mode) override;
  HRESULT SetSequencerNumber(std::uint32_t count) override;
  HRESULT GetHeartbeat(std::uint16_t* value) override;
  HRESULT SetHeartbeat(std::uint16_t value) override;
  HRESULT GetHwEvent(std::uint16_t event) override;
  HRESULT SetHwEvent(std::uint16_t event, std::uint32_t on) override;
  HRESULT SetTestPattern(std::uint16_t pattern) override;
  HRESULT EnableLevelRange(bool on) override;
  HRESULT WriteLevelRange(std::int32_t mode, const RoiRect* window, const std::uint16_t* low,
                          const std::uint16_t* high) override;
  HRESULT SetHdrKb(double k, std::uint16_t b) override;
  HRESULT SetHdrThreshold(std::uint16_t threshold) override;
  HRESULT SetReadoutMode(std::uint32_t mode) override;
  HRESULT WriteReg(std::uint16_t reg, std::uint16_t value) override;
  HRESULT ReadReg(std::uint16_t reg, std::uint16_t* value) override;
  HRESULT WriteUART(const std::uint8_t* data, std::uint32_t length) override;
  HRESULT ReadUART(std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT ST4PlusGuide(std::uint32_t direction, std::uint32_t durationMs) override;
  HRESULT ST4PlusGuideState() override;
  HRESULT RwcFlash(std::uint32_t code, std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer) override;
  HRESULT QueryByName(const char* name, void* out) override;
  HRESULT PutByName(const char* name, const void* data, std::uint32_t value) override;
  HRESULT FeedPipe(std::uint32_t value) override;
  HRESULT ReadPipe(std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t size, platform::Event* abortEvent) override;
  HRESULT WritePipe(std::uint8_t pipe, const std::uint8_t* buffer, std::uint32_t size) override;
  // New protocol: start and stop vendor requests. Legacy devices: the legacy init at
  // start; at stop fan and cooler off (models that have them) and the device closed.
  HRESULT BeginStreaming() override;
  void EndStreaming() override;
  // Closes the device (new protocol, or when checks are skipped) and lets go of its handle.
  void Release() override;
  // The camera object's USB steps: the accessory's close, the bridge revision, the
  // packet counters and the cooler's target.
  void CloseLink() override { CloseUSB(); }
  int LinkRevision() override { return Revision; }
  LinkCounters Counters() override { return {PacketCount.load(), RetryCount.load(), BadPacketCount.load()}; }
  HRESULT Get(DeviceSetting setting, std::int32_t* value) override;

  // ---- operations CUsb adds, in this order ----
  virtual void CloseUSB();
  virtual HRESULT bLegacyInit(std::uint8_t mode);
  virtual void ReservedC();
  virtual std::uint8_t GetTransferState();
  virtual HRESULT GetFpgaVersion(std::uint32_t* version);
  virtual HRESULT GetTecTarget(std::int16_t* target);
  // Accepts or rejects one completed read of a frame and copies it into place (the
  // bridge layout when C2630Mode is set). usb_grab.cpp.
  virtual bool OnGrabPacket(GrabPlan& plan, std::uint32_t slot);
  virtual std::uint8_t EepromWriteRequest();
  virtual std::uint8_t EepromReadRequest();
  virtual void bLegacyFini();
  virtual HRESULT bCheckSelf();
  virtual void WriteRoiN(const RoiRect* list, std::uint32_t count, const RoiRect& combined);
  virtual void WriteRoi(const RoiRect& rect);
  virtual void GetLevelRangeRegs(std::uint16_t regs[17]);
  virtual bool IsFlashBusy();
  virtual std::uint32_t GetFlashSize(std::uint8_t bank);
  virtual std::uint32_t MapFlashAddress(std::uint8_t bank, std::uint32_t offset);
  virtual HRESULT WriteFlashBlock(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length);
  virtual HRESULT ReadFlashBlock(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length);
  virtual HRESULT EraseFlash(std::uint32_t address, std::uint32_t length);

  // ---- open, handle and transport ----
  HRESULT bOpenUSB(bool legacyInit, bool setInterface);
  bool IsNewProtocol() const;
  HRESULT NewHandle();
  void DelHandle();
  std::uint16_t GetRevision();

  // ---- vendor requests and register access ----
  // `transferred` receives the bytes of the data stage; `raiseEvent` lets a time-out
  // reach the event callback when the camera was opened with "god".
  HRESULT VenReq(const VendorSetup& setup, std::uint8_t* buffer, std::uint32_t length,
                 std::uint32_t* transferred = nullptr, bool raiseEvent = true);
  HRESULT VenCmd(std::uint8_t request, std::uint16_t index, std::uint16_t value);
  HRESULT VenReadReg(std::uint16_t reg, std::uint16_t* out);
  HRESULT bReadFPGA(std::uint16_t reg, std::uint16_t* out);
  HRESULT ReadHwReg32(std::uint16_t reg, std::uint32_t* out);
  HRESULT WriteHwReg(std::uint16_t reg, std::uint32_t value);
  // `count` is the number of words (twice the number of pairs).
  HRESULT WriteHwRegTable(const std::uint32_t* pairs, std::uint32_t count);
  HRESULT WriteRegTable(const std::uint16_t* pairs, std::uint32_t count);
  HRESULT bWriteRegBulk(std::uint32_t byteLength, const std::uint16_t* pairs);
  HRESULT bWriteSonyI2CBulk(std::uint32_t byteLength, const std::uint16_t* pairs);
  HRESULT bWriteHwBulk(std::uint32_t byteLength, const std::uint16_t* triples);
  // Bytes read, or 0 when the request failed or answered more than asked.
  std::uint32_t bDPRead(std::uint8_t* buffer, std::uint32_t size, std::uint32_t address);
  HRESULT VenReset();
  HRESULT AbortPipe();
  // True when the device no longer answers.
  bool ResetPipe();
  void ResetPort();
  bool IsDeviceGone(DWORD win32Error);
  std::uint16_t ScramblerWord() const;

  void UpdateRoi(std::int32_t width, std::int32_t height);

  // ---- memories (EEPROM records, data port, boot memory) ----
  // Stores the user-name record and reads it back. E_INVALIDARG for 64 or more
  // characters, 0x80070017 when the read-back differs, E_ACCESSDENIED when address 0
  // holds an accessory's configuration block (which the record would overwrite).
  HRESULT WriteName(const char* text);
  // Copies the 64 name bytes (always terminated). E_NOTIMPL when the EEPROM answers
  // short (no record), E_UNEXPECTED for foreign data, S_FALSE for an empty name.
  HRESULT ReadName(char out[kNameBytes]);
  // ReadName on a temporary shared device at `path`.
  static HRESULT QueryName(UsbHost& host, const char16_t* path, char out[kNameBytes]);
  // The serial number behind the data-port defect block, terminated; E_FAIL when the
  // block or the number is not valid.
  HRESULT ReadSerialNumber(char out[kSerialBytes]);
  // Firmware bytes into the device's memory (the boot loader's or the camera's).
  HRESULT WriteMem(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t address);

  // Board temperature in degrees Celsius (request 0x28), or kNoTemperature.
  float ReadTemperature();

  // ---- the device's image signal processor, as the models set it up at start ----
  // Enables the processor as the per-camera store decides (off for the store's ISP mode
  // -1, or for the plain raw output unless the mode is 1), then gamma, the Bayer
  // pattern and the demosaic method. The first failure is the answer.
  HRESULT IspInit(std::uint8_t bayerPattern, std::uint8_t demosaicMethod);
  HRESULT IspEnMatrix();
  HRESULT IspEnWB();

  // ---- members (after Cam's), in declaration order ----
  Implcfg* Config = nullptr;
  std::uint64_t TransferStats[2] = {0, 0};
  std::uint32_t SlotCount = 0;
  std::uint32_t BlockSize = 0;
  std::uint8_t BulkEndpoint = 0;
  std::uint8_t C2630Mode = 0;
  std::uint8_t LegacyClose = 1;
  std::uint8_t DeviceGone = 0;
  std::uint8_t DirectRead = 0;
  std::u16string DevicePath;  // at most 260 characters
  std::uint16_t LinkWord = 0;
  std::uint16_t VendorId = 0;
  std::uint16_t ProductId = 0;
  std::uint16_t Revision = 0;
  std::uint16_t Spare = 0;
  // Counted by the grab thread, read by the host (option 71) at any time.
  std::atomic<std::uint32_t> RetryCount{0};
  std::atomic<std::uint32_t> PacketCount{0};
  std::atomic<std::uint32_t> BadPacketCount{0};
  std::uint8_t KernelMode = 1;
  std::uint8_t Shared = 0;
  std::shared_ptr<UsbTransport> Handle;  // null while closed
  std::array<std::uint8_t*, kMaxSlots> SlotBuffers{};  // BlockSize bytes each, 256-byte aligned
  std::unique_ptr<platform::Event> PipeEvent;
  std::array<std::unique_ptr<platform::Event>, kMaxSlots> SlotEvents;
  std::vector<std::uint32_t> GrabOrder;  // UsbGrabFrame's block order, kept between frames
  std::int32_t ErrorBudget = 0;
  std::uint8_t TransferState = 0;
  std::uint8_t FirmwareLevel = 0;
  // The overlapped record of each slot's bulk read; lives as long as the device, so a
  // read that outlasts a grab never completes into freed memory.
  std::array<UsbOverlapped, kMaxSlots> SlotReads;

  // ---- frame grabbing (usb_grab.cpp) ----
  // Reads one frame of `frameSize` bytes into `dest` (which holds at least that many):
  // 1 a whole frame, 0 none, -1 failure, -2 device gone, -3 no-packet time-out.
  int UsbGrabFrame(std::uint8_t* dest, platform::Event* stop, std::uint32_t frameSize, std::uint32_t timeoutMs);

 protected:
  std::uint64_t ModelFlags() const;
  bool IsBootLoaderDevice() const;
  // Trace word of this device's requests: request tracing forces the link word to 0.
  bool GodMode() const;

 private:
  void Construct();
  HRESULT AcquirePath(const std::u16string& devicePath);
  HRESULT BulkTable(std::uint8_t request, const char* name, std::uint32_t byteLength, const std::uint16_t* words,
                    std::uint32_t piece, std::uint32_t wordsPerEntry);
  HRESULT EepromTransfer(bool write, std::uint32_t address, std::uint8_t* buffer, std::uint32_t length);
  void FreeSlots();
  UsbHost& host_;
  bool kernelId_ = false;  // the path was a kernel-driver id
};

}  // namespace vondra
