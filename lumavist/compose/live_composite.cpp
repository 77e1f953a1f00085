/*
 * Keeps a composite up to date from live frames and channel edits. OnFrame copies a frame into
 * liveFrame_ and sets framePending_, which wakes Run to recompute and notify; RequestRecompute
 * sets the same flag without a new frame. The mutex guards the frame, the flags and the channel
 * changes, while pendingColour_ is atomic so the hook can test it before locking. The edit methods
 * do not wake the worker, so a caller that wants the result shown must follow them with
 * RequestRecompute.
 */
#include "compose/live_composite.h"

#include <cstring>
#include <new>

#include "processing/dye_kernels.h"

namespace lumavist::compose {

bool HasExposureSettings(const CompositeChannel& c) {
  if (c.autoExposure) return c.exposureTime == 0 && c.gain == 0;
  return c.exposureTime != 0 && c.gain != 0;
}

bool LiveComposite::Start(std::int32_t width, std::int32_t height, Notify notify) {
  // The old worker must be joined before worker_ is assigned again, since assigning to a joinable
  // std::thread ends the program. A refused size therefore also ends the previous run.
  Stop();
  if (width <= 0 || height <= 0) return false;
  std::lock_guard lock(mutex_);
  composite_.Clear();
  composite_.SetLiveSize(width, height);
  if (!composite_.AllocateOutput()) return false;
  image::BitmapInfoHeader header;
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = 24;
  liveFrame_ = image::NewPackedDib(header);
  if (!liveFrame_) {
    composite_.Clear();
    return false;
  }
  haveFrame_ = false;
  framePending_ = false;
  running_ = true;
  finished_ = 0;
  framesTaken_ = 0;
  pendingColour_ = kNoPendingColour;
  notify_ = std::move(notify);
  // The lock is still held, so Run cannot pass its first line until Start returns. Frames are
  // accepted last, once all they touch is set up.
  worker_ = std::thread([this] { Run(); });
  accepting_ = true;
  return true;
}

// Must not be called from the notify callback: that runs on the worker, which cannot join itself.
// A frame already past the accepting_ test when this starts is either copied before the clean-up
// or finds liveFrame_ empty and returns.
void LiveComposite::Stop() {
  accepting_ = false;
  if (worker_.joinable()) {
    {
      // Changed under the lock so the worker cannot miss it between testing its condition and
      // going to sleep. The lock is released before the join, because the worker needs it to wake
      // and leave.
      std::lock_guard lock(mutex_);
      running_ = false;
    }
    wake_.notify_all();
    worker_.join();  // a recompute in progress ends first
  }
  std::lock_guard lock(mutex_);
  composite_.Clear();
  liveFrame_ = image::PackedDib();
  haveFrame_ = false;
  pendingColour_ = kNoPendingColour;
  notify_ = nullptr;
}

void LiveComposite::FrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                              std::int32_t bitsPerSample) {
  if (context && rows) static_cast<LiveComposite*>(context)->OnFrame(rows, width, height, bitsPerSample);
}

void LiveComposite::OnFrame(std::uint8_t* rows, std::int32_t width, std::int32_t height,
                            std::int32_t bitsPerSample) {
  // Read once, so the test and the tint below use the same colour even if the pending channel
  // changes meanwhile.
  const std::int32_t colour = pendingColour_.load();
  if (!accepting_.load() || colour == kNoPendingColour || bitsPerSample != 8) return;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  {
    // Can wait for a whole recompute, as the worker holds the lock throughout.
    std::lock_guard lock(mutex_);
    // Another size (the window changed its resolution): the composite stops following.
    if (!liveFrame_ || width != composite_.Width() || height != composite_.Height()) return;
    // The engine's rows are top-down and packed; the frame's are bottom-up and padded.
    const std::size_t stride = liveFrame_.Stride();
    std::uint8_t* out = liveFrame_.Pixels();
    // With height 3, source row 0 lands in row 2.
    for (std::int32_t y = 0; y < height; ++y)
      std::memcpy(out + stride * static_cast<std::size_t>(height - 1 - y), rows + rowBytes * static_cast<std::size_t>(y),
                  rowBytes);
    haveFrame_ = true;
    framePending_ = true;
    ++framesTaken_;
  }
  wake_.notify_one();
  // After the copy: the composite always mixes untinted frames.
  processing::TintPixels(rows, rowBytes, width, height, 8, colour);
}

// Holds the lock except while waiting, so notify_ is also called under it. A callback that took
// the lock would deadlock.
void LiveComposite::Run() {
  std::unique_lock lock(mutex_);
  while (running_) {
    wake_.wait(lock, [this] { return framePending_ || !running_; });
    if (!running_) break;
    // Cleared before the work; a request made during the recompute waits for the lock and sets it
    // again, so it is not lost. Several requests made before the worker wakes become one
    // recompute.
    framePending_ = false;
    // Nothing may leave this thread (it would end the program): a recompute that fails is
    // told to the dialog and the next frame tries again.
    int failure = kLiveRecomputed;
    try {
      const image::PackedDib* live = haveFrame_ ? &liveFrame_ : nullptr;
      composite_.Recompute(live);
      // The levels are measured on a finished output, so the composite is computed once to measure
      // and again to apply them. If the first pass or the measurement throws, the flag stays set
      // and the next recompute tries again.
      if (composite_.bestFitPending) {
        composite_.global = BestFitLevels(&composite_.output);
        composite_.bestFitPending = false;
        composite_.Recompute(live);
        if (notify_) notify_(kLiveBestFitDone);
      }
      ++finished_;
      if (notify_) notify_(kLiveRecomputed);
    } catch (const std::bad_alloc&) {
      failure = kLiveOutOfMemory;
    } catch (...) {
      failure = kLiveFailed;
    }
    if (failure != kLiveRecomputed) {
      try {
        if (notify_) notify_(failure);
      } catch (...) {
        // The dialog cannot be told either; the next recompute tries again.
      }
    }
  }
}

