// Several threads asking a module loaded on its first use (platform/call_table_module.h) for
// its table at the same moment, each keeping the answer it saw: the table, and the sentence
// given when there is none. Every thread must see the same answer.
#pragma once

#include <gtest/gtest.h>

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

// Threads asking the fresh module `present` at once all get `program`, the table the program's
// own module gave; threads asking `missing` (a name not there) at once all get its one
// sentence, which begins with `opening`.
template <class Module>
void ExpectOneAnswerEach(const Module& present, const void* program, const Module& missing,
                         const std::string& opening) {
  ASSERT_NE(program, nullptr) << "the program's module did not load";
  for (const FirstUseAnswer& a : AskAtOnce(present)) EXPECT_EQ(a, (FirstUseAnswer{program, ""})) << a.error;
  const std::vector<FirstUseAnswer> refused = AskAtOnce(missing);
  const FirstUseAnswer said{nullptr, missing.Error()};
  EXPECT_EQ(said.error.rfind(opening, 0), 0u) << said.error;
  for (const FirstUseAnswer& a : refused) EXPECT_EQ(a, said) << a.error;
}

}  // namespace testsupport
