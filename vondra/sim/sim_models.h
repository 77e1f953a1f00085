// Model records that only simulated cameras answer to. The built-in table has no model
// with some of the optional features, so the simulator brings records of its own for
// them, registered once, the first time a persona that needs one is looked up.
#pragma once

#include <cstdint>

#include "sim/sim_standin_ids.h"

namespace vondra {
struct CameraModel;
}

namespace vondra::sim {

// Product id of the simulated colour camera with the self-trigger feature.
inline constexpr std::uint16_t kSelfTriggerProductId = 0x6131;
// The colour camera with a list of pixel formats (RAW8, RAW10, RAW12, RAW16, RGB888 and
// its device's own HDR12HL) and two conversion gains.
inline constexpr std::uint16_t kFormatListProductId = 0x6132;
// The colour camera with RAW8, RAW12 and its device's own HDR12HL (three choices) and
// high, medium and low conversion gain.
inline constexpr std::uint16_t kThreeFormatProductId = 0x6133;
// The colour camera that also streams the 4:2:2 YUV layouts (VUYY, UYVY), YUV444 and the
// packed raw layouts (RAW12PACK, RAW10PACK).
inline constexpr std::uint16_t kYuvPackedProductId = 0x6134;
// The colour camera with an ST-4 guide port.
inline constexpr std::uint16_t kGuidePortProductId = 0x6135;
// The colour camera that takes software and external triggers: in trigger mode it makes a
// frame only for a trigger.
inline constexpr std::uint16_t kTriggerProductId = 0x6136;
// The trigger camera with four I/O lines (an isolated input and output and two GPIO lines):
// what the host writes to them it reads back. It also has an exposure sequencer.
inline constexpr std::uint16_t kTriggerIoProductId = 0x6138;
// The colour camera with a 20-megapixel sensor (5472 x 3648, RAW8 and RAW12), for
// measuring the image pipeline end to end at full size.
inline constexpr std::uint16_t kLargeSensorProductId = 0x6137;
// The colour camera with an HDR sensor mode (HDR k, b and threshold), defect correction in
// the device, and RAW8 and RAW12 at full size but only RAW8 at its binned resolutions.
inline constexpr std::uint16_t kHdrProductId = 0x6139;
// The colour camera with a lens port (auto-focus lens, events on the event pipe).
inline constexpr std::uint16_t kLensProductId = 0x613A;
// The colour camera with a focus motor of its own (model bit 37): the motor's position and
// its end stops are registers of the stand-in block.
inline constexpr std::uint16_t kFocusMotorProductId = 0x613B;
inline constexpr std::uint16_t kFocusPositionRegister = 0x012E;
inline constexpr std::uint16_t kFocusLowestRegister = 0x0130;
inline constexpr std::uint16_t kFocusHighestRegister = 0x0132;
// The colour camera with an image signal processor (family 07's record, three previews and
// three stills) on the stand-in device class: its frames take the size of the resolution the
// stand-in block names, for the tests of the library's ISP and still paths.
inline constexpr std::uint16_t kIspProductId = 0x6170;
// Family 25's 4K colour record (RAW8 and RAW12, black level, two still resolutions) on the
// stand-in device class, for the library's format, property and preset tests.
inline constexpr std::uint16_t kColour12ProductId = 0x6171;
// The cooled monochrome camera with a sensor-window heater and conversion gain with HDR.
inline constexpr std::uint16_t kHeatedMonoProductId = 0x101C;

// The cooled monochrome camera with a mechanical shutter and a cooler that always runs
// (no switch, no power reading).
inline constexpr std::uint16_t kShutterMonoProductId = 0x101D;

// The register of the stand-in block that holds the heated camera's heater level.
inline constexpr std::uint16_t kHeaterLevelRegister = 0x0120;
// The register of the stand-in block that holds the shutter camera's mechanical shutter
// (0 open, 1 closed).
inline constexpr std::uint16_t kShutterRegister = 0x0122;
// The register of the stand-in block that holds the HDR camera's device defect switch
// (bit 0 on, the correction level in the bits above 8).
inline constexpr std::uint16_t kHwDefectRegister = 0x012C;
// Bit of the first trailer byte of the shutter camera's frames: exposed with the shutter
// closed, so the frame holds the sensor's dark signal alone.
inline constexpr std::uint8_t kTrailerShutterClosed = 0x01;

// The exposure sequencer of the trigger camera with I/O lines. On and off through the I/O
// bridge (written at 0xEC50, read back at 0xEA50 as the USB class reads it; the bridge keeps
// the entry count less one at 0xEA51); its entries through the stand-in block: the entry's
// number, then its exposure time in microseconds (high word, then the low word, which takes
// it) or its gain in percent. Entry 0 is the camera's own exposure and gain.
inline constexpr std::uint16_t kSequencerModeWriteRegister = 0xEC50;
inline constexpr std::uint16_t kSequencerModeRegister = 0xEA50;
inline constexpr std::uint16_t kSequencerCountRegister = 0xEA51;
inline constexpr std::uint16_t kSequencerEntryRegister = 0x0124;
inline constexpr std::uint16_t kSequencerExposureHighRegister = 0x0126;
inline constexpr std::uint16_t kSequencerExposureLowRegister = 0x0128;
inline constexpr std::uint16_t kSequencerGainRegister = 0x012A;

// The stand-in colour camera's record (the "usb" persona's); registers the simulator's records.
const CameraModel* StandInColourModel();

// The pixel format the device of the two colour feature cameras adds to the model's.
inline constexpr std::uint32_t kOwnHdrPixelFormat = 17;  // HDR12HL

// Registers `model`, a changed copy of the stand-in colour camera's record under a product
// id of its own, in the same family and on the same device class (tests' own variants). The
// record, the one already registered under that id, or null when the table had no room.
const CameraModel* RegisterStandInColourVariant(const CameraModel& model);

// True for the product id of a record only the simulator registers.
bool IsSimulatorProductId(std::uint16_t productId);

// Registers the simulator's records (once per process) and binds them to the factory of
// the records they are derived from (the two format cameras to a device class that adds
// its own format). The self-trigger record, or null when the table had no room.
const CameraModel* RegisterSimulatorModels();

}  // namespace vondra::sim
