// The engine's C interface: thin calls into the sessions and sources.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "api/handles.h"
#include "api/sources.h"
#include "controls/control_page.h"
#include "controls/interfaces.h"
#include "media/ffmpeg_source.h"
#include "media/media_module.h"
#include "platform/utf16.h"

namespace ravek {
namespace {

// Guards the handle map. The functions here hold it just long enough to look up, insert, take out
// or swap entries, and let go before calling into a session, so a slow stop does not block lookups
// for other captures.
std::mutex g_handlesMutex;
// Built on the first call, so it does not depend on the order in which globals are initialised. It
// takes no lock itself: a caller must hold g_handlesMutex for as long as it uses the reference.
std::map<RavekCapture*, std::shared_ptr<Session>>& Handles() {
  static std::map<RavekCapture*, std::shared_ptr<Session>> handles;
  return handles;
}

// A device list with its texts, from ravek_enum_device until ravek_free_dsvi.
struct DeviceList {
  // A deque, because emplace_back leaves the elements already in it where they are. The entries
  // keep c_str() pointers into these strings; a vector would move the strings as it grew, and
  // short texts stored inside the string object would move with them.
  std::deque<std::u16string> texts;
  std::vector<RavekDeviceEntry> entries;
};
std::mutex g_listsMutex;
// Keyed by the address of the first entry, which is the pointer the caller holds, so the free call
// needs nothing else to find the texts and entries that belong together. Use it under
// g_listsMutex.
std::map<const RavekDeviceEntry*, std::unique_ptr<DeviceList>>& Lists() {
  static std::map<const RavekDeviceEntry*, std::unique_ptr<DeviceList>> lists;
  return lists;
}

// Capability lists handed out, freed by ravek_free_capability.
std::mutex g_capsMutex;
// The key is the data pointer of the vector stored under it. Moving a vector hands over its
// buffer, so the address stays right inside the map. Use it under g_capsMutex.
std::map<const RavekCapability*, std::vector<RavekCapability>>& CapabilityLists() {
  static std::map<const RavekCapability*, std::vector<RavekCapability>> lists;
  return lists;
}

// Moves the list into the map and gives the caller a bare pointer to its elements, with the count
// as the result. An empty list gives 0 and a null pointer and is not stored, so there is nothing
// to free then.
std::int32_t HandOutCapabilities(std::vector<RavekCapability> list, RavekCapability** out) {
  // Without a place for the pointer the caller could never free the list, so nothing is stored and
  // the count is 0 even for a list with elements.
  if (!out) return 0;
  *out = nullptr;
  if (list.empty()) return 0;
  const auto count = static_cast<std::int32_t>(list.size());
  std::lock_guard lock(g_capsMutex);
  // Read before the move, since the moved-from vector no longer owns the buffer.
  RavekCapability* data = list.data();
  CapabilityLists()[data] = std::move(list);
  *out = data;
  return count;
}

// Shared end of ravek_device and ravek_file: wraps the source in a session and registers it. A
// null result means that there was no start or no source, and then no handle exists.
RavekCapture* NewSession(std::unique_ptr<Source> source, std::int32_t kind, void* frame, void* view,
                         std::int32_t interpolation) {
  // The callers test CurrentStart() but keep no result, so it is fetched and tested again here.
  // The session then receives this very value.
  auto start = CurrentStart();
  if (!start || !source) return nullptr;
  // Modes from -1 to 4 pass unchanged and anything else becomes -1: 4 stays 4, while 7 and -3 both
  // turn into -1. A bad mode therefore does not make opening fail.
  SessionSetup setup{kind, frame, view, interpolation < -1 || interpolation > 4 ? -1 : interpolation};
  return AddSession(std::make_shared<Session>(std::move(source), setup, std::move(start)));
}

// The output must have room for 64 UTF-16 units, since that is the span handed to CopyToField
// whatever the length of the text. A null output is skipped, which lets callers ask for one text
// and not the other.
void WriteText(char16_t* out, const std::string& text) {
  if (!out) return;
  platform::CopyToField(std::span<char16_t>(out, 64), platform::Utf8ToUtf16(text));
}

}  // namespace

// The handle is the session's own address under another type. It serves as a map key and is not
// dereferenced as a RavekCapture here. The session must not be null, as FindSession refuses a null
// handle.
RavekCapture* AddSession(std::shared_ptr<Session> session) {
  // Taken before the move below, which leaves the parameter empty.
  auto* handle = reinterpret_cast<RavekCapture*>(session.get());
  std::lock_guard lock(g_handlesMutex);
  Handles()[handle] = std::move(session);
  return handle;
}

// Returns a shared reference, not a bare pointer, so a session found here outlives a ravek_free on
// another thread until the caller lets go. A null or unknown handle, or one already freed, gives
// null.
std::shared_ptr<Session> FindSession(RavekCapture* handle) {
  if (!handle) return nullptr;
  std::lock_guard lock(g_handlesMutex);
  auto it = Handles().find(handle);
  return it == Handles().end() ? nullptr : it->second;
}

// Takes the session out of the map without stopping it; that is left to the caller. Removing the
// same handle again finds nothing and returns null, so a session is handed out for freeing once.
std::shared_ptr<Session> RemoveSession(RavekCapture* handle) {
  std::lock_guard lock(g_handlesMutex);
  auto it = Handles().find(handle);
  if (it == Handles().end()) return nullptr;
  // Moved out before the erase, so that the erase destroys just an empty pointer. Otherwise the
  // last reference could go here and the session's destructor would run under the lock.
  auto session = std::move(it->second);
  Handles().erase(it);
  return session;
}

// Empties the map in one swap under the lock, then stops the sessions outside it. From the swap
// on, their handles are unknown to other threads. The local map drops its references after the
// last Stop has returned.
void FreeAllSessions() {
  std::map<RavekCapture*, std::shared_ptr<Session>> all;
  {
    std::lock_guard lock(g_handlesMutex);
    all.swap(Handles());
  }
  for (auto& [handle, session] : all) session->Stop(0);
}

}  // namespace ravek

