/*
 * Runs the image work and kernel bookkeeping behind a four-page filter sheet, with no window code.
 * Applying a page picks a filter from remembered settings, runs it on the target image through
 * ChangePicture, and then records the result through the target's commit hook. Previews run the
 * first three pages' filters on a small copied rectangle instead, so the image itself is
 * untouched. The settings store is shared between the pages, the previews and the apply step, so a
 * page's values must be in it before either is asked for; the kernel page is applied from its live
 * members. Kernel records become editable grids and back, and changes to the two libraries are
 * written to disk at once.
 */
#include "processing/filter_sheet_model.h"

#include <algorithm>
#include <cstring>

#include "processing/color_quantize.h"
#include "processing/dib_rows.h"
#include "processing/enhance_filters.h"
#include "processing/filter_kernels.h"
#include "processing/morphology.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"

namespace lumavist::processing {

// The array order has to follow the FilterPage values, since the page number is the index. The
// same holds for the label keys below; a page outside 0 to 3 yields an empty key.
const char* FilterPageTitleKey(std::int32_t page) {
  static const char* const keys[] = {"ids_filterenhance", "ids_filteredge", "ids_filtermorp", "ids_filterkern"};
  return page >= 0 && page < 4 ? keys[page] : "";
}
const char* FilterPageLabelKey(std::int32_t page) {
  static const char* const keys[] = {"ids_pdenhancement", "ids_pdedge", "ids_pdmorphologic", "ids_pdkernel"};
  return page >= 0 && page < 4 ? keys[page] : "";
}

image::PackedDib DibCopyRect(const image::PackedDib& image, std::int32_t left, std::int32_t top, std::int32_t w,
                             std::int32_t h) {
  // A rectangle that is empty or starts outside the image is refused rather than trimmed, so
  // callers fit it first, as PreviewSample does.
  if (!image::IsValidPackedDib(image) || w <= 0 || h <= 0 || left < 0 || top < 0) return {};
  const image::BitmapInfoHeader src = image.Header();
  const std::uint32_t bits = src.biBitCount;
  // Only whole-byte pixels are handled: the copy below finds a column by multiplying `left` by the
  // bytes per pixel.
  if (bits != 8 && bits != 24) return {};
  const rows::Geometry g = rows::GeometryOf(image);
  if (left + w > g.width || top + h > g.height) return {};
  image::BitmapInfoHeader head = src;
  head.biWidth = w;
  // A positive height marks a bottom-up DIB, so the copy is bottom-up whichever way the source is
  // stored.
  head.biHeight = h;
  const std::size_t palette = image::PaletteBytes(src.biBitCount);
  const auto stride = static_cast<std::size_t>(image::RowBytes(bits, static_cast<std::uint64_t>(w)));
  head.biSizeImage = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h));
  image::PackedDib out = image::PackedDib::Allocate(image::kInfoHeaderSize + palette + stride * static_cast<std::size_t>(h));
  if (!out) return {};
  // Clears the padding at the row ends, which the copy loop doesn't write. A 24-bit row of 5
  // pixels has 15 bytes of pixels in a 16-byte row.
  std::memset(out.data(), 0, out.size());
  out.SetHeader(head);
  std::memcpy(out.Palette(), image.Palette(), palette);
  // The copy has its own row length and direction, so its rows can't be addressed with the
  // source's geometry.
  const rows::Geometry o = rows::GeometryOf(out);
  const std::size_t bytes = bits / 8;
  for (std::int32_t y = 0; y < h; ++y)
    std::memcpy(rows::Row(out, o, y), rows::Row(image, g, top + y) + static_cast<std::size_t>(left) * bytes,
                static_cast<std::size_t>(w) * bytes);
  return out;
}

// ---- Kernel editor form ------------------------------------------------------------------

void KernelEditorForm::Rebuild(std::int32_t newColumns, std::int32_t newRows, std::int32_t value) {
  // Old cell values are dropped, and the anchor isn't adjusted: after shrinking it may lie outside
  // the grid until a caller clamps it. ToRecord clamps it again for that reason.
  columns = std::clamp(newColumns, 1, kMaxSide);
  rows = std::clamp(newRows, 1, kMaxSide);
  cells.assign(static_cast<std::size_t>(columns * rows), value);
}

