/*
 * Plays a frame-grabber board with its camera entirely in memory. The driver object lists device
 * paths and opens two kinds of file on a board: the register file takes command frames in and
 * gives answers out, the stream file delivers images. A written frame is executed at once under
 * the board's lock and changes the big-endian register space, the acknowledge words or the
 * streaming state. A stream read works out from the clock which frame is due, draws it from the
 * registers as they then stand, or sleeps until a wake-up or its deadline. Acknowledge words and
 * the response window hold what the last matching command left, so the command must be written
 * before they are read.
 */
#include "sim/sim_pcie_board.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "gentl/sim_producer/zip_image.h"
#include "pcie/pci_base.h"
#include "platform/utf16.h"

namespace vondra::sim {

using pcie::GetBE;
using pcie::PutBE;

namespace {

constexpr std::uint32_t kSpaceSize = 0x40000;
// The entry count and the single manifest entry sit at 0x1000, below the description at 0x2000,
// which leaves 0x3E000 bytes for the description itself.
constexpr std::uint32_t kManifest = 0x1000, kXmlAt = 0x2000;
constexpr std::uint16_t kStatusInvalidAddress = 0x8003, kStatusError = 0x8006;

// Boards stream until the library's end, which runs from an exit handler: their real clock
// is never destroyed.
platform::Clock& RealTime() {
  static platform::Clock* const real = new platform::RealClock;
  return *real;
}

// Register, address, length and GenICam element of every camera feature; numbers big-endian.
std::string Description() {
  // The addresses below must agree with those the constructor fills; moving a feature in one place
  // alone would make it read another feature's bytes.
  std::string x = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="SimGrabberCam" VendorName="Sim" StandardNameSpace="None" SchemaMajorVersion="1"
  SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
  ToolTip="simulated frame-grabber camera" ProductGuid="00000000-0000-0000-0000-000000000011"
  VersionGuid="00000000-0000-0000-0000-000000000012" xmlns="http://www.genicam.org/GenApi/Version_1_1">
)";
  // An element with all its entries must stay under 512 characters, because snprintf would cut a
  // longer one and drop its closing tag.
  const auto reg = [&x](const char* tag, const char* name, unsigned address, unsigned length, const char* more) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "  <%s Name=\"%s\"><Address>0x%X</Address><Length>%u</Length><Endianess>BigEndian</Endianess>%s</%s>\n",
                  tag, name, address, length, more, tag);
    x += line;
  };
  reg("StringReg", "ClsName", 0x000, 32, "");
  reg("StringReg", "DeviceModelName", 0x020, 32, "");
  reg("StringReg", "FPGAVersion", 0x040, 16, "");
  reg("StringReg", "HardwareVersion", 0x050, 16, "");
  reg("StringReg", "DeviceID", 0x060, 16, "");
  reg("StringReg", "DeviceUserID", 0x070, 16, "");
  reg("StringReg", "ProductionDate", 0x080, 16, "");
  reg("IntReg", "SensorWidth", 0x100, 4, "");
  reg("IntReg", "SensorHeight", 0x104, 4, "");
  // Limits and increments are only described to the host. The register write path stores whatever
  // value arrives, and FillFrame clamps the width and height when it draws.
  reg("Integer", "Width", 0x108, 4, "<Min>16</Min><Max>320</Max><Inc>4</Inc>");
  reg("Integer", "Height", 0x10C, 4, "<Min>16</Min><Max>240</Max><Inc>2</Inc>");
  reg("Integer", "OffsetX", 0x110, 4, "<Inc>4</Inc>");
  reg("Integer", "OffsetY", 0x114, 4, "<Inc>2</Inc>");
  reg("Integer", "ExposureTime", 0x118, 4, "<Min>10</Min><Max>1000000</Max><Inc>1</Inc>");
  // The length has to match the width the constructor stores: a gain of 100 is the two bytes 00 64
  // at this address, and a four-byte read would take in the bytes behind it.
  reg("Integer", "Gain", 0x11C, 2, "<Min>100</Min><Max>1600</Max>");
  reg("Enumeration", "PixelFormat", 0x120, 4,
      "<EnumEntry Name=\"Mono8\"><Value>0x01080001</Value></EnumEntry>"
      "<EnumEntry Name=\"Mono16\"><Value>0x01100007</Value></EnumEntry>");
  reg("Enumeration", "SensorType", 0x124, 4, "<EnumEntry Name=\"GlobalShutterCMOS\"><Value>0</Value></EnumEntry>");
  reg("Enumeration", "Binning", 0x128, 4,
      "<EnumEntry Name=\"1\"><Value>1</Value></EnumEntry><EnumEntry Name=\"2\"><Value>2</Value></EnumEntry>");
  reg("Integer", "BlackLevel", 0x12C, 2, "<Max>255</Max>");
  reg("Boolean", "TriggerMode", 0x130, 4, "<OnValue>1</OnValue><OffValue>0</OffValue>");
  reg("Boolean", "SoftwareTriggerAlwaysEnable", 0x134, 4, "<OnValue>1</OnValue><OffValue>0</OffValue>");
  reg("Command", "SoftwareTrigger", 0x138, 4, "<CommandValue>1</CommandValue>");
  reg("IntReg", "BurstCounter", 0x13C, 2, "");
  reg("IntReg", "SensorTemperature", 0x140, 2, "<Sign>Signed</Sign>");
  reg("Integer", "TECTarget", 0x144, 4, "<Min>-500</Min><Max>300</Max>");
  reg("Boolean", "TECEnable", 0x148, 4, "<OnValue>1</OnValue><OffValue>0</OffValue>");
  reg("Integer", "Fan", 0x14C, 2, "<Max>3</Max>");
  reg("Command", "ROIEnable", 0x150, 4, "<CommandValue>1</CommandValue>");
  reg("Command", "Flush", 0x154, 4, "<CommandValue>1</CommandValue>");
  reg("Command", "DeviceReset", 0x158, 4, "<CommandValue>1</CommandValue>");
  // The only entry carries the value the constructor stores at 0x15C; any other stored value would
  // match no entry.
  reg("Enumeration", "DeviceTapGeometry", 0x15C, 4,
      "<EnumEntry Name=\"Geometry_1X2_1Y\"><Value>0x01020304</Value></EnumEntry>");
  reg("Enumeration", "ClConfiguration", 0x160, 4, "<EnumEntry Name=\"Base\"><Value>2</Value></EnumEntry>");
  reg("IntReg", "AcquisitionFrameRate", 0x164, 4, "");
  reg("IntReg", "MaxFrameRate", 0x168, 4, "");
  reg("IntReg", "MinFrameRate", 0x16C, 4, "");
  x += "</RegisterDescription>\n";
  return x;
}

