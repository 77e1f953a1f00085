// Camera ids and the open paths: an id (or an enumeration index, or nothing for the
// first camera) becomes a camera object.
//
// Id syntax (wide text):
//   ""                  the first camera enumeration lists; "$" or "@" alone: the same
//                       with that prefix's defaults
//   "$<id>" / "@<id>"   the id with "wb=rgb;ae=false" / "wb=rgb;ae=true" before its own
//                       parameters; an id with neither prefix nor ";" gets
//                       "wb=temptint;ae=true"
//   "<id>;<params>"     everything from the first ";" on is the parameter list
//   "sn:<serial>"       the camera with that serial number; "name:<name>" by user name
//   "~", "ip:", "mac:"  a GigE camera; "|" a PCIe camera; "^" a GenTL camera
//   "\\?\usb#vid_xxxx&pid_xxxx#..."  a USB device path (also in capitals)
//   "<n>-<pid>"         the n-th USB device with that hexadecimal product id
//
// The open paths never throw and report failure only by a null result and their log
// lines; a USB device that is recognised but cannot be opened (busy, not answering)
// still gives a camera object, whose open result says why.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace vondra {

class BaseImpl;
class ICam;

struct CameraIdParts {
  std::u16string cameraId;
  std::u16string params;  // "" or a list starting with the defaults or with ";"
};

// The parameter lists the prefixes put in front.
inline constexpr std::u16string_view kParamsDollar = u"wb=rgb;ae=false";
inline constexpr std::u16string_view kParamsAt = u"wb=rgb;ae=true";
inline constexpr std::u16string_view kParamsPlain = u"wb=temptint;ae=true";

CameraIdParts ParseCameraId(std::u16string_view id);
// For the paths that take an id but do not open through OpenInternal: one leading "!",
// "@", "$" or "%" and everything from the first ";" on are dropped. Null gives "".
std::u16string StripCameraId(const char16_t* id);
// "~", "ip:" or "mac:" at the head, exact case.
bool IsGigeId(std::u16string_view cameraId);

// One open path: (camera id, parameter list) -> camera object or null.
using OpenPath = std::function<BaseImpl*(const std::u16string& cameraId, const std::u16string& params)>;

// How the "sn:" and "name:" searches read a USB candidate: its serial number or its
// user-given name as narrow text (at most 64 bytes). A failure skips the candidate.
struct UsbIdentityReaders {
  std::function<HRESULT(const std::u16string& id, std::string& text)> serialNumber;
  std::function<HRESULT(const std::u16string& id, std::string& text)> userName;
};
// The readers that open each candidate briefly as a shared USB device.
UsbIdentityReaders DeviceIdentityReaders();

// The USB open through the model table: the product id (from the path or the index
// form) selects the first record that lists it; that record's factory builds the object.
BaseImpl* OpenUsb(const std::u16string& cameraId, const std::u16string& params);
// The searches by serial number and name and the other back ends; null hands the id on
// to the USB open. `usbOpen` opens a matching search candidate.
BaseImpl* OpenDispatch(const std::u16string& cameraId, const std::u16string& params,
                       const UsbIdentityReaders& readers, const OpenPath& usbOpen);

// Parses the id and opens it: the dispatch first, then the USB open.
BaseImpl* OpenInternal(const char16_t* id);
BaseImpl* OpenInternal(const char16_t* id, const OpenPath& dispatch, const OpenPath& usbOpen);
// The first enumerated camera, with the prefix character ("$" or "@") or 0.
BaseImpl* OpenHelper(char16_t prefix);
// The camera at an enumeration index; null past the end.
BaseImpl* OpenByIndex(std::uint32_t index);

// The bodies of the exported opens and close. A camera they open is one of the process
// library's open cameras until CloseCamera closes it there: the close waits for the calls
// inside (the exports') to leave before the camera goes. A close from one of the camera's
// own threads, or from inside a call on it, is refused and leaves it open.
ICam* OpenCamera(const char16_t* id);
ICam* OpenCameraByIndex(std::uint32_t index);
void CloseCamera(ICam* camera);

}  // namespace vondra
