// kelvo tests: read_graphml the long way, for comparing with the product.
//
// read_graphml keeps only the parts of a document its walk can read. The long
// way reads the whole document into a property tree with read_xml_internal
// and runs the same walk over a view of that tree. The two reads must agree
// exactly: the whole log of sink calls, and for a failure the exception's
// type, what(), throw location and details (the path of a ptree_bad_path, the
// message and line of an xml_parser_error). The equivalence test and the
// GraphML fuzz target both compare them.
#ifndef KELVO_TESTS_GRAPHML_TREE_WALK_HPP
#define KELVO_TESTS_GRAPHML_TREE_WALK_HPP

#include <cstddef>  // std::size_t
#include <exception>
#include <functional>  // std::function
#include <istream>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>

#include "graphml_walk.hpp"
#include "kelvo/exception/exception.hpp"
#include "kelvo/graph/graphml.hpp"
#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"
#include "recording_sink.hpp"

namespace kelvo_test {

using kelvo::graphml_detail::attribute_name;
using kelvo::graphml_detail::element_name;
using kelvo::property_tree::ptree;

/// The graph index that reads every graph.
inline constexpr std::size_t all_graphs = static_cast<std::size_t>(-1);

// The walk's View over a property tree, through the tree's own lookups.
class ptree_view {
 public:
  using element = const ptree*;

  explicit ptree_view(const ptree& document) : document_(document) {}

  // Over the children of one name, passing the others by.
  class cursor {
   public:
    cursor(ptree::const_iterator at, ptree::const_iterator end, std::string_view name)
        : at_(at), end_(end), name_(name) {
      skip_others();
    }
    element operator*() const { return &at_->second; }
    cursor& operator++() {
      ++at_;
      skip_others();
      return *this;
    }
    bool operator==(const cursor& other) const { return at_ == other.at_; }
    bool operator!=(const cursor& other) const { return at_ != other.at_; }

   private:
    void skip_others() {
      while (at_ != end_ && at_->first != name_) ++at_;
    }
    ptree::const_iterator at_, end_;
    std::string_view name_;
  };
  struct range {
    cursor first, last;
    cursor begin() const { return first; }
    cursor end() const { return last; }
  };

  element root() const { return &document_; }
  range children(element e, element_name name) const {
    return {cursor(e->begin(), e->end(), text_of(name)),
            cursor(e->end(), e->end(), text_of(name))};
  }
  kelvo::optional<element> first_child(element e, element_name name) const {
    kelvo::property_tree::path path{std::string(text_of(name))};
    if (const ptree* child = e->walk_path(path)) return child;
    return {};
  }
  kelvo::optional<std::string_view> attribute(element e, attribute_name name) const {
    kelvo::property_tree::path path(kelvo::property_tree::xml_parser::xmlattr<std::string>() +
                                    "/" + std::string(text_of(name)));
    if (const ptree* value = e->walk_path(path)) return std::string_view(value->data());
    return {};
  }
  std::string_view value(element e) const { return e->data(); }

 private:
  const ptree& document_;
};

// A read's outcome as text: the sink's log, then a line for the failure.
inline std::string describe_failure(const std::exception& e) {
  std::ostringstream out;
  out << "threw " << typeid(e).name() << ": " << e.what();
  if (auto* located = dynamic_cast<const kelvo::exception*>(&e)) {
    const char* function = located->throw_function();
    const char* file = located->throw_file();
    out << " at " << (function ? function : "-") << " " << (file ? file : "-") << ":"
        << located->throw_line();
  }
  if (auto* bad_path = dynamic_cast<const kelvo::property_tree::ptree_bad_path*>(&e))
    out << " path " << bad_path->path<kelvo::property_tree::path>().dump();
  if (auto* xml = dynamic_cast<const kelvo::property_tree::xml_parser::xml_parser_error*>(&e))
    out << " message " << xml->message() << " line " << xml->line() << " file "
        << xml->filename();
  return out.str();
}

struct read_settings {
  std::size_t graph_index;
  bool directed;
  int refuse_edge;
  bool failed_stream;
};

inline std::string outcome(const std::string& document, const read_settings& settings,
                    const std::function<void(std::istream&, recording_sink&, std::size_t)>& read) {
  std::istringstream in(document);
  if (settings.failed_stream) in.setstate(std::ios_base::failbit);
  recording_sink sink(settings.directed);
  sink.refuse_edge = settings.refuse_edge;
  std::string failure = "returned";
  try {
    read(in, sink, settings.graph_index);
  } catch (const kelvo_test::sink_failure& f) {
    failure = "sink failure " + std::to_string(f.call);
  } catch (const std::exception& e) {
    failure = describe_failure(e);
  }
  return sink.text() + failure + "\n";
}

inline void read_through_tree(std::istream& in, recording_sink& sink, std::size_t graph_index) {
  namespace xml = kelvo::property_tree::xml_parser;
  ptree document;
  xml::read_xml_internal(in, document, xml::option_skip_comments | xml::option_tidy_whitespace,
                         std::string());
  const ptree_view view(document);
  kelvo::graphml_detail::graphml_reader<ptree_view>(view, sink).run(graph_index);
}

inline void read_product(std::istream& in, recording_sink& sink, std::size_t graph_index) {
  kelvo::read_graphml(in, sink, graph_index);
}

}  // namespace kelvo_test

#endif  // KELVO_TESTS_GRAPHML_TREE_WALK_HPP
