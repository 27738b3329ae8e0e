// kelvo tests: the DOT tokenizer, token by token, and its error messages.
#include "dot_tokenizer.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

#include "kelvo/graph/exceptions.hpp"
#include "kelvo/lexical_cast.hpp"
#include "recording_graph.hpp"

namespace {

using kelvo::read_graphviz_detail::token;
using kelvo::read_graphviz_detail::tokenizer;

// Every token of `text` up to eof, each in its printed form, one per line.
std::string tokens_of(const std::string& text) {
  tokenizer lexer(text);
  std::string out;
  for (;;) {
    const token t = lexer.get_token();
    if (t.kind == kelvo::read_graphviz_detail::eof) return out;
    out += kelvo::detail::stream_to_text(t) + "\n";
  }
}

std::string first_error(const std::string& text) {
  try {
    tokenizer lexer(text);
    while (lexer.get_token().kind != kelvo::read_graphviz_detail::eof) {
    }
  } catch (const kelvo::bad_graphviz_syntax& e) {
    return e.what();
  }
  return "no error";
}

struct token_case {
  const char* name;
  std::string text;
  std::string tokens;
};

TEST(dot_tokenizer, token_table) {
  const std::vector<token_case> cases = {
      {"nothing", "  \t\r\n // c\n /* b\n */ ", ""},
      {"keywords in any case", "Graph GRAPH digraph STRICT Node edge SubGraph",
       "<graph> 'Graph'\n<graph> 'GRAPH'\n<digraph> 'digraph'\n<strict> 'STRICT'\n"
       "<node> 'Node'\n<edge> 'edge'\n<subgraph> 'SubGraph'\n"},
      {"near keywords", "graph1 _graph \"graph\" nodes",
       "<identifier> 'graph1'\n<identifier> '_graph'\n<identifier> 'graph'\n"
       "<identifier> 'nodes'\n"},
      {"punctuation", "{}[];=,:()@+ -> --",
       "<left_brace> '{'\n<right_brace> '}'\n<left_bracket> '['\n<right_bracket> ']'\n"
       "<semicolon> ';'\n<equal> '='\n<comma> ','\n<colon> ':'\n<left_paren> '('\n"
       "<right_paren> ')'\n<at> '@'\n<plus> '+'\n<dash-greater> '->'\n<dash-dash> '--'\n"},
      {"numbers", "-5 -.5 5. .5", "<identifier> '-5'\n<identifier> '-.5'\n"
                                  "<identifier> '5.'\n<identifier> '.5'\n"},
      {"numbers run into the next token", "1.2.3 12ab 1-2",
       "<identifier> '1.2'\n<identifier> '.3'\n<identifier> '12'\n<identifier> 'ab'\n"
       "<identifier> '1'\n<identifier> '-2'\n"},
      {"edges without blanks", "a->b a--b",
       "<identifier> 'a'\n<dash-greater> '->'\n<identifier> 'b'\n"
       "<identifier> 'a'\n<dash-dash> '--'\n<identifier> 'b'\n"},
      {"quoted escapes", R"("a\"b" "c\\d" "e\nf")",
       "<identifier> 'a\"b'\n<identifier> 'c\\\\d'\n<identifier> 'e\\nf'\n"},
      {"quoted line continuation and line breaks", "\"ab\\\ncd\" \"x\ny\"",
       "<identifier> 'abcd'\n<identifier> 'x\ny'\n"},
      {"escaped quote after escaped backslash", R"("\\\"")", "<identifier> '\\\\\"'\n"},
      {"runs between escapes", "\"ab\\\"cd\\\\ef\\\ngh\\n\\\\\"",
       "<identifier> 'ab\"cd\\\\efgh\\n\\\\'\n"},
      {"concatenation", R"("a" + "b"+"c" x + "d")",
       "<identifier> 'abc'\n<identifier> 'x'\n<plus> '+'\n<identifier> 'd'\n"},
      {"hash line directly after a token", "a#b\nc", "<identifier> 'a'\n<identifier> 'c'\n"},
      {"hash line at a line start", "a\n#b\nc\r#d\n", "<identifier> 'a'\n<identifier> 'c'\n"},
      {"hash line at the very start", "#x\ny", "<identifier> 'y'\n"},
      {"escaped line break between tokens", "a\\\nb", "<identifier> 'a'\n<identifier> 'b'\n"},
      {"comment ends before the line break", "a//x\nb", "<identifier> 'a'\n<identifier> 'b'\n"},
      {"html", "<b>bold</b> <br/> <![CDATA[a<b]]>",
       "<identifier> '<b>bold</b>'\n<identifier> '<br/>'\n<identifier> '<![CDATA[a<b]]>'\n"},
      {"html nesting, quotes and cdata inside",
       "<table a='>' b=\"x>\"><tr><td><![CDATA[</td>]]></td></tr></table>",
       "<identifier> '<table a='>' b=\"x>\"><tr><td><![CDATA[</td>]]></td></tr></table>'\n"},
      {"html self-closing inside", "<a><br/>x</a>y", "<identifier> '<a><br/>x</a>'\n"
                                                     "<identifier> 'y'\n"},
      // A closing tag at depth one ends the string, so the last '>' of this
      // form is a token of its own, and an invalid one.
      {"html closing at depth one", "<<b>x</b>", "<identifier> '<<b>x</b>'\n"},
  };
  for (const token_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokens_of(c.text), c.tokens);
  }
}

