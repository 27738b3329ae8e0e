// kelvo benchmarks: the whole GraphML read. Licensed under the project's licence.
//
// Reads a GraphML file into memory and times read_graphml of graph 0 into a
// directed graph that only counts the calls it receives. The stream is a view
// of the bytes in memory, so the clock covers reading the stream, parsing,
// recording what the walk reads and walking it, as a caller's read_graphml
// call would.
#include "whole_read.hpp"

#include <kelvo/graph/graphml.hpp>

#include <istream>

namespace {

class counting_graph : public kelvo::mutate_graph {
public:
    bool is_directed() const override { return true; }
    kelvo::any add_vertex() override { return kelvo::any(vertices++); }
    std::pair<kelvo::any, bool> add_edge(kelvo::any, kelvo::any) override {
        return {kelvo::any(edges++), true};
    }
    void set_graph_property(const std::string&, const std::string&, const std::string&) override {
        ++properties;
    }
    void set_vertex_property(const std::string&, kelvo::any, const std::string&, const std::string&) override {
        ++properties;
    }
    void set_edge_property(const std::string&, kelvo::any, const std::string&, const std::string&) override {
        ++properties;
    }

    unsigned long long vertices = 0;
    unsigned long long edges = 0;
    unsigned long long properties = 0;
};

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [](const char* path) {
        std::string text = bench::read_file(path);
        bench::memory_buffer buffer(text);
        std::istream in(&buffer);
        counting_graph graph;
        bench::stopwatch clock;
        kelvo::read_graphml(in, graph, 0);
        const double seconds = clock.seconds();
        bench::report({{"nodes", graph.vertices}, {"edges", graph.edges}, {"properties", graph.properties}},
                      seconds);
    });
}
