// The small choice dialogs: the Color Bits of Color Quantize (24, 8 or 1 bit) and the colour
// channel of Filter Color and Extract Color.
#pragma once

#include <cstdint>

#include <wx/dialog.h>

#include "processing/image_kernels.h"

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
