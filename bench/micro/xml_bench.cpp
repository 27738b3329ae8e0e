// kelvo: microbenchmarks of the in-place XML parser and the XML reader.
//
// The input is a generated GraphML text of the "flat" kind: a graphml root
// with namespace attributes, four keys with defaults, one directed graph of
// nodes with two data children and about three edges per node with one or two
// data children, one element per line, indented. It is made in memory from a
// fixed seed at 1, 10 and 100 MB. A second input, "prose", is a flat list of
// elements with an attribute and a text of about 400 bytes each: words
// between single spaces and a line feed here and there, the long runs that
// the parser scans in blocks.
//
//   parse/<flags>/<MB>     xml_document::parse under each flag set the reader
//                          uses; the buffer is restored by a plain copy each
//                          round, which restore/<MB> times on its own
//   parse_prose/<flags>/<MB>  the same on the prose input, without and with
//                          collapsing
//   read_xml/<MB>          read_xml_internal with option 6 from an in-memory
//                          stream buffer: read, parse, tree
//   read_xml_file/<MB>     the same from a file written once to the temporary
//                          folder, as a whole read of a file would go
//
// The reader's cases also report, through a counting operator new, the bytes
// of tree per input byte and the peak of heap bytes per input byte.
#include <benchmark/benchmark.h>

#include <malloc.h>  // malloc_usable_size

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "kelvo/property_tree/detail/inplace_xml.hpp"
#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

// Heap accounting for the memory figures, switched on only for one untimed
// pass so that the timed rounds pay nothing for it. The benchmark runs on one
// thread; the atomics only keep the counters well-defined.
namespace heap {
std::atomic<bool> counting{false};
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void note_allocated(void* p) {
  long long now = live += static_cast<long long>(malloc_usable_size(p));
  if (now > peak) peak = now;
}
}  // namespace heap

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (heap::counting) heap::note_allocated(p);
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (!p) return;
  if (heap::counting) heap::live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace ix = kelvo::property_tree::detail::inplace_xml;
using kelvo::property_tree::ptree;

// A small fixed-seed generator, so every run parses the same text.
struct lcg {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  }
};

std::string make_flat_graphml(std::size_t target_bytes) {
  std::string text;
  text.reserve(target_bytes + 4096);
  text +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
      "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n"
      "  <key id=\"d0\" for=\"node\" attr.name=\"label\" attr.type=\"string\">\n"
      "    <default>none</default>\n  </key>\n"
      "  <key id=\"d1\" for=\"node\" attr.name=\"size\" attr.type=\"double\">\n"
      "    <default>1.0</default>\n  </key>\n"
      "  <key id=\"d2\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\">\n"
      "    <default>1.0</default>\n  </key>\n"
      "  <key id=\"d3\" for=\"edge\" attr.name=\"label\" attr.type=\"string\">\n"
      "    <default></default>\n  </key>\n"
      "  <graph id=\"G\" edgedefault=\"directed\">\n";
  // Node count from a first estimate of about 420 bytes per node with its edges.
  std::size_t nodes = target_bytes / 420 + 1;
  lcg random;
  std::size_t edge = 0;
  for (std::size_t n = 0; n < nodes && text.size() < target_bytes; ++n) {
    std::string id = std::to_string(n);
    text += "    <node id=\"n" + id + "\">\n";
    text += "      <data key=\"d0\">node " + id + "</data>\n";
    text += "      <data key=\"d1\">" + std::to_string(random.next() % 1000) + "." +
            std::to_string(random.next() % 100) + "</data>\n";
    text += "    </node>\n";
    unsigned edges = 2 + random.next() % 3;  // 2 to 4, three on average
    for (unsigned e = 0; e < edges; ++e, ++edge) {
      text += "    <edge id=\"e" + std::to_string(edge) + "\" source=\"n" + id +
              "\" target=\"n" + std::to_string(random.next() % nodes) + "\">\n";
      text += "      <data key=\"d2\">" + std::to_string(random.next() % 100) + ".5</data>\n";
      if (random.next() % 2) text += "      <data key=\"d3\">e" + std::to_string(edge) + "</data>\n";
      text += "    </edge>\n";
    }
  }
  text += "  </graph>\n</graphml>\n";
  return text;
}

const std::string& flat_text(std::size_t megabytes) {
  static std::map<std::size_t, std::string> cache;
  auto found = cache.find(megabytes);
  if (found == cache.end())
    found = cache.emplace(megabytes, make_flat_graphml(megabytes * 1000 * 1000)).first;
  return found->second;
}

std::string make_prose(std::size_t target_bytes) {
  static const char* const words[] = {"graph", "vertex", "edge",  "weight", "label",
                                      "of",    "the",    "a",     "path",   "between",
                                      "nodes", "and",    "colour", "is",    "http://example.org/x"};
  std::string text = "<text>\n";
  lcg random;
  while (text.size() < target_bytes) {
    text += "<p id=\"";
    for (int w = 0; w < 4; ++w) text += words[random.next() % 15];
    text += "\">";
    for (int w = 0; w < 60; ++w) {
      if (w) text += random.next() % 16 ? " " : "\n  ";
      text += words[random.next() % 15];
    }
    text += "</p>\n";
  }
  text += "</text>\n";
  return text;
}

