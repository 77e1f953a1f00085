// The engine's broadcast calls: serving a session and asking about it. The dialogs that
// ask the user first are the engine's dialog library's.
#include <algorithm>
#include <string>
#include <utility>

#include "api/handles.h"
#include "broadcast/broadcast_server.h"
#include "platform/utf16.h"
#include "ravek/ravek.h"

extern "C" {

HRESULT ravek_serve_broadcast(RavekCapture* capture, const char16_t* address, std::int32_t port) {
  auto s = ravek::FindSession(capture);
  // Port 0 is refused, so the system never picks the port itself.
  if (!s || port < 1 || port > 65535) return E_INVALIDARG;
  ravek::broadcast::ServerSetup setup;
  // A null address becomes the empty string, which serves on every interface.
  setup.address = address ? platform::Utf16ToUtf8(address) : std::string();
  setup.port = port;
  return s->StartBroadcast(std::move(setup));
}

HRESULT ravek_stop_broadcast(RavekCapture* capture) {
  auto s = ravek::FindSession(capture);
  return s ? s->StopBroadcast() : E_INVALIDARG;
}

BOOL ravek_fbroadcasting(RavekCapture* capture) {
  auto s = ravek::FindSession(capture);
  return s && s->Broadcasting();
}

BOOL ravek_broadcast_url(RavekCapture* capture, char16_t* text, std::int32_t capacity) {
  auto s = ravek::FindSession(capture);
  // The session must be broadcasting before LastBroadcast() is dereferenced for its address.
  if (!s || !text || capacity <= 0 || !s->Broadcasting()) return FALSE;
  const std::u16string url = platform::Utf8ToUtf16(s->LastBroadcast()->Url());
  if (url.size() >= static_cast<std::size_t>(capacity)) return FALSE;
  std::copy(url.begin(), url.end(), text);
  text[url.size()] = u'\0';
  return TRUE;
}

}  // extern "C"