using ravek::FindSession;

extern "C" {

// Returns a list in either case, ended by an entry with a null id: two devices give three entries,
// and without a start the end entry stands alone. The caller walks to the null id and hands the
// first pointer to ravek_free_dsvi.
RavekDeviceEntry* ravek_enum_device(void) {
  auto list = std::make_unique<ravek::DeviceList>();
  if (ravek::CurrentStart()) {
    for (auto& d : ravek::ListDevices()) {
      RavekDeviceEntry e{};
      // The text goes into the deque first and the entry points at that stored copy, since the
      // device record lasts only as long as this loop.
      e.id = list->texts.emplace_back(std::move(d.id)).c_str();
      e.name = list->texts.emplace_back(std::move(d.name)).c_str();
      e.kind = d.kind;
      e.family = d.family;
      e.model = d.model;
      list->entries.push_back(e);
    }
  }
  list->entries.push_back(RavekDeviceEntry{});  // the end: a null id
  // Must follow the last push_back: growing the vector can move the entries, and this address is
  // both the caller's pointer and the map key.
  RavekDeviceEntry* data = list->entries.data();
  std::lock_guard lock(ravek::g_listsMutex);
  ravek::Lists()[data] = std::move(list);
  return data;
}

HRESULT ravek_factorymode(std::int32_t on) {
  ravek::SetFactoryMode(on != 0);
  return S_OK;
}

std::uint32_t ravek_get_framerate(void) { return static_cast<std::uint32_t>(ravek::media::PlaybackPercent()); }

// The text is kept per thread, so the pointer stays valid until the same thread calls again or
// ends; calls on other threads do not touch it. The caller must not free it.
const char* ravek_media_error(void) {
  thread_local std::string text;
  text = ravek::media::FfmpegError();
  return text.c_str();
}

// The upper limit is tested while the value is still unsigned, so 4294967295 is refused before the
// cast could turn it into -1. A value refused by SetPlaybackPercent gives the same error.
HRESULT ravek_set_framerate(std::uint32_t percent) {
  if (percent > static_cast<std::uint32_t>(ravek::media::kMaxPlaybackPercent)) return E_INVALIDARG;
  return ravek::media::SetPlaybackPercent(static_cast<int>(percent)) ? S_OK : E_INVALIDARG;
}

// Looks the pointer up instead of deleting it, so null, an unknown pointer or a second call does
// nothing. The id and name texts go together with the entries.
void ravek_free_dsvi(RavekDeviceEntry* list) {
  std::lock_guard lock(ravek::g_listsMutex);
  ravek::Lists().erase(list);
}

// The end entry of a device list has a null id, so passing it gives null. The entry's kind both
// selects the source and is recorded in the session's setup.
RavekCapture* ravek_device(void* frame, void* view, std::int32_t interpolation, const RavekDeviceEntry* entry) {
  if (!entry || !entry->id || !ravek::CurrentStart()) return nullptr;
  return ravek::NewSession(ravek::SourceForDevice(entry->kind, entry->id), entry->kind, frame, view, interpolation);
}

RavekCapture* ravek_file(void* frame, void* view, std::int32_t interpolation, const char16_t* path) {
  if (!path || !ravek::CurrentStart()) return nullptr;
  return ravek::NewSession(ravek::SourceForFile(path), RAVEK_KIND_VIDEO_FILE, frame, view, interpolation);
}

// The pattern for most calls below: the local shared pointer keeps the session alive until the
// call returns, even if another thread frees the handle meanwhile. An unknown handle gives
// E_INVALIDARG, or a neutral value such as 0 or FALSE where the result is no HRESULT.
HRESULT ravek_start(RavekCapture* capture, std::int32_t frontEnd, std::int32_t backEnd, std::int32_t triggerMode) {
  auto s = FindSession(capture);
  return s ? s->Start(frontEnd, backEnd, triggerMode) : E_INVALIDARG;
}

void ravek_stop(RavekCapture* capture, std::int32_t code) {
  if (auto s = FindSession(capture)) s->Stop(code);
}

// The handle leaves the map before the stop begins, so new calls no longer find the session while
// it winds down. Calls already running hold their own reference, and the session is destroyed when
// the last one is dropped.
void ravek_free(RavekCapture* capture) {
  if (auto s = ravek::RemoveSession(capture)) s->Stop(0);
}

// With an iid the result is an interface made over the source's controls; with a null iid it is
// whatever the source itself gives out. The iid is passed on untyped.
void* ravek_get_interface(RavekCapture* capture, const void* iid) {
  auto s = FindSession(capture);
  if (!s) return nullptr;
  if (iid) return MakeDeviceInterface(s->source().Controls(), iid);
  return s->source().Interface();
}

std::int32_t ravek_get_state(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s ? s->State() : RAVEK_STATE_IDLE;
}

HRESULT ravek_put_state(RavekCapture* capture, std::int32_t state) {
  auto s = FindSession(capture);
  return s ? s->PutState(state) : E_INVALIDARG;
}

// Unlike ravek_put_state this returns a state, not an HRESULT, so an unknown handle reads as idle
// and not as an error.
std::int32_t ravek_update_state(RavekCapture* capture, std::int32_t state) {
  auto s = FindSession(capture);
  return s ? s->UpdateState(state) : RAVEK_STATE_IDLE;
}

BOOL ravek_fsource(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s && s->DeliversPictures();
}

BOOL ravek_fpreviewing(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s && s->Previewing();
}

HRESULT ravek_control_framerate(RavekCapture* capture, std::int32_t on) {
  auto s = FindSession(capture);
  return s ? s->ControlFrameRate(on != 0) : E_INVALIDARG;
}

// The outputs are written only when both sides are positive, so after FALSE the caller's variables
// hold what they held before. Either pointer may be null.
BOOL ravek_video_size(RavekCapture* capture, std::int32_t* width, std::int32_t* height) {
  auto s = FindSession(capture);
  if (!s) return FALSE;
  const ravek::Size size = s->source().VideoSize();
  if (size.width <= 0 || size.height <= 0) return FALSE;
  if (width) *width = size.width;
  if (height) *height = size.height;
  return TRUE;
}

// With a still size of 0 x 0 and a live picture of 1920 x 1080 this reports 1920 x 1080. FALSE
// comes back only when neither size is usable or the handle is unknown.
BOOL ravek_still_size(RavekCapture* capture, std::int32_t* width, std::int32_t* height) {
  auto s = FindSession(capture);
  if (!s) return FALSE;
  ravek::Size size = s->source().StillSize();
  if (size.width <= 0 || size.height <= 0) size = s->source().VideoSize();  // stills come from the live picture
  if (size.width <= 0 || size.height <= 0) return FALSE;
  if (width) *width = size.width;
  if (height) *height = size.height;
  return TRUE;
}

BOOL ravek_has_still(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s && s->source().HasStill();
}

// An unknown handle goes the same way as a source with no capabilities: an empty list, so *list
// becomes null and the result is 0. A list that is handed out belongs in ravek_free_capability.
std::int32_t ravek_get_capability(RavekCapture* capture, RavekCapability** list) {
  auto s = FindSession(capture);
  return ravek::HandOutCapabilities(s ? s->source().Capabilities() : std::vector<RavekCapability>{}, list);
}

std::int32_t ravek_get_still_capability(RavekCapture* capture, RavekCapability** list) {
  auto s = FindSession(capture);
  return ravek::HandOutCapabilities(s ? s->source().StillCapabilities() : std::vector<RavekCapability>{}, list);
}

// Erasing the map entry destroys the vector and with it the memory the caller was reading. Null
// matches nothing, as empty lists are not stored.
void ravek_free_capability(RavekCapability* list) {
  std::lock_guard lock(ravek::g_capsMutex);
  ravek::CapabilityLists().erase(list);
}

HRESULT ravek_put_size(RavekCapture* capture, std::int32_t width, std::int32_t height) {
  auto s = FindSession(capture);
  return s ? s->PutShownSize(width, height) : E_INVALIDARG;
}

HRESULT ravek_put_esize(RavekCapture* capture, std::int32_t index, std::int32_t still) {
  auto s = FindSession(capture);
  return s ? s->SelectSize(index, still != 0) : E_INVALIDARG;
}

HRESULT ravek_put_bin(RavekCapture* capture, std::int32_t binX, std::int32_t binY) {
  auto s = FindSession(capture);
  return s ? s->PutBinning(binX, binY) : E_INVALIDARG;
}

// The region is read from and written to the source directly, whereas size and binning go through
// the session.
HRESULT ravek_get_roi(RavekCapture* capture, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                      std::int32_t* height) {
  auto s = FindSession(capture);
  return s ? s->source().GetRoi(x, y, width, height) : E_INVALIDARG;
}

HRESULT ravek_put_roi(RavekCapture* capture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  auto s = FindSession(capture);
  return s ? s->source().PutRoi(x, y, width, height) : E_INVALIDARG;
}

HRESULT ravek_put_codec(RavekCapture* capture, std::int32_t codec) {
  auto s = FindSession(capture);
  return s ? s->source().PutCodec(codec) : E_INVALIDARG;
}

HRESULT ravek_put_interp(RavekCapture* capture, std::int32_t mode) {
  auto s = FindSession(capture);
  return s ? s->PutInterpolation(mode) : E_INVALIDARG;
}

std::uint32_t ravek_get_fourcc(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s ? s->source().Fourcc() : 0;
}

HRESULT ravek_put_trigger(RavekCapture* capture, std::int32_t mode, std::int32_t state) {
  auto s = FindSession(capture);
  return s ? s->PutTrigger(mode, state) : E_INVALIDARG;
}

HRESULT ravek_get_trigger(RavekCapture* capture, std::int32_t* mode, std::int32_t* state) {
  auto s = FindSession(capture);
  if (!s) return E_INVALIDARG;
  // Mode and state come out of a single call, not two separate queries. Either output may be null.
  const auto [m, st] = s->Trigger();
  if (mode) *mode = m;
  if (state) *state = st;
  return S_OK;
}

BOOL ravek_en_isp(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s && s->source().StillThroughIsp() ? TRUE : FALSE;
}

HRESULT ravek_put_capture(RavekCapture* capture, std::int32_t format) {
  auto s = FindSession(capture);
  return s ? s->PutCaptureFormat(format) : E_INVALIDARG;
}

// Despite the name this returns the source's duration; the current position comes from
// ravek_get_pos. Both give 0 for an unknown handle.
std::int64_t ravek_get_seek(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s ? s->source().Duration() : 0;
}

std::int64_t ravek_get_pos(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s ? s->source().Position() : 0;
}

HRESULT ravek_put_pos(RavekCapture* capture, std::int64_t position) {
  auto s = FindSession(capture);
  return s ? s->Seek(position) : E_INVALIDARG;
}

std::int32_t ravek_get_speed(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s ? s->Speed() : 0;
}

HRESULT ravek_put_speed(RavekCapture* capture, std::int32_t speed) {
  auto s = FindSession(capture);
  return s ? s->PutSpeed(speed) : E_INVALIDARG;
}

HRESULT ravek_step(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s ? s->Step() : E_INVALIDARG;
}

// The array must hold at least as many pointers as the session has surface slots, because each
// slot is filled from it and no count is passed. A null array clears all slots.
HRESULT ravek_init_dx(RavekCapture* capture, void* const* surfaces) {
  auto s = FindSession(capture);
  if (!s) return E_INVALIDARG;
  for (std::size_t i = 0; i < s->surfaces().size(); ++i) s->surfaces()[i] = surfaces ? surfaces[i] : nullptr;
  return S_OK;
}

// Slots 0 to 4 clear that one surface and 5 stands for all of them. Other numbers are refused
// before the array is indexed.
HRESULT ravek_fini_dx(RavekCapture* capture, std::int32_t slot) {
  auto s = FindSession(capture);
  if (!s || slot < 0 || slot > 5) return E_INVALIDARG;
  if (slot == 5) {
    s->surfaces().fill(nullptr);
  } else {
    s->surfaces()[static_cast<std::size_t>(slot)] = nullptr;
  }
  return S_OK;
}

// The engine draws no motion layer of its own, so the motion message needs nothing.
void ravek_moti_dx(RavekCapture*, std::uintptr_t, std::intptr_t) {}

// Overlays are drawn over the picture after it: without a memory DC they would flicker.
std::int32_t ravek_draw_buffered(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s && s->Overlay().Any() ? 1 : 0;
}

// A purpose outside 0 to 3 gives 0 without reaching the session, the same answer as an unknown
// handle or a grab that failed.
std::int32_t ravek_grab_still(RavekCapture* capture, std::int32_t raw, std::int32_t purpose) {
  auto s = FindSession(capture);
  if (!s || purpose < 0 || purpose > 3) return 0;
  return s->GrabStill(raw != 0, purpose) ? 1 : 0;
}

// The last four parameters are unnamed and have no effect; they only keep their places in the
// signature. Any nonzero value of still counts as true.
std::int32_t ravek_grab(RavekCapture* capture, void* buffer, RavekGrabInfo* info, std::uint32_t bufferSize,
                        std::int32_t format, std::int32_t still, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {
  auto s = FindSession(capture);
  return s && s->Grab(buffer, info, bufferSize, format, still != 0) ? 1 : 0;
}

std::int32_t ravek_can_grab(RavekCapture* capture, std::int32_t format) {
  auto s = FindSession(capture);
  return s && s->CanGrab(format) ? 1 : 0;
}

std::int32_t ravek_can_grab_still(RavekCapture* capture) {
  auto s = FindSession(capture);
  return s && s->CanGrabStill() ? 1 : 0;
}

HRESULT ravek_get_property(RavekCapture* capture, char16_t* frameText, char16_t* rateText) {
  auto s = FindSession(capture);
  if (!s) return E_INVALIDARG;
  // One copy of the counters feeds both texts, so the frame counts and the rate belong to the same
  // moment of reading.
  const auto c = s->counters();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%llu frames, %llu held while frozen",
                static_cast<unsigned long long>(c.shown), static_cast<unsigned long long>(c.droppedFrozen));
  ravek::WriteText(frameText, buffer);
  // Tenths by integer arithmetic: the text does not follow the process's locale.
  const auto tenths = static_cast<unsigned long long>(std::llround(c.rate * 10));
  std::snprintf(buffer, sizeof buffer, "%llu.%llu fps", tenths / 10, tenths % 10);
  ravek::WriteText(rateText, buffer);
  return S_OK;
}

}  // extern "C"

