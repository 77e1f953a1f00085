// The sequence library on the sequence page, on the simulated trigger camera with I/O lines:
// the Preset menu (Save..., Management..., then the saved names with "&" shown as typed),
// saving under a unique name, showing a saved sequence, the manager's rename and remove,
// a library full at 32, a damaged stored library, and the manager's layout.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "platform/utf16.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_pump.h"
#include "triggersheet/sequence_library.h"
#include "triggersheet/sequence_library_dialogs.h"
#include "triggersheet/sequence_page.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/vondra.h"

namespace lumavist::triggersheet {
namespace {

using capture::SequenceStep;
using capture::TriggerSequence;

// Answers each modal dialog with what `answer` does to it, without showing it.
struct DialogAnswers final : wxModalDialogHook {
  std::function<int(wxDialog*)> answer;
  int shown = 0;
  DialogAnswers() { Register(); }
  ~DialogAnswers() override { Unregister(); }
  int Enter(wxDialog* dialog) override {
    ++shown;
    return answer ? answer(dialog) : wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

// A typed name and OK: wxID_OK when the dialog took it, else Cancel after it refused.
int TypeName(wxDialog* dialog, const wxString& text) {
  auto* names = dynamic_cast<CSequenceNameDlg*>(dialog);
  if (!names) return wxID_CANCEL;
  dynamic_cast<wxTextCtrl*>(names->FindWindow(ui::kNameEditId))->SetValue(text);
  return names->TryAccept() ? wxID_OK : wxID_CANCEL;
}

class SequenceLibraryPage : public testsupport::WxSuite {
 protected:
  void SetUp() override {
    camera_ = Vondra_Open(nullptr);
    ASSERT_NE(camera_, nullptr);
    frame_ = new wxFrame(nullptr, wxID_ANY, "sequences", wxDefaultPosition, wxSize(600, 460));
  }
  void TearDown() override {
    frame_->Destroy();
    Pump();
    if (camera_) Vondra_Close(camera_);
  }
  static void Pump() { testsupport::Pump(); }
  CSequencePage* Page() {
    if (page_) page_->Destroy();
    SequencePageSetup s;
    s.camera = camera_;
    s.sequence = &sequence_;
    s.profile = &profile_;
    s.modelName = "VD1300C-TIO";
    s.editors.exposure = [this](std::uint32_t, std::uint32_t, std::uint32_t) { return next_; };
    s.editors.gain = s.editors.exposure;
    s.editors.delay = [this] { return next_; };
    page_ = new CSequencePage(frame_, std::move(s));
    frame_->Show();
    Pump();
    return page_;
  }
  // The rows: `n` steps, exposure of step i (from 1) 1000 x i microseconds.
  void Rows(std::uint32_t n) {
    dynamic_cast<wxTextCtrl*>(page_->FindWindow(CSequencePage::kIdNumber))->SetValue(wxString::Format("%u", n));
    page_->OnNumberEntered(true);
    for (std::uint32_t i = 1; i < n; ++i) {
      next_ = 1000 * i;
      page_->EditCell(static_cast<long>(i), CSequencePage::kColumnExposure);
      if (page_->HasGain()) {
        std::uint16_t lo = 0, hi = 0, def = 0;
        camera_->get_ExpoAGainRange(&lo, &hi, &def);
        next_ = lo;
        page_->EditCell(static_cast<long>(i), 2);
      }
    }
  }
  std::vector<TriggerSequence> Stored() {
    std::vector<TriggerSequence> library;
    LoadSavedSequences(profile_, library);
    return library;
  }
  // Menu items after the separator: (id, label as shown).
  static std::vector<std::pair<int, wxString>> Entries(const wxMenu& menu) {
    std::vector<std::pair<int, wxString>> out;
    const wxMenuItemList& items = menu.GetMenuItems();
    for (std::size_t i = 3; i < items.size(); ++i)
      out.emplace_back(items[i]->GetId(), wxMenuItem::GetLabelText(items[i]->GetItemLabel()));
    return out;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (dir_.path() / "hkcu").string()};
  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb-trigger-io"};
  settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};
  HVondra camera_ = nullptr;
  wxFrame* frame_ = nullptr;
  CSequencePage* page_ = nullptr;
  capture::LiveTriggerSequence sequence_;
  std::optional<std::uint32_t> next_;
};

// Save... asks a name (an empty or taken one is refused with the dialog kept), stores the
// rows under it; the menu lists it as typed; choosing it shows its steps; the library
// survives into a new page.
TEST_F(SequenceLibraryPage, SaveUnderANameAndShowItFromThePresetMenu) {
  Page();
  std::unique_ptr<wxMenu> menu = page_->BuildPresetMenu();
  ASSERT_EQ(menu->GetMenuItemCount(), 3u);
  EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), kCmdSequenceSave);
  EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "&Save...");
  EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), kCmdSequenceManage);
  EXPECT_TRUE(menu->FindItemByPosition(2)->IsSeparator());

  DialogAnswers dialogs;
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& q) {
    boxes.push_back(q.text);
    return wxOK;
  });
  // No rows: nothing to save, no dialog.
  page_->OnPresetCommand(kCmdSequenceSave);
  EXPECT_EQ(dialogs.shown, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], lorvan_string("ids_outofrange"));

  Rows(3);
  std::vector<wxString> typed = {"   ", "Day & Night"};
  dialogs.answer = [&](wxDialog* d) {
    int result = wxID_CANCEL;
    for (const wxString& t : typed)
      if ((result = TypeName(d, t)) == wxID_OK) break;
    return result;
  };
  page_->OnPresetCommand(kCmdSequenceSave);
  ASSERT_EQ(page_->Library().size(), 1u);
  const std::vector<SequenceStep> steps = page_->Library()[0].steps;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0], (SequenceStep{0, 0, 0}));
  EXPECT_EQ(steps[2].exposure, 2000u);
  EXPECT_EQ(page_->Library()[0].name, u"Day & Night");
  EXPECT_EQ(Stored(), page_->Library());

  // The same name again: "ids_errsamename", the dialog stays until another name is typed.
  Rows(2);
  typed = {"Day & Night", " Dusk "};
  boxes.clear();
  page_->OnPresetCommand(kCmdSequenceSave);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], lorvan_string("ids_errsamename"));
  ASSERT_EQ(Stored().size(), 2u);
  EXPECT_EQ(Stored()[1].name, u"Dusk");
  // Cancelled: nothing saved.
  typed = {};
  page_->OnPresetCommand(kCmdSequenceSave);
  EXPECT_EQ(Stored().size(), 2u);

  menu = page_->BuildPresetMenu();
  EXPECT_EQ(menu->FindItemByPosition(3)->GetItemLabel(), "Day && Night");
  EXPECT_EQ(Entries(*menu), (std::vector<std::pair<int, wxString>>{{30400, "Day & Night"}, {30401, "Dusk"}}));

  // Choosing the first shows its three rows; the type stays.
  page_->OnPresetCommand(kCmdSequenceFirst);
  EXPECT_TRUE(page_->IsModified());
  ASSERT_EQ(page_->Rows(), 3u);
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(page_->FindWindow(CSequencePage::kIdNumber))->GetValue(), "3");
  EXPECT_EQ(page_->CellText(0, CSequencePage::kColumnExposure), lorvan_string("ids_current"));
  EXPECT_FALSE(page_->CellText(2, CSequencePage::kColumnExposure).empty());
  page_->OnPresetCommand(kCmdSequenceFirst + 5);  // no such entry
  EXPECT_EQ(page_->Rows(), 3u);

  // A new page reads the library, and Apply stores it unchanged.
  Page();
  EXPECT_EQ(page_->Library().size(), 2u);
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(Stored().size(), 2u);
}

