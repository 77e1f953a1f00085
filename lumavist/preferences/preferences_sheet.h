// The preferences sheet: a modal dialog with a navigation list on the left and the
// edition's pages on the right. The sheet owns no setting; its pages read and write them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <wx/propdlg.h>

#include "preferences/misc_options.h"
#include "preferences/report_templates.h"
#include "preferences/sheet_layout.h"
#include "preferences/target_page.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::preferences {

struct PreferencesSetup {
  AppContext* context = nullptr;     // required
  std::filesystem::path executable;  // the program; the folder above holds its report templates
  int captureFormat = 0;             // 0 RGB24, 1 RAW, 2 RGB48 (the camera pane's)
  int startPage = 0;                 // index among the pages added
  MiscEffects* effects = nullptr;    // what changes in the open windows
  // Seams for tests: the report page's questions, its program launcher and folder.
  ReportPageUi* reportUi = nullptr;
  TemplateLauncher* launcher = nullptr;
  std::optional<std::filesystem::path> reportFolder;
  TargetPageUi* targetUi = nullptr;  // the target page's questions
};

// The miscellaneous page's environment from the program's context.
MiscEnvironment MiscEnvironmentOf(AppContext& context, MiscEffects* effects);

class CPreferencesSheet : public wxPropertySheetDialog {
 public:
  CPreferencesSheet(wxWindow* owner, PreferencesSetup setup);
  ~CPreferencesSheet() override;

  std::size_t PageCount() const { return pages_.size(); }
  PageKind KindAt(std::size_t index) const { return pages_[index].kind; }
  wxWindow* PageAt(std::size_t index) const { return pages_[index].window; }
  int CurrentPage() const;
  bool WasShown(std::size_t index) const { return pages_[index].shown; }
  int NavigationListWidth() const { return navigationWidth_; }

  // Select a page as the navigation list does (false: the current page refused to go).
  bool GoToPage(std::size_t index);
  // Apply: the current page is checked, then every shown page applies. False keeps the
  // sheet open on the page that refused.
  bool ApplyPages();

 private:
  struct Entry {
    PageKind kind;
    wxWindow* window = nullptr;
    std::function<bool()> leave;
    std::function<bool()> apply;
    std::function<bool()> modified;
    bool shown = false;
  };
  void AddPage(PageKind kind, wxWindow* window, std::function<bool()> leave, std::function<bool()> apply,
               std::function<bool()> modified);
  wxWindow* MakePage(PageKind kind);
  void MeasureNavigation();
  void GrowForNavigation();
  void UpdateApply();

  PreferencesSetup setup_;
  AppContext& context_;
  std::vector<Entry> pages_;
  int navigationWidth_ = 0;
};

// Opens the sheet modally on `startPage`; the result is ignored, the pages have written
// what must survive.
void ShowPreferencesSheet(wxWindow* owner, PreferencesSetup setup);

}  // namespace lumavist::preferences
