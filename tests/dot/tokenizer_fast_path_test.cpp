// The tokenizer's shortcuts against the plain way on random inputs:
// identifiers, punctuation and numbers read off byte tables instead of
// searched with their patterns, HTML tags and quoted strings read off the bytes instead of
// searched with their patterns, whole HTML strings read that way, and quoted
// strings unescaped many bytes at a time.
#include <gtest/gtest.h>

#include <algorithm>  // std::find
#include <random>
#include <string>
#include <vector>

#include "../regex/patterns.hpp"
#include "dot_tokenizer.hpp"
#include "kelvo/graph/exceptions.hpp"
#include "kelvo/lexical_cast.hpp"
#include "regex.hpp"

namespace {

namespace rgd = kelvo::read_graphviz_detail;
namespace rx = kelvo::regex_detail;

// "none", or the match's end offset and its groups' texts.
std::string pattern_outcome(const rx::regex& pattern, const std::string& text) {
  const char* base = text.data();
  rx::match_result m;
  if (!pattern.search(base, base, base + text.size(), m)) return "none";
  return std::to_string(m.end[0] - base) + " [" + std::string(m.group(1)) + "] [" +
         std::string(m.group(2)) + "]";
}

std::string reader_outcome(const std::string& text) {
  const char* base = text.data();
  rgd::html_tag tag;
  if (!rgd::read_html_tag(base, base + text.size(), tag)) return "none";
  return std::to_string(tag.end - base) + " [" + (tag.closing ? "/" : "") + "] [" +
         (tag.self_closing ? "/" : "") + "]";
}

// The tokens of `text` as the patterns find them, each tried in the
// tokenizer's order after the spaces before it: an identifier, punctuation,
// a number. "word" stands for an identifier or keyword (a number reads as an
// identifier); the list ends with "error" where none matches.
std::vector<std::string> tokens_by_patterns(const std::string& text) {
  static const rx::regex identifier(rx::test_patterns::identifier);
  static const rx::regex punctuation(rx::test_patterns::punctuation);
  static const rx::regex number(rx::test_patterns::number);
  std::vector<std::string> tokens;
  const char* pos = text.data();
  const char* const end = pos + text.size();
  for (;;) {
    while (pos != end && *pos == ' ') ++pos;
    if (pos == end) return tokens;
    rx::match_result m;
    if (identifier.search(pos, pos, end, m)) {
      tokens.push_back("word " + std::string(m.group(1)));
    } else if (punctuation.search(pos, pos, end, m)) {
      tokens.push_back("punctuation " + std::string(m.group(1)));
    } else if (number.search(pos, pos, end, m)) {
      tokens.push_back("word " + std::string(m.group(1)));
    } else {
      tokens.push_back("error");
      return tokens;
    }
    pos = m.end[0];
  }
}

std::vector<std::string> tokens_by_tokenizer(const std::string& text) {
  std::vector<std::string> tokens;
  try {
    rgd::tokenizer lexer(text);
    for (rgd::token t = lexer.get_token_raw(); t.kind != rgd::eof; t = lexer.get_token_raw()) {
      if (t.kind == rgd::identifier || t.kind <= rgd::kw_subgraph) {
        tokens.push_back("word " + t.text);
      } else if (t.kind >= rgd::left_brace && t.kind <= rgd::at) {
        tokens.push_back("punctuation " + t.text);
      } else {
        tokens.push_back("kind " + std::to_string(t.kind) + " " + t.text);
      }
    }
  } catch (const kelvo::bad_graphviz_syntax&) {
    tokens.push_back("error");
  }
  return tokens;
}

// On `rounds` texts of random pieces, up to `most_pieces - 1` of them, the
// tokens are the ones the patterns find, kind and whole text, up to an error
// where none matches.
void expect_tokens_as_the_patterns_find(const std::vector<std::string>& pieces, unsigned seed,
                                        int rounds, int most_pieces) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    for (int n = round % most_pieces; n > 0; --n) text += pieces[pick(random)];
    ASSERT_EQ(tokens_by_tokenizer(text), tokens_by_patterns(text)) << "text: " << text;
  }
}

