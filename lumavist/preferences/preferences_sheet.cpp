/*
 * Builds the preferences dialog as a list book, gives each page an entry of callbacks, and drives
 * leaving and applying through those entries. The constructor creates the pages, sizes the
 * navigation list and the sheet, and binds the book and button events last. A page change asks the
 * old page's leave callback and marks the new page shown. OK and Apply both go through ApplyPages,
 * which runs the current page's leave check and then the apply callbacks of the pages marked
 * shown. The book index and the index into pages_ are the same number, so the two must grow
 * together.
 */
#include "preferences/preferences_sheet.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>

#include <lorvan/lorvan.h>

#include "preferences/grid_page.h"
#include "view/grid_preset_dialog.h"

#include "capture/metadata_page.h"
#include "database/database.h"
#include "context/app_context.h"
#include "preferences/batch_record.h"
#include "preferences/capture_pages.h"
#include "preferences/target_page.h"
#include "capture/overlay_sheet.h"
#include "preferences/record_pages.h"
#include "settings/auto_naming.h"
#include "preferences/misc_page.h"
#include "preferences/pref_texts.h"
#include "saving/file_format_page.h"
#include "settings/recent_files.h"
#include "settings/user_folders.h"
#include "splash_picture.h"
#include "ui/message_box.h"

namespace lumavist::preferences {
MiscEnvironment MiscEnvironmentOf(AppContext& context, MiscEffects* effects) {
  MiscEnvironment env;
  env.profile = context.profile.get();
  env.app = &context.settings;
  env.astronomy = context.edition.switches.ascom;
  // The edition's value is forced into 0 to 2: 5 becomes 2 and -1 becomes 0.
  env.editionQuickSave = std::clamp(context.edition.oem.quicksave, 0, 2);
  env.editionUiStyle = context.edition.oem.uistyle;
  env.splashExists = shell::LoadSplashPicture().has_value();
  env.hiddenCameraGroups = context.edition.hiddenCameraGroups;
  env.objectiveListExists = context.noseList.InUse() && !context.noseList.objectives.empty();
  for (const LorvanLanguage& l : lorvan_list()) {
    if (l.selectable) env.languages.push_back({l.code, l.name, l.name2});
  }
  // The image-processing library cannot list OpenCL devices here: no device list.
  env.openclDevices = std::nullopt;
  env.openclInUse = context.processing.library.UseOpenCl();
  env.recentFileCount =
      context.recentFiles ? settings::GetMaxRecentFiles(*context.recentFiles) : context.settings.maxRecentFiles;
  // Captures the context by reference, so the context must outlive the environment and the page
  // that takes it.
  env.exchangeCursorStyle = [&context](const int* style) { return context.measure.ExchangeCursorStyle(style); };
  env.effects = effects;
  return env;
}

// The setup is moved into setup_ first and context_ is bound through it, so setup_ has to stay
// declared before context_ in the class. The context pointer is dereferenced here and must not be
// null.
CPreferencesSheet::CPreferencesSheet(wxWindow* owner, PreferencesSetup setup)
    : setup_(std::move(setup)), context_(*setup_.context) {
  // The style has to be set before Create, which makes the book control from it.
  SetSheetStyle(wxPROPSHEET_LISTBOOK);
  SetSheetInnerBorder(6);
  SetSheetOuterBorder(8);
  Create(owner, wxID_ANY, PrefText("ids_preferences"), wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  CreateButtons(wxOK | wxCANCEL | wxAPPLY);
  if (wxWindow* apply = FindWindow(wxID_APPLY)) apply->Disable();

  const bool astronomy = context_.edition.switches.ascom;
  for (const PageKind kind : SheetPages(astronomy)) MakePage(kind);
  MeasureNavigation();
  LayoutDialog();
  SetMinSize(wxSize(FromDIP(640), FromDIP(440)));
  // The size just laid out is raised to the minimum as well, each side on its own: 500 by 600 at
  // 96 dpi becomes 640 by 600.
  if (GetSize().x < FromDIP(640) || GetSize().y < FromDIP(440)) {
    SetSize(wxSize(std::max(GetSize().x, FromDIP(640)), std::max(GetSize().y, FromDIP(440))));
  }
  GrowForNavigation();
  CentreOnParent();

  wxBookCtrlBase* book = GetBookCtrl();
  // A false result vetoes the change, which keeps the old page selected. Pages without a leave
  // callback, and a change from no page at all (-1), go through.
  book->Bind(wxEVT_LISTBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& e) {
    const int old = e.GetOldSelection();
    if (old >= 0 && old < static_cast<int>(pages_.size()) && pages_[static_cast<std::size_t>(old)].leave &&
        !pages_[static_cast<std::size_t>(old)].leave()) {
      e.Veto();
    }
  });
  // ApplyPages skips pages without this mark, so a page the user never opened writes nothing.
  book->Bind(wxEVT_LISTBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    if (e.GetSelection() >= 0 && e.GetSelection() < static_cast<int>(pages_.size()))
      pages_[static_cast<std::size_t>(e.GetSelection())].shown = true;
  });
  // The event is not skipped, so the dialog's own OK handling does not run and a refused apply
  // leaves the sheet open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (ApplyPages()) EndModal(wxID_OK);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ApplyPages(); }, wxID_APPLY);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.Enable(std::any_of(pages_.begin(), pages_.end(), [](const Entry& p) { return p.modified && p.modified(); }));
  }, wxID_APPLY);

  // An index outside the pages is brought to the nearest one: with 9 pages, 20 becomes 8 and -3
  // becomes 0.
  const int start = std::clamp(setup_.startPage, 0, static_cast<int>(pages_.size()) - 1);
  // ChangeSelection sends no page events, so the page-changed handler does not run and the shown
  // mark must be set by hand.
  book->ChangeSelection(static_cast<std::size_t>(start));
  pages_[static_cast<std::size_t>(start)].shown = true;
}

