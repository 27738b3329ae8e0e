// kelvo benchmarks: the in-place XML parse. Licensed under the project's licence.
//
// Reads an XML file into memory and times one in-place parse with the flag
// set the GraphML reader uses (3072: text trimmed and its whitespace runs
// condensed, comments dropped). The element and attribute counts come from
// a walk of the finished document, outside the clock.
#include "whole_read.hpp"

#include <kelvo/property_tree/detail/inplace_xml.hpp>

#include <memory>

namespace {

namespace ix = kelvo::property_tree::detail::inplace_xml;

constexpr int graphml_flags = ix::flag_trim_data | ix::flag_collapse_spaces;
static_assert(graphml_flags == 3072, "the GraphML reader's flag set");

// Pre-order walk without recursion: down to the first child, else on to the
// next sibling of the nearest node that has one.
template <class Node>
void count_nodes(const Node* root, unsigned long long& elements, unsigned long long& attributes) {
    const Node* n = root->first_child();
    while (n != nullptr) {
        if (n->kind() == ix::kind_element) {
            ++elements;
            for (auto a = n->first_attribute(); a != nullptr; a = a->next_attribute()) ++attributes;
        }
        if (n->first_child() != nullptr) {
            n = n->first_child();
            continue;
        }
        while (n != nullptr && n->next_sibling() == nullptr) n = n->parent();
        if (n != nullptr) n = n->next_sibling();
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [](const char* path) {
        std::string text = bench::read_file(path);  // NUL-terminated, as the parser needs
        auto document = std::make_unique<ix::xml_document<char>>();
        bench::stopwatch clock;
        document->parse<graphml_flags>(&text[0]);
        const double seconds = clock.seconds();
        unsigned long long elements = 0;
        unsigned long long attributes = 0;
        count_nodes<ix::xml_node<char>>(document.get(), elements, attributes);
        bench::report({{"elements", elements}, {"attributes", attributes}}, seconds);
    });
}
