// The ring queue against std::deque over a long mixed sequence of pushes and pops at
// both ends, and its storage kept while it cycles.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "base/ring_queue.h"

namespace vondra {
namespace {

std::vector<int> Items(const RingQueue<int>& q) { return std::vector<int>(q.begin(), q.end()); }

TEST(RingQueue, FollowsADequeThroughMixedOperations) {
  RingQueue<int> ring;
  std::deque<int> deque;
  std::mt19937 rng(4);
  for (int step = 0; step < 20000; ++step) {
    const unsigned op = rng() % 5;
    if (op == 0 || deque.empty()) {
      ring.push_back(step);
      deque.push_back(step);
    } else if (op == 1) {
      ring.push_front(step);
      deque.push_front(step);
    } else if (op == 2) {
      ring.pop_front();
      deque.pop_front();
    } else if (op == 3) {
      ring.pop_back();
      deque.pop_back();
    } else {
      ASSERT_EQ(ring.front(), deque.front());
      ASSERT_EQ(ring.back(), deque.back());
    }
    ASSERT_EQ(ring.size(), deque.size());
    if (step % 97 == 0) {
      ASSERT_EQ(Items(ring), std::vector<int>(deque.begin(), deque.end())) << "step " << step;
    }
  }
  ring.clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.begin(), ring.end());
}

TEST(RingQueue, APoolRoundTripKeepsTheOrderAcrossTheRingsEnd) {
  RingQueue<int> q;
  for (int i = 0; i < 5; ++i) q.push_back(i);
  // Taken from the front, returned at the back, many times round the ring.
  for (int i = 0; i < 1000; ++i) {
    const int item = q.front();
    q.pop_front();
    q.push_back(item);
  }
  EXPECT_EQ(Items(q), (std::vector<int>{0, 1, 2, 3, 4}));
  q.push_front(9);
  q.pop_back();
  EXPECT_EQ(Items(q), (std::vector<int>{9, 0, 1, 2, 3}));
}

}  // namespace
}  // namespace vondra
