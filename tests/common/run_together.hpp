// kelvo tests: one read run on several threads that start at the same moment.
#ifndef KELVO_TESTS_COMMON_RUN_TOGETHER_HPP
#define KELVO_TESTS_COMMON_RUN_TOGETHER_HPP

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kelvo_test {

/// Calls `read` `reads_per_thread` times on each of `thread_count` threads and
/// returns every result, thread by thread. No thread starts reading before
/// all of them are running, so first reads race for whatever is made on first
/// use.
template <class Read>
std::vector<std::vector<std::string>> run_together(int thread_count, int reads_per_thread,
                                                   const Read& read) {
  std::vector<std::vector<std::string>> results(thread_count);
  std::atomic<int> waiting{thread_count};
  std::vector<std::thread> threads;
  for (std::vector<std::string>& mine : results) {
    threads.emplace_back([&read, &waiting, &mine, reads_per_thread] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int i = 0; i < reads_per_thread; ++i) mine.push_back(read());
    });
  }
  for (std::thread& t : threads) t.join();
  return results;
}

}  // namespace kelvo_test

#endif  // KELVO_TESTS_COMMON_RUN_TOGETHER_HPP
