// Command ids of the main frame's menus, shared with the child windows that bind them, and
// the mapping of the class library's standard commands (0xE000 and above) to wx's own ids:
// wx menus take ids up to 32767 only.
#pragma once

#include <cstdint>

#include "measure/unit_commands.h"

namespace lumavist::mainframe {

// Standard commands, by their class-library numbers.
inline constexpr std::int32_t kCmdFileNew = 57600;
inline constexpr std::int32_t kCmdFileOpen = 57601;
inline constexpr std::int32_t kCmdFileClose = 57602;
inline constexpr std::int32_t kCmdFileSave = 57603;
inline constexpr std::int32_t kCmdFileSaveAs = 57604;
inline constexpr std::int32_t kCmdFilePrintSetup = 57606;
inline constexpr std::int32_t kCmdFilePrint = 57607;
inline constexpr std::int32_t kCmdFilePrintPreview = 57609;
inline constexpr std::int32_t kCmdFirstRecentFile = 57616;
inline constexpr std::int32_t kRecentFileCount = 16;
inline constexpr std::int32_t kCmdEditClear = 57632;
inline constexpr std::int32_t kCmdEditCopy = 57634;
inline constexpr std::int32_t kCmdEditCut = 57635;
inline constexpr std::int32_t kCmdEditFind = 57636;
inline constexpr std::int32_t kCmdEditPaste = 57637;
inline constexpr std::int32_t kCmdEditReplace = 57640;
inline constexpr std::int32_t kCmdEditSelectAll = 57642;
inline constexpr std::int32_t kCmdEditUndo = 57643;
inline constexpr std::int32_t kCmdEditRedo = 57644;
inline constexpr std::int32_t kCmdAppAbout = 57664;
inline constexpr std::int32_t kCmdAppExit = 57665;
inline constexpr std::int32_t kCmdHelpContents = 57667;
inline constexpr std::int32_t kCmdHelp = 57668;

// Commands of the frame named by these parts.
inline constexpr std::int32_t kCmdFullScreen = 30234;
inline constexpr std::int32_t kCmdBrowse = 30771;
inline constexpr std::int32_t kCmdThumbnail = 31476;
inline constexpr std::int32_t kCmdCompare = 31625;
inline constexpr std::int32_t kCmdMeasurementOptions = 30862;
inline constexpr std::int32_t kCmdCustomizeToolbar = 31174;
inline constexpr std::int32_t kCmdResetToolbar = 30203;
inline constexpr std::int32_t kCmdNosepieces = 31631;
inline constexpr std::int32_t kCmdFirstExtraProgram = 30700;
inline constexpr std::int32_t kExtraProgramCommandCount = 10;  // 30700-30709
inline constexpr std::int32_t kCmdResetWindowLayout = 30251;
inline constexpr std::int32_t kCmdAutoCorrection = 30904;
inline constexpr std::int32_t kCmdBatchSave = 31405;
inline constexpr std::int32_t kCmdMosaic = 30920;
inline constexpr std::int32_t kCmdEdf = 31078;
inline constexpr std::int32_t kCmdStitch = 30244;
inline constexpr std::int32_t kCmdHdr = 30261;
inline constexpr std::int32_t kCmdImageStacking = 30253;
inline constexpr std::int32_t kCmdEditDyeList = 31408;
inline constexpr std::int32_t kCmdOpenUrl = 30252;
inline constexpr std::int32_t kCmdStartStopBroadcast = 30201;
inline constexpr std::int32_t kCmdOpenBroadcast = 30202;
using measure::kCmdFirstUnit;
using measure::kCmdLastUnit;
using measure::kCmdUnitCustomize;
inline constexpr std::int32_t kCmdMagnification = 30881;
using measure::kCmdAngleUnit;
inline constexpr std::int32_t kCmdPause = 31597;
inline constexpr std::int32_t kCmdResume = 31596;
inline constexpr std::int32_t kCmdPasteAsNewFile = 30773;
inline constexpr std::int32_t kCmdRealtime = 31685;
inline constexpr std::int32_t kCmdOpenVideo = 31393;
inline constexpr std::int32_t kCmdCloseAll = 30208;
inline constexpr std::int32_t kCmdOpenRecordFolder = 30502;
inline constexpr std::int32_t kCmdOpenImageFolder = 30501;
inline constexpr std::int32_t kCmdClose = 31101;
inline constexpr std::int32_t kCmdCloseAllButThis = 31097;
inline constexpr std::int32_t kCmdCloseTemporaryImages = 30432;
inline constexpr std::int32_t kCmdActivateVideoWindow = 31477;
inline constexpr std::int32_t kCmdFileProperties = 31190;
inline constexpr std::int32_t kCmdRename = 31662;
inline constexpr std::int32_t kCmdCopyFullPath = 31098;
inline constexpr std::int32_t kCmdBrowseContainingFolder = 31099;
inline constexpr std::int32_t kCmdOpenContainingFolder = 31100;
inline constexpr std::int32_t kCmdQuickSave = 30248;
inline constexpr std::int32_t kCmdExternalApplication = 31478;
inline constexpr std::int32_t kCmdMergeToImage = 31108, kCmdDeepCopy = 31526, kCmdCurrentReport = 31516;
inline constexpr std::int32_t kCmdFirstReportTemplate = 30650, kCmdLastReportTemplate = 30681;
inline constexpr std::int32_t kCmdInsertIntoDatabase = 31648;
// View > Database: the connection commands.
inline constexpr std::int32_t kCmdDbNew = 31634, kCmdDbConnect = 31627, kCmdDbDisconnect = 31637, kCmdDbDrop = 31636,
                               kCmdDbOptions = 31653;
inline constexpr std::int32_t kCmdNewHorizontalTabGroup = 31435;
inline constexpr std::int32_t kCmdNewVerticalTabGroup = 31436;
inline constexpr std::int32_t kCmdMoveToNextTabGroup = 31437;
inline constexpr std::int32_t kCmdMoveToPreviousTabGroup = 31438;

// The wx id of a command: the command itself below 0xE000, wx's standard id for the
// class library's standard commands, and 0 (no menu item possible) for the others.
int ToWxId(std::int32_t command);
// The command of a wx id (the inverse of ToWxId; other ids are returned unchanged).
std::int32_t FromWxId(int wxId);

}  // namespace lumavist::mainframe
