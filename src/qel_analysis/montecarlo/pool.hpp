#pragma once
// The worker threads that fly a run's samples.
#include <cstdint>
#include <functional>
#include <memory>

namespace qel_analysis::montecarlo {

class Pool {
 public:
  // A pool flying on `threads` threads (at least 1), the calling thread among them.
  explicit Pool(int threads);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // The process's pool, made on first use and kept: as many threads as the process may run on
  // (its CPU affinity decides).
  static Pool& shared();

  int threads() const;

  // Calls `body` once for each index of 0 to count − 1, handing them out one at a time (samples
  // differ in length), and returns when all are done; the calling thread works too. Called from
  // inside a body, it works in the current pool, isolated, so that no thread sits waiting. An
  // exception from a body reaches the caller. A process may fork between loops and use its pools
  // in the child, but not while a loop is running on another thread.
  void for_each_index(std::uint64_t count, const std::function<void(std::uint64_t)>& body);

 private:
  struct Arena;
  std::unique_ptr<Arena> arena_;
};

}  // namespace qel_analysis::montecarlo
