/*
 * Lets the user choose pictures and page parameters, then draws the pages as 24-bit bitmaps and
 * hands them one by one to a callback. The control handlers update params_, text_, printer_ or
 * font_, refresh the controls that depend on them, and end in FollowChoice, which opens Apply when
 * a picture is chosen. OK and Apply share one path: check the page size, let LayoutMosaic place
 * the pictures, draw with DrawMosaicPage and pass the result to send_. While filling_ is set the
 * sheet itself is writing to its controls, and the text and picker handlers return at once.
 */
#include "compose/mosaic_sheet.h"

#include <algorithm>
#include <cstring>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/cmndata.h>
#include <wx/dcmemory.h>
#include <wx/fontdlg.h>
#include <wx/generic/prntdlgg.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/paper.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <lorvan/lorvan.h>

#include "compose/stitch_dialogs.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include "ui/ui_text.h"

namespace lumavist::compose {
namespace {

// The upper limit for columns and rows, and for both spacings in ReadEdits.
constexpr int kGridMax = 100000;

// The picture of a block as the page draws it: 8-bit through its palette, grey of 9 to 16
// bits by its top 8, 24 and 32-bit colour. Deep colour is not offered.
wxImage PictureOf(const image::PackedDib& block) {
  // An empty image, here or for another depth below, makes DrawMosaicPage leave the cell without a
  // picture but still write its name.
  if (!block || !image::IsValidPackedDib(block)) return {};
  const image::BitmapInfoHeader h = block.Header();
  const int w = h.biWidth, rows = std::abs(h.biHeight), bits = h.biBitCount;
  if (bits != 8 && bits != 24 && bits != 32 && !(bits >= 9 && bits <= 16)) return {};
  wxImage out(w, rows, false);
  unsigned char* rgb = out.GetData();
  const std::size_t stride = block.Stride();
  for (int y = 0; y < rows; ++y) {
    // A positive height means the rows are stored bottom-up, while wxImage runs top-down, so its
    // row 0 comes from the last stored row; a negative height is read in order.
    const std::uint8_t* row = block.Pixels() + static_cast<std::size_t>(h.biHeight > 0 ? rows - 1 - y : y) * stride;
    unsigned char* o = rgb + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x, o += 3) {
      if (bits == 8) {
        // A palette entry takes four bytes, blue first, and wxImage wants red first, so the order
        // is turned round.
        const std::uint8_t* entry = block.Palette() + 4 * row[x];
        o[0] = entry[2], o[1] = entry[1], o[2] = entry[0];
      } else if (bits <= 16) {
        // Copied bytewise, so the row needs no 16-bit alignment.
        std::uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        // The shift keeps the top 8 significant bits: at 12 bits 4095 >> 4 is 255. A sample with
        // bits set above its depth would come out larger, 8192 >> 4 being 512, and is held at 255
        // instead of wrapping to 0.
        o[0] = o[1] = o[2] = static_cast<unsigned char>(std::min<unsigned>(v >> (bits - 8), 255));
      } else {
        // The step is 3 or 4 bytes; the fourth byte of a 32-bit pixel is not used.
        const std::uint8_t* p = row + x * (bits / 8);
        o[0] = p[2], o[1] = p[1], o[2] = p[0];
      }
    }
  }
  return out;
}

}  // namespace

