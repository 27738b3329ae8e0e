// kelvo benchmarks: the Graphviz peer. Licensed under the project's licence.
//
// Reads a DOT file into memory and times Graphviz building its own graph of
// the first graph in the text. peer-graphviz-agmemread reads the bytes in
// memory directly (agmemread); peer-graphviz-agread, built with
// KELVO_BENCH_GRAPHVIZ_STREAM, reads them through a FILE* over the buffer
// (agread on fmemopen, which copies nothing), the path of a caller holding a
// file. The node and edge counts come from the finished graph, outside the
// clock.
//
// The graph is never closed: the process ends right after, and freeing a
// large Graphviz graph takes about half as long again as reading it, time
// that would only stretch every benchmark round.
#include "whole_read.hpp"

#include <cgraph.h>

#include <memory>

#ifndef KELVO_BENCH_GRAPHVIZ_STREAM
#define KELVO_BENCH_GRAPHVIZ_STREAM 0
#endif

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

Agraph_t* read_graph(std::string& text) {
    if (!KELVO_BENCH_GRAPHVIZ_STREAM) return agmemread(text.c_str());
    std::unique_ptr<std::FILE, file_closer> file(fmemopen(&text[0], text.size(), "r"));
    if (!file) throw std::runtime_error("fmemopen failed");
    return agread(file.get(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [](const char* path) {
        std::string text = bench::read_file(path);
        bench::stopwatch clock;
        Agraph_t* graph = read_graph(text);
        const double seconds = clock.seconds();
        if (graph == nullptr) throw std::runtime_error("Graphviz refused the text (its message is above)");
        bench::report({{"nodes", static_cast<unsigned long long>(agnnodes(graph))},
                       {"edges", static_cast<unsigned long long>(agnedges(graph))}},
                      seconds);
    });
}
