// The layout templates of the preferences pages (XRC), loaded into the program's
// resources on first use.
#pragma once

namespace lumavist::preferences {

// Adds IDD_MISC, IDD_BATCHRECORD and IDD_REPORT once; later calls do nothing.
void LoadPreferencesTemplates();

}  // namespace lumavist::preferences