// Draws title, pictures, names, page number and footer on a white bitmap and converts it to a
// packed block. The indices in `page` point into `chosen`, so this must be the list whose size
// LayoutMosaic was given. An empty block means that the size was below 1 or that a bitmap or the
// block could not be made; Apply reports it as a failed page.
image::PackedDib DrawMosaicPage(const MosaicPage& page, const std::vector<PickEntry>& chosen,
                                const MosaicParams& params, const MosaicText& text, std::size_t pageNumber,
                                std::size_t pageCount, const wxFont& font) {
  if (params.width < 1 || params.height < 1) return {};
  wxBitmap bitmap(params.width, params.height, 24);
  if (!bitmap.IsOk()) return {};
  {
    // The DC lives in a block of its own so that it lets go of the bitmap before ConvertToImage
    // reads it.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(font);
    dc.SetTextForeground(*wxBLACK);
    const wxString title = wxString::FromUTF8(text.title);
    dc.DrawText(title, params.width / 2 - dc.GetTextExtent(title).x / 2, 0);
    const int fontHeight = dc.GetCharHeight();
    for (std::size_t i = 0; i < page.pictures.size(); ++i) {
      const PickEntry& entry = chosen[page.pictures[i]];
      const MosaicRect& cell = page.cells[i];
      const wxImage picture = entry.image ? PictureOf(*entry.image) : wxImage();
      MosaicRect dest = cell;
      // The cell's last text line is kept for the name, and the picture is fitted into what
      // remains.
      dest.bottom -= fontHeight;
      if (picture.IsOk()) {
        const MosaicRect fit = FitInCell(picture.GetWidth(), picture.GetHeight(), dest);
        // A very flat or narrow picture can round down to nothing: 5000 x 1 in a cell 200 wide
        // gives 200 * 1 / 5000 = 0 rows. Scale needs a size above zero, so such a picture is left
        // out.
        if (fit.Width() > 0 && fit.Height() > 0)
          dc.DrawBitmap(wxBitmap(picture.Scale(fit.Width(), fit.Height(), wxIMAGE_QUALITY_HIGH)), fit.left, fit.top);
      }
      const wxString name = wxString::FromUTF8(entry.title);
      const wxSize extent = dc.GetTextExtent(name);
      dc.DrawText(name, cell.left + cell.Width() / 2 - extent.x / 2, cell.bottom - extent.y);
    }
    // The number and the footer share the bottom line, in the strip that LayoutMosaic keeps free
    // below the last row of cells.
    const wxString number = wxString::FromUTF8(PageNumberText(pageNumber, pageCount));
    const wxSize numberExtent = dc.GetTextExtent(number);
    dc.DrawText(number, params.width - numberExtent.x, params.height - numberExtent.y);
    const wxString footer = wxString::FromUTF8(text.footer);
    const wxSize footerExtent = dc.GetTextExtent(footer);
    dc.DrawText(footer, params.width / 2 - footerExtent.x / 2, params.height - footerExtent.y);
  }
  const wxImage drawn = bitmap.ConvertToImage();
  image::BitmapInfoHeader h;
  h.biWidth = params.width;
  // A positive height makes the block bottom-up, which is why the loop below writes the image's
  // first row to the last row of the block.
  h.biHeight = params.height;
  h.biBitCount = 24;
  image::PackedDib out = image::NewPackedDib(h);
  if (!out || !drawn.IsOk()) return {};
  const unsigned char* rgb = drawn.GetData();
  for (int y = 0; y < params.height; ++y) {
    // Rows here are Stride() apart, because a DIB pads each row to a multiple of four bytes; the
    // wxImage rows are packed at width * 3.
    std::uint8_t* row = out.Pixels() + static_cast<std::size_t>(params.height - 1 - y) * out.Stride();
    const unsigned char* in = rgb + static_cast<std::size_t>(y) * params.width * 3;
    for (int x = 0; x < params.width; ++x) {
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
  }
  return out;
}

// Builds the controls first, then fills them, and only then binds the handlers, because the Show
// functions look the controls up by id and the handlers expect them filled. The closing
// FollowChoice gives Apply its first state.
MosaicSheet::MosaicSheet(wxWindow* parent, std::vector<PickEntry> offered, MosaicParams& params, MosaicText& text,
                         std::function<void(image::PackedDib)> send)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_mosaicimages"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      params_(params),
      text_(text),
      send_(std::move(send)),
      printer_(params),
      paper_(std::make_unique<wxPageSetupDialogData>()) {
  // The same paper as MosaicPrinterPage's starting 8267 x 11692, so the set-up dialog opens on
  // what the sheet shows.
  paper_->GetPrintData().SetPaperId(wxPAPER_A4);
  SetName("IDD_MOSAIC");
  font_ = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  // The height is set in pixels because the pages are measured in pixels; the width of 0 leaves
  // that choice to the toolkit.
  font_.SetPixelSize(wxSize(0, 16));
  auto* book = new wxNotebook(this, wxID_ANY);
  offered.erase(std::remove_if(offered.begin(), offered.end(), [](const PickEntry& e) { return e.title.empty(); }),
                offered.end());
  picks_ = new PickPanel(book, std::move(offered), false, true);
  book->AddPage(picks_, "Image List");

  auto* page = new wxPanel(book);
  auto* grid = new wxFlexGridSizer(2, FromDIP(wxSize(8, 4)));
  grid->AddGrowableCol(1);
  auto_ = new wxCheckBox(page, kIdMosaicAuto, "Auto");
  grid->Add(auto_);
  // Fills the second column, so that the first label below starts a new row.
  grid->AddSpacer(0);
  const std::pair<int, const char*> edits[] = {
      {kIdMosaicColumns, "Columns"}, {kIdMosaicRows, "Rows"},          {kIdMosaicWidth, "Width"},
      {kIdMosaicHeight, "Height"},   {kIdMosaicColSpacing, "Col spacing"}, {kIdMosaicRowSpacing, "Row spacing"},
      {kIdMosaicTitle, "Title"},     {kIdMosaicFooter, "Footer"}};
  for (const auto& [id, label] : edits) {
    grid->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(page, id), 1, wxEXPAND);
  }
  auto* size = new wxFlexGridSizer(2, FromDIP(wxSize(8, 4)));
  size->Add(new wxRadioButton(page, kIdMosaicDefaultSize, "Default size", wxDefaultPosition, wxDefaultSize,
                              wxRB_GROUP));
  size->AddSpacer(0);
  size->Add(new wxRadioButton(page, kIdMosaicPrinterSize, "Use printer's size"));
  size->Add(new wxCheckBox(page, kIdMosaicQuarter, "Use 1/4 Size"));
  size->Add(new wxButton(page, kIdMosaicChangePaper, "Change..."));
  size->Add(new wxStaticText(page, kIdMosaicPaperText, wxString::FromUTF8(printer_.PaperText())), 0,
            wxALIGN_CENTER_VERTICAL);
  size->Add(new wxButton(page, kIdMosaicFont, "Font..."));
  size->Add(new wxStaticText(page, kIdMosaicFontText, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  auto* pageBox = new wxBoxSizer(wxVERTICAL);
  pageBox->Add(grid, 1, wxEXPAND | wxALL, FromDIP(10));
  pageBox->Add(size, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
  page->SetSizer(pageBox);
  book->AddPage(page, "Parameters");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, wxID_OK, "OK"));
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxLEFT, FromDIP(6));
  buttons->Add(new wxButton(this, wxID_APPLY, "Apply"), 0, wxLEFT, FromDIP(6));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(book, 1, wxEXPAND | wxALL, FromDIP(6));
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, FromDIP(8));
  SetSizerAndFit(top);

  filling_ = true;
  auto_->SetValue(params_.autoGrid);
  // Agrees with the initial usePrinter of printer_. SetValue sends no event, so the page size that
  // came with params_ is kept.
  dynamic_cast<wxRadioButton*>(FindWindow(kIdMosaicPrinterSize))->SetValue(true);
  ShowPageSize();
  Edit(kIdMosaicColSpacing)->ChangeValue(wxString::Format("%d", params_.columnSpacing));
  Edit(kIdMosaicRowSpacing)->ChangeValue(wxString::Format("%d", params_.rowSpacing));
  Edit(kIdMosaicTitle)->ChangeValue(wxString::FromUTF8(text_.title));
  Edit(kIdMosaicFooter)->ChangeValue(wxString::FromUTF8(text_.footer));
  ShowGrid();
  filling_ = false;

  // With nothing chosen the grid goes back to 1 x 1, even one that was typed in. Otherwise only
  // the automatic grid follows the number chosen: 5 pictures show 3 columns and 2 rows.
  picks_->changed = [this] {
    if (filling_) return;
    if (picks_->Selected().empty()) {
      params_.grid = {1, 1};
      ShowGrid();
    } else if (params_.autoGrid) {
      ShowGrid();
    }
    FollowChoice();
  };
  auto_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    params_.autoGrid = auto_->GetValue();
    ShowGrid();
    FollowChoice();
  });
  // Text events travel up from the edits to the dialog, so one handler serves them all and
  // ReadEdits reads every value again.
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (filling_) return;
    ReadEdits();
    FollowChoice();
  });
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ChooseDefaultSize(); }, kIdMosaicDefaultSize);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ChoosePrinterSize(); }, kIdMosaicPrinterSize);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ToggleQuarter(); }, kIdMosaicQuarter);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChangePaper(); }, kIdMosaicChangePaper);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFont(); }, kIdMosaicFont);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Apply(); }, wxID_APPLY);
  // The event is not skipped, so the default handling of OK does not close the sheet, and a
  // refused size or a failed page leaves it open.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Apply()) EndModal(wxID_OK);
  }, wxID_OK);
  FollowChoice();
  lorvan_dialog(this, "IDD_MOSAIC");
  CentreOnParent();
}

