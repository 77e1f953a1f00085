/*
 * Stores an accepted naming choice in the profile and in the settings held in memory, keeping the
 * two in step. StoreBatchSaveNaming runs the sequence step first, then writes the folder values
 * and updates the automatic naming.
 */
#include "autocapture/naming_choice.h"

#include "settings/naming_rules.h"

namespace lumavist::autocapture {

std::uint32_t TypedUnsigned(const wxString& text) {
  const wxString t = text.Strip(wxString::both);
  std::uint64_t v = 0;
  for (wxUniChar ch : t) {
    if (ch < '0' || ch > '9') break;
    v = v * 10 + static_cast<std::uint64_t>(ch.GetValue() - '0');
    // Checking after each digit keeps the 64-bit sum from wrapping. "12ab" gives 12, "-5" gives 0
    // and "4294967296" is held at 4294967295.
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(v);
}

SequenceChoice StoreSequence(const NamingChoice& c, const settings::Profile& profile, SequenceChoice initial) {
  if (c.nameFormat != kCounterNameFormat) return initial;
  SequenceChoice out = initial;
  out.on = c.sequenceTicked;
  // When the box is not ticked, the caller's start is returned and the stored "SeqStart" is left
  // for a later use.
  if (out.on) {
    out.start = TypedUnsigned(c.sequenceText);
    profile.WriteInt("Auto", "SeqStart", out.start);
  }
  profile.WriteInt("Auto", "SeqEnable", out.on ? 1 : 0);
  return out;
}

void SetAutoCaptureNaming(settings::AutoNamingSettings& naming, wxString& imageExtension, wxString& rawExtension,
                          std::uint32_t formatId, std::int32_t nameFormat, const wxString& extension,
                          const wxString& prefix) {
  naming.prefix = prefix;
  naming.fileNameFormat = nameFormat;
  if (formatId == 17 || formatId == 66)
    rawExtension = extension;
  else if (formatId != 0)
    imageExtension = extension;
}

SequenceChoice StoreBatchSaveNaming(const NamingChoice& c, bool astronomy, const settings::Profile& profile,
                                    settings::ShellSettings& s) {
  // Starts from the defaults, so a name format without a counter returns a sequence that is off
  // with start 1.
  const SequenceChoice sequence = StoreSequence(c, profile, SequenceChoice{});
  const wxString extension = settings::ExtensionFromFormatItem(c.formatItem);
  const char* section = astronomy ? "Autoastro" : "Auto";
  profile.WriteInt(section, "Subdir", c.subfolderMode);
  profile.WriteString(section, "Path", c.folder);
  SetAutoCaptureNaming(s.naming, s.imageExtension, s.rawExtension, c.formatId, c.nameFormat, extension, c.prefix);
  if (astronomy)
    s.autoastro.subdir = c.subfolderMode;
  else
    s.naming.subfolderMode = c.subfolderMode;
  return sequence;
}

}  // namespace lumavist::autocapture
