// kelvo: tests of the XML reader, read_xml_internal.
//
// A tree is compared as a one-line dump: each child is its key, then
// ="value" when the value is not empty, then its children in { }; the root is
// dumped the same way without a key. Bytes outside printable ASCII are
// written \xNN.
#include "kelvo/property_tree/xml_parser.hpp"

#include <gtest/gtest.h>

#include <cstdint>  // std::uint64_t
#include <cstdio>  // std::snprintf
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/records_conversion.hpp"
#include "kelvo/property_tree/detail/inplace_xml.hpp"
#include "kelvo/property_tree/ptree.hpp"

namespace {

using kelvo::property_tree::ptree;
using kelvo::property_tree::xml_parser::read_xml_internal;
using kelvo::property_tree::xml_parser::xml_parser_error;
namespace xp = kelvo::property_tree::xml_parser;

void dump_into(std::string& out, const ptree& tree) {
  if (!tree.data().empty()) {
    out += "=\"";
    for (char c : tree.data()) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7F || byte == '"') {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        out += hex;
      } else {
        out += c;
      }
    }
    out += '"';
  }
  if (!tree.empty()) {
    out += '{';
    bool first = true;
    for (const auto& child : tree) {
      if (!first) out += ' ';
      first = false;
      out += child.first;
      dump_into(out, child.second);
    }
    out += '}';
  }
}

std::string dump(const ptree& tree) {
  std::string out;
  dump_into(out, tree);
  return out;
}

std::string read(const std::string& text, int options) {
  std::istringstream stream(text);
  ptree tree;
  read_xml_internal(stream, tree, options, "");
  return dump(tree);
}

