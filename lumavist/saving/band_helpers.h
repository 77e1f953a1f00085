// A few threads kept waiting to share a job's bands with its caller. Threads started for each
// file cost their start (and the first touches of their stacks) every time, and joining them
// makes the caller wait for the last one to end, even one that was scheduled only after every
// band was done. Kept helpers take bands while there are any; the caller waits for the bands,
// never for a helper. Each helper is tied to a set of processors of its own, and a job is
// not offered to the one whose set holds the caller's processor.
#pragma once

#include <cstddef>
#include <functional>

namespace lumavist::saving {

// The most helpers a job can have: with the caller, four threads.
inline constexpr unsigned kMaxBandHelpers = 3;

// Runs `band(0)` to `band(bands - 1)` on this thread and up to `helpers` kept ones (started with
// the first job that wants them, kept for the process), each band once, and returns when every
// band has ended. `band` may be called on any of those threads at once. False when a band
// returned false; bands not yet begun are then skipped.
bool RunBands(std::size_t bands, unsigned helpers, const std::function<bool(std::size_t)>& band);

}  // namespace lumavist::saving
