// Runnable tasks for the reactor.
#pragma once

#include "core/ostrel_smartptr.h"

namespace lumavist::core {

// Virtual base: one count per object however many task bases a class combines.
class ostrel_task : public virtual ostrel_smartptr_mtbase {
 public:
  // Called on the reactor thread.
  virtual void run() = 0;
};

using ostrel_task_ptr = ostrel_smartptr<ostrel_task>;

}  // namespace lumavist::core
