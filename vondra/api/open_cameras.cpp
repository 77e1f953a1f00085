#include "api/open_cameras.h"

#include <algorithm>

namespace vondra {

void OpenCameras::Add(ICam* camera) {
  if (!camera) return;
  std::lock_guard<std::mutex> guard(lock_);
  open_[camera] = Entry{};
}

bool OpenCameras::Enter(ICam* camera) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = open_.find(camera);
  if (it == open_.end()) return false;
  auto& inside = it->second.inside;
  // An export that forwards to another enters twice on one thread: the inner entry belongs to
  // a call admitted before the close, which waits for it anyway, so it must not be answered
  // as a call on a closed handle.
  if (it->second.closing && std::find(inside.begin(), inside.end(), std::this_thread::get_id()) == inside.end())
    return false;
  inside.push_back(std::this_thread::get_id());
  return true;
}

void OpenCameras::Leave(ICam* camera) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = open_.find(camera);
  if (it == open_.end()) return;
  auto& inside = it->second.inside;
  const auto mine = std::find(inside.begin(), inside.end(), std::this_thread::get_id());
  if (mine != inside.end()) inside.erase(mine);
  if (inside.empty()) left_.notify_all();
}

bool OpenCameras::IsOpen(ICam* camera) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = open_.find(camera);
  return it != open_.end() && !it->second.closing;
}

OpenCameras::Closing OpenCameras::Close(ICam* camera, const Closer& closer) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = open_.find(camera);
    if (it == open_.end() || it->second.closing) return Closing::kNotOpen;
    const auto& inside = it->second.inside;
    // Waiting for the calls to leave would wait for this thread's own.
    if (std::find(inside.begin(), inside.end(), std::this_thread::get_id()) != inside.end())
      return Closing::kFromInside;
    if (closer.allowed && !closer.allowed(*camera)) return Closing::kRefused;
    it->second.closing = true;
  }
  // Only the thread that set `closing` gets here, and nothing frees the object meanwhile.
  if (closer.begin) closer.begin(*camera);
  {
    std::unique_lock<std::mutex> guard(lock_);
    left_.wait(guard, [&] { return open_[camera].inside.empty(); });
    open_.erase(camera);
  }
  if (closer.finish) closer.finish(*camera);
  return Closing::kClosed;
}

CameraCall::CameraCall(OpenCameras& cameras, ICam* camera)
    : cameras_(cameras), camera_(camera), admitted_(cameras.Enter(camera)) {}

CameraCall::~CameraCall() {
  if (admitted_) cameras_.Leave(camera_);
}

}  // namespace vondra
