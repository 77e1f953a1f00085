// The metadata page and its dialogs on a display (Xvfb): rows and cells per edition, the
// enable column under the mouse, double clicks that edit or add, Delete on keyword rows,
// Apply writing the profile, and the checks of both dialogs on OK.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "capture/metadata_page.h"
#include "lorvan/lorvan.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/tests/box_recorder.h"

namespace lumavist::capture {
namespace {

// Dialog answers chosen by the test; every request is recorded.
struct FakeDialogs final : MetadataDialogRunner {
  // What the page passed to the edit dialog, copied into strings so that a test can compare it
  // after the call.
  struct EditCall {
    wxString value;
    std::string type, minimum, maximum;
  };
  std::vector<EditCall> edits;
  int adds = 0;
  // An empty answer acts as Cancel.
  std::optional<wxString> editAnswer;
  std::optional<FitsKeywordEntry> addAnswer;

  std::optional<wxString> Edit(wxWindow*, const wxString& value, const char* type, const char* minimum,
                               const char* maximum) override {
    // A std::string cannot be made from a null pointer, so null is recorded as "". An empty type
    // or limit in the records therefore means that the page passed none.
    edits.push_back({value, type ? type : "", minimum ? minimum : "", maximum ? maximum : ""});
    return editAnswer;
  }
  // Returns the prepared answer without checking it against the model, which lets a test hand the
  // page a keyword that the model will refuse.
  std::optional<FitsKeywordEntry> Add(wxWindow*, const MetadataModel&) override {
    ++adds;
    return addAnswer;
  }
};

// Puts pages on a visible frame with a profile of their own and replaces the modal dialogs by
// FakeDialogs, which would otherwise wait for a user. Pages refer to the model, the profile and
// the dialog runner of the fixture, so these have to outlive the frame.
class MetadataPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The toolkit is started once for the whole suite and stopped after its last test.
    ASSERT_TRUE(testsupport::StartWx("capture_metadata_page_test", new testsupport::QuietToolkitApp));
    testsupport::FailOnWxAssert();
    // The tests compare cells and messages with English texts, so the language is fixed here
    // instead of following the machine.
    ASSERT_TRUE(lorvan_init(LORVAN_FOLDER, "en"));
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "metadata", wxDefaultPosition, wxSize(900, 600));
    // The frame has to be shown, since the tests below measure rows, press cells and look for the
    // keyboard focus.
    frame_->Show();
  }
  // The frame and its pages go before the fixture's models.
  void TearDown() override {
    // Destroy puts a frame on a list for later deletion, so without the two calls below it would
    // still be alive when the members go.
    frame_->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();  // deletes the destroyed frame now
  }

  // Models live in the fixture: the pages (children of the frame) outlive the test body.
  MetadataModel& NewModel(bool astronomy) { return models_.emplace_back(astronomy); }
  // The fields have to exist before the page is created, because its rows come from the model.
  // Keywords added earlier survive BuildFields, so a test may add them first. The size event and
  // the yield let the layout settle before a test measures columns.
  CMetadataPage* MakePage(MetadataModel& model) {
    model.BuildFields();
    auto* page = new CMetadataPage(frame_, model, profile_);
    page->SetDialogRunner(&dialogs_);
    frame_->SendSizeEvent();
    wxTheApp->ProcessPendingEvents();
    wxYield();
    return page;
  }
  // Finds a row by its key, since positions differ between the editions. The index is also the
  // item number in the list control; -1 means that the page has no such field.
  static long RowOf(const CMetadataPage& page, std::string_view key) {
    for (std::size_t i = 0; i < page.Rows().size(); ++i) {
      if (page.Rows()[i].kind == MetadataRow::Kind::Field && page.Rows()[i].key == key) return static_cast<long>(i);
    }
    return -1;
  }
  // The enable column is at 2 in astronomy and at 1 for the microscope, so a press looks its
  // position up here.
  static long ColumnIndex(const CMetadataPage& page, MetadataColumn column) {
    for (std::size_t i = 0; i < page.Columns().size(); ++i) {
      if (page.Columns()[i].column == column) return static_cast<long>(i);
    }
    return -1;
  }
  // A left button press in the middle of a cell, sent to the list's item area.
  static void PressCell(CMetadataPage& page, long item, MetadataColumn column) {
    MetadataList* list = page.List();
    // A row below the visible part has a rectangle outside the item area, and a press there would
    // miss it. Scrolling comes first, then the rectangle is read.
    list->EnsureVisible(item);
    wxTheApp->ProcessPendingEvents();
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(item, row));
    int x = row.x;
    const long c = ColumnIndex(page, column);
    // Adds the widths of the columns to the left, which gives the left edge of the wanted one;
    // half its own width then leads to the middle.
    for (long i = 0; i < c; ++i) x += list->GetColumnWidth(static_cast<int>(i));
    // The item rectangle is in the list's coordinates, the press in the item area's.
    const wxPoint inList(x + list->GetColumnWidth(static_cast<int>(c)) / 2, row.y + row.height / 2);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(list->ItemArea()->ScreenToClient(list->ClientToScreen(inList)));
    down.SetEventObject(list->ItemArea());
    // The event goes straight to the handler and is finished when this returns, so a test can
    // check the model at once.
    list->ItemArea()->GetEventHandler()->ProcessEvent(down);
    // The release completes the click, so the next press does not start in the middle of this one.
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(down.GetPosition());
    list->ItemArea()->GetEventHandler()->ProcessEvent(up);
  }

  // Declared before registry_, which needs the path, and therefore removed after the variable has
  // been put back.
  testsupport::TempDir dir_{"metadata-page"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  settings::Profile profile_{"Software\\Varnoth\\MetaTest\\MetaTest"};
  FakeDialogs dialogs_;
  // A deque keeps references to its elements valid when more are added at the end. A vector could
  // move a model while a page still refers to it.
  std::deque<MetadataModel> models_;
  wxFrame* frame_ = nullptr;
};

