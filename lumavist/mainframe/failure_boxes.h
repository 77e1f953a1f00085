// The failure boxes the main frame builds: a live capture that could not start, and a
// background job that ended with a negative result.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <wx/string.h>

namespace lumavist::mainframe {

// The record of a failed live start (message 1429).
struct LiveCaptureFailure {
  wxString name;     // device name, or the file path or address
  bool isFile = false;
  std::uint32_t result = 0;
  wxString moduleError;  // with a missing FFmpeg: which library and what to install
};

enum class BoxKind { Plain, Information, Warning };

struct FailureBox {
  wxString text;
  BoxKind kind = BoxKind::Warning;
  bool operator==(const FailureBox&) const = default;
};

using TextLookup = std::function<wxString(std::string_view key)>;
using SystemTextLookup = std::function<wxString(std::uint32_t code)>;

// The live-capture failure box; nothing when a camera failure has neither a system text
// nor a sentence.
std::optional<FailureBox> LiveFailureBox(const LiveCaptureFailure& failure, const TextLookup& text,
                                         const SystemTextLookup& systemText);

// The job-failure box of a result (message 1933); `detail` is the text the message
// carries for -8 and -9. Nothing for results of 0 and above.
std::optional<FailureBox> JobFailureBox(std::int32_t result, const wxString& detail, const TextLookup& text);

// Results that carry a text.
inline bool JobResultCarriesText(std::int32_t result) { return result == -8 || result == -9; }

// Most images one focus-stacking job takes ("ids_maxedf").
inline constexpr long kMaxEdfImages = 512;

}  // namespace lumavist::mainframe
