// The print mosaic: open images laid out in a grid on pages of a chosen pixel size, with a
// title, the image names, page numbers and a footer; every page opens as a new image.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/font.h>

#include "compose/image_picks.h"
#include "compose/mosaic_layout.h"
#include "image/packed_dib.h"

class wxCheckBox;
class wxTextCtrl;
class wxPageSetupDialogData;

namespace lumavist::compose {

class PickPanel;

// The drawing values, kept while the program runs.
struct MosaicText {
  std::string title = "Title";
  std::string footer;
};

// One page as a 24-bit picture of params.width x params.height: null when it cannot be made.
image::PackedDib DrawMosaicPage(const MosaicPage& page, const std::vector<PickEntry>& chosen,
                                const MosaicParams& params, const MosaicText& text, std::size_t pageNumber,
                                std::size_t pageCount, const wxFont& font);

// The page sides a mosaic page may have, in pixels: A3 paper at 1200 dots per inch fits. The
// toolkit's drawing surface ends at 32767, and the drawing holds a page three times over (the
// toolkit's bitmap, its image, the picture): at 20000 x 20000 at least 3.6 GB.
inline constexpr int kMosaicPageMin = 1, kMosaicPageMax = 20000;

inline constexpr int kIdMosaicColumns = 1503, kIdMosaicRows = 1502, kIdMosaicAuto = 1504, kIdMosaicHeight = 1506,
                     kIdMosaicWidth = 1505, kIdMosaicTitle = 1513, kIdMosaicFooter = 1514,
                     kIdMosaicColSpacing = 1516, kIdMosaicRowSpacing = 1515, kIdMosaicDefaultSize = 1507,
                     kIdMosaicPrinterSize = 1508, kIdMosaicChangePaper = 1509, kIdMosaicPaperText = 1510,
                     kIdMosaicQuarter = 1511, kIdMosaicFontText = 1512, kIdMosaicFont = 1074;

class MosaicSheet final : public wxDialog {
 public:
  // `send` gets every drawn page (the main window opens it).
  MosaicSheet(wxWindow* parent, std::vector<PickEntry> offered, MosaicParams& params, MosaicText& text,
              std::function<void(image::PackedDib)> send);
  ~MosaicSheet() override;
  // Draws the pages when something changed; false when a page could not be made.
  bool Apply();
  bool Changed() const { return changed_; }
  PickPanel* Picks() const { return picks_; }
  wxTextCtrl* Edit(int id) const;
  wxCheckBox* AutoBox() const { return auto_; }
  const MosaicParams& Params() const { return params_; }
  const wxFont& PageFont() const { return font_; }
  const MosaicPrinterPage& PrinterPage() const { return printer_; }

  // The page-size choices and the two system dialogs (modal), as their controls run them.
  void ChooseDefaultSize();
  void ChoosePrinterSize();
  void ToggleQuarter();
  void ChangePaper();
  void ChooseFont();

 private:
  void ReadEdits();
  // The page size is one the drawing can make; else a box says the range, the focus on the
  // field when it can be typed in.
  bool CheckPageSize();
  void FollowChoice();
  void ShowGrid();
  void ShowPageSize();
  MosaicParams& params_;
  MosaicText& text_;
  std::function<void(image::PackedDib)> send_;
  PickPanel* picks_ = nullptr;
  wxCheckBox* auto_ = nullptr;
  wxFont font_;
  MosaicPrinterPage printer_;
  std::unique_ptr<wxPageSetupDialogData> paper_;  // what the page set-up dialog shows next
  bool changed_ = false;
  bool filling_ = false;
};

}  // namespace lumavist::compose
