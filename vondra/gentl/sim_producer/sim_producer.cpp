// A GenTL producer with simulated cameras, built as a real .cti shared library: the
// library loads it like any producer (dlopen, the 29 entry points). One system with
// interfaces of chosen transport types; each interface lists devices that a test may
// change at run time; each device has a register map with its description (plain, zipped
// or as a file), identity and the features the library uses, and one data stream that
// fills the announced buffers with a moving ramp.
//
// Beside the standard entry points it exports SimGenTLControl (knobs) and SimGenTLQuery
// (what the producer saw), for tests.
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "gentl/gentl_abi.h"
#include "gentl/sim_producer/sim_gentl_setting.h"
#include "gentl/sim_producer/zip_image.h"

using namespace gentl;

// C linkage keeps the exported names unmangled, so a loader can find them by name with dlsym, and
// default visibility exports them even in a build that hides symbols.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ---- register map of every simulated camera ----
constexpr std::uint64_t kRegCls = 0x000, kRegModel = 0x020, kRegFpga = 0x040, kRegHardware = 0x050,
                        kRegDeviceId = 0x060, kRegUserId = 0x070, kRegDate = 0x080;
// Order matters here: GCWritePort accepts writes from kRegWidth upwards, so a register that must
// stay read-only needs an address below 0x108. The two acquisition counters at 0x180 and 0x184 are
// absent from the description; a test reads them with a query such as "reg32.DEV0.180".
constexpr std::uint64_t kRegSensorWidth = 0x100, kRegSensorHeight = 0x104, kRegWidth = 0x108, kRegHeight = 0x10C,
                        kRegOffsetX = 0x110, kRegOffsetY = 0x114, kRegExposure = 0x118, kRegGain = 0x11C,
                        kRegPixelFormat = 0x120, kRegSensorType = 0x124, kRegAcqStart = 0x128, kRegAcqStop = 0x12C,
                        kRegSoftTrigger = 0x130, kRegTriggerMode = 0x138, kRegTemperature = 0x13C,
                        kRegBinning = 0x140, kRegFrameRate = 0x144, kRegAcqStartCount = 0x180, kRegAcqStopCount = 0x184;
// The plain description has 0x30000 bytes (196608) before the zipped one begins, and the zipped
// one 0x40000 bytes before the map ends. MakeDevice copies both whole, so a longer description has
// to keep within these gaps.
constexpr std::uint64_t kRegXml = 0x10000, kRegZip = 0x40000, kMapSize = 0x80000;
// These must equal the PixelFormat entries of the description: a client writes an entry's value to
// 0x120, and Fill compares that register with kMono16 to choose the pixel size.
constexpr std::uint32_t kMono8 = 0x01080001, kMono16 = 0x01100007;
// The description repeats these as the literal maxima of Width and Height, and Fill clamps to
// them, so a change has to be made in both places.
constexpr std::uint32_t kSensorW = 320, kSensorH = 240;