// Clears the whole field, then copies at most field - 1 bytes, so the text always ends in a zero.
// A 12-character text in a 16-byte field leaves four zeros; 20 characters would be cut to 15. The
// field must lie inside the space.
void PutText(std::vector<std::uint8_t>& space, std::uint32_t address, const std::string& text, std::size_t field) {
  std::memset(&space[address], 0, field);
  std::memcpy(&space[address], text.data(), std::min(text.size(), field - 1));
}

// One open file of a board.
class SimFile final : public pcie::PciFile {
 public:
  SimFile(std::shared_ptr<SimPciBoard> board, bool stream) : board_(std::move(board)), stream_(stream) {}
  // The offset matters only to the register file; a stream read takes the next frame whatever
  // offset is passed.
  HRESULT Read(void* buffer, std::uint32_t size, std::uint64_t offset) override {
    if (!stream_) return board_->RegisterRead(buffer, size, offset);
    if (cancelled_) return HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED);
    // The flag goes by address so that a read already asleep on the board sees a later Cancel.
    return board_->StreamRead(buffer, size, &cancelled_);
  }
  HRESULT Write(const void* data, std::uint32_t size, std::uint64_t offset) override {
    if (stream_) return HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION);
    return board_->RegisterWrite(data, size, offset);
  }
  HRESULT Control(std::uint32_t code, void* out, std::uint32_t outSize) override {
    if (!stream_ && code == pcie::kCtlDriverInfo) {
      static constexpr char kInfo[] = "simdma 1.0";
      // The count includes the terminating zero, 11 bytes in all. A smaller buffer gets a cut text
      // without a terminator, and a null one still gets the count.
      const std::uint32_t n = std::min<std::uint32_t>(outSize, sizeof kInfo);
      if (out) std::memcpy(out, kInfo, n);
      return static_cast<HRESULT>(n);
    }
    if (stream_ && code == pcie::kCtlFlush) return board_->StreamFlush();
    return HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION);
  }
  void Cancel() override {
    // The flag is set before the wake-up, so a woken read finds it. It is not reset: further
    // stream reads on this file are aborted, while another file open on the same board merely
    // wakes and goes on waiting.
    cancelled_ = true;
    board_->StreamCancel();
  }

 private:
  // Shared ownership keeps the board alive while a file is open, even after the driver object is
  // gone.
  std::shared_ptr<SimPciBoard> board_;
  const bool stream_;
  // Atomic because Cancel sets it without holding the board's lock.
  std::atomic<bool> cancelled_{false};
};

}  // namespace