namespace {

using ravek::Session;
using FieldKind = ravek::Session::FieldKind;

// Answers two questions by the flag: with present set, whether the session has a correction of
// this kind, otherwise whether it is switched on. The conditional covers the whole && expression,
// so an unknown handle gives FALSE.
BOOL CorrectionState(RavekCapture* c, FieldKind k, bool present) {
  auto s = ravek::FindSession(c);
  return s && (present ? s->HasCorrection(k) : s->CorrectionOn(k)) ? TRUE : FALSE;
}
// The handle is tested before the path, so an unknown handle gives E_INVALIDARG even with a null
// path. An empty path counts as a missing one. The session gets the path as UTF-8.
HRESULT CorrectionFile(RavekCapture* c, FieldKind k, const char16_t* path, bool import) {
  auto s = ravek::FindSession(c);
  if (!s) return E_INVALIDARG;
  if (!path || !*path) return E_POINTER;
  const std::string file = platform::Utf16ToUtf8(path);
  return import ? s->ImportCorrection(k, file) : s->ExportCorrection(k, file);
}
// Reads the image controls into a copy, lets the change edit it and writes the whole set back. A
// change that returns false discards the copy, so a refused value leaves the session as it was,
// even if some fields were already edited.
template <class Change>
HRESULT ChangeControls(RavekCapture* c, Change change) {
  auto s = ravek::FindSession(c);
  if (!s) return E_INVALIDARG;
  auto controls = s->GetImageControls();
  if (!change(controls)) return E_INVALIDARG;
  s->PutImageControls(controls);
  return S_OK;
}
void Fill(RavekGreyCalibration* out, const ravek::GreyStats& g) {
  out->sum = g.sum;
  out->mean = g.mean;
  out->deviation = g.deviation;
}

}  // namespace