TEST_F(MetadataPageTest, RowsAndCellsPerEdition) {
  MetadataModel& astro = NewModel(true);
  ASSERT_TRUE(astro.AddFitsKeyword("FOCUS", "1200", "int", true));
  CMetadataPage* page = MakePage(astro);
  // The fields of the vocabulary plus one keyword and the add row.
  EXPECT_EQ(page->List()->GetItemCount(), static_cast<long>(kVocabularySize + 2));
  EXPECT_EQ(page->List()->GetColumnCount(), 5);
  const long model = RowOf(*page, "model");
  const struct {
    long item;
    long column;
    const char* text;
  } cells[] = {
      {model, 0, "INSTRUME"},
      {model, 1, "Model"},
      {model, 2, ""},
      {model, 3, "[Auto]"},
      {model, 4, "Camera model"},
      {RowOf(*page, "latitude"), 3, ""},
      {static_cast<long>(kVocabularySize), 0, "FOCUS"},
      {static_cast<long>(kVocabularySize), 3, "1200"},
      {static_cast<long>(kVocabularySize) + 1, 0, "[Add]"},
      {static_cast<long>(kVocabularySize) + 1, 4, "Double-click to add a FITS keyword of your own"},
  };
  for (const auto& c : cells) EXPECT_EQ(page->List()->GetItemText(c.item, c.column), c.text) << c.item << "/" << c.column;
  // The image is 1 for a ticked box, 0 for an empty one and -1 for a cell without a box.
  EXPECT_EQ(page->CellImage(model, 2), 1);
  EXPECT_EQ(page->CellImage(model, 3), -1);
  EXPECT_EQ(page->CellImage(static_cast<long>(kVocabularySize) + 1, 2), -1);  // the add row has no box
  // Comparing products avoids a division: widths of 90 and 120 pixels give 360 on both sides.
  EXPECT_EQ(page->List()->GetColumnWidth(0) * 4, page->List()->GetColumnWidth(1) * 3);  // 15 % and 20 %

  MetadataModel& micro = NewModel(false);
  // The first page still exists in the same frame, so two pages with different editions are alive
  // side by side.
  CMetadataPage* microPage = MakePage(micro);
  EXPECT_EQ(microPage->List()->GetColumnCount(), 4);
  EXPECT_EQ(microPage->List()->GetItemCount(), 13);  // the fields of the microscope edition
  EXPECT_EQ(microPage->List()->GetItemText(0, 0), "Model");
  EXPECT_EQ(microPage->CellImage(RowOf(*microPage, "timestamp"), 1), 0);  // off by default there
}

