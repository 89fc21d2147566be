// The program's one deterministic random generator. It starts from 0 in every run, so a project
// behaves the same each time the same draws happen in the same order.
#pragma once
#include <atomic>
#include <cstdint>

// Generator state. Atomic because the audio mixing thread draws too: every draw takes its own
// step of the one sequence. Save and restore it with load() and store().
extern std::atomic<uint32_t> RandomSeed;

// From now on, draws on the calling thread come from a sequence of its own that starts at
// `seed`, leaving RandomSeed to the other threads.
void UseOwnRandomSequence(uint32_t seed);

// Advances the seed (seed * 134775813 + 1, mod 2^32) and returns it scaled to [0, 1).
float RandomFloat();
// base + range * (2 * RandomFloat() - 1).
float RandomAround(float base, float range);
