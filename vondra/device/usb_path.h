// Device paths of USB cameras and the kernel-driver id form.
//
// A device path is "\\?\usb#vid_xxxx&pid_xxxx#<instance>" (lower-case hex), optionally
// followed by "#{<interface class>}". The instance is the physical port for libusb
// devices ("<bus>-<port>[.<port>...]") and "sim<n>" for simulated ones.
//
// The kernel-driver id "<instance>-<pid>" has no driver behind it on Linux; it is
// mapped to the <instance>-th listed device (from 0, in the bus's order) of vendor
// 0x0547 (or the boot loader 0x04B4:0x00E1) with that product id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vondra {

// The class whose suffix every opened file name carries, and the maker's class.
inline constexpr std::u16string_view kUsbDeviceClassText = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
inline constexpr std::u16string_view kMakerClassText = u"{05476310-0000-0000-0000-000000000000}";

struct UsbIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// Parses "\\?\usb#vid_%04hx&pid_%04hx" or "\\?\USB#VID_%04hx&PID_%04hx" at the start
// of `path`; both ids must be non-zero. Text after the ids is not looked at.
std::optional<UsbIds> ParseUsbDevicePath(std::u16string_view path);

struct KernelDriverId {
  std::uint32_t instance = 0;
  std::uint16_t productId = 0;
};
// Parses "%u-%04hx" (decimal instance, dash, one to four hex digits); text after that
// is ignored, as the driver's own parse does.
std::optional<KernelDriverId> ParseKernelDriverId(std::u16string_view id);

// "\\?\usb#vid_%04x&pid_%04x#<instance>".
std::u16string MakeUsbDevicePath(std::uint16_t vendorId, std::uint16_t productId, std::u16string_view instance);

// The path without a trailing "#{...}" interface-class part.
std::u16string_view StripInterfaceClass(std::u16string_view path);
// The text after the last '#' ("" when there is none).
std::u16string_view InstanceOf(std::u16string_view path);

// Vendor rule for camera devices: 0x0547 with any product, or 0x04B4 with 0x00E1 only.
constexpr bool IsCameraVendor(std::uint16_t vid, std::uint16_t pid) {
  return vid == 0x0547 || (vid == 0x04B4 && pid == 0x00E1);
}
// What a user who may not open a camera's device node, or switch it off and on, is told
// to do. The rule file grants both for the vendors above and the guide adapter below.
inline constexpr char kUdevRuleAdvice[] =
    "install the udev rule vondra/device/70-vondra.rules of the source tree as /etc/udev/rules.d/70-vondra.rules, "
    "reload the rules (udevadm control --reload-rules && udevadm trigger) and plug the camera in again; "
    "re-plug and enable also need the user in the plugdev group";
constexpr bool IsBootLoader(std::uint16_t vid, std::uint16_t pid) { return vid == 0x04B4 && pid == 0x00E1; }
// The stand-alone ST4 guide adapter, a HID device the USB backends list beside the cameras.
inline constexpr std::uint16_t kGuideAdapterVendor = 0x10C4;
inline constexpr std::uint16_t kGuideAdapterProduct = 0x82CD;
constexpr bool IsGuideAdapter(std::uint16_t vid, std::uint16_t pid) {
  return vid == kGuideAdapterVendor && pid == kGuideAdapterProduct;
}

}  // namespace vondra
