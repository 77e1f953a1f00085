// The library of named trigger sequences the sequence page offers in its Preset menu: kept
// as one tagged blob under "Sequencer"/"save", at most 32 entries, each name unique.
#pragma once

#include <cstddef>
#include <vector>

#include <wx/string.h>

#include "capture/trigger_sequence.h"

namespace lumavist::settings {
class Profile;
}

namespace lumavist::triggersheet {

inline constexpr std::size_t kSequenceLibraryCapacity = 32;
// Names are cut to this many characters (the name field takes one more).
inline constexpr std::size_t kSequenceNameLength = 255;
inline constexpr int kSequenceNameCapacity = 256;
// The Preset menu: Save..., Management..., then entry i as kCmdSequenceFirst + i.
inline constexpr int kCmdSequenceSave = 30398, kCmdSequenceManage = 30399, kCmdSequenceFirst = 30400,
                     kCmdSequenceLast = kCmdSequenceFirst + static_cast<int>(kSequenceLibraryCapacity) - 1;

// What the profile holds under "Sequencer"/"save".
enum class StoredLibrary {
  None,       // no value, or one too short to hold a library
  Read,       // a library (perhaps empty) was read
  Unreadable  // a value is there but its tag or digest does not match
};

// Replaces `library` with the stored one when the value is longer than 32 bytes (an
// unreadable one gives an empty library); otherwise leaves it as it is.
StoredLibrary LoadSavedSequences(const settings::Profile& profile, std::vector<capture::TriggerSequence>& library);
bool StoreSavedSequences(const settings::Profile& profile, const std::vector<capture::TriggerSequence>& library);

// A menu item's text: the name with every "&" doubled, so the menu shows it as typed.
wxString SequenceMenuText(const std::u16string& name);

// The name dialog's check of a typed name: trimmed and cut to 255 characters into `name`;
// empty is refused; the initial name (when not empty) may stay; otherwise a name the
// library already holds (exactly) is refused.
enum class SequenceNameCheck { Empty, Duplicate, Accept };
SequenceNameCheck CheckSequenceName(wxString& name, const wxString& initial,
                                    const std::vector<capture::TriggerSequence>& library);

// Between the program's texts and the blob's UTF-16 names.
wxString SequenceNameText(const std::u16string& name);
std::u16string SequenceNameUnits(const wxString& text);

}  // namespace lumavist::triggersheet
