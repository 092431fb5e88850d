#include "terrax/pool.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace terrax {

struct Pool::Impl {
  explicit Impl(unsigned count) : threads(count) {
    if (count <= 1) return;
    // The workers inherit the mask of the thread that starts them: every signal is blocked from
    // their first instruction on, and the caller's own mask is put back afterwards.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
      workers.reserve(count - 1);
      for (unsigned k = 1; k < count; ++k) workers.emplace_back([this] { serve(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      stop();
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~Impl() { stop(); }

  void stop() noexcept {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
  }

  void serve() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) return;  // stopping, and nothing left to run
        task = std::move(queue.front());
        queue.pop_front();
      }
      task();
    }
  }

  void post(std::function<void()> task) {
    if (workers.empty()) {
      task();
      return;
    }
    {
      const std::lock_guard lock(mutex);
      queue.push_back(std::move(task));
    }
    wake.notify_one();
  }

  bool runwaiting() {
    std::function<void()> task;
    {
      const std::lock_guard lock(mutex);
      if (queue.empty()) return false;
      task = std::move(queue.front());
      queue.pop_front();
    }
    task();
    return true;
  }

  unsigned threads;
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  bool stopping = false;
};

namespace {

unsigned threadcount(unsigned asked) noexcept {
  if (asked != 0) return asked;
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : hardware;
}

// The state of one for_ranges job, shared with the helpers that take part in it. A helper that
// starts after the last range has been taken finds nothing to do and touches nothing else.
struct RangeJob {
  std::size_t n = 0;
  std::size_t grain = 1;
  std::size_t ranges = 0;
  const std::function<void(std::size_t, std::size_t)>* body = nullptr;
  std::atomic<std::size_t> nextrange{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t completed = 0;  // ranges done or skipped, under mutex
  std::exception_ptr error;   // the first exception, under mutex

  // Takes ranges until none is left; returns when this thread has no more to take.
  void take() noexcept {
    for (;;) {
      const std::size_t r = nextrange.fetch_add(1, std::memory_order_relaxed);
      if (r >= ranges) return;
      std::exception_ptr thrown;
      if (!failed.load(std::memory_order_relaxed)) {
        const std::size_t first = r * grain;
        try {
          (*body)(first, std::min(n, first + grain));
        } catch (...) {
          thrown = std::current_exception();
          failed.store(true, std::memory_order_relaxed);
        }
      }
      const std::lock_guard lock(mutex);
      if (thrown && !error) error = thrown;
      if (++completed == ranges) finished.notify_all();
    }
  }
};

}  // namespace

Pool::Pool(unsigned threads) : impl_(std::make_unique<Impl>(threadcount(threads))) {}

Pool::~Pool() = default;

unsigned Pool::threads() const noexcept { return impl_->threads; }

void Pool::post(std::function<void()> task) { impl_->post(std::move(task)); }

bool Pool::runwaiting() { return impl_->runwaiting(); }

void Pool::for_ranges(std::size_t n, std::size_t grain,
                      const std::function<void(std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  const std::size_t share = (n + impl_->threads - 1) / impl_->threads;
  if (grain == 0) grain = share;
  if (impl_->workers.empty() || grain >= n) {
    body(0, n);
    return;
  }
  auto job = std::make_shared<RangeJob>();
  job->n = n;
  job->grain = grain;
  job->ranges = (n + grain - 1) / grain;
  job->body = &body;
  const std::size_t helpers = std::min<std::size_t>(impl_->workers.size(), job->ranges - 1);
  for (std::size_t k = 0; k < helpers; ++k) impl_->post([job] { job->take(); });
  job->take();
  std::unique_lock lock(job->mutex);
  job->finished.wait(lock, [&] { return job->completed == job->ranges; });
  if (job->error) std::rethrow_exception(job->error);
}

}  // namespace terrax
