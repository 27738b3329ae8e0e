// kelvo: read_graphml against the same walk over a whole property tree
// (tree_walk.hpp), which must agree exactly. Inputs: the corpus, the
// samples, the fuzz inputs, documents made to reach every corner of the
// walk, and a few hundred damaged copies of them.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint32_t
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tree_walk.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo_test::all_graphs;
using kelvo_test::outcome;
using kelvo_test::read_product;
using kelvo_test::read_settings;
using kelvo_test::read_through_tree;

void expect_same_reads(const std::string& document) {
  const read_settings settings[] = {
      {0, true, -1, false},          {0, false, -1, false}, {1, true, -1, false},
      {all_graphs, true, -1, false}, {all_graphs, false, 1, false}, {2, true, 0, false},
  };
  for (const read_settings& s : settings) {
    SCOPED_TRACE("graph index " + std::to_string(s.graph_index) +
                 (s.directed ? ", directed" : ", undirected"));
    EXPECT_EQ(outcome(document, s, read_product), outcome(document, s, read_through_tree));
  }
}

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every corner of the walk and of what the records keep: several graphml
// elements, keys before and after graphs and redeclared, defaults repeated,
// duplicate attributes, selected and unselected graphs with nested graphs,
// graphs inside nodes and edges, values in several runs (CDATA, text around
// child elements, references, a NUL from a reference), data at every level
// and in unread places, and elements whose names are near the ones read.
const char* const corner_documents[] = {
    R"(<?xml version="1.0"?>
<other><graph edgedefault="directed"><node id="x"/></graph></other>
<graphml>
  <key id="b" for="node" attr.name="second" attr.type="int" id="ignored"><default>2</default><default>3</default></key>
  <key id="a" for="edge" attr.name="first" for="node"><default> one <x>hidden</x> two </default></key>
  <key id="g" for="graph" attr.name="title"><default><![CDATA[ raw ]]>and &amp; more</default></key>
  <Key id="z" for="bad"/>
  <node id="outside"/>
  <data key="g">not graph data</data>
  <graph edgedefault="directed" edgedefault="undirected">
    <data key="g">first &#65;<b>bold</b> tail<![CDATA[]]></data>
    <data>no key here</data>
    <node id="n1" id="n1b"><data key="b" key="a">v1</data><data key="missing">v2</data>
      <port name="p"><data key="b">in port</data></port>
      <graph edgedefault="directed"><node id="in-node"/></graph>
    </node>
    <node id="n1"><data key="a">again</data></node>
    <nodes id="nope"/>
    <edge source="n1" target="n2" directed="true"><data key="a">e1</data><data key="a"> e1b </data></edge>
    <edge source="n2" target="n1" directed="false"/>
    <edge source="n3" target="n3" directed=""><graph edgedefault="directed"><node id="in-edge"/></graph></edge>
    <graph edgedefault="undirected">
      <node id="nested"/><edge source="nested" target="n1"/>
      <graph edgedefault="directed"><edge source="deep" target="deep"/></graph>
    </graph>
  </graph>
  <graph edgedefault="undirected">
    <data key="g">second graph data</data>
    <node id="m1"><data key="b">&#0;nul&#x0;</data></node>
    <edge source="m1" target="n1"/>
  </graph>
  <graph>
    <node id="third"/>
  </graph>
  <key id="late" for="node" attr.name="late"><default>L</default></key>
</graphml>
<graphml><key id="q" for="nonsense"/></graphml>
)",
    R"(<graphml><graph edgedefault="directed"><edge source="a"/></graph></graphml>)",
    R"(<graphml><graph edgedefault="directed"><edge target="a"/></graph></graphml>)",
    R"(<graphml><graph edgedefault="directed"><node/></graph></graphml>)",
    R"(<graphml><graph edgedefault="directed"><node id="a"><data/></node></graph></graphml>)",
    R"(<graphml><key id="d" for="Node"/></graphml>)",
    R"(<graphml><key/><graph edgedefault="directed"/></graphml>)",
    R"(<root><graphml/></root>)",
    R"(<graphml><graph edgedefault="x"><edge source="a" target="b"/></graph><graph/></graphml>)",
    R"(<graphml><graph/><graph edgedefault="directed"><node id="a"/></graph></graphml>)",
    R"(<graphml>
