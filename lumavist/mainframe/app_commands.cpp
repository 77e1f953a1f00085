// The application's own commands: the extra programs the edition file names, Batch Save,
// the window-layout reset for the next start, and the Mosaic and EDF entries.
#include <wx/filedlg.h>

#include "camerapane/camera_pane_window.h"
#include "compose/dye_list_dialog.h"
#include "compose/mosaic_sheet.h"
#include "compose/stitch_commands.h"
#include "image/ser_file.h"
#include "camerapane/pane_context.h"
#include "camerapane/live_messages.h"
#include "capture/overlay_sheet.h"
#include "frames/child_frame.h"
#include "frames/live_frame_host.h"
#include "frames/video_frame.h"
#include "mainframe/live_edf.h"
#include "mainframe/live_stitch.h"
#include "image/packed_dib.h"
#include "mainframe/app_command_rules.h"
#include "mainframe/stitch_candidates.h"
#include "context/app_context.h"
#include "shell/command_ids.h"
#include "mainframe/extra_programs.h"
#include "mainframe/main_frame.h"
#include "opening/open_filter.h"
#include "opening/open_url.h"
#include "shell_message.h"
#include "preferences/frame_effects.h"
#include "preferences/preferences_sheet.h"
#include "settings/profile.h"
#include "startup_state.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

std::vector<OpenImageFacts> OpenImages(const AppContext& context) {
  std::vector<OpenImageFacts> facts;
  for (const view::ScopeView* v : context.view.views.All()) {
    const auto* window = dynamic_cast<const view::ImageViewWindow*>(v);
    OpenImageFacts f;
    f.holdsImage = window && window->HasImage();
    if (f.holdsImage) {
      f.deepColor = image::IsDeepColorDib(window->Image());
      f.rgb24 = window->Image().Header().biBitCount == 24;
    }
    facts.push_back(f);
  }
  return facts;
}

}  // namespace

