// kelvo benchmarks: the igraph peer. Licensed under the project's licence.
//
// Reads a GraphML file into memory and times igraph reading graph 0 from a
// FILE* over those bytes (fmemopen) into its own graph, with its attribute
// table on so that the data values are kept, as kelvo hands every one of
// them to its caller. Vertex and edge counts come from the finished graph.
#include "whole_read.hpp"

#include <igraph.h>

#include <memory>

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [](const char* path) {
        std::string text = bench::read_file(path);
        // Report failures as error codes rather than aborting the process.
        igraph_set_error_handler(igraph_error_handler_printignore);
        igraph_set_warning_handler(igraph_warning_handler_ignore);
        igraph_set_attribute_table(&igraph_cattribute_table);
        std::unique_ptr<std::FILE, file_closer> file(fmemopen(&text[0], text.size(), "r"));
        if (!file) throw std::runtime_error("fmemopen failed");
        igraph_t graph;
        bench::stopwatch clock;
        const igraph_error_t status = igraph_read_graph_graphml(&graph, file.get(), 0);
        const double seconds = clock.seconds();
        if (status != IGRAPH_SUCCESS) throw std::runtime_error(std::string("igraph: ") + igraph_strerror(status));
        const auto vertices = static_cast<unsigned long long>(igraph_vcount(&graph));
        const auto edges = static_cast<unsigned long long>(igraph_ecount(&graph));
        igraph_destroy(&graph);
        bench::report({{"nodes", vertices}, {"edges", edges}}, seconds);
    });
}