extern "C" {

// Bit 0 is the horizontal flip and bit 1 the vertical one, so 3 means both. An unknown handle
// reads as 0, the same as no flip.
std::int32_t ravek_get_flip(RavekCapture* capture) {
  auto s = ravek::FindSession(capture);
  if (!s) return 0;
  const auto c = s->GetImageControls();
  return (c.flipHorizontal ? 1 : 0) | (c.flipVertical ? 2 : 0);
}

// The mask names the flips to change and the value gives their new settings. Mask 2 with value 1
// switches the vertical flip off and leaves the horizontal one alone, because bit 0 is not in the
// mask. A mask outside 1 to 3 is refused.
HRESULT ravek_put_flip(RavekCapture* capture, std::int32_t value, std::int32_t mask) {
  return ChangeControls(capture, [&](ravek::ImageControls& c) {
    if (mask < 1 || mask > 3) return false;
    if (mask & 1) c.flipHorizontal = (value & 1) != 0;
    if (mask & 2) c.flipVertical = (value & 2) != 0;
    return true;
  });
}

std::int32_t ravek_get_chrome(RavekCapture* capture) {
  auto s = ravek::FindSession(capture);
  return s && s->GetImageControls().grey ? 1 : 0;
}

// Accepts exactly 0 or 1, so 2 gives E_INVALIDARG; the enable calls for the corrections, in
// contrast, take any nonzero value as on.
HRESULT ravek_put_chrome(RavekCapture* capture, std::int32_t grey) {
  return ChangeControls(capture, [&](ravek::ImageControls& c) {
    if (grey != 0 && grey != 1) return false;
    c.grey = grey == 1;
    return true;
  });
}

std::int32_t ravek_get_negative(RavekCapture* capture) {
  auto s = ravek::FindSession(capture);
  return s && s->GetImageControls().negative ? 1 : 0;
}

HRESULT ravek_put_negative(RavekCapture* capture, std::int32_t on) {
  return ChangeControls(capture, [&](ravek::ImageControls& c) {
    if (on != 0 && on != 1) return false;
    c.negative = on == 1;
    return true;
  });
}

// The dfc calls work on the Dark correction and the ffc calls on the Flat one, here and in the
// calls that follow.
BOOL ravek_is_dfc(RavekCapture* c) { return CorrectionState(c, FieldKind::Dark, false); }
BOOL ravek_has_dfc(RavekCapture* c) { return CorrectionState(c, FieldKind::Dark, true); }
BOOL ravek_is_ffc(RavekCapture* c) { return CorrectionState(c, FieldKind::Flat, false); }
BOOL ravek_has_ffc(RavekCapture* c) { return CorrectionState(c, FieldKind::Flat, true); }

HRESULT ravek_dfc_enable(RavekCapture* c, std::int32_t on) {
  auto s = ravek::FindSession(c);
  return s ? s->EnableCorrection(FieldKind::Dark, on != 0) : E_INVALIDARG;
}
HRESULT ravek_ffc_enable(RavekCapture* c, std::int32_t on) {
  auto s = ravek::FindSession(c);
  return s ? s->EnableCorrection(FieldKind::Flat, on != 0) : E_INVALIDARG;
}
// The frame count is passed on without a range test here, so the session's answer is what the
// caller sees.
HRESULT ravek_dfc_once(RavekCapture* c, std::int32_t frames) {
  auto s = ravek::FindSession(c);
  return s ? s->CaptureCorrection(FieldKind::Dark, frames) : E_INVALIDARG;
}
HRESULT ravek_ffc_once(RavekCapture* c, std::int32_t frames) {
  auto s = ravek::FindSession(c);
  return s ? s->CaptureCorrection(FieldKind::Flat, frames) : E_INVALIDARG;
}
HRESULT ravek_dfc_import(RavekCapture* c, const char16_t* path) { return CorrectionFile(c, FieldKind::Dark, path, true); }
HRESULT ravek_dfc_export(RavekCapture* c, const char16_t* path) { return CorrectionFile(c, FieldKind::Dark, path, false); }
HRESULT ravek_ffc_import(RavekCapture* c, const char16_t* path) { return CorrectionFile(c, FieldKind::Flat, path, true); }
HRESULT ravek_ffc_export(RavekCapture* c, const char16_t* path) { return CorrectionFile(c, FieldKind::Flat, path, false); }

// The figures are collected in a local and copied out only on success, so a failed call leaves the
// caller's result untouched.
HRESULT ravek_get_greycalibration(RavekCapture* capture, RavekGreyCalibration* result, const RavekRoiRect* rect) {
  auto s = ravek::FindSession(capture);
  if (!s) return E_INVALIDARG;
  if (!result || !rect) return E_POINTER;
  ravek::GreyStats g;
  const HRESULT hr = s->GreyStatsOfShown(*rect, &g);
  if (SUCCEEDED(hr)) Fill(result, g);
  return hr;
}

// Works on the caller's own pixels and needs no capture. No buffer length is passed, so the block
// must really be as large as width, height and bitCount imply. The palette is the one pointer
// handed on without a null test.
HRESULT ravek_greycalibration(RavekGreyCalibration* result, const void* pixels, std::int32_t bitCount,
                              std::int32_t width, std::int32_t height, const RavekRoiRect* rect, const void* palette) {
  if (!result || !pixels || !rect) return E_POINTER;
  ravek::GreyStats g;
  const HRESULT hr = ravek::GreyStatsOfDib(static_cast<const std::uint8_t*>(pixels), bitCount, width, height, *rect,
                                           static_cast<const std::uint8_t*>(palette), &g);
  if (SUCCEEDED(hr)) Fill(result, g);
  return hr;
}

}  // extern "C"