const std::string& prose_text(std::size_t megabytes) {
  static std::map<std::size_t, std::string> cache;
  auto found = cache.find(megabytes);
  if (found == cache.end())
    found = cache.emplace(megabytes, make_prose(megabytes * 1000 * 1000)).first;
  return found->second;
}

// Reads a fixed block of memory, so that no stream copies the text first.
class memory_buffer : public std::streambuf {
 public:
  memory_buffer(const std::string& text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

void restore(benchmark::State& state) {
  const std::string& text = flat_text(static_cast<std::size_t>(state.range(0)));
  std::vector<char> buffer(text.size() + 1);
  for (auto _ : state) {
    std::memcpy(buffer.data(), text.data(), text.size() + 1);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Runs `read` once with the heap counted, and reports the bytes it leaves
// allocated (per input byte) and the peak of bytes it held.
template <class Read>
void count_heap(benchmark::State& state, const char* live_name, std::size_t input, Read read) {
  heap::live = 0;
  heap::peak = 0;
  heap::counting = true;
  long long left = 0, peak = 0;
  read([&] {
    left = heap::live;
    peak = heap::peak;
  });
  heap::counting = false;
  state.counters[live_name] = static_cast<double>(left) / static_cast<double>(input);
  state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

template <int Flags>
void parse_text(benchmark::State& state, const std::string& text) {
  std::vector<char> buffer(text.size() + 1);
  auto document = std::make_unique<ix::xml_document<char>>();
  count_heap(state, "record_bytes_per_input_byte", text.size(), [&](auto measure) {
    std::memcpy(buffer.data(), text.data(), text.size() + 1);
    document->template parse<Flags>(buffer.data());
    measure();
    document->clear();
  });
  for (auto _ : state) {
    std::memcpy(buffer.data(), text.data(), text.size() + 1);
    document->template parse<Flags>(buffer.data());
    benchmark::DoNotOptimize(document->first_child());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <int Flags>
void parse(benchmark::State& state) {
  parse_text<Flags>(state, flat_text(static_cast<std::size_t>(state.range(0))));
}

template <int Flags>
void parse_prose(benchmark::State& state) {
  parse_text<Flags>(state, prose_text(static_cast<std::size_t>(state.range(0))));
}

template <class MakeStream>
void read_xml_from(benchmark::State& state, std::size_t input, MakeStream make_stream) {
  count_heap(state, "tree_bytes_per_input_byte", input, [&](auto measure) {
    auto stream = make_stream();
    ptree tree;
    kelvo::property_tree::xml_parser::read_xml_internal(*stream, tree, 6, "");
    measure();
  });
  for (auto _ : state) {
    auto stream = make_stream();
    ptree tree;
    kelvo::property_tree::xml_parser::read_xml_internal(*stream, tree, 6, "");
    benchmark::DoNotOptimize(tree.begin());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input));
}

// A stream over a memory block, owning its stream buffer.
class memory_stream : public std::istream {
 public:
  explicit memory_stream(const std::string& text) : std::istream(nullptr), source_(text) {
    rdbuf(&source_);
  }

 private:
  memory_buffer source_;
};

void read_xml(benchmark::State& state) {
  const std::string& text = flat_text(static_cast<std::size_t>(state.range(0)));
  read_xml_from(state, text.size(), [&] { return std::make_unique<memory_stream>(text); });
}

void read_xml_file(benchmark::State& state) {
  const std::string& text = flat_text(static_cast<std::size_t>(state.range(0)));
  auto path = std::filesystem::temp_directory_path() /
              ("kelvo_xml_bench_flat_" + std::to_string(state.range(0)) + "MB.graphml");
  if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != text.size()) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  read_xml_from(state, text.size(),
                [&] { return std::make_unique<std::ifstream>(path, std::ios::binary); });
}

constexpr int tidy = ix::flag_trim_data | ix::flag_collapse_spaces;

#define KELVO_XML_SIZES ->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)
BENCHMARK(restore) KELVO_XML_SIZES;
BENCHMARK_TEMPLATE(parse, 0) KELVO_XML_SIZES;
BENCHMARK_TEMPLATE(parse, ix::flag_keep_comments) KELVO_XML_SIZES;
BENCHMARK_TEMPLATE(parse, tidy) KELVO_XML_SIZES;
BENCHMARK_TEMPLATE(parse, tidy | ix::flag_keep_comments) KELVO_XML_SIZES;
BENCHMARK_TEMPLATE(parse_prose, 0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(parse_prose, tidy)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(read_xml) KELVO_XML_SIZES;
BENCHMARK(read_xml_file) KELVO_XML_SIZES;

}  // namespace

BENCHMARK_MAIN();
