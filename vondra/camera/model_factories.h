// Binds the model table's factories: the accessories' classes and each sensor family's own
// device class.
#pragma once

namespace vondra {

// Runs once; later calls do nothing.
void EnsureModelFactories();

}  // namespace vondra
