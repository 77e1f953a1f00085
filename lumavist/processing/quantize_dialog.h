// The small choice dialogs: the Color Bits of Color Quantize (24, 8 or 1 bit), the Change
// Color Bits of the filter sheet and the colour channel of Filter Color and Extract Color.
#pragma once

#include <cstdint>

#include <wx/dialog.h>

#include "processing/image_kernels.h"

class wxRadioBox;
class wxRadioButton;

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

// "Change Color Bits": 24 or 8 bits ("1 Bit" is shown disabled). Opens with the button of
// `bits` checked, or none for any other count, which it then hands back unchanged until a
// button is clicked.
class ColorBitsDialog : public wxDialog {
 public:
  ColorBitsDialog(wxWindow* parent, std::uint32_t bits);
  // As a click on the button of `bits` (ignored for a disabled or missing one).
  void Choose(std::uint32_t bits);
  std::uint32_t Bits() const { return bits_; }
  // The bit count whose button is checked; 0 for none.
  std::uint32_t Checked() const;
  bool CanChoose(std::uint32_t bits) const;

 private:
  void Check(std::uint32_t bits);
  std::uint32_t bits_;
  wxRadioButton* buttons_[3] = {};
  wxRadioButton* none_ = nullptr;
};

// The filter sheet's question for an image of another depth ("ids_pdconvertbit"), then the
// dialog; true for Yes and OK, with the chosen bit count in `bits`.
bool AskColorBits(wxWindow* parent, std::uint32_t& bits);

// "Select Color": red, green or blue; always opens on red.
class ChannelSelectDialog : public wxDialog {
 public:
  explicit ChannelSelectDialog(wxWindow* parent);
  void Choose(Channel channel);
  Channel Chosen() const;

 private:
  wxRadioBox* choice_ = nullptr;
};

// True for OK, with the chosen channel in `channel`.
bool RunChannelSelectDialog(wxWindow* parent, Channel& channel);

}  // namespace lumavist::processing
