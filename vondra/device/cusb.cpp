/*
 * Drives a USB camera through vendor control requests and bulk pipes. Opening takes a transport
 * handle from the host's shared table, allocates the frame slots, shakes hands with the device and
 * then starts either a newer or a legacy protocol, chosen by device revision and model flags.
 * Settings become register writes, sent one by one with a scrambled address and value or as
 * unscrambled bulk tables; both end in VenReq, which retries, logs and maps errors. The word drawn
 * at open feeds that scrambling, so register access must follow the handshake. Closing sends its
 * requests while the handle is still held, then frees the slots; the handle is dropped last.
 */
#include "device/cusb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>

#include "base/dll_config.h"
#include "base/frame_block.h"
#include "base/log.h"
#include "config/implcfg.h"
#include "device/device_caps.h"
#include "device/scrambler.h"
#include "device/usb_handle_table.h"
#include "device/usb_path.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {

namespace {

constexpr std::uint8_t kDirIn = 1;
constexpr std::uint8_t kDirOut = 0;
// Upper bound, 4 MiB, for the defect table: ReadDefectTable rejects a stored length above it, so a
// nonsense header cannot cause a huge allocation.
constexpr std::uint32_t kDataPortMax = 0x400000;
// EEPROM and defect transfers move in pieces of this size, which keeps each one well below the
// 65,535 bytes that VenReq accepts.
constexpr std::uint32_t kPiece = 4096;
// Model flags that make a device a shared holder: accessories.
constexpr std::uint64_t kSharedModels = model_flag::kFilterWheel | model_flag::kFocusAdapter | model_flag::kNoImage;
// The open request of the 2630 bridge names the host's OS version; ours reports the
// newest version the firmware knows (10.0), as there is no Windows version to give.
constexpr std::uint16_t kBridgeOsVersion = 0x0A00;

void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Turns a matrix coefficient into fixed point with 1.0 = 1023, cutting towards zero: -0.5 gives
// -511. Values outside 16 bits are clamped, so 40.0 (40920) becomes 32767.
std::int16_t MatrixCoefficient(double c) {
  const double v = std::trunc(c * 1023.0);
  // The negated comparison also catches NaN, which compares false with everything; converting NaN
  // to an integer would be undefined.
  if (!(v >= std::numeric_limits<std::int16_t>::min())) return std::numeric_limits<std::int16_t>::min();
  if (v > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>(v);
}

}  // namespace

// Scales the model's block size by a percentage and rounds up to a whole number of 1024-byte (USB
// 3.0) or 512-byte units. With 50 percent of 1,000,000 on USB 3.0, 500,000 becomes 489 units, or
// 500,736 bytes.
std::uint32_t ScaledBlockSize(std::uint32_t modelBlockSize, std::uint32_t percent, bool usb30) {
  if (percent == 100) return modelBlockSize;
  const std::uint64_t granule = usb30 ? 1024 : 512;
  // The product is formed in 64 bits because a large block size times the percentage can pass 32
  // bits before the division brings it down again.
  const std::uint64_t scaled = static_cast<std::uint64_t>(percent) * modelBlockSize / 100;
  const std::uint64_t rounded = (scaled + granule - 1) / granule * granule;
  // A result of zero (percentage or block size 0) or one beyond 32 bits falls back to the model's
  // own size.
  if (rounded < granule || rounded > 0xFFFFFFFFu) return modelBlockSize;
  return static_cast<std::uint32_t>(rounded);
}

// ---------------------------------------------------------------- construction

CUsb::CUsb(UsbHost& host, std::uint8_t* owner, std::uint8_t bulkEndpoint, const CameraModel* model, Implcfg* config,
           const char16_t* path, std::uint32_t slotCount, std::uint8_t c2630Mode)
    : host_(host) {
  // Owner, Model and OpenState are members of the base class, so they are assigned in the body
  // rather than in the initializer list. All of this has to precede Construct, which reads Model,
  // SlotCount and DevicePath.
  Owner = owner;
  Model = model;
  Config = config;
  // The slot arrays hold kMaxSlots entries, and bOpenUSB indexes them up to SlotCount without a
  // further check.
  SlotCount = std::min(slotCount, kMaxSlots);
  BulkEndpoint = bulkEndpoint;
  C2630Mode = c2630Mode;
  OpenState = E_UNEXPECTED;
  if (model) {
    const std::uint32_t percent = config ? config->usbBlockPercent : 100;
    BlockSize = ScaledBlockSize(model->usbBlockSize, percent, (model->flags & model_flag::kUsb30) != 0);
  }
  if (path) DevicePath = path;
  Construct();
}

// Without a model there are no flags and no scaled block size, and Construct marks the device as
// shared.
CUsb::CUsb(UsbHost& host, std::uint8_t* owner, const char16_t* path) : host_(host) {
  Owner = owner;
  if (path) DevicePath = path;
  Construct();
}

void CUsb::Construct() {
  if (DevicePath.size() > 260) DevicePath.resize(260);
  VONDRA_LOG_DEBUG("%s: %ls, usbblocksize = %u, %u", "ctor", DevicePath.c_str(), BlockSize,
                   Model ? Model->usbBlockSize : 0u);
  DeviceGone = DirectRead = TransferState = FirmwareLevel = 0;
  SlotBuffers.fill(nullptr);
  KernelMode = 1;  // decided again by NewHandle
  // Shared decides how the handle table hands out the device. AcquirePath and DelHandle both pass
  // it, so it must not change while a handle is held.
  Shared = !Model || (Model->flags & kSharedModels) != 0;
  LinkWord = VendorId = ProductId = Revision = 0;
  RetryCount = PacketCount = BadPacketCount = 0;
  ErrorBudget = static_cast<std::int32_t>(SlotCount) + 1;
  LegacyClose = 1;
}

// CloseUSB comes first because its closing requests need the handle; with no handle it returns at
// once. DelHandle then gives the handle back to the table.
CUsb::~CUsb() {
  CloseUSB();
  DelHandle();
  VONDRA_LOG_DEBUG("%s: vid = 0x%04hx, pid = 0x%04hx, packet = %u, nopackettimeout = %d", "~CUsb", VendorId,
                   ProductId, PacketCount.load(), static_cast<int>(NoPacketTimeout.load()));
}

std::uint64_t CUsb::ModelFlags() const { return Model ? Model->flags : 0; }

bool CUsb::IsBootLoaderDevice() const { return IsBootLoader(VendorId, ProductId); }

bool CUsb::GodMode() const { return Config && Config->god; }

std::uint16_t CUsb::ScramblerWord() const { return vondra::ScramblerWord(LinkWord); }

// Selects the protocol for the whole class: open, close, start, stop, pause and the form of
// register writes. Revision is known only after NewHandle has read the descriptor; if that read
// fails it is 0, and the model flags alone decide.
bool CUsb::IsNewProtocol() const {
  return Revision >= 0x100 || (ModelFlags() & (model_flag::kUsb32 | model_flag::kUsb32Over30)) != 0;
}

// ---------------------------------------------------------------- open and close

HRESULT CUsb::bOpenUSB(bool legacyInit, bool /*setInterface*/) {
  VONDRA_LOG_DEBUG("bOpenUSB");
  ErrorBudget = static_cast<std::int32_t>(SlotCount) + 1;
  const HRESULT hr = NewHandle();
  // NewHandle can fail with its own code, which is passed on; the E_FAIL covers a success code
  // that comes without a handle.
  if (!Handle) return FAILED(hr) ? hr : E_FAIL;

  // A boot loader device gets only the handle. It streams nothing and does not take part in the
  // handshake below, so it needs no slots.
  if (!IsBootLoaderDevice()) {
    // Drops what an earlier open may have left, so that opening again does not leak the old
    // blocks.
    FreeSlots();
    try {
      if (ModelFlags() & model_flag::kEvents) PipeEvent = std::make_unique<platform::Event>(platform::Event::Kind::Manual);
      // Rounds the block up to a multiple of 256 bytes: 1000 becomes 1024, while 1024 stays.
      const std::size_t bytes = (static_cast<std::size_t>(BlockSize) + 255) / 256 * 256;
      for (std::uint32_t i = 0; i < SlotCount; ++i) {
        SlotEvents[i] = std::make_unique<platform::Event>(platform::Event::Kind::Manual);
        SlotBuffers[i] = AllocateFrameBlock(bytes);
        if (!SlotBuffers[i]) throw std::bad_alloc();
      }
    } catch (const std::bad_alloc&) {
      // Allocation may stop at any slot. FreeSlots accepts a half-filled set, and the handle goes
      // too, so the device is not left held by a failed open.
      FreeSlots();
      DelHandle();
      return E_OUTOFMEMORY;
    }
  }
  if (IsBootLoaderDevice()) return S_OK;

  // Draws a fresh 16-bit word for this connection. It must be set before bCheckSelf, which tells
  // it to the device, because later register accesses are scrambled with a word derived from it.
  if ((TraceWord() & kTraceRequest) == 0) {
    std::mt19937 generator(platform::GetTickCount());
    LinkWord = static_cast<std::uint16_t>(generator());
  } else {
    LinkWord = 0;  // request logs then show the plain scrambler transformation
  }
  // Failures from here on return with the handle and the slots still held; CloseUSB and DelHandle
  // release them.
  if (const HRESULT check = bCheckSelf(); FAILED(check)) return check;

  // The answer to this request is not checked, so a bridge that refuses it does not stop the open.
  if (C2630Mode) {
    VONDRA_LOG_DEBUG("%s: %04hx, %04x", "bOSVer", kBridgeOsVersion, 0x5749u);
    VenReq({kDirOut, 0x23, 0x5749, kBridgeOsVersion}, nullptr, 0);
  }
  // The kernel driver's alternate-setting selection has no counterpart: libusb claims
  // interface 0 with its default setting, and KernelMode is never 1 here.

  if (IsNewProtocol()) {
    VONDRA_LOG_DEBUG("bNewOpen");
    if (const HRESULT r = VenReq({kDirOut, 0x87, 0, 0}, nullptr, 0); FAILED(r)) return r;
  } else if (legacyInit) {
    // The legacy start needs modes 1, 0 and 1 in this order; the first failing request ends the
    // open.
    for (std::uint8_t mode : {1, 0, 1})
      if (const HRESULT r = bLegacyInit(mode); FAILED(r)) return r;
  }
  return S_OK;
}

// Announces LinkWord and polls until the device answers with a first byte of 8. It asks at least
// once and then about every 200 ms for 2 seconds, so roughly ten times, before giving up with
// E_ACCESSDENIED. A request that fails outright ends the polling immediately.
HRESULT CUsb::bCheckSelf() {
  platform::Clock& clock = platform::CurrentClock();
  const std::uint64_t start = clock.TickCount64();
  do {
    std::uint8_t answer[2] = {0, 0};
    std::uint32_t got = 0;
    // The last argument keeps a failed handshake from raising an event; the caller learns of it
    // from the return value.
    const HRESULT hr = VenReq({kDirIn, 0x16, LinkWord, 0}, answer, 2, &got, false);
    if (FAILED(hr)) return hr;
    if (got > 0 && answer[0] == 8) {
      clock.Sleep(10);
      return S_OK;
    }
    clock.Sleep(200);
  } while (clock.TickCount64() - start < 2000);
  VONDRA_LOG_DEBUG("%s: fail", "bCheckSelf");
  return E_ACCESSDENIED;
}

HRESULT CUsb::bLegacyInit(std::uint8_t mode) {
  VONDRA_LOG_DEBUG("%s: %hhu", "bLegacyInit", mode);
  return VenReq({kDirOut, 0x01, mode, 15}, nullptr, 0);
}

void CUsb::bLegacyFini() {
  VONDRA_LOG_DEBUG("%s: <--", "bLegacyFini");
  // Later legacy revisions take the stop request as a write without data; revisions up to 4 expect
  // the same request as a two-byte read, whose content is ignored.
  if (Revision > 4) {
    VenReq({kDirOut, 0x17, 0, 0}, nullptr, 0);
  } else {
    std::uint8_t status[2] = {0, 0};
    VenReq({kDirIn, 0x17, 0, 0}, status, 2);
  }
  VONDRA_LOG_DEBUG("%s: -->", "bLegacyFini");
}

// Sends the closing requests if an open was attempted, then frees the slots and clears the
// counters. The handle itself stays; DelHandle drops it.
void CUsb::CloseUSB() {
  if (!Handle || IsBootLoaderDevice()) return;
  VONDRA_LOG_DEBUG("%s: <--", "CloseUSB");
  // Anything but E_UNEXPECTED means that OpenOnce has stored a result, and a stored failure counts
  // too. The state is reset before the requests go out, so a second call sends none and OpenOnce
  // may open again.
  if (OpenState != E_UNEXPECTED) {
    OpenState = E_UNEXPECTED;
    const std::uint64_t flags = ModelFlags();
    if (IsNewProtocol()) {
      if (flags & model_flag::kTecOnOff) SetTec(false);
      if (flags & model_flag::kFan) {
        // Model is not null here: ModelFlags returns 0 without one, so the fan flag could not be
        // set.
        if (Model->fanOffAtClose)
          SetFan(0);
        else
          VONDRA_LOG_DEBUG("%s: fan remain", "CloseUSB");
      }
      // Gives the switched-off TEC 50 ms before the close request is sent.
      if (flags & model_flag::kTecOnOff) platform::SleepMs(50);
      VONDRA_LOG_DEBUG("bNewClose");
      VenReq({kDirOut, 0x88, 0, 0}, nullptr, 0);
    } else if (LegacyClose) {
      bLegacyInit(0);
      bLegacyFini();
    }
  }
  FreeSlots();
  RetryCount = PacketCount = BadPacketCount = 0;
  TransferStats[0] = TransferStats[1] = 0;
  VONDRA_LOG_DEBUG("%s: -->", "CloseUSB");
}

// Walks all kMaxSlots entries rather than SlotCount, and resetting or freeing a null entry does
// nothing. It can therefore run before any allocation, after a partial one, or twice in a row.
void CUsb::FreeSlots() {
  PipeEvent.reset();
  for (std::uint32_t i = 0; i < kMaxSlots; ++i) {
    SlotEvents[i].reset();
    // The blocks come from AllocateFrameBlock, whose memory must stay of a kind that std::free can
    // release.
    std::free(SlotBuffers[i]);
    SlotBuffers[i] = nullptr;
  }
}

// A handle alone is not enough: the stored open result must also be a success. While OpenOnce is
// still running its function, the camera counts as closed.
bool CUsb::IsOpen() { return Handle && SUCCEEDED(OpenState); }

// FirmwareLevel starts at 0 in Construct, so the ISP rectangle capability appears only once a
// level of 56 or more has been stored. Asking earlier gives the smaller set.
std::uint32_t CUsb::GetCaps() {
  std::uint32_t caps = (ModelFlags() & model_flag::kConversionGain3) ? device_cap::kHwDefect : 0;
  if (FirmwareLevel >= 56) caps |= device_cap::kIspRectangles;
  return caps;
}

std::uint8_t CUsb::GetTransferState() { return TransferState; }

// ---------------------------------------------------------------- handle

HRESULT CUsb::NewHandle() {
  // An existing handle is kept as it is. Otherwise DevicePath takes one of two forms: text
  // starting with a backslash is a device path that carries vendor and product id, and other text
  // is a kernel driver id, which the bus has to translate into a path.
  if (Handle) return S_OK;
  VONDRA_LOG_DEBUG("NewHandle");
  DeviceGone = 0;
  kernelId_ = false;
  HRESULT hr = S_OK;
  if (!DevicePath.empty() && DevicePath[0] == u'\\') {
    const auto ids = ParseUsbDevicePath(DevicePath);
    if (!ids) {
      VONDRA_LOG_ERROR("%s: failed to parse path", "NewHandle");
      DelHandle();
      return E_FILENOTFOUND;
    }
    VendorId = ids->vendorId;
    ProductId = ids->productId;
    hr = AcquirePath(DevicePath);
  } else if (DevicePath.empty()) {
    DelHandle();
    return E_FAIL;
  } else {
    const auto id = ParseKernelDriverId(DevicePath);
    if (!id) {
      VONDRA_LOG_ERROR("%s: failed to parse path", "NewHandle");
      DelHandle();
      return E_FILENOTFOUND;
    }
    ProductId = id->productId;
    // This form carries no vendor id, so the flag tells GetRevision to take it from the device
    // descriptor.
    kernelId_ = true;
    const std::u16string path = host_.bus.PathForKernelId(id->instance, id->productId);
    if (path.empty()) {
      VONDRA_LOG_ERROR("%s: errno = %u", "NewHandle", ERROR_FILE_NOT_FOUND);
      DelHandle();
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    hr = AcquirePath(path);
  }
  // AcquirePath has already dropped the handle on failure, so there is nothing left to undo.
  if (FAILED(hr)) return hr;
  VONDRA_LOG_DEBUG("PostNewHandle");
  // Has to come right after the handle is acquired: IsNewProtocol depends on Revision, and every
  // later request form depends on IsNewProtocol.
  Revision = GetRevision();
  return S_OK;
}

// Looks the device up in the host's handle table under its path, a '#' and the device class text.
// Access denied and busy both become E_DEVICEBUSY; other errors keep their code.
HRESULT CUsb::AcquirePath(const std::u16string& devicePath) {
  std::u16string file = devicePath;
  file += u'#';
  file += kUsbDeviceClassText;
  const UsbHandleEntry entry = host_.handles.Acquire(file, Shared != 0);
  Handle = entry.transport;
  if (!Handle) {
    if (entry.error == ERROR_ACCESS_DENIED || entry.error == ERROR_BUSY) {
      VONDRA_LOG_ERROR("%s: busy", "NewHandle");
      DelHandle();
      return E_DEVICEBUSY;
    }
    VONDRA_LOG_ERROR("%s: errno = %u", "NewHandle", entry.error);
    DelHandle();
    // Error 0 is replaced by a general failure, since HRESULT_FROM_WIN32(0) is S_OK and would
    // report success without a handle.
    return HRESULT_FROM_WIN32(entry.error ? entry.error : ERROR_GEN_FAILURE);
  }
  KernelMode = 0;
  Handle->SetControlTimeout(kControlTimeoutMs);
  return S_OK;
}

void CUsb::DelHandle() {
  VONDRA_LOG_DEBUG("%s: <--", "DelHandle");
  if (Handle) {
    // The raw pointer is taken before the reset because it identifies the table's entry. It is
    // only passed on as a key and not dereferenced here.
    const UsbTransport* raw = Handle.get();
    Handle.reset();  // the table's reference decides when the device closes
    host_.handles.Release(raw, Shared != 0);
  }
  VONDRA_LOG_DEBUG("%s: -->", "DelHandle");
}

std::uint16_t CUsb::GetRevision() {
  std::uint16_t bcd = 0;
  UsbDeviceDescriptor d;
  if (Handle && Handle->GetDeviceDescriptor(d) == ERROR_SUCCESS) {
    bcd = d.BcdDevice();
    if (kernelId_) VendorId = d.VendorId();
  }
  VONDRA_LOG_DEBUG("%s: %hu", "GetRevision", bcd);
  return bcd;
}

// The answer sticks: once DeviceGone is set, every later call returns true without asking the
// transport, until NewHandle acquires a new handle and clears it.
bool CUsb::IsDeviceGone(DWORD win32Error) {
  if (DeviceGone) return true;
  // The transport knows when the device left the bus; it is asked after a general
  // failure, as the driver's removal query was.
  if (win32Error == ERROR_GEN_FAILURE && Handle && Handle->IsGone()) {
    DeviceGone = 1;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- requests

HRESULT CUsb::VenReq(const VendorSetup& setup, std::uint8_t* buffer, std::uint32_t length,
                     std::uint32_t* transferred, bool raiseEvent) {
  // Zeroed before the checks, so a caller that looks at the count after an early failure reads 0
  // and not an old value.
  if (transferred) *transferred = 0;
  if (!Handle) return E_UNEXPECTED;
  if (length > 0xFFFF) return E_INVALIDARG;  // a control data stage holds at most 65,535 bytes
  if (length && !buffer) return E_POINTER;
  VONDRA_LOG_REQUEST("%s: %s, req = 0x%02hhx, index = 0x%04hx, value = 0x%04hx, byte = %u", "VenReq",
                     setup.direction ? "IN" : "OUT", setup.request, setup.index, setup.value, length);
  const UsbSetupPacket packet{setup.direction ? kUsbVendorIn : kUsbVendorOut, setup.request, setup.value,
                              setup.index, static_cast<std::uint16_t>(length)};
  std::uint32_t moved = 0;
  DWORD err = Handle->ControlTransfer(packet, length ? buffer : nullptr, moved);
  // Requests without a data stage are not repeated. A legacy register write has a status byte to
  // read and so gets the second try, while the same write in the newer protocol does not.
  if (err != ERROR_SUCCESS && length) {
    // One retry for a request with a data stage. It uses the caller's own buffer, so a
    // read that succeeds on the retry hands back the data it really read.
    moved = 0;
    err = Handle->ControlTransfer(packet, buffer, moved);
  }
  if (TraceRequestOn())
    LogPrintf("%s: req = 0x%02hhx, errno = %u", "VenReq", setup.request, err);
  else if (err != ERROR_SUCCESS)
    VONDRA_LOG_ERROR("%s: errno = %u", "VenReq", err);
  if (transferred) *transferred = moved;
  if (err == ERROR_SUCCESS) return S_OK;
  // A timeout and a general failure both mean that the device did not answer. The event goes out
  // only in god mode and only if the caller allowed it, and it runs on the calling thread.
  if (err == ERROR_SEM_TIMEOUT || err == ERROR_GEN_FAILURE) {
    if (raiseEvent && GodMode()) EvtCallback(static_cast<std::uint32_t>(E_DEVICENOTANSWERING));
    return E_DEVICENOTANSWERING;
  }
  // A code that is already negative as an HRESULT is passed through; a plain Win32 code is
  // wrapped, so 5 becomes 0x80070005.
  return static_cast<HRESULT>(err) <= 0 ? static_cast<HRESULT>(err) : HRESULT_FROM_WIN32(err);
}

// Sends a write without payload, with everything in the two 16-bit setup fields. The parameters
// arrive as index, value but enter the setup record as value, index. Callers do any scrambling
// beforehand.
HRESULT CUsb::VenCmd(std::uint8_t request, std::uint16_t index, std::uint16_t value) {
  if (IsNewProtocol()) return VenReq({kDirOut, request, value, index}, nullptr, 0);
  // A legacy device answers every write with a status byte, which is not looked at.
  std::uint8_t status = 0;
  return VenReq({kDirIn, request, value, index}, &status, 1);
}

// Reads one register. The scrambler word travels next to the register number XORed with it, while
// the answer comes back unscrambled, high byte first: 0x12, 0x34 is 0x1234.
HRESULT CUsb::VenReadReg(std::uint16_t reg, std::uint16_t* out) {
  const std::uint16_t w = ScramblerWord();
  std::uint8_t answer[2] = {0, 0};
  // The first answer may still carry an earlier register; the second one counts.
  HRESULT hr = VenReq({kDirIn, 0x0A, w, static_cast<std::uint16_t>(reg ^ w)}, answer, 2);
  if (FAILED(hr)) return hr;
  platform::SleepMs(1);
  std::uint32_t got = 0;
  hr = VenReq({kDirIn, 0x0A, w, static_cast<std::uint16_t>(reg ^ w)}, answer, 2, &got);
  if (FAILED(hr)) return hr;
  // Only the second read's length is checked; the first one serves to move the device on to this
  // register.
  if (got < 2) return E_FAIL;
  if (out) *out = static_cast<std::uint16_t>((answer[0] << 8) | answer[1]);
  return S_OK;
}

// Reads a 16-bit value, high byte first, with the register number sent unscrambled. The third byte
// must be 8 for the answer to count, except in 2630 mode, where two bytes are enough.
HRESULT CUsb::bReadFPGA(std::uint16_t reg, std::uint16_t* out) {
  std::uint8_t answer[4] = {0, 0, 0, 0};
  std::uint32_t got = 0;
  const HRESULT hr = VenReq({kDirIn, 0x0C, 0, reg}, answer, 4, &got);
  if (FAILED(hr)) return hr;
  if ((C2630Mode && got >= 2) || (got >= 3 && answer[2] == 8)) {
    if (out) *out = static_cast<std::uint16_t>((answer[0] << 8) | answer[1]);
    return S_OK;
  }
  VONDRA_LOG_ERROR("%s: err, 0x%02hhx", "bReadFPGA", answer[0]);
  return E_FAIL;
}

HRESULT CUsb::ReadHwReg32(std::uint16_t reg, std::uint32_t* out) {
  std::uint8_t a[4] = {0, 0, 0, 0};
  std::uint32_t got = 0;
  const HRESULT hr = VenReq({kDirIn, 0x0C, 0, reg}, a, 4, &got);
  if (FAILED(hr)) return hr;
  if (got < 4) return E_FAIL;
  // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
  // more would run into the sign bit.
  if (out) *out = (static_cast<std::uint32_t>(a[0]) << 24) | (a[1] << 16) | (a[2] << 8) | a[3];
  return S_OK;
}

// Writes 32 bits as two requests, high half first, each half XORed separately: 0x00012345 goes out
// as 0x0001 and then 0x2345. If the first fails the second is not sent; if the second fails the
// high half has already gone out.
HRESULT CUsb::WriteHwReg(std::uint16_t reg, std::uint32_t value) {
  const std::uint16_t w = ScramblerWord();
  const auto index = static_cast<std::uint16_t>(reg ^ w);
  if (const HRESULT hr = VenCmd(0x0D, index, static_cast<std::uint16_t>((value >> 16) ^ w)); FAILED(hr)) return hr;
  return VenCmd(0x0E, index, static_cast<std::uint16_t>((value & 0xFFFF) ^ w));
}

// Here count is the number of array elements, not of pairs, and a last element without a partner
// is ignored. The first failing write stops the table, with the earlier entries already sent.
HRESULT CUsb::WriteHwRegTable(const std::uint32_t* pairs, std::uint32_t count) {
  if (!pairs && count) return E_POINTER;
  for (std::uint32_t i = 0; i + 1 < count; i += 2) {
    // 0xFFFF in the register position is a pause, not a register: the pair 0xFFFF, 50 waits 50 ms.
    if (pairs[i] == 0xFFFF) {
      platform::SleepMs(pairs[i + 1]);
      continue;
    }
    if (const HRESULT hr = WriteHwReg(static_cast<std::uint16_t>(pairs[i]), pairs[i + 1]); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Same table form as WriteHwRegTable, with 16-bit values and one request per pair. The count is
// again in elements, whereas the bulk functions take a length in bytes.
HRESULT CUsb::WriteRegTable(const std::uint16_t* pairs, std::uint32_t count) {
  if (!pairs && count) return E_POINTER;
  const std::uint16_t w = ScramblerWord();
  for (std::uint32_t i = 0; i + 1 < count; i += 2) {
    if (pairs[i] == 0xFFFF) {
      platform::SleepMs(pairs[i + 1]);
      continue;
    }
    const HRESULT hr =
        VenCmd(0x0B, static_cast<std::uint16_t>(pairs[i] ^ w), static_cast<std::uint16_t>(pairs[i + 1] ^ w));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Sends a whole table as raw data in pieces, without the scrambling that single writes use. The
// piece must be a multiple of the entry size, or an entry would be split between two requests. If
// a piece fails, the earlier ones have already been sent.
HRESULT CUsb::BulkTable(std::uint8_t request, const char* name, std::uint32_t byteLength, const std::uint16_t* words,
                        std::uint32_t piece, std::uint32_t wordsPerEntry) {
  if (byteLength == 0) return S_OK;
  if (!words) return E_POINTER;
  if (TraceRequestOn()) {
    for (std::uint32_t i = 0; i + wordsPerEntry <= byteLength / 2; i += wordsPerEntry) {
      if (wordsPerEntry == 3)
        LogPrintf("%s: 0x%04x, 0x%04x, 0x%04x", name, words[i], words[i + 1], words[i + 2]);
      else
        LogPrintf("%s: 0x%04x, 0x%04x", name, words[i], words[i + 1]);
    }
  }
  // The data stage carries the words little-endian, as the device reads them.
  std::vector<std::uint8_t> bytes(byteLength);
  // Splits each word into low byte and then high byte whatever the host's byte order: 0x1234
  // becomes 0x34, 0x12.
  for (std::uint32_t i = 0; i < byteLength; ++i)
    bytes[i] = static_cast<std::uint8_t>(words[i / 2] >> (8 * (i & 1)));
  for (std::uint32_t at = 0; at < byteLength; at += piece) {
    const std::uint32_t n = std::min(piece, byteLength - at);
    if (const HRESULT hr = VenReq({kDirOut, request, 0, 0}, bytes.data() + at, n); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CUsb::bWriteRegBulk(std::uint32_t byteLength, const std::uint16_t* pairs) {
  return BulkTable(0xDA, "bWriteRegBulk", byteLength, pairs, 4096, 2);
}

HRESULT CUsb::bWriteSonyI2CBulk(std::uint32_t byteLength, const std::uint16_t* pairs) {
  return BulkTable(0xDB, "bWriteSonyI2CBulk", byteLength, pairs, 4096, 2);
}

// An entry here is three words, or six bytes, so the piece is 4092 bytes: exactly 682 entries.
// With 4096 the last entry of each piece would be cut.
HRESULT CUsb::bWriteHwBulk(std::uint32_t byteLength, const std::uint16_t* triples) {
  return BulkTable(0x22, "bWriteHwBulk", byteLength, triples, 4092, 3);
}

// Reads from the data port and returns the byte count, not an HRESULT. The 32-bit address is split
// over the two setup fields: 0x12000 goes out as 0x2000 and 1. A failure gives 0, as does a count
// larger than the buffer.
std::uint32_t CUsb::bDPRead(std::uint8_t* buffer, std::uint32_t size, std::uint32_t address) {
  std::uint32_t got = 0;
  const HRESULT hr = VenReq({kDirIn, 0x20, static_cast<std::uint16_t>(address & 0xFFFF),
                             static_cast<std::uint16_t>(address >> 16)},
                            buffer, size, &got);
  const std::uint32_t result = FAILED(hr) || got > size ? 0 : got;
  VONDRA_LOG_DEBUG("%s: addr = %u, size = %u, return = %u", "bDPRead", address, size, result);
  return result;
}

HRESULT CUsb::VenReset() { return VenCmd(0x2A, 0, 0); }

// ---------------------------------------------------------------- pipes

HRESULT CUsb::FeedPipe(std::uint32_t value) {
  VONDRA_LOG_VERBOSE("%s: %u", "FeedPipe", value);
  return VenReq({kDirOut, 0x36, static_cast<std::uint16_t>(value), 0}, nullptr, 0);
}

// Submits a read and waits for it without a time limit, until it completes or abortEvent is set.
// The result is the byte count, or a negative code on failure.
HRESULT CUsb::ReadPipe(std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t size, platform::Event* abortEvent) {
  if (!Handle) return E_UNEXPECTED;
  if (size && !buffer) return E_POINTER;
  platform::Event local(platform::Event::Kind::Manual);
  // PipeEvent exists only on models with the events flag and is reused by each call, so such reads
  // must not overlap; other models get an event of their own for each call.
  platform::Event* done = PipeEvent ? PipeEvent.get() : &local;
  done->Reset();
  UsbOverlapped ov;
  ov.event = done;
  // The top bit of a USB endpoint address marks the IN direction; WritePipe clears the same bit.
  const auto endpoint = static_cast<std::uint8_t>(pipe | 0x80);
  const DWORD submitted = Handle->SubmitRead(endpoint, buffer, size, ov);
  if (submitted == ERROR_SUCCESS) return static_cast<HRESULT>(ov.bytes);
  if (submitted != ERROR_IO_PENDING) {
    VONDRA_LOG_DEBUG("%s: errno = %u", "ReadPipe", submitted);
    return submitted == ERROR_INVALID_FUNCTION ? E_INVALIDARG : HRESULT_FROM_WIN32(submitted);
  }
  // Preset to the first wait result, so that the wait without an abort event takes the same path
  // below as a completed read.
  std::uint32_t waitResult = platform::kWaitObject0;
  if (abortEvent)
    waitResult = platform::WaitForEvents({done, abortEvent}, false, platform::kInfinite);
  else
    done->Wait(platform::kInfinite);
  std::uint32_t bytes = 0;
  // Index 0 is the read's own event. An abort, but also a read that completed with an error, falls
  // through to the cancelling below and ends as E_UNEXPECTED.
  if (waitResult == platform::kWaitObject0 && GetOverlappedResult(ov, bytes, false) == ERROR_SUCCESS)
    return static_cast<HRESULT>(bytes);
  VONDRA_LOG_DEBUG("%s: abort pipe = %u", "ReadPipe", static_cast<unsigned>(pipe));
  Handle->AbortPipe(endpoint);
  // The read must be over before its buffer and overlapped record go away.
  GetOverlappedResult(ov, bytes, true);
  return E_UNEXPECTED;
}

HRESULT CUsb::WritePipe(std::uint8_t pipe, const std::uint8_t* buffer, std::uint32_t size) {
  VONDRA_LOG_VERBOSE("%s: %u, %p, %u", "WritePipe", static_cast<unsigned>(pipe), static_cast<const void*>(buffer),
                     size);
  if (!Handle) return E_UNEXPECTED;
  if (size && !buffer) return E_POINTER;
  std::uint32_t written = 0;
  const DWORD err = Handle->WritePipe(static_cast<std::uint8_t>(pipe & 0x7F), buffer, size, written);
  return err == ERROR_SUCCESS ? static_cast<HRESULT>(written) : HRESULT_FROM_WIN32(err);
}

HRESULT CUsb::AbortPipe() {
  VONDRA_LOG_DEBUG("AbortPipe");
  if (!Handle) return E_UNEXPECTED;
  const DWORD err = Handle->AbortPipe(static_cast<std::uint8_t>(BulkEndpoint | 0x80));
  return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err);
}

// The result is not a success flag. It is false after a reset that worked, without a handle and
// for most errors; it is true only when the reset failed with error 22 or a general failure.
bool CUsb::ResetPipe() {
  VONDRA_LOG_ERROR("ResetPipe");
  if (!Handle) return false;
  const DWORD err = Handle->ResetPipe(static_cast<std::uint8_t>(BulkEndpoint | 0x80));
  if (err == ERROR_SUCCESS) return false;
  VONDRA_LOG_ERROR("%s: errno = %u", "ResetPipe", err);
  return err == 22 || err == ERROR_GEN_FAILURE;
}

void CUsb::ResetPort() {
  // A port reset belongs to the kernel driver, which Linux does not have.
}

// ---------------------------------------------------------------- memories

HRESULT CUsb::EepromTransfer(bool write, std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) {
  // On success the function returns the number of bytes moved, so an empty transfer returns 0
  // before the buffer is looked at.
  if (length == 0) return 0;
  if (!buffer) return E_POINTER;
  // The request carries a 16-bit address: a transfer reaching past it would wrap round
  // onto the records at the start of the chip, so it is refused before anything moves.
  if (address >= kEepromAddressSpace || length > kEepromAddressSpace - address) {
    VONDRA_LOG_ERROR("%s: beyond 16-bit address, addr = %u, len = %u", write ? "WriteEEPROM" : "ReadEEPROM", address,
                     length);
    return E_INVALIDARG;
  }
  std::uint32_t total = 0;
  for (std::uint32_t at = 0; at < length; at += kPiece) {
    const std::uint32_t n = std::min(kPiece, length - at);
    std::uint32_t got = 0;
    const VendorSetup setup{write ? kDirOut : kDirIn, write ? EepromWriteRequest() : EepromReadRequest(),
                            static_cast<std::uint16_t>(address + at), 0};
    const HRESULT hr = VenReq(setup, buffer + at, n, &got, false);
    if (FAILED(hr)) return hr;
    total += std::min(got, n);
    // A short piece ends the transfer: the count then covers only bytes that really
    // moved, with no gap, and the caller sees fewer bytes than it asked for.
    if (got < n) break;
  }
  VONDRA_LOG_DEBUG("%s: ok, %u", write ? "WriteEEPROM" : "ReadEEPROM", total);
  return static_cast<HRESULT>(total);
}

HRESULT CUsb::ReadEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) {
  return EepromTransfer(false, address, buffer, length);
}

// The const_cast serves only the function shared with reading; for a write the buffer is the
// source of the data stage.
HRESULT CUsb::WriteEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) {
  return EepromTransfer(true, address, const_cast<std::uint8_t*>(buffer), length);
}

HRESULT CUsb::GetEEPROMSize() {
  std::uint8_t a[2] = {0, 0};
  std::uint32_t got = 0;
  const HRESULT hr = VenReq({kDirIn, 0x2B, 0, 0}, a, 2, &got, false);
  if (FAILED(hr)) return hr;
  if (got < 2) return E_FAIL;
  return static_cast<HRESULT>((a[0] << 8) | a[1]);
}

std::uint8_t CUsb::EepromWriteRequest() { return 0xEE; }
std::uint8_t CUsb::EepromReadRequest() { return 0xEF; }

// All or nothing: one short piece makes the result 0, although earlier pieces are already in the
// buffer. 0 thus stands for an empty request as well as for a failed one.
HRESULT CUsb::ReadDefect(std::uint32_t length, std::uint8_t* buffer) {
  VONDRA_LOG_DEBUG("%s: %u", "ReadDefect", length);
  if (length == 0) return 0;
  if (!buffer) return E_POINTER;
  for (std::uint32_t at = 0; at < length; at += kPiece) {
    const std::uint32_t n = std::min(kPiece, length - at);
    if (bDPRead(buffer + at, n, at) != n) return 0;
  }
  return static_cast<HRESULT>(length);
}

// Reads the table's length from its first four bytes, low byte first, then reads the table from
// address 0 again, header included. A length of 4096 gives 4128 bytes, read as 4096 and 32. On a
// failed piece the result is 0 and the vector keeps its new size, so callers must go by the
// result.
std::uint32_t CUsb::ReadDefectTable(std::vector<std::uint8_t>& table) {
  std::uint8_t head[4] = {0, 0, 0, 0};
  if (bDPRead(head, 4, 0) != 4) return 0;
  const std::uint32_t l = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
  VONDRA_LOG_DEBUG("%s: %u", "ReadDefect", l);
  if (l < 1 || l > kDataPortMax) return 0;
  const std::uint32_t size = std::min(l + 32, kDataPortMax);
  VONDRA_LOG_DEBUG("%s: %u", "ReadDefect", size);
  table.resize(size);
  for (std::uint32_t at = 0; at < size; at += kPiece) {
    const std::uint32_t n = std::min(kPiece, size - at);
    if (bDPRead(table.data() + at, n, at) != n) return 0;
  }
  return size;
}

// Returns how many bytes went out in complete pieces, and no error code for a failed request. Of
// 10,000 bytes sent as 4096, 4096 and 1808, a failure in the last piece gives 8192, so callers
// compare the result with the length.
HRESULT CUsb::WriteDefect(std::uint32_t length, const std::uint8_t* buffer) {
  VONDRA_LOG_DEBUG("%s: %u", "WriteDefect", length);
  if (length == 0) return 0;
  if (!buffer) return E_POINTER;
  std::uint32_t written = 0;
  for (std::uint32_t at = 0; at < length; at += kPiece) {
    const std::uint32_t n = std::min(kPiece, length - at);
    std::uint32_t got = 0;
    const HRESULT hr = VenReq({kDirOut, 0x21, static_cast<std::uint16_t>(at & 0xFFFF), static_cast<std::uint16_t>(at >> 16)},
                              const_cast<std::uint8_t*>(buffer) + at, n, &got);
    VONDRA_LOG_DEBUG("%s: addr = %u, size = %u, return = %u", "bDPWrite", at, n, FAILED(hr) ? 0u : got);
    if (FAILED(hr) || got != n) break;
    written += n;
  }
  return static_cast<HRESULT>(written);
}

bool CUsb::IsFlashBusy() {
  std::uint16_t v = 0;
  return SUCCEEDED(VenReadReg(0x2E00, &v)) && v != 0;
}
std::uint32_t CUsb::GetFlashSize(std::uint8_t) { return 0; }
std::uint32_t CUsb::MapFlashAddress(std::uint8_t, std::uint32_t) { return 0xFFFFFFFFu; }
HRESULT CUsb::ReadFlashBlock(std::uint32_t, std::uint8_t*, std::uint32_t) { return 0; }

// The order matters: both address halves, then the data, and the write of 1 to 0x2100 last, so
// that it is reached only if everything before it went through. The function does not wait for the
// flash; IsFlashBusy is the way to ask.
HRESULT CUsb::WriteFlashBlock(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) {
  if (!buffer && length) return E_POINTER;
  if (HRESULT hr = WriteReg(0x3300, static_cast<std::uint16_t>(address & 0xFFFF)); FAILED(hr)) return hr;
  if (HRESULT hr = WriteReg(0x3500, static_cast<std::uint16_t>(address >> 16)); FAILED(hr)) return hr;
  if (HRESULT hr = VenReq({kDirOut, 0xD9, 0, 0x3700}, const_cast<std::uint8_t*>(buffer), length); FAILED(hr))
    return hr;
  return WriteReg(0x2100, 1);
}

// Sends address, length and the final 1 to 0x2300 as one 20-byte bulk table, with that last pair
// placed after the values it depends on.
HRESULT CUsb::EraseFlash(std::uint32_t address, std::uint32_t length) {
  const std::uint16_t pairs[10] = {0x2500, static_cast<std::uint16_t>(address & 0xFFFF),
                                   0x2700, static_cast<std::uint16_t>(address >> 16),
                                   0x2900, static_cast<std::uint16_t>(length & 0xFFFF),
                                   0x2C00, static_cast<std::uint16_t>(length >> 16),
                                   0x2300, 1};
  return bWriteRegBulk(sizeof(pairs), pairs);
}

// ---------------------------------------------------------------- ROI and level range

HRESULT CUsb::PutRoi(const RoiRect& rect) {
  VONDRA_LOG_DEBUG("%s: %d, %d, %d, %d", "bWriteRoi", rect.left, rect.top, rect.right, rect.bottom);
  const bool levelRange = (ModelFlags() & model_flag::kLevelRangeHardware) != 0;
  // The level range is switched off while the region changes. Afterwards its window is written
  // again from the region now held, and only then is it switched back on.
  if (levelRange) EnableLevelRange(false);
  WriteRoi(rect);
  if (levelRange) {
    WriteLevelRange(-1, nullptr, nullptr, nullptr);
    EnableLevelRange(true);
  }
  EvtCallback(11);
  return S_OK;
}

// The region-list form of PutRoi, with the same order around the level range. Results of the
// register writes are not collected, so S_OK says only that the sequence ran and event 11 was
// raised.
HRESULT CUsb::PutRoiN(const RoiRect* list, std::uint32_t count, const RoiRect& combined) {
  if (TraceDebugOn()) {
    LogPrintf("%s: real = [%d, %d, %d, %d]", "bWriteRoi", combined.left, combined.top, combined.right, combined.bottom);
    for (std::uint32_t i = 0; list && i < count; ++i)
      LogPrintf("%s: %u = [%d, %d, %d, %d]", "bWriteRoi", i, list[i].left, list[i].top, list[i].right, list[i].bottom);
  }
  const bool levelRange = (ModelFlags() & model_flag::kLevelRangeHardware) != 0;
  if (levelRange) EnableLevelRange(false);
  WriteRoiN(list, count, combined);
  if (levelRange) {
    WriteLevelRange(-1, nullptr, nullptr, nullptr);
    EnableLevelRange(true);
  }
  EvtCallback(11);
  return S_OK;
}

void CUsb::WriteRoiN(const RoiRect*, std::uint32_t, const RoiRect&) {}
void CUsb::WriteRoi(const RoiRect&) {}
void CUsb::ReservedC() {}
HRESULT CUsb::GetFpgaVersion(std::uint32_t*) { return E_NOTIMPL; }
HRESULT CUsb::GetTecTarget(std::int16_t*) { return E_NOTIMPL; }

HRESULT CUsb::Get(DeviceSetting setting, std::int32_t* value) {
  if (setting != DeviceSetting::kTecTarget) return Cam::Get(setting, value);
  // The caller's value goes in as the starting content, so value must point to an initialized
  // integer. If GetTecTarget leaves its argument alone, the caller gets its own number back, cut
  // to 16 bits.
  auto target = static_cast<std::int16_t>(*value);
  const HRESULT hr = GetTecTarget(&target);
  *value = target;
  return hr;
}

// Widens the region outwards to even coordinates, so nothing requested is lost: 3, 5, 10, 11
// becomes 2, 4, 10, 12. There is no limit to the sensor size here. Without the hardware region
// flag the result is the all-zero rectangle, meaning none.
RoiRect CUsb::AlignRoi(const RoiRect& r) {
  if (!(ModelFlags() & model_flag::kRoiHardware)) return RoiRect{};
  return RoiRect{r.left & ~1, r.top & ~1, r.right + (r.right & 1), r.bottom + (r.bottom & 1)};
}

void CUsb::UpdateRoi(std::int32_t width, std::int32_t height) {
  // Taking the region also clears its pending flag, even if the write below is skipped because a
  // 2630 device already has this size and position.
  const RoiRect roi = TakePendingRegion().current;
  if (!(C2630Mode && width == roi.Width() && roi.top + height == roi.bottom)) PutRoi(roi);
}

void CUsb::GetLevelRangeRegs(std::uint16_t regs[17]) {
  // For colour models the array is left untouched; WriteLevelRange passes one filled with zeros.
  if (!(ModelFlags() & model_flag::kMono)) return;
  static constexpr std::uint16_t kDefault[17] = {0x4E00, 0x4A00, 0x4A00, 0x4A00, 0x4A00, 0x4C00,
                                                 0x4C00, 0x4C00, 0x4C00, 0x3C00, 0x3E00, 0x3800,
                                                 0x3A00, 0x4400, 0x4200, 0x4800, 0x4600};
  std::copy(std::begin(kDefault), std::end(kDefault), regs);
}

HRESULT CUsb::EnableLevelRange(bool on) {
  VONDRA_LOG_DEBUG("%s: %d", "bEnableLevelRange", on ? 1 : 0);
  const std::uint16_t pair[2] = {0x4000, static_cast<std::uint16_t>(on ? 1 : 0)};
  return bWriteRegBulk(sizeof(pair), pair);
}

// Builds 17 register and value pairs and sends them as one bulk table. Entry 0 is the mode, 1 to 8
// the limits, 9 to 12 the window as left, top, width and height, and 13 to 16 the mapped
// rectangle. The register list from GetLevelRangeRegs must keep this order. Unless both limit
// arrays are given, the limits go out as 0.
HRESULT CUsb::WriteLevelRange(std::int32_t mode, const RoiRect* window, const std::uint16_t* low,
                              const std::uint16_t* high) {
  std::uint16_t regs[17] = {};
  GetLevelRangeRegs(regs);
  std::uint16_t values[17] = {};
  values[0] = static_cast<std::uint16_t>(mode);
  if (low && high) {
    // Mono models have one pair of limits, taken from index 3 and repeated: four lows, then four
    // highs. Colour models alternate low and high for each of the four channels.
    if (ModelFlags() & model_flag::kMono) {
      for (int i = 0; i < 4; ++i) {
        values[1 + i] = low[3];
        values[5 + i] = high[3];
      }
    } else {
      for (int i = 0; i < 4; ++i) {
        values[1 + 2 * i] = low[i];
        values[2 + 2 * i] = high[i];
      }
    }
  }
  // The window is the caller's, or else the requested region; if that is zero, it becomes the full
  // frame of the current resolution. Region takes the lock and returns a copy.
  RoiRect w = window ? *window : Region().requested;
  if (w.IsZero() && Model && Owner && *Owner < kMaxResolutions) {
    const Resolution& res = Model->resolutions[*Owner];
    w = RoiRect{0, 0, static_cast<std::int32_t>(res.width), static_cast<std::int32_t>(res.height)};
  }
  const auto align = static_cast<std::int32_t>(GetLevelRangeAlign());
  if (align >= 2) {
    // The left edge is rounded up and the right edge down, so the aligned window stays inside the
    // requested one: with an alignment of 16, 10 to 100 becomes 16 to 96.
    w.left = (w.left + align - 1) / align * align;
    w.right = w.right / align * align;
  }
  values[9] = static_cast<std::uint16_t>(w.left);
  values[10] = static_cast<std::uint16_t>(w.top);
  values[11] = static_cast<std::uint16_t>(w.right - w.left);
  values[12] = static_cast<std::uint16_t>(w.bottom - w.top);
  std::uint16_t mapped[4] = {0, 0, 0, 0};
  MapLevelRangeRect(w, mapped);
  // Each mapped pair is written in swapped order, to match the register order at positions 13 to
  // 16.
  values[13] = mapped[1];
  values[14] = mapped[0];
  values[15] = mapped[3];
  values[16] = mapped[2];
  std::uint16_t table[34];
  for (int i = 0; i < 17; ++i) {
    table[2 * i] = regs[i];
    table[2 * i + 1] = values[i];
    VONDRA_LOG_VERBOSE("%s: arr[%u] = %04x, %hu", "bWriteLevelRange", static_cast<unsigned>(i), regs[i], values[i]);
  }
  return bWriteRegBulk(sizeof(table), table);
}

// ---------------------------------------------------------------- ISP

HRESULT CUsb::IspEnable(bool on) {
  VONDRA_LOG_DEBUG("%s = %s", "IspEn", on ? "true" : "false");
  return WriteReg(0xF200, on ? 1 : 0);
}

HRESULT CUsb::IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue) {
  if (TraceRequestOn())
    LogPrintf("%s: %d, %d, %d", "IspSetWB", red, green, blue);
  else
    VONDRA_LOG_DEBUG("IspSetWB");
  const std::uint16_t pairs[6] = {0xD400, static_cast<std::uint16_t>(red), 0xD600, static_cast<std::uint16_t>(green),
                                  0xD800, static_cast<std::uint16_t>(blue)};
  return WriteRegTable(pairs, 6);
}

HRESULT CUsb::IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
  VONDRA_LOG_DEBUG("%s: %hu, %hu, %hu", "IspSetBB", red, green, blue);
  return E_NOTIMPL;
}

// Writes nine coefficients to registers 0x6000 to 0x7000 in steps of 0x200, in array order.
// Negative coefficients travel as two's complement in the 16-bit value.
HRESULT CUsb::IspSetMatrix(const double matrix[9]) {
  if (!matrix) return E_POINTER;
  std::uint16_t pairs[18];
  for (int i = 0; i < 9; ++i) {
    pairs[2 * i] = static_cast<std::uint16_t>(0x6000 + 0x200 * i);
    pairs[2 * i + 1] = static_cast<std::uint16_t>(MatrixCoefficient(matrix[i]));
  }
  if (TraceRequestOn()) {
    LogPrintf("%s: %f, %f, %f, %f, %f, %f, %f, %f, %f", "IspSetMatrix", matrix[0], matrix[1], matrix[2], matrix[3],
              matrix[4], matrix[5], matrix[6], matrix[7], matrix[8]);
    LogPrintf("%s: %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd", "IspSetMatrix", pairs[1], pairs[3], pairs[5],
              pairs[7], pairs[9], pairs[11], pairs[13], pairs[15], pairs[17]);
  } else {
    VONDRA_LOG_DEBUG("IspSetMatrix");
  }
  return WriteRegTable(pairs, 18);
}

HRESULT CUsb::IspSetAWBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) {
  VONDRA_LOG_ERROR("%s = %hu, %hu, %hu, %hu", "IspSetAWBRect", x, width, y, height);
  // The horizontal values are sent in units of four pixels and the vertical ones in single lines:
  // x = 640 becomes 160, and 643 does too.
  const std::uint16_t pairs[8] = {0x3200, static_cast<std::uint16_t>(x / 4), 0x3400, y,
                                  0x3600, static_cast<std::uint16_t>(width / 4), 0x3800, height};
  // Firmware levels above 50 get the table in one bulk transfer; others get one scrambled request
  // per register. The first form needs the length in bytes, the second the number of elements.
  return FirmwareLevel > 50 ? bWriteRegBulk(sizeof(pairs), pairs) : WriteRegTable(pairs, 8);
}

HRESULT CUsb::IspSetAERect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) {
  VONDRA_LOG_DEBUG("%s: %hu, %hu, %hu, %hu", "IspSetAERect", x, width, y, height);
  const std::uint16_t pairs[8] = {0x7200, static_cast<std::uint16_t>(x / 4), 0x7400, y,
                                  0x7600, static_cast<std::uint16_t>(width / 4), 0x7800, height};
  return FirmwareLevel > 50 ? bWriteRegBulk(sizeof(pairs), pairs) : WriteRegTable(pairs, 8);
}

HRESULT CUsb::IspSetABBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) {
  VONDRA_LOG_DEBUG("%s: %hu, %hu, %hu, %hu", "IspSetABBRect", x, width, y, height);
  return E_NOTIMPL;
}

HRESULT CUsb::IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) {
  if (!table) return E_POINTER;
  // Keeps the table within 65,536 entries and the shift below within the width of its type.
  if (bitDepth > 16) return E_INVALIDARG;
  const std::uint32_t n = 1u << bitDepth;
  VONDRA_LOG_DEBUG("%s: bitdepth = %u, n = %u", "IspSetGamma", bitDepth, n);
  std::uint8_t block[2048];
  for (std::uint32_t k = 0; k < n; k += 1024) {
    // A transfer always carries 1,024 entries; a table of fewer is read only as far as it
    // goes and the rest is sent as 0.
    for (std::uint32_t i = 0; i < 1024; ++i) PutLe16(block + 2 * i, k + i < n ? table[k + i] : 0);
    // The target index advances by block number for 16-bit tables, 0x2200 to 0x223F, and by half
    // the entry number otherwise: a 12-bit table of 4096 entries goes to 0x2200, 0x2400, 0x2600
    // and 0x2800.
    const auto index = static_cast<std::uint16_t>(0x2200 + (bitDepth == 16 ? k / 1024 : k / 2));
    if (const HRESULT hr = VenReq({kDirOut, 0xD9, 0, index}, block, sizeof(block)); FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---------------------------------------------------------------- device settings

HRESULT CUsb::DeviceReset() { return VenReq({kDirOut, 0x30, 0, 0}, nullptr, 0); }

HRESULT CUsb::SetLEDState(std::uint8_t led, std::uint8_t state, std::uint16_t period) {
  // Lamp number and state share one field, the number in the high byte: lamp 2 in state 1 is
  // 0x0201.
  return VenReq({kDirOut, 0xED, period, static_cast<std::uint16_t>((led << 8) | state)}, nullptr, 0);
}

HRESULT CUsb::Pause(bool on) {
  VONDRA_LOG_DEBUG("%s: %d", "Pause", on ? 1 : 0);
  // Legacy devices are sent nothing. S_FALSE still passes SUCCEEDED, so a caller that must know
  // whether the pause took place has to compare with S_OK.
  if (!IsNewProtocol()) return S_FALSE;
  const std::uint16_t v = on ? 1 : 0;
  return VenReq({kDirOut, 0x89, v, v}, nullptr, 0);
}

// Sets 0xB200, resets the device logic through VenReset and clears 0xB200 again, with pauses
// between. All three steps run even if one fails, so that the register is cleared whenever the
// device still answers.
HRESULT CUsb::Flush() {
  VONDRA_LOG_DEBUG("DdrFlush");
  HRESULT first = WriteReg(0xB200, 1);
  platform::SleepMs(1);
  const HRESULT reset = VenReset();
  platform::SleepMs(30);
  const HRESULT back = WriteReg(0xB200, 0);
  platform::SleepMs(1);
  // Keeps the earliest failure: once first holds one, later results no longer replace it.
  for (HRESULT hr : {reset, back})
    if (SUCCEEDED(first)) first = hr;
  return first;
}

HRESULT CUsb::SetRealtime(std::uint32_t mode) { return WriteReg(0xB000, static_cast<std::uint16_t>(mode & 0xFF)); }

HRESULT CUsb::Reload() {
  const HRESULT hr = WriteReg(0xB400, 0);
  // The second write is made only in a trigger mode; in free-running mode the register stays at 0.
  if (FAILED(hr) || !TriggerModeFlag()) return hr;
  return WriteReg(0xB400, 1);
}

HRESULT CUsb::SetTestPattern(std::uint16_t pattern) { return WriteReg(0x1C00, pattern); }

HRESULT CUsb::GetSequencerMode(std::uint32_t* mode) {
  std::uint16_t v = 0;
  const HRESULT hr = VenReadReg(0xEA50, &v);
  if (SUCCEEDED(hr) && mode) *mode = v & 1;
  return hr;
}

HRESULT CUsb::SetSequencerNumber(std::uint32_t count) {
  // The register holds the count less one, so 4 is written as 3. The count must be at least 1, as
  // 0 would wrap to 0xFFFF.
  return WriteReg(0xEC51, static_cast<std::uint16_t>(count - 1));
}

HRESULT CUsb::GetHeartbeat(std::uint16_t* value) {
  std::uint8_t a[2] = {0, 0};
  std::uint32_t got = 0;
  const HRESULT hr = VenReq({kDirIn, 0x93, 0, 0}, a, 2, &got);
  if (FAILED(hr)) return hr;
  if (got < 2) return E_FAIL;
  if (value) *value = static_cast<std::uint16_t>((a[0] << 8) | a[1]);
  return S_OK;
}

HRESULT CUsb::SetHeartbeat(std::uint16_t value) { return VenReq({kDirOut, 0x92, value, 0}, nullptr, 0); }

HRESULT CUsb::GetHwEvent(std::uint16_t event) {
  const std::uint16_t w = ScramblerWord();
  std::uint8_t b = 0;
  const HRESULT hr = VenReq({kDirIn, 0x95, 0, static_cast<std::uint16_t>(event ^ w)}, &b, 1);
  if (FAILED(hr)) return hr;
  // The state is returned as the HRESULT itself, 1 for set and 0 for clear. Both pass SUCCEEDED,
  // so callers must look at the value.
  return b != 0 ? 1 : 0;
}

HRESULT CUsb::SetHwEvent(std::uint16_t event, std::uint32_t on) {
  const std::uint16_t w = ScramblerWord();
  return VenReq({kDirOut, 0x94, static_cast<std::uint16_t>((on & 0xFF) ^ w), static_cast<std::uint16_t>(event ^ w)},
                nullptr, 0);
}

HRESULT CUsb::SetHdrKb(double k, std::uint16_t b) {
  // The register holds 16 bits; a larger product (or NaN) must not overflow the conversion.
  const double scaled = std::isnan(k) ? 0.0 : std::clamp(std::trunc(k * 1.28), 0.0, 65535.0);
  // The factor is written as its product with 1.28, cut to a whole number: 10 gives 12. Negative
  // values give 0.
  const std::uint16_t pairs[4] = {0x1F0C, static_cast<std::uint16_t>(scaled), 0x1F0D, b};
  return bWriteRegBulk(sizeof(pairs), pairs);
}

HRESULT CUsb::SetHdrThreshold(std::uint16_t threshold) { return WriteReg(0x1F0E, threshold); }

HRESULT CUsb::SetReadoutMode(std::uint32_t mode) { return WriteReg(0x2F03, static_cast<std::uint16_t>(mode & 0xFF)); }

// Writes a single register with address and value XORed with the same word. The word is computed
// on each call, so it follows LinkWord after a new open.
HRESULT CUsb::WriteReg(std::uint16_t reg, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenCmd(0x0B, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

HRESULT CUsb::ReadReg(std::uint16_t reg, std::uint16_t* value) { return VenReadReg(reg, value); }

HRESULT CUsb::WriteUART(const std::uint8_t* data, std::uint32_t length) {
  std::uint32_t sent = 0;
  const HRESULT hr = VenReq({kDirOut, 0xEC, 0, 0}, const_cast<std::uint8_t*>(data), length, &sent);
  return FAILED(hr) ? hr : static_cast<HRESULT>(sent);
}

HRESULT CUsb::ReadUART(std::uint8_t* buffer, std::uint32_t length) {
  std::uint32_t got = 0;
  const HRESULT hr = VenReq({kDirIn, 0xEB, 0, 0}, buffer, length, &got);
  return FAILED(hr) ? hr : static_cast<HRESULT>(got);
}

HRESULT CUsb::ST4PlusGuide(std::uint32_t direction, std::uint32_t durationMs) {
  // Direction selects one of the requests 0x82 to 0x86. The duration is split into units of 30 ms
  // and a remainder, so 1000 ms is sent as 33 and 10; the check keeps the unit count within 16
  // bits, which allows up to 1,966,079 ms.
  if (direction > 4 || durationMs / 30 > 0xFFFF) return E_INVALIDARG;
  return VenReq({kDirOut, static_cast<std::uint8_t>(0x82 + direction), static_cast<std::uint16_t>(durationMs / 30),
                 static_cast<std::uint16_t>(durationMs % 30)},
                nullptr, 0);
}

HRESULT CUsb::ST4PlusGuideState() {
  std::uint8_t b = 0;
  std::uint32_t got = 0;
  // A failed or empty answer reports 0, the same as no guiding in progress, and not an error.
  if (FAILED(VenReq({kDirIn, 0x81, 0, 0}, &b, 1, &got)) || got < 1) return 0;
  return b != 0 ? 1 : 0;
}

}  // namespace vondra

namespace vondra {

HRESULT CUsb::BeginStreaming() {
  if (IsNewProtocol()) {
    VONDRA_LOG_DEBUG("%s", "bNewStart");
    return VenReq(VendorSetup{0, 0x8A, 0, 0}, nullptr, 0);
  }
  // Legacy devices start streaming with mode 3 of the same request that bOpenUSB uses for its 1,
  // 0, 1 sequence.
  return bLegacyInit(3);
}

// The newer protocol only sends its stop request and remains open. A legacy device is closed
// completely: slots are freed and OpenState is reset, so it must be opened again before the next
// stream, although the handle is kept.
void CUsb::EndStreaming() {
  if (!Handle) return;
  if (IsNewProtocol()) {
    VONDRA_LOG_DEBUG("%s", "bNewStop");
    VenReq(VendorSetup{0, 0x8B, 0, 0}, nullptr, 0);
    return;
  }
  const std::uint64_t flags = Model ? Model->flags : 0;
  // CloseUSB switches off fan and TEC only for the newer protocol, so for legacy devices it is
  // done here, before the closing requests.
  if (flags & model_flag::kFan) SetFan(0);
  if (flags & model_flag::kTecOnOff) SetTec(false);
  CloseUSB();
}

void CUsb::Release() {
  // Must come before DelHandle, since CloseUSB does nothing without a handle. Legacy devices are
  // normally closed by EndStreaming, so they take this step only when the trace bit asks for it.
  if (IsNewProtocol() || (TraceWord() & kTraceSkipChecks) != 0) CloseUSB();
  DelHandle();
}

}  // namespace vondra
