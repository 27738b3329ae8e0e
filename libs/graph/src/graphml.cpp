// kelvo: the GraphML reader.
//
// read_graphml takes the whole stream, parses it in place with comments
// dropped and text trimmed and condensed, keeping as compact records only
// the elements, attributes and values that the walk can read
// (graphml_document.hpp), and then runs graphml_reader (graphml_walk.hpp)
// over those records. The stream is read, and XML faults are reported, by
// the XML reader's own front end, so they fail exactly as a read into a
// property tree would. The only name other files use is read_graphml.
#include "kelvo/graph/graphml.hpp"

#include <cstddef>  // std::size_t
#include <string>

#include "graphml_document.hpp"
#include "graphml_walk.hpp"
#include "kelvo/property_tree/detail/inplace_xml.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

namespace kelvo {

void read_graphml(std::istream& in, mutate_graph& g, std::size_t graph_index) {
  namespace ix = property_tree::detail::inplace_xml;
  namespace xml = property_tree::xml_parser::detail;
  const std::string no_file_name;
  xml::byte_buffer buffer = xml::read_stream_for_parse(in, no_file_name);
  graphml_detail::graphml_document document;
  graphml_detail::document_builder builder(document, graph_index,
                                           buffer.bytes.get() + buffer.size);
  xml::parse_with_builder<ix::flag_trim_data | ix::flag_collapse_spaces>(buffer.bytes.get(),
                                                                         builder, no_file_name);
  const graphml_detail::document_view view(document);
  graphml_detail::graphml_reader<graphml_detail::document_view>(view, g).run(graph_index);
}

}  // namespace kelvo
