/*
 * Hands the exception being handled to CaughtFailure under the export's name.
 */
#include "api/export_guard.h"

#include "base/worker_guard.h"

namespace vondra {

HRESULT CaughtExportFailure(const char* exportName) noexcept { return CaughtFailure(exportName); }

}  // namespace vondra