// Takes "key=value" or bare "key" texts in order, so a repeated key keeps its last value. Unknown
// keys, and "xml" with a value not listed, are reported if an error list was given and otherwise
// ignored.
SimPciOptions ParseSimPciOptions(const std::vector<std::string>& options, std::vector<std::string>* errors) {
  SimPciOptions o;
  for (const std::string& opt : options) {
    const std::size_t eq = opt.find('=');
    const std::string key = opt.substr(0, eq), value = eq == std::string::npos ? "" : opt.substr(eq + 1);
    // A missing or non-numeric value becomes 0, which turns the frame-count faults off and, for
    // "fps", removes the frame period.
    const unsigned number = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    // At most 1000, because the board's clock counts whole milliseconds and a shorter period could
    // not be told apart.
    if (key == "fps") o.fps = std::min(number, 1000u);
    else if (key == "gone") o.goneAfter = number;
    else if (key == "throw") o.throwAfter = number;
    else if (key == "stall") o.stallAfter = number;
    else if (key == "timeout") o.readTimeoutMs = std::clamp(number, 10u, 60000u);
    else if (key == "absent") o.absent = true;
    else if (key == "wrongack") o.wrongAckId = true;
    else if (key == "badstatus") o.badStatus = true;
    else if (key == "short") o.shortAnswer = true;
    else if (key == "nostream") o.noStream = true;
    else if (key == "overlong") o.overlong = true;
    else if (key == "sameid") o.sameId = true;
    else if (key == "xml" && value == "zero") o.xmlSize = 1;
    else if (key == "xml" && value == "huge") o.xmlSize = 2;
    else if (key == "xml" && value == "plain") o.notZip = true;
    else if (errors) errors->push_back("pcie: unknown option \"" + opt + "\"");
  }
  return o;
}

// ---- the driver ------------------------------------------------------------------------------------

SimPciDriver::SimPciDriver(unsigned boards, const SimPciOptions& options, platform::Clock* clock) {
  platform::Clock& time = clock ? *clock : RealTime();
  // The position in the list becomes the board's index, from which its path and serial number are
  // made.
  for (unsigned i = 0; i < boards; ++i) boards_.push_back(std::make_shared<SimPciBoard>(i, options, time));
}

SimPciDriver::~SimPciDriver() = default;

