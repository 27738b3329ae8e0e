// kelvo: microbenchmarks of the whole GraphML read.
//
// read_graphml into a sink that only counts, on documents generated here
// from a fixed seed: "flat" is the shape of an exported graph (one directed
// graph, nodes with two data values, three edges per node with one or two
// values, one element per line), "wide ids" the same with long vertex ids
// that do not fit a string's small buffer. Throughput is in input bytes.
// The time covers reading the stream, parsing, recording what the walk
// reads, the walk and releasing it all: all of what a caller waits for.
#include <cstddef>  // std::size_t
#include <random>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "kelvo/graph/graphml.hpp"

namespace {

class counting_sink : public kelvo::mutate_graph {
 public:
  bool is_directed() const override { return true; }
  kelvo::any add_vertex() override { return vertices++; }
  std::pair<kelvo::any, bool> add_edge(kelvo::any, kelvo::any) override {
    return {kelvo::any(edges++), true};
  }
  void set_graph_property(const std::string&, const std::string&, const std::string&) override {
    ++values;
  }
  void set_vertex_property(const std::string&, kelvo::any, const std::string&,
                           const std::string&) override {
    ++values;
  }
  void set_edge_property(const std::string&, kelvo::any, const std::string&,
                         const std::string&) override {
    ++values;
  }
  std::size_t vertices = 0;
  std::size_t edges = 0;
  std::size_t values = 0;
};

std::string flat_document(std::size_t target_bytes, const std::string& id_prefix) {
  std::mt19937 random(42);
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
      "  <key id=\"d0\" for=\"node\" attr.name=\"label\" attr.type=\"string\"><default>none</default></key>\n"
      "  <key id=\"d1\" for=\"node\" attr.name=\"weight\" attr.type=\"double\"><default>0</default></key>\n"
      "  <key id=\"d2\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"><default>1.0</default></key>\n"
      "  <key id=\"d3\" for=\"edge\" attr.name=\"label\" attr.type=\"string\"><default></default></key>\n"
      "  <graph id=\"G\" edgedefault=\"directed\">\n";
  const std::size_t nodes = target_bytes / (426 + 4 * id_prefix.size()) + 10;
  for (std::size_t i = 0; i < nodes; ++i) {
    const std::string id = id_prefix + std::to_string(i);
    text += "    <node id=\"" + id + "\">\n      <data key=\"d0\">node " + std::to_string(i) +
            "</data>\n      <data key=\"d1\">" + std::to_string(random() % 1000 / 100.0) +
            "</data>\n    </node>\n";
  }
  for (std::size_t e = 0; e < 3 * nodes; ++e) {
    text += "    <edge source=\"" + id_prefix + std::to_string(random() % nodes) + "\" target=\"" +
            id_prefix + std::to_string(random() % nodes) + "\">\n      <data key=\"d2\">" +
            std::to_string(random() % 100 / 10.0) + "</data>\n";
    if (e % 2 == 0) text += "      <data key=\"d3\">e" + std::to_string(e) + "</data>\n";
    text += "    </edge>\n";
  }
  return text + "  </graph>\n</graphml>\n";
}

void read_document(benchmark::State& state, const std::string& document) {
  counting_sink sink;
  for (auto _ : state) {
    std::istringstream in(document);
    counting_sink counted;
    kelvo::read_graphml(in, counted, 0);
    sink = counted;
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(document.size()));
  state.counters["vertices"] = double(sink.vertices);
  state.counters["edges"] = double(sink.edges);
  state.counters["values"] = double(sink.values);
}

void flat(benchmark::State& state) {
  const std::string document = flat_document(std::size_t(state.range(0)) << 20, "n");
  read_document(state, document);
}
BENCHMARK(flat)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void wide_ids(benchmark::State& state) {
  const std::string document = flat_document(std::size_t(10) << 20, "urn:example:vertex:");
  read_document(state, document);
}
BENCHMARK(wide_ids)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