TEST_F(MetadataPageTest, PressInTheEnableColumnSwitchesAndApplyWrites) {
  MetadataModel& model = NewModel(true);
  CMetadataPage* page = MakePage(model);
  const long observer = RowOf(*page, "observer");
  PressCell(*page, observer, MetadataColumn::Value);  // another column: nothing
  EXPECT_TRUE(model.FindField("observer").enabled);
  EXPECT_FALSE(page->IsModified());
  PressCell(*page, observer, MetadataColumn::Enable);
  EXPECT_FALSE(model.FindField("observer").enabled);
  // The picture in the list has to follow the model, without the page being opened again.
  EXPECT_EQ(page->CellImage(observer, 2), 0);
  EXPECT_TRUE(page->IsModified());

  // A row far down, reached by scrolling.
  const long rapnt = RowOf(*page, "rapnt");
  PressCell(*page, rapnt, MetadataColumn::Enable);
  EXPECT_FALSE(model.FindField("rapnt").enabled);

  ASSERT_TRUE(page->Apply());
  EXPECT_FALSE(page->IsModified());
  // Loads a separate model from the same profile, so the checks see what Apply wrote and not what
  // the page holds in memory.
  MetadataModel reread = LoadMetadataModel(profile_, true);
  EXPECT_FALSE(reread.FindField("observer").enabled);
  EXPECT_FALSE(reread.FindField("rapnt").enabled);
  // A field that was not pressed stays on, which shows that Apply did not switch off more than the
  // two rows.
  EXPECT_TRUE(reread.FindField("comment").enabled);
}

TEST_F(MetadataPageTest, DoubleClicksEditFieldsAndKeywordsAndAdd) {
  MetadataModel& model = NewModel(true);
  CMetadataPage* page = MakePage(model);

  // Calling the handler directly keeps the test free of double-click timing and of pixel
  // positions.
  page->OnListDblClick(RowOf(*page, "model"), MetadataColumn::Value);  // automatic: nothing opens
  EXPECT_TRUE(dialogs_.edits.empty());
  page->OnListDblClick(RowOf(*page, "copyright"), MetadataColumn::Enable);  // the click switched it
  EXPECT_TRUE(dialogs_.edits.empty());

  dialogs_.editAnswer = "47.5S";
  page->OnListDblClick(RowOf(*page, "latitude"), MetadataColumn::Value);
  ASSERT_EQ(dialogs_.edits.size(), 1u);
  // Type and limits come from the vocabulary and must reach the dialog unchanged, since it uses
  // them for its check on OK.
  EXPECT_EQ(dialogs_.edits[0].type, "latitude");
  EXPECT_EQ(dialogs_.edits[0].minimum, "-90");
  EXPECT_EQ(dialogs_.edits[0].maximum, "90");
  // The text is kept as typed; it is not turned into -47.5 here.
  EXPECT_EQ(model.FindField("latitude").value, "47.5S");
  EXPECT_EQ(page->List()->GetItemText(RowOf(*page, "latitude"), 3), "47.5S");
  EXPECT_TRUE(page->IsModified());

  dialogs_.editAnswer.reset();  // Cancel leaves the value
  page->OnListDblClick(RowOf(*page, "latitude"), MetadataColumn::Value);
  EXPECT_EQ(model.FindField("latitude").value, "47.5S");

  // The add row is the last one. Its number stays right for the second call too, because the first
  // keyword is refused and adds no row.
  const long add = page->List()->GetItemCount() - 1;
  dialogs_.addAnswer = FitsKeywordEntry{"EXPTIME", "3", "real"};  // a field's keyword: dropped silently
  page->OnListDblClick(add, MetadataColumn::Fits);
  EXPECT_TRUE(model.Keywords().empty());
  dialogs_.addAnswer = FitsKeywordEntry{"FOCUS", "1200", "int"};
  // A double click in another column of the add row opens the dialog just as well.
  page->OnListDblClick(add, MetadataColumn::Description);
  ASSERT_EQ(model.Keywords().size(), 1u);
  // A keyword added through the page starts switched on.
  EXPECT_TRUE(model.Keywords()[0].enabled);
  EXPECT_EQ(page->List()->GetItemCount(), static_cast<long>(kVocabularySize + 2));
  // The refused keyword counts as well: the dialog did open, and the entry was dropped afterwards.
  EXPECT_EQ(dialogs_.adds, 2);

  dialogs_.editAnswer = "1300";
  // The new keyword has taken the position that the add row had before, right after the fields.
  page->OnListDblClick(static_cast<long>(kVocabularySize), MetadataColumn::Value);
  EXPECT_EQ(dialogs_.edits.back().type, "int");
  // Keywords have a type but no limits, so null was passed and recorded as "".
  EXPECT_EQ(dialogs_.edits.back().minimum, "");
  EXPECT_EQ(model.Keywords()[0].value, "1300");
}

