// kelvo benchmarks: the least a reader into the property tree can cost. Licensed under the project's licence.
//
// Reads FILE through a std::ifstream into a buffer of its own, as
// read_xml_internal must (it parses in place), then allocates ENTRIES tree
// entries of the tree's own entry size in blocks of PER_BLOCK, writes every
// byte of them once, and frees them all: no XML is parsed and no tree is
// linked. The whole process's time and peak memory (from /usr/bin/time) are
// what any reader that builds this tree must pay at the least, whatever its
// parser; kelvo-xml-tree prints the ENTRIES of the file's tree. Run by hand:
//
//   /usr/bin/time -f '%e s %M KB' build/bench/bench/bin/kelvo-tree-floor FILE ENTRIES
#include "whole_read.hpp"

#include <kelvo/property_tree/ptree.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using entry_type = kelvo::property_tree::ptree::value_type;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s FILE ENTRIES [PER_BLOCK]\n", argc > 0 ? argv[0] : "tree-floor");
        return 2;
    }
    const unsigned long long entries = std::strtoull(argv[2], nullptr, 10);
    const unsigned long long per_block = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 2;
    if (entries == 0 || per_block == 0) {
        std::fprintf(stderr, "ENTRIES and PER_BLOCK must be positive\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string text = bench::read_file(argv[1]);
    const std::size_t block_bytes = per_block * sizeof(entry_type);
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    blocks.reserve(entries / per_block + 1);
    for (unsigned long long made = 0; made < entries; made += per_block) {
        blocks.emplace_back(new unsigned char[block_bytes]);
        std::memset(blocks.back().get(), static_cast<int>(made), block_bytes);
    }
    blocks.clear();
    std::printf("bytes=%zu entries=%llu entry_size=%zu seconds=%.6f\n", text.size(), entries,
                sizeof(entry_type), seconds_since(start));
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
