// kelvo tests: the long way to a property tree, for comparing with
// read_xml_internal.
//
// read_xml_internal builds its tree while the in-place parser runs. The same
// tree must come from parsing into the parser's records first, under the
// flags the reader takes for the option value, and then converting every
// top-level node with read_xml_node. The XML reader's tests and the tree's
// fuzz target both compare the two.
#ifndef KELVO_TESTS_COMMON_RECORDS_CONVERSION_HPP
#define KELVO_TESTS_COMMON_RECORDS_CONVERSION_HPP

#include <string>

#include "kelvo/property_tree/detail/inplace_xml.hpp"
#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

namespace kelvo_test {

/// Parses `text` into records and converts them into `tree`; false, with
/// the parser's message in `error`, where the parse fails.
inline bool read_through_records(std::string text, int options,
                                 kelvo::property_tree::ptree& tree, std::string& error) {
  namespace ix = kelvo::property_tree::detail::inplace_xml;
  text.push_back('\0');
  ix::xml_document<char> document;
  constexpr int tidy = ix::flag_trim_data | ix::flag_collapse_spaces;
  try {
    switch (options & 6) {
      case 0: document.parse<ix::flag_keep_comments>(&text[0]); break;
      case 2: document.parse<0>(&text[0]); break;
      case 4: document.parse<tidy | ix::flag_keep_comments>(&text[0]); break;
      default: document.parse<tidy>(&text[0]);
    }
  } catch (const ix::parse_error& e) {
    error = e.what();
    return false;
  }
  for (auto* node = document.first_child(); node; node = node->next_sibling()) {
    kelvo::property_tree::xml_parser::read_xml_node(node, tree, options);
  }
  return true;
}

}  // namespace kelvo_test

#endif  // KELVO_TESTS_COMMON_RECORDS_CONVERSION_HPP
