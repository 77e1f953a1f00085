/*
 * Builds the tabbed options dialog and applies its pages. The constructor adds the output page,
 * then the sequence, I/O line and advanced pages where the setup calls for them, and opens on the
 * page remembered in the profile. Pages that have been on display are flagged in shown_, and
 * ApplyPages, run by both OK and Apply, handles just those in tab order, stopping at the first
 * that refuses.
 */
#include "triggersheet/trigger_sheet.h"

#include <algorithm>

#include <wx/bookctrl.h>

#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "triggersheet/advanced_page.h"
#include "triggersheet/io_control_page.h"
#include "triggersheet/output_page.h"
#include "triggersheet/sequence_page.h"

namespace lumavist::triggersheet {

// Limits the stored index to 0 or 1 and to the pages present: 3 stored with two pages gives 1, 1
// stored with one page gives 0.
int TriggerSheetStartPage(std::int32_t stored, std::size_t pageCount) {
  const int last = std::max(0, static_cast<int>(pageCount) - 1);
  return std::clamp(stored, 0, std::min(1, last));
}

CTriggerSheet::CTriggerSheet(wxWindow* parent, TriggerSheetSetup setup) : setup_(std::move(setup)) {
  Create(parent, wxID_ANY, lorvan_string("ids_options"));
  CreateButtons(wxOK | wxCANCEL | wxAPPLY);
  wxBookCtrlBase* book = GetBookCtrl();
  AppContext& context = *setup_.context;
  output_ = new COutputPage(book, context, setup_.captureFormat == 1);
  book->AddPage(output_, lorvan_string("ids_ioctrlop"));
  if (setup_.sequence) {
    SequencePageSetup q;
    q.camera = setup_.camera;
    q.sequence = setup_.sequence;
    q.sequencerSupported = setup_.sequencerSupported;
    q.profile = context.profile.get();
    q.modelName = setup_.modelName;
    q.showSequenceCount = setup_.showSequenceCount;
    q.editors = setup_.editors;
    sequence_ = new CSequencePage(book, std::move(q));
    book->AddPage(sequence_, lorvan_string("ids_squ"));
  }
  if (setup_.ioLineCount != 0) {
    io_ = new CIoControlPage(book, setup_.camera, setup_.ioLineCount);
    book->AddPage(io_, lorvan_string("ids_ioctrl"));
  }
  if (setup_.advanced.Offered()) {
    if (!setup_.advanced.profile) setup_.advanced.profile = context.profile.get();
    advanced_ = new CIoAdvancedPage(book, setup_.camera, setup_.advanced);
    book->AddPage(advanced_, lorvan_string("ids_adv"));
  }
  // Sized once all pages are in, so that flags and page indexes match.
  shown_.assign(book->GetPageCount(), false);
  const int start = TriggerSheetStartPage(
      context.profile ? context.profile->GetInt("IoControl", "Page", 0) : 0, book->GetPageCount());
  book->ChangeSelection(static_cast<std::size_t>(start));
  // ChangeSelection sends no page-changed event, so the first page is flagged by hand.
  shown_[static_cast<std::size_t>(start)] = true;
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    e.Skip();
    if (e.GetSelection() >= 0 && static_cast<std::size_t>(e.GetSelection()) < shown_.size())
      shown_[static_cast<std::size_t>(e.GetSelection())] = true;
  });
  LayoutDialog();
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ApplyPages(); }, wxID_APPLY);
  // Without Skip the dialog's own OK handling does not run, so a refused page keeps the sheet
  // open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (ApplyPages()) EndModal(wxID_OK);
  }, wxID_OK);
}

std::size_t CTriggerSheet::PageCount() const { return GetBookCtrl()->GetPageCount(); }

int CTriggerSheet::CurrentPage() const { return GetBookCtrl()->GetSelection(); }

void CTriggerSheet::GoToPage(int index) {
  GetBookCtrl()->SetSelection(static_cast<std::size_t>(index));
  shown_[static_cast<std::size_t>(index)] = true;
}

// There is no rollback: when a page refuses, those before it stay applied and outputChanged may
// already have run.
bool CTriggerSheet::ApplyPages() {
  wxBookCtrlBase* book = GetBookCtrl();
  for (std::size_t i = 0; i < book->GetPageCount(); ++i) {
    if (!shown_[i]) continue;
    wxWindow* page = book->GetPage(i);
    bool ok = true;
    if (page == output_) {
      ok = output_->Apply();
      if (ok && setup_.outputChanged) setup_.outputChanged();
    } else if (page == io_) {
      ok = io_->Apply();
    } else if (page == sequence_) {
      ok = sequence_->Apply();
    } else if (page == advanced_) {
      ok = advanced_->Apply();
    }
    if (!ok) {
      // Brings the refusing page to the front for the user to correct.
      book->ChangeSelection(i);
      return false;
    }
  }
  // Reached only when no page refused; an index above 1 is stored as it is and limited on the next
  // opening.
  if (setup_.context->profile) setup_.context->profile->WriteInt("IoControl", "Page", CurrentPage());
  return true;
}

void ShowTriggerSheet(wxWindow* parent, TriggerSheetSetup setup) {
  CTriggerSheet sheet(parent, std::move(setup));
  sheet.ShowModal();
}

}  // namespace lumavist::triggersheet
