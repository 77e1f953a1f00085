// The VONDRA_SIMULATE variable lives with the settings the library reads (config/), so the
// transports below the simulated devices can read it too.
#pragma once

#include "config/simulate_setting.h"
