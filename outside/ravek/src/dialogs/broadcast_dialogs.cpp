// Start Broadcast and Open Broadcast: the address a broadcast is served on or read from.
// Each checks its entry on OK (a refused one keeps the dialog open and says why) and keeps
// what worked under the engine's profile key.
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>

#include "api/handles.h"
#include "broadcast/broadcast_options.h"
#include "dialogs/options_dialog.h"
#include "media/ffmpeg_source.h"
#include "platform/utf16.h"
#include "ravek/ravek.h"
#include "record/record_options.h"

namespace ravek {
namespace {

// Why a broadcast could not start on `address`:`port`, in the user's words.
wxString ServeFault(HRESULT hr, const wxString& address, int port) {
  // An empty address means every interface, so the text reads "Port 8090 is already in use on
  // every address of this computer". The invalid-address message quotes `address` itself, since
  // only a typed address can be named there.
  const wxString where = address.empty() ? wxString("every address of this computer") : address;
  switch (hr) {
    case RAVEK_E_ADDRESS_IN_USE:
      return wxString::Format("Port %d is already in use on %s. Choose another port.", port, where);
    case RAVEK_E_ADDRESS_INVALID:
      return wxString::Format("\"%s\" is not an address of this computer.", address);
    case E_ACCESSDENIED:
      return wxString::Format("Port %d may not be used by this program. Choose a port above 1023.", port);
    case E_INVALIDARG:
      return "Enter an address without control characters and a port from 1 to 65535.";
    case E_UNEXPECTED:
      return "The camera shows no picture, is recording or broadcasts already.";
    // Any other failure is shown by its number; the cast gives %08x the unsigned argument it
    // expects.
    default:
      return wxString::Format("The broadcast could not start (0x%08x).", static_cast<unsigned>(hr));
  }
}

}  // namespace
}  // namespace ravek

extern "C" {

// The broadcast is started inside the OK check, while the dialog is still up, so a failure becomes
// the error line and the user can change the entry and try again. Answers E_INVALIDARG for a
// capture without a session and S_FALSE on Cancel.
HRESULT ravek_start_broadcast(RavekCapture* capture, void* owner) {
  if (!ravek::FindSession(capture)) return E_INVALIDARG;
  const std::string key = ravek::record::EngineProfileKey();
  ravek::broadcast::BroadcastOptions options = ravek::broadcast::LoadBroadcastOptions(key);
  ravek::OptionsDialog dialog(owner, "Start Broadcast", "ravek_start_broadcast");
  auto* address = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(options.address), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "address");
  address->SetHint("every address");
  dialog.Row("&Address:", address);
  auto* port = new wxSpinCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                              1, 65535, options.port, "port");
  dialog.Row("&Port:", port);
  // Capturing the locals by reference holds because Run returns only after the modal loop has
  // ended.
  const int answer = dialog.Run([&]() -> wxString {
    const wxString typed = address->GetValue().Strip(wxString::both);
    const std::u16string wide = platform::Utf8ToUtf16(std::string(typed.utf8_str()));
    // Shows the busy cursor until the check returns, as the start runs on this thread and the
    // dialog does not react meanwhile.
    wxBusyCursor wait;
    const HRESULT hr = ravek_serve_broadcast(capture, wide.c_str(), port->GetValue());
    if (FAILED(hr)) return ravek::ServeFault(hr, typed, port->GetValue());
    // Reached only after a successful start, so a refused address or port never replaces the
    // stored pair.
    options.address = std::string(typed.utf8_str());
    options.port = port->GetValue();
    ravek::broadcast::SaveBroadcastOptions(key, options);
    return {};
  });
  // OK alone does not give S_OK: the capture is asked once more whether it is broadcasting at this
  // moment.
  return answer == wxID_OK && ravek_fbroadcasting(capture) ? S_OK : S_FALSE;
}

// Opens nothing itself: it answers 1 with the address as null-terminated UTF-16 in `text`, or 0
// with `text` left untouched. The entry is judged by its form only, so a stored address need not
// have been reachable.
std::int32_t ravek_open_broadcat(void* owner, char16_t* text, std::int32_t capacity) {
  // `capacity` counts UTF-16 units including the terminator, so 1 leaves no room for an address.
  if (!text || capacity <= 1) return 0;
  const std::string key = ravek::record::EngineProfileKey();
  ravek::broadcast::BroadcastOptions options = ravek::broadcast::LoadBroadcastOptions(key);
  ravek::OptionsDialog dialog(owner, "Open Broadcast", "ravek_open_broadcast");
  auto* address = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(options.source), wxDefaultPosition,
                                 wxSize(dialog.FromDIP(320), -1), 0, wxDefaultValidator, "address");
  dialog.Row("&Address:", address);
  std::u16string chosen;
  const int answer = dialog.Run([&]() -> wxString {
    const wxString typed = address->GetValue().Strip(wxString::both);
    const std::string url(typed.utf8_str());
    if (url.empty()) return "Enter the address of the broadcast, such as http://192.168.1.20:8090/.";
    if (!ravek::media::IsStreamAddress(url))
      return "Only http, https, rtsp, rtp, udp and tcp addresses can be opened.";
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 and pass for a
    // control character.
    for (const char c : url)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "The address may not hold control characters.";
    chosen = platform::Utf8ToUtf16(url);
    // Measured after the conversion, because UTF-8 bytes and UTF-16 units differ in number. With a
    // capacity of 256 the longest address is 255 units, which leaves one for the terminator.
    if (chosen.size() >= static_cast<std::size_t>(capacity)) return "The address is too long.";
    options.source = url;
    ravek::broadcast::SaveBroadcastOptions(key, options);
    return {};
  });
  if (answer != wxID_OK || chosen.empty()) return 0;
  std::copy(chosen.begin(), chosen.end(), text);
  text[chosen.size()] = u'\0';
  return 1;
}

}  // extern "C"
