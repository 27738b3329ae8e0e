// kelvo: the XML reader's public interface.
//
// read_xml_internal reads an XML stream into a property tree: a child per
// element keyed by its name, the element's attributes under its "<xmlattr>"
// child, its text as its value, and, as the options ask, comments under
// "<xmlcomment>" and text under "<xmltext>". Failures are xml_parser_error.
// read_xml_node converts one node of a document parsed in place the same way.
// The definitions are in detail/xml_parser_read_inplace.hpp.
#ifndef KELVO_PROPERTY_TREE_XML_PARSER_HPP
#define KELVO_PROPERTY_TREE_XML_PARSER_HPP

#include "kelvo/property_tree/detail/xml_parser_read_inplace.hpp"
#include "kelvo/property_tree/exceptions.hpp"

#endif  // KELVO_PROPERTY_TREE_XML_PARSER_HPP