std::vector<std::u16string> SimPciDriver::Boards() {
  std::vector<std::u16string> out;
  for (const auto& b : boards_) out.push_back(b->Path());
  return out;
}

std::unique_ptr<pcie::PciFile> SimPciDriver::Open(const std::u16string& path, HRESULT* error) {
  for (const auto& b : boards_) {
    const std::u16string base = b->Path();
    // A prefix test is enough: the index is followed by a fixed tail in the path, so no board's
    // path is the start of a different one. Boards that share a path through "sameid" all open as
    // the first.
    if (path.compare(0, base.size(), base) != 0) continue;
    const std::u16string file = path.substr(base.size());
    if (file == pcie::kRegisterFile) return std::make_unique<SimFile>(b, false);
    // A board that refuses its stream file falls through, and the caller ends up with the
    // file-not-found error.
    if (file == pcie::kStreamFile && b->StreamOpenable()) return std::make_unique<SimFile>(b, true);
  }
  if (error) *error = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

// ---- the board -------------------------------------------------------------------------------------

SimPciBoard::SimPciBoard(unsigned index, const SimPciOptions& options, platform::Clock& clock)
    : index_(index), clock_(clock), options_(options), space_(kSpaceSize, 0) {
  PutText(space_, 0x000, "SimGrabberCam", 32);
  PutText(space_, 0x020, "SimGrabberCam", 32);
  PutText(space_, 0x040, "010203040506", 16);
  PutText(space_, 0x050, "HW1", 16);
  // The serial number follows the index even with "sameid", so boards with equal paths can still
  // be told apart by it.
  PutText(space_, 0x060, Serial(), 16);
  PutText(space_, 0x070, "", 16);
  PutText(space_, 0x080, "20260101", 16);
  PutBE(&space_[0x100], kSensorW, 4);
  PutBE(&space_[0x104], kSensorH, 4);
  PutBE(&space_[kWidth], kSensorW, 4);
  PutBE(&space_[kHeight], kSensorH, 4);
  PutBE(&space_[kExposure], 2000, 4);
  PutBE(&space_[kGain], 100, 2);
  PutBE(&space_[kPixelFormat], kMono8, 4);
  PutBE(&space_[kBinning], 1, 4);
  PutBE(&space_[kTemperature], 235, 2);
  PutBE(&space_[0x15C], 0x01020304, 4);
  PutBE(&space_[0x160], 2, 4);
  PutBE(&space_[0x164], 30, 4);
  PutBE(&space_[0x168], 200, 4);
  PutBE(&space_[0x16C], 1, 4);
  const std::string xml = Description();
  // Made once and shared by all boards of the process.
  static const platform::ZipModule zip("Simulating a board's packed description");
  const std::string image = options.notZip ? xml : ZipOf(zip.Calls(), "SimGrabberCam.xml", xml);
  std::memcpy(&space_[kXmlAt], image.data(), std::min<std::size_t>(image.size(), kSpaceSize - kXmlAt));
  std::uint64_t size = image.size();
  // Only the size announced in the manifest is falsified; the description's bytes stay in place.
  // The large value, 0x100000, exceeds the whole space of 0x40000, so a host that follows it runs
  // into invalid-address answers.
  if (options.xmlSize == 1) size = 0;
  if (options.xmlSize == 2) size = 0x100000;
  // The host finds the description in two hops: this register points to the manifest, whose entry
  // gives address and size.
  PutBE(&space_[0x1D0], kManifest, 8);
  PutBE(&space_[kManifest], 1, 8);  // one entry
  // The count takes 8 bytes and the address lies 8 bytes into the entry, so it lands at 0x1010 and
  // the size at 0x1018.
  PutBE(&space_[kManifest + 8 + 8], kXmlAt, 8);
  PutBE(&space_[kManifest + 8 + 16], size, 8);
}

std::u16string SimPciBoard::Path() const {
  char path[160];
  std::snprintf(path, sizeof path,
                "\\\\?\\pci#ven_10ee&dev_9038&subsys_00071172&rev_00#4&%08x&0&00%02u#{a8af2540-e35c-458a-b92c-"
                "7236b55ec8d9}",
                0x1a2b3c00u, options_.sameId ? 0u : index_);
  return platform::Utf8ToUtf16(path);
}

std::string SimPciBoard::Serial() const {
  char sn[16];
  // Counted from one: index 0 gives PX0001.
  std::snprintf(sn, sizeof sn, "PX%04u", index_ + 1);
  return sn;
}

// Moves in steps of one million, since the clock underneath counts milliseconds.
std::int64_t SimPciBoard::NowNs() const { return static_cast<std::int64_t>(clock_.TickCount64()) * 1000000; }

// Must be called with lock_ held. A sleeping read compares the counter under the same lock, so it
// can neither miss a change nor take a spurious wake-up for one.
void SimPciBoard::Wake() {
  ++wakes_;
  cv_.notify_all();
}

bool SimPciBoard::StreamOpenable() const {
  std::lock_guard<std::mutex> g(lock_);
  return !options_.noStream && !gone_;
}

// Takes no lock, for callers that already hold it, such as FillFrame during a stream read. Reg32
// is the locking form; calling it from there would lock the same mutex twice.
std::uint32_t SimPciBoard::Get32(std::uint32_t address) const {
  return static_cast<std::uint32_t>(GetBE(&space_[address], 4));
}

std::uint32_t SimPciBoard::Reg32(std::uint32_t address) const {
  std::lock_guard<std::mutex> g(lock_);
  return Get32(address);
}

std::uint16_t SimPciBoard::Reg16(std::uint32_t address) const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<std::uint16_t>(GetBE(&space_[address], 2));
}