CPreferencesSheet::~CPreferencesSheet() = default;

// Adds to the book and to pages_ in one step, which keeps their indexes equal. An empty callback
// means no leave check, nothing to apply or never modified.
void CPreferencesSheet::AddPage(PageKind kind, wxWindow* window, std::function<bool()> leave,
                                std::function<bool()> apply, std::function<bool()> modified) {
  GetBookCtrl()->AddPage(window, PrefText(PageTitleKey(kind)));
  pages_.push_back({kind, window, std::move(leave), std::move(apply), std::move(modified), false});
}

// Creates the page as a child of the book, which destroys it along with itself. The callbacks hold
// the plain page pointer, so they are good only as long as the book lives. A new kind needs a case
// here that ends in AddPage.
wxWindow* CPreferencesSheet::MakePage(PageKind kind) {
  wxBookCtrlBase* book = GetBookCtrl();
  const settings::Profile& profile = *context_.profile;
  const bool astronomy = context_.edition.switches.ascom;
  switch (kind) {
    case PageKind::Misc: {
      auto* page = new CMiscPage(book, MiscEnvironmentOf(context_, setup_.effects));
      AddPage(kind, page, [page] { return page->LeavePage(); }, [page] { return page->ApplyPage(); },
              [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::BatchRecord: {
      auto* page = new CBatchRecordDlg(book, profile);
      AddPage(kind, page, nullptr, [page] { return page->ApplyPage(); }, [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::Record: {
      auto* page = new CRecordPage(book, profile, context_.settings, context_.names.application,
                                   settings::DefaultDocumentsFolder());
      AddPage(kind, page, nullptr, [page] { return page->ApplyPage(); }, [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::QuickRecord: {
      auto* page = new CQuickRecordPage(book, profile, context_.settings);
      AddPage(kind, page, nullptr, [page] { return page->ApplyPage(); }, [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::Report: {
      ReportPageSetup rs;
      rs.profile = &profile;
      rs.folder = setup_.reportFolder ? *setup_.reportFolder
                                      : settings::UserDataFolderPath(context_.names.company, context_.names.application);
      rs.defaultsFolder = database::ReportTemplateSourceFolder(setup_.executable);
      rs.application = context_.names.application;
      rs.launcher = setup_.launcher;
      rs.ui = setup_.reportUi;
      auto* page = new CReportPage(book, std::move(rs));
      AddPage(kind, page, nullptr, [page] { return page->ApplyPage(); }, [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::Metadata: {
      auto* page = new capture::CMetadataPage(book, context_.capture.metadata, profile);
      AddPage(kind, page, nullptr, [page] { return page->Apply(); }, [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::FileFormat: {
      saving::SaveDialogEnvironment env{astronomy, &profile, nullptr};
      auto* page = new saving::FileFormatPage(book, context_.settings.fileTypes, env, nullptr);
      AddPage(kind, page, nullptr, [page] {
        page->Apply();
        return true;
      }, [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::Grid: {
      GridPageSetup gs;
      gs.profile = &profile;
      gs.astronomy = astronomy;
      // Copies the page's values into the live settings before the effects are told, so that a
      // redraw can read the new ones. Without the astronomy switch the reticule colour keeps its
      // old value.
      gs.applied = [this](const GridPageValues& v) {
        context_.settings.gridColour = v.gridColour;
        context_.settings.gridStyle = v.style;
        context_.settings.gridPixel = v.pixel;
        if (context_.edition.switches.ascom) context_.settings.reticuleColour = v.reticuleColour;
        if (setup_.effects) setup_.effects->CrossHairChanged();  // every window redraws
      };
      gs.manager = [this](wxWindow* parent) { view::RunGridPresetManager(parent, context_.view.gridPresets); };
      auto* page = new CGridPage(book, std::move(gs));
      AddPage(kind, page, nullptr, [page] { return page->ApplyPage(); }, [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::QuickSave:
    case PageKind::Autoastro: {
      NamingPageSetup ns;
      ns.profile = &profile;
      ns.settings = &context_.settings;
      ns.formats = &context_.imageFiles.formats;
      ns.applicationName = context_.names.application;
      ns.documentsFolder = settings::DefaultDocumentsFolder();
      ns.captureFormat = setup_.captureFormat;
      // Two pointers to the same object: the book needs the window, the callbacks need the
      // PreferencePage side, and neither base converts to the other.
      wxPanel* page = nullptr;
      PreferencePage* prefs = nullptr;
      if (kind == PageKind::QuickSave) {
        auto* quick = new CQuickSavePage(book, std::move(ns));
        page = quick;
        prefs = quick;
      } else {
        auto* autoastro = new CAutoastroPage(book, std::move(ns));
        page = autoastro;
        prefs = autoastro;
      }
      AddPage(kind, page, nullptr, [prefs] { return prefs->ApplyPage(); }, [prefs] { return prefs->IsModified(); });
      return page;
    }
    case PageKind::Capture: {
      auto* page = new CCapturePage(book, profile, &context_.capture.markers, astronomy);
      MiscEffects* effects = setup_.effects;
      // The effects hear of changed markers only after the page has applied without refusing.
      AddPage(kind, page, nullptr, [page, effects] {
        if (!page->ApplyPage()) return false;
        if (effects) effects->MarkersChanged(capture::kMarkerChangedCapture);
        return true;
      }, [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::Target: {
      TargetListHome home;
      home.list = &context_.startup.targets;
      home.file = settings::SettingsFilePath(context_.names.company, context_.names.application, setup_.executable,
                                             ".tgt");
      if (MiscEffects* effects = setup_.effects) home.refill = [effects] { effects->TargetListChanged(); };
      auto* page = setup_.targetUi ? new CTargetPage(book, std::move(home), *setup_.targetUi)
                                   : new CTargetPage(book, std::move(home));
      AddPage(kind, page, nullptr, [page] { return page->ApplyPage(); }, [page] { return page->IsModified(); });
      return page;
    }
    case PageKind::MarkerText: {
      MarkerText record{};
      context_.capture.markers.GetText(&record);
      auto* page = new capture::CMarkerTxtPage(book, record, astronomy);
      MiscEffects* effects = setup_.effects;
      AddPage(kind, page, nullptr, [this, page, effects] {
        if (capture::ApplyTextPage(*page, context_.capture.markers, [effects](std::uint32_t which) {
              if (effects) effects->MarkersChanged(which);
            }))
          return true;
        ui::ShowMessageBox(this, PrefText("ids_overlaynotstored"), wxOK | wxICON_EXCLAMATION);
        return false;
      }, [page] { return page->IsModified(); });
      return page;
    }
  }
  return nullptr;  // every kind has its page above (the compiler names a kind left out)
}

// Measures the titles in the sheet's font and fixes the navigation list to the resulting width,
// before LayoutDialog works out the sheet's size.
void CPreferencesSheet::MeasureNavigation() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  std::vector<int> widths;
  for (const PageKind kind : MeasuredPages(context_.edition.switches.ascom)) {
    widths.push_back(dc.GetTextExtent(PrefText(PageTitleKey(kind))).x);
  }
  navigationWidth_ = NavigationWidth(widths, context_.startup.dpiX > 0 ? context_.startup.dpiX : 96);
  if (auto* listbook = dynamic_cast<wxListbook*>(GetBookCtrl())) {
    wxListView* list = listbook->GetListView();
    list->SetMinSize(wxSize(navigationWidth_, -1));
    list->SetInitialSize(wxSize(navigationWidth_, -1));
  }
}

// Reads the list's client height, so it must run after the layout and the minimum size are
// settled. The missing height is added to the sheet; zero or less changes nothing.
void CPreferencesSheet::GrowForNavigation() {
  auto* listbook = dynamic_cast<wxListbook*>(GetBookCtrl());
  if (!listbook) return;
  const int growth = NavigationGrowth(static_cast<int>(pages_.size()), GetCharHeight(),
                                      listbook->GetListView()->GetClientSize().y);
  if (growth > 0) SetSize(GetSize().x, GetSize().y + growth);
}

int CPreferencesSheet::CurrentPage() const { return GetBookCtrl()->GetSelection(); }

// SetSelection sends the changing event, so the current page may veto; comparing the selection
// afterwards tells whether the move took place.
bool CPreferencesSheet::GoToPage(std::size_t index) {
  if (index >= pages_.size()) return false;
  GetBookCtrl()->SetSelection(index);
  return CurrentPage() == static_cast<int>(index);
}

// Pages apply in book order and the first refusal stops the loop, with no rollback: if the second
// of three shown pages refuses, the first has already applied and the third has not run. A page
// with a leave check has it run first only while it is the current one.
bool CPreferencesSheet::ApplyPages() {
  const int current = CurrentPage();
  if (current >= 0) {
    Entry& page = pages_[static_cast<std::size_t>(current)];
    if (page.leave && !page.leave()) return false;
  }
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    Entry& page = pages_[i];
    if (!page.shown || !page.apply) continue;
    if (!page.apply()) {
      // Sends no page events, so the page being left is not asked for its leave check again.
      GetBookCtrl()->ChangeSelection(i);
      return false;
    }
  }
  return true;
}

void ShowPreferencesSheet(wxWindow* owner, PreferencesSetup setup) {
  CPreferencesSheet sheet(owner, std::move(setup));
  sheet.ShowModal();
}

}  // namespace lumavist::preferences
