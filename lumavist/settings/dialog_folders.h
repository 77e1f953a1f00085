// Where the program's Open and Save dialogs start when the document gives no folder: the folder
// the user last chose for that purpose, else the quick-save folder, else the documents folder,
// else the home folder. Never the process's working folder, which is wherever the program was
// started from.
#pragma once

#include <filesystem>

#include <wx/string.h>

#include "settings/profile.h"

namespace lumavist::settings {

enum class DialogPurpose { kOpen, kSave };

std::filesystem::path FileDialogStartFolder(const Profile* profile, DialogPurpose purpose);
// Keeps the folder of a path the user chose in a dialog for the next dialog of that purpose.
void RememberDialogFolder(const Profile* profile, DialogPurpose purpose, const std::filesystem::path& chosenFile);

}  // namespace lumavist::settings