TEST_F(MetadataPageTest, DeleteRemovesOnlyAKeywordRowAfterYes) {
  MetadataModel& model = NewModel(true);
  ASSERT_TRUE(model.AddFitsKeyword("ONE", "1", "str", true));
  ASSERT_TRUE(model.AddFitsKeyword("TWO", "2", "str", true));
  CMetadataPage* page = MakePage(model);
  // Catches the message boxes and answers them with its answer member, so no box waits for a user.
  ui::BoxRecorder boxes;
  // Clears the selection of all rows before selecting one, because the list allows several at a
  // time and Delete acts on a single row.
  const auto select = [&](long item) {
    for (long i = 0; i < page->List()->GetItemCount(); ++i) page->List()->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    page->List()->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  };
  // ONE is at this position, TWO follows, and the add row is two further on.
  const long first = static_cast<long>(kVocabularySize);
  select(first + 2);  // the add row
  page->OnListKeyDown(WXK_DELETE);
  select(RowOf(*page, "observer"));
  page->OnListKeyDown(WXK_DELETE);
  // Neither the add row nor a field may even raise the question.
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(model.Keywords().size(), 2u);

  select(first);
  boxes.answer = wxNO;
  page->OnListKeyDown(WXK_DELETE);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Delete the selected item?");
  // The mask picks the two expected parts out of the style, so further flags would not fail the
  // check.
  EXPECT_EQ(boxes.boxes[0].style & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
  // The question was asked, but No has to leave both keywords in place.
  EXPECT_EQ(model.Keywords().size(), 2u);
  boxes.answer = wxYES;
  select(first);
  page->OnListKeyDown(WXK_DELETE);
  ASSERT_EQ(model.Keywords().size(), 1u);
  EXPECT_EQ(model.Keywords()[0].keyword, "TWO");
  // The list was filled again after the delete: the row that showed ONE now shows TWO.
  EXPECT_EQ(page->List()->GetItemText(first, 0), "TWO");
  EXPECT_TRUE(page->IsModified());

  // Two rows selected: nothing.
  page->List()->SetItemState(first - 1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // Together with the last field row, two rows are selected now. One of them is a keyword that
  // could be deleted by itself, and it must stay.
  page->List()->SetItemState(first, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  page->OnListKeyDown(WXK_DELETE);
  EXPECT_EQ(model.Keywords().size(), 1u);
}

TEST_F(MetadataPageTest, EditDialogChecksOnOk) {
  ui::BoxRecorder boxes;
  // The same rules as in the check function, seen through the dialog, with the translated messages
  // in place of their keys. A decimal comma is refused, and an empty latitude is accepted.
  const struct {
    const char* text;
    const char* type;
    const char* minimum;
    const char* maximum;
    const char* message;  // "" when accepted
  } cases[] = {
      {"91", "latitude", "-90", "90", "The value is out of range."},
      {"47.5Q", "latitude", "-90", "90", "The entry is not valid."},
      {"47.5S", "latitude", "-90", "90", ""},
      {"", "latitude", "-90", "90", ""},
      {"12,5", "real", nullptr, nullptr, "The entry is not valid."},
      {"1.5", "int", nullptr, nullptr, "The entry is not valid."},
      {"anything; at all", nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    // The recorder is shared by all cases, so it is emptied to let each one count its own boxes.
    boxes.boxes.clear();
    auto* dialog = new CEditDlg(frame_, c.text, c.type, c.minimum, c.maximum);
    // Shown without ShowModal, which would not return until the dialog closes. The OK event is
    // sent by hand instead.
    dialog->Show();
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog->FindWindow(wxID_OK));
    dialog->GetEventHandler()->ProcessEvent(ok);
    if (*c.message) {
      ASSERT_EQ(boxes.boxes.size(), 1u) << c.text;
      EXPECT_EQ(boxes.boxes[0].text, c.message) << c.text;
      // A refused entry brings up one error box and leaves the dialog open, so the user can
      // correct the text instead of typing it again.
      EXPECT_TRUE(boxes.boxes[0].style & wxICON_ERROR);
      EXPECT_TRUE(dialog->IsShown()) << c.text;  // stays open
    } else {
      EXPECT_TRUE(boxes.boxes.empty()) << c.text;
      EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
      EXPECT_FALSE(dialog->IsShown());
      // The dialog hands back the text as typed, without converting it.
      EXPECT_EQ(dialog->Value(), c.text);
    }
    dialog->Destroy();
  }
}

TEST_F(MetadataPageTest, AddDialogChecksKeywordTypeAndValue) {
  MetadataModel model(true);
  model.BuildFields();
  // Needed for the row that enters FOCUS a second time.
  ASSERT_TRUE(model.AddFitsKeyword("FOCUS", "", "str", true));
  ui::BoxRecorder boxes;
  // The type is the selection in the list, where 0 is text, 1 a real number and 2 an integer.
  // focusValue tells which box should have the focus after a refusal: the value when "1.5" is no
  // integer, otherwise the keyword.
  const struct {
    const char* keyword;
    int type;
    const char* value;
    const char* message;
    bool focusValue;
    const char* resultType;
  } cases[] = {
      {"TOOLONGKW", 0, "", "The entry is not valid.", false, ""},
      {"A-B", 0, "", "The entry is not valid.", false, ""},
      {"", 0, "x", "The entry is not valid.", false, ""},
      {"FOCUS", 0, "", "A keyword with this name already exists.", false, ""},
      {"STEP", 2, "1.5", "The entry is not valid.", true, ""},
      {"STEP", 2, "15", "", false, "int"},
      {"SCALE", 1, "0.25", "", false, "real"},
      {"NOTE", 0, "a = b; c", "", false, "str"},
      {"EXPTIME", 1, "3", "", false, "real"},  // accepted here; the page drops it
  };
  for (const auto& c : cases) {
    boxes.boxes.clear();
    auto* dialog = new CFitsAddDlg(frame_, model);
    EXPECT_EQ(dialog->TypeList()->GetCount(), 3u);
    // Fixes the order of the list, since the selection number is what decides the type of the new
    // keyword.
    EXPECT_EQ(dialog->TypeList()->GetString(1), "Real number");
    dialog->Show();
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    dialog->KeywordEdit()->ChangeValue(c.keyword);
    dialog->TypeList()->SetSelection(c.type);
    dialog->ValueEdit()->ChangeValue(wxString::FromUTF8(c.value));
    // Calls the step behind OK directly and returns whether the entry was accepted, so no button
    // event is needed here.
    const bool accepted = dialog->Accept();
    if (*c.message) {
      EXPECT_FALSE(accepted) << c.keyword;
      ASSERT_EQ(boxes.boxes.size(), 1u) << c.keyword;
      EXPECT_EQ(boxes.boxes[0].text, c.message) << c.keyword;
      // The X server hands focus over asynchronously: wait for it a little.
      wxWindow* const want = c.focusValue ? dialog->ValueEdit() : dialog->KeywordEdit();
      // At most 200 rounds of 10 milliseconds, about two seconds, and the loop ends as soon as the
      // right box has the focus. The yield lets the focus events through; sleeping alone would not
      // deliver them.
      for (int i = 0; i < 200 && wxWindow::FindFocus() != want; ++i) {
        wxYield();
        wxMilliSleep(10);
      }
      EXPECT_EQ(wxWindow::FindFocus(), want) << c.keyword;
    } else {
      EXPECT_TRUE(accepted) << c.keyword;
      EXPECT_EQ(dialog->Entry().keyword, c.keyword);
      EXPECT_EQ(dialog->Entry().value, wxString::FromUTF8(c.value));
      // The entry carries the type name used by the model, "int" or "real", not the text shown in
      // the list.
      EXPECT_STREQ(dialog->Entry().type, c.resultType);
    }
    dialog->Destroy();
  }
}

}  // namespace
}  // namespace lumavist::capture
