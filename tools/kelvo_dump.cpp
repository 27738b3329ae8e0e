// kelvo-dump: reads a DOT or GraphML file with kelvo and prints every call the
// reader makes on its graph builder, one line each, then a summary.
//
// The format is chosen by the file name (.dot and .gv are DOT; .graphml and
// .xml are GraphML) or by --dot / --graphml. A builder must say up front
// whether it builds a directed graph; the tool answers "directed" first and,
// when the reader reports the other kind, reads again as undirected. Nothing
// is printed until a read has succeeded, so a retried read leaves no trace.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/any.hpp"
#include "kelvo/graph/graphml.hpp"
#include "kelvo/graph/graphviz.hpp"

namespace {

enum class format { unknown, dot, graphml };

struct options {
  format input_format = format::unknown;
  std::size_t graph_index = 0;
  bool summary_only = false;
  std::string path;
};

// Text in double quotes, with quotes, backslashes and control bytes escaped so
// that every call stays on one line.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Records a DOT read as lines.
class dot_dump : public kelvo::detail::graph::mutate_graph {
 public:
  explicit dot_dump(bool directed) : directed_(directed) {}

  bool is_directed() const override { return directed_; }
  void add_node(const std::string& name) override {
    ++nodes;
    lines.push_back("node " + quoted(name));
  }
  void add_edge(const kelvo::detail::graph::edge_t& edge, const std::string& source,
                const std::string& target) override {
    ++edges;
    lines.push_back("edge " + std::to_string(edge.index) + " " + quoted(source) +
                    (directed_ ? " -> " : " -- ") + quoted(target));
  }
  void set_node_property(const std::string& name, const std::string& node,
                         const std::string& value) override {
    lines.push_back("  node " + quoted(node) + " " + quoted(name) + " = " + quoted(value));
  }
  void set_edge_property(const std::string& name, const kelvo::detail::graph::edge_t& edge,
                         const std::string& value) override {
    lines.push_back("  edge " + std::to_string(edge.index) + " " + quoted(name) + " = " +
                    quoted(value));
  }
  void set_graph_property(const std::string& name, const std::string& value) override {
    lines.push_back("graph " + quoted(name) + " = " + quoted(value));
  }
  void finish_graph() override { lines.push_back("finish"); }

  std::vector<std::string> lines;
  std::size_t nodes = 0;
  std::size_t edges = 0;

 private:
  bool directed_;
};

// Records a GraphML read as lines. Vertices and edges are numbered in the
// order the reader creates them; the handles it gets back are those numbers.
class graphml_dump : public kelvo::mutate_graph {
 public:
  explicit graphml_dump(bool directed) : directed_(directed) {}

  bool is_directed() const override { return directed_; }
  kelvo::any add_vertex() override {
    lines.push_back("vertex " + std::to_string(nodes));
    return nodes++;
  }
  std::pair<kelvo::any, bool> add_edge(kelvo::any source, kelvo::any target) override {
    lines.push_back("edge " + std::to_string(edges) + " " + number(source) +
                    (directed_ ? " -> " : " -- ") + number(target));
    return {edges++, true};
  }
  void set_graph_property(const std::string& name, const std::string& value,
                          const std::string& type) override {
    lines.push_back("graph " + quoted(name) + " (" + type + ") = " + quoted(value));
  }
  void set_vertex_property(const std::string& name, kelvo::any vertex, const std::string& value,
                           const std::string& type) override {
    lines.push_back("  vertex " + number(vertex) + " " + quoted(name) + " (" + type + ") = " +
                    quoted(value));
  }
  void set_edge_property(const std::string& name, kelvo::any edge, const std::string& value,
                         const std::string& type) override {
    lines.push_back("  edge " + number(edge) + " " + quoted(name) + " (" + type + ") = " +
                    quoted(value));
  }

  std::vector<std::string> lines;
  std::size_t nodes = 0;
  std::size_t edges = 0;