void CMainFrame::BindApplicationCommands() {
  // The menu lists at most ten extra programs.
  commands_.Add(kCmdFirstExtraProgram, kCmdFirstExtraProgram + kExtraProgramCommandCount - 1, [this](int id) {
    const auto index = static_cast<std::size_t>(id - kCmdFirstExtraProgram);
    if (const auto file = ExtraProgramPath(setup_.edition.extras, index, setup_.executable)) OpenExtraProgram(*file);
  });
  // Every modified image at once; the result is seen in the windows' titles.
  commands_.Add(kCmdBatchSave, [this](int) { BatchSaveAll(); }, [this](int) {
    CommandState state;
    state.enabled = CanBatchSaveAll();
    return state;
  });
  // A network stream in a new live window, or a remote picture in an image window; an
  // address of blanks opens nothing.
  commands_.Add(kCmdOpenUrl, [this](int) {
    opening::OpenUrlDialog dialog(this);
    if (dialog.ShowModal() != wxID_OK || dialog.Address().empty()) return;
    const opening::OpenFilter filter = opening::BuildOpenImageFilter(
        context_.imageFiles.formats, setup_.astronomy, ui::UiText("ids_allsupported"), "All Files (*.*)");
    const wxString pictures = filter.selected >= 0 && static_cast<std::size_t>(filter.selected) < filter.entries.size()
                                  ? filter.entries[static_cast<std::size_t>(filter.selected)].patterns
                                  : wxString();
    if (opening::AddressNamesPicture(dialog.Address().utf8_string(), pictures)) {
      OpenDocument(dialog.Address());
      return;
    }
    shell::PostOwnedMessage(MessageHandle(), shell::kMsgOpenVideoSource, 0,
                            std::make_unique<shell::ValuePayload<wxString>>(dialog.Address()), 1);
  });
  // The layout is reset by the next start-up, which finds the mark.
  commands_.Add(kCmdResetWindowLayout, [this](int) {
    if (context_.profile &&
        ui::ShowMessageBox(this, ui::UiText("ids_resetlayout"), wxOK | wxCANCEL | wxICON_INFORMATION,
                           context_.names.application) == wxOK)
      context_.profile->WriteInt("Ui", "ResetLayout", shell::kResetLayoutMark);
  });
  // The print mosaic over the open images that are not deep colour; its page size, spacing
  // and texts are kept while the program runs. Each page opens as a new image.
  if (!context_.compose.commands.mosaic) {
    auto kept = std::make_shared<std::pair<compose::MosaicParams, compose::MosaicText>>();
    context_.compose.commands.mosaic = [this, kept] {
      std::vector<compose::PickEntry> offered;
      for (const view::ScopeView* v : context_.view.views.All()) {
        const auto* window = dynamic_cast<const view::ImageViewWindow*>(v);
        if (window && window->HasImage() && !image::IsDeepColorDib(window->Image()))
          offered.push_back({window->DisplayName().utf8_string(), &window->Image(), window->Resolution()});
      }
      compose::MosaicSheet sheet(this, std::move(offered), kept->first, kept->second, [this](image::PackedDib page) {
        shell::SendOwnedMessage(this, shell::kMsgMosaicNotice, 0,
                                std::make_unique<shell::ValuePayload<image::PackedDib>>(std::move(page)));
      });
      sheet.ShowModal();
    };
  }
  // Mosaic and EDF run what composition provides; without it they stay disabled.
  commands_.Add(kCmdMosaic, [this](int) {
    if (context_.compose.commands.mosaic && MosaicEnabled(OpenImages(context_))) context_.compose.commands.mosaic();
  }, [this](int) {
    return CommandState{context_.compose.commands.mosaic && MosaicEnabled(OpenImages(context_))};
  });
  const auto edfFacts = [this] {
    EdfFacts facts;
    // The state bits need no groups: asking must not make them before the window shows.
    const camerapane::CameraPaneWindow* pane = CameraPaneAsMade();
    const std::uint32_t bits = pane ? pane->Context().stateMask : 0;
    facts.liveEdfRunning = (bits & camerapane::kStateLiveFocusStack) != 0 || LiveEdfRunning();
    facts.liveStitchRunning = (bits & camerapane::kStateLiveStitch) != 0;
    const auto* live = dynamic_cast<const frames::CVideoFrame*>(GetActiveChild());
    facts.liveWindowActive = live != nullptr;
    facts.canCaptureImage = live && live->CanCaptureImage();
    return facts;
  };
  // While live focus stacking runs the command stops it; over a live window it starts it;
  // otherwise it fuses open images.
  commands_.Add(kCmdEdf, [this, edfFacts](int) {
    const EdfFacts facts = edfFacts();
    if (facts.liveEdfRunning) {
      StopLiveEdf();
    } else if (EdfEnabled(facts, OpenImages(context_))) {
      if (facts.liveWindowActive) StartLiveEdf();
      else RunEdfOverOpenImages();
    }
  }, [this, edfFacts](int) { return CommandState{EdfEnabled(edfFacts(), OpenImages(context_))}; });
  // Freeze in the live focus-stacking or live stitching window (the live window handles its
  // own): frames stop being taken, the composite or canvas stays as it is.
  const auto resultWindowActive = [this](view::ImageViewWindow* result) {
    auto* child = dynamic_cast<frames::CImageFrame*>(GetActiveChild());
    return result && child && child->ImageView() && child->ImageView() == result;
  };
  const auto edfWindowActive = [this, resultWindowActive] {
    return LiveEdfRunning() && resultWindowActive(liveEdf_->ResultView());
  };
  const auto stitchWindowActive = [this, resultWindowActive] { return resultWindowActive(LiveStitchView()); };
  commands_.Add(frames::kCmdFreeze, [this, edfWindowActive, stitchWindowActive](int) {
    if (edfWindowActive()) liveEdf_->SetFrozen(!liveEdf_->Frozen());
    else if (stitchWindowActive()) liveStitch_->SetFrozen(!liveStitch_->Frozen());
  }, [this, edfWindowActive, stitchWindowActive](int) {
    CommandState state;
    if (edfWindowActive()) {
      state.enabled = true;
      state.checked = liveEdf_->Frozen();
    } else if (stitchWindowActive()) {
      state.enabled = true;
      state.checked = liveStitch_->Frozen();
    }
    return state;
  });
  // Stitch stops live stitching while it runs, starts it over a live window, and otherwise
  // stitches open images; HDR merges open images.
  const auto openResult = [this](image::PackedDib image, bool captured, double resolution) {
    OpenImageWindow(std::move(image), wxString(), captured, resolution, true);
  };
  const auto stitchFacts = [this, edfFacts] {
    EdfFacts facts = edfFacts();
    facts.liveStitchRunning = facts.liveStitchRunning || LiveStitchRunning();
    return facts;
  };
  const auto stitchCandidates = [this] {
    return context_.profile ? StitchCandidates(OpenImageViews(context_)).entries.size() : 0;
  };
  commands_.Add(kCmdStitch, [this, stitchFacts, stitchCandidates, openResult](int) {
    const EdfFacts facts = stitchFacts();
    if (!StitchEnabled(facts, stitchCandidates())) return;
    if (facts.liveStitchRunning) {
      StopLiveStitch(true);
    } else if (facts.liveWindowActive) {
      StartLiveStitch();
    } else {
      OpenCandidates c = StitchCandidates(OpenImageViews(context_));
      compose::StitchOpenImages(this, *context_.profile, std::move(c.entries), c.captured, c.resolution, openResult);
    }
  }, [stitchFacts, stitchCandidates](int) { return CommandState{StitchEnabled(stitchFacts(), stitchCandidates())}; });
  commands_.Add(kCmdHdr, [this, openResult](int) {
    compose::HdrOpenImages(this, StitchCandidates(OpenImageViews(context_)).entries, openResult);
  }, [this](int) { return CommandState{StitchCandidates(OpenImageViews(context_)).entries.size() >= 2}; });
  // Image stacking of a video file chosen here.
  commands_.Add(kCmdImageStacking, [this, openResult](int) {
    wxFileDialog dialog(this, "Image Stacking", wxString(), wxString(), compose::kImageStackingFilter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    compose::StackVideoFile(this, dialog.GetPath(), openResult, image::BoundDeBayer(context_.startup.camera));
  });
  // The dye editor, while no colour composite is open and some dye table exists.
  const auto dyeListAvailable = [this] {
    const auto& dialogs = context_.compose.compositeDialogs;
    if (dialogs.Window(compose::CompositeKind::ColourComposite) || dialogs.Window(compose::CompositeKind::Dyeing))
      return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(context_.compose.dyeTableUser, ec) ||
           std::filesystem::is_regular_file(context_.compose.dyeTableDefault, ec);
  };
  commands_.Add(kCmdEditDyeList, [this, dyeListAvailable](int) {
    if (!dyeListAvailable()) return;
    compose::CDialogDyeList dialog(this, context_.compose.dyeTableUser, context_.compose.dyeTableDefault);
    dialog.ShowModal();
  }, [dyeListAvailable](int) { return CommandState{dyeListAvailable()}; });
  // The overlay settings are the engine's marker store; the live window takes what changed.
  const auto markersChanged = [this](std::uint32_t which) {
    if (auto* live = dynamic_cast<frames::CVideoFrame*>(LiveWindow()); live && live->FrameHandle())
      shell::PostShellMessage(live->FrameHandle(), frames::kMsgLiveMarkerChanged, which, 0);
  };
  // The preferences sheet, on its first page or on the grids page.
  const auto showPreferences = [this, markersChanged](preferences::SheetCaller caller) {
    if (!context_.profile) return;
    preferences::FrameEffects effects(context_, this);
    effects.refillTargets = [this] { RefillTargetCombo(); };
    effects.markersChanged = markersChanged;
    preferences::PreferencesSetup setup;
    setup.context = &context_;
    setup.executable = setup_.executable;
    setup.startPage = preferences::StartPage(caller, setup_.astronomy);
    // The camera pane's capture format for the attached camera's kind (0 without a group).
    const camerapane::CameraPaneWindow* pane = CameraPane();
    setup.captureFormat = pane ? pane->GetCaptureFormat() : 0;
    setup.effects = &effects;
    preferences::ShowPreferencesSheet(this, std::move(setup));
  };
  commands_.Add(capture::kCmdVideoOverlay, [this, markersChanged](int) {
    capture::CVideoOverlaySheet sheet(this, context_.capture.markers, setup_.astronomy, markersChanged);
    sheet.ShowModal();
  });
  commands_.Add(preferences::kCmdPreferences,
                [showPreferences](int) { showPreferences(preferences::SheetCaller::PreferencesCommand); });
  commands_.Add(preferences::kCmdSettings,
                [showPreferences](int) { showPreferences(preferences::SheetCaller::SettingsCommand); });
  commands_.Add(preferences::kCmdCameraPaneSettings,
                [showPreferences](int) { showPreferences(preferences::SheetCaller::CameraPaneSettings); });
}

}  // namespace lumavist::mainframe