TEST(dot_tokenizer, raw_tokens_keep_quoted_strings_apart) {
  const std::string text = "\"a\" + \"b\"";
  tokenizer lexer(text);
  EXPECT_EQ(kelvo::detail::stream_to_text(lexer.peek_token_raw()), "<quoted_string> 'a'");
  EXPECT_EQ(kelvo::detail::stream_to_text(lexer.get_token_raw()), "<quoted_string> 'a'");
  EXPECT_EQ(lexer.get_token_raw().kind, kelvo::read_graphviz_detail::plus);
  EXPECT_EQ(lexer.get_token_raw().kind, kelvo::read_graphviz_detail::quoted_string);
  EXPECT_EQ(lexer.get_token().kind, kelvo::read_graphviz_detail::eof);
  EXPECT_EQ(lexer.get_token().kind, kelvo::read_graphviz_detail::eof);
}

TEST(dot_tokenizer, error_table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a $", "Invalid character (char is '$')"},
      {"a - b", "Invalid character (char is '-')"},
      {"\"open", "Invalid character (char is '\"')"},
      {"a #b", "Invalid character (char is '#')"},
      {"a\n  #b", "Invalid character (char is '#')"},
      {"a /* open", "Invalid character (char is '/')"},
      {"a \\\r\nb", "Invalid character (char is '\\')"},
      {"a \xe9", "Invalid character (char is '\xe9')"},
      // An identifier ends at the first byte outside its class, and a '-'
      // at the very end starts no edge operator.
      {"ab_9\xe9", "Invalid character (char is '\xe9')"},
      {"a -", "Invalid character (char is '-')"},
      {std::string("a \0 b", 5), "Invalid character (at end of input)"},
      {"<<b>x</b>>", "Invalid character (char is '>')"},
      {"<b>never closed", "Unclosed HTML string (at end of input)"},
      {"<b", "Invalid contents in HTML string (char is '<')"},
      {"<!-- c -->", "Invalid contents in HTML string (char is '<')"},
      {"<?x?>", "Invalid contents in HTML string (char is '<')"},
      {"\"a\" + b;", "Must have quoted string after string concatenation (char is ';')"},
      {"\"a\" + b", "Must have quoted string after string concatenation (at end of input)"},
      {"\"a\" +", "Must have quoted string after string concatenation (at end of input)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(first_error(c.first), c.second);
  }
}

// A lower-casing that folds nothing, so no spelling but the lower-case one
// is a keyword.
struct upper_only : std::ctype<char> {
  char do_tolower(char c) const override { return c; }
  const char* do_tolower(char*, const char* end) const override { return end; }
};

// The same through the one-byte lower-casing alone, which is the one that
// counts: its range form is left to fold as the classic locale does.
struct upper_only_byte_by_byte : std::ctype<char> {
  char do_tolower(char c) const override { return c; }
};

// Keywords are folded by the global locale in force when each token is read.
TEST(dot_tokenizer, keywords_follow_the_global_locale_at_the_call) {
  const std::string text = "GRAPH GRAPH";
  std::ctype<char>* const facets[] = {new upper_only, new upper_only_byte_by_byte};
  for (std::ctype<char>* facet : facets) {
    tokenizer lexer(text);
    EXPECT_EQ(lexer.get_token().kind, kelvo::read_graphviz_detail::kw_graph);
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), facet));
    const auto kind = lexer.get_token().kind;
    std::locale::global(saved);
    EXPECT_EQ(kind, kelvo::read_graphviz_detail::identifier);
  }
}

// A ctype facet under which 0xA0 is white space and 0xB2 a digit, which
// the skip and number patterns then take.
class wider_classes : public std::ctype<char> {
 public:
  wider_classes() : std::ctype<char>(make_table()) {}

 private:
  static const mask* make_table() {
    static mask table[table_size];
    const mask* classic = classic_table();
    for (std::size_t i = 0; i < table_size; ++i) table[i] = classic[i];
    table[0xA0] = space | print;
    table[0xB2] = digit | print;
    return table;
  }
};

// Each tokenizer's patterns follow the byte classes of the locale in force
// when it is built, whichever reads came before it under other classes.
TEST(dot_tokenizer, patterns_follow_the_classes_of_each_read) {
  const std::string text = "graph {\xA0" "a [w=\xB2] }";
  const std::string classic_trace = kelvo_test::read_trace(text, false);
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new wider_classes));
  const std::string wider_trace = kelvo_test::read_trace(text, false);
  std::locale::global(saved);
  EXPECT_EQ(classic_trace, "is_directed\nerror: Invalid character (char is '\xA0')");
  EXPECT_EQ(wider_trace, "is_directed\nnode a\nnode_property a w=\xB2\nfinish\n");
  EXPECT_EQ(kelvo_test::read_trace(text, false), classic_trace);
}

// A read folds keywords through the global locale in force when it runs,
// not through one seen by an earlier read.
TEST(dot_tokenizer, each_read_folds_through_the_locale_then_in_force) {
  const std::string keyword =
      "is_directed\nerror: Wanted left bracket to start attribute list "
      "(token is \"<right_brace> '}'\")";
  EXPECT_EQ(kelvo_test::read_trace("GRAPH { Node }", false), keyword);
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new upper_only));
  const std::string refused = kelvo_test::read_trace("GRAPH { }", false);
  const std::string node = kelvo_test::read_trace("graph { Node }", false);
  std::locale::global(saved);
  EXPECT_EQ(refused,
            "is_directed\nerror: Wanted \"graph\" or \"digraph\" (token is \"<identifier> 'GRAPH'\")");
  EXPECT_EQ(node, "is_directed\nnode Node\nfinish\n");
  EXPECT_EQ(kelvo_test::read_trace("GRAPH { Node }", false), keyword);
}

}  // namespace