// The manager renames (a taken name refused) and removes the selected sequence; OK stores
// the list and the page reads it again; Cancel stores nothing.
TEST_F(SequenceLibraryPage, TheManagerRenamesAndRemovesAndOnlyOkStores) {
  ASSERT_TRUE(StoreSavedSequences(profile_, {{u"One", {{0, 0, 0}, {500, 0, 0}}},
                                             {u"Two", {{0, 0, 0}, {700, 0, 0}}},
                                             {u"Three", {{0, 0, 10}}}}));
  Page();
  ASSERT_EQ(page_->Library().size(), 3u);
  DialogAnswers dialogs;
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& q) {
    boxes.push_back(q.text);
    return wxOK;
  });
  const auto select = [](CSequenceManDlg* m, long row) {
    for (long r = 0; r < m->List()->GetItemCount(); ++r) m->List()->SetItemState(r, 0, wxLIST_STATE_SELECTED);
    m->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  };
  // Rename "Two": first to "One" (taken), then to "Second".
  const std::vector<wxString> names = {"One", "Second"};
  dialogs.answer = [&](wxDialog* d) {
    if (dynamic_cast<CSequenceNameDlg*>(d)) {
      for (const wxString& n : names)
        if (TypeName(d, n) == wxID_OK) return wxID_OK;
      return wxID_CANCEL;
    }
    auto* m = dynamic_cast<CSequenceManDlg*>(d);
    if (!m) return wxID_CANCEL;
    EXPECT_EQ(m->List()->GetItemCount(), 3);
    EXPECT_EQ(m->List()->GetItemText(1, 0), "2");
    EXPECT_EQ(m->List()->GetItemText(1, 1), "Two");
    select(m, 1);
    m->RenameSelected();
    EXPECT_EQ(m->List()->GetItemText(1, 1), "Second");
    select(m, 0);
    m->RemoveSelected();
    EXPECT_EQ(m->List()->GetItemCount(), 2);
    EXPECT_EQ(m->List()->GetItemText(0, 0), "1");
    EXPECT_EQ(m->List()->GetItemText(0, 1), "Second");
    EXPECT_FALSE(m->FindWindow(CSequenceManDlg::kIdRemove)->IsEnabled()) << "nothing selected after a refill";
    return wxID_CANCEL;
  };
  page_->OnPresetCommand(kCmdSequenceManage);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], lorvan_string("ids_errsamename"));
  EXPECT_EQ(Stored().size(), 3u) << "Cancel stores nothing";
  EXPECT_EQ(page_->Library().size(), 3u);

  dialogs.answer = [&](wxDialog* d) {
    auto* m = dynamic_cast<CSequenceManDlg*>(d);
    if (!m) return wxID_CANCEL;
    select(m, 1);
    m->RemoveSelected();
    m->Commit();
    return wxID_OK;
  };
  page_->OnPresetCommand(kCmdSequenceManage);
  const std::vector<TriggerSequence> want = {{u"One", {{0, 0, 0}, {500, 0, 0}}}, {u"Three", {{0, 0, 10}}}};
  EXPECT_EQ(Stored(), want);
  EXPECT_EQ(page_->Library(), want);
  EXPECT_EQ(Entries(*page_->BuildPresetMenu()),
            (std::vector<std::pair<int, wxString>>{{30400, "One"}, {30401, "Three"}}));
}

