#include "terrax/pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using terrax::Pool;

// The default thread count follows the processors the caller may run on, not the machine's: on
// a thread held to one processor, and to two, a pool of "every core" has that many threads.
TEST(Pool, EveryCoreMeansTheProcessorsOfTheAffinityMask) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &mine)) cpus.push_back(c);
  }
  EXPECT_EQ(terrax::available_threads(), cpus.size());
  for (const std::size_t keep : {std::size_t{1}, std::size_t{2}}) {
    if (cpus.size() < keep) continue;
    std::thread([&] {
      cpu_set_t few;
      CPU_ZERO(&few);
      for (std::size_t k = 0; k < keep; ++k) CPU_SET(cpus[k], &few);
      ASSERT_EQ(sched_setaffinity(0, sizeof few, &few), 0);
      EXPECT_EQ(terrax::available_threads(), keep);
      EXPECT_EQ(Pool().threads(), keep);
    }).join();
  }
}

// Every index is visited exactly once, whatever the size, grain and number of threads.
TEST(Pool, RangesCoverEveryIndexOnce) {
  for (const unsigned threads : {1u, 3u, 8u}) {
    Pool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    for (const std::size_t n : {0u, 1u, 7u, 1000u}) {
      for (const std::size_t grain : {0u, 1u, 3u, 4096u}) {
        std::vector<std::atomic<int>> seen(n);
        pool.for_ranges(n, grain, [&](std::size_t first, std::size_t last) {
          ASSERT_LT(first, last);
          ASSERT_LE(last, n);
          for (std::size_t i = first; i < last; ++i) seen[i].fetch_add(1);
        });
        for (std::size_t i = 0; i < n; ++i) {
          EXPECT_EQ(seen[i].load(), 1) << threads << " threads, n " << n << ", grain " << grain;
        }
      }
    }
  }
}

TEST(Pool, ExceptionOfARangeReachesTheCaller) {
  Pool pool(4);
  std::atomic<int> calls = 0;
  EXPECT_THROW(pool.for_ranges(100, 1,
                               [&](std::size_t first, std::size_t) {
                                 calls.fetch_add(1);
                                 if (first == 10) throw std::runtime_error("range 10");
                               }),
               std::runtime_error);
  // The pool is still usable afterwards.
  std::atomic<std::size_t> sum = 0;
  pool.for_ranges(10, 1, [&](std::size_t first, std::size_t) { sum += first; });
  EXPECT_EQ(sum.load(), 45u);
}

// Started jobs run while the caller goes on, several at once; each wait returns when its own
// ranges are done, and the first exception of a job reaches its wait alone, once.
TEST(Pool, StartedRangesRunWhileTheCallerGoesOn) {
  for (const unsigned threads : {1u, 2u, 8u}) {
    Pool pool(threads);
    std::vector<std::atomic<int>> a(500), b(300), c(50);
    Pool::Ranges ja = pool.start_ranges(a.size(), 7, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) a[i].fetch_add(1);
    });
    Pool::Ranges jb = pool.start_ranges(b.size(), 0, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) b[i].fetch_add(1);
      if (first == 0) throw std::runtime_error("b");
    });
    {
      // Destroyed unwaited: it is waited for all the same.
      Pool::Ranges jc = pool.start_ranges(
          c.size(), 1, [&](std::size_t first, std::size_t) { c[first].fetch_add(1); });
    }
    for (const auto& seen : c) EXPECT_EQ(seen.load(), 1) << threads << " threads";
    EXPECT_THROW(jb.wait(), std::runtime_error);
    EXPECT_TRUE(jb.finished());
    EXPECT_NO_THROW(jb.wait());
    ja.wait();
    EXPECT_TRUE(ja.finished());
    for (const auto& seen : a) EXPECT_EQ(seen.load(), 1) << threads << " threads";
    // The ranges of b after its failure may be skipped, none is run twice.
    for (const auto& seen : b) EXPECT_LE(seen.load(), 1) << threads << " threads";
    EXPECT_TRUE(pool.start_ranges(0, 1, [](std::size_t, std::size_t) { FAIL(); }).finished());
  }
}

