#include "terrax/pool.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>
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
    std::size_t wakes = 0;
    {
      const std::lock_guard lock(mutex);
      stopping = true;
      wakes = std::exchange(sleeping, 0);
    }
    if (wakes > 0) wake.release(static_cast<std::ptrdiff_t>(wakes));
    for (std::thread& t : workers) t.join();
    workers.clear();
  }

  // A worker: runs queued tasks; with none it sleeps until it is given a wake-up. The wake-ups
  // are a semaphore's: giving one never waits, as a condition variable's signal may while the
  // waiters it woke before have not yet run.
  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (queue.empty()) {
        if (stopping) return;  // nothing left to run
        ++sleeping;
        lock.unlock();
        wake.acquire();
        lock.lock();
        continue;
      }
      std::function<void()> task = std::move(queue.front());
      queue.pop_front();
      // More work waits and a worker sleeps: this worker wakes it, so that the thread that gave
      // the work wakes one worker at most.
      const bool more = !queue.empty() && sleeping > 0;
      if (more) --sleeping;
      lock.unlock();
      if (more) wake.release();
      task();
      lock.lock();
    }
  }

  // Queues `count` copies of task and wakes one sleeping worker, which wakes the next.
  void post(std::function<void()> task, std::size_t count = 1) {
    if (count == 0) return;
    if (workers.empty()) {
      task();
      return;
    }
    bool wakeone = false;
    {
      const std::lock_guard lock(mutex);
      for (std::size_t k = 1; k < count; ++k) queue.push_back(task);
      queue.push_back(std::move(task));
      if (sleeping > 0) {
        --sleeping;
        wakeone = true;
      }
    }
    if (wakeone) wake.release();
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
  std::counting_semaphore<> wake{0};
  std::deque<std::function<void()>> queue;
  std::size_t sleeping = 0;  // workers waiting for a wake-up not yet given
  bool stopping = false;
};

namespace {

unsigned threadcount(unsigned asked) noexcept { return asked != 0 ? asked : available_threads(); }

}  // namespace

unsigned available_threads() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : hardware;
}

// The state of one ranges job, shared with the helpers that take part in it. A helper that
// starts after the last range has been taken finds nothing to do and touches nothing else.
struct Pool::Ranges::Job {
  std::size_t n = 0;
  std::size_t grain = 1;
  std::size_t ranges = 0;
  std::function<void(std::size_t, std::size_t)> kept;  // the body of a started job
  const std::function<void(std::size_t, std::size_t)>* body = nullptr;
  std::atomic<std::size_t> nextrange{0};
  std::atomic<bool> failed{false};
  std::atomic<std::size_t> completed{0};  // ranges done or skipped
  std::mutex mutex;
  std::exception_ptr error;  // the first exception, under mutex

  // Takes one range, if one is left; false when none was.
  bool takeone() noexcept {
    const std::size_t r = nextrange.fetch_add(1, std::memory_order_relaxed);
    if (r >= ranges) return false;
    if (!failed.load(std::memory_order_relaxed)) {
      const std::size_t first = r * grain;
      try {
        (*body)(first, std::min(n, first + grain));
      } catch (...) {
        failed.store(true, std::memory_order_relaxed);
        const std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
      }
    }
    // The last range wakes the waiting thread; the job outlives the call, for every helper
    // holds it.
    if (completed.fetch_add(1, std::memory_order_acq_rel) + 1 == ranges) completed.notify_all();
    return true;
  }

  // Takes ranges until none is left; returns when this thread has no more to take.
  void take() noexcept {
    while (takeone()) {
    }
  }

  bool done() const noexcept { return completed.load(std::memory_order_acquire) == ranges; }

  // Takes part in what is left, then waits for the ranges that others are running.
  std::exception_ptr join() noexcept {
    take();
    for (std::size_t c = completed.load(std::memory_order_acquire); c != ranges;
         c = completed.load(std::memory_order_acquire)) {
      completed.wait(c, std::memory_order_acquire);
    }
    const std::lock_guard lock(mutex);
    return std::exchange(error, nullptr);
  }
};

Pool::Ranges& Pool::Ranges::operator=(Ranges&& other) noexcept {
  if (this != &other) {
    if (job_) job_->join();
    job_ = std::move(other.job_);
  }
  return *this;
}

Pool::Ranges::~Ranges() {
  if (job_) job_->join();
}

void Pool::Ranges::wait() {
  if (!job_) return;
  const std::shared_ptr<Job> job = std::move(job_);
  if (const std::exception_ptr error = job->join()) std::rethrow_exception(error);
}

bool Pool::Ranges::finished() const noexcept { return !job_ || job_->done(); }

bool Pool::Ranges::help() noexcept { return job_ && job_->takeone(); }

Pool::Pool(unsigned threads) : impl_(std::make_unique<Impl>(threadcount(threads))) {}

Pool::~Pool() = default;

unsigned Pool::threads() const noexcept { return impl_->threads; }

void Pool::post(std::function<void()> task) { impl_->post(std::move(task)); }

bool Pool::runwaiting() { return impl_->runwaiting(); }

namespace {

// The length of the ranges of a job of n: `grain`, or an even share per thread for 0.
std::size_t rangelength(std::size_t n, std::size_t grain, unsigned threads) noexcept {
  return grain != 0 ? grain : (n + threads - 1) / threads;
}

}  // namespace

void Pool::for_ranges(std::size_t n, std::size_t grain,
                      const std::function<void(std::size_t, std::size_t)>& body) {
  if (n == 0) return;
  grain = rangelength(n, grain, impl_->threads);
  if (impl_->workers.empty() || grain >= n) {
    body(0, n);
    return;
  }
  auto job = std::make_shared<Ranges::Job>();
  job->n = n;
  job->grain = grain;
  job->ranges = (n + grain - 1) / grain;
  job->body = &body;
  const std::size_t helpers = std::min<std::size_t>(impl_->workers.size(), job->ranges - 1);
  impl_->post([job] { job->take(); }, helpers);
  if (const std::exception_ptr error = job->join()) std::rethrow_exception(error);
}

Pool::Ranges Pool::start_ranges(std::size_t n, std::size_t grain,
                                std::function<void(std::size_t, std::size_t)> body) {
  if (n == 0) return Ranges();
  auto job = std::make_shared<Ranges::Job>();
  job->n = n;
  job->grain = rangelength(n, grain, impl_->threads);
  job->ranges = (n + job->grain - 1) / job->grain;
  job->kept = std::move(body);
  job->body = &job->kept;
  const std::size_t helpers = std::min<std::size_t>(impl_->workers.size(), job->ranges);
  impl_->post([job] { job->take(); }, helpers);
  return Ranges(std::move(job));
}

}  // namespace terrax