KernelEditorForm KernelEditorForm::FromRecord(const KERNAL& record) {
  KernelEditorForm form;
  form.name = record.name.substr(0, kMaxName);
  form.Rebuild(record.width, record.height, 0);
  // The anchor is clamped after Rebuild because its limits are the grid's size, already cut to 1
  // to 9.
  form.anchorX = std::clamp(record.anchorX, 0, form.columns - 1);
  form.anchorY = std::clamp(record.anchorY, 0, form.rows - 1);
  form.boost = std::clamp(record.boost, -255, 255);
  // Offsets and weights are parallel lists; stopping at the shorter one keeps a record with
  // unequal lists from being read past its end.
  const std::size_t n = std::min(record.offsets.size(), record.weights.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Offsets count from the anchor with dy pointing up, while grid rows count down. With the
    // anchor at (1, 1), the offset (-1, 1) lands in column 0, row 0.
    const std::int32_t column = form.anchorX + record.offsets[i].dx, row = form.anchorY - record.offsets[i].dy;
    // A hand-made record may list cells beyond its own frame: they cannot be shown.
    if (column < 0 || row < 0 || column >= form.columns || row >= form.rows) continue;
    // A zero cell means "not part of the kernel", so a listed cell of weight 0 must show as
    // something else.
    form.Cell(column, row) = record.weights[i] == 0 ? 1 : record.weights[i];
  }
  return form;
}

KERNAL KernelEditorForm::ToRecord(bool element) const {
  KERNAL k;
  k.width = columns;
  k.height = rows;
  k.anchorX = std::clamp(anchorX, 0, columns - 1);
  k.anchorY = std::clamp(anchorY, 0, rows - 1);
  k.boost = boost;
  k.name = name;
  for (std::int32_t row = 0; row < rows; ++row)
    for (std::int32_t column = 0; column < columns; ++column) {
      const std::int32_t v = cells[static_cast<std::size_t>(row * columns + column)];
      // Zero cells are left out entirely, so a grid of zeros gives a record with no offsets; Store
      // refuses such a form beforehand.
      if (v == 0) continue;
      // The inverse of the mapping in FromRecord: with the anchor at (1, 1), the cell in column 2,
      // row 2 becomes (1, -1).
      k.offsets.push_back({column - k.anchorX, k.anchorY - row});
      k.weights.push_back(element && v == 1 ? 0 : v);
    }
  k.count = static_cast<std::int32_t>(k.offsets.size());
  return k;
}

// ---- Kernel page ---------------------------------------------------------------------------

void KernelPageModel::Open() {
  // Starts from empty libraries, so opening the page again doesn't keep records from the previous
  // load.
  libraries_ = {};
  libraries_.LoadLibraries(store_, folder_);
  // A missing value also compares unequal to 0, so a store without FirstOpen counts as a first use
  // and the files are written.
  if (store_.Read(kShareData, "FirstOpen") != 0) {
    libraries_.SaveLibraries(folder_);
    store_.Write(kShareData, "FirstOpen", 0);
  }
  // Only the list of the current filter type gets its position placed. Position 0 is set even for
  // an empty list, where Selected still answers null.
  if (Position() == -1) Position() = 0;
}

// The pointer leads into the list itself, so it must not be kept across Delete, Store or Open,
// which change the lists.
const KERNAL* KernelPageModel::Selected() const {
  const KernelList& list = CurrentList();
  const std::int32_t at = Position();
  return at >= 0 && static_cast<std::size_t>(at) < list.size() ? &list[static_cast<std::size_t>(at)] : nullptr;
}

// The type also decides which list and which position the other methods use, so switching it moves
// the page to the other library; each library keeps its own position.
void KernelPageModel::SetFilterType(std::int32_t type) {
  settings_.filterType = type;
  store_.Write(kKernelPage, "FilterType", type);
}