// Defined where wxPageSetupDialogData is a complete type, as deleting it through paper_ requires.
MosaicSheet::~MosaicSheet() = default;

// Gives null for an id that is not a text control. Callers use the result unchecked, so pass only
// ids of edits the constructor made.
wxTextCtrl* MosaicSheet::Edit(int id) const { return dynamic_cast<wxTextCtrl*>(FindWindow(id)); }

// The page size in its edits, which are typed in only with the default size; the printer's
// choices are open only with the printer's size.
void MosaicSheet::ShowPageSize() {
  // The earlier value is put back rather than false, since the constructor calls this with
  // filling_ already set and goes on filling afterwards.
  const bool was = filling_;
  filling_ = true;
  Edit(kIdMosaicWidth)->ChangeValue(wxString::Format("%d", params_.width));
  Edit(kIdMosaicHeight)->ChangeValue(wxString::Format("%d", params_.height));
  filling_ = was;
  // CheckPageSize reads this enabled state to tell a typed size from the printer's, so the two
  // must stay in step.
  Edit(kIdMosaicWidth)->Enable(!printer_.usePrinter);
  Edit(kIdMosaicHeight)->Enable(!printer_.usePrinter);
  FindWindow(kIdMosaicChangePaper)->Enable(printer_.usePrinter);
  auto* quarter = dynamic_cast<wxCheckBox*>(FindWindow(kIdMosaicQuarter));
  quarter->Enable(printer_.usePrinter);
  quarter->SetValue(printer_.quarter);
  FindWindow(kIdMosaicPaperText)->SetLabel(wxString::FromUTF8(printer_.PaperText()));
}

