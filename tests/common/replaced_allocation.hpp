// kelvo tests: global allocation functions that count the allocations made
// and the bytes they asked for, and can be told to fail.
//
// This header replaces operator new and delete for the whole test program, so
// exactly one source file of a program includes it. ThreadSanitizer's runtime
// defines these functions itself; a build under it leaves such programs out.
#ifndef KELVO_TESTS_COMMON_REPLACED_ALLOCATION_HPP
#define KELVO_TESTS_COMMON_REPLACED_ALLOCATION_HPP

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

namespace kelvo_test {

/// Allocations made so far by operator new, successful or not.
inline std::atomic<long> allocations_made{0};
/// Bytes asked for so far by the allocations that succeeded.
inline std::atomic<long long> bytes_allocated{0};
/// Allocations left before one fails; negative: none fails.
inline std::atomic<long> allocations_until_failure{-1};

inline void* allocate_or_fail(std::size_t size) {
  allocations_made.fetch_add(1, std::memory_order_relaxed);
  if (allocations_until_failure.load(std::memory_order_relaxed) >= 0 &&
      allocations_until_failure.fetch_sub(1, std::memory_order_relaxed) == 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) {
    bytes_allocated.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return p;
  }
  throw std::bad_alloc();
}

/// Calls `operation` with allocation n failing, for n = 0, 1, ... until it
/// returns, and `after_failure(n)` after each std::bad_alloc it lets out.
/// Returns the number of failures. Any other exception ends the loop and
/// passes to the caller with failures switched off again.
template <class Operation, class After_failure>
int fail_each_allocation(Operation operation, After_failure after_failure) {
  for (int n = 0;; ++n) {
    allocations_until_failure = n;
    try {
      operation();
      allocations_until_failure = -1;
      return n;
    } catch (const std::bad_alloc&) {
      allocations_until_failure = -1;
      after_failure(n);
    } catch (...) {
      allocations_until_failure = -1;
      throw;
    }
  }
}

/// What `attempt()` returns once it completes, after calling it with
/// allocation n failing for n = 0, 1, ... first; `failures` is set to the
/// number of calls that let std::bad_alloc out.
template <class Attempt>
auto result_after_every_failure(Attempt attempt, int& failures) -> decltype(attempt()) {
  std::optional<decltype(attempt())> result;
  failures = fail_each_allocation(
      [&] {
        auto made = attempt();
        allocations_until_failure = -1;
        result.emplace(std::move(made));
      },
      [](int) {});
  return std::move(*result);
}

}  // namespace kelvo_test

// GCC's optimiser sees these deletes free what the replaced new returned and
// takes it for a mismatch; they are a matching pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) { return kelvo_test::allocate_or_fail(size); }
void* operator new[](std::size_t size) { return kelvo_test::allocate_or_fail(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The forms that return null instead of throwing, replaced too so that every
// block these deletes free came from the same malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return kelvo_test::allocate_or_fail(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // KELVO_TESTS_COMMON_REPLACED_ALLOCATION_HPP