// 32 saved: Save... is off and does nothing; the menu lists all 32 as 30400..30431.
TEST_F(SequenceLibraryPage, AFullLibraryTakesNoMore) {
  std::vector<TriggerSequence> full;
  for (int i = 0; i < 32; ++i) full.push_back({platform::Utf8ToUtf16("S" + std::to_string(i)), {{0, 0, 0}}});
  ASSERT_TRUE(StoreSavedSequences(profile_, full));
  Page();
  Rows(2);
  const std::unique_ptr<wxMenu> menu = page_->BuildPresetMenu();
  EXPECT_FALSE(menu->IsEnabled(kCmdSequenceSave));
  const auto entries = Entries(*menu);
  ASSERT_EQ(entries.size(), 32u);
  EXPECT_EQ(entries.back(), (std::pair<int, wxString>{kCmdSequenceLast, "S31"}));
  DialogAnswers dialogs;
  dialogs.answer = [](wxDialog* d) { return TypeName(d, "S32"); };
  page_->SaveSequenceAs();
  EXPECT_EQ(dialogs.shown, 0);
  EXPECT_EQ(Stored(), full);
}

// A stored library that cannot be read: the page starts with none and Apply leaves the
// stored bytes alone (the model's own sequence is still written); a save replaces them with
// a readable library.
TEST_F(SequenceLibraryPage, ADamagedStoredLibraryIsNeitherShownNorOverwrittenByApply) {
  std::vector<std::uint8_t> damaged = capture::WriteSequenceBlob({{u"Kept", {{0, 0, 0}, {900, 0, 0}}}});
  damaged[40] ^= 0x01;  // the digest no longer matches
  ASSERT_TRUE(profile_.WriteBinary("Sequencer", "save", damaged));
  Page();
  EXPECT_TRUE(page_->Library().empty());
  EXPECT_EQ(page_->BuildPresetMenu()->GetMenuItemCount(), 3u);
  Rows(2);
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(profile_.GetBinary("Sequencer", "save"), damaged);
  const auto own = profile_.GetBinary("Sequencer", "VD1300C-TIO");
  ASSERT_TRUE(own);
  EXPECT_EQ(capture::ReadSequenceBlob(*own).size(), 1u);

  DialogAnswers dialogs;
  dialogs.answer = [](wxDialog* d) { return TypeName(d, "New"); };
  page_->SaveSequenceAs();
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].name, u"New");
}

// The manager as the toolkit lays it out: no control covers another, every one inside the
// dialog, the list the widest; Rename and Remove only with exactly one row selected.
TEST_F(SequenceLibraryPage, TheManagersControlsOverlapNothingAndNeedOneSelectedRow) {
  CSequenceManDlg m(frame_, &profile_, {{u"a", {}}, {u"b", {}}, {u"c", {}}});
  m.Show();
  Pump();
  const wxWindowList& children = m.GetChildren();
  for (wxWindow* a : children) {
    if (!a->IsShown()) continue;
    EXPECT_LE(a->GetRect().GetRight(), m.GetClientSize().x) << a->GetId();
    EXPECT_LE(a->GetRect().GetBottom(), m.GetClientSize().y) << a->GetId();
    for (wxWindow* b : children)
      if (a < b && b->IsShown()) {
        EXPECT_FALSE(a->GetRect().Intersects(b->GetRect())) << a->GetId() << " " << b->GetId();
      }
  }
  wxWindow* rename = m.FindWindow(CSequenceManDlg::kIdRename);
  wxWindow* remove = m.FindWindow(CSequenceManDlg::kIdRemove);
  EXPECT_FALSE(rename->IsEnabled());
  EXPECT_FALSE(remove->IsEnabled());
  m.List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  Pump();
  EXPECT_TRUE(rename->IsEnabled());
  EXPECT_TRUE(remove->IsEnabled());
  m.List()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  Pump();
  EXPECT_FALSE(rename->IsEnabled()) << "two rows selected";
  m.RemoveSelected();
  EXPECT_EQ(m.Library().size(), 3u);
  EXPECT_EQ(m.List()->GetColumnWidth(0), m.FromDIP(50));
}

}  // namespace
}  // namespace lumavist::triggersheet
