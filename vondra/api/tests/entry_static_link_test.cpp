// A program that links the library's code statically is not the library: loading it
// must not run the library entry against the program.
#include <gtest/gtest.h>

#include "api/library_entry.h"
#include "base/log.h"
#include "base/trace.h"

namespace vondra {
namespace {

TEST(StaticLink, NoLibraryEntryRanInThisProgram) {
  EXPECT_EQ(TraceWord(), 0u);  // the entry sets the SIMD and IPP bits
  EXPECT_TRUE(LibraryPath().empty());
  EXPECT_FALSE(ProcessLog().HasFile());
}

}  // namespace
}  // namespace vondra
