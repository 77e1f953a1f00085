// The kinds of document window the main frame creates, and the rules that hang on the
// kind alone: the status-bar layout message a new window posts, and which kinds hold a
// scope view (image-like windows with their tab menu).
#pragma once

#include <cstdint>
#include <optional>

namespace lumavist::frames {

enum class FrameKind {
  Image,      // image windows (resource 130)
  Ser,        // SER windows (resource 130)
  Live,       // live camera and network stream (407), broadcast (118)
  Playback,   // video file playback (119)
  Stitch,
  Edf,        // focus stacking
  Browse,     // folder browser
  Thumbnail,  // (117)
  Compare,
  Database,
};

// Resource ids the callers pass with each kind.
inline constexpr std::int32_t kResourceImage = 130;
inline constexpr std::int32_t kResourceLive = 407;
inline constexpr std::int32_t kResourceBroadcast = 118;
inline constexpr std::int32_t kResourcePlayback = 119;
inline constexpr std::int32_t kResourceThumbnail = 117;

// The status-bar refresh message a new window of `kind` posts to the main frame (with
// wParam 1), or nothing.
std::optional<std::uint32_t> StatusMessageForKind(FrameKind kind);

// Windows whose frame is a scope frame: image, SER, live, playback, stitching and focus
// stacking.
bool IsScopeKind(FrameKind kind);

}  // namespace lumavist::frames
