// The options dialog of the image-file library: the settings of one format's option
// value (JPEG quality, PNG compression level, row filter and zlib strategy, TIFF
// compression, WebP lossless or lossy
// with its quality) and the switch that keeps them as the format's stored default.
#pragma once

#include <cstdint>

#include <wx/dialog.h>

#include "quessel/quessel.h"

class wxCheckBox;
class wxChoice;
class wxSpinCtrl;

namespace quessel {

class FormatOptionsDialog : public wxDialog {
 public:
  // `storeDefault` true: the dialog edits the stored default (its switch checked and
  // fixed); false: this save only, with the switch offered unchecked.
  FormatOptionsDialog(wxWindow* parent, std::uint32_t id, const IoptValue12& start, bool storeDefault);
  // The value of the controls (bytes the format does not use kept from the start).
  IoptValue12 Value() const;
  bool StoreAsDefault() const;

  wxSpinCtrl* Quality() const { return quality_; }
  wxSpinCtrl* Level() const { return level_; }
  wxChoice* Filter() const { return filter_; }
  wxChoice* Strategy() const { return strategy_; }
  wxChoice* Compression() const { return compression_; }
  wxCheckBox* DefaultSwitch() const { return default_; }

 private:
  void UpdateEnabling();
  std::uint32_t id_;
  IoptValue12 start_;
  wxSpinCtrl* quality_ = nullptr;      // JPEG, WebP
  wxSpinCtrl* level_ = nullptr;        // PNG
  wxChoice* filter_ = nullptr;         // PNG
  wxChoice* strategy_ = nullptr;       // PNG
  wxChoice* compression_ = nullptr;    // TIFF, WebP (lossless or lossy)
  wxCheckBox* default_ = nullptr;
};

}  // namespace quessel

extern "C" {
// Shows the options dialog of format `id`. Mode 1 starts from the stored default and
// stores the result on OK; mode 0 starts from *out and stores it only when the user
// asks. Returns 1 after OK, 0 after Cancel or for a format without options; *out always
// holds a usable value afterwards (the start value after Cancel).
int iopt_Dlg(IoptValue12* out, std::uint32_t id, wxWindow* parent, int mode);
}
