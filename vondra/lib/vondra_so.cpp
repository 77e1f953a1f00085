// The shared library itself holds nothing: vondra_core is linked in whole and the
// version script keeps only the C interface visible.
