// Several threads asking a module loaded on its first use (platform/call_table_module.h) for
// its table at the same moment, each keeping the answer it saw: the table, and the sentence
// given when there is none. Every thread must see the same answer.
#pragma once

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct FirstUseAnswer {
  const void* calls = nullptr;
  std::string error;
  friend bool operator==(const FirstUseAnswer&, const FirstUseAnswer&) = default;
};

// `module` must not have been asked before: the threads race for its first load.
template <class Module>
std::vector<FirstUseAnswer> AskAtOnce(const Module& module, int threads = 8) {
  std::vector<FirstUseAnswer> answers(static_cast<std::size_t>(threads));
  std::latch ready(threads);
  {
    std::vector<std::jthread> pool;
    for (int i = 0; i < threads; ++i) {
      pool.emplace_back([&, i] {
        ready.arrive_and_wait();
        const void* calls = module.Calls();
        answers[static_cast<std::size_t>(i)] = {calls, module.Error()};
      });
    }
  }
  return answers;
}

}  // namespace testsupport
