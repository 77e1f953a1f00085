// The camera interface header on its own, first and only, in a unit whose only include
// path is the public header folder: a C++ host needs nothing else to use it.
#include "vondra/icam.h"

// What the unit saw of the header's types, for the test to check.
int VondraIcamAloneRecordSize() { return static_cast<int>(sizeof(DeviceEntry)); }
bool VondraIcamAloneDistinctIds() { return !(vondra::IID_ICam == vondra::IID_IUnknown); }