void SimPciBoard::SetReg16(std::uint32_t address, std::uint16_t value) {
  std::lock_guard<std::mutex> g(lock_);
  PutBE(&space_[address], value, 2);
}

void SimPciBoard::SetAbsent(bool absent) {
  std::lock_guard<std::mutex> g(lock_);
  // Needs no wake-up, as only Execute looks at this option and streaming does not depend on it.
  options_.absent = absent;
}

void SimPciBoard::SetOptions(const SimPciOptions& options) {
  std::lock_guard<std::mutex> g(lock_);
  // Later frames follow the new options, but the manifest and description were built in the
  // constructor and stay as they were.
  options_ = options;
  // Lets a sleeping read work out its next frame anew. Its deadline was fixed on entry and keeps
  // the old timeout.
  Wake();
}

std::vector<std::uint8_t> SimPciBoard::Commands() const {
  std::lock_guard<std::mutex> g(lock_);
  return commands_;
}

std::array<std::uint8_t, 12> SimPciBoard::ModeBody() const {
  std::lock_guard<std::mutex> g(lock_);
  return mode_;
}

std::uint64_t SimPciBoard::Delivered() const {
  std::lock_guard<std::mutex> g(lock_);
  return delivered_;
}

std::uint64_t SimPciBoard::Overruns() const {
  std::lock_guard<std::mutex> g(lock_);
  return overruns_;
}

std::uint64_t SimPciBoard::TimeOuts() const {
  std::lock_guard<std::mutex> g(lock_);
  return timeOuts_;
}

std::uint64_t SimPciBoard::Flushes() const {
  std::lock_guard<std::mutex> g(lock_);
  return flushes_;
}

std::uint64_t SimPciBoard::Reads() const {
  std::lock_guard<std::mutex> g(lock_);
  return reads_;
}

bool SimPciBoard::Streaming() const {
  std::lock_guard<std::mutex> g(lock_);
  return streaming_;
}