std::string Description(const std::string& model) {
  (void)model;
  // The addresses are text copies of the constants above, so moving a register means editing both.
  // The features vary in form on purpose of coverage by a parser: Width goes through pValue to
  // WidthReg, OffsetX is a register itself, Gain is two bytes long, SensorTemperature is signed
  // and big-endian, and IOInc is a plain value with no register.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="SimCam" VendorName="Sim" StandardNameSpace="None" SchemaMajorVersion="1"
  SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
  ToolTip="simulated camera" ProductGuid="00000000-0000-0000-0000-000000000001"
  VersionGuid="00000000-0000-0000-0000-000000000002" xmlns="http://www.genicam.org/GenApi/Version_1_1">
  <Category Name="Root"><pFeature>DeviceControl</pFeature></Category>
  <Category Name="DeviceControl">
    <StringReg Name="ClsName"><Address>0x000</Address><Length>32</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></StringReg>
    <StringReg Name="DeviceModelName"><Address>0x020</Address><Length>32</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></StringReg>
    <StringReg Name="FPGAVersion"><Address>0x040</Address><Length>16</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></StringReg>
    <StringReg Name="HardwareVersion"><Address>0x050</Address><Length>16</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></StringReg>
    <StringReg Name="DeviceID"><Address>0x060</Address><Length>16</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></StringReg>
    <StringReg Name="DeviceUserID"><Address>0x070</Address><Length>16</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>
    <StringReg Name="ProductionDate"><Address>0x080</Address><Length>16</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></StringReg>
  </Category>
  <Category Name="ImageFormat">
    <IntReg Name="SensorWidth"><Address>0x100</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
    <IntReg Name="SensorHeight"><Address>0x104</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>
    <Integer Name="Width"><pValue>WidthReg</pValue><Min>16</Min><Max>320</Max><Inc>4</Inc></Integer>
    <IntReg Name="WidthReg"><Address>0x108</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <Integer Name="Height"><pValue>HeightReg</pValue><Min>16</Min><Max>240</Max><Inc>2</Inc></Integer>
    <IntReg Name="HeightReg"><Address>0x10C</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <IntReg Name="OffsetX"><Address>0x110</Address><Length>4</Length><Inc>4</Inc><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <IntReg Name="OffsetY"><Address>0x114</Address><Length>4</Length><Inc>2</Inc><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <Enumeration Name="PixelFormat"><Value>0</Value>
      <EnumEntry Name="Mono8"><Value>0x01080001</Value></EnumEntry>
      <EnumEntry Name="Mono16"><Value>0x01100007</Value></EnumEntry>
      <pValue>PixelFormatReg</pValue></Enumeration>
    <IntReg Name="PixelFormatReg"><Address>0x120</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <Enumeration Name="SensorType"><Value>0</Value><Address>0x124</Address>
      <EnumEntry Name="GlobalShutterCMOS"><Value>0</Value></EnumEntry></Enumeration>
    <Enumeration Name="Binning"><Address>0x140</Address>
      <EnumEntry Name="1"><Value>1</Value></EnumEntry><EnumEntry Name="2"><Value>2</Value></EnumEntry></Enumeration>
  </Category>
  <Category Name="AcquisitionControl">
    <Integer Name="ExposureTime"><Address>0x118</Address><Min>10</Min><Max>1000000</Max><Inc>1</Inc></Integer>
    <Integer Name="ExposureTimeDef"><Value>2000</Value></Integer>
    <Integer Name="Gain"><Address>0x11C</Address><Length>2</Length><Min>100</Min><Max>1600</Max></Integer>
    <Integer Name="GainDef"><Value>100</Value></Integer>
    <Command Name="AcquisitionStart"><Address>0x128</Address><CommandValue>1</CommandValue></Command>
    <Command Name="AcquisitionStop"><Address>0x12C</Address><CommandValue>1</CommandValue></Command>
    <Command Name="SoftwareTrigger"><Address>0x130</Address><CommandValue>1</CommandValue></Command>
    <IntReg Name="AcquisitionFrameRate"><Address>0x144</Address><Length>4</Length></IntReg>
    <IntReg Name="MaxFrameRate"><Address>0x148</Address><Length>4</Length></IntReg>
    <IntReg Name="MinFrameRate"><Address>0x14C</Address><Length>4</Length></IntReg>
    <IntReg Name="BurstCounter"><Address>0x150</Address><Length>2</Length></IntReg>
    <Register Name="WhiteBalance"><Address>0x160</Address><Length>12</Length></Register>
    <Register Name="Matrix"><Address>0x170</Address><Length>18</Length></Register>
    <Integer Name="Sharpen"><Address>0x190</Address><Max>100</Max></Integer>
    <Boolean Name="TriggerMode"><Address>0x138</Address><OnValue>1</OnValue><OffValue>0</OffValue></Boolean>
    <IntReg Name="SensorTemperature"><Address>0x13C</Address><Length>2</Length><Endianess>BigEndian</Endianess><Sign>Signed</Sign></IntReg>
    <SwissKnife Name="ExposureMs"><pVariable Name="E">ExposureTime</pVariable><Formula>E/1000</Formula></SwissKnife>
    <Boolean Name="SoftwareTriggerAlwaysEnable"><Address>0x244</Address><OnValue>1</OnValue><OffValue>0</OffValue></Boolean>
    <Boolean Name="LowNoise"><Address>0x240</Address><OnValue>1</OnValue><OffValue>0</OffValue></Boolean>
  </Category>
  <Category Name="DigitalIO">
    <Enumeration Name="IOLine"><Value>0</Value>
      <EnumEntry Name="Line0"><Value>0</Value></EnumEntry><EnumEntry Name="Line1"><Value>1</Value></EnumEntry>
      <EnumEntry Name="Line2"><Value>2</Value></EnumEntry><EnumEntry Name="Line3"><Value>3</Value></EnumEntry></Enumeration>
    <Integer Name="IOInc"><Value>4</Value></Integer>
    <Enumeration Name="TriggerSource"><Address>0x200</Address>
      <EnumEntry Name="Line0"><Value>0</Value></EnumEntry><EnumEntry Name="Line1"><Value>1</Value></EnumEntry>
      <EnumEntry Name="Line2"><Value>2</Value></EnumEntry><EnumEntry Name="Line3"><Value>3</Value></EnumEntry>
      <EnumEntry Name="Software"><Value>4</Value></EnumEntry><EnumEntry Name="None"><Value>5</Value></EnumEntry></Enumeration>
    <IntReg Name="TriggerDelay"><Address>0x210</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <IntReg Name="SoftwareTriggerDelay"><Address>0x220</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <Enumeration Name="InputState"><Address>0x230</Address>
      <EnumEntry Name="Low"><Value>0</Value></EnumEntry><EnumEntry Name="High"><Value>1</Value></EnumEntry></Enumeration>
  </Category>
  <Category Name="MultiROI">
    <Integer Name="HorizontalMultiROINumber"><Address>0x300</Address><Min>1</Min><Max>4</Max></Integer>
    <Integer Name="VerticalMultiROINumber"><Address>0x304</Address><Min>1</Min><Max>4</Max></Integer>
    <Integer Name="MultiROIInc"><Value>8</Value></Integer>
    <IntReg Name="HorizontalMultiROIOffset"><Address>0x310</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <IntReg Name="HorizontalMultiROIWidth"><Address>0x314</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <IntReg Name="VerticalMultiROIOffset"><Address>0x340</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
    <IntReg Name="VerticalMultiROIHeight"><Address>0x344</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
  </Category>
</RegisterDescription>
)";
}

// Written by SimGenTLControl and read by the entry points, both under Producer::lock. A knob acts
// when the code that reads it next runs; devices already built keep what they were built with.
struct Knobs {
  // The position gives the interface its id: the first type belongs to "IF0", the second to "IF1".
  std::vector<std::string> interfaceTypes{"Custom"};
  // Keyed by interface id. An interface without an entry here has no devices.
  std::map<std::string, std::vector<std::string>> devices{{"IF0", {"DEV0"}}};
  // MakeDevice knows "zip", "file" and "web"; another value gives the plain description in the
  // register map.
  std::string url = "local";
  int failOpenInterface = -1;  // index of the TLOpenInterface call that fails
  int failAnnounce = 0;        // the k-th DSAnnounceBuffer call fails (1-based), 0 never
  GC_ERROR eventError = 0;     // EventGetData answers this instead of data
  bool eventThrow = false;     // EventGetData throws (a producer fault that escapes its C interface)
  GC_ERROR writeError = 0;     // GCWritePort answers this
  std::size_t writeShort = 0;  // GCWritePort moves this many bytes fewer
  std::string model = "SimCam";
};

// The knobs at load and after a reset: the cameras a "gentl" entry of VONDRA_SIMULATE asks
// for, or one camera.
Knobs DefaultKnobs() {
  Knobs k;
  const char* env = std::getenv("VONDRA_SIMULATE");
  const vondra::sim::SimGentlSetting s = vondra::sim::ReadSimGentlSetting(env ? env : "");
  // Without a "gentl" entry the member defaults stand: one interface, "IF0", with one device,
  // "DEV0".
  if (s.cameras == 0) return k;
  std::vector<std::string>& devices = k.devices["IF0"];
  devices.clear();
  // Three cameras, for example, become "DEV0", "DEV1" and "DEV2", all on "IF0".
  for (unsigned i = 0; i < s.cameras; ++i) devices.push_back("DEV" + std::to_string(i));
  k.url = s.url;
  return k;
}

// One announced buffer. The address of this struct is the BUFFER_HANDLE, while `data` remains the
// consumer's memory and is not freed here.
struct Buffer {
  void* data;
  std::size_t size;
  void* user;
};

struct Device;

