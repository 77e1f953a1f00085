// The bounds every test's waits keep: a wait past its limit ends the program with its name,
// and an outside program that does not end is killed at its limit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testsupport/hang_watch.h"
#include "testsupport/program_output.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

TEST(HangWatchDeathTest, AWaitFarPastItsLimitEndsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HangWatch watch("Planted.Hang", 1s);
        const HangWatch::Wait outer("the dialog of Open Image", 1s);
        const HangWatch::Wait inner("the wait at here.cpp:12", 1s);
        HangWatch::Note("step 2 of 3");
        std::this_thread::sleep_for(600s);
      },
      ::testing::ExitedWithCode(1),
      "Planted.Hang: hung.*In the wait at here.cpp:12.*within the dialog of Open Image.*at: step 2 of 3");
}

TEST(HangWatchTest, WaitsThatEndWithinTheirLimitsAreLeftAlone) {
  HangWatch watch("Quick.Waits", 1s);
  for (int i = 0; i < 3; ++i) {
    const HangWatch::Wait wait("a short wait", 1s);
    std::this_thread::sleep_for(300ms);
  }
  SUCCEED();
}

TEST(ProgramOutputTest, AProgramThatDoesNotEndIsKilledAtItsLimit) {
  const ProgramOutput run = RunForOutput({"sleep", "infinity"}, ErrorOutput::Discard, 1s);
  EXPECT_EQ(run.status, -1);
}

TEST(ProgramOutputTest, AProgramThatReadsItsInputFindsItEmpty) {
  const ProgramOutput run = RunForOutput({"cat"}, ErrorOutput::Discard, 60s);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.text, "");
}

TEST(ProgramOutputTest, WhatAProgramWritesIsKept) {
  const ProgramOutput run = RunForOutput({"printf", "a\\tb\\n"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.text, "a\tb\n");
}

}  // namespace
}  // namespace testsupport
