/*
 * Moves the saved trigger sequences between one binary profile value and a vector, and checks and
 * converts their names. The library holds names as UTF-16 while the dialogs use wxString, so
 * showing or comparing a name goes through the two conversions at the end.
 */
#include "triggersheet/sequence_library.h"

#include "platform/utf16.h"
#include "settings/profile.h"
#include "settings/text_rules.h"

namespace lumavist::triggersheet {

StoredLibrary LoadSavedSequences(const settings::Profile& profile, std::vector<capture::TriggerSequence>& library) {
  const std::optional<std::vector<std::uint8_t>> blob = profile.GetBinary("Sequencer", "save");
  if (!blob || blob->size() <= 32) return StoredLibrary::None;
  // An empty result is ambiguous, so it is compared with a freshly written empty library; this
  // needs WriteSequenceBlob to give the same bytes each time.
  library = capture::ReadSequenceBlob(*blob);
  // An empty list from a blob that is not an empty library: its tag or digest is wrong.
  if (library.empty() && *blob != capture::WriteSequenceBlob({})) return StoredLibrary::Unreadable;
  return StoredLibrary::Read;
}

bool StoreSavedSequences(const settings::Profile& profile, const std::vector<capture::TriggerSequence>& library) {
  return profile.WriteBinary("Sequencer", "save", capture::WriteSequenceBlob(library));
}

wxString SequenceMenuText(const std::u16string& name) {
  wxString text = SequenceNameText(name);
  text.Replace("&", "&&");
  return text;
}

SequenceNameCheck CheckSequenceName(wxString& name, const wxString& initial,
                                    const std::vector<capture::TriggerSequence>& library) {
  name = settings::TrimBlanks(name).Left(kSequenceNameLength);
  if (name.empty()) return SequenceNameCheck::Empty;
  // Tested before the search, because the library still holds the entry being renamed and would
  // report its own name as a duplicate.
  if (!initial.empty() && name == initial) return SequenceNameCheck::Accept;
  const std::u16string units = SequenceNameUnits(name);
  for (const capture::TriggerSequence& s : library)
    if (s.name == units) return SequenceNameCheck::Duplicate;
  return SequenceNameCheck::Accept;
}

wxString SequenceNameText(const std::u16string& name) { return wxString::FromUTF8(platform::Utf16ToUtf8(name)); }

std::u16string SequenceNameUnits(const wxString& text) { return platform::Utf8ToUtf16(text.utf8_string()); }

}  // namespace lumavist::triggersheet