extern "C" {

// Installing needs a hook. With install 0 the session gets a null hook whatever the caller passed,
// so the old hook can be given again when removing it.
HRESULT ravek_frame_pre(RavekCapture* capture, std::int32_t install, RavekFramePreHook hook, void* context) {
  auto s = ravek::FindSession(capture);
  if (!s) return E_INVALIDARG;
  if (install && !hook) return E_POINTER;
  s->SetFramePre(install ? hook : nullptr, context);
  return S_OK;
}

// The sink's context is the capture handle, looked up on each call, so a consumer that
// outlives the capture (or the hook) hands its pictures to nothing.
static void FrameOut(void* sinkContext, std::int32_t width, std::int32_t height, std::int32_t, const std::uint8_t* rows) {
  if (auto s = ravek::FindSession(static_cast<RavekCapture*>(sinkContext))) s->TakeFrameOut(width, height, rows);
}

// A hook needs a sink to go with it, since the sink is the way back for the finished pictures. A
// null hook is accepted without a sink; if one is given, both its members are set to null.
HRESULT ravek_frame_inout(RavekCapture* capture, RavekFrameInHook hook, void* context, RavekFrameSink* sink) {
  auto s = ravek::FindSession(capture);
  if (!s) return E_INVALIDARG;
  if (hook && !sink) return E_POINTER;
  s->SetFrameInOut(hook, context);
  if (sink) *sink = hook ? RavekFrameSink{&FrameOut, capture} : RavekFrameSink{nullptr, nullptr};
  return S_OK;
}

HRESULT ravek_hist_quib(RavekCapture* capture, RavekHistogramHook hook, void* context) {
  auto s = ravek::FindSession(capture);
  if (!s) return E_INVALIDARG;
  s->SetHistogram(hook, context);
  return S_OK;
}

// The result shares one integer with the error code: for an unknown handle it is E_INVALIDARG,
// 0x80070057, which reads as -2147024809. The last parameter is ignored.
std::int32_t ravek_get_pixel(RavekCapture* capture, const RavekPoint* points, std::int32_t count,
                             std::uint16_t* samples, std::uint16_t* maximum, void* /*extra*/) {
  auto s = ravek::FindSession(capture);
  if (!s) return E_INVALIDARG;
  return s->Samples(points, count, samples, maximum);
}

}  // extern "C"