KernelDeleteResult KernelPageModel::Delete(const std::function<bool()>& confirm) {
  KernelList& list = CurrentList();
  if (list.empty()) return KernelDeleteResult::EmptyList;
  if (!Selected()) return KernelDeleteResult::NoSelection;
  // Without a `confirm` function the entry is deleted unasked.
  if (confirm && !confirm()) return KernelDeleteResult::Declined;
  list.erase(list.begin() + Position());
  // The first entry becomes the selection; if the list is now empty, Selected returns null.
  Position() = 0;
  libraries_.SaveLibraries(folder_);
  return KernelDeleteResult::Deleted;
}

// The form is checked first and the list changed only after every refusal is past, so a refused or
// declined form leaves the library as it was.
KernelStoreResult KernelPageModel::Store(const KernelEditorForm& form, bool modified,
                                         const std::function<bool()>& confirmOverwrite) {
  if (form.name.empty()) return KernelStoreResult::NoName;
  if (form.columns * form.rows == 0) return KernelStoreResult::NoSize;
  const bool any = std::any_of(form.cells.begin(), form.cells.end(), [](std::int32_t v) { return v != 0; });
  if (!any) return KernelStoreResult::NoValue;
  KernelList& list = CurrentList();
  const std::int32_t found = FindByPrefix(list, form.name);
  if (found >= 0) {
    // An untouched form whose name is found changes neither the list nor the selection.
    if (!modified) {
      libraries_.SaveLibraries(folder_);
      return KernelStoreResult::Unchanged;
    }
    if (confirmOverwrite && !confirmOverwrite()) return KernelStoreResult::Declined;
    // The old entry goes before SortedPosition is asked, so the index fits the list the record is
    // inserted into. Removing it afterwards could shift the new entry away from the stored
    // position.
    list.erase(list.begin() + found);
  }
  KERNAL record = form.ToRecord(IsElementList());
  const std::size_t at = SortedPosition(list, record.name);
  // The index was computed from `record.name` beforehand, because the record is moved from here.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
  Position() = static_cast<std::int32_t>(at);
  libraries_.SaveLibraries(folder_);
  return KernelStoreResult::Stored;
}

// ---- Sheet ---------------------------------------------------------------------------------

FilterSheetTarget SheetTargetOf(const CommandTarget& target) {
  // The hooks capture pointers to the image and the histories, not copies, so both must outlive
  // the returned target. The owner is captured by value.
  FilterSheetTarget sheet;
  sheet.image = &target.image;
  undo::UndoHistories* const histories = &target.undo;
  const undo::UndoOwner owner = target.owner;
  image::PackedDib* const image = &target.image;
  sheet.commit = [histories, owner, image](const wxString& label) {
    histories->AddUndoEntry(owner, label, image, undo::UndoEntryType::Image, 0);
  };
  sheet.outOfMemory = target.outOfMemory;
  sheet.dropNewest = [histories, owner] { histories->DropNewestUndoEntry(owner); };
  return sheet;
}

// `kernelPage` is built before `store_`, which is declared after it. Its constructor only binds
// the references, and must not read the store. The shared values are read once and handed to all
// four pages.
FilterSheetModel::FilterSheetModel(FilterSheetTarget target, std::string pddllKey, std::filesystem::path libraryFolder)
    : kernelPage(kernel, store_, std::move(libraryFolder)), target_(std::move(target)), store_(std::move(pddllKey)) {
  const SharedFilterValues shared = LoadSharedValues(store_);
  enhance.Load(store_, &shared);
  edge.Load(store_, &shared);
  morphology.Load(store_, &shared);
  kernel.Load(store_, &shared);
}

std::int32_t FilterSheetModel::StartPage() const {
  const std::int32_t page = store_.Read(kShareData, "CurrentPage", 0);
  return page >= 0 && page <= 3 ? page : 0;
}

void FilterSheetModel::PageActivated(std::int32_t page) const { store_.Write(kShareData, "CurrentPage", page); }

