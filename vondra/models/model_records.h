// The built-in records of the model table: the four USB accessories, then the camera
// records, one per model and connection (a USB 3.0 model seen on a USB 2.0 link has its
// own record and product id). The process's table that holds them (`ModelTable()`,
// declared with the table) is made here too, so the table itself knows no records.
#pragma once

namespace vondra {

class CameraModelTable;

// Registers every built-in record in the fixed order: LED light source, firmware
// updater, focus adapter, filter wheel (records 0 to 3), then the cameras (4 to 45).
void RegisterBuiltinModels(CameraModelTable& table);

}  // namespace vondra