void MosaicSheet::ChooseDefaultSize() {
  // A click has set the button already; setting it here gives a call from code the same result.
  dynamic_cast<wxRadioButton*>(FindWindow(kIdMosaicDefaultSize))->SetValue(true);
  printer_.UseDefault(params_);
  ShowPageSize();
  FollowChoice();
}

void MosaicSheet::ChoosePrinterSize() {
  dynamic_cast<wxRadioButton*>(FindWindow(kIdMosaicPrinterSize))->SetValue(true);
  printer_.UsePrinter(params_);
  ShowPageSize();
  FollowChoice();
}

void MosaicSheet::ToggleQuarter() {
  // Quarter size is on at first, so the first toggle turns a page of 1024 x 1280 into 4096 x 5120.
  // The limits are not tested here but in CheckPageSize, when the pages are made.
  printer_.ToggleQuarter(params_);
  ShowPageSize();
  FollowChoice();
}

// The toolkit's own page set-up dialog, not the desktop's: the desktop's runs a loop of its
// own that holds every other window of the program (live pictures too) while it is open.
void MosaicSheet::ChangePaper() {
  wxGenericPageSetupDialog ask(this, paper_.get());
  if (ask.ShowModal() == wxID_OK) {
    *paper_ = ask.GetPageSetupDialogData();
    const wxPrintData& print = paper_->GetPrintData();
    wxSize tenths = paper_->GetPaperSize() * 10;
    // The paper list's sizes are in tenths of a millimetre; the dialog's own only in whole ones.
    if (const wxPrintPaperType* type = wxThePrintPaperDatabase->FindPaperType(print.GetPaperId()))
      tenths = type->GetSize();
    // The paper list gives upright sizes, so landscape swaps the sides before they are converted:
    // A4's 2100 x 2970 becomes 2970 x 2100.
    if (print.GetOrientation() == wxLANDSCAPE) std::swap(tenths.x, tenths.y);
    const int dpi = PrintQualityDpi(print.GetQuality());
    // Upright A4 becomes 8267 x 11692 thousandths of an inch; at 600 dpi with quarter size on,
    // that is a page of 1240 x 1753 pixels.
    printer_.PaperChosen(params_, ThousandthsOfInch(tenths.x), ThousandthsOfInch(tenths.y), dpi, dpi);
    ShowPageSize();
  }
  FollowChoice();
}