void LiveComposite::RequestRecompute() {
  {
    std::lock_guard lock(mutex_);
    framePending_ = true;
  }
  wake_.notify_one();
}

// Takes no lock, because SetPendingDye and Capture call it while holding the mutex, which is not
// recursive.
std::optional<std::size_t> LiveComposite::PendingIndex() const {
  for (std::size_t i = 0; i < composite_.channels.size(); ++i)
    if (composite_.channels[i].pending) return i;
  return std::nullopt;
}

std::optional<std::size_t> LiveComposite::SelectPendingChannel() {
  const std::optional<std::size_t> index = PendingIndex();
  // The mask keeps the colour within 0..0xFFFFFF, so it can never equal the negative
  // kNoPendingColour.
  pendingColour_ = index ? static_cast<std::int32_t>(composite_.channels[*index].colour & 0xFFFFFF) : kNoPendingColour;
  return index;
}

bool LiveComposite::AnyCaptured() const {
  for (const CompositeChannel& c : composite_.channels)
    if (c.captured) return true;
  return false;
}

namespace {

CompositeChannel NewPendingChannel() {
  CompositeChannel c;
  c.listed = true;
  c.visible = true;
  c.pending = true;
  return c;
}

// Drops the picture but keeps colour, dye name and exposure, so the channel can be captured again.
// The image pointer goes together with its owner, or it could dangle. Callers hold the lock.
void MakePending(CompositeChannel& c) {
  c.captured.reset();
  c.image = nullptr;
  c.pending = true;
}

}  // namespace

bool LiveComposite::SetPendingDye(std::uint32_t colour, const wxString& dyeName, bool background) {
  std::lock_guard lock(mutex_);
  // A background channel is white, whatever colour was passed.
  colour = background ? kWhite : (colour & 0xFFFFFF);
  const std::optional<std::size_t> index = PendingIndex();
  CompositeChannel* channel = nullptr;
  if (!index) {
    composite_.channels.push_back(NewPendingChannel());
    channel = &composite_.channels.back();
  } else {
    channel = &composite_.channels[*index];
  }
  channel->background = background;
  channel->colour = colour;
  channel->dyeName = dyeName.Left(kMaxChannelDyeName);
  pendingColour_ = static_cast<std::int32_t>(colour);
  return !index;
}

bool LiveComposite::Capture(const CameraExposure* exposure) {
  std::lock_guard lock(mutex_);
  const std::optional<std::size_t> index = PendingIndex();
  if (!index || !haveFrame_) return false;
  // A copy of its own, since the next frame overwrites liveFrame_.
  auto frame = std::make_shared<image::PackedDib>(image::PackedDib::CopyOf(liveFrame_.data(), liveFrame_.size()));
  if (!*frame) return false;
  CompositeChannel& c = composite_.channels[*index];
  // Takes the colour the live picture is tinted with. It stays the pending colour after the
  // capture until SelectPendingChannel moves on to the next waiting channel.
  if (pendingColour_.load() != kNoPendingColour) c.colour = static_cast<std::uint32_t>(pendingColour_.load());
  // Without an exposure the channel keeps the values it had.
  if (exposure) {
    c.exposureTime = exposure->time;
    c.gain = exposure->gain;
    c.autoExposure = exposure->autoExposure;
  }
  c.captured = std::move(frame);
  // Points into the frame that captured owns, so the two must be set and cleared together.
  c.image = c.captured.get();
  c.pending = false;
  return true;
}

void LiveComposite::DeleteItem(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index < composite_.channels.size())
    composite_.channels.erase(composite_.channels.begin() + static_cast<std::ptrdiff_t>(index));
}

void LiveComposite::DeleteImage(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index < composite_.channels.size() && !composite_.channels[index].pending) MakePending(composite_.channels[index]);
}

void LiveComposite::DeleteAllImages() {
  std::lock_guard lock(mutex_);
  for (CompositeChannel& c : composite_.channels) MakePending(c);
}

void LiveComposite::DeleteAllItems() {
  std::lock_guard lock(mutex_);
  composite_.channels.clear();
  // With no channel left, this stops the hook from taking and tinting frames without a call to
  // SelectPendingChannel.
  pendingColour_ = kNoPendingColour;
}

void LiveComposite::ResetToPending(std::size_t count) {
  std::lock_guard lock(mutex_);
  for (CompositeChannel& c : composite_.channels) MakePending(c);
  // From 3 channels, a count of 5 keeps the three with their colours and appends two new ones; a
  // count of 2 drops the last.
  composite_.channels.resize(count, NewPendingChannel());
}

}  // namespace lumavist::compose
