// The naming a batch save or a time-lapse's picture step stores when the user accepts
// it: the sequence start and switch, the section's sub-folder and folder, and the
// automatic naming (prefix, name format and the extension its format id selects).
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "settings/profile.h"
#include "settings/startup_settings.h"

namespace lumavist::autocapture {

// The name format whose names are a counter.
inline constexpr std::int32_t kCounterNameFormat = 6;

struct NamingChoice {
  wxString folder;  // validated, not empty
  std::uint32_t subfolderMode = 0;
  wxString prefix;  // trimmed and checked
  std::int32_t nameFormat = 0;
  bool sequenceTicked = false;
  wxString sequenceText;  // the start edit as typed
  wxString formatItem;    // the "File Type" item ("jpg (JPEG)")
  std::uint32_t formatId = 0;
};

// The sequence as stored: the switch and the start. Only a counter name format reads the
// box; the start is the typed integer without a range test.
struct SequenceChoice {
  bool on = false;
  std::uint32_t start = 1;
};

// The start edit's integer: its leading decimal digits (0 when it has none).
std::uint32_t TypedUnsigned(const wxString& text);

// The sequence of a choice and its "Auto" values: "SeqEnable" is written for a counter
// name format only, "SeqStart" only when the box is ticked too.
SequenceChoice StoreSequence(const NamingChoice& c, const settings::Profile& profile, SequenceChoice initial);

// The automatic naming takes the prefix, the name format and the extension by format id
// (17 and 66 the RAW extension, any other non-zero id the image extension, 0 nothing).
void SetAutoCaptureNaming(settings::AutoNamingSettings& naming, wxString& imageExtension, wxString& rawExtension,
                          std::uint32_t formatId, std::int32_t nameFormat, const wxString& extension,
                          const wxString& prefix);

// A batch save's OK: the sequence, then "Subdir" and "Path" of "Autoastro" (astronomy) or
// "Auto", the automatic naming, and the sub-folder mode of the edition's settings.
SequenceChoice StoreBatchSaveNaming(const NamingChoice& c, bool astronomy, const settings::Profile& profile,
                                    settings::ShellSettings& s);

}  // namespace lumavist::autocapture