namespace {

// Finds the source's property set and checks that it is of the family asked for. *hr is written
// only when the result is null: E_INVALIDARG for an unknown handle, E_NOTIMPL for a source with no
// set or one of another family. The returned reference keeps the set alive after the session
// reference is dropped.
std::shared_ptr<ravek::FamilyProperties> FamilyOf(RavekCapture* capture, std::int32_t family, HRESULT* hr) {
  auto s = ravek::FindSession(capture);
  if (!s) {
    *hr = E_INVALIDARG;
    return nullptr;
  }
  auto f = s->source().Family();
  if (!f || f->family() != family) {
    *hr = E_NOTIMPL;
    return nullptr;
  }
  return f;
}

// FamilyOf sets hr whenever it returns null, so the initial S_OK is never what a failed lookup
// reports. The put and range helpers work the same way.
HRESULT FamilyGet(RavekCapture* c, std::int32_t family, std::int32_t id, std::int32_t* value) {
  HRESULT hr = S_OK;
  auto f = FamilyOf(c, family, &hr);
  return f ? f->Get(id, value) : hr;
}
HRESULT FamilyPut(RavekCapture* c, std::int32_t family, std::int32_t id, std::int32_t value) {
  HRESULT hr = S_OK;
  auto f = FamilyOf(c, family, &hr);
  return f ? f->Put(id, value) : hr;
}
HRESULT FamilyRange(RavekCapture* c, std::int32_t family, std::int32_t id, std::int32_t* mn, std::int32_t* mx,
                    std::int32_t* df) {
  HRESULT hr = S_OK;
  auto f = FamilyOf(c, family, &hr);
  return f ? f->Range(id, mn, mx, df) : hr;
}

}  // namespace