// Texts of letters (a keyword's among them), digits, '_', every punctuation
// byte, '-', '>', '.', spaces and bytes above 127, with no comment, quoted
// or HTML string.
TEST(identifier_and_punctuation_reading, agrees_with_the_patterns) {
  expect_tokens_as_the_patterns_find(
      {"a", "Z", "_", "0", "9", "[", "]", "{", "}", ";", "=", ",", ":", "+", "(", ")", "@", "-",
       ">", ".", " ", "  ", "graph", "DiGraph", "NODE", "edge", "subgraph", "strict", "\xc3\xa9",
       "\x80", "\xff", "$"},
      11, 400, 80);
}

// Texts dense in digits, '.' and '-', between letters, spaces and arrows:
// numbers of every form, cut short at every byte and run into each other.
TEST(number_reading, agrees_with_the_patterns) {
  expect_tokens_as_the_patterns_find({"0", "7", "42", ".", ".", "-", "-", "a", " ", "->"}, 13, 6000,
                                     12);
}

// A family of random texts: each starts with a given byte, then takes up to
// max_length - 1 bytes drawn from the alphabet.
struct text_family {
  std::string alphabet;
  int max_length;
};

// Hands `check` 40,000 texts of each family, the lengths cycling through
// every value the family allows.
template <class Check>
void for_random_texts(char first, const std::vector<text_family>& families, unsigned seed,
                      Check check) {
  std::mt19937 random(seed);
  for (const text_family& f : families) {
    std::uniform_int_distribution<std::size_t> pick(0, f.alphabet.size() - 1);
    for (int round = 0; round < 40000; ++round) {
      std::string text(1 + static_cast<std::size_t>(round % f.max_length), first);
      for (std::size_t i = 1; i < text.size(); ++i) text[i] = f.alphabet[pick(random)];
      check(text);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// On random text starting with '<', the reading agrees with the pattern's
// match, its end and both of its groups: short tags over a dense alphabet,
// then longer ones whose runs of plain content and quoted values are long
// enough to be searched many bytes at a time.
TEST(html_tag_reading, agrees_with_the_tag_pattern) {
  const rx::regex pattern(rx::test_patterns::html_tag);
  const std::string special = "<>/'\"!?";
  for_random_texts('<', {{special + "a \n", 14}, {special + std::string(40, 'a') + " \n", 80}}, 5,
                   [&pattern](const std::string& text) {
                     ASSERT_EQ(reader_outcome(text), pattern_outcome(pattern, text))
                         << "text: " << text;
                   });
}

// On random text starting with '"', the reading agrees with the pattern's
// match and end, and finds the first backslash inside it: short texts over
// quotes, backslashes and line breaks, then longer ones whose plain runs
// cross the sixteen-byte blocks that the reading searches at a time.
TEST(quoted_string_reading, agrees_with_the_pattern) {
  const rx::regex pattern(rx::test_patterns::quoted_string);
  const std::string special = "\"\\\n";
  for_random_texts('"', {{special + "a", 12}, {special + std::string(30, 'a'), 90}}, 7,
                   [&pattern](const std::string& text) {
    const char* const base = text.data();
    const char* slash = nullptr;
    const char* const end = rgd::read_quoted_string(base, base + text.size(), slash);
    std::string outcome = "none";
    if (end) {
      outcome = std::to_string(end - base) + " [" + std::string(base, end) + "] []";
      // The first backslash inside, else the closing quote.
      const std::size_t closing = static_cast<std::size_t>(end - base) - 1;
      ASSERT_EQ(static_cast<std::size_t>(slash - base), std::min(text.find('\\'), closing))
          << "text: " << text;
    }
    ASSERT_EQ(outcome, pattern_outcome(pattern, text)) << "text: " << text;
  });
}

// An HTML string at the start of `text` as the original reading finds it:
// the tag and CDATA patterns at each '<', counting tag depth, and the bytes
// between tags passed over; the token, or the error.
std::string html_by_patterns(const rx::regex& tag, const rx::regex& cdata,
                             const std::string& text) {
  const char* pos = text.data();
  const char* const end = pos + text.size();
  int depth = 0;
  for (;;) {
    bool ended = false;
    rx::match_result m;
    if (*pos != '<') {
      pos = std::find(pos, end, '<');
    } else if (tag.search(pos, pos, end, m)) {
      pos = m.end[0];
      if (!m.group(1).empty()) {
        ended = --depth <= 0;
      } else if (!m.group(2).empty()) {
        ended = depth <= 0;
      } else {
        ++depth;
      }
    } else if (cdata.search(pos, pos, end, m)) {
      pos = m.end[0];
      ended = depth <= 0;
    } else {
      return "Invalid contents in HTML string (char is '<')";
    }
    if (ended) return "<identifier> '" + std::string(text.data(), pos) + "'";
    if (pos == end) return "Unclosed HTML string (at end of input)";
  }
}

std::string html_by_tokenizer(const std::string& text) {
  try {
    rgd::tokenizer lexer(text);
    return kelvo::detail::stream_to_text(lexer.get_token_raw());
  } catch (const kelvo::bad_graphviz_syntax& e) {
    return e.what();
  }
}

// HTML strings of tags, quoted values, CDATA sections, stray bytes and long
// runs of text, so that the tags fall on every offset of the blocks that the
// tokenizer marks sixteen bytes at a time.
TEST(html_string_reading, agrees_with_the_patterns) {
  const std::vector<std::string> pieces = {
      "<", ">", "/", "'", "\"", "!", "?", "a", " ", "\n", "<b>", "</b>", "<br/>", "<a x='1'>",
      "<a y=\"/>\">", "<![CDATA[", "]]>", std::string(13, 't'), std::string(29, 't')};
  const rx::regex tag(rx::test_patterns::html_tag);
  const rx::regex cdata(rx::test_patterns::cdata);
  std::mt19937 random(3);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 1500; ++round) {
    std::string text = "<";
    for (int n = round % 24; n > 0; --n) text += pieces[pick(random)];
    ASSERT_EQ(html_by_tokenizer(text), html_by_patterns(tag, cdata, text)) << "text: " << text;
  }
}

// Quoted strings made of plain bytes, line breaks and every kind of
// escape, of lengths on both sides of the vector width: the token is the
// body with each backslash before a quote dropped and each backslash-line
// break pair removed, every other backslash kept.
TEST(quoted_string_unescaping, agrees_with_a_byte_by_byte_reading) {
  const std::vector<std::string> pieces = {"a", "b", "c", "d", "\n", "\\\"", "\\\n", "\\n", "\\\\"};
  std::mt19937 random(9);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  std::vector<std::string> expected;
  for (int round = 0; round < 3000; ++round) {
    std::string body;
    for (int n = round % 60; n > 0; --n) body += pieces[pick(random)];
    std::string plain;
    for (std::size_t i = 0; i < body.size(); ++i) {
      const char next = i + 1 < body.size() ? body[i + 1] : '\0';
      if (body[i] != '\\') {
        plain += body[i];
      } else if (next == '"' || next == '\n') {
        if (next == '"') plain += '"';
        ++i;
      } else {
        plain += '\\';
      }
    }
    text += '"' + body + "\" ";
    expected.push_back(plain);
  }
  rgd::tokenizer lexer(text);
  for (const std::string& plain : expected) {
    const rgd::token t = lexer.get_token_raw();
    ASSERT_EQ(t.kind, rgd::quoted_string) << "expected: " << plain;
    ASSERT_EQ(t.text, plain);
  }
}

}  // namespace
