// Fuzz target: a GraphML document read into a builder that counts and
// accepts every edge, once for every graph of the document.
//
// Documented outcomes are the XML reader's error, a missing path, and the
// graph readers' own exceptions; anything else is a finding. Inputs are
// capped at 64 KiB.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "kelvo/graph/graphml.hpp"
#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

namespace {

class counting_sink : public kelvo::mutate_graph {
 public:
  explicit counting_sink(bool directed) : directed_(directed) {}
  bool is_directed() const override { return directed_; }
  kelvo::any add_vertex() override { return vertices++; }
  std::pair<kelvo::any, bool> add_edge(kelvo::any, kelvo::any) override {
    return {edges++, true};
  }
  void set_graph_property(const std::string&, const std::string&, const std::string&) override {}
  void set_vertex_property(const std::string&, kelvo::any, const std::string&,
                           const std::string&) override {}
  void set_edge_property(const std::string&, kelvo::any, const std::string&,
                         const std::string&) override {}
  std::size_t vertices = 0;
  std::size_t edges = 0;

 private:
  bool directed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool directed : {true, false}) {
    counting_sink sink(directed);
    std::istringstream in(text);
    try {
      kelvo::read_graphml(in, sink, std::numeric_limits<std::size_t>::max());
    } catch (const kelvo::property_tree::ptree_error&) {
      // not well-formed XML, a missing required attribute or element
    } catch (const kelvo::graph_exception&) {
      // a bad key domain, a direction mismatch
    }
  }
  return 0;
}
