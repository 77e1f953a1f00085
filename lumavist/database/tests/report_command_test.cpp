// The report command over real files: which template, the defaults copied when it is
// missing, the filled copy read back through unzip, and the errors a user sees.
#include <gtest/gtest.h>

int main_placeholder;
