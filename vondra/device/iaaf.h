// The focus adapter's one operation, reached by casting the camera's device object.
#pragma once

#include "platform/wintypes.h"

namespace vondra {

class IAaf {
 public:
  virtual ~IAaf() = default;
  // (action, value, result place) as the caller gave them.
  virtual HRESULT Run(int action, int value, int* result) = 0;
};

}  // namespace vondra
