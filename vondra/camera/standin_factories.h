// The camera objects of the stand-in device classes: binds them as the model table's
// factory of every camera family whose records have no device class of their own yet.
#pragma once

namespace vondra {

// Runs once; later calls do nothing. Families that already have a factory (the
// accessories, and any family whose own device class is bound) keep theirs.
void EnsureStandInFactories();

}  // namespace vondra
