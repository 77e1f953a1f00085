// The simulated cameras and accessories, by name, and the options that vary them.
//
//   usb, usb-colour     colour CMOS camera, product 0x6172 (USB 2.0, 1280x1024 RAW8): family 12's
//                       record on the stand-in device class, under a product id of the simulator's own
//   usb-mono            cooled monochrome CCD of family 01, 0x101A (USB 3.0), register-level:
//                       its FPGA answers its id and the chip's, programs the readout size,
//                       shutter, gain and frame counter the family writes (sim_ccd_sensor.h),
//                       and reads the sensor temperature and TEC voltage; its picture is the
//                       colour bars in grey, brighter with the exposure and gain programmed
//   usb-ccd20           the register-level CCD camera of family 20, 0x1016 (1938 x 1460)
//   usb-ccd21           the register-level CCD camera of family 21, 0x1012 (2748 x 2200)
//   usb-2630-04         colour camera of the 2630-bridge family 04, 0x139B (3664 x 2748),
//                       register-level: bridge registers, the sensor's chip id, window,
//                       exposure, gain and line length as the family writes them
//                       (sim_smia_sensor.h); colour bars brighter with exposure and gain
//   usb-2630-06         the same for family 06, 0x13A1 (3328 x 2548)
//   usb-2630-08         the same for family 08, 0x1390 (3840 x 3040)
//   usb-2630-19         the same for family 19, 0x13A5 (3264 x 2448)
//   usb-cmos13          colour CMOS camera of family 13, 0x11FC (USB 2.0, 1280 x 960 and 1280 x 720),
//                       register-level: window, exposure, gain and line length as the family
//                       writes them (sim_cmos13_sensor.h); colour bars brighter with them
//   usb-cmos03          colour CMOS camera of family 03, 0x3010 (USB 3.0, 3584 x 2746), register-level:
//                       window, clock, exposure, colour gains and line length as the family writes
//                       them (sim_cmos_smia_sensor.h); colour bars brighter with them
//   usb-cmos05          the same for family 05, 0x3850 (3328 x 2548)
//   usb-cmos11          colour CMOS camera of family 11 on its newer hardware (FPGA 0x0600), 0x3018
//                       (USB 3.0, 4912 x 3684), register-level: chip id, chip variant, window,
//                       exposure, gain and line length (sim_cmos_smia_sensor.h); chipid=<n>|never
//   usb-cmos02          colour camera of family 02 with an on-camera ISP, 0x13AD (4928 x 4928),
//                       register-level: bridge, sensor pages, chip id, window, exposure, gain and
//                       line length as the family writes them (sim_isp_cmos_sensor.h)
//   usb-cmos07          the same for family 07, 0x132B (4048 x 3040), its sensor registers in
//                       0xDB lists
//   usb-cmos09          colour CMOS camera of family 09, 0x107C (4648 x 3506), register-level: the
//                       bridge's chip id, readout mode, exposure, gain and stream gate, the sensor
//                       behind the two-step bridge write (sim_sony_bridge_sensor.h)
//   usb-cmos10          the same for family 10, 0x11C8 (4640 x 3506), frames sized by its window
//   usb-cmos24          colour CMOS camera of family 24, 0x12CB (3840 x 2160), register-level: chip
//                       id 0x334B, FPGA 0x0501, the sensor's 16-bit registers written directly
//                       (request 0x26), a 60-byte trailer (sim_cmos4k_sensor.h)
//   usb-cmos25          the same for family 25, 0x116A (4096 x 2160): chip id 0x250A, FPGA 0x0502,
//                       the sensor reached through the FPGA's ports
//   usb-cmos12          colour CMOS camera of family 12, 0x6130 (1280 x 1024; requests 0x12/0x13)
//   usb-cmos15          colour CMOS camera of family 15, 0x6310 (2048 x 1536)
//   usb-cmos16          colour CMOS camera of family 16, 0x6510 (2592 x 1944)
//   usb-cmos18          colour CMOS camera of family 18, 0x6801 (3264 x 2448), chip id 0x2C01:
//                       each register-level, window, exposure, gain and line timing as the
//                       family writes them (sim_cmos_window_sensor.h); colour bars brighter
//                       with them
//   usb-isp             colour camera with an image signal processor, 0x6170 (family 07's
//                       record on the stand-in device class); its frames take
//                       the size of the resolution in register 0x0100 (4048x3040, 2024x1520,
//                       1012x760, in RAW8 or RAW12), so a still at another resolution comes at its own size
//   usb-selftrigger     the usb camera as a model with the self-trigger feature, 0x6131
//                       (a record of the simulator's own, sim_models.h)
//   usb-formats         the usb camera with a pixel-format list (its device adds HDR12HL)
//                       and two conversion gains, 0x6132
//   usb-threeformat     the usb camera with RAW8, RAW12 and the device's HDR12HL, and three
//                       conversion gains, 0x6133
//   usb-yuvpacked       the usb camera that also streams VUYY, UYVY, YUV444, RAW12PACK and
//                       RAW10PACK, 0x6134
//   usb-st4             the usb camera with an ST-4 guide port (pulses and their state), 0x6135
//   usb-lens            the usb camera with a lens port and an EF-mount lens, 0x613A: the library's lens
//                       controller identifies it, moves its focus and aperture and runs its auto focus;
//                       the picture blurs away from the best focus (sim_lens_camera.h)
//   usb-focus           the usb camera with a focus motor of its own, 0x613B: the motor stands
//                       between 100 and 3900 (registers 0x012E-0x0132 of the stand-in block)
//                       and refuses positions beyond them
//   usb-hdr             the usb camera with RAW8 and RAW12, conversion gain with HDR, the HDR
//                       k, b and threshold, defect correction in the device (register 0x012C)
//                       and no RAW12 at its binned resolutions, 0x6139
//   usb-trigger         the usb camera taking software and external triggers, 0x6136: in trigger
//                       mode it makes a frame only for a trigger
//   usb-trigger-io      usb-trigger with four I/O lines (isolated input, isolated output, two
//                       GPIO lines) that keep what the host writes, 0x6138; it also offers
//                       trigger mix, the exposure-active output with its start and end lines,
//                       the low-power time (default 50000 us), a serial port over the GPIO
//                       lines with a loopback plug (a byte sent is received) and an exposure
//                       sequencer: triggered frames take its entries' exposure and gain in turn
//   usb-20mp            the usb camera with a 20-megapixel sensor, 5472x3648 RAW8 and RAW12
//                       (2x2 and 3x3 binned sizes too), 0x6137: the image pipeline at full size
//   usb-mono-heat       usb-mono with a sensor-window heater and conversion gain with HDR, 0x101C,
//                       on the stand-in device class and its register block
//   usb-mono-shutter    the stand-in usb-mono with a mechanical shutter (register 0x0122; frames taken
//                       behind it are dark and marked in their trailer) and a cooler that
//                       always runs (no on/off switch, no power reading), 0x101D
//   usb-binskip         bin/skip colour camera, 0x6173 (family 16's record on the stand-in class)
//   usb-2630            the full-HD camera of the 2630-bridge family 14, 0x151B (self check by
//                       challenge, bridge framing; sensor registers, bridge window and chip id as
//                       its hardware has them)
//   usb-2630-17         the 5-megapixel camera of the 2630-bridge family 17, 0x137B, likewise
//   usb-led, usb-fwupdater, usb-aaf, usb-filterwheel   accessories (no frames)
//   usb-bootloader      the boot loader, 0x04B4:0x00E1
//   usb-hidguide        the stand-alone ST4 guide adapter, 0x10C4:0x82CD (HID reports)
//
// Options: legacy (bcdDevice 0x0090: status-byte writes, legacy open and close),
// bcd=<hex>, fw=<firmware level>, fps=<frames per second, 0 = as fast as read>,
// selfcheck=<polls answered "not ready" first>, chipid=<n>|never and fpgaid=<n>|never (the
// register-level cameras: the chip id of the sensor start, or the FPGA id of the open, answered from
// the (n+1)-th read, or never: the start or the open then fails), events (event pipe on endpoint 2), loopback
// (a loopback plug on the serial port: what the host sends comes back),
// light=<r>:<g>:<b> (the colour bars lit by a coloured light: each channel in percent of
// white, 0 to 400), scene=bars|counter|field (what generated frames show: colour bars through the sensor's
// mosaic, the default of usb; the counter pattern, the default of the others; or an evenly
// lit field with vignetting, dark signal and its fixed pattern, sensor_scene.h), and
// fault=<kind>[:<n>], repeatable, which makes the device fail as a real one can; n (default
// 1) is the rate, one operation in n:
//   timeout   a frame-block read times out (error 121)
//   stall     a frame-block read stalls the bulk endpoint until the host resets it (31)
//   short     a frame-block read delivers 512 bytes fewer
//   gone      the device vanishes at the n-th frame-block read (mid-frame), once
//   busy      opening the device is refused with access denied (5)
//   denied    switching the device node off or on is refused with access denied, as for a
//             user without the udev rule (re-plug and enable)
//
// The cameras' frames take the size of the readout window the host writes (registers
// 0x0108 and 0x010A of the stand-in block), so every resolution, binning and region gets
// frames of its own size; usb-isp sizes them by its resolution register instead. They come
// in the pixel format the host names in register 0x011E: 8-bit, 10- to 16-bit samples in
// two bytes (the scene's levels at that depth) or RGB888; the colour scene also in VUYY,
// UYVY, YUV444 and the packed raw formats, encoded from what it draws. YUV411 frames (one
// byte a pixel, as the host sizes them: no room for 4:1:1 samples) show the counter pattern,
// and so does the field scene in a format that is not plain samples.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_usb_device.h"

namespace vondra::sim {

std::optional<Persona> UsbPersona(std::string_view name);
// The plain colour camera ("usb") on a model with an ST4 guide port, which no built-in model
// has: the model is registered under a product id of its own at the first call; nullopt when
// the model table had no room.
std::optional<Persona> GuidePortPersona();
std::vector<std::string> UsbPersonaNames();
// Applies one option; false (with the reason) when it is not understood.
bool ApplyPersonaOption(Persona& persona, std::string_view option, std::string* error);

}  // namespace vondra::sim
