// kelvo: a GraphML graph-building object for tests that logs every call.
//
// Vertices and edges get handles of its own making ("v0", "e0", ... held in
// kelvo::any), so a log shows which handle each call received. It can refuse
// the n-th edge, throw at the n-th call, and be directed or not.
#ifndef KELVO_TESTS_GRAPHML_RECORDING_SINK_HPP
#define KELVO_TESTS_GRAPHML_RECORDING_SINK_HPP

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/graph/graphml.hpp"

namespace kelvo_test {

/// What the sink throws when told to; tests check it passes unchanged.
struct sink_failure {
  int call;
};

class recording_sink : public kelvo::mutate_graph {
 public:
  explicit recording_sink(bool directed = true) : directed_(directed) {}

  /// add_edge returns false for the n-th edge (from 0); -1 refuses none.
  int refuse_edge = -1;
  /// The n-th call (from 0) throws sink_failure; -1 never.
  int throw_at_call = -1;

  mutable std::vector<std::string> log;
  int vertices = 0;
  int edges = 0;

  std::string text() const {
    std::string all;
    for (const std::string& line : log) all += line + "\n";
    return all;
  }

  bool is_directed() const override {
    record("is_directed");
    return directed_;
  }
  kelvo::any add_vertex() override {
    std::string handle = "v" + std::to_string(vertices++);
    record("add_vertex " + handle);
    return handle;
  }
  std::pair<kelvo::any, bool> add_edge(kelvo::any source, kelvo::any target) override {
    const bool refused = edges == refuse_edge;
    std::string handle = "e" + std::to_string(edges++);
    record("add_edge " + name(source) + " " + name(target) + " " + (refused ? "refused" : handle));
    return {kelvo::any(handle), !refused};
  }
  void set_graph_property(const std::string& key, const std::string& value,
                          const std::string& type) override {
    record("graph " + key + "=" + value + " " + type);
  }
  void set_vertex_property(const std::string& key, kelvo::any vertex, const std::string& value,
                           const std::string& type) override {
    record("vertex " + name(vertex) + " " + key + "=" + value + " " + type);
  }
  void set_edge_property(const std::string& key, kelvo::any edge, const std::string& value,
                         const std::string& type) override {
    record("edge " + name(edge) + " " + key + "=" + value + " " + type);
  }

 private:
  static std::string name(const kelvo::any& handle) {
    return kelvo::any_cast<std::string>(handle);
  }
  // Logs first, so a throwing call still shows in the log.
  void record(const std::string& line) const {
    const int call = static_cast<int>(log.size());
    log.push_back(line);
    if (call == throw_at_call) throw sink_failure{call};
  }

  bool directed_;
};

/// Reads `document` into `sink` with `graph_index`.
inline void read(const std::string& document, recording_sink& sink,
                 std::size_t graph_index = 0) {
  std::istringstream in(document);
  kelvo::read_graphml(in, sink, graph_index);
}

}  // namespace kelvo_test

#endif  // KELVO_TESTS_GRAPHML_RECORDING_SINK_HPP