HRESULT SimPciBoard::RegisterRead(void* buffer, std::uint32_t size, std::uint64_t offset) {
  std::lock_guard<std::mutex> g(lock_);
  if (gone_) return HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (offset == pcie::kReadAck || offset == pcie::kWriteAck) {
    if (size < 4) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    // The word stays until the next command of its kind replaces it, so a host has to compare the
    // id in its low half with the one it sent.
    PutBE(out, offset == pcie::kReadAck ? readAck_ : writeAck_, 4);
    return 4;
  }
  if (offset == pcie::kResponseWindow) {
    // A read starts at the beginning of the answer and does not use it up. Asking for more than
    // the answer holds returns the shorter length.
    const std::uint32_t n = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(response_.size()));
    std::memcpy(out, response_.data(), n);
    return static_cast<HRESULT>(n);
  }
  // Any other offset reads as zeros and counts as a full read.
  std::memset(out, 0, size);
  return static_cast<HRESULT>(size);
}

HRESULT SimPciBoard::RegisterWrite(const void* data, std::uint32_t size, std::uint64_t offset) {
  if (offset != pcie::kCommandWindow || size > 0x10000) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(lock_);
  if (gone_) return HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
  // Runs the command before returning, so its acknowledgement is ready when the write completes.
  // The write reports success even if the frame is dropped.
  Execute(static_cast<const std::uint8_t*>(data), size);
  return static_cast<HRESULT>(size);
}

// Expects lock_ to be held. Tells two kinds of frame apart by their first bytes: grabber commands,
// which act on streaming, and camera register commands, which are checked by checksum and
// acknowledged.
void SimPciBoard::Execute(const std::uint8_t* f, std::uint32_t size) {
  if (size >= 28 && f[0] == 0x05 && f[1] == 0x05 && f[10] == 0xA0) {
    const std::uint8_t op = f[11];
    // Operation 0 carries settings, not an action: its 12 bytes are kept for ModeBody and it does
    // not enter the command list.
    if (op == 0) {
      std::memcpy(mode_.data(), f + 16, 12);
      return;
    }
    commands_.push_back(op);
    if (op == pcie::kCmdStreamStart) {
      streaming_ = true;
      // Each start counts from frame 0 and takes the present as time zero, so the first frame is
      // due at once and the frame-count faults are measured afresh.
      next_ = 0;
      startNs_ = NowNs();
    } else if (op == pcie::kCmdStreamStop) {
      streaming_ = false;
    }
    // A read asleep until its deadline must learn that streaming has started or stopped.
    Wake();
    return;
  }
  // An absent camera leaves the acknowledge words unchanged, so the host sees no answer; grabber
  // commands, handled above, still work.
  if (size < 24 || f[0] != 0x01 || f[1] != 0x00 || options_.absent) return;
  // A frame whose checksums do not hold is dropped unanswered, as the wire would.
  if (GetBE(f + 2, 2) != pcie::GenCpChecksum(f + 8, 8) || GetBE(f + 4, 2) != pcie::GenCpChecksum(f + 8, size - 8)) return;
  const auto command = static_cast<std::uint16_t>(GetBE(f + 10, 2));
  const auto scd = static_cast<std::uint32_t>(GetBE(f + 12, 2));
  const auto id = static_cast<std::uint16_t>(GetBE(f + 14, 2));
  const std::uint64_t address = GetBE(f + 16, 8);
  // Command id 7 is acknowledged as 0xAAAA0007, or as 0xAAAA0008 with "wrongack". The cast keeps
  // an id of 0xFFFF plus one from spilling into the upper half.
  const std::uint32_t ack = (0xAAAAu << 16) | static_cast<std::uint16_t>(options_.wrongAckId ? id + 1 : id);
  if (command == 0x0800 && size >= 28) {
    ++reads_;
    const auto length = static_cast<std::uint32_t>(GetBE(f + 26, 2));
    const bool inRange = address + length <= space_.size();
    std::uint16_t status = inRange ? 0 : kStatusInvalidAddress;
    if (options_.badStatus) status = kStatusError;
    // A 16-byte header, followed by data only on success: a good 4-byte read makes 20 bytes, a
    // failed one 16.
    response_.assign(16 + (status == 0 ? length : 0), 0);
    response_[0] = 0x01;
    PutBE(&response_[8], status, 2);
    PutBE(&response_[10], 0x0801, 2);
    PutBE(&response_[12], status == 0 ? length : 0, 2);
    PutBE(&response_[14], id, 2);
    if (status == 0) std::memcpy(&response_[16], &space_[address], length);
    // Cuts the data but not the length in the header: a 4-byte read shrinks from 20 bytes to 16
    // and still announces 4.
    if (options_.shortAnswer && response_.size() > 16) response_.resize(response_.size() - 4);
    // Failed reads are acknowledged too; the host learns of the failure from the status in the
    // response.
    readAck_ = ack;
  } else if (command == 0x0802 && scd >= 8 && size >= 24 + (scd - 8)) {
    // The length field counts the 8 address bytes as well, so 12 means 4 bytes of data.
    const std::uint32_t n = scd - 8;
    // A write beyond the space changes nothing, yet is acknowledged like any other.
    if (address + n <= space_.size()) std::memcpy(&space_[address], f + 24, n);
    writeAck_ = ack;
  }
}

