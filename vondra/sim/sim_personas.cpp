#include "sim/sim_personas.h"

#include "sim/sim_accessories.h"
#include "sim/sim_ccd_sensor.h"
#include "sim/sim_cmos4k_sensor.h"
#include "sim/sim_cmos_sensor.h"
#include "sim/sim_cmos13_sensor.h"
#include "sim/sim_cmos_smia_sensor.h"
#include "sim/sim_isp_cmos_sensor.h"
#include "sim/sim_cmos_window_sensor.h"
#include "sim/sim_hid_guide.h"
#include "sim/sim_lens_camera.h"
#include "sim/sim_smia_sensor.h"
#include "sim/sim_sony_bridge_sensor.h"

#include <charconv>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

#include "models/camera_model.h"
#include "models/model_table.h"
#include "sim/sim_models.h"

namespace vondra::sim {

namespace {

constexpr std::string_view kSelfTriggerPersona = "usb-selftrigger";

// The readout window registers of the stand-in cameras' register block.
constexpr std::uint16_t kWindowWidthRegister = 0x0108;
constexpr std::uint16_t kWindowHeightRegister = 0x010A;
// The register of the stand-in block that names the pixel format of the readout.
constexpr std::uint16_t kPixelFormatRegister = 0x011E;
// The trigger mode and trigger count registers of the stand-in block.
constexpr std::uint16_t kTriggerModeRegister = 0x0116;
constexpr std::uint16_t kTriggerCountRegister = 0x0118;
// The serial port of the I/O bridge: on/off, the byte to send, the two bytes received.
constexpr std::uint16_t kUartEnableRegister = 0xEC56;
constexpr std::uint16_t kUartTxRegister = 0xEC58;
constexpr std::uint16_t kUartRxRegister = 0xEA60;
// What a short read leaves out.
constexpr std::uint32_t kShortReadBytes = 512;

Persona Camera(const char* name, std::uint16_t pid, std::uint16_t bcdUsb, std::uint32_t frameBytes) {
  Persona p;
  p.name = name;
  p.productId = pid;
  p.bcdUsb = bcdUsb;
  p.frameBytes = frameBytes;
  // Frames take the size of the window the host chose (resolution, binning, region).
  p.windowWidthRegister = kWindowWidthRegister;
  p.windowHeightRegister = kWindowHeightRegister;
  // Frames come in the pixel format the host chose, at its depth.
  p.pixelFormatRegister = kPixelFormatRegister;
  return p;
}

std::vector<Persona> AllPersonas() {
  std::vector<Persona> all;
  Persona colour = Camera("usb", kStandInColourProductId, 0x0200, 1280 * 1024);
  // Colour bars through the sensor's mosaic (the model's GBRG), so the picture is in colour.
  colour.scene = Persona::Scene::ColourBars;
  colour.mosaicOrder = 0;
  // Its picture brightens with the exposure time and gain the library writes.
  colour.exposureHighRegister = 0x0110;
  colour.exposureLowRegister = 0x0112;
  colour.gainRegister = 0x0114;
  all.push_back(colour);
  Persona mono = Camera("usb-mono", 0x101A, 0x0300, 1360 * 1024 * 2 + 4);
  mono.hwRegisters32 = true;
  mono.sampleBytes = 2;
  mono.trailerBytes = 4;
  mono.registers32[0xFFF0] = 0x00010203;  // FPGA version
  mono.hwReadings[0x6000] = 0xFF38;        // sensor at -20.0 degrees (tenths, 16-bit two's complement)
  mono.hwReadings[0x8000] = 0x0C80;        // TEC voltage reading
  // The bars' grey levels, as bright as the exposure time and gain make them (auto exposure
  // has a picture to settle on).
  mono.scene = Persona::Scene::ColourBars;
  // The simulator's own cooled models on the stand-in device class: their picture follows
  // the stand-in block's exposure and gain registers.
  Persona standInMono = mono;
  standInMono.exposureHighRegister = colour.exposureHighRegister;
  standInMono.exposureLowRegister = colour.exposureLowRegister;
  standInMono.gainRegister = colour.gainRegister;
  // The CCD cameras themselves are register-level: FPGA and chip ids, timing, shutter,
  // gain and frame counter as their FPGA has them (sim_ccd_sensor.h).
  const auto ccd = [&mono](const char* name, std::uint16_t productId, int family) {
    Persona p = mono;
    p.name = name;
    p.productId = productId;
    p.sensorModel = MakeCcdSensor(family);
    return p;
  };
  all.push_back(ccd("usb-mono", 0x101A, 1));
  all.push_back(ccd("usb-ccd20", 0x1016, 20));
  all.push_back(ccd("usb-ccd21", 0x1012, 21));
  // The large cooled CMOS camera behind its 16-bit FPGA register file (sim_cmos_sensor.h).
  Persona cmos22 = mono;
  cmos22.name = "usb-cmos22";
  cmos22.productId = 0x12C1;
  cmos22.sensorModel = MakeCmosFpgaSensor(22);
  all.push_back(cmos22);
  // Its successor with I/O lines: triggers by software pulse or on an input line's edge.
  Persona cmos23 = mono;
  cmos23.name = "usb-cmos23";
  cmos23.productId = 0x13DE;
  cmos23.sensorModel = MakeCmosFpgaSensor(23);
  all.push_back(cmos23);
  // The colour cameras of the 2630-bridge families 04, 06, 08 and 19: bridge, sensor registers
  // and chip id as their hardware has them (sim_smia_sensor.h).
  const auto smia = [](const char* name, std::uint16_t productId, std::uint32_t width, std::uint32_t height,
                       double clocksPerUs = 420.0) {
    Persona p = Camera(name, productId, 0x0300, width * height);
    p.challengeSelfCheck = true;
    p.bridgeFraming = true;
    p.scene = Persona::Scene::ColourBars;
    p.mosaicOrder = 1;  // RGGB
    p.sensorModel = std::make_shared<SmiaSensor>(clocksPerUs);
    return p;
  };
  all.push_back(smia("usb-2630-04", 0x139B, 3664, 2748));
  all.push_back(smia("usb-2630-06", 0x13A1, 3328, 2548));
  all.push_back(smia("usb-2630-08", 0x1390, 3840, 3040));
  all.push_back(smia("usb-2630-19", 0x13A5, 3264, 2448, 168.0));  // family 19 counts 168 clocks a microsecond
  // The family-13 CMOS camera: its sensor registers as the family writes them
  // (sim_cmos13_sensor.h), frames on bulk endpoint 2.
  Persona cmos13 = Camera("usb-cmos13", 0x11FC, 0x0200, 1280 * 960);
  cmos13.bulkEndpoint = 2;
  cmos13.scene = Persona::Scene::ColourBars;
  cmos13.mosaicOrder = 1;  // RGGB
  cmos13.sensorModel = std::make_shared<Cmos13Sensor>();
  all.push_back(cmos13);
  // The colour cameras of the CMOS families 03 and 05 (USB 3 records): their sensor
  // registers as the families write them (sim_cmos_smia_sensor.h); newer hardware, one
  // byte after each frame.
  const auto cmosSmia = [](const char* name, std::uint16_t productId, std::uint32_t width, std::uint32_t height) {
    Persona p = Camera(name, productId, 0x0300, width * height);
    p.scene = Persona::Scene::ColourBars;
    p.mosaicOrder = 0;  // GBRG
    p.sensorModel = std::make_shared<CmosSmiaSensor>();
    return p;
  };
  all.push_back(cmosSmia("usb-cmos03", 0x3010, 3584, 2746));
  all.push_back(cmosSmia("usb-cmos05", 0x3850, 3328, 2548));
  // The family-11 camera on its newer hardware (FPGA 0x0600), USB 3 record.
  Persona cmos11 = Camera("usb-cmos11", 0x3018, 0x0300, 4912 * 3684);
  cmos11.scene = Persona::Scene::ColourBars;
  cmos11.mosaicOrder = 0;  // GBRG
  cmos11.registers16[0xFEFF] = 0x0600;
  cmos11.sensorModel = std::make_shared<Cmos11Sensor>(true);
  all.push_back(cmos11);
  // The Sony CMOS cameras of families 09 and 10: the sensor behind the bridge's two-step
  // write (sim_sony_bridge_sensor.h).
  const auto sonyBridge = [](const char* name, std::uint16_t productId, int family) {
    Persona p = Camera(name, productId, 0x0300, 1536 * 1168);
    p.scene = Persona::Scene::ColourBars;
    p.mosaicOrder = 2;  // BGGR
    p.sensorModel = std::make_shared<SonyBridgeSensor>(family);
    return p;
  };
  all.push_back(sonyBridge("usb-cmos09", 0x107C, 9));
  all.push_back(sonyBridge("usb-cmos10", 0x11C8, 10));
  // The 4K-class CMOS cameras of families 24 and 25 (sim_cmos4k_sensor.h).
  const auto cmos4k = [](const char* name, std::uint16_t productId, int family, std::uint16_t chipId,
                         std::uint16_t fpgaVersion) {
    Persona p = Camera(name, productId, 0x0300, 1920 * 1080);
    p.scene = Persona::Scene::ColourBars;
    p.mosaicOrder = 1;  // RGGB
    p.sensorModel = std::make_shared<Cmos4kSensor>(family, chipId, fpgaVersion);
    return p;
  };
  all.push_back(cmos4k("usb-cmos24", 0x12CB, 24, 0x334B, 0x0501));
  all.push_back(cmos4k("usb-cmos25", 0x116A, 25, 0x250A, 0x0502));
  // The CMOS cameras of families 12, 15, 16 and 18, whose frames follow the hardware window
  // the family writes (sim_cmos_window_sensor.h), on bulk endpoint 2.
  const auto windowed = [](const char* name, std::uint16_t productId, std::uint32_t width, std::uint32_t height,
                           int family) {
    Persona p = Camera(name, productId, 0x0200, width * height);
    p.bulkEndpoint = 2;
    p.scene = Persona::Scene::ColourBars;
    p.mosaicOrder = 0;  // GBRG
    p.sensorModel = std::make_shared<CmosWindowSensor>(family);
    if (family == 12) {
      p.sensorReadRequest = 0x12;
      p.sensorWriteRequest = 0x13;
    }
    return p;
  };
  all.push_back(windowed("usb-cmos12", 0x6130, 1280, 1024, 12));
  all.push_back(windowed("usb-cmos15", 0x6310, 2048, 1536, 15));
  all.push_back(windowed("usb-cmos16", 0x6510, 2592, 1944, 16));
  all.push_back(windowed("usb-cmos18", 0x6801, 3264, 2448, 18));
  // Its still resolutions are sensor modes of their own: the frame size follows the
  // resolution register the stand-in camera writes.
  Persona isp = Camera("usb-isp", kIspProductId, 0x0300, 1012 * 760);
  isp.modeRegister = 0x0100;
  isp.framePixelsByMode = {{0, 4048 * 3040}, {1, 2024 * 1520}, {2, 1012 * 760}};
  all.push_back(isp);
  // The colour cameras with an on-camera ISP of families 02 and 07: bridge, sensor
  // registers and chip id as the families write them (sim_isp_cmos_sensor.h).
  const auto ispCmos = [](const char* name, std::uint16_t productId, int family, std::uint32_t width,
                          std::uint32_t height) {
    Persona p = Camera(name, productId, 0x0300, width * height);
    p.scene = Persona::Scene::ColourBars;
    p.mosaicOrder = 1;  // RGGB
    p.sensorModel = MakeIspCmosSensor(family);
    return p;
  };
  all.push_back(ispCmos("usb-cmos02", 0x13AD, 2, 4928, 4928));
  all.push_back(ispCmos("usb-cmos07", 0x132B, 7, 4048, 3040));
  // The colour camera again, as a model with the self-trigger feature (its record is
  // registered only when the persona is asked for by name).
  // The same device under another name and product id.
  const auto derived = [](const Persona& base, std::string name, std::uint16_t productId) {
    Persona p = base;
    p.name = std::move(name);
    p.productId = productId;
    return p;
  };
  // The colour camera again, as a model with the self-trigger feature (its record is
  // registered only when the persona is asked for by name).
  all.push_back(derived(colour, std::string(kSelfTriggerPersona), kSelfTriggerProductId));
  // The feature records of the simulator (sim_models.h) on the colour and mono devices.
  all.push_back(derived(colour, "usb-formats", kFormatListProductId));
  all.push_back(derived(colour, "usb-threeformat", kThreeFormatProductId));
  all.push_back(derived(colour, "usb-yuvpacked", kYuvPackedProductId));
  all.push_back(derived(colour, "usb-st4", kGuidePortProductId));
  all.push_back(derived(colour, "usb-hdr", kHdrProductId));
  // The lens port's motion messages and focus samples come on the event pipe.
  Persona lens = derived(colour, "usb-lens", kLensProductId);
  lens.eventEndpoint = 2;
  lens.registerModel = std::make_shared<LensCameraModel>();
  all.push_back(lens);
  // The focus motor's end stops, and where it stands at power-on.
  Persona motor = derived(colour, "usb-focus", kFocusMotorProductId);
  motor.registers16[kFocusLowestRegister] = 100;
  motor.registers16[kFocusHighestRegister] = 3900;
  motor.registers16[kFocusPositionRegister] = 2000;
  all.push_back(motor);
  Persona trigger = derived(colour, "usb-trigger", kTriggerProductId);
  trigger.triggerModeRegister = kTriggerModeRegister;
  trigger.triggerCountRegister = kTriggerCountRegister;
  all.push_back(trigger);
  Persona io = derived(trigger, "usb-trigger-io", kTriggerIoProductId);
  // At power-on its counter counts one pulse (the counter value's range starts at 1).
  io.registers16[0xEA08] = 1;
  // Its serial port on the GPIO lines has a loopback plug: what it sends comes back.
  io.uartEnableRegister = kUartEnableRegister;
  io.uartTxRegister = kUartTxRegister;
  io.uartRxRegister = kUartRxRegister;
  io.uartLoopback = true;
  io.sequencer = {kSequencerModeRegister, kSequencerCountRegister, kSequencerEntryRegister,
                  kSequencerExposureHighRegister, kSequencerExposureLowRegister, kSequencerGainRegister};
  all.push_back(io);
  Persona large = derived(colour, "usb-20mp", kLargeSensorProductId);
  large.frameBytes = 5472 * 3648;
  all.push_back(large);
  all.push_back(derived(standInMono, "usb-mono-heat", kHeatedMonoProductId));
  Persona shutter = derived(standInMono, "usb-mono-shutter", kShutterMonoProductId);
  shutter.shutterRegister = kShutterRegister;
  all.push_back(shutter);
  all.push_back(Camera("usb-binskip", kStandInBinSkipProductId, 0x0200, 1280 * 960));
  // The full-HD camera of the 2630-bridge family 14 and the 5-megapixel one of family 17:
  // register-level, their frames the window the bridge cuts (sim_smia_sensor.h).
  Persona bridge = Camera("usb-2630", 0x151B, 0x0200, 1920 * 1080);
  bridge.challengeSelfCheck = true;
  bridge.bridgeFraming = true;
  bridge.scene = Persona::Scene::ColourBars;
  bridge.mosaicOrder = 2;  // BGGR
  bridge.sensorModel = std::make_shared<Cam14Sensor>();
  all.push_back(bridge);
  Persona bridge17 = Camera("usb-2630-17", 0x137B, 0x0200, 2592 * 1944);
  bridge17.challengeSelfCheck = true;
  bridge17.bridgeFraming = true;
  bridge17.scene = Persona::Scene::ColourBars;
  bridge17.mosaicOrder = 1;  // RGGB
  bridge17.sensorModel = std::make_shared<Cam17Sensor>();
  all.push_back(bridge17);
  all.push_back(LedPersona());
  all.push_back(FwUpdaterPersona());
  all.push_back(FocusAdapterPersona());
  all.push_back(FilterWheelPersona());
  all.push_back(BootLoaderPersona());
  all.push_back(HidGuidePersona());
  return all;
}

template <typename T>
bool ParseNumber(std::string_view text, T& out, int base = 10) {
  if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

// "<kind>[:<n>]": the fault and the one operation in n it hits (default 1: every one).
std::optional<Fault> ParseFault(std::string_view text) {
  const auto colon = text.find(':');
  const std::string_view kind = text.substr(0, colon);
  std::uint32_t n = 1;
  if (colon != std::string_view::npos && (!ParseNumber(text.substr(colon + 1), n) || n == 0)) return std::nullopt;
  Fault f;
  f.target = FaultTarget::BulkRead;
  f.times = 0;
  f.every = n;
  if (kind == "timeout") {
    f.kind = FaultKind::Timeout;
  } else if (kind == "stall") {
    f.kind = FaultKind::Stall;
  } else if (kind == "short") {
    f.kind = FaultKind::ShortRead;
    f.shortBy = kShortReadBytes;
  } else if (kind == "gone") {
    // Once, at the n-th block of frame data: mid-frame unless n falls on a frame's first block.
    f.kind = FaultKind::Gone;
    f.every = 1;
    f.skip = n - 1;
    f.times = 1;
  } else if (kind == "busy") {
    f.kind = FaultKind::Busy;
    f.target = FaultTarget::Open;
  } else if (kind == "denied") {
    f.kind = FaultKind::Busy;
    f.target = FaultTarget::Switch;
  } else {
    return std::nullopt;
  }
  return f;
}

}  // namespace

std::optional<Persona> UsbPersona(std::string_view name) {
  if (name == "usb-colour" || name == "usb-color") name = "usb";
  if (name == kSelfTriggerPersona && RegisterSimulatorModels() == nullptr) return std::nullopt;
  for (Persona& p : AllPersonas()) {
    if (p.name != name) continue;
    if (IsSimulatorProductId(p.productId)) RegisterSimulatorModels();
    return p;
  }
  return std::nullopt;
}

std::optional<Persona> GuidePortPersona() {
  if (!ModelTable().FindByProductId(kStandInGuidePortProductId)) {
    const CameraModel* base = StandInColourModel();
    if (!base) return std::nullopt;
    CameraModel guide = *base;
    guide.name = u"VD1300C ST4";
    guide.classCode = "VD1300CS";
    guide.flags |= model_flag::kSt4;
    guide.productIds[0] = kStandInGuidePortProductId;
    guide.productIds[1] = guide.productIds[2] = 0;
    if (!RegisterStandInColourVariant(guide)) return std::nullopt;
  }
  std::optional<Persona> p = UsbPersona("usb");
  if (p) p->productId = kStandInGuidePortProductId;
  return p;
}

std::vector<std::string> UsbPersonaNames() {
  std::vector<std::string> names;
  for (const Persona& p : AllPersonas()) names.push_back(p.name);
  return names;
}

namespace {

// Gives a persona whose sensor model is exactly S its own copy of it, whose chip id answers
// from the (n+1)-th read on; false when the model is not an S.
template <class S>
bool WithChipIdReads(Persona& p, std::uint32_t reads) {
  const auto* sensor = dynamic_cast<const S*>(p.sensorModel.get());
  if (sensor == nullptr || typeid(*sensor) != typeid(S)) return false;
  auto own = std::make_shared<S>(*sensor);  // the persona's copies keep theirs
  own->chipIdAfterReads = reads;
  p.sensorModel = std::move(own);
  return true;
}

constexpr std::uint32_t kNeverAnswered = 0xFFFFFFFFu;

}  // namespace

bool ApplyPersonaOption(Persona& p, std::string_view option, std::string* error) {
  const auto eq = option.find('=');
  const std::string_view key = option.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view{} : option.substr(eq + 1);
  auto fail = [&](const char* why) {
    if (error) *error = std::string(why) + ": " + std::string(option);
    return false;
  };
  if (key == "legacy" && eq == std::string_view::npos) {
    p.bcdDevice = 0x0090;
  } else if (key == "events" && eq == std::string_view::npos) {
    p.eventEndpoint = 2;
  } else if (key == "loopback" && eq == std::string_view::npos) {
    p.uartLoopback = true;
  } else if (key == "bcd") {
    if (!ParseNumber(value, p.bcdDevice, 16)) return fail("bad bcdDevice");
  } else if (key == "fw") {
    unsigned v = 0;
    if (!ParseNumber(value, v) || v > 255) return fail("bad firmware level");
    p.firmwareLevel = static_cast<std::uint8_t>(v);
  } else if (key == "fps") {
    unsigned v = 0;
    if (!ParseNumber(value, v) || v > 1000) return fail("bad frame rate");
    p.framePeriodMs = v ? 1000 / v : 0;
  } else if (key == "selfcheck") {
    if (!ParseNumber(value, p.selfCheckPolls)) return fail("bad self-check poll count");
  } else if (key == "scene") {
    if (value == "bars") p.scene = Persona::Scene::ColourBars;
    else if (value == "counter") p.scene = Persona::Scene::Counter;
    else if (value == "field") p.sensorScene = SensorScene{};
    else return fail("bad scene");
  } else if (key == "light") {
    // light=<red>:<green>:<blue>, each 0 to 400 percent of white.
    std::array<std::uint16_t, 3> light{};
    std::string_view rest = value;
    for (int c = 0; c < 3; ++c) {
      const auto colon = rest.find(':');
      if ((colon == std::string_view::npos) != (c == 2)) return fail("bad light");
      unsigned v = 0;
      if (!ParseNumber(rest.substr(0, colon), v) || v > 400) return fail("bad light");
      light[c] = static_cast<std::uint16_t>(v);
      if (colon != std::string_view::npos) rest = rest.substr(colon + 1);
    }
    p.light = light;
  } else if (key == "chipid" || key == "fpgaid") {
    // The register-level cameras' ids: answered from the (n+1)-th read on, or never.
    std::uint32_t reads = kNeverAnswered;
    if (value != "never" && !ParseNumber(value, reads)) return fail("bad read count");
    if (auto* cmos = dynamic_cast<const CmosFpgaSensor*>(p.sensorModel.get())) {
      // The CMOS cameras behind an FPGA check only the FPGA's id.
      if (key != "fpgaid") return fail("no chip id on this camera");
      auto own = std::make_shared<CmosFpgaSensor>(*cmos);
      own->fpgaIdAfterReads = reads;
      p.sensorModel = std::move(own);
      return true;
    }
    if (auto* ccd = dynamic_cast<const CcdSensor*>(p.sensorModel.get())) {
      auto own = std::make_shared<CcdSensor>(*ccd);  // the persona's copies keep theirs
      (key == "chipid" ? own->chipIdAfterReads : own->fpgaIdAfterReads) = reads;
      p.sensorModel = std::move(own);
      return true;
    }
    if (auto* bridge = dynamic_cast<const BridgeSensor*>(p.sensorModel.get()); bridge && key == "chipid") {
      auto own = std::static_pointer_cast<BridgeSensor>(bridge->Clone());
      own->chipIdAfterReads = reads;
      p.sensorModel = std::move(own);
      return true;
    }
    if (key == "chipid" &&
        (WithChipIdReads<Cmos11Sensor>(p, reads) || WithChipIdReads<CmosWindowSensor>(p, reads) ||
         WithChipIdReads<IspCmosSensor>(p, reads) || WithChipIdReads<SonyBridgeSensor>(p, reads) ||
         WithChipIdReads<Cmos4kSensor>(p, reads)))
      return true;
    return fail("no register-level sensor");
  } else if (key == "fault") {
    const std::optional<Fault> fault = ParseFault(value);
    if (!fault) return fail("bad fault");
    p.faults.push_back(*fault);
  } else {
    return fail("unknown option");
  }
  return true;
}

}  // namespace vondra::sim
