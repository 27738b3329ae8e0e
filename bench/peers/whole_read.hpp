// kelvo benchmarks: shared pieces of the whole-read programs. Licensed under the project's licence.
//
// Every whole-read program, kelvo's and the peers', has the same shape: read
// the file into memory, start the clock, make the one call being measured,
// stop the clock, and print one line of `key=value` pairs ending in
// `seconds=S`. bench/compare.py parses that line, checks the counts against
// the generator's and takes the median of the seconds. Reading the file and
// counting the result are outside the clock; the process's peak memory, taken
// by the caller from the operating system, covers everything.
#ifndef KELVO_BENCH_WHOLE_READ_HPP
#define KELVO_BENCH_WHOLE_READ_HPP

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

namespace bench {

/// The whole file as bytes; throws std::runtime_error when it cannot be read.
inline std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(&text[0], size)) throw std::runtime_error(std::string("cannot read ") + path);
    return text;
}

/// A read-only stream buffer over bytes already in memory, so that a reader
/// taking a std::istream sees the file without a second copy of it.
class memory_buffer : public std::streambuf {
public:
    explicit memory_buffer(std::string& text) {
        char* begin = &text[0];
        setg(begin, begin, begin + text.size());
    }
};

class stopwatch {
public:
    stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

using count_list = std::initializer_list<std::pair<const char*, unsigned long long>>;

inline void report(count_list counts, double seconds) {
    for (const auto& c : counts) std::printf("%s=%llu ", c.first, c.second);
    std::printf("seconds=%.6f\n", seconds);
}

/// Runs `body(path)` for the program's one argument and turns a failure into
/// a message on standard error and exit status 1.
template <class Body>
int run(int argc, char** argv, Body body) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argc > 0 ? argv[0] : "whole-read");
        return 2;
    }
    try {
        body(argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
}

}  // namespace bench

#endif