// One open data stream. Its address serves as both the DS_HANDLE and the EVENT_HANDLE. `lock`
// guards the queues, the flags and the frame number. Where both locks are held, as in
// SimGenTLQuery, the producer's is taken first; taking them the other way round could deadlock.
struct Stream {
  Device* device = nullptr;
  std::mutex lock;
  // Shared by the acquisition thread and the callers waiting in EventGetData, which is why signals
  // use notify_all: notify_one could wake the wrong side.
  std::condition_variable cv;
  // Held by pointer so that a Buffer keeps its address when the vector grows; the queues and the
  // consumer's handles refer to that address.
  std::vector<std::unique_ptr<Buffer>> announced;
  // The acquisition thread moves a buffer from input to output, and EventGetData takes it out of
  // output. After that it is not filled again until the consumer queues it again.
  std::deque<Buffer*> input, output;
  bool eventRegistered = false;
  bool running = false;
  // Has to be joined before the Stream is destroyed, since destroying a joinable std::thread
  // terminates the process. StopStream does this.
  std::thread thread;
  // Not reset by DSStartAcquisition, so the ramp goes on where it was when the same stream is
  // stopped and started again.
  std::uint32_t frame = 0;
};

// One simulated camera, owned by Producer::devices. Its address is the PORT_HANDLE. `mapLock`
// guards the register map, and the two open counts are changed under the producer lock.
struct Device {
  std::string id;
  std::string interfaceId;
  std::vector<std::uint8_t> map = std::vector<std::uint8_t>(kMapSize, 0);
  std::string url;
  // Either 0 or 1, because IFOpenDevice refuses a second exclusive open.
  int exclusiveOpens = 0;
  // Open DeviceHandles of either access mode. At 0 the port is refused, and a reset may discard
  // the device.
  int handles = 0;
  std::mutex mapLock;
};

// One successful IFOpenDevice call. Several may point to the same Device, and `access` is kept so
// that DevClose knows whether to give the exclusive place back.
struct DeviceHandle {
  Device* device;
  int access;
};

// The address of an element in Producer::interfaces is the IF_HANDLE, so that vector must not be
// replaced while an interface is open.
struct Interface {
  std::string id, type;
};

// State of the whole library, one object per process. `lock` guards the knobs, counters, lists and
// handle sets; frame filling and event waits run without it so that a slow stream does not block
// the other calls.
struct Producer {
  std::mutex lock;
  Knobs knobs = DefaultKnobs();
  bool initialised = false;
  bool tlOpen = false;
  int interfaceOpens = 0;
  int interfaceCloses = 0;
  int openInterfaceCalls = 0;
  // Counts only while failAnnounce is set, and starts again from 0 when that knob is written.
  int announceCalls = 0;
  std::vector<Interface> interfaces;
  std::map<std::string, std::unique_ptr<Device>> devices;  // by device id
  std::set<void*> handles;                                  // every live handle, to refuse stale ones
  std::set<Interface*> openInterfaces;
  std::set<Stream*> streams;
  // Empty until the first device with the "file" URL is built. The file is written once and shared
  // by later devices.
  std::string xmlFile;
};

// Stays null until P() first runs, so unloading a library that was never called has nothing to
// free.
Producer* g_producer = nullptr;

// Creates the state on first use; initialisation of a function-local static is thread-safe in C++.
// The static keeps its own copy of the pointer, so P() must not be called once FreeProducer has
// deleted the object.
Producer& P() {
  static Producer* p = g_producer = new Producer;
  return *p;
}

// At unload the state goes with the library, unless a stream still runs on it (a consumer
// that never stopped): then it stays for the rest of the process.
__attribute__((destructor)) void FreeProducer() {
  if (!g_producer) return;
  {
    // The inner scope releases the mutex before the delete below, because the mutex is a member of
    // the object being deleted.
    std::lock_guard<std::mutex> g(g_producer->lock);
    if (!g_producer->streams.empty()) return;
  }
  delete g_producer;
  g_producer = nullptr;
}

// Only the address is used: it is the TL_HANDLE of the single system.
int g_tlToken = 0;

// Clears the field first, so "HW1" in 16 bytes is followed by 13 zeros. A text as long as the
// field or longer is cut and has no terminator, so a reader must go by the register's length.
void PutText(Device& d, std::uint64_t address, const std::string& text, std::size_t length) {
  std::memset(&d.map[address], 0, length);
  std::memcpy(&d.map[address], text.data(), std::min(text.size(), length));
}
// Copies in the host's byte order, which matches the description's LittleEndian registers on a
// little-endian host. Once a device can be reached through its port, callers of this and Get32
// hold mapLock.
void Put32(Device& d, std::uint64_t address, std::uint32_t v) { std::memcpy(&d.map[address], &v, 4); }
std::uint32_t Get32(const Device& d, std::uint64_t address) {
  std::uint32_t v;
  std::memcpy(&v, &d.map[address], 4);
  return v;
}

using vondra::sim::ZipOf;

char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }
// Upper-case hexadecimal without a prefix, as the "local:" URLs carry it: 0x40000 becomes "40000".
// Testing after the body makes 0 come out as "0" and not as an empty text.
std::string Hex(std::uint64_t v) {
  std::string s;
  do {
    s.insert(s.begin(), HexDigit(static_cast<unsigned>(v & 15)));
    v >>= 4;
  } while (v);
  return s;
}

