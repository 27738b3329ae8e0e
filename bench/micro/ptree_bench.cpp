// kelvo: microbenchmarks of the property tree.
//
// The trees have the shape the XML reader gives a flat GraphML document: one
// wide "graph" node whose children are node and edge elements, each with an
// "<xmlattr>" child holding one or two attributes and one or two "data"
// children. Besides the time to build, look up, copy and destroy, the build
// case reports the heap bytes per tree node (counted by mallinfo2), the
// figure that decides whether a 100 MB document fits in memory.
#include <malloc.h>  // mallinfo2

#include <cstddef>  // std::size_t
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

namespace {

using kelvo::property_tree::ptree;

// Appends the way the XML reader does: the entry is made in place and its
// value filled in afterwards.
ptree& add(ptree& parent, const char* key, const std::string& value = std::string()) {
  ptree& child = parent.emplace_back(key)->second;
  child.data() = value;
  return child;
}

// A graph of `vertices` nodes and three edges per node; returns the number
// of tree nodes below the root through `nodes`.
ptree flat_graph(int vertices, std::size_t& nodes) {
  ptree root;
  ptree& graph = add(root, "graph");
  add(add(graph, "<xmlattr>"), "edgedefault", "directed");
  nodes = 4;
  for (int i = 0; i < vertices; ++i) {
    const std::string id = "n" + std::to_string(i);
    ptree& node = add(graph, "node");
    add(add(node, "<xmlattr>"), "id", id);
    for (const char* key : {"d0", "d1"}) {
      ptree& data = add(node, "data", key[1] == '0' ? "0.25" : "label " + id);
      add(add(data, "<xmlattr>"), "key", key);
    }
    nodes += 9;
    for (int e = 1; e <= 3; ++e) {
      ptree& edge = add(graph, "edge");
      ptree& attributes = add(edge, "<xmlattr>");
      add(attributes, "source", id);
      add(attributes, "target", "n" + std::to_string((i + e * 7) % vertices));
      ptree& data = add(edge, "data", "1.5");
      add(add(data, "<xmlattr>"), "key", "d2");
      nodes += 7;
    }
  }
  return root;
}

void build_flat_graph(benchmark::State& state) {
  const int vertices = static_cast<int>(state.range(0));
  std::size_t nodes = 0;
  double bytes_per_node = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    auto tree = std::make_unique<ptree>(flat_graph(vertices, nodes));
    bytes_per_node = double(mallinfo2().uordblks - before) / double(nodes);
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["tree_nodes"] = double(nodes);
  state.counters["heap_bytes_per_node"] = bytes_per_node;
  state.counters["nodes_per_second"] =
      benchmark::Counter(double(nodes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(build_flat_graph)->Arg(100000)->Unit(benchmark::kMillisecond);

void lookup_attributes(benchmark::State& state) {
  std::size_t nodes = 0;
  const ptree tree = flat_graph(10000, nodes);
  const ptree& graph = tree.get_child("graph");
  std::size_t found = 0;
  for (auto _ : state) {
    for (const auto& child : graph) found += child.second.get("<xmlattr>/id", "").size();
    found += graph.get<std::string>("<xmlattr>/edgedefault").size();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * std::int64_t(graph.size()));
}
BENCHMARK(lookup_attributes)->Unit(benchmark::kMicrosecond);

void copy_and_destroy(benchmark::State& state) {
  std::size_t nodes = 0;
  const ptree tree = flat_graph(10000, nodes);
  for (auto _ : state) {
    ptree copy(tree);
    benchmark::DoNotOptimize(copy.size());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(nodes));
}
BENCHMARK(copy_and_destroy)->Unit(benchmark::kMillisecond);

// Reads `text` into a tree and counts its root element's children.
std::size_t children_of_root(const std::string& text) {
  std::istringstream stream(text);
  ptree tree;
  kelvo::property_tree::xml_parser::read_xml_internal(stream, tree, 6, std::string());
  return tree.begin()->second.size();
}

// Reading a document of a few hundred bytes, over and over: the fixed cost
// of a read (buffers, the tree's first storage), which dominates for callers
// that read many small files.
void read_small_document(benchmark::State& state) {
  const std::string text =
      "<graphml><key id='d0' for='node' attr.name='label'/><graph edgedefault='directed'>"
      "<node id='n0'><data key='d0'>first</data></node><node id='n1'/>"
      "<edge source='n0' target='n1'/></graph></graphml>";
  std::size_t children = 0;
  for (auto _ : state) children += children_of_root(text);
  benchmark::DoNotOptimize(children);
  state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(read_small_document);

// 200,000 distinct names in random order, the same on every call.
std::vector<std::string> distinct_names() {
  std::vector<std::string> names;
  std::uint64_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    names.push_back("c" + std::to_string(seed >> 34));
  }
  return names;
}

// One element with 200,000 children of distinct names in random order: the
// cost of indexing many keys, which document trees rarely need but
// configuration-like files can.
void read_distinct_children(benchmark::State& state) {
  std::string text = "<r>";
  for (const std::string& name : distinct_names()) text += "<" + name + "/>";
  text += "</r>";
  std::size_t found = 0;
  for (auto _ : state) found += children_of_root(text);
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(read_distinct_children)->Unit(benchmark::kMillisecond);

// The same children appended one at a time, as a program building a tree
// does, then each looked up once.
void append_distinct_children(benchmark::State& state) {
  const std::vector<std::string> names = distinct_names();
  std::size_t found = 0;
  for (auto _ : state) {
    ptree node;
    for (const std::string& name : names) node.emplace_back(name);
    for (const std::string& name : names) found += node.find(name) != node.end();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(append_distinct_children)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
