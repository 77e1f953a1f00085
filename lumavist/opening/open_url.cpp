/*
 * Asks for a web or stream address and checks its form before accepting it. CheckStreamAddress
 * trims the text and takes it apart from left to right: scheme, user information, host, port. The
 * dialog's Accept uses that verdict to store the address or keep the dialog open.
 * AddressNamesPicture runs the same check first, then compares the extension of the last path
 * segment with a pattern list. Nothing here contacts the network.
 */
#include "opening/open_url.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::opening {
namespace {

constexpr std::array<std::string_view, 8> kSchemes = {"rtsp", "rtsps", "rtmp", "rtp", "udp", "srt", "http", "https"};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string TrimmedAddress(std::string_view text) {
  // The cast matters: isspace is undefined for negative values, which the bytes of non-ASCII UTF-8
  // text can be where char is signed.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

AddressCheck CheckStreamAddress(std::string_view text) {
  const std::string address = TrimmedAddress(text);
  if (address.empty()) return AddressCheck::Empty;
  for (const char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return AddressCheck::Malformed;
  const std::size_t mark = address.find("://");
  if (mark == std::string::npos || mark == 0) return AddressCheck::Malformed;
  const std::string scheme = Lower(std::string_view(address).substr(0, mark));
  if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end()) return AddressCheck::Malformed;
  // The authority: optional user information, then the host (a bracketed IPv6 address
  // or a name), then an optional numeric port.
  std::string_view rest = std::string_view(address).substr(mark + 3);
  // Ends at the path, query or fragment, whichever comes first; without any of them it is the
  // whole rest.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last "@" ends the user information, so "user:p@ss@cam:554" leaves "cam:554". This must
  // happen before the port is split off, or the colon after "user" would be taken for the port's.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    // A bracket closing at position 1 is an empty "[]" and is refused.
    if (close == std::string_view::npos || close < 2) return AddressCheck::Malformed;
    // The brackets stay with the host: "[::1]:554" gives host "[::1]" and port "554". They also
    // tell the character check below to leave this form alone.
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return AddressCheck::Malformed;
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    // Split at the first colon, so an IPv6 address without brackets fails: "::1" leaves an empty
    // host, and further colons land in the port, where only digits pass.
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return AddressCheck::Malformed;
  }
  if (host.empty()) return AddressCheck::Malformed;
  if (host.front() != '[')
    for (const char c : host)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '%'))
        return AddressCheck::Malformed;
  // The length and digit checks must come before stoi: they limit it to 99999, so it can neither
  // overflow nor meet a non-digit. The range check then refuses 65536 and above.
  if (port.size() > 5) return AddressCheck::Malformed;
  for (const char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return AddressCheck::Malformed;
  if (!port.empty() && std::stoi(std::string(port)) > 65535) return AddressCheck::Malformed;
  return AddressCheck::Valid;
}

bool AddressNamesPicture(std::string_view address, const wxString& patterns) {
  if (CheckStreamAddress(address) != AddressCheck::Valid) return false;
  const std::string trimmed = TrimmedAddress(address);
  // The check above guarantees that "://" is present, so find cannot fail here.
  std::string_view rest = std::string_view(trimmed).substr(trimmed.find("://") + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;  // no path: a server, not a file
  const std::string_view name = rest.substr(rest.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  // A name without a dot, or with nothing after its last dot, has no extension to compare.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  // Put in the form of a pattern, so ".JPG" becomes "*.jpg" and must equal a whole entry; "*.*"
  // therefore does not match every file.
  const std::string extension = "*" + Lower(name.substr(dot));
  wxStringTokenizer tokens(patterns, ";");
  while (tokens.HasMoreTokens())
    if (Lower(tokens.GetNextToken().Trim().Trim(false).utf8_string()) == extension) return true;
  return false;
}

OpenUrlDialog::OpenUrlDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Open Url") {
  edit_ = new wxTextCtrl(this, 1039);
  edit_->SetMinSize(wxSize(FromDIP(360), -1));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(edit_, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  // The event is not skipped, so the dialog's own OK handling does not run and a refused address
  // leaves it open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
  // The address is typed at once: the edit, not the default button, takes the keys.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
    e.Skip();
    // Delayed until the current event has been handled, so that the default setup cannot move the
    // focus afterwards.
    CallAfter([this] { edit_->SetFocus(); });
  });
  CentreOnParent();
}

bool OpenUrlDialog::Accept() {
  const std::string text = edit_->GetValue().utf8_string();
  const AddressCheck check = CheckStreamAddress(text);
  if (check != AddressCheck::Valid) {
    // The text is selected before the message appears, so the user can type over it once the box
    // is closed.
    edit_->SetFocus();
    edit_->SelectAll();
    ui::ShowMessageBox(this,
                       check == AddressCheck::Empty
                           ? wxString("Type the address of a stream or of a picture on the web, for example "
                                      "rtsp://camera/live or https://server/picture.jpg.")
                           : ui::UiText("ids_inputv"),
                       wxOK | wxICON_INFORMATION);
    return false;
  }
  // The check returns only a verdict, so the text is trimmed again here. A refused address returns
  // earlier and leaves address_ unchanged.
  address_ = wxString::FromUTF8(TrimmedAddress(text));
  return true;
}

}  // namespace lumavist::opening