// A fresh device with its registers and description.
std::unique_ptr<Device> MakeDevice(Producer& p, const std::string& id, const std::string& iface) {
  auto d = std::make_unique<Device>();
  d->id = id;
  d->interfaceId = iface;
  PutText(*d, kRegCls, p.knobs.model, 32);
  PutText(*d, kRegModel, p.knobs.model, 32);
  PutText(*d, kRegFpga, "010203040506", 16);
  PutText(*d, kRegHardware, "HW1", 16);
  // The register holds at most 16 bytes of the id, while the producer looks devices up by the full
  // text. Keep ids within 16 characters so that both agree.
  PutText(*d, kRegDeviceId, id, 16);
  PutText(*d, kRegUserId, "", 16);
  PutText(*d, kRegDate, "20260101", 16);
  Put32(*d, kRegSensorWidth, kSensorW);
  Put32(*d, kRegSensorHeight, kSensorH);
  Put32(*d, kRegWidth, kSensorW);
  Put32(*d, kRegHeight, kSensorH);
  Put32(*d, kRegExposure, 2000);
  // The description gives Gain two bytes but four are stored. On a little-endian host the low two
  // come first, so a two-byte read still gives 100.
  Put32(*d, kRegGain, 100);
  Put32(*d, kRegPixelFormat, kMono8);
  Put32(*d, kRegBinning, 1);
  Put32(*d, kRegFrameRate, 30);
  Put32(*d, kRegFrameRate + 4, 200);  // maximum
  Put32(*d, kRegFrameRate + 8, 1);    // minimum
  Put32(*d, 0x230 + 4, 1);  // InputState: line 1 high
  d->map[kRegTemperature] = 0x00;  // 23.5 degrees in tenths, big-endian
  // Written byte by byte because this register is big-endian whatever the host: 0x00 and 0xEB read
  // as 235.
  d->map[kRegTemperature + 1] = 235;
  const std::string xml = Description(p.knobs.model);
  // The plain text is placed in the map for every URL kind; the kind only decides where the URL
  // points.
  std::memcpy(&d->map[kRegXml], xml.data(), xml.size());
  if (p.knobs.url == "zip") {
    const std::string image = ZipOf(DirectZipCalls(), "SimCam.xml", xml);
    std::memcpy(&d->map[kRegZip], image.data(), image.size());
    // The form is name, address and length, the numbers in hexadecimal. The length is that of the
    // archive, not of the text inside it.
    d->url = "local:SimCam.zip;" + Hex(kRegZip) + ";" + Hex(image.size());
  } else if (p.knobs.url == "file") {
    if (p.xmlFile.empty()) {
      // The process id keeps two processes that use the producer at once from writing the same
      // file.
      p.xmlFile = (std::filesystem::temp_directory_path() / ("sim gentl " + std::to_string(::getpid()) + ".xml")).string();
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before its URL can be handed out.
      std::ofstream(p.xmlFile, std::ios::binary) << xml;
    }
    std::string path = p.xmlFile;
    std::string encoded;
    // The file name contains spaces, so "sim gentl 77.xml" appears in the URL as
    // "sim%20gentl%2077.xml" and a consumer has to decode it. Spaces are the one character
    // encoded.
    for (char c : path) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    d->url = "file://" + encoded + "?SchemaVersion=1.1.0";
  } else if (p.knobs.url == "web") {
    // The .invalid top-level domain is reserved and does not resolve, so a consumer can tell the
    // scheme but cannot fetch the description.
    d->url = "http://example.invalid/SimCam.xml";
  } else {
    d->url = "local:SimCam.xml;" + Hex(kRegXml) + ";" + Hex(xml.size());
  }
  return d;
}

// The device stays owned by the map. The caller holds the producer lock, without which a reset
// could erase the entry.
Device* FindDevice(Producer& p, const std::string& id) {
  const auto it = p.devices.find(id);
  return it == p.devices.end() ? nullptr : it->second.get();
}

// Looks the pointer up without dereferencing it, so a handle that was already closed can be
// tested. The caller holds the producer lock.
bool Live(Producer& p, void* h) { return h && p.handles.count(h) != 0; }

// Pixels of one frame: a ramp that moves by one step per frame.
void Fill(Device& d, Buffer& b, std::uint32_t frame) {
  std::uint32_t w, h, fmt;
  {
    // Size and format are read together under the lock and the pixels are written without it. A
    // register write during the filling takes effect from the next frame.
    std::lock_guard<std::mutex> g(d.mapLock);
    // The port accepts any value for Width and Height, hence the clamp to the sensor size.
    w = std::min(Get32(d, kRegWidth), kSensorW);
    h = std::min(Get32(d, kRegHeight), kSensorH);
    fmt = Get32(d, kRegPixelFormat);
  }
  auto* out = static_cast<std::uint8_t*>(b.data);
  const std::size_t bpp = fmt == kMono16 ? 2 : 1;
  const std::size_t need = static_cast<std::size_t>(w) * h * bpp;
  // Limits the frame to the announced buffer: 320 x 240 in Mono16 needs 153600 bytes, and a buffer
  // of 100000 gets the first 50000 pixels. A width of 0 makes this 0, so the loop and its division
  // by w do not run.
  const std::size_t n = std::min(need, b.size);
  for (std::size_t i = 0; i < n / bpp; ++i) {
    const std::uint32_t x = static_cast<std::uint32_t>(i % w), y = static_cast<std::uint32_t>(i / w);
    // Pixel (3, 2) of frame 5 is 10. In Mono8 the ramp wraps at 256; in Mono16 the value is
    // multiplied by 16, giving 160 here, and wraps after 4096 steps.
    const std::uint32_t v = x + y + frame;
    if (bpp == 1) {
      out[i] = static_cast<std::uint8_t>(v);
    } else {
      const std::uint16_t s = static_cast<std::uint16_t>((v * 16) & 0xFFFF);
      std::memcpy(out + 2 * i, &s, 2);
    }
  }
}

// Body of the stream's thread. It holds the stream lock except while it waits or fills, and ends
// once `running` is false.
void AcquisitionLoop(Stream* s) {
  std::unique_lock<std::mutex> g(s->lock);
  while (s->running) {
    // Sets the pace: up to 5 ms between frames, less when a notification arrives. The frame rate
    // and exposure registers have no influence on it. The wait has no predicate, so `running` and
    // the queue are tested again afterwards.
    s->cv.wait_for(g, std::chrono::milliseconds(5));
    if (!s->running) break;
    // Without a queued buffer the frame number does not advance, so a consumer that queues late
    // sees no gap in the ramp.
    if (s->input.empty()) continue;
    Buffer* b = s->input.front();
    s->input.pop_front();
    const std::uint32_t frame = s->frame++;
    // Filling without the lock lets the consumer queue and fetch other buffers meanwhile. The
    // buffer is already out of the input queue, so the thread has it to itself here.
    g.unlock();
    Fill(*s->device, *b, frame);
    g.lock();
    // Runs even when a stop was requested during the filling, so a frame that was begun is still
    // delivered to the output queue.
    s->output.push_back(b);
    s->cv.notify_all();
  }
}

// Sets the flag under the lock, then joins with the lock released, because the thread needs that
// lock to leave its wait. A call on a stream that never started or has already stopped finds
// nothing to join and returns.
void StopStream(Stream* s) {
  {
    std::lock_guard<std::mutex> g(s->lock);
    s->running = false;
    s->cv.notify_all();
  }
  if (s->thread.joinable()) s->thread.join();
}

