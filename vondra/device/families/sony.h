// `CSony`: the common base of the two Sony sensor families. It adds nothing; it marks
// the families whose models share the Sony register conventions.
#pragma once

#include "device/cusb.h"

namespace vondra {

class CSony : public CUsb {
 public:
  using CUsb::CUsb;
};

}  // namespace vondra
