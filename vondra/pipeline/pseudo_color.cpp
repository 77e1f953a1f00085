#include "pipeline/pseudo_color.h"

namespace vondra {

template <class T>
void PL_UpdatePseudo(Pipeline<T>& p) {
  // The palettes are not built yet, so pseudo colour stays off.
  p.pseudoTables.Store(std::make_shared<PseudoTables>());
}

template void PL_UpdatePseudo<std::uint8_t>(Pipeline<std::uint8_t>&);
template void PL_UpdatePseudo<std::uint16_t>(Pipeline<std::uint16_t>&);

}  // namespace vondra