// Follows the two-call pattern of GenTL: a null buffer asks for the size, and a second call
// fetches the text. The size includes the terminating zero, so "Stream0" needs 8. When the buffer
// is too small, nothing is written and *size stays as it was.
GC_ERROR CopyText(const std::string& text, char* buffer, std::size_t* size) {
  if (!size) return GC_ERR_INVALID_PARAMETER;
  const std::size_t need = text.size() + 1;
  if (!buffer) {
    *size = need;
    return GC_ERR_SUCCESS;
  }
  if (*size < need) return GC_ERR_BUFFER_TOO_SMALL;
  std::memcpy(buffer, text.c_str(), need);
  *size = need;
  return GC_ERR_SUCCESS;
}

}  // namespace

// ---- knobs and queries ----

SIM_EXPORT int SimGenTLControl(const char* key, const char* value) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  const std::string k = key ? key : "", v = value ? value : "";
  // "DEV0,DEV1" gives two items and an empty text gives none, which is how a test removes the
  // devices of an interface. A trailing comma adds an empty item.
  auto split = [](const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size() && !s.empty()) {
      const std::size_t comma = s.find(',', start);
      out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return out;
  };
  if (k == "reset") {
    // Reads VONDRA_SIMULATE again, so a change of the variable since loading takes effect here.
    p.knobs = DefaultKnobs();
    p.announceCalls = 0;
    p.openInterfaceCalls = 0;
    p.interfaceOpens = p.interfaceCloses = 0;
    // A consumer that never closed (one that had to keep a producer loaded) is forgotten.
    p.initialised = false;
    p.tlOpen = false;
    p.handles.erase(&g_tlToken);
    for (Interface* i : p.openInterfaces) p.handles.erase(i);
    p.openInterfaces.clear();
    // A device with an open handle is kept, because its DeviceHandle points to it. The others are
    // dropped and built afresh, with the new knobs, by the next IFUpdateDeviceList.
    for (auto it = p.devices.begin(); it != p.devices.end();) {
      if (it->second->handles == 0) it = p.devices.erase(it);
      else ++it;
    }
  } else if (k == "interfaces") {
    // Takes effect at the next TLUpdateInterfaceList that finds no interface open.
    p.knobs.interfaceTypes = split(v);
  } else if (k.rfind("devices.", 0) == 0) {
    // The key carries the interface id: "devices.IF1" with "DEV2,DEV3" sets the list of IF1.
    // Counting and listing follow at once, but a new id can be opened only after
    // IFUpdateDeviceList has built its device.
    p.knobs.devices[k.substr(8)] = split(v);
  } else if (k == "url") {
    // Applies to devices built from now on, as does the model. An existing device keeps its URL
    // until a reset discards it.
    p.knobs.url = v;
  } else if (k == "model") {
    p.knobs.model = v;
  } else if (k == "fail_open_interface") {
    // Compared with the calls counted since loading or the last reset, as this knob does not
    // restart the count. 0 means the first such call.
    p.knobs.failOpenInterface = std::atoi(v.c_str());
  } else if (k == "fail_announce") {
    p.knobs.failAnnounce = std::atoi(v.c_str());
    p.announceCalls = 0;
  } else if (k == "event_error") {
    p.knobs.eventError = std::atoi(v.c_str());
  } else if (k == "event_throw") {
    p.knobs.eventThrow = v == "1";
  } else if (k == "write_error") {
    p.knobs.writeError = std::atoi(v.c_str());
  } else if (k == "write_short") {
    p.knobs.writeShort = static_cast<std::size_t>(std::atoi(v.c_str()));
  } else {
    return -1;
  }
  return 0;
}

// "gc_init", "tl_open", "if_opens", "if_closes"; "reg32.<device>.<address, hex>";
// "queued.<device>" (buffers waiting for the acquisition); "exclusive.<device>".
SIM_EXPORT long long SimGenTLQuery(const char* key) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  const std::string k = key ? key : "";
  if (k == "gc_init") return p.initialised;
  if (k == "tl_open") return p.tlOpen;
  if (k == "if_opens") return p.interfaceOpens;
  if (k == "if_closes") return p.interfaceCloses;
  if (k == "streams") return static_cast<long long>(p.streams.size());
  // Splits what follows the prefix at the first dot: "reg32.DEV0.180" with prefix length 6 gives
  // device "DEV0" and rest "180". A device id containing a dot can therefore not be queried.
  auto deviceOf = [&](std::size_t prefix, std::string* rest) -> Device* {
    const std::string tail = k.substr(prefix);
    const std::size_t dot = tail.find('.');
    if (rest) *rest = dot == std::string::npos ? "" : tail.substr(dot + 1);
    return FindDevice(p, tail.substr(0, dot));
  };
  if (k.rfind("reg32.", 0) == 0) {
    std::string rest;
    Device* d = deviceOf(6, &rest);
    const std::uint64_t a = std::strtoull(rest.c_str(), nullptr, 16);
    if (!d || a + 4 > kMapSize) return -1;
    std::lock_guard<std::mutex> m(d->mapLock);
    // The register is widened as an unsigned number, so 0xFFFFFFFF comes back as 4294967295 and is
    // distinct from the -1 for an unknown device.
    return Get32(*d, a);
  }
  if (k.rfind("exclusive.", 0) == 0) {
    Device* d = deviceOf(10, nullptr);
    return d ? d->exclusiveOpens : -1;
  }
  if (k.rfind("queued.", 0) == 0) {
    Device* d = deviceOf(7, nullptr);
    if (!d) return -1;
    long long n = 0;
    // Adds up the input queues of every stream open on the device. A buffer being filled at this
    // moment is in neither queue and is not counted.
    for (Stream* s : p.streams) {
      if (s->device != d) continue;
      std::lock_guard<std::mutex> sg(s->lock);
      n += static_cast<long long>(s->input.size());
    }
    return n;
  }
  return -1;
}

// ---- the standard entry points ----

