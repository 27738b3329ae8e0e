// kelvo benchmarks: the pugixml peer. Licensed under the project's licence.
//
// Reads an XML file into memory and times pugixml parsing it in place with
// its default options (load_buffer_inplace), building its document tree over
// the buffer. The element and attribute counts come from a walk of the
// finished document, outside the clock.
#include "whole_read.hpp"

#include <pugixml.hpp>

namespace {

// Pre-order walk without recursion: down to the first child, else on to the
// next sibling of the nearest node that has one.
void count_nodes(const pugi::xml_node& root, unsigned long long& elements, unsigned long long& attributes) {
    pugi::xml_node n = root.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            ++elements;
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) ++attributes;
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) n = n.parent();
        if (n) n = n.next_sibling();
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [](const char* path) {
        std::string text = bench::read_file(path);
        pugi::xml_document document;
        bench::stopwatch clock;
        const pugi::xml_parse_result result = document.load_buffer_inplace(&text[0], text.size());
        const double seconds = clock.seconds();
        if (!result) {
            throw std::runtime_error(std::string("pugixml: ") + result.description() + " at offset " +
                                     std::to_string(result.offset));
        }
        unsigned long long elements = 0;
        unsigned long long attributes = 0;
        count_nodes(document, elements, attributes);
        bench::report({{"elements", elements}, {"attributes", attributes}}, seconds);
    });
}
