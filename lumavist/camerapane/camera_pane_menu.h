// The camera pane's own menu as windows: the EEPROM address dialog, the network address
// dialog, and what the menu's commands need of the program (the camera library's network
// address functions, the live camera's id) and of the user (file, address, name, record).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <wx/dialog.h>

#include "camerapane/camera_menu.h"
#include "platform/wintypes.h"

class wxTextCtrl;
class wxRadioButton;

namespace lumavist::camerapane {

struct CameraMenuServices {
  // The camera library's DllGigeReadId / DllGigeWriteId (null: not bound).
  std::function<HRESULT(const std::u16string& cameraId, const char* key, int length, void* data)> gigeReadId;
  std::function<HRESULT(const std::u16string& cameraId, const char* key, int length, const void* data)> gigeWriteId;
  // The current live window's camera id.
  std::function<std::u16string()> liveCameraId;
  // The capture engine enumerates cameras by name.
  std::function<bool()> enumByName;
  // Message 1164 to the main window: the device list changed.
  std::function<void()> deviceListChanged;

  // What the user chooses; null: the real dialogs ask. Each nullopt/false is Cancel.
  std::function<std::optional<wxString>(const wxString& extension, const wxString& filter)> chooseSaveFile;
  std::function<std::optional<std::uint32_t>()> askAddress;
  std::function<std::optional<wxString>()> askName;
  std::function<bool(GigeAddressRecord&)> editGige;
};

// "Address": edit 1039 starts as "0x0"; OK keeps a valid address, otherwise warns with
// "ids_inputv" and stays open.
class CAddressDlg final : public wxDialog {
 public:
  static constexpr int kIdEdit = 1039;
  explicit CAddressDlg(wxWindow* parent);
  // OK: true (and Address() set) when the text is a valid address; otherwise warns.
  bool Accept();
  std::uint32_t Address() const { return address_; }
  wxTextCtrl* Edit() const { return edit_; }

 private:
  wxTextCtrl* edit_ = nullptr;
  std::uint32_t address_ = 0;
};

// "Network": link-local (1197) or manual (1207) addressing, the IP address (2003) and
// subnet mask (2004) as dotted-quad text. Edits the record in place on OK.
class CGigenetDlg final : public wxDialog {
 public:
  static constexpr int kIdLinkLocal = 1197, kIdManual = 1207, kIdAddress = 2003, kIdMask = 2004;
  CGigenetDlg(wxWindow* parent, GigeAddressRecord& record);
  // OK: false (with "ids_inputv" and the focus on the address) for a zero or malformed
  // address, a malformed mask; otherwise the record is rewritten and true.
  bool Accept();

 private:
  GigeAddressRecord& record_;
  wxRadioButton* lla_ = nullptr;
  wxRadioButton* manual_ = nullptr;
  wxTextCtrl* address_ = nullptr;
  wxTextCtrl* mask_ = nullptr;
};

}  // namespace lumavist::camerapane