SIM_EXPORT GC_ERROR GCInitLib() {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  // A second initialisation without GCCloseLib in between is refused, so a consumer has to pair
  // the two calls.
  if (p.initialised) return GC_ERR_RESOURCE_IN_USE;
  p.initialised = true;
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR GCCloseLib() {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (!p.initialised) return GC_ERR_NOT_INITIALIZED;
  p.initialised = false;
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR TLOpen(TL_HANDLE* tl) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  // GCInitLib has to come first, and the system can be open only once at a time.
  if (!p.initialised) return GC_ERR_NOT_INITIALIZED;
  if (!tl) return GC_ERR_INVALID_PARAMETER;
  if (p.tlOpen) return GC_ERR_RESOURCE_IN_USE;
  p.tlOpen = true;
  *tl = &g_tlToken;
  p.handles.insert(&g_tlToken);
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR TLClose(TL_HANDLE tl) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (tl != &g_tlToken || !p.tlOpen) return GC_ERR_INVALID_HANDLE;
  p.tlOpen = false;
  p.handles.erase(&g_tlToken);
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR TLUpdateInterfaceList(TL_HANDLE tl, bool8_t* changed, std::uint64_t) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (tl != &g_tlToken || !p.tlOpen) return GC_ERR_INVALID_HANDLE;
  std::vector<Interface> list;
  for (std::size_t i = 0; i < p.knobs.interfaceTypes.size(); ++i)
    list.push_back({"IF" + std::to_string(i), p.knobs.interfaceTypes[i]});
  if (changed) *changed = list.size() != p.interfaces.size();
  // Interfaces already handed out stay where they are.
  if (p.openInterfaces.empty()) p.interfaces = std::move(list);
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR TLGetNumInterfaces(TL_HANDLE tl, std::uint32_t* count) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (tl != &g_tlToken || !p.tlOpen) return GC_ERR_INVALID_HANDLE;
  if (!count) return GC_ERR_INVALID_PARAMETER;
  *count = static_cast<std::uint32_t>(p.interfaces.size());
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR TLGetInterfaceID(TL_HANDLE tl, std::uint32_t index, char* id, std::size_t* size) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (tl != &g_tlToken || !p.tlOpen) return GC_ERR_INVALID_HANDLE;
  if (index >= p.interfaces.size()) return GC_ERR_INVALID_INDEX;
  return CopyText(p.interfaces[index].id, id, size);
}

SIM_EXPORT GC_ERROR TLGetInterfaceInfo(TL_HANDLE tl, const char* id, INTERFACE_INFO_CMD cmd, INFO_DATATYPE* type,
                                       void* buffer, std::size_t* size) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (tl != &g_tlToken || !p.tlOpen) return GC_ERR_INVALID_HANDLE;
  // The transport type is the one piece of interface information offered. It can be asked for
  // before the interface is opened, so a consumer can choose by type.
  if (cmd != INTERFACE_INFO_TLTYPE) return GC_ERR_NOT_IMPLEMENTED;
  for (const Interface& i : p.interfaces) {
    if (id && i.id == id) {
      if (type) *type = INFO_DATATYPE_STRING;
      return CopyText(i.type, static_cast<char*>(buffer), size);
    }
  }
  return GC_ERR_INVALID_ID;
}

SIM_EXPORT GC_ERROR TLOpenInterface(TL_HANDLE tl, const char* id, IF_HANDLE* handle) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (tl != &g_tlToken || !p.tlOpen) return GC_ERR_INVALID_HANDLE;
  if (!handle || !id) return GC_ERR_INVALID_PARAMETER;
  // The count goes up for each call with valid arguments, even one whose id turns out to be
  // unknown. With the knob at 1 the first open passes and the second fails; the default -1 matches
  // no count.
  if (p.openInterfaceCalls++ == p.knobs.failOpenInterface) return GC_ERR_IO;
  for (Interface& i : p.interfaces) {
    if (i.id == id) {
      // From here until IFClose the interface list is frozen, since the handle given out is the
      // address of one of its elements.
      p.openInterfaces.insert(&i);
      p.handles.insert(&i);
      ++p.interfaceOpens;
      *handle = &i;
      return GC_ERR_SUCCESS;
    }
  }
  return GC_ERR_INVALID_ID;
}

SIM_EXPORT GC_ERROR IFClose(IF_HANDLE h) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  auto* i = static_cast<Interface*>(h);
  // The pointer is looked up before it is used, so a closed or foreign handle is refused without
  // being read.
  if (!p.openInterfaces.count(i)) return GC_ERR_INVALID_HANDLE;
  p.openInterfaces.erase(i);
  p.handles.erase(h);
  ++p.interfaceCloses;
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR IFUpdateDeviceList(IF_HANDLE h, bool8_t* changed, std::uint64_t) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  auto* i = static_cast<Interface*>(h);
  if (!p.openInterfaces.count(i)) return GC_ERR_INVALID_HANDLE;
  bool any = false;
  for (const std::string& id : p.knobs.devices[i->id]) {
    // Only ids without a device are built. A known device keeps its register contents, such as a
    // user name written earlier, across list updates.
    if (!FindDevice(p, id)) {
      p.devices[id] = MakeDevice(p, id, i->id);
      any = true;
    }
  }
  if (changed) *changed = any;
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR IFGetNumDevices(IF_HANDLE h, std::uint32_t* count) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  auto* i = static_cast<Interface*>(h);
  if (!p.openInterfaces.count(i)) return GC_ERR_INVALID_HANDLE;
  if (!count) return GC_ERR_INVALID_PARAMETER;
  *count = static_cast<std::uint32_t>(p.knobs.devices[i->id].size());
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR IFGetDeviceID(IF_HANDLE h, std::uint32_t index, char* id, std::size_t* size) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  auto* i = static_cast<Interface*>(h);
  if (!p.openInterfaces.count(i)) return GC_ERR_INVALID_HANDLE;
  const auto& list = p.knobs.devices[i->id];
  if (index >= list.size()) return GC_ERR_INVALID_INDEX;
  return CopyText(list[index], id, size);
}

SIM_EXPORT GC_ERROR IFOpenDevice(IF_HANDLE h, const char* id, DEVICE_ACCESS_FLAGS access, DEV_HANDLE* out) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  auto* i = static_cast<Interface*>(h);
  if (!p.openInterfaces.count(i)) return GC_ERR_INVALID_HANDLE;
  if (!id || !out) return GC_ERR_INVALID_PARAMETER;
  const auto& list = p.knobs.devices[i->id];
  // The current list decides: a device a test has taken off the list can no longer be opened,
  // although its object and any handles already open remain usable.
  if (std::find(list.begin(), list.end(), id) == list.end()) return GC_ERR_INVALID_ID;
  Device* d = FindDevice(p, id);
  // A listed id whose device has not been built yet, because IFUpdateDeviceList did not run since
  // the list changed.
  if (!d) return GC_ERR_INVALID_ID;
  if (access == DEVICE_ACCESS_EXCLUSIVE) {
    // Exclusive access is given to one handle at a time. Read-only opens are not limited by it and
    // can exist beside it.
    if (d->exclusiveOpens) return GC_ERR_RESOURCE_IN_USE;
    ++d->exclusiveOpens;
  } else if (access != DEVICE_ACCESS_READONLY) {
    return GC_ERR_ACCESS_DENIED;
  }
  auto* handle = new DeviceHandle{d, access};
  p.handles.insert(handle);
  ++d->handles;
  *out = handle;
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR DevGetPort(DEV_HANDLE h, PORT_HANDLE* port) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (!Live(p, h) || !port) return GC_ERR_INVALID_HANDLE;
  *port = static_cast<DeviceHandle*>(h)->device;  // the remote device's port
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR DevClose(DEV_HANDLE h) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (!Live(p, h)) return GC_ERR_INVALID_HANDLE;
  auto* handle = static_cast<DeviceHandle*>(h);
  // Uses the access mode stored at opening. When the last handle goes, the port stops being
  // accepted, but the device and its registers stay for the next open.
  if (handle->access == DEVICE_ACCESS_EXCLUSIVE) --handle->device->exclusiveOpens;
  --handle->device->handles;
  p.handles.erase(h);
  delete handle;
  return GC_ERR_SUCCESS;
}

