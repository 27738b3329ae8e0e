// kelvo benchmarks: XML into a property tree. Licensed under the project's licence.
//
// Times read_xml_internal with option 6 (comments skipped, whitespace
// tidied), the call the GraphML reader makes, on a file opened as a caller
// opens one: a std::ifstream handed straight to the reader. The clock covers
// reading the stream, the in-place parse and building the tree. The file is
// not first read into a string: a caller does not hold the text twice, and
// the reader needs its own copy to parse in place whatever the stream is.
// It also reports the heap the finished tree holds (`tree_bytes`, from the
// allocator's own accounting before and after the call), the figure to set
// against the input's size, and the tree's entries (`entries`, every key and
// value pair below the root, attribute holders included), the count
// kelvo-tree-floor takes.
#include "whole_read.hpp"

#include <kelvo/property_tree/ptree.hpp>
#include <kelvo/property_tree/xml_parser.hpp>

#include <malloc.h>  // mallinfo2

#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

namespace pt = kelvo::property_tree;

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Elements are the tree's nodes below the root other than the attribute
// holders; attributes are the children of those holders; entries are all of
// them, holders included.
void count_nodes(const pt::ptree& root, unsigned long long& elements, unsigned long long& attributes,
                 unsigned long long& entries) {
    const std::string& holder_key = pt::xml_parser::xmlattr<std::string>();
    std::vector<const pt::ptree*> pending{&root};
    while (!pending.empty()) {
        const pt::ptree* node = pending.back();
        pending.pop_back();
        entries += node->size();
        for (const auto& child : *node) {
            if (child.first == holder_key) {  // sizes first, and no strlen
                attributes += child.second.size();
                entries += child.second.size();
            } else {
                ++elements;
                pending.push_back(&child.second);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error(std::string("cannot open ") + path);
        pt::ptree tree;
        const std::size_t heap_before = heap_in_use();
        bench::stopwatch clock;
        pt::xml_parser::read_xml_internal(in, tree, 6, std::string());
        const double seconds = clock.seconds();
        const std::size_t heap_after = heap_in_use();
        unsigned long long elements = 0;
        unsigned long long attributes = 0;
        unsigned long long entries = 0;
        count_nodes(tree, elements, attributes, entries);
        bench::report({{"elements", elements},
                       {"attributes", attributes},
                       {"entries", entries},
                       {"tree_bytes", heap_after > heap_before ? heap_after - heap_before : 0}},
                      seconds);
    });
}
