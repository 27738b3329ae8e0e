// kelvo: tests of the in-place XML parser.
//
// Most cases are rows of a table: an input, a flag set and the document's
// canonical dump, or an input and the exact error with its offset. The dump is
// one line: an element is its name, its attributes in [ ], its children in
// { }; text is "..." , CDATA cdata"...", comments comment"..."; bytes outside
// printable ASCII are written \xNN, so NULs and UTF-8 output are visible.
#include "kelvo/property_tree/detail/inplace_xml.hpp"

#include <gtest/gtest.h>

#include <cstdio>  // std::snprintf
#include <string>
#include <vector>

namespace {

namespace ix = kelvo::property_tree::detail::inplace_xml;

using node = ix::xml_node<char>;

constexpr int keep = ix::flag_keep_comments;
constexpr int tidy = ix::flag_trim_data | ix::flag_collapse_spaces;

void quote(std::string& out, const char* text, std::size_t size) {
  out += '"';
  for (std::size_t i = 0; i < size; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
}

// Iterative, like the code under test, so a deep document can be dumped.
std::string dump(const node& document) {
  std::string out;
  const node* n = document.first_child();
  while (n) {
    switch (n->kind()) {
      case ix::kind_element: {
        out.append(n->name(), n->name_size());
        EXPECT_EQ(n->name_size(), std::string(n->name()).size()) << "name not terminated";
        if (n->first_attribute()) {
          out += '[';
          for (auto* a = n->first_attribute(); a; a = a->next_attribute()) {
            if (a != n->first_attribute()) out += ' ';
            out.append(a->name(), a->name_size());
            out += '=';
            quote(out, a->value(), a->value_size());
          }
          out += ']';
        }
        break;
      }
      case ix::kind_data:
        quote(out, n->value(), n->value_size());
        break;
      case ix::kind_cdata:
        out += "cdata";
        quote(out, n->value(), n->value_size());
        break;
      case ix::kind_comment:
        out += "comment";
        quote(out, n->value(), n->value_size());
        break;
      default:
        out += "?";
    }
    if (n->first_child()) {
      out += '{';
      n = n->first_child();
      continue;
    }
    while (n && !n->next_sibling()) {
      n = n->parent();
      if (n == &document || !n) return out;
      out += '}';
    }
    out += ' ';
    n = n->next_sibling();
  }
  return out;
}

// A literal's bytes, NULs included, without the literal's own terminator.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

template <int Flags>
std::string parse_and_dump(std::string text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  ix::xml_document<char> document;
  document.parse<Flags>(buffer.data());
  return dump(document);
}

std::string parse_and_dump(int flags, const std::string& text) {
  switch (flags) {
    case 0: return parse_and_dump<0>(text);
    case keep: return parse_and_dump<keep>(text);
    case tidy: return parse_and_dump<tidy>(text);
    case tidy | keep: return parse_and_dump<tidy | keep>(text);
  }
  ADD_FAILURE() << "flag set not instantiated: " << flags;
  return {};
}

struct dump_case {
  int flags;
  std::string input;
  std::string expected;
};

TEST(inplace_xml, documents) {
  const dump_case cases[] = {
      // Empty and prolog-only documents make no node.
      {0, "", ""},
      {0, " \t\r\n", ""},
      {0, "\xEF\xBB\xBF<a/>", "a"},
      {0, "<?xml version=\"1.0\"?><?XML version=\"1.0\"?><?php x ?><a/>", "a"},
      {0, "<?xml?><a/>", "a"},
      {0, "<!DOCTYPE r [ <!ELEMENT r ANY> ]><r/>", "r"},
      {0, "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", "r"},
      {0, "<!DOCTYPEr><![cdata[x]]><!-x><r/>", "r"},
      {0, "<a/><b/>\n<c/>", "a b c"},
      // A NUL at the top level ends the document.
      {0, bytes("<a/>\0junk"), "a"},
      // Names and attributes.
      {0, "<a=b><x<y/></z>", "a=b{x<y}"},
      {0, "<a x=\"1\"y='2' z = \"3\"/>", "a[x=\"1\" y=\"2\" z=\"3\"]"},
      {0, "<a x=\"1\" x=\"2\"/>", "a[x=\"1\" x=\"2\"]"},
      {0, "<a \"x\"=\"1\"/>", "a[\"x\"=\"1\"]"},
      {0, "<a x=\"it's\" y='say \"hi\"' z=\"a<b\"/>",
       "a[x=\"it's\" y=\"say \\x22hi\\x22\" z=\"a<b\"]"},
      {0, "<a \xC3\xA9=\"\xE2\x82\xAC\"/>", "a[\xC3\xA9=\"\\xE2\\x82\\xAC\"]"},
      // End tags are not matched against their element.
      {0, "<a></b>", "a"},
      {0, "<a></>", "a"},
      {0, "<a><b></b ></a>", "a{b}"},
      // Comments, CDATA.
      {keep, "<!----><!-- a -- b --><a/>", "comment\"\" comment\" a -- b \" a"},
      {0, "<!----><!-- a -- b --><a><!-- c --></a>", "a"},
      {0, "<a><![CDATA[x]]y<&amp;]]></a>", "a{cdata\"x]]y<&amp;\"}"},
      {0, "<![CDATA[top]]><a/>", "cdata\"top\" a"},
      // Text: references.
      {0, "<a>a &amp; b|x&lt;y&gt;z|&apos;&quot;</a>", "a{\"a & b|x<y>z|'\\x22\"}"},
      {0, "<a x='it&apos;s'/>", "a[x=\"it's\"]"},
      {0, "<a>&AMP;&amp &nbsp;&</a>", "a{\"&AMP;&amp &nbsp;&\"}"},
      {0, "<a>&#65;&#x41;&#1a;</a>", "a{\"AA\\x14\"}"},
      {0, "<a>&#;&#x;&#0;</a>", "a{\"\\x00\\x00\\x00\"}"},
      {0, "<a>&#233;&#x20AC;&#x1F600;&#x10FFFF;&#xD800;</a>",
       "a{\"\\xC3\\xA9\\xE2\\x82\\xAC\\xF0\\x9F\\x98\\x80\\xF4\\x8F\\xBF\\xBF\\xED\\xA0\\x80\"}"},
      {0, "<a x=\"a&#0;b\"/>", "a[x=\"a\\x00b\"]"},
      // Text: whitespace under each flag set.
      {0, "<a> \t\na \t\nb \n</a>", "a{\" \\x09\\x0Aa \\x09\\x0Ab \\x0A\"}"},
      {tidy, "<a> \t\na \t\nb \n</a>", "a{\"a b\"}"},
      {tidy, "<a> <b/> </a>", "a{b}"},
      {0, "<a> <b/> </a>", "a{\" \" b \" \"}"},
      {tidy, "<a>a&#32;&#32;</a>", "a{\"a \"}"},
      {tidy, "<a>a&#10;</a>", "a{\"a\\x0A\"}"},
      {tidy, "<a>&#32;</a>", "a{\"\"}"},
      {tidy, "<a>x<b/>  y  z  <c/></a>", "a{\"x\" b \"y z\" c}"},
      {tidy | keep, "<a> x <!-- c --> y </a>", "a{\"x\" comment\" c \" \"y\"}"},
      // Attribute values are never collapsed.
      {tidy, "<a x=\" 1 \t\n 2 \"/>", "a[x=\" 1 \\x09\\x0A 2 \"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + ": " + c.input);
    EXPECT_EQ(parse_and_dump(c.flags, c.input), c.expected);
  }
}

struct error_case {
  std::string input;
  std::string message;
  std::size_t offset;
};

TEST(inplace_xml, errors_name_their_position) {
  const error_case cases[] = {
      {"x", "expected <", 0},
      {"<a/>x", "expected <", 4},
      {"<a/>\xEF\xBB\xBF", "expected <", 4},
      {"<!DOCTYPE r [ <!ENTITY e \"]\"> ]>", "expected <", 30},
      {"<?xml version", "unexpected end of data", 13},
      {"<!-- x", "unexpected end of data", 6},
      {"<![CDATA[x]>", "unexpected end of data", 12},
      {"<!DOCTYPE r [ >", "unexpected end of data", 15},
      {"<!DOCTYPE r", "unexpected end of data", 11},
      {"<!x", "unexpected end of data", 3},
      {"<a><b></a>", "unexpected end of data", 10},
      {"<a>text", "unexpected end of data", 7},
      {"<a>", "unexpected end of data", 3},
      {"< a>", "expected element name", 1},
      {"<>", "expected element name", 1},
      {"</a>", "expected element name", 1},
      {"<", "expected element name", 1},
      {"<a", "expected >", 2},
      {"<a / >", "expected >", 4},
      {"<a x='1'!>", "expected >", 8},
      {"<a></ a>", "expected >", 6},
      {"<a></a b>", "expected >", 7},
      {"<a b", "expected =", 4},
      {"<a b>", "expected =", 4},
      {"<a b=", "expected ' or \"", 5},
      {"<a b=1>", "expected ' or \"", 5},
      {"<a b='x", "expected ' or \"", 7},
      {"<a b=\"x'/>", "expected ' or \"", 10},
      {"<a>&#X41;</a>", "expected ;", 5},
      {"<a>&#65</a>", "expected ;", 7},
      {"<a x='&#12z;'/>", "expected ;", 10},
      // The position of an invalid code point is the write position.
      {"<a>&#x110000;</a>", "invalid numeric character entity", 3},
      {"<a>ab&amp;&#x110000;</a>", "invalid numeric character entity", 6},
      // Digits past 64 bits must not wrap round to a valid character:
      // 2^64 + 65 in decimal and 2^64 + 0x41 in hexadecimal.
      {"<a>&#18446744073709551681;</a>", "invalid numeric character entity", 3},
      {"<a>&#x10000000000000041;</a>", "invalid numeric character entity", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<char> buffer(c.input.begin(), c.input.end());
    buffer.push_back('\0');
    ix::xml_document<char> document;
    try {
      document.parse<0>(buffer.data());
      ADD_FAILURE() << "no error";
    } catch (const ix::parse_error& e) {
      EXPECT_STREQ(e.what(), c.message.c_str());
      EXPECT_EQ(static_cast<std::size_t>(e.where() - buffer.data()), c.offset);
    }
  }
}

TEST(inplace_xml, terminators_are_written_in_place) {
  struct {
    int flags;
    std::string input;
    std::string buffer_after;
  } cases[] = {
      {0, "<a b=\"1\">t</a>", bytes("<a\0b\0\"1\0>t\0/a>\0")},
      // An attribute name's terminator goes over '=' or the whitespace after
      // it; a shortened value's over the first byte past the expanded value.
      {0, "<a b = 'x&lt;y'/>", bytes("<a\0b\0= 'x<y\0;y'/>\0")},
      {0, "<a><!--c--><![CDATA[d]]></a>",
       bytes("<a\0<!--c--><![CDATA[d\0]></a>\0")},
      // Trimmed text: the terminator replaces the dropped space.
      {tidy, "<a> x  y </a>", bytes("<a\0 x y\0 </a>\0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<char> buffer(c.input.begin(), c.input.end());
    buffer.push_back('\0');
    ix::xml_document<char> document;
    if (c.flags == 0)
      document.parse<0>(buffer.data());
    else
      document.parse<tidy>(buffer.data());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.buffer_after);
  }
}

TEST(inplace_xml, links_and_empty_reads) {
  std::string text = "<r a='1' b='2'><x/><y/><z/></r>";
  ix::xml_document<char> document;
  document.parse<0>(&text[0]);
  const node* r = document.first_child();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->parent(), &document);
  EXPECT_EQ(document.kind(), ix::kind_document);
  EXPECT_STREQ(document.name(), "");
  EXPECT_EQ(document.value_size(), 0u);
  EXPECT_EQ(r->last_attribute()->prev_attribute(), r->first_attribute());
  EXPECT_EQ(r->first_attribute()->parent(), r);
  EXPECT_STREQ(r->last_child()->name(), "z");
  EXPECT_STREQ(r->last_child()->prev_sibling()->name(), "y");
  EXPECT_EQ(r->first_child()->prev_sibling(), nullptr);
  EXPECT_EQ(r->first_child()->first_child(), nullptr);
  EXPECT_EQ(r->first_child()->last_child(), nullptr);
  EXPECT_EQ(r->first_child()->last_attribute(), nullptr);
  EXPECT_STREQ(r->value(), "");
}

// Sizes are counted up to the terminator except where a reference put a NUL
// into the value; such records keep their size and must link like others.
TEST(inplace_xml, values_holding_nul_keep_their_sizes) {
  std::string text = "<r x='&#0;' y='2' z='a&#0;&#0;'>&#0;<b/>t&#x0;u<c/>v</r>";
  ix::xml_document<char> document;
  document.parse<0>(&text[0]);
  EXPECT_EQ(dump(document),
            "r[x=\"\\x00\" y=\"2\" z=\"a\\x00\\x00\"]{\"\\x00\" b \"t\\x00u\" c \"v\"}");
  const node* r = document.first_child();
  for (auto* a = r->first_attribute(); a; a = a->next_attribute()) EXPECT_EQ(a->parent(), r);
  EXPECT_STREQ(r->last_attribute()->prev_attribute()->name(), "y");
  for (const node* n = r->first_child(); n; n = n->next_sibling()) EXPECT_EQ(n->parent(), r);
  EXPECT_EQ(r->last_child()->prev_sibling()->prev_sibling()->value_size(), 3u);
  EXPECT_EQ(r->first_child()->next_sibling()->kind(), ix::kind_element);
}

// Text, CDATA and comment records are smaller than elements: asking one for
// children or attributes must not read past it.
TEST(inplace_xml, valued_nodes_have_no_children_or_attributes) {
  std::string text = "<r>t<![CDATA[c]]><!--m--><x/></r>";
  ix::xml_document<char> document;
  document.parse<ix::flag_keep_comments>(&text[0]);
  const node* x = document.first_child()->last_child();
  ASSERT_STREQ(x->name(), "x");
  const node* valued[] = {x->prev_sibling()->prev_sibling()->prev_sibling(),
                          x->prev_sibling()->prev_sibling(), x->prev_sibling()};
  const ix::xml_node_kind kinds[] = {ix::kind_data, ix::kind_cdata, ix::kind_comment};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(valued[i]->kind(), kinds[i]);
    EXPECT_EQ(valued[i]->first_child(), nullptr);
    EXPECT_EQ(valued[i]->last_child(), nullptr);
    EXPECT_EQ(valued[i]->first_attribute(), nullptr);
    EXPECT_EQ(valued[i]->last_attribute(), nullptr);
  }
  EXPECT_EQ(valued[0]->prev_sibling(), nullptr);
  EXPECT_STREQ(valued[1]->value(), "c");
}

// Enough records to fill the static block many times over; the sanitizers
// check that every heap block is released, after a failed parse too, and a
// second parse on the same document starts afresh.
TEST(inplace_xml, pool_grows_and_is_released) {
  std::string text = "<r>";
  for (int i = 0; i < 20000; ++i) text += "<n id='" + std::to_string(i) + "'>t</n>";
  text += "</r>";
  ix::xml_document<char> document;
  std::string copy = text;
  document.parse<0>(&copy[0]);
  std::size_t count = 0;
  for (const node* n = document.first_child()->first_child(); n; n = n->next_sibling()) {
    ASSERT_STREQ(n->first_attribute()->value(), std::to_string(count).c_str());
    ++count;
  }
  EXPECT_EQ(count, 20000u);

  std::string broken = text.substr(0, text.size() - 4);
  EXPECT_THROW(document.parse<0>(&broken[0]), ix::parse_error);

  std::string small = "<s/>";
  document.parse<0>(&small[0]);
  EXPECT_EQ(dump(document), "s");
}

// The element names of the document after a parse that must fail, each
// element's children in { } after it.
std::string names_after_failure(std::string text) {
  ix::xml_document<char> document;
  EXPECT_THROW(document.parse<0>(&text[0]), ix::parse_error);
  std::string names;
  const node* n = document.first_child();
  while (n) {
    if (n->kind() == ix::kind_element) names.append(n->name(), n->name_size());
    if (n->first_child()) {
      names += '{';
      n = n->first_child();
      continue;
    }
    while (n && !n->next_sibling()) {
      n = n->parent();
      if (n && n->kind() != ix::kind_document) names += '}';
    }
    if (n) n = n->next_sibling();
  }
  return names;
}

// After a failure the document holds the nodes that were finished: an
// element still open, and all it holds, never joined it.
TEST(inplace_xml, records_stay_walkable_after_a_failure) {
  const std::pair<std::string, std::string> cases[] = {
      {"<z><y/>t</z><!--c--><r><a x='1'/><b><c>t</c><d>u", "z{y}"},
      {"<a/><b x='1' y=", "a"},
      {"<a/><b>", "a"},
      {"<r><a/>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(names_after_failure(c.first), c.second);
  }
}

std::string nested(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "<e>";
  for (std::size_t i = 0; i < depth; ++i) text += "</e>";
  return text;
}

TEST(inplace_xml, nesting_depth_is_bounded) {
  {
    std::string text = nested(ix::max_element_depth);
    ix::xml_document<char> document;
    document.parse<0>(&text[0]);
    std::size_t depth = 0;
    for (const node* n = document.first_child(); n; n = n->first_child()) ++depth;
    EXPECT_EQ(depth, ix::max_element_depth);
  }
  // One level more fails at the name of the element too many, empty or not;
  // far deeper input fails the same way without exhausting the stack.
  for (const std::string& tail : {std::string("<e/>"), std::string("<e>"), nested(100000)}) {
    std::string text = nested(ix::max_element_depth).substr(0, 3 * ix::max_element_depth) + tail;
    ix::xml_document<char> document;
    try {
      document.parse<0>(&text[0]);
      ADD_FAILURE() << "no error";
    } catch (const ix::parse_error& e) {
      EXPECT_STREQ(e.what(), "element nesting too deep");
      EXPECT_EQ(static_cast<std::size_t>(e.where() - text.data()), 3 * ix::max_element_depth + 1);
    }
  }
}

}  // namespace