namespace {
// The remote port of a live device, or null.
Device* PortDevice(Producer& p, PORT_HANDLE port) {
  // Compares addresses instead of casting the handle, so an unknown port is refused without being
  // read. The caller holds the producer lock.
  for (auto& [id, d] : p.devices)
    if (d.get() == port && d->handles > 0) return d.get();
  return nullptr;
}
}  // namespace

#ifndef SIM_GENTL_NO_URL_INFO
// Left out of the build when SIM_GENTL_NO_URL_INFO is defined, so that the library then lacks this
// entry point. A device has a single URL, at index 0.
SIM_EXPORT GC_ERROR GCGetPortURLInfo(PORT_HANDLE port, std::uint32_t index, URL_INFO_CMD cmd, INFO_DATATYPE* type,
                                     void* buffer, std::size_t* size) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  Device* d = PortDevice(p, port);
  if (!d) return GC_ERR_INVALID_HANDLE;
  if (index != 0) return GC_ERR_INVALID_INDEX;
  if (cmd != URL_INFO_URL) return GC_ERR_NOT_IMPLEMENTED;
  if (type) *type = INFO_DATATYPE_STRING;
  return CopyText(d->url, static_cast<char*>(buffer), size);
}
#endif

SIM_EXPORT GC_ERROR GCReadPort(PORT_HANDLE port, std::uint64_t address, void* buffer, std::size_t* size) {
  Producer& p = P();
  Device* d;
  {
    std::lock_guard<std::mutex> g(p.lock);
    d = PortDevice(p, port);
  }
  if (!d) return GC_ERR_INVALID_HANDLE;
  if (!buffer || !size) return GC_ERR_INVALID_PARAMETER;
  // Subtracting instead of adding avoids an overflow with a huge size. At address 0x7FFFC a read
  // of 4 bytes passes and one of 5 is refused.
  if (address >= kMapSize || *size > kMapSize - address) return GC_ERR_INVALID_ADDRESS;
  // The same lock as in GCWritePort and Fill, so a read does not see a half-written register.
  std::lock_guard<std::mutex> m(d->mapLock);
  std::memcpy(buffer, &d->map[address], *size);
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR GCWritePort(PORT_HANDLE port, std::uint64_t address, const void* buffer, std::size_t* size) {
  Producer& p = P();
  Device* d;
  GC_ERROR failure;
  std::size_t shortBy;
  {
    std::lock_guard<std::mutex> g(p.lock);
    d = PortDevice(p, port);
    // Copied under the producer lock, because the transfer below runs without it while a test may
    // change the knobs.
    failure = p.knobs.writeError;
    shortBy = p.knobs.writeShort;
  }
  if (!d) return GC_ERR_INVALID_HANDLE;
  if (!buffer || !size) return GC_ERR_INVALID_PARAMETER;
  if (failure) return failure;
    // Identity registers are read-only, apart from the user's own name.
  const bool writable = address >= kRegWidth || (address >= kRegUserId && address + *size <= kRegUserId + 16);
  if (address >= kMapSize || *size > kMapSize - address || !writable) return GC_ERR_INVALID_ADDRESS;
  std::lock_guard<std::mutex> m(d->mapLock);
  // Bounded by the size, so a shortage of 1 turns a 4-byte write into 3 and a shortage of 10 into
  // 0. The call still reports success; the consumer learns of the missing bytes only from *size.
  const std::size_t n = *size - std::min(shortBy, *size);
  std::memcpy(&d->map[address], buffer, n);
  // Commands are counted so that tests see them.
  if (address == kRegAcqStart) Put32(*d, kRegAcqStartCount, Get32(*d, kRegAcqStartCount) + 1);
  // Writing a command register only counts it. Frames are started and stopped by
  // DSStartAcquisition and DSStopAcquisition.
  if (address == kRegAcqStop) Put32(*d, kRegAcqStopCount, Get32(*d, kRegAcqStopCount) + 1);
  *size = n;
  return GC_ERR_SUCCESS;
}

// ---- streams ----

SIM_EXPORT GC_ERROR DevGetDataStreamID(DEV_HANDLE h, std::uint32_t index, char* id, std::size_t* size) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (!Live(p, h)) return GC_ERR_INVALID_HANDLE;
  if (index != 0) return GC_ERR_INVALID_INDEX;
  return CopyText("Stream0", id, size);
}

SIM_EXPORT GC_ERROR DevOpenDataStream(DEV_HANDLE h, const char* id, DS_HANDLE* out) {
  Producer& p = P();
  std::lock_guard<std::mutex> g(p.lock);
  if (!Live(p, h)) return GC_ERR_INVALID_HANDLE;
  if (!id || std::strcmp(id, "Stream0") != 0) return GC_ERR_INVALID_ID;
  if (!out) return GC_ERR_INVALID_PARAMETER;
  auto* s = new Stream;
  // The stream takes the Device itself, not the DeviceHandle, whose memory is freed by DevClose.
  s->device = static_cast<DeviceHandle*>(h)->device;
  p.handles.insert(s);
  p.streams.insert(s);
  *out = s;
  return GC_ERR_SUCCESS;
}

namespace {
// The lock is released on return, so the result holds only as long as the consumer does not close
// the stream in parallel.
Stream* LiveStream(Producer& p, void* h) {
  std::lock_guard<std::mutex> g(p.lock);
  return Live(p, h) ? static_cast<Stream*>(h) : nullptr;
}
}  // namespace

