// kelvo: microbenchmarks of the DOT reader's stages, in bytes of text per
// second: the tokenizer alone, parsing into the compact form and into the
// public parse result, translation into a sink that only counts its calls,
// and the whole read; and the whole read of a text of about 2 KB, where what
// a read costs before its first token weighs most.
//
// Inputs are the generated DOT texts found in the folder named by the
// environment variable KELVO_BENCH_DATA (dot-flat-*.dot, dot-rich-10mb.dot,
// dot-wide-10mb.dot, as bench/gen writes them); without it, a flat text of
// about 10 MB is made here from a fixed pattern.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compact_graph.hpp"
#include "dot_tokenizer.hpp"
#include "kelvo/graph/detail/read_graphviz_new.hpp"
#include "kelvo/graph/graphviz.hpp"

namespace {

namespace rgd = kelvo::read_graphviz_detail;

class counting_graph : public kelvo::detail::graph::mutate_graph {
 public:
  bool is_directed() const override { return true; }
  void add_node(const std::string&) override { ++calls; }
  void add_edge(const kelvo::detail::graph::edge_t&, const std::string&,
                const std::string&) override {
    ++calls;
  }
  void set_node_property(const std::string&, const std::string&, const std::string&) override {
    ++calls;
  }
  void set_edge_property(const std::string&, const kelvo::detail::graph::edge_t&,
                         const std::string&) override {
    ++calls;
  }
  void set_graph_property(const std::string&, const std::string&) override { ++calls; }
  void finish_graph() override { ++calls; }
  long long calls = 0;
};

std::string made_flat_text(std::size_t size) {
  std::string text = "digraph flat {\n";
  for (int i = 0; text.size() < size; ++i) {
    const std::string n = std::to_string(i);
    text += "n" + n + " [label=\"node " + n + "\", color=red];\n";
    text += "n" + n + " -> n" + std::to_string(i / 2) + " [weight=1.5, label=\"e" + n + "\"];\n";
  }
  return text + "}\n";
}

void bm_tokenize(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    rgd::tokenizer lexer(*text);
    rgd::lexeme token;  // as the parser reads them: texts in place
    long long tokens = 0;
    for (lexer.next_token(token); token.kind != rgd::eof; lexer.next_token(token)) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void bm_parse_compact(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    rgd::compact_graph graph;
    graph.parse(*text, true);
    benchmark::DoNotOptimize(&graph);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void bm_parse_result(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    rgd::parser_result result;
    rgd::parse_graphviz_from_string(*text, result, true);
    benchmark::DoNotOptimize(result.edges.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void bm_translate(benchmark::State& state, const std::string* text) {
  rgd::compact_graph graph;
  graph.parse(*text, true);
  for (auto _ : state) {
    counting_graph sink;
    graph.translate(&sink);
    benchmark::DoNotOptimize(sink.calls);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void bm_read(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    counting_graph sink;
    kelvo::detail::graph::read_graphviz_new(*text, &sink);
    benchmark::DoNotOptimize(sink.calls);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

struct input {
  std::string name;
  std::string text;
};

std::vector<input>& inputs() {
  static std::vector<input> all;
  return all;
}

void load_inputs() {
  const char* folder = std::getenv("KELVO_BENCH_DATA");
  if (folder != nullptr) {
    for (const char* name : {"dot-flat-1mb", "dot-flat-10mb", "dot-flat-100mb", "dot-rich-10mb",
                             "dot-wide-10mb"}) {
      std::ifstream in(std::string(folder) + "/" + name + ".dot", std::ios::binary);
      if (!in) continue;
      std::ostringstream text;
      text << in.rdbuf();
      inputs().push_back({name, text.str()});
    }
  }
  if (inputs().empty()) inputs().push_back({"made-flat-10mb", made_flat_text(10000000)});
}

}  // namespace

int main(int argc, char** argv) {
  load_inputs();
  for (const input& in : inputs()) {
    const std::string* text = &in.text;
    benchmark::RegisterBenchmark(("tokenize/" + in.name).c_str(), bm_tokenize, text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("parse_compact/" + in.name).c_str(), bm_parse_compact, text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("parse_result/" + in.name).c_str(), bm_parse_result, text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("translate/" + in.name).c_str(), bm_translate, text)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("read/" + in.name).c_str(), bm_read, text)
        ->Unit(benchmark::kMillisecond);
  }
  static const std::string small = made_flat_text(2000);
  benchmark::RegisterBenchmark("read/made-flat-2kb", bm_read, &small)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
