// kelvo benchmarks: the whole DOT read. Licensed under the project's licence.
//
// Reads a DOT file into memory and times read_graphviz_new into a graph that
// only counts the calls it receives: the cost of tokenizing, parsing and
// replaying the result, with nothing of a real graph's own work mixed in.
#include "whole_read.hpp"

#include <kelvo/graph/graphviz.hpp>

namespace {

namespace kg = kelvo::detail::graph;

class counting_graph : public kg::mutate_graph {
public:
    explicit counting_graph(bool directed) : directed_(directed) {}

    bool is_directed() const override { return directed_; }
    void add_node(const std::string&) override { ++nodes; }
    void add_edge(const kg::edge_t&, const std::string&, const std::string&) override { ++edges; }
    void set_node_property(const std::string&, const std::string&, const std::string&) override {
        ++properties;
    }
    void set_edge_property(const std::string&, const kg::edge_t&, const std::string&) override {
        ++properties;
    }
    void set_graph_property(const std::string&, const std::string&) override { ++properties; }
    void finish_graph() override { ++finished; }

    unsigned long long nodes = 0;
    unsigned long long edges = 0;
    unsigned long long properties = 0;
    unsigned long long finished = 0;

private:
    bool directed_;
};

// The reader refuses a graph whose kind differs from the caller's, so take
// the kind from the header: a "digraph" keyword before the first brace.
bool names_a_digraph(const std::string& text) {
    const std::string header = text.substr(0, text.find('{'));
    return header.find("digraph") != std::string::npos || header.find("DIGRAPH") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [](const char* path) {
        const std::string text = bench::read_file(path);
        counting_graph graph(names_a_digraph(text));
        bench::stopwatch clock;
        kg::read_graphviz_new(text, &graph);
        const double seconds = clock.seconds();
        bench::report({{"nodes", graph.nodes}, {"edges", graph.edges}, {"properties", graph.properties}},
                      seconds);
    });
}
