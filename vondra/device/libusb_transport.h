// The libusb-1.0 backend of the USB transport: real cameras.
//
// Devices are listed under "\\?\usb#vid_xxxx&pid_xxxx#<bus>-<port>[.<port>...]", so a
// path names a physical port and stays the same when the camera is plugged in again
// there. Opening claims interface 0; another process holding it reads as busy.
// Non-root access needs a udev rule (see the README).
#pragma once

#include <memory>

#include "device/usb_transport.h"

namespace vondra {

// A libusb backend with its own libusb context. The context lives on while a transport
// the backend opened is still open, and ends with the last of them.
std::unique_ptr<UsbBackend> MakeLibUsbBackend();

// Win32 error numbers for libusb results (negative LIBUSB_ERROR_* codes) and for the
// status of a finished asynchronous transfer (LIBUSB_TRANSFER_*). `gone` is set when
// the result means the device has been unplugged.
DWORD Win32ErrorFromLibusb(int error, bool* gone = nullptr);
DWORD Win32ErrorFromTransferStatus(int status, bool* gone = nullptr);

}  // namespace vondra
