// The calibration dialog: the user draws a line of known length on the view, enters that
// length and its unit, and the dialog turns it into pixels per metre. In table mode the
// result is stored as a new named magnification; in objective mode it calibrates one
// objective. It is modeless and lives until OK or Cancel.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/string.h>

#include "measure/measurement.h"

class wxButton;
class wxChoice;
class wxComboBox;
class wxTextCtrl;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::measure {

// What the dialog needs from the view it calibrates.
class CalibrationView {
 public:
  virtual ~CalibrationView() = default;
  // Image, stitch and focus-stack views take a resolution (and offer Apply); others do not.
  virtual bool TakesResolution() const = 0;
  virtual void ApplyResolution(double pixelsPerMetre) = 0;
  // Repaints the calibration line and the text beside it.
  virtual void RefreshCalibrationLine() = 0;
  // The dialog's window is gone: the view forgets it and its line.
  virtual void CalibrateDialogClosed() = 0;
  // Raised while the dialog shows a message box.
  virtual void SetShowingMessage(bool) {}
  // How the ends of the line are marked: 0 handle squares, 1 perpendicular lines.
  virtual std::uint32_t EndPointStyle() const = 0;
  virtual void SetEndPointStyle(std::uint32_t style) = 0;
};

// Calibrating one objective of an objective list instead of the table.
struct ObjectiveCalibration {
  wxString name;
  std::function<void(double pixelsPerMetre, const wxString& unitSymbol)> store;
};

struct CalibrateHooks {
  // The magnification table changed and was written (the main frame rebuilds its combo).
  std::function<void()> tableChanged;
  // A stored table entry became current: no objective is current any more.
  std::function<void()> objectiveCleared;
};

// Control ids, shared with the dialog's translation template.
enum CalibrateControl : int {
  kCalLength = 1041,
  kCalPixels = 1050,
  kCalResult = 1057,
  kCalApply = 1063,
  kCalUnit = 1143,
  kCalName = 1147,
  kCalEndPoint = 1092,
};

// The end-point style menu's commands.
inline constexpr int kCmdEndPointNormal = 31194;
inline constexpr int kCmdEndPointHStyle = 31195;

class CalibrateDialog final : public wxDialog {
 public:
  CalibrateDialog(wxWindow* parent, MeasureState& state, settings::Profile* profile, CalibrationView& view,
                  std::optional<ObjectiveCalibration> objective = std::nullopt, CalibrateHooks hooks = {});
  ~CalibrateDialog() override;

  // The view's calibration line changed (image pixel coordinates).
  void SetMeasuredLine(double x1, double y1, double x2, double y2);
  double LinePixels() const { return linePixels_; }
  // The text the view draws beside the line; empty without a chosen unit.
  wxString FormatCalibrationText() const;
  // Pixels per metre, or -1 with the reason in the result field; `report` moves the focus
  // to the field at fault.
  double Recompute(bool report);
  // The view is going away: the dialog closes without calling back into it.
  void DetachView();
  // The end-point style menu, the current style checked.
  std::unique_ptr<wxMenu> EndPointMenu() const;
  // The end-point style chosen from that menu: stored in the profile, the view redraws.
  void ChooseEndPointStyle(int command);

 private:
  void OnOk();
  void OnApply();
  void Changed();
  // The chosen unit's slot, or -1.
  int ChosenSlot() const;
  void ShowBox(const wxString& text);

  MeasureState& state_;
  settings::Profile* profile_;
  CalibrationView* view_;
  std::optional<ObjectiveCalibration> objective_;
  CalibrateHooks hooks_;
  std::vector<int> unitSlots_;  // slot of each unit choice
  double linePixels_ = 0;
  wxChoice* unit_ = nullptr;
  wxTextCtrl* length_ = nullptr;
  wxTextCtrl* pixels_ = nullptr;
  wxTextCtrl* result_ = nullptr;
  wxComboBox* name_ = nullptr;
  wxButton* ok_ = nullptr;
  wxButton* apply_ = nullptr;
};

// Opens the dialog beside `parent` and shows it without waiting; the dialog deletes
// itself when closed and then calls `view.CalibrateDialogClosed()`.
CalibrateDialog* OpenCalibrateDialog(wxWindow* parent, MeasureState& state, settings::Profile* profile,
                                     CalibrationView& view, std::optional<ObjectiveCalibration> objective = std::nullopt,
                                     CalibrateHooks hooks = {});

// The name typed or chosen in a magnification combo (`NormalizeMagnificationName`).
wxString ReadMagnificationName(const wxComboBox& combo);

}  // namespace lumavist::measure
