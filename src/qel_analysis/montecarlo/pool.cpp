#include "qel_analysis/montecarlo/pool.hpp"

#include <pthread.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace qel_analysis::montecarlo {

namespace {

// A process forked while oneTBB's workers exist gets a scheduler whose threads were not copied,
// and nothing it is given runs. So every arena is taken down with the scheduler before a fork
// and made again after it, in the parent and in the child.
//
// A fork while another thread is inside a loop of some pool is not supported: terminating an
// arena that still has work in it, and finalising a scheduler that is running tasks, leave that
// loop and the child's pool in states oneTBB does not define. Fork between runs, not during one.
std::mutex& arenas_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<tbb::task_arena*>& live_arenas() {
  static std::vector<tbb::task_arena*> arenas;
  return arenas;
}

void before_fork() {
  arenas_mutex().lock();
  for (tbb::task_arena* arena : live_arenas()) arena->terminate();
  tbb::task_scheduler_handle handle{tbb::attach{}};
  (void)tbb::finalize(handle, std::nothrow);
}

void after_fork() {
  for (tbb::task_arena* arena : live_arenas()) arena->initialize();
  arenas_mutex().unlock();
}

}  // namespace

struct Pool::Arena {
  explicit Arena(int threads) : arena(threads) {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(before_fork, after_fork, after_fork); });
    const std::lock_guard lock(arenas_mutex());
    live_arenas().push_back(&arena);
  }
  ~Arena() {
    const std::lock_guard lock(arenas_mutex());
    std::erase(live_arenas(), &arena);
  }
  tbb::task_arena arena;
};

namespace {

// Whether this thread is running a body of some pool's loop: a loop started there must not wait
// on another arena while holding one of the pool's threads.
thread_local int loop_depth = 0;

}  // namespace

Pool::Pool(int threads) : arena_(std::make_unique<Arena>(std::max(threads, 1))) {}
Pool::~Pool() = default;

Pool& Pool::shared() {
  static Pool pool(tbb::info::default_concurrency());
  return pool;
}

int Pool::threads() const { return arena_->arena.max_concurrency(); }

void Pool::for_each_index(std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
  if (count == 0) return;
  const auto loop = [&] {
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(0, count, 1),
        [&](const tbb::blocked_range<std::uint64_t>& range) {
          ++loop_depth;
          struct Leave {
            ~Leave() { --loop_depth; }
          } leave;
          for (std::uint64_t i = range.begin(); i != range.end(); ++i) body(i);
        },
        tbb::simple_partitioner{});
  };
  if (loop_depth > 0) {
    tbb::this_task_arena::isolate(loop);
  } else {
    arena_->arena.execute(loop);
  }
}

}  // namespace qel_analysis::montecarlo