// Draws a diagonal ramp that moves by one with each frame, so a test can work out every pixel from
// its position and the frame number. The caller holds lock_.
void SimPciBoard::FillFrame(std::uint8_t* out, std::uint32_t size, std::uint64_t frame, std::uint32_t* bytes) const {
  const std::uint32_t w = std::min(Get32(kWidth), kSensorW), h = std::min(Get32(kHeight), kSensorH);
  const std::uint32_t ox = Get32(kOffsetX), oy = Get32(kOffsetY);
  const std::uint32_t bpp = Get32(kPixelFormat) == kMono16 ? 2 : 1;
  const std::uint64_t need = static_cast<std::uint64_t>(w) * h * bpp;
  // A buffer smaller than the image gets the part that fits, and that count is reported.
  const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(need, size));
  // With a width of zero the byte count is zero as well, so the division by w below is never
  // reached.
  for (std::uint32_t i = 0; i < n / bpp; ++i) {
    // Adding the offsets gives a window the same values the full image has there. With width 100
    // and no offsets, pixel 205 is x 5, y 2; in frame 3 its value is 10, or 160 in Mono16.
    const std::uint32_t x = i % w + ox, y = i / w + oy;
    const auto v = static_cast<std::uint32_t>(x + y + frame);
    if (bpp == 1) {
      out[i] = static_cast<std::uint8_t>(v);
    } else {
      const auto s = static_cast<std::uint16_t>((v * 16) & 0xFFFF);
      // Samples are stored in the host's byte order, unlike the big-endian registers.
      std::memcpy(out + 2 * i, &s, 2);
    }
  }
  *bytes = n;
}

