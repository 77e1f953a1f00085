/*
 * Connects the folder browser to the program by filling a table of callbacks, which the browser
 * calls to open pictures, run jobs over files, filter and rank extensions, decode thumbnails and
 * find folders. Callbacks that need the main frame look it up at the moment of the call and do
 * nothing, or answer null, when there is none. Some values are copied once when the browser is
 * made, others are read from the context on each call. The browser is made first and then
 * attached, which registers it with the frame's window factory and hands it to the context.
 */
#include "app/program_browser.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/browse_decode.h"
#include "compose/stitch_commands.h"
#include "context/app_context.h"
#include "frames/browse_frame.h"
#include "image/quessel_files.h"
#include "image/ser_file.h"
#include "lorvan/lorvan.h"
#include "mainframe/dock_state.h"
#include "mainframe/main_frame.h"
#include "platform/utf16.h"
#include "ravek/ravek.h"
#include "settings/startup_settings.h"
#include "settings/user_folders.h"
#include "shell/shell_message.h"
#include "ui/dpi.h"
#include "ui/ui_text.h"

namespace lumavist::app {

std::shared_ptr<browse::Browser> MakeProgramBrowser(AppContext& context, std::function<mainframe::CMainFrame*()> frame,
                                                    bool astronomy) {
  // The callbacks keep this raw pointer, so the context must outlive the browser.
  AppContext* const ctx = &context;
  browse::BrowserServices s;
  s.open = [frame](const wxString& path) {
    if (mainframe::CMainFrame* f = frame()) f->OpenDocument(path);
  };
  s.composeFiles = [frame, ctx](std::vector<std::filesystem::path> files, bool hdr) {
    mainframe::CMainFrame* f = frame();
    // The stitch job dereferences the profile, so without one neither job starts.
    if (!f || !ctx->profile) return;
    const compose::PictureOpener opener = [](const std::filesystem::path& p) {
      QuesselOptions options{};
      return image::OpenImageWithQuessel(p, options);
    };
    // Captures the lookup instead of the frame found above, so a result is delivered to the frame
    // that exists when it arrives, or dropped if there is none.
    const compose::OpenResult open = [frame](image::PackedDib image, bool captured, double resolution) {
      if (mainframe::CMainFrame* to = frame()) to->OpenImageWindow(std::move(image), wxString(), captured, resolution, true);
    };
    if (hdr)
      compose::HdrFilesJob(f, std::move(files), opener, open);
    else
      compose::StitchFilesWithSheet(f, *ctx->profile, std::move(files), opener, open);
  };
  s.fuseFiles = [frame](std::vector<std::filesystem::path> files) {
    if (mainframe::CMainFrame* f = frame()) f->RunEdfOverFiles(std::move(files));
  };
  s.colourComposite = [frame](std::vector<browse::CompositeFile> files) {
    if (mainframe::CMainFrame* f = frame()) f->ColourCompositeOverFiles(files);
  };
  s.setStatusText = [ctx](std::int32_t pane, const wxString& text) {
    if (ctx->view.setStatusText) ctx->view.setStatusText(pane, text);
  };
  // The request is posted as a message, so the pane is handled from the event loop and not inside
  // the browser's call.
  s.showFoldersPane = [frame] {
    if (mainframe::CMainFrame* f = frame())
      shell::PostShellMessage(f->MessageHandle(), shell::kMsgShowPane, mainframe::kPaneFolders, 0);
  };
  s.createFrame = [frame]() -> frames::CChildFrame* {
    mainframe::CMainFrame* f = frame();
    return f ? f->CreateChildFrame(frames::FrameKind::Browse, true) : nullptr;
  };
  // Reads the settings on each call, so a change to the enabled file types counts without making
  // the browser anew.
  s.accept = [ctx](std::string_view ext) {
    return settings::IsFileTypeEnabled(ctx->settings.fileTypes, wxString::FromUTF8(ext.data(), ext.size()));
  };
  // The table is copied once and in lower case. A rank is the position in it: the third extension
  // gets 2, one listed twice gets its first position, and an unknown one gets -1.
  std::vector<wxString> table;
  for (const settings::ExtensionFormat& f : context.imageFiles.formats.ExtensionTable()) table.push_back(f.extension.Lower());
  s.rank = [table](std::string_view ext) {
    const wxString lower = wxString::FromUTF8(ext.data(), ext.size()).Lower();
    const auto it = std::find(table.begin(), table.end(), lower);
    return it == table.end() ? -1 : static_cast<int>(it - table.begin());
  };
  // The readers of File > Open, run on the thumbnail workers; the library's reduced preview
  // where a format has one.
  const image::DeBayerV2Fn deBayer = image::BoundDeBayer(context.startup.camera);
  // The box sizes are scaled once, here; a later change of scale does not reach the decoder.
  const int large = ui::ScaleX(96), small = ui::ScaleX(32);
  const BrowseDecodeOptions decode{astronomy, deBayer, large, small};
  // The options are captured by value, so the workers read neither the context nor the frame
  // through this callback.
  s.decode = [decode](const std::filesystem::path& p) { return DecodeForBrowsing(p, decode); };
  s.profile = context.profile.get();
  // The pane's buttons: the edition's automatic-capture folder and the capture engine's
  // recording folder.
  s.autoFolder = [ctx, astronomy](bool create) {
    const settings::SectionFolder f = settings::GetSectionFolder(*ctx->profile, astronomy ? "Autoastro" : "Auto", create,
                                                                 ctx->names.application,
                                                                 settings::DefaultDocumentsFolder());
    // An unusable folder is answered with an empty string, as is a failed query for the recording
    // folder below.
    return f.usable ? f.path : wxString();
  };
  s.recordFolder = [] {
    char16_t path[260] = {};
    if (!ravek_record_dir(nullptr, path)) return wxString();
    return wxString::FromUTF8(platform::Utf16ToUtf8(platform::FieldText(path)));
  };
  s.dblclickFolders = context.settings.dblclickFolders != 0;
  s.text = [](const char* key) { return ui::UiText(key); };
  // The table is moved into the browser, so nothing may be added to it after this point.
  return std::make_shared<browse::Browser>(std::move(s), context.browser);
}

// The factory keeps only a raw pointer, while the context takes the shared ownership that keeps it
// valid. Replacing the context's browser without registering again would leave the factory
// pointing at the old one.
void AttachProgramBrowser(mainframe::CMainFrame& frame, AppContext& context, std::shared_ptr<browse::Browser> browser) {
  // Taken before the move below, which leaves the parameter empty.
  browse::Browser* b = browser.get();
  frame.ChildFactory().Register(frames::FrameKind::Browse,
                                [b](wxAuiMDIParentFrame* parent) { return frames::CreateBrowseFrame(parent, *b); });
  context.view.folderBrowser = std::move(browser);
}

}  // namespace lumavist::app
