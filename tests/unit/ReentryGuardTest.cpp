#include <gtest/gtest.h>

#include <functional>

#include "editor/ReentryGuard.h"

TEST(ReentryGuard, RefusesANestedEntryAndIsFreeAgainAfterwards) {
  ReentryGuard guard;
  int runs = 0;
  std::function<void(int)> handler = [&](int depth) {
    const auto entered = guard.Enter();
    if (!entered) return;
    ++runs;
    EXPECT_TRUE(guard.Active());
    if (depth < 3) handler(depth + 1);  // as a change notification inside the handler would
  };
  handler(0);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(guard.Active());
  handler(0);
  EXPECT_EQ(runs, 2);
}

TEST(ReentryGuard, IsReleasedWhenTheHandlerThrows) {
  ReentryGuard guard;
  EXPECT_THROW(
      {
        const auto entered = guard.Enter();
        throw 1;
      },
      int);
  EXPECT_FALSE(guard.Active());
  EXPECT_TRUE(guard.Enter().has_value());
}