// Loops over the board's state until there is a frame, an error or a timeout; after every sleep
// all conditions are tested again, because lock_ was released meanwhile.
HRESULT SimPciBoard::StreamRead(void* buffer, std::uint32_t size, const std::atomic<bool>* cancelled) {
  std::unique_lock<std::mutex> g(lock_);
  const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(options_.readTimeoutMs) * 1000000;
  for (;;) {
    if (*cancelled) return HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED);
    if (gone_) return HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
    if (options_.throwAfter && next_ >= options_.throwAfter) throw std::runtime_error("simulated driver fault");
    std::int64_t wakeAt = deadline;
    if (streaming_) {
      // With a limit of 5, frames 0 to 4 are delivered and the next read finds the board gone. The
      // loop's top then returns the error, as will every later access.
      if (options_.goneAfter && next_ >= options_.goneAfter) {
        gone_ = true;
        streaming_ = false;
        continue;
      }
      // A stalled board remains connected and streaming, but its reads run into the timeout.
      const bool stalled = options_.stallAfter && next_ >= options_.stallAfter;
      if (!stalled) {
        const std::int64_t period = options_.fps ? 1000000000ll / options_.fps : 0;
        // Due times are counted from the start, not from the last read, so a slow reader does not
        // shift the schedule.
        const std::int64_t due = startNs_ + static_cast<std::int64_t>(next_) * period;
        const std::int64_t now = NowNs();
        if (now >= due) {
          // Frames that came in meanwhile wait in the ring; beyond its slots they are lost.
          const std::uint64_t late = period ? static_cast<std::uint64_t>((now - due) / period) : 0;
          if (late >= options_.ringSlots) {
            // At 100 fps with 4 slots, a read for frame 5 that comes 127 ms after the start is 7
            // periods late. Frames 5 to 8 are lost, and the ring holds 9 to 12.
            std::uint64_t lost = late - options_.ringSlots + 1;
            // Frames after the board's last one never existed and cannot be lost.
            for (const unsigned last : {options_.goneAfter, options_.stallAfter})
              if (last && next_ + lost > last) lost = last - std::min<std::uint64_t>(next_, last);
            // After the limit above: if the board's last frame count is 8 and frame 5 is next, a
            // loss of 4 is cut to 3.
            overruns_ += lost;
            next_ += lost;
            // The loss used up the board's last frames, so the loop starts over to report it gone
            // or stalled instead of drawing a frame that never existed.
            if ((options_.goneAfter && next_ >= options_.goneAfter) ||
                (options_.stallAfter && next_ >= options_.stallAfter))
              continue;
          }
          std::uint32_t bytes = 0;
          FillFrame(static_cast<std::uint8_t*>(buffer), size, next_, &bytes);
          ++next_;
          ++delivered_;
          // "overlong" claims 16 bytes more than the buffer holds, though nothing is written past
          // its end.
          return static_cast<HRESULT>(options_.overlong ? size + 16 : bytes);
        }
        wakeAt = std::min(deadline, due);
      }
    }
    const std::int64_t now = NowNs();
    // Tested after the frame check, so a frame due exactly at the deadline is still delivered.
    if (now >= deadline) {
      ++timeOuts_;
      return HRESULT_FROM_WIN32(ERROR_SEM_TIMEOUT);
    }
    // Whole milliseconds of the board's clock, rounded up so the wait ends at or after wakeAt.
    const auto ms = static_cast<std::uint32_t>(std::min<std::int64_t>((wakeAt - now + 999999) / 1000000, 0xFFFFFFFEll));
    // Taken while the lock is held, so any later Wake makes the counter differ and ends the wait
    // early.
    const std::uint64_t seen = wakes_;
    clock_.WaitFor(g, cv_, ms, [&] { return wakes_ != seen; });
  }
}

void SimPciBoard::StreamCancel() {
  // Taking the lock keeps the wake-up from falling between a reader's test of its flag and its
  // sleep.
  std::lock_guard<std::mutex> g(lock_);
  Wake();
}

HRESULT SimPciBoard::StreamFlush() {
  std::lock_guard<std::mutex> g(lock_);
  ++flushes_;
  // Without a frame rate a frame is made only when it is read, so nothing can be waiting.
  if (streaming_ && options_.fps) {
    // What waits in the ring is dropped: the next frame is the one due next.
    const std::int64_t period = 1000000000ll / options_.fps;
    const std::int64_t now = NowNs();
    // At 100 fps and 47 ms after the start, frames 0 to 4 have come in, so the next one is 5.
    const std::uint64_t due = static_cast<std::uint64_t>((now - startNs_) / period) + 1;
    // Only moves forward, so a frame already delivered is not repeated. Frames dropped here are
    // not counted as overruns.
    if (due > next_) next_ = due;
  }
  return S_OK;
}

}  // namespace vondra::sim
