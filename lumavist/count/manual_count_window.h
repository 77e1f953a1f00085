// The manual count of an image view: a modeless window listing the view's categories of
// marks with their counts and shares, where categories are added, deleted and reset and
// erase mode is switched; clicks on the picture place or erase the marks (the view's
// mouse does that while a count is attached). The window takes the view's own categories
// over while it is open and hands them back when it closes, so the marks stay with the
// view.
#pragma once

#include <cstdint>

#include <wx/dialog.h>

#include "view/image_view_window.h"

class wxListCtrl;
class wxButton;
class wxToggleButton;

namespace lumavist::count {

// Command "&Manual..." of an image view.
inline constexpr int kCmdManualCount = 30237;

// Whether the command may run on `view`: an image, no automatic counting window and no
// manual count attached already.
bool CanStartManualCount(view::ImageViewWindow& view);

class ManualCountWindow final : public wxDialog {
 public:
  // Attaches a new window to `view` and shows it; null when CanStartManualCount refuses.
  static ManualCountWindow* Open(view::ImageViewWindow& view);
  ~ManualCountWindow() override;

  view::ImageViewWindow* View() const { return view_; }
  const view::ManualCount& Count() const { return count_; }
  // A new category with the next size and colour; it becomes the current one.
  void AddCategory(const wxString& name);
  // The current category (-1: none) takes the clicks.
  void SetCurrent(std::int32_t index);
  // Deletes the current category with its marks; Reset removes every mark.
  void DeleteCurrent();
  void ResetMarks();
  void SetEraseMode(bool on);
  wxListCtrl* List() const { return list_; }
  // Hands the categories back to the view and lets it go (also when the view closes).
  void ReturnMarksToView();

 private:
  explicit ManualCountWindow(view::ImageViewWindow& view);
  void Fill();
  void OnViewDestroyed(wxWindowDestroyEvent& event);

  view::ImageViewWindow* view_;
  view::ManualCount count_;
  wxListCtrl* list_ = nullptr;
  wxButton* delete_ = nullptr;
  wxButton* reset_ = nullptr;
  wxToggleButton* erase_ = nullptr;
};

}  // namespace lumavist::count