void MosaicSheet::ChooseFont() {
  wxFontData data;
  data.EnableEffects(true);
  data.SetInitialFont(font_);
  wxFontDialog ask(this, data);
  // A cancelled dialog or an unusable font leaves font_ as it was. Apply both measures the title
  // and draws the pages with it.
  if (ask.ShowModal() == wxID_OK && ask.GetFontData().GetChosenFont().IsOk()) {
    font_ = ask.GetFontData().GetChosenFont();
    FindWindow(kIdMosaicFontText)
        ->SetLabel(wxString::FromUTF8(FontDescription(font_.GetFaceName().utf8_string(), font_.GetFractionalPointSize())));
  }
  FollowChoice();
}

void MosaicSheet::ShowGrid() {
  const MosaicGrid g = params_.autoGrid ? AutoGrid(picks_->Selected().size()) : params_.grid;
  // Storing the computed grid means that unticking Auto goes on from the numbers on show.
  if (params_.autoGrid) params_.grid = g;
  const bool was = filling_;
  filling_ = true;
  Edit(kIdMosaicColumns)->ChangeValue(wxString::Format("%d", g.columns));
  Edit(kIdMosaicRows)->ChangeValue(wxString::Format("%d", g.rows));
  Edit(kIdMosaicColumns)->Enable(!params_.autoGrid);
  Edit(kIdMosaicRows)->Enable(!params_.autoGrid);
  filling_ = was;
}

// Rows and columns out of range are refused with the message; the other values follow
// their edits as they are typed.
void MosaicSheet::ReadEdits() {
  long columns = 0, rows = 0;
  const bool gridOk = Edit(kIdMosaicColumns)->GetValue().ToLong(&columns) && columns >= 1 && columns <= kGridMax &&
                      Edit(kIdMosaicRows)->GetValue().ToLong(&rows) && rows >= 1 && rows <= kGridMax;
  // Returning here leaves params_ and text_ untouched, so none of the other edits is taken over
  // until both grid numbers are in range.
  if (!gridOk) {
    ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_intminmax"), 1u, static_cast<unsigned>(kGridMax)),
                       wxOK | wxICON_EXCLAMATION);
    return;
  }
  // Under Auto these two edits only display the grid, which ShowGrid has stored already.
  if (!params_.autoGrid) params_.grid = {static_cast<int>(columns), static_cast<int>(rows)};
  const auto number = [this](int id, int& into, int low, int high) {
    long v = 0;
    // Text that is no whole number, or one out of range, leaves the target at its last good value.
    if (Edit(id)->GetValue().ToLong(&v) && v >= low && v <= high) into = static_cast<int>(v);
  };
  // A page side out of range keeps the last good one; Apply refuses what the edit shows.
  number(kIdMosaicWidth, params_.width, kMosaicPageMin, kMosaicPageMax);
  number(kIdMosaicHeight, params_.height, kMosaicPageMin, kMosaicPageMax);
  number(kIdMosaicColSpacing, params_.columnSpacing, 0, kGridMax);
  number(kIdMosaicRowSpacing, params_.rowSpacing, 0, kGridMax);
  text_.title = Edit(kIdMosaicTitle)->GetValue().utf8_string();
  text_.footer = Edit(kIdMosaicFooter)->GetValue().utf8_string();
}

