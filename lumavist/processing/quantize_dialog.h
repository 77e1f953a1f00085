// The Color Bits choice of Color Quantize: 24, 8 or 1 bit.
#pragma once

#include <cstdint>

#include <wx/dialog.h>

class wxRadioBox;

namespace lumavist::processing {

class QuantizeDialog : public wxDialog {
 public:
  // Opens on `bits` (1 and 8 as they are, anything else 24).
  QuantizeDialog(wxWindow* parent, std::uint32_t bits);
  void Choose(std::uint32_t bits);
  std::uint32_t Bits() const;

 private:
  wxRadioBox* choice_ = nullptr;
};

// True for OK, with the chosen bit count in `bits`.
bool RunQuantizeDialog(wxWindow* parent, std::uint32_t& bits);

}  // namespace lumavist::processing
