// The engine on very long tokens and on hostile text: each of the tokenizer's
// patterns matches a 100 MB comment, string, CDATA section, line or blank run
// in one search that allocates nothing, so its saved states stay within the
// few the search keeps in its own frame; and a pattern that does pile up
// saved states, or resumes them exponentially often, stops at the engine's
// bounds with a regex_error.
//
// This binary replaces the global operator new to count allocations
// (common/replaced_allocation.hpp), which is why these tests live apart from
// the rest of the engine's.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/replaced_allocation.hpp"
#include "compile.hpp"
#include "match.hpp"
#include "parse.hpp"
#include "patterns.hpp"
#include "regex.hpp"

namespace {

using kelvo::regex_detail::char_classes;
using kelvo::regex_detail::match_result;
using kelvo::regex_detail::program;
using kelvo::regex_detail::regex;
using kelvo::regex_detail::regex_error;
namespace patterns = kelvo::regex_detail::test_patterns;

constexpr std::size_t long_size = 100u << 20;

struct outcome {
  bool matched = false;
  std::size_t length = 0;  // of the whole match
  long allocations = 0;    // made by the search
};

outcome search_counting(const regex& re, const std::string& text) {
  match_result m;
  const long before = kelvo_test::allocations_made.load();
  outcome o;
  o.matched = re.search(text.data(), text.data(), text.data() + text.size(), m);
  o.allocations = kelvo_test::allocations_made.load() - before;
  if (o.matched) o.length = static_cast<std::size_t>(m.end[0] - m.begin[0]);
  return o;
}

std::string repeat(const std::string& unit, std::size_t total) {
  std::string s = unit;
  s.reserve(2 * total + unit.size());
  while (s.size() < total) s += s;
  return s;
}

struct long_case {
  const char* name;
  const char* pattern;
  std::string head;
  std::string body_unit;  // repeated to fill 100 MB
  std::string tail;
  bool whole;             // the match covers head, body and tail; else no match
  std::string after = "";  // text after the token, not matched
};

TEST(regex_long_tokens, one_search_without_allocation) {
  const std::vector<long_case> cases = {
      {"block comment", patterns::skip, "/*", "x* /\n", "*/", true, "x"},
      {"line comment", patterns::skip, "//", "x /*", "", true},
      {"white space", patterns::skip, "", " \t\r\n", "", true, "x"},
      {"many short comments", patterns::skip, "", "/**/\n#a\n//b\n", "", true, "x"},
      {"quoted string", patterns::quoted_string, "\"", "ab\\\"\\\\", "\"", true},
      {"unclosed quoted string", patterns::quoted_string, "\"", "ab\\\"", "", false},
      {"CDATA section", patterns::cdata, "<![CDATA[", "]]x>]", "]]>", true},
      {"unclosed CDATA section", patterns::cdata, "<![CDATA[", "]]x>]", "", false},
      {"tag", patterns::html_tag, "<", "a/'>'\"/>\"", "/>", true},
      {"identifier", patterns::identifier, "_", "a9", "", true, "-"},
      {"number", patterns::number, "-", "12", ".5", true, "."},
  };
  for (const long_case& c : cases) {
    SCOPED_TRACE(c.name);
    const regex re(c.pattern);
    const std::string token = c.head + repeat(c.body_unit, long_size) + c.tail;
    const outcome o = search_counting(re, token + c.after);
    EXPECT_EQ(o.allocations, 0);
    EXPECT_EQ(o.matched, c.whole);
    if (c.whole) {
      EXPECT_EQ(o.length, token.size());
    }
  }
}

TEST(regex_long_tokens, unclosed_comment_is_not_skipped) {
  const regex re(patterns::skip);
  const outcome o = search_counting(re, " /*" + repeat("x*", long_size));
  EXPECT_EQ(o.allocations, 0);
  EXPECT_EQ(o.length, 1u);
}

// Random text made of the bytes the patterns treat specially and of pieces
// of their tokens: whatever the input, none of the seven needs more saved
// states than a search keeps in its own frame, let alone the engine's bound;
// neither through the search with its shortcuts nor through the matcher
// alone.
TEST(regex_long_tokens, hostile_text_stays_within_the_frame) {
  const std::vector<std::string> pieces = {
      "/", "*", "#", "\\", "\n", "\r", "\f", " ", "\"", "'", "<", ">", "!", "?", "[", "]",
      "C", "-", ".", "5", "a", "_", "+", "/**/", "//x\n", "\n#p\n", "\\\n", "\\\"", "<b/>",
      "<![CDATA[", "]]>", "'/>'"};
  // Every other text is all skippable, so that the skip pattern iterates
  // through the whole of it.
  const std::vector<std::string> blanks = {" ", "\t", "\n", "/**/", "/*a*/", "//x\n", "\n#p\n",
                                           "\\\n"};
  const char* all[] = {patterns::skip,          patterns::identifier, patterns::punctuation,
                       patterns::number,        patterns::quoted_string, patterns::html_tag,
                       patterns::cdata};
  std::mt19937 random(20261220);

  std::vector<regex> compiled;
  std::vector<program> plain;
  for (const char* p : all) {
    compiled.emplace_back(p);
    plain.push_back(compile(parse(p, char_classes::from_global_locale())));
  }
  for (int round = 0; round < 2000; ++round) {
    const std::vector<std::string>& from = round % 2 == 0 ? pieces : blanks;
    std::uniform_int_distribution<std::size_t> pick(0, from.size() - 1);
    std::string text;
    while (text.size() < 1 + static_cast<std::size_t>(round) % 300) text += from[pick(random)];
    for (std::size_t k = 0; k < compiled.size(); ++k) {
      for (std::size_t start : {std::size_t{0}, std::size_t{1}}) {
        const char* at = text.data() + start;
        const char* end = text.data() + text.size();
        match_result m;
        const long before = kelvo_test::allocations_made.load();
        compiled[k].search(at, at, end, m);
        match_at(plain[k], at, at, end, false, m);
        ASSERT_EQ(kelvo_test::allocations_made.load() - before, 0) << all[k] << " on " << text;
      }
    }
  }
}

// The message of the regex_error a search of `text` throws, or "no error".
std::string search_error(const regex& re, const std::string& text) {
  match_result m;
  try {
    re.search(text.data(), text.data(), text.data() + text.size(), m);
  } catch (const regex_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(regex_long_tokens, too_many_saved_states_is_an_error) {
  // Each `a` leaves a choice between the two alternatives behind it.
  const regex re("\\A(?:a|ab)*c");
  EXPECT_EQ(search_error(re, std::string(1u << 20, 'a')),
            "regex: match needs more than 65536 saved states");
  // Below the bound the same pattern still matches.
  const std::string fits = std::string(30000, 'a') + "c";
  match_result m;
  EXPECT_TRUE(re.search(fits.data(), fits.data(), fits.data() + fits.size(), m));
}

TEST(regex_long_tokens, exponential_backtracking_is_an_error) {
  // Two identical alternatives per `a`: without a bound on resumed states
  // the failing search would try 2^60 ways.
  EXPECT_EQ(search_error(regex("\\A(?:a|a)*b"), std::string(60, 'a')),
            "regex: match resumes saved states more than 65536 + 64 times per byte of text");
}

}  // namespace