// Converts the depth if needed, chooses the filter as one or two callables, then runs them in a
// single step. The filter's own undo entry is left to ApplyPage.
std::int32_t FilterSheetModel::ApplyActivePage(std::int32_t page) {
  if (!target_.image || !*target_.image) return 0;
  image::PackedDib& image = *target_.image;
  // Each step through ChangePicture: a picture the history shares keeps its block.
  const auto step = [this, &image](const std::function<bool(image::PackedDib&)>& inPlace,
                                   const std::function<bool(const image::PackedDib&, image::PackedDib&)>& into) {
    const StepOutcome outcome = ChangePicture(image, inPlace, into);
    if (outcome == StepOutcome::OutOfMemory && target_.outOfMemory) target_.outOfMemory();
    return outcome == StepOutcome::Done;
  };
  // The filters take 8 and 24 bits and keep the depth. An image of another depth is
  // converted first, as an undo step of its own, when the user chooses a depth.
  if (const std::uint32_t own = image.Header().biBitCount; own != 8 && own != 24) {
    std::uint32_t chosen = own;
    // With no hook to ask for a depth, an image of another depth is refused.
    if (!target_.askColorBits || !target_.askColorBits(chosen)) return 0;
    if (chosen != 8 && chosen != 24) return 0;
    if (!step([chosen](image::PackedDib& i) { return DibChangeColorBits(i, chosen); }, {})) return 0;
    // The conversion is committed and redrawn before the filter runs, so it stays as its own entry
    // and isn't added to `applied_`.
    if (target_.commit) target_.commit(wxString::Format(ui::UiText("ids_pdcolorquantize"), static_cast<int>(chosen)));
    if (target_.redraw) target_.redraw();
  }
  // Read after the conversion, since the depth may just have changed: a 4-bit image converted to
  // 24 must reach the 24-bit routines.
  const std::uint16_t bits = image.Header().biBitCount;
  // The page's filter in place, and for a convolution from the picture into a new block.
  std::function<bool(image::PackedDib&)> inPlace;
  // Stays empty for filters that have only an in-place form.
  std::function<bool(const image::PackedDib&, image::PackedDib&)> into;
  switch (page) {
    case kEnhancePageIndex: {
      const StoredEnhance s = ReadStoredEnhance(store_);
      inPlace = [s](image::PackedDib& i) {
        return DibImageEnhance(i, s.structType, s.passes, s.strength, s.windowSize, s.medianRank, s.filterType,
                               s.localOrNot, s.localSelection) != 0;
      };
      if (IsEnhanceConvolution(s.filterType, s.structType))
        into = [s](const image::PackedDib& from, image::PackedDib& to) {
          return DibImageEnhanceInto(from, to, s.structType, s.passes, s.strength, s.filterType) != 0;
        };
      break;
    }
    case kEdgePageIndex: {
      const StoredEdge s = ReadStoredEdge(store_);
      inPlace = [s](image::PackedDib& i) { return DibEdgeEnhance(i, s.structType, s.passes, s.strength, s.filterType) != 0; };
      break;
    }
    case kMorphologyPageIndex: {
      const StoredMorphology s = ReadStoredMorphology(store_);
      inPlace = [s, bits](image::PackedDib& i) {
        return DibMorphology(i, bits, s.passes, s.strength, s.structOne, s.structTwo, s.filterType, s.threshold) != 0;
      };
      break;
    }
    case kKernelPageIndex: {
      // The callables below capture this pointer. They run before the function returns, while the
      // list is unchanged.
      const KERNAL* record = kernelPage.Selected();
      if (!record) return 0;  // an empty list or a stored position beyond its end
      const bool eight = bits == 8;
      // Taken from the page's live members, unlike the other pages, whose values are read back
      // from the store.
      const int passes = kernel.shared.passes, strength = kernel.shared.strength;
      if (kernel.filterType == 0) {
        inPlace = [record, passes, strength](image::PackedDib& i) { return DibConvolve(i, *record, passes, strength) != 0; };
        into = [record, passes, strength](const image::PackedDib& from, image::PackedDib& to) {
          return DibConvolveInto(from, to, *record, passes, strength) != 0;
        };
      } else if (kernel.filterType == 1) {
        switch (kernel.kerFilterType) {
          case 0:
            inPlace = [=](image::PackedDib& i) {
              return (eight ? DibErode8 : DibErode24)(i, record->offsets, record->count, passes) != 0;
            };
            break;
          case 1:
            inPlace = [=](image::PackedDib& i) {
              return (eight ? DibDilate8 : DibDilate24)(i, record->offsets, record->count, passes) != 0;
            };
            break;
          case 2: inPlace = [=](image::PackedDib& i) { return (eight ? DibOpen8 : DibOpen24)(i, *record, passes) != 0; }; break;
          case 3: inPlace = [=](image::PackedDib& i) { return (eight ? DibClose8 : DibClose24)(i, *record, passes) != 0; }; break;
          default: return 0;
        }
      } else {
        return 0;
      }
      break;
    }
    default: return 0;
  }
  if (!step(inPlace, into)) return 0;
  if (target_.redraw) target_.redraw();
  return 1;
}