 private:
  static std::string number(const kelvo::any& handle) {
    return std::to_string(kelvo::any_cast<std::size_t>(handle));
  }
  bool directed_;
};

// Everything left in `in`, taken in large blocks.
std::string read_all(std::istream& in, const std::string& name) {
  std::string text;
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw std::runtime_error("cannot read " + name);
  return text;
}

// The whole file, or standard input for "-". A directory opens as a file
// that reads as empty, so it is refused by name first.
std::string read_file(const std::string& path) {
  if (path == "-") return read_all(std::cin, "standard input");
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    throw std::runtime_error("cannot read " + path + ": it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return read_all(in, path);
}

// A graph number: decimal digits only, within range.
bool parse_graph_index(const std::string& text, std::size_t& index) {
  if (text.empty() || text.size() > 19) return false;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  index = value;
  return true;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

format guess_format(const std::string& path) {
  for (const char* suffix : {".dot", ".gv", ".DOT", ".GV"})
    if (ends_with(path, suffix)) return format::dot;
  for (const char* suffix : {".graphml", ".xml", ".GRAPHML", ".XML"})
    if (ends_with(path, suffix)) return format::graphml;
  return format::unknown;
}

// Reads with a directed builder, then, if the text is of the other kind, with
// an undirected one. Returns the builder that succeeded.
template <class Dump, class Read>
Dump read_either_way(Read read) {
  try {
    Dump directed(true);
    read(directed);
    return directed;
  } catch (const kelvo::undirected_graph_error&) {
    Dump undirected(false);
    read(undirected);
    return undirected;
  }
}

template <class Dump>
void print(const Dump& dump, const options& opts, const char* node_word) {
  if (!opts.summary_only) {
    for (const auto& line : dump.lines) std::cout << line << '\n';
  }
  std::cout << dump.nodes << ' ' << node_word << ", " << dump.edges << " edges\n";
}

// 0 once everything printed has reached standard output, else 1 with a
// message: a full disk or a closed pipe shows only as the stream's state.
int output_written() {
  if (std::cout.flush()) return 0;
  std::cerr << "kelvo-dump: cannot write the output\n";
  return 1;
}

// The usage text, on standard output when asked for, else on standard error
// after a wrong command line.
int usage(std::ostream& out = std::cerr) {
  out << "usage: kelvo-dump [--dot | --graphml] [--graph N | --all-graphs] [--summary] FILE\n"
         "  Prints every call kelvo's reader makes on its graph builder.\n"
         "  FILE may be - for standard input (then name the format).\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  options opts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dot") {
      opts.input_format = format::dot;
    } else if (arg == "--graphml") {
      opts.input_format = format::graphml;
    } else if (arg == "--all-graphs") {
      opts.graph_index = std::numeric_limits<std::size_t>::max();
    } else if (arg == "--graph" && i + 1 < argc) {
      if (!parse_graph_index(argv[++i], opts.graph_index)) {
        std::cerr << "kelvo-dump: --graph takes a graph number (0 for the first), not "
                  << argv[i] << '\n';
        return 2;
      }
    } else if (arg == "--summary") {
      opts.summary_only = true;
    } else if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      return output_written();
    } else if (opts.path.empty() && (arg == "-" || arg[0] != '-')) {
      opts.path = arg;
    } else {
      return usage();
    }
  }
  if (opts.path.empty()) return usage();
  if (opts.input_format == format::unknown) opts.input_format = guess_format(opts.path);
  if (opts.input_format == format::unknown) {
    std::cerr << "kelvo-dump: cannot tell the format of " << opts.path
              << "; say --dot or --graphml\n";
    return 2;
  }

  try {
    const std::string text = read_file(opts.path);
    if (opts.input_format == format::dot) {
      auto dump = read_either_way<dot_dump>(
          [&](dot_dump& g) { kelvo::detail::graph::read_graphviz_new(text, &g); });
      print(dump, opts, "nodes");
    } else {
      auto dump = read_either_way<graphml_dump>([&](graphml_dump& g) {
        std::istringstream in(text);
        kelvo::read_graphml(in, g, opts.graph_index);
      });
      print(dump, opts, "vertices");
    }
  } catch (const std::exception& e) {
    std::cerr << "kelvo-dump: " << opts.path << ": " << e.what() << '\n';
    return 1;
  }
  return output_written();
}
