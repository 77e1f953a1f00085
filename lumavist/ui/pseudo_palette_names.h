// The 26 built-in pseudo-colour palettes as the program names them: in the camera library's
// option order (value 1 is the first), with their text keys spelt out so that the catalog
// check sees each one.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lumavist::ui {

inline constexpr std::size_t kPseudoPalettes = 26;
inline constexpr std::array<std::string_view, kPseudoPalettes> kPseudoPaletteNames = {
    "Spot",  "Spring", "Summer", "Autumn", "Winter", "Bone",   "Jet",     "Rainbow", "Deepgreen",
    "Ocean", "Cool",   "Hsv",    "Pink",   "Hot",    "Parula", "Magma",   "Inferno", "Plasma",
    "Viridis", "Cividis", "Twilight", "Twshifted", "Turbo", "Red", "Green", "Blue"};
inline constexpr std::array<std::string_view, kPseudoPalettes> kPseudoPaletteKeys = {
    "ids_psspot",    "ids_psspring",  "ids_pssummer",   "ids_psautumn",  "ids_pswinter",  "ids_psbone",
    "ids_psjet",     "ids_psrainbow", "ids_psdeepgreen", "ids_psocean",  "ids_pscool",    "ids_pshsv",
    "ids_pspink",    "ids_pshot",     "ids_psparula",   "ids_psmagma",   "ids_psinferno", "ids_psplasma",
    "ids_psviridis", "ids_pscividis", "ids_pstwilight", "ids_pstwshifted", "ids_psturbo", "ids_psred",
    "ids_psgreen",   "ids_psblue"};

}  // namespace lumavist::ui
