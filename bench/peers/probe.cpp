// kelvo benchmarks: the byte-class limit probe. Licensed under the project's licence.
//
// The fastest any byte-at-a-time reader can go on this machine: one lookup in
// a 256-entry class table per byte and a count per class, over the file
// already in memory. No reader does less work per byte than this, so its
// throughput is the ceiling the table measures the readers against. The
// table is filled at run time so that the compiler cannot fold the loop away.
#include "whole_read.hpp"

#include <array>
#include <cstdint>
#include <cstring>  // std::strchr

namespace {

enum byte_class : std::uint8_t { plain, space, markup, line_end, class_count };

std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (c == '\n') table[c] = line_end;
        else if (c == ' ' || c == '\t' || c == '\r') table[c] = space;
        else if (c != 0 && std::strchr("<>/=\"'&;{}[],-", c) != nullptr) table[c] = markup;
        else table[c] = plain;
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [](const char* path) {
        const std::string text = bench::read_file(path);
        const std::array<std::uint8_t, 256> table = make_table();
        // Four histograms, one per byte of each group of four: neighbouring
        // bytes of one class (the common case) would otherwise chain every
        // increment through the same memory slot.
        unsigned long long counts[4][class_count] = {};
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        bench::stopwatch clock;
        std::size_t i = 0;
        for (; i + 4 <= size; i += 4) {
            ++counts[0][table[bytes[i]]];
            ++counts[1][table[bytes[i + 1]]];
            ++counts[2][table[bytes[i + 2]]];
            ++counts[3][table[bytes[i + 3]]];
        }
        for (; i < size; ++i) ++counts[0][table[bytes[i]]];
        const double seconds = clock.seconds();
        unsigned long long lines = 0;
        unsigned long long marks = 0;
        for (const auto& h : counts) {
            lines += h[line_end];
            marks += h[markup];
        }
        bench::report({{"bytes", text.size()}, {"lines", lines}, {"markup", marks}}, seconds);
    });
}
