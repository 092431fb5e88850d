// Worker threads started once and shared by many calls.
//
// A Pool of n threads starts n - 1 workers when it is made and joins them when it is destroyed;
// the thread that runs a job takes part as the n-th. A pool of one thread starts nothing and runs
// every job on the calling thread. Each worker blocks every signal for its whole life (the mask is
// set before the thread starts, so no signal can reach it even for a moment): a program's signal
// handlers keep running on its own threads, as a single-threaded program expects.
//
// Three ways of sharing work, each rethrowing in the calling thread the exception that a piece of
// the work threw, once all of it is done (for start_ranges, in the wait of its job):
//   for_ranges  an index range cut into pieces, in no particular order (the array calls of
//               terrax/projection.hpp run on it);
//   start_ranges  the same as for_ranges without waiting: the job runs while the caller does
//               other work, and its Ranges handle waits for it (taking part in what is left) or
//               runs one of its ranges on the caller (help);
//   ordered     a stream of chunks: made one by one on the calling thread, transformed on the
//               workers, handed back on the calling thread in the order they were made (read,
//               convert and format in parallel, write in order). While the chunk whose turn it is
//               is not ready, the calling thread transforms chunks too.
// Several threads may give jobs to one pool at once; their pieces share the workers. for_ranges
// may be called from inside a piece of work (the thread that calls it takes part in its own job);
// ordered must not be, for its caller waits for its chunks in order. Giving work wakes one
// sleeping worker at most; the workers wake each other as they find more.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "terrax/export.hpp"

namespace terrax {

// The processors this process may run on: those of its affinity mask (taskset, a container's
// cpuset), else std::thread::hardware_concurrency(); at least 1. The default thread count of
// every call that takes 0 for "every core".
TERRAX_API unsigned available_threads() noexcept;

class TERRAX_API Pool {
 public:
  // `threads` taking part in each job, the caller's included; 0 takes available_threads().
  // Throws std::system_error when a thread cannot be started.
  explicit Pool(unsigned threads = 0);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  unsigned threads() const noexcept;

  // A job of start_ranges. wait() takes part in the ranges not yet begun, returns once every
  // range has returned, and rethrows the first exception of a range (once). Destroying a job
  // that has not been waited for waits for it, without rethrowing.
  class TERRAX_API Ranges {
   public:
    Ranges() = default;
    Ranges(Ranges&&) noexcept = default;
    Ranges& operator=(Ranges&& other) noexcept;
    ~Ranges();
    void wait();
    // Whether every range has returned (true for a job that was waited for or never started).
    bool finished() const noexcept;
    // Runs one range not yet begun on the calling thread, if one is left; returns whether it did.
    // An exception of the range is kept for wait(), as a worker's is. A thread that waits for
    // one job can so take part in it and then in others, a range at a time.
    bool help() noexcept;

   private:
    friend class Pool;
    struct Job;
    explicit Ranges(std::shared_ptr<Job> job) noexcept : job_(std::move(job)) {}
    std::shared_ptr<Job> job_;
  };

  // Calls body(first, last) for consecutive ranges [first, last) that together cover [0, n), each
  // at most `grain` long (0 for an even share per thread), several at once. If a call throws, the
  // ranges not yet begun are skipped and the first exception is rethrown once every running call
  // has returned.
  void for_ranges(std::size_t n, std::size_t grain,
                  const std::function<void(std::size_t first, std::size_t last)>& body);

  // The ranges of for_ranges, begun on the workers; the caller's thread takes part only in
  // Ranges::wait. The pool keeps `body` until the job has finished; what it refers to must live
  // as long. Jobs started one after the other are begun in that order.
  Ranges start_ranges(std::size_t n, std::size_t grain,
                      std::function<void(std::size_t first, std::size_t last)> body);

  // The ordered stream. `next()` returns std::optional<Chunk>: the next chunk, or nothing at the
  // end; `work(Chunk&)` transforms a chunk on a worker; `done(Chunk&)` receives the chunks on the
  // calling thread in the order `next` made them. At most `window` chunks are between next and
  // done at once (0 for twice the number of threads), which bounds the memory. An exception from
  // `work` reaches the caller when its chunk's turn for `done` comes, so that every chunk before
  // it has been done; one from `next` or `done` stops the stream at once. Either way the chunks
  // still being worked on are waited for before the exception leaves.
  template <class Next, class Work, class Done>
  void ordered(Next&& next, Work&& work, Done&& done, std::size_t window = 0);

 private:
  // Runs task on a worker, or at once on the calling thread in a pool of one thread. The task
  // must not throw (ordered's tasks keep their exceptions in their futures).
  void post(std::function<void()> task);
  // Runs one task that waits for a worker on the calling thread; false when none waits.
  bool runwaiting();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

template <class Next, class Work, class Done>
void Pool::ordered(Next&& next, Work&& work, Done&& done, std::size_t window) {
  using Made = std::invoke_result_t<Next&>;
  using Chunk = typename Made::value_type;
  static_assert(std::is_same_v<Made, std::optional<Chunk>>, "next() returns std::optional<Chunk>");
  if (window == 0) window = 2 * std::size_t{threads()};

  std::deque<std::future<Chunk>> flight;
  // On every way out, the chunks still with the workers are waited for: they use `work`.
  struct Drain {
    std::deque<std::future<Chunk>>& flight;
    ~Drain() {
      for (std::future<Chunk>& f : flight) {
        if (f.valid()) f.wait();
      }
    }
  } drain{flight};

  auto handback = [&] {
    while (flight.front().wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           runwaiting()) {
    }
    Chunk chunk = flight.front().get();
    flight.pop_front();
    done(chunk);
  };
  for (;;) {
    std::optional<Chunk> made = next();
    if (!made) break;
    auto task = std::make_shared<std::packaged_task<Chunk()>>(
        [&work, chunk = std::move(*made)]() mutable -> Chunk {
          work(chunk);
          return std::move(chunk);
        });
    flight.push_back(task->get_future());
    post([task] { (*task)(); });
    while (flight.size() >= window) handback();
  }
  while (!flight.empty()) handback();
}

}  // namespace terrax
