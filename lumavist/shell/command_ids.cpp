/*
 * Translates command numbers to wx ids and back, with one table of pairs searched in both
 * directions. Numbers below 0xE000 pass through unchanged, while the recent-file range and
 * kCmdHelp are handled ahead of the table.
 */
#include "shell/command_ids.h"

#include <array>
#include <utility>

#include <wx/defs.h>

namespace lumavist::mainframe {
namespace {

constexpr std::int32_t kFirstStandardCommand = 0xE000;

// Both columns must stay free of duplicates: each lookup stops at its first match, so a repeated
// value would not survive the round trip.
constexpr std::array<std::pair<std::int32_t, int>, 20> kStandard = {{
    {kCmdFileNew, wxID_NEW},
    {kCmdFileOpen, wxID_OPEN},
    {kCmdFileClose, wxID_CLOSE},
    {kCmdFileSave, wxID_SAVE},
    {kCmdFileSaveAs, wxID_SAVEAS},
    {kCmdFilePrintSetup, wxID_PRINT_SETUP},
    {kCmdFilePrint, wxID_PRINT},
    {kCmdFilePrintPreview, wxID_PREVIEW},
    {kCmdEditClear, wxID_CLEAR},
    {kCmdEditCopy, wxID_COPY},
    {kCmdEditCut, wxID_CUT},
    {kCmdEditFind, wxID_FIND},
    {kCmdEditPaste, wxID_PASTE},
    {kCmdEditReplace, wxID_REPLACE},
    {kCmdEditSelectAll, wxID_SELECTALL},
    {kCmdEditUndo, wxID_UNDO},
    {kCmdEditRedo, wxID_REDO},
    {kCmdAppAbout, wxID_ABOUT},
    {kCmdAppExit, wxID_EXIT},
    {kCmdHelpContents, wxID_HELP_CONTENTS},
}};

}  // namespace

int ToWxId(std::int32_t command) {
  if (command < kFirstStandardCommand) return command;
  // The slot number is kept: 57620 is 4 past the first recent file and becomes wxID_FILE1 + 4.
  if (command >= kCmdFirstRecentFile && command < kCmdFirstRecentFile + kRecentFileCount)
    return wxID_FILE1 + (command - kCmdFirstRecentFile);
  if (command == kCmdHelp) return wxID_HELP;
  for (const auto& [mfc, wx] : kStandard)
    if (mfc == command) return wx;
  return 0;
}

std::int32_t FromWxId(int wxId) {
  if (wxId >= wxID_FILE1 && wxId < wxID_FILE1 + kRecentFileCount) return kCmdFirstRecentFile + (wxId - wxID_FILE1);
  if (wxId == wxID_HELP) return kCmdHelp;
  for (const auto& [mfc, wx] : kStandard)
    if (wx == wxId) return mfc;
  return wxId;
}

}  // namespace lumavist::mainframe
