#include "math/random.h"

constinit std::atomic<uint32_t> RandomSeed{0};

namespace {
// The sequence the calling thread draws from: the shared one unless the thread chose its own.
thread_local std::atomic<uint32_t>* ThreadSeed = &RandomSeed;
thread_local std::atomic<uint32_t> OwnSeed{0};
}  // namespace

void UseOwnRandomSequence(uint32_t seed) {
  OwnSeed.store(seed, std::memory_order_relaxed);
  ThreadSeed = &OwnSeed;
}

float RandomFloat() {
  std::atomic<uint32_t>& sequence = *ThreadSeed;
  uint32_t seed = sequence.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = seed * 134775813u + 1u;
  } while (!sequence.compare_exchange_weak(seed, next, std::memory_order_relaxed));
  // Exact in double; the rounding to float would give 1.0 for the top 128 seeds, so those are
  // held just below 1 to keep the result inside [0, 1).
  float value = static_cast<float>(static_cast<double>(next) * 2.3283064365386963e-10);
  return value < 1.0f ? value : 0x1.fffffep-1f;
}

float RandomAround(float base, float range) { return base + range * (2.0f * RandomFloat() - 1.0f); }
