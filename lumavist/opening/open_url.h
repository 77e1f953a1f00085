// The Open URL dialog: the address of a network stream or remote file, trimmed, and
// refused with a word when it is empty or not an address the video source can open.
#pragma once

#include <string>
#include <string_view>

#include <wx/dialog.h>
#include <wx/string.h>

class wxTextCtrl;

namespace lumavist::opening {

enum class AddressCheck { Empty, Malformed, Valid };

// Blanks at both ends do not count. A valid address is "<scheme>://<host>[...]" with a
// scheme of a network source (rtsp, rtsps, rtmp, rtp, udp, srt, http, https), a host, and
// no blanks or control characters inside.
AddressCheck CheckStreamAddress(std::string_view text);
std::string TrimmedAddress(std::string_view text);

// Whether a web address names a picture file rather than a stream: the last segment of
// its path ends in one of `patterns` ("*.jpg;*.png", compared without regard to case).
// Such an address opens in an image window, which downloads the file.
bool AddressNamesPicture(std::string_view address, const wxString& patterns);

class OpenUrlDialog final : public wxDialog {
 public:
  explicit OpenUrlDialog(wxWindow* parent);
  // The trimmed address after OK.
  const wxString& Address() const { return address_; }
  // OK's rule: an empty or malformed address keeps the dialog open, says why and puts the
  // focus on the edit.
  bool Accept();

 private:
  wxTextCtrl* edit_ = nullptr;
  wxString address_;
};

}  // namespace lumavist::opening