extern "C" {

// These calls just fix the family. Asking for a his property on a source of the quib family ends
// in E_NOTIMPL and does not reach the property set.
HRESULT ravek_get_his(RavekCapture* c, std::int32_t id, std::int32_t* v) { return FamilyGet(c, ravek::kFamilyHis, id, v); }
HRESULT ravek_put_his(RavekCapture* c, std::int32_t id, std::int32_t v) { return FamilyPut(c, ravek::kFamilyHis, id, v); }
HRESULT ravek_range_his(RavekCapture* c, std::int32_t id, std::int32_t* mn, std::int32_t* mx, std::int32_t* df) {
  return FamilyRange(c, ravek::kFamilyHis, id, mn, mx, df);
}
HRESULT ravek_get_vreld(RavekCapture* c, std::int32_t id, std::int32_t* v) { return FamilyGet(c, ravek::kFamilyVreld, id, v); }
HRESULT ravek_put_vreld(RavekCapture* c, std::int32_t id, std::int32_t v) { return FamilyPut(c, ravek::kFamilyVreld, id, v); }
HRESULT ravek_get_quib(RavekCapture* c, std::int32_t id, std::int32_t* v) { return FamilyGet(c, ravek::kFamilyQuib, id, v); }
HRESULT ravek_put_quib(RavekCapture* c, std::int32_t id, std::int32_t v) { return FamilyPut(c, ravek::kFamilyQuib, id, v); }
HRESULT ravek_range_quib(RavekCapture* c, std::int32_t id, std::int32_t* mn, std::int32_t* mx, std::int32_t* df) {
  return FamilyRange(c, ravek::kFamilyQuib, id, mn, mx, df);
}

std::int32_t ravek_enum_name(void) {
  // Kept in a local so that the flag is read from the same object that was tested for null.
  auto start = ravek::CurrentStart();
  return start && start->enumName ? 1 : 0;
}

// A null value pointer is reported first, as E_POINTER, even if the handle is unknown too.
// E_NOTIMPL means that the capture exists but its source has no controls.
HRESULT ravek_get_control(RavekCapture* capture, std::uint32_t id, std::int32_t* value) {
  if (!value) return E_POINTER;
  auto s = FindSession(capture);
  if (!s) return E_INVALIDARG;
  auto controls = s->source().Controls();
  if (!controls) return E_NOTIMPL;
  return controls->Get(id, value);
}

BOOL ravek_fdialog(RavekCapture* capture) {
  auto s = FindSession(capture);
  if (!s) return FALSE;
  auto controls = s->source().Controls();
  // One of the two is enough: at least one control row, or a non-empty capability list. A source
  // without controls can therefore still give TRUE.
  return (controls && !ravek::ControlRows(*controls).empty()) || !s->source().Capabilities().empty();
}

}  // extern "C"
