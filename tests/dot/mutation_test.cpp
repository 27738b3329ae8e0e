// kelvo tests: texts mutated at random from a fixed seed. Each must be read
// or refused with a syntax error (never anything else, never a crash or a
// hang), and the compact form and the public parse result must agree on
// every call they make.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kelvo/graph/exceptions.hpp"
#include "recording_graph.hpp"

namespace {

const char* const seeds[] = {
    "strict digraph G { node [shape=box]; a:p:n -> b@w -> {c d} [w=1, l=\"x\\\"y\" + \"z\"];"
    " subgraph s { edge [k=v] e -> f } subgraph s -> g; h [label=<<b>bold</b>>]; }",
    "graph { a -- b -- c; {a b} -- {c d}; subgraph t { x; subgraph u { y } } t2 -- subgraph t;"
    " k=v; graph [r=1] /* c */ // d\n#p\n z:(1,2) }",
    "digraph { a -> b [x y=\"1\" z=<<i>t</i>>]; -1.5 -> .5; \"q\\\n r\" -> { s -> t } }",
};

// Bytes that matter to the grammar, drawn more often than others.
const std::string alphabet = "{}[];=,:@()+-><\"/*#\\\n abgdnes0.";

std::string mutate(std::string text, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    const std::size_t at = random() % text.size();
    switch (random() % 4) {
      case 0:
        text.insert(at, 1, alphabet[random() % alphabet.size()]);
        break;
      case 1:
        text.erase(at, 1 + random() % 3);
        break;
      case 2:
        text[at] = static_cast<char>(random() % 256);
        break;
      default:
        text.insert(at, text.substr(random() % text.size(), random() % 12));
        break;
    }
  }
  return text;
}

TEST(dot_mutation, every_text_is_read_or_refused_the_same_way_by_both_paths) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 1500; ++round) {
    const std::string text = mutate(seeds[round % 3], random);
    SCOPED_TRACE(text);
    for (const bool directed : {false, true}) {
      kelvo_test::recording_graph graph(directed);
      try {
        kelvo::detail::graph::read_graphviz_new(text, &graph);
      } catch (const kelvo::bad_graphviz_syntax&) {
      } catch (const kelvo::directed_graph_error&) {
      } catch (const kelvo::undirected_graph_error&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
      }
      ASSERT_EQ(kelvo_test::read_trace(text, directed), kelvo_test::result_trace(text, directed));
    }
  }
}

}  // namespace
