// The hot-plug notification that a host hands to a back end's enable call: the host's
// callback and its context wrapped into one callable (empty when no callback was given).
#pragma once

#include <functional>

namespace vondra {

using HotPlugCallable = std::function<void()>;

}  // namespace vondra
