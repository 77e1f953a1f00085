// The filter sheet without its windows: the four pages' remembered values, the apply step
// that filters the view's image and records one undo step per application, the sheet's own
// undo of those steps, the previews' samples, and the kernel page's libraries with the rules
// of its kernel editor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "image/packed_dib.h"
#include "processing/filter_settings.h"
#include "processing/image_commands.h"
#include "processing/kernel_library.h"

namespace lumavist::processing {

enum FilterPage : std::int32_t { kEnhancePageIndex = 0, kEdgePageIndex = 1, kMorphologyPageIndex = 2, kKernelPageIndex = 3 };

// The text key of a page's tab title and of its undo label.
const char* FilterPageTitleKey(std::int32_t page);
const char* FilterPageLabelKey(std::int32_t page);

// What the sheet works on: the view's image (read through the pointer each time, so an
// undo that replaces the block is seen), the view's redraw, and the two undo hooks.
struct FilterSheetTarget {
  image::PackedDib* image = nullptr;
  std::function<void()> redraw;
  std::function<void(const wxString& label)> commit;  // the image as a new undo step
  std::function<void()> dropNewest;                   // the newest step removed, its predecessor back
  // An image of neither 8 nor 24 bits: the question and the Change Color Bits dialog,
  // true for a new bit count in `bits` (which holds the image's on entry).
  std::function<bool(std::uint32_t& bits)> askColorBits{};
  // A step refused: no memory for its picture (the picture stays as it was).
  std::function<void()> outOfMemory{};
};

// The sheet on a command's target: the image, each step an undo entry sharing the step's
// picture, and the sheet's undo dropping the newest entry (redraw and the depth question are
// the window's).
FilterSheetTarget SheetTargetOf(const CommandTarget& target);

// The kernel editor's fields: a grid of up to 9 x 9 numbers, rows from the top.
struct KernelEditorForm {
  static constexpr std::int32_t kMaxSide = 9, kMaxName = 48;
  std::u16string name;
  std::int32_t columns = 3, rows = 3, anchorX = 1, anchorY = 1, boost = 0;
  std::vector<std::int32_t> cells = std::vector<std::int32_t>(9, 0);

  std::int32_t& Cell(std::int32_t column, std::int32_t row) {
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
  // A new grid of the size, every cell `value`.
  void Rebuild(std::int32_t newColumns, std::int32_t newRows, std::int32_t value);
  // The record's cells in the grid (a weight 0 shown as 1; cells outside the grid skipped).
  static KernelEditorForm FromRecord(const KERNAL& record);
  // The record the grid describes: the non-zero cells row by row; for a structuring element a
  // 1 is stored as weight 0. Size and anchor limited to the grid.
  KERNAL ToRecord(bool element) const;
};

enum class KernelStoreResult { Stored, Unchanged, NoName, NoSize, NoValue, Declined };
enum class KernelDeleteResult { Deleted, EmptyList, NoSelection, Declined };

// The kernel page's state: its values, the two libraries and the current list's position.
class KernelPageModel {
 public:
  KernelPageModel(KernelPageSettings& settings, const FilterSettingsStore& store, std::filesystem::path folder)
      : settings_(settings), store_(store), folder_(std::move(folder)) {}

  // The page's window is made: the libraries loaded (written on first use, FirstOpen then 0)
  // and the selection placed.
  void Open();
  bool IsElementList() const { return settings_.filterType == 1; }
  KernelList& CurrentList() { return IsElementList() ? libraries_.morList : libraries_.conList; }
  const KernelList& CurrentList() const { return IsElementList() ? libraries_.morList : libraries_.conList; }
  std::int32_t& Position() { return IsElementList() ? settings_.morphologicalStruct : settings_.convoluteStruct; }
  std::int32_t Position() const { return IsElementList() ? settings_.morphologicalStruct : settings_.convoluteStruct; }
  // The selected record; null when the position lies outside the list.
  const KERNAL* Selected() const;
  // Convolution (0) or Morphological (1): stored at once.
  void SetFilterType(std::int32_t type);
  void Select(std::int32_t position) { Position() = position; }
  // Delete: asks through `confirm`; writes both files.
  KernelDeleteResult Delete(const std::function<bool()>& confirm);
  // The editor's OK for `editing` (null for a new entry): the rules of a stored entry; on
  // Stored and Unchanged both files are written.
  KernelStoreResult Store(const KernelEditorForm& form, bool modified, const std::function<bool()>& confirmOverwrite);
  const KernelLibraries& Libraries() const { return libraries_; }
  KernelLibraries& Libraries() { return libraries_; }

 private:
  KernelPageSettings& settings_;
  const FilterSettingsStore& store_;
  std::filesystem::path folder_;
  KernelLibraries libraries_;
};

class FilterSheetModel {
 public:
  FilterSheetModel(FilterSheetTarget target, std::string pddllKey, std::filesystem::path libraryFolder);

  // The page the sheet opens on: CurrentPage (0 when unreadable or out of range).
  std::int32_t StartPage() const;
  // A page became active: CurrentPage is written.
  void PageActivated(std::int32_t page) const;

  // Apply Now and OK on page `page`: only the current page applies; a filtered image is
  // committed under the page's label and counted. True when a step was recorded.
  bool ApplyPage(std::int32_t page);
  // 1 when the image was filtered with the page's stored values (and redrawn), else 0 (the
  // image as it was; outOfMemory told when its new block could not be had).
  std::int32_t ApplyActivePage(std::int32_t page);
  // The sheet's Undo: the newest applied step is dropped.
  void Undo();
  std::int32_t AppliedCount() const { return applied_; }

  // A preview of page 0-2: the part of the image at `origin` (from the top-left) that fits
  // w x h, filtered with the stored values; empty when there is no image.
  image::PackedDib PreviewSample(std::int32_t page, std::int32_t originX, std::int32_t originY, std::int32_t w,
                                 std::int32_t h) const;
  // The origin after a drag by (dx, dy) screen pixels over a preview of w x h.
  void DragOrigin(std::int32_t& originX, std::int32_t& originY, std::int32_t dx, std::int32_t dy, std::int32_t w,
                  std::int32_t h) const;

  const FilterSettingsStore& Store() const { return store_; }
  const image::PackedDib* Image() const { return target_.image; }

  EnhancePageSettings enhance;
  EdgePageSettings edge;
  MorphologyPageSettings morphology;
  KernelPageSettings kernel;
  KernelPageModel kernelPage;

 private:
  FilterSheetTarget target_;
  FilterSettingsStore store_;
  std::int32_t applied_ = 0;
};

// A copy of the rectangle (from the top-left) of an 8- or 24-bit image; empty when it is
// empty or memory runs out.
image::PackedDib DibCopyRect(const image::PackedDib& image, std::int32_t left, std::int32_t top, std::int32_t w,
                             std::int32_t h);

}  // namespace lumavist::processing
