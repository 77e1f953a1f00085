// A camera the library hands out: its parameter table (ranges, values, what it lacks),
// its description record, the negative it applies to pictures, its capture size and, for
// cameras that stream, the stream. Every member is safe to call from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "tarnelm/tarnelm.h"

namespace tarnelm {

// Parameters by id: 0..63 from the camera's table, 128..131 the still switches (0 or 1).
class ParameterTable {
 public:
  ParameterTable();
  // E_NOTIMPL for a parameter the table marks missing, E_INVALIDARG for an unknown id.
  HRESULT Get(std::uint32_t id, std::int32_t* value) const;
  // Also E_INVALIDARG for a value out of range; nothing changes then.
  HRESULT Check(std::uint32_t id, std::int32_t value) const;
  HRESULT Put(std::uint32_t id, std::int32_t value);
  void Define(std::uint32_t id, const TarnelmParameter& range, std::int32_t value);
  void Copy(TarnelmParameter (&out)[64]) const;

 private:
  mutable std::mutex mutex_;
  TarnelmParameter table_[64]{};
  std::map<std::uint32_t, std::int32_t> values_;
};

class Camera {
 public:
  virtual ~Camera() = default;
  virtual HRESULT Get(std::uint32_t id, std::int32_t* value) { return parameters_.Get(id, value); }
  virtual HRESULT Put(std::uint32_t id, std::int32_t value) = 0;
  virtual void Describe(TarnelmDeviceInfo* info) const = 0;
  virtual HRESULT CapSize(std::int32_t* width, std::int32_t* height) const = 0;
  // The picture sizes it streams at, by index, and the one chosen. A camera that lists no
  // sizes has one: its capture size.
  virtual HRESULT Size(std::int32_t* width, std::int32_t* height) const { return CapSize(width, height); }
  virtual HRESULT SizeById(std::int32_t index, std::int32_t* width, std::int32_t* height) const {
    return index == 0 ? CapSize(width, height) : E_INVALIDARG;
  }
  // Chooses a size; a streaming camera goes on streaming at it.
  virtual HRESULT PutSize(std::int32_t index) { return index == 0 ? S_OK : E_INVALIDARG; }
  virtual HRESULT StartStream(TarnelmFrameCallback frame, TarnelmEventCallback event, void* context) {
    (void)frame;
    (void)event;
    (void)context;
    return E_NOTIMPL;
  }
  virtual void StopStream() {}
  // Hands the next streamed picture to `callback` as a still (see Tarnelm_Capture).
  virtual HRESULT Capture(void* context, TarnelmStillCallback callback, std::int32_t purpose) {
    (void)context;
    (void)callback;
    (void)purpose;
    return E_NOTIMPL;
  }
  // The streams the camera can send (four-character codes); parameter 24 indexes them.
  virtual std::vector<std::uint32_t> Codecs() const { return {}; }

  bool negative() const {
    std::lock_guard lock(mutex_);
    return negative_;
  }
  void set_negative(bool on) {
    std::lock_guard lock(mutex_);
    negative_ = on;
  }

 protected:
  static void CopyText(char16_t (&out)[160], const std::u16string& text);
  ParameterTable parameters_;

 private:
  mutable std::mutex mutex_;
  bool negative_ = false;
};

}  // namespace tarnelm
