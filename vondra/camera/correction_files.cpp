// Export and import of the flat-field, dark-field and fixed-pattern correction files: the
// camera object passes the current frame size to the active pipeline.
#include "base/log.h"
#include "camera/base_impl.h"
#include "control/pl_base.h"
#include "pipeline/corrections.h"

namespace vondra {
namespace {

enum class FileOp { FfcExport, FfcImport, DfcExport, DfcImport, FpncExport, FpncImport };

// Common path of the six public methods: WithPipeline hands the active pipeline to the generic
// lambda, so each PL_ function has to accept every pipeline type that can arrive there.
HRESULT RunFileOp(PlBase* control, FileOp op, const vondra_char16* path) {
  if (control == nullptr) return E_UNEXPECTED;
  // Read anew on each call, so a file is written or matched with the frame size in force at that
  // moment.
  const std::pair<std::int32_t, std::int32_t> size = control->GetFrameSize();
  const std::int32_t w = size.first, h = size.second;
  const auto* p16 = reinterpret_cast<const char16_t*>(path);
  return control->WithPipeline([&](auto& p) -> HRESULT {
    // There is no default case, so compilers that check enum switches can warn when a new FileOp
    // is not handled.
    switch (op) {
      case FileOp::FfcExport:
        return PL_FfcExport(p, p16, w, h);
      case FileOp::FfcImport:
        return PL_FfcImport(p, p16, w, h);
      case FileOp::DfcExport:
        return PL_DfcExport(p, p16, w, h);
      case FileOp::DfcImport:
        return PL_DfcImport(p, p16, w, h);
      case FileOp::FpncExport:
        return PL_FpncExport(p, p16, w, h);
      case FileOp::FpncImport:
        return PL_FpncImport(p, p16, w, h);
    }
    // Reached only by a value outside the enumerators.
    return E_UNEXPECTED;
  });
}

void LogImport(const char* name, const vondra_char16* path) {
  VONDRA_LOG_DEBUG("%s: %ls", name, path != nullptr ? path : u"");
}

}  // namespace

// A null control_ needs no test here, since RunFileOp answers it with E_UNEXPECTED.
HRESULT BaseImpl::FfcExport(const vondra_char16* path) { return RunFileOp(control_, FileOp::FfcExport, path); }
HRESULT BaseImpl::DfcExport(const vondra_char16* path) { return RunFileOp(control_, FileOp::DfcExport, path); }
HRESULT BaseImpl::FpncExport(const vondra_char16* path) { return RunFileOp(control_, FileOp::FpncExport, path); }

// Imports log the path before running, so the attempt shows in the debug log even when the import
// fails.
HRESULT BaseImpl::FfcImport(const vondra_char16* path) {
  LogImport("FfcImport", path);
  return RunFileOp(control_, FileOp::FfcImport, path);
}
HRESULT BaseImpl::DfcImport(const vondra_char16* path) {
  LogImport("DfcImport", path);
  return RunFileOp(control_, FileOp::DfcImport, path);
}
HRESULT BaseImpl::FpncImport(const vondra_char16* path) {
  LogImport("FpncImport", path);
  return RunFileOp(control_, FileOp::FpncImport, path);
}

}  // namespace vondra