// help() runs a job's ranges on the calling thread one at a time while the workers are busy with
// another job; an exception of such a range comes out of wait(), and the ranges after it are
// skipped, each help() still taking one.
TEST(Pool, HelpRunsOneRangeOnTheCaller) {
  Pool pool(2);
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  Pool::Ranges blocker = pool.start_ranges(1, 1, [&](std::size_t, std::size_t) {
    std::unique_lock lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return held; });  // the one worker is held
  }
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> firsts;
  Pool::Ranges job = pool.start_ranges(11, 3, [&](std::size_t first, std::size_t last) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(last, std::min<std::size_t>(first + 3, 11));
    firsts.push_back(first);
    if (first == 6) throw std::runtime_error("range");
  });
  for (std::size_t k = 1; k <= 4; ++k) {
    EXPECT_FALSE(job.finished());
    EXPECT_TRUE(job.help()) << k;
    EXPECT_EQ(firsts.size(), std::min<std::size_t>(k, 3));
  }
  EXPECT_FALSE(job.help());
  EXPECT_TRUE(job.finished());
  EXPECT_EQ(firsts, (std::vector<std::size_t>{0, 3, 6}));
  {
    const std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  EXPECT_THROW(job.wait(), std::runtime_error);
  EXPECT_FALSE(job.help());
  blocker.wait();
  EXPECT_FALSE(Pool::Ranges().help());
}

// Chunks come back in the order they were made, although later ones may finish first.
TEST(Pool, OrderedStreamKeepsTheOrder) {
  for (const unsigned threads : {1u, 2u, 8u}) {
    Pool pool(threads);
    int made = 0;
    std::vector<int> done;
    pool.ordered(
        [&]() -> std::optional<int> { return made < 200 ? std::optional(made++) : std::nullopt; },
        [](int& chunk) {
          if (chunk % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          chunk = chunk * 2;
        },
        [&](int& chunk) { done.push_back(chunk); }, 5);
    ASSERT_EQ(done.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], 2 * i);
  }
}

// A failed chunk is handed back after every chunk before it; nothing after it is done.
TEST(Pool, OrderedStreamStopsAtAFailedChunkInOrder) {
  Pool pool(4);
  int made = 0;
  std::vector<int> done;
  EXPECT_THROW(
      pool.ordered(
          [&]() -> std::optional<int> { return made < 100 ? std::optional(made++) : std::nullopt; },
          [](int& chunk) {
            if (chunk == 30) throw std::runtime_error("chunk 30");
          },
          [&](int& chunk) { done.push_back(chunk); }),
      std::runtime_error);
  ASSERT_EQ(done.size(), 30u);
  EXPECT_EQ(done.back(), 29);
}

// While the chunk whose turn it is is still with a worker, the calling thread works on the chunks
// that wait: here the only worker cannot go on before the caller has worked on one.
TEST(Pool, OrderedStreamCallerWorksWhileItWaits) {
  Pool pool(2);
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable changed;
  bool helped = false, waited = false;
  int made = 0;
  std::vector<int> done;
  pool.ordered(
      [&]() -> std::optional<int> { return made < 20 ? std::optional(made++) : std::nullopt; },
      [&](int& chunk) {
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() == caller) {
          helped = true;
          changed.notify_all();
        } else if (!waited) {
          changed.wait_for(lock, std::chrono::seconds(10), [&] { return helped; });
          waited = true;
        }
        chunk = chunk * 3;
      },
      [&](int& chunk) { done.push_back(chunk); }, 4);
  EXPECT_TRUE(helped);
  ASSERT_EQ(done.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], 3 * i);
}

// The workers block every signal, so that a process-directed signal goes to the program's own
// thread; the caller's mask is left as it was.
TEST(Pool, WorkersBlockEverySignal) {
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  Pool pool(4);
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));

  std::mutex mutex;
  std::vector<bool> blocked;
  const std::thread::id caller = std::this_thread::get_id();
  pool.for_ranges(64, 1, [&](std::size_t, std::size_t) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // time for the workers to join
    if (std::this_thread::get_id() == caller) return;
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    const bool all = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                     sigismember(&mask, SIGWINCH) == 1 && sigismember(&mask, SIGUSR1) == 1;
    const std::lock_guard lock(mutex);
    blocked.push_back(all);
  });
  ASSERT_FALSE(blocked.empty());
  for (const bool all : blocked) EXPECT_TRUE(all);
}

}  // namespace