void MosaicSheet::FollowChoice() {
  // The handlers end here, so a change made after an Apply opens the button again, provided a
  // picture is chosen.
  changed_ = !picks_->Selected().empty();
  if (wxWindow* apply = FindWindow(wxID_APPLY)) apply->Enable(changed_);
}

bool MosaicSheet::CheckPageSize() {
  for (const auto& [id, side] : {std::pair{kIdMosaicWidth, params_.width}, std::pair{kIdMosaicHeight, params_.height}}) {
    wxTextCtrl* edit = Edit(id);
    // Typed in (the default size): the edit's text is what the user means.
    const bool typed = edit->IsEnabled();
    // ReadEdits keeps the last good number in params_ while the edit shows something else, so
    // testing params_ alone would accept a size the user no longer sees. The printer's size has no
    // typed text, and there params_ is tested.
    const bool ok = typed ? ui::CheckUnsignedField(edit->GetValue().utf8_string(), kMosaicPageMin, kMosaicPageMax,
                                                   ui::RangeMessage::MinMax)
                                .ok
                          : side >= kMosaicPageMin && side <= kMosaicPageMax;
    if (ok) continue;
    if (typed) {
      ui::ShowMessageBox(this, ui::RangeMessageText(ui::RangeMessage::MinMax, kMosaicPageMin, kMosaicPageMax),
                         wxOK | wxICON_EXCLAMATION);
      edit->SetFocus();
      edit->SelectAll();
    } else {
      // The printer's page: a smaller paper or a quarter of it.
      ui::ShowMessageBox(this,
                         wxString::Format("The page of %d x %d pixels cannot be drawn: a side may have %d to %d "
                                          "pixels. Choose a smaller paper or use a quarter of it.",
                                          params_.width, params_.height, kMosaicPageMin, kMosaicPageMax),
                         wxOK | wxICON_EXCLAMATION);
    }
    return false;
  }
  return true;
}

bool MosaicSheet::Apply() {
  // Counts as success, so OK after an Apply closes the sheet without sending the same pages twice;
  // with no picture chosen it closes without sending one.
  if (!changed_) return true;
  if (!CheckPageSize()) return false;
  const std::vector<PickEntry>& chosen = picks_->Selected();
  // Text can be measured only through a DC, and no page exists yet, so a bitmap of one pixel
  // serves.
  wxBitmap probe(1, 1);
  wxMemoryDC dc(probe);
  dc.SetFont(font_);
  // A space stands in for an empty title, because LayoutMosaic uses this height for the bottom
  // strip as well, where the footer and page number still need their line.
  const int titleHeight = dc.GetTextExtent(wxString::FromUTF8(text_.title.empty() ? " " : text_.title)).y;
  const std::vector<MosaicPage> pages = LayoutMosaic(chosen.size(), params_, titleHeight);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    image::PackedDib page = DrawMosaicPage(pages[p], chosen, params_, text_, p + 1, pages.size(), font_);
    if (!page) {
      // Pages already sent stay open; the sheet stays for a smaller page.
      ui::ShowMessageBox(this, wxString::Format("%s\nPage %zu of %d x %d pixels could not be made.",
                                                ui::UiText("ids_memory"), p + 1, params_.width, params_.height),
                         wxOK | wxICON_EXCLAMATION);
      return false;
    }
    // Each page is moved out before the next is drawn, so this loop holds one finished page at a
    // time.
    send_(std::move(page));
  }
  // Reached only when all pages have been sent. After a failure changed_ stays set, and the next
  // Apply begins again at page 1.
  changed_ = false;
  if (wxWindow* apply = FindWindow(wxID_APPLY)) apply->Enable(false);
  return true;
}

}  // namespace lumavist::compose
