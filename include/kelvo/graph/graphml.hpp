// kelvo: the GraphML reader and the graph-building interface it drives.
//
// read_graphml reads one GraphML document from a stream and hands its
// vertices, edges and data values to a mutate_graph that the caller
// implements.
// The library owns no graph: vertices and edges are known to it only as the
// opaque handles the caller's object returns.
#ifndef KELVO_GRAPH_GRAPHML_HPP
#define KELVO_GRAPH_GRAPHML_HPP

#include <cstddef>  // std::size_t
#include <istream>
#include <string>
#include <utility>  // std::pair

#include "kelvo/any.hpp"
#include "kelvo/config.hpp"
#include "kelvo/graph/exceptions.hpp"

namespace kelvo {

/// The graph-building object of the GraphML reader, implemented by the
/// caller. Names and types passed to the property calls are the key's
/// `attr.name` and `attr.type` (empty when the key has none or was never
/// declared); values are the element's text, trimmed and with inner
/// whitespace condensed (text in a CDATA section stays as written).
/// Converting them is the caller's business.
class KELVO_VISIBLE mutate_graph {
 public:
  virtual ~mutate_graph() {}
  /// Whether the caller's graph is directed; asked once per edge element and
  /// expected to give the same answer throughout a read.
  virtual bool is_directed() const = 0;
  /// Creates a vertex and returns its handle; called once per distinct id.
  virtual any add_vertex() = 0;
  /// Creates an edge between two handles from add_vertex. A false flag
  /// refuses the edge and ends the read with bad_parallel_edge.
  virtual std::pair<any, bool> add_edge(any source, any target) = 0;
  virtual void set_graph_property(const std::string& name, const std::string& value,
                                  const std::string& value_type) = 0;
  virtual void set_vertex_property(const std::string& name, any vertex,
                                   const std::string& value, const std::string& value_type) = 0;
  virtual void set_edge_property(const std::string& name, any edge, const std::string& value,
                                 const std::string& value_type) = 0;
};

/// Reads one GraphML document from `in` into `g`. `graph_index` picks a
/// top-level graph by its position among the `graph` children of the
/// `graphml` element, from 0; the all-ones value (std::size_t(-1)) reads
/// every top-level graph. Graphs nested in a selected graph are read too,
/// but graph-level data (and the graph keys' defaults) go to
/// set_graph_property for the first selected top-level graph only; graphs
/// inside `node` elements, hyperedges and ports are not read. The stream is
/// taken as read_xml_internal takes it: read to its end, with its skipws flag
/// cleared, and a NUL byte ends the document.
///
/// Throws
/// - property_tree::xml_parser::xml_parser_error when the stream cannot be
///   read or is XML the parser refuses, e.g. `<unspecified file>(2): expected =`;
/// - property_tree::ptree_bad_path when a required element or attribute is
///   missing, e.g. `No such node (<xmlattr>/edgedefault)`;
/// - parse_error for a key whose `for` is not a GraphML domain, e.g.
///   `parse error: Attribute for is not valid: nodes`;
/// - directed_graph_error or undirected_graph_error when an edge's direction
///   differs from g.is_directed() (their messages begin "read_graphviz:",
///   from either reader);
/// - bad_parallel_edge when g refuses an edge;
/// - whatever g throws, unchanged.
/// What g built before a failure stays built.
KELVO_API void read_graphml(std::istream& in, mutate_graph& g, std::size_t graph_index);

}  // namespace kelvo

#endif  // KELVO_GRAPH_GRAPHML_HPP