SIM_EXPORT GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE h, EVENT_TYPE type, EVENT_HANDLE* event) {
  Stream* s = LiveStream(P(), h);
  if (!s) return GC_ERR_INVALID_HANDLE;
  if (type != EVENT_NEW_BUFFER) return GC_ERR_NOT_IMPLEMENTED;
  if (!event) return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(s->lock);
  // A stream has one event registration at a time. The event handle is the stream's own address,
  // which lets EventGetData look it up like a stream.
  if (s->eventRegistered) return GC_ERR_RESOURCE_IN_USE;
  s->eventRegistered = true;
  *event = s;
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE h, EVENT_TYPE type) {
  Stream* s = LiveStream(P(), h);
  if (!s) return GC_ERR_INVALID_HANDLE;
  if (type != EVENT_NEW_BUFFER) return GC_ERR_NOT_IMPLEMENTED;
  std::lock_guard<std::mutex> g(s->lock);
  if (!s->eventRegistered) return GC_ERR_RESOURCE_IN_USE;
  s->eventRegistered = false;
  // Wakes the callers blocked in EventGetData, which then return GC_ERR_ABORT. Without it an
  // infinite wait would go on if no more frames came.
  s->cv.notify_all();
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR DSAnnounceBuffer(DS_HANDLE h, void* data, std::size_t size, void* user, BUFFER_HANDLE* out) {
  Producer& p = P();
  Stream* s = LiveStream(p, h);
  if (!s) return GC_ERR_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> g(p.lock);
    // With the knob at 3, two announcements pass, the third fails and the fourth passes again. The
    // count goes up before the arguments are checked, so an invalid call counts too.
    if (p.knobs.failAnnounce && ++p.announceCalls == p.knobs.failAnnounce) return GC_ERR_RESOURCE_EXHAUSTED;
  }
  if (!data || !size || !out) return GC_ERR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(s->lock);
  // The consumer's memory is stored by address and written by the acquisition thread, so it has to
  // outlive its use by the stream.
  s->announced.push_back(std::make_unique<Buffer>(Buffer{data, size, user}));
  *out = s->announced.back().get();
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR DSQueueBuffer(DS_HANDLE h, BUFFER_HANDLE b) {
  Stream* s = LiveStream(P(), h);
  if (!s) return GC_ERR_INVALID_HANDLE;
  std::lock_guard<std::mutex> g(s->lock);
  const bool known = std::any_of(s->announced.begin(), s->announced.end(),
                                 [&](const std::unique_ptr<Buffer>& a) { return a.get() == b; });
  // The handle is compared with the announced addresses before it is cast, so a buffer of another
  // stream is refused.
  if (!known) return GC_ERR_INVALID_BUFFER;
  auto* buffer = static_cast<Buffer*>(b);
  // A buffer already waiting in a queue is refused; queued twice, it would be filled again before
  // the consumer had read it.
  if (std::find(s->input.begin(), s->input.end(), buffer) != s->input.end() ||
      std::find(s->output.begin(), s->output.end(), buffer) != s->output.end())
    return GC_ERR_RESOURCE_IN_USE;
  // Allowed before and during acquisition. No signal is sent; a running thread finds the buffer at
  // its next round, within about 5 ms.
  s->input.push_back(buffer);
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR DSStartAcquisition(DS_HANDLE h, ACQ_START_FLAGS, std::uint64_t) {
  Stream* s = LiveStream(P(), h);
  if (!s) return GC_ERR_INVALID_HANDLE;
  std::lock_guard<std::mutex> g(s->lock);
  if (s->running) return GC_ERR_RESOURCE_IN_USE;
  s->running = true;
  // The new thread first blocks on the stream lock held here, so it starts its loop after this
  // call has finished with the stream.
  s->thread = std::thread(AcquisitionLoop, s);
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR DSStopAcquisition(DS_HANDLE h, ACQ_STOP_FLAGS) {
  Stream* s = LiveStream(P(), h);
  if (!s) return GC_ERR_INVALID_HANDLE;
  // Both queues are kept: frames already filled can still be fetched, and waiting buffers are
  // filled after a restart.
  StopStream(s);
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR DSClose(DS_HANDLE h) {
  Producer& p = P();
  Stream* s = LiveStream(p, h);
  if (!s) return GC_ERR_INVALID_HANDLE;
  // The thread works on this Stream, so it has to be finished before the object is deregistered
  // and deleted.
  StopStream(s);
  {
    std::lock_guard<std::mutex> g(p.lock);
    p.handles.erase(h);
    // FreeProducer deletes the producer only when this set is empty.
    p.streams.erase(s);
  }
  delete s;
  return GC_ERR_SUCCESS;
}

SIM_EXPORT GC_ERROR EventGetData(EVENT_HANDLE h, void* buffer, std::size_t* size, std::uint64_t timeoutMs) {
  Producer& p = P();
  Stream* s = LiveStream(p, h);
  if (!s) return GC_ERR_INVALID_HANDLE;
  GC_ERROR forced;
  {
    std::lock_guard<std::mutex> g(p.lock);
    forced = p.knobs.eventError;
    // The guard releases the producer lock while the exception unwinds, so later calls still work.
    if (p.knobs.eventThrow) throw std::runtime_error("simulated producer fault");
  }
  if (forced) return forced;
  if (!buffer || !size || *size < sizeof(EVENT_NEW_BUFFER_DATA)) return GC_ERR_BUFFER_TOO_SMALL;
  std::unique_lock<std::mutex> g(s->lock);
  // Also true once the event is unregistered, so that a waiter ends then and not only when a frame
  // arrives.
  const auto ready = [&] { return !s->output.empty() || !s->eventRegistered; };
  if (timeoutMs == GENTL_INFINITE) {
    s->cv.wait(g, ready);
  } else if (!s->cv.wait_for(g, std::chrono::milliseconds(timeoutMs), ready)) {
    return GC_ERR_TIMEOUT;
  }
  // Tested before the queue, so after unregistering the answer is an abort even if filled buffers
  // are left. It also keeps front() from being called on an empty queue.
  if (!s->eventRegistered) return GC_ERR_ABORT;
  Buffer* b = s->output.front();
  s->output.pop_front();
  // Returns the buffer's handle together with the pointer the consumer gave when announcing it, so
  // the consumer can find its own record and queue the handle again.
  EVENT_NEW_BUFFER_DATA data{b, b->user};
  std::memcpy(buffer, &data, sizeof data);
  *size = sizeof data;
  return GC_ERR_SUCCESS;
}