bool FilterSheetModel::ApplyPage(std::int32_t page) {
  // A missing CurrentPage doesn't block the apply; only a stored page that differs does.
  const auto current = store_.Read(kShareData, "CurrentPage");
  if (current && *current != page) return false;
  if (!ApplyActivePage(page)) return false;
  // Committed after the filter, because the hook records the image as it is at that moment.
  if (target_.commit) target_.commit(ui::UiText(FilterPageLabelKey(page)));
  ++applied_;
  return true;
}

void FilterSheetModel::Undo() {
  // At a count of 0 nothing is dropped, which keeps entries older than the sheet's applied steps
  // in the history.
  if (applied_ == 0) return;
  if (target_.dropNewest) target_.dropNewest();
  --applied_;
  if (target_.redraw) target_.redraw();
}

image::PackedDib FilterSheetModel::PreviewSample(std::int32_t page, std::int32_t originX, std::int32_t originY,
                                                 std::int32_t w, std::int32_t h) const {
  if (!target_.image || !*target_.image) return {};
  const image::PackedDib& image = *target_.image;
  const rows::Geometry g = rows::GeometryOf(image);
  // The sample never exceeds the image, so the upper limits of the clamps below can't fall under
  // 0. A 100-pixel-wide image in a 150-pixel preview gives a width of 100 and an origin of 0.
  const std::int32_t sw = std::min(g.width, w), sh = std::min(g.height, h);
  image::PackedDib sample =
      DibCopyRect(image, std::clamp(originX, 0, g.width - sw), std::clamp(originY, 0, g.height - sh), sw, sh);
  if (!sample) return {};
  // A refused operation shows the sample unfiltered.
  switch (page) {
    case kEnhancePageIndex: {
      const StoredEnhance s = ReadStoredEnhance(store_);
      DibImageEnhance(sample, s.structType, s.passes, s.strength, s.windowSize, s.medianRank, s.filterType, s.localOrNot,
                      s.localSelection);
      break;
    }
    case kEdgePageIndex: {
      const StoredEdge s = ReadStoredEdge(store_);
      DibEdgeEnhance(sample, s.structType, s.passes, s.strength, s.filterType);
      break;
    }
    case kMorphologyPageIndex: {
      const StoredMorphology s = ReadStoredMorphology(store_);
      DibMorphology(sample, sample.Header().biBitCount, s.passes, s.strength, s.structOne, s.structTwo, s.filterType,
                    s.threshold);
      break;
    }
    // The kernel page has no case here, so its sample comes back unfiltered.
    default: break;
  }
  return sample;
}

void FilterSheetModel::DragOrigin(std::int32_t& originX, std::int32_t& originY, std::int32_t dx, std::int32_t dy,
                                  std::int32_t w, std::int32_t h) const {
  if (!target_.image || !*target_.image) return;
  const rows::Geometry g = rows::GeometryOf(*target_.image);
  if (w >= g.width) dx = 0;
  if (h >= g.height) dy = 0;
  // The origin moves against the drag, so the picture follows the pointer. In a 400-pixel image
  // with a 100-pixel preview, origin 50 dragged by 20 becomes 30, and dragged by -300 stops at
  // 300. Taking the maximum last gives 0 when the preview is wider than the image and `g.width -
  // w` is negative.
  originX = std::max(0, std::min(originX - dx, g.width - w));
  originY = std::max(0, std::min(originY - dy, g.height - h));
}

}  // namespace lumavist::processing
