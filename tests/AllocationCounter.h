#pragma once
// The counter of CountingNew.h alone, for a test whose program already includes CountingNew.h
// in another .cpp (it may be included only once per program). Check that the counter moves
// before trusting a zero from it: without CountingNew.h in the program it never does.
#include <atomic>

namespace testalloc {

inline std::atomic<long> allocations{0};

} // namespace testalloc