std::string error_of(const std::string& text, int options, const std::string& filename = "") {
  std::istringstream stream(text);
  ptree tree;
  try {
    read_xml_internal(stream, tree, options, filename);
  } catch (const xml_parser_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(xml_reader, option_values_shape_the_tree) {
  const std::string document =
      "<!-- c --><r a='1'>\n  x &amp; <![CDATA[ y ]]>\n  <b/><!--d-->  z  \n</r>";
  const struct {
    int options;
    std::string expected;
  } cases[] = {
      {0,
       "{<xmlcomment>=\" c \" r=\"\\x0A  x &  y \\x0A    z  \\x0A\"{<xmlattr>{a=\"1\"} b "
       "<xmlcomment>=\"d\"}}"},
      {xp::option_text_children,
       "{<xmlcomment>=\" c \" r{<xmlattr>{a=\"1\"} <xmltext>=\"\\x0A  x & \" <xmltext>=\" y \" "
       "<xmltext>=\"\\x0A  \" b <xmlcomment>=\"d\" <xmltext>=\"  z  \\x0A\"}}"},
      {xp::option_skip_comments, "{r=\"\\x0A  x &  y \\x0A    z  \\x0A\"{<xmlattr>{a=\"1\"} b}}"},
      {xp::option_skip_comments | xp::option_tidy_whitespace,
       "{r=\"x & y z\"{<xmlattr>{a=\"1\"} b}}"},
      {xp::option_tidy_whitespace, "{<xmlcomment>=\" c \" r=\"x & y z\"{<xmlattr>{a=\"1\"} b "
                                   "<xmlcomment>=\"d\"}}"},
      {xp::option_text_children | xp::option_skip_comments | xp::option_tidy_whitespace,
       "{r{<xmlattr>{a=\"1\"} <xmltext>=\"x &\" <xmltext>=\" y \" b <xmltext>=\"z\"}}"},
      // Bits other than the three are ignored.
      {8 | xp::option_skip_comments, "{r=\"\\x0A  x &  y \\x0A    z  \\x0A\"{<xmlattr>{a=\"1\"} b}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(read(document, c.options), c.expected);
  }
}

TEST(xml_reader, conversions) {
  const struct {
    int options;
    std::string input;
    std::string expected;
  } cases[] = {
      {6,
       "<graphml><key id=\"weight\" for=\"node\"/><graph id=\"main\"><node id=\"start\"><data "
       "key=\"weight\"> 1.5 </data></node></graph></graphml>",
       "{graphml{key{<xmlattr>{id=\"weight\" for=\"node\"}} graph{<xmlattr>{id=\"main\"} "
       "node{<xmlattr>{id=\"start\"} data=\"1.5\"{<xmlattr>{key=\"weight\"}}}}}}"},
      {6, "", ""},
      {0, " \n\t", ""},
      {0, "<a>x<![CDATA[y]]>z</a>", "{a=\"xyz\"}"},
      {6, "<a>x<![CDATA[y]]>z</a>", "{a=\"xyz\"}"},
      {1, "<a>x<b/>y</a>", "{a{<xmltext>=\"x\" b <xmltext>=\"y\"}}"},
      {0, "<a>x<b/>y</a>", "{a=\"xy\"{b}}"},
      {6, "<a>\n  <b>1</b>\n  <b>2</b>\n</a>", "{a{b=\"1\" b=\"2\"}}"},
      {0, "<a>\n <b>1</b>\n</a>", "{a=\"\\x0A \\x0A\"{b=\"1\"}}"},
      {0, "<!-- hi --><a/>", "{<xmlcomment>=\" hi \" a}"},
      {2, "<!-- hi --><a/>", "{a}"},
      {0, "<![CDATA[top]]><a/><![CDATA[!]]>", "=\"top!\"{a}"},
      {1, "<![CDATA[top]]><a/>", "{<xmltext>=\"top\" a}"},
      {0, "<a x=\"1\" x=\"2\"><b/></a>", "{a{<xmlattr>{x=\"1\" x=\"2\"} b}}"},
      // References may put NULs into values: an element's value and an
      // attribute keep them, a text child ends at the first.
      {0, "<a x=\"a&#0;b\">a&#0;b</a>", "{a=\"a\\x00b\"{<xmlattr>{x=\"a\\x00b\"}}}"},
      {1, "<a>a&#0;b</a>", "{a{<xmltext>=\"a\"}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.options) + ": " + c.input);
    EXPECT_EQ(read(c.input, c.options), c.expected);
  }
}

// Lines are those of the input as it was read, although the parser has by
// then rewritten text before the fault: collapsed whitespace, expanded
// references, references that make line feeds.
TEST(xml_reader, parse_errors_name_file_and_line) {
  const struct {
    std::string input;
    int options;
    std::string expected;
  } cases[] = {
      {"<a>\n<b x>", 6, "<unspecified file>(2): expected ="},
      {"<a x>", 0, "<unspecified file>(1): expected ="},
      {"<a>\n\n  x\n\n  y\n\n</a>\n<b x>", 6, "<unspecified file>(8): expected ="},
      {"<a>\n\n  x\n\n  y\n\n</a>\n<b x>", 0, "<unspecified file>(8): expected ="},
      {"<a x='\n&amp;\n&lt;\n'>\n t &#10;&#10; \n\n u \n</a>\nz", 6,
       "<unspecified file>(9): expected <"},
      {"<a x='\n&amp;\n&lt;\n'>\n t &#10;&#10; \n\n u \n</a>\nz", 0,
       "<unspecified file>(9): expected <"},
      // Faults inside a text run being rewritten.
      {"<a>\n x \n\n y &amp; &#65\n</a>", 6, "<unspecified file>(4): expected ;"},
      {"<a>\n x \n\n y &amp;\n &#x110000;</a>", 6,
       "<unspecified file>(5): invalid numeric character entity"},
      {"<a>\n x \n\n y &#10; &#x110000;</a>", 6,
       "<unspecified file>(4): invalid numeric character entity"},
      {"<a>\n</b>\n<c\n  x\n  =\n  'y", 6, "<unspecified file>(6): expected ' or \""},
      {"<a>", 6, "<unspecified file>(1): unexpected end of data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(error_of(c.input, c.options), c.expected);
  }
  EXPECT_EQ(error_of("<a>\n<b x>", 6, "g.xml"), "g.xml(2): expected =");
}

TEST(xml_reader, error_carries_its_parts_and_throw_location) {
  std::istringstream stream("<a>\n<b x>");
  ptree tree;
  try {
    read_xml_internal(stream, tree, 6, "g.xml");
    FAIL() << "no error";
  } catch (const xml_parser_error& e) {
    EXPECT_EQ(e.message(), "expected =");
    EXPECT_EQ(e.filename(), "g.xml");
    EXPECT_EQ(e.line(), 2u);
    auto* located = dynamic_cast<const kelvo::exception*>(&e);
    ASSERT_NE(located, nullptr);
    EXPECT_STREQ(located->throw_file(), "./kelvo/property_tree/detail/xml_parser_read_inplace");
    EXPECT_EQ(located->throw_line(), 138);
    EXPECT_NE(located->throw_function(), nullptr);
  }
}

TEST(xml_reader, stream_already_failed_or_at_end_is_a_read_error) {
  for (auto state : {std::ios_base::eofbit, std::ios_base::failbit, std::ios_base::badbit}) {
    std::istringstream stream("<a/>");
    stream.setstate(state);
    ptree tree("kept");
    try {
      read_xml_internal(stream, tree, 6, "");
      ADD_FAILURE() << "no error";
    } catch (const xml_parser_error& e) {
      EXPECT_STREQ(e.what(), "<unspecified file>: read error");
      EXPECT_EQ(e.line(), 0u);
      auto* located = dynamic_cast<const kelvo::exception*>(&e);
      ASSERT_NE(located, nullptr);
      EXPECT_EQ(located->throw_line(), 101);
    }
    EXPECT_EQ(dump(tree), "=\"kept\"");
  }
  std::istringstream stream("");
  stream.setstate(std::ios_base::eofbit);
  EXPECT_EQ(error_of("", 0, "g.xml"), "no error");
  ptree tree;
  EXPECT_THROW(read_xml_internal(stream, tree, 0, "g.xml"), xml_parser_error);
}

TEST(xml_reader, tree_is_replaced_on_success_and_kept_on_failure) {
  ptree tree("old");
  tree.push_back(ptree::value_type("child", ptree("1")));
  {
    std::istringstream broken("<a><b x='1'/>");
    EXPECT_THROW(read_xml_internal(broken, tree, 6, ""), xml_parser_error);
    EXPECT_EQ(dump(tree), "=\"old\"{child=\"1\"}");
  }
  std::istringstream good("<a/>");
  read_xml_internal(good, tree, 6, "");
  EXPECT_EQ(dump(tree), "{a}");
}

TEST(xml_reader, stream_is_left_at_its_end_without_skipws) {
  std::istringstream stream("<a>1</a>  ");
  ptree tree;
  read_xml_internal(stream, tree, 6, "");
  EXPECT_FALSE(stream.flags() & std::ios_base::skipws);
  EXPECT_EQ(stream.rdbuf()->sgetc(), std::char_traits<char>::eof());
  EXPECT_TRUE(stream.good());
}

/// What a trickle_buffer throws when told to fail.
struct source_failure {};

// A buffer that hands out a few bytes at a time and says nothing of what is
// left, as a pipe would: the reader must take everything up to the end. Told
// to, it throws source_failure once `fail_at` bytes are handed out.
class trickle_buffer : public std::streambuf {
 public:
  explicit trickle_buffer(std::string text, std::size_t fail_at = std::string::npos)
      : text_(std::move(text)), fail_at_(fail_at) {
    if (fail_at_ < text_.size()) text_.resize(fail_at_);
  }

 protected:
  int_type underflow() override {
    if (position_ >= fail_at_) throw source_failure{};
    if (position_ >= text_.size()) return traits_type::eof();
    std::size_t piece = std::min<std::size_t>(7, text_.size() - position_);
    char* start = &text_[position_];
    setg(start, start, start + piece);
    position_ += piece;
    return traits_type::to_int_type(*start);
  }

 private:
  std::string text_;
  std::size_t fail_at_;
  std::size_t position_ = 0;
};

// An exception from the stream's buffer, whether at the first byte or in the
// middle, comes out unchanged and leaves the tree as it was.
TEST(xml_reader, stream_failure_passes_out_unchanged) {
  for (std::size_t fail_at : {0, 5, 20}) {
    SCOPED_TRACE(fail_at);
    trickle_buffer source("<a><b x='1'>text</b><c/></a>", fail_at);
    std::istream stream(&source);
    ptree tree("kept");
    tree.push_back(ptree::value_type("old", ptree("child")));
    EXPECT_THROW(read_xml_internal(stream, tree, 6, ""), source_failure);
    EXPECT_EQ(tree.data(), "kept");
    EXPECT_EQ(tree.get_child("old").data(), "child");
  }
}

// Also wide enough for the reader to file the children of `r` in several
// batches; their order must survive that.
TEST(xml_reader, stream_read_to_its_end_in_pieces) {
  constexpr int count = 150000;
  std::string text = "<r>";
  for (int i = 0; i < count; ++i) text += "<n>" + std::to_string(i) + "</n>";
  text += "</r>";
  trickle_buffer source(text);
  std::istream stream(&source);
  ptree tree;
  read_xml_internal(stream, tree, 6, "");
  const ptree& r = tree.get_child("r");
  ASSERT_EQ(r.size(), static_cast<std::size_t>(count));
  int expected = 0;
  for (const auto& child : r) {
    ASSERT_EQ(child.second.data(), std::to_string(expected)) << "child " << expected;
    ++expected;
  }
}

// The reader builds each node's children at once at their exact size. Parts
// of the tree taken out, grown or copied must stay intact after the rest is
// destroyed; the sanitizer build reports any storage freed too early or
// never. The document has lone children, small and large blocks and
// heap-allocated keys and values.
TEST(xml_reader, parts_of_a_tree_outlive_the_rest) {
  const std::string long_name = "an_attribute_name_too_long_for_the_small_string_buffer";
  const std::string long_value = "a value much too long for the small-string buffer";
  std::string wide = "<wide " + long_name + "='" + long_value + "'>";
  std::string wide_dump = "wide{<xmlattr>{" + long_name + "=\"" + long_value + "\"}";
  for (int j = 0; j < 12; ++j) {
    wide += "<c>" + std::to_string(j) + "</c>";
    wide_dump += " c=\"" + std::to_string(j) + "\"";
  }
  wide += "</wide>";
  wide_dump += "}";
  std::string text = "<r>";
  for (int i = 0; i < 60000; ++i) {
    text += "<e id='" + std::to_string(i) + "'><v>" + std::to_string(i) + "</v>";
    if (i % 1000 == 0) text += wide;
    text += "</e>";
  }
  text += "</r>";
  std::istringstream stream(text);
  auto tree = std::make_unique<ptree>();
  read_xml_internal(stream, *tree, 6, "");

  ptree& r = tree->get_child("r");
  ptree taken;
  taken.swap(std::next(r.begin(), 3000)->second);
  const ptree copied(std::next(r.begin(), 59999)->second);
  ptree& grown = r.begin()->second;  // its children block moves onto the heap
  grown.push_back(ptree::value_type("extra", ptree("x")));
  ptree& lone = grown.get_child("v");  // gets a lone child, then a block
  lone.push_back(ptree::value_type("w", ptree("1")));
  lone.push_back(ptree::value_type("w", ptree("2")));
  ptree kept;
  kept.swap(grown);
  tree.reset();

  EXPECT_EQ(dump(taken), "{<xmlattr>{id=\"3000\"} v=\"3000\" " + wide_dump + "}");
  EXPECT_EQ(taken.get<std::string>("wide/c"), "0");
  EXPECT_EQ(dump(copied), "{<xmlattr>{id=\"59999\"} v=\"59999\"}");
  EXPECT_EQ(dump(kept), "{<xmlattr>{id=\"0\"} v=\"0\"{w=\"1\" w=\"2\"} " + wide_dump +
                            " extra=\"x\"}");
}

TEST(xml_reader, nesting_bound_is_a_parse_error_with_its_line) {
  std::string text = "<r>\n";
  for (int i = 0; i < 200000; ++i) text += "<e>";
  EXPECT_EQ(error_of(text, 6), "<unspecified file>(2): element nesting too deep");
}

// The reader builds its tree while parsing. Converting the parser's record
// tree afterwards with read_xml_node, node by node, must give the same tree
// and the same errors.
namespace ix = kelvo::property_tree::detail::inplace_xml;

std::string read_through_records(const std::string& text, int options) {
  ptree tree;
  std::string error;
  if (!kelvo_test::read_through_records(text, options, tree, error)) return "error: " + error;
  return dump(tree);
}

std::string read_directly(const std::string& text, int options) {
  try {
    return read(text, options);
  } catch (const xml_parser_error& e) {
    return "error: " + e.message();
  }
}

// One node and its subtree go after what the tree holds already; the node's
// siblings stay out. A chain as deep as the parser allows converts whole.
TEST(xml_reader, read_xml_node_converts_one_node_and_its_subtree) {
  std::string text = "<a x='1'><b>t<!--c--></b>u<![CDATA[v]]></a><z/>";
  text.push_back('\0');
  ix::xml_document<char> document;
  document.parse<ix::flag_keep_comments>(&text[0]);
  ptree tree("kept");
  tree.push_back(ptree::value_type("old", ptree()));
  xp::read_xml_node(document.first_child(), tree, 0);
  EXPECT_EQ(dump(tree), "=\"kept\"{old a=\"uv\"{<xmlattr>{x=\"1\"} b=\"t\"{<xmlcomment>=\"c\"}}}");
  ptree texts;
  xp::read_xml_node(document.first_child(), texts, 1 | 2);
  EXPECT_EQ(dump(texts),
            "{a{<xmlattr>{x=\"1\"} b{<xmltext>=\"t\"} <xmltext>=\"u\" <xmltext>=\"v\"}}");

  std::string deep;
  for (std::size_t i = 0; i < ix::max_element_depth; ++i) deep += "<e>";
  for (std::size_t i = 0; i < ix::max_element_depth; ++i) deep += "</e>";
  deep.push_back('\0');
  ix::xml_document<char> nested;
  nested.parse<0>(&deep[0]);
  ptree chain;
  xp::read_xml_node(nested.first_child(), chain, 0);
  std::size_t depth = 0;
  for (const ptree* node = &chain; !node->empty(); node = &node->begin()->second) ++depth;
  EXPECT_EQ(depth, ix::max_element_depth);
}

TEST(xml_reader, tree_matches_a_conversion_of_the_records) {
  std::vector<std::pair<std::string, std::string>> inputs = {
      {"mixed", "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'x'>]><!--c--><r a='1&amp;2'>"
                "\n <x>t&#0;u</x><![CDATA[ c ]]> &lt; <!-- d --> <y b=\"\" c='&#x20;'/>\n</r>"},
      {"broken", "<r><x a='1'>text</x><y></r>"},
  };
  if (std::filesystem::is_directory(KELVO_CORPUS_DIR "/graphml")) {
    for (const auto& entry : std::filesystem::directory_iterator(KELVO_CORPUS_DIR "/graphml")) {
      std::ifstream file(entry.path(), std::ios::binary);
      inputs.emplace_back(entry.path().filename().string(),
                          std::string(std::istreambuf_iterator<char>(file), {}));
    }
  }
  for (const auto& input : inputs) {
    for (int options = 0; options < 8; ++options) {
      SCOPED_TRACE(input.first + " under option value " + std::to_string(options));
      EXPECT_EQ(read_directly(input.second, options), read_through_records(input.second, options));
    }
  }
}

// Damaged documents exercise the error paths of both builders: byte flips,
// cuts and insertions of markup bytes, from a fixed seed.
TEST(xml_reader, damaged_documents_fail_alike_in_both_builders) {
  const std::string seeds[] = {
      "<?xml version='1.0'?>\n<!DOCTYPE g [<!ELEMENT g ANY>]>\n<g a=\"1\" b='&amp;&#x41;'>\n"
      "  <n id=\"x\">t &lt; u<![CDATA[c]]><!-- k --></n>\n  <e/>&#10;  </g>\n",
      "<r><a x='1'y=\"2\">&#65;&#x3b1;&#1F600;</a>\t<b>\r\n</b></r>",
  };
  const char alphabet[] = "<>/=!?-[]&#;'\" \n\tax0\xC3";
  std::uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 400; ++round) {
      std::string text = seed;
      for (int edit = 0, edits = 1 + static_cast<int>(next() % 3); edit < edits; ++edit) {
        std::size_t at = next() % (text.size() + 1);
        char byte = alphabet[next() % (sizeof alphabet - 1)];
        switch (next() % 3) {
          case 0: if (at < text.size()) text[at] = byte; break;
          case 1: text.insert(at, 1, byte); break;
          default: text.resize(at);
        }
      }
      SCOPED_TRACE(text);
      for (int options : {0, 1, 6, 7})
        ASSERT_EQ(read_directly(text, options), read_through_records(text, options))
            << "option value " << options;
    }
  }
}

}  // namespace
