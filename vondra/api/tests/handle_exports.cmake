# Writes one VONDRA_HANDLE_EXPORT(<name>) line for every function of the public header
# whose first parameter is the camera handle, so a new export joins the tests over them
# without being named anywhere else.
file(STRINGS "${HEADER}" lines REGEX "[A-Za-z_][A-Za-z0-9_]*\\(HVondra h[,)]")
set(out "// Made at build time from vondra.h by handle_exports.cmake.\n")
foreach(line IN LISTS lines)
  if(line MATCHES "([A-Za-z_][A-Za-z0-9_]*)\\(HVondra h[,)]")
    string(APPEND out "VONDRA_HANDLE_EXPORT(${CMAKE_MATCH_1})\n")
  endif()
endforeach()
file(WRITE "${OUT}.new" "${out}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
