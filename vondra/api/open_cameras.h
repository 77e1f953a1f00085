// The camera handles the library has handed out and not yet closed, with the calls inside
// each. Every export that takes a handle enters through here: a handle that is not open
// (closed, or never given out) is refused without being touched, and a close turns later
// calls away, ends the waits of the calls inside, waits for them to leave and only then
// lets the object go.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vondra {

class ICam;

class OpenCameras {
 public:
  // What a close did.
  enum class Closing {
    kClosed,
    kNotOpen,     // null, closed, never opened, or another close is under way
    kFromInside,  // the closing thread is itself inside a call on the handle (a callback)
    kRefused,     // the camera refused to be closed from this thread
  };
  // How one camera is closed: `allowed` answers whether it may close from the calling
  // thread (asked before anything changes), `begin` ends the waits of the calls inside,
  // `finish` frees it once they have left.
  struct Closer {
    std::function<bool(ICam&)> allowed;
    std::function<void(ICam&)> begin;
    std::function<void(ICam&)> finish;
  };

  OpenCameras() = default;
  OpenCameras(const OpenCameras&) = delete;
  OpenCameras& operator=(const OpenCameras&) = delete;

  void Add(ICam* camera);
  // Admits a call on `camera`: false when it is not open, or is closing and the calling
  // thread has no call inside it already.
  bool Enter(ICam* camera);
  void Leave(ICam* camera);
  Closing Close(ICam* camera, const Closer& closer);
  bool IsOpen(ICam* camera);

 private:
  struct Entry {
    std::vector<std::thread::id> inside;  // one per call inside, by its thread
    bool closing = false;
  };

  std::mutex lock_;
  std::condition_variable left_;
  std::unordered_map<ICam*, Entry> open_;
};

// One export's call on a handle, from admission to return.
class CameraCall {
 public:
  CameraCall(OpenCameras& cameras, ICam* camera);
  ~CameraCall();
  CameraCall(const CameraCall&) = delete;
  CameraCall& operator=(const CameraCall&) = delete;
  bool Admitted() const { return admitted_; }

 private:
  OpenCameras& cameras_;
  ICam* camera_;
  bool admitted_;
};

}  // namespace vondra