<graph edgedefault="directed">
<node id="a">
<data key="k">line

  two</data>
</node><edge source="a" target="a"/></graph></graphml>
<!-- trailing -->)",
    "\xEF\xBB\xBF<graphml><graph edgedefault='directed'><node id='a&#10;b'/></graph></graphml>",
    "",
    "   ",
};

std::vector<std::string> seed_documents() {
  std::vector<std::string> seeds(std::begin(corner_documents), std::end(corner_documents));
  const fs::path samples = fs::path(KELVO_SOURCE_DIR) / "samples" / "demo.graphml";
  if (fs::exists(samples)) seeds.push_back(file_text(samples));
  return seeds;
}

// Damaged copies of a document: cut short, a byte changed, a byte dropped,
// one attribute or element name spoiled; chosen by a fixed generator so that
// every run reads the same documents.
std::vector<std::string> damaged_copies(const std::string& document, std::uint32_t seed,
                                        int count) {
  std::vector<std::string> copies;
  if (document.empty()) return copies;
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&state](std::size_t bound) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::size_t>((state >> 8) % bound);
  };
  const char replacements[] = "<>/=\"'&;# x\n\0]";
  const char* const names[] = {"id=", "key=", "source=", "target=", "edgedefault=",
                               "for=", "<node", "<edge", "<data", "<graph", "<key"};
  for (int i = 0; i < count; ++i) {
    std::string copy = document;
    switch (i % 4) {
      case 0:
        copy.resize(next(copy.size()));
        break;
      case 1:
        copy[next(copy.size())] = replacements[next(sizeof replacements - 1)];
        break;
      case 2:
        copy.erase(next(copy.size()), 1);
        break;
      default: {
        const std::string name = names[next(sizeof names / sizeof names[0])];
        const std::size_t at = copy.find(name, next(copy.size()));
        if (at == std::string::npos) continue;
        copy[at + name.size() / 2] ^= 0x20;  // a letter's case, or '=' into a blank
      }
    }
    copies.push_back(copy);
  }
  return copies;
}

TEST(graphml_equivalence, corner_documents) {
  for (const std::string& document : seed_documents()) {
    SCOPED_TRACE(document.substr(0, 80));
    expect_same_reads(document);
  }
}

TEST(graphml_equivalence, damaged_documents) {
  std::uint32_t seed = 0;
  for (const std::string& document : seed_documents()) {
    for (const std::string& copy : damaged_copies(document, ++seed, 60)) {
      SCOPED_TRACE(copy);
      expect_same_reads(copy);
    }
  }
}

// The reader knows where its buffer ends and scans runs in blocks up to
// there; a NUL byte in the stream still ends the input where it stands,
// inside a long value, a name or between elements alike.
TEST(graphml_equivalence, a_nul_byte_ends_the_input_wherever_it_falls) {
  const std::string document =
      R"(<graphml><key id="k" for="node" attr.name="label"/><graph edgedefault="directed">)"
      R"(<node id="a-vertex-id-longer-than-a-block-of-sixteen">)"
      R"(<data key="k">a text run longer than a block, and one more block</data></node>)"
      R"(</graph></graphml>)";
  for (std::size_t at = 0; at < document.size(); ++at) {
    std::string copy = document;
    copy[at] = '\0';
    SCOPED_TRACE(at);
    expect_same_reads(copy);
  }
}

TEST(graphml_equivalence, failed_stream) {
  const read_settings failed = {0, true, -1, true};
  EXPECT_EQ(outcome("<graphml/>", failed, read_product),
            outcome("<graphml/>", failed, read_through_tree));
}

TEST(graphml_equivalence, corpus_samples_and_fuzz_inputs) {
  std::vector<fs::path> files;
  const fs::path folders[] = {fs::path(KELVO_CORPUS_DIR) / "graphml",
                              fs::path(KELVO_SOURCE_DIR) / "fuzz" / "inputs" / "xml"};
  for (const fs::path& folder : folders) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  }
  if (files.empty()) GTEST_SKIP() << "no corpus at " << KELVO_CORPUS_DIR;
  std::uint32_t seed = 1000;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string document = file_text(file);
    expect_same_reads(document);
    for (const std::string& copy : damaged_copies(document, ++seed, 4)) expect_same_reads(copy);
  }
}

}  // namespace
