// Objects destroyed and made again in place, for tests that close a program and start it
// again inside the test program: what a second start finds in memory is what a new start
// has, while references to the objects' places (a fixture's members) stay good.
#pragma once

#include <memory>

namespace testsupport {

// In the order given: an object made from a later one goes first.
template <class... T>
void MakeAnew(T&... objects) {
  (..., (std::destroy_at(&objects), std::construct_at(&objects)));
}

}  // namespace testsupport
