/*
 * Checks the thread pool's for_each_index in four tests. Every index from 0 to n-1 must run
 * exactly once on pools of one and three threads. Loops nested in the same pool or in another pool
 * must finish. An exception thrown by one index must reach the caller and leave the pool usable.
 * After a fork, the child must still be able to run loops on both a local pool and Pool::shared().
 * index_sum gives a fixed answer, 0+1+…+999 = 499500, that the parent and child can each check for
 * themselves.
 */
#include "qel_analysis/montecarlo/pool.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <vector>

namespace qel_analysis::montecarlo {
namespace {

TEST(Pool, EveryIndexOnce) {
  for (const int threads : {1, 3}) {
    Pool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    // The counters are atomic because the body runs on several threads at once; a final count of 0
    // would mean a skipped index and 2 a repeated one.
    std::vector<std::atomic<int>> seen(1000);
    pool.for_each_index(seen.size(), [&](std::uint64_t i) { ++seen[i]; });
    for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
  }
  EXPECT_GE(Pool::shared().threads(), 1);
}

TEST(Pool, NestedLoopsRunInThePool) {
  Pool pool(2);
  std::atomic<int> count = 0;
  // 8 outer times 8 inner gives 64 increments; the test only finishes if outer bodies that wait on
  // their inner loop do not starve a two-thread pool.
  pool.for_each_index(8, [&](std::uint64_t) { pool.for_each_index(8, [&](std::uint64_t) { ++count; }); });
  EXPECT_EQ(count.load(), 64);
  // Also from inside one pool into another: the inner loop works where it stands.
  Pool other(3);
  count = 0;
  // 4 times 4 gives 16; the inner loop belongs to a different pool than the thread running the
  // outer body.
  pool.for_each_index(4, [&](std::uint64_t) { other.for_each_index(4, [&](std::uint64_t) { ++count; }); });
  EXPECT_EQ(count.load(), 16);
}

TEST(Pool, ExceptionsReachTheCaller) {
  Pool pool(3);
  EXPECT_THROW(pool.for_each_index(100,
                                   [](std::uint64_t i) {
                                     if (i == 57) throw std::bad_alloc();
                                   }),
               std::bad_alloc);
  // The pool still works afterwards.
  std::atomic<int> count = 0;
  // A second loop on the same pool must count all 10 indices, so the earlier throw must not leave
  // workers stuck or indices pending.
  pool.for_each_index(10, [&](std::uint64_t) { ++count; });
  EXPECT_EQ(count.load(), 10);
}

// Sums the indices 0 to 999 on the pool.
std::uint64_t index_sum(Pool& pool) {
  std::atomic<std::uint64_t> sum = 0;
  pool.for_each_index(1000, [&](std::uint64_t i) { sum += i; });
  return sum.load();
}

TEST(Pool, WorksInAForkedChild) {
  Pool pool(3);
  ASSERT_EQ(index_sum(pool), 499500u);
  ASSERT_EQ(index_sum(Pool::shared()), 499500u);
  // The pools are used before the fork so their threads already exist when the child starts with
  // only the calling thread.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const bool ok = index_sum(pool) == 499500u && index_sum(Pool::shared()) == 499500u;
    // The child leaves with _exit so gtest's handlers and the parent's buffered output are not run
    // a second time; the exit code carries the result.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // And the parent goes on.
  EXPECT_EQ(index_sum(pool), 499500u);
}

}  // namespace
}  // namespace qel_analysis::montecarlo
