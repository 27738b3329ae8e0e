// The search's shortcuts (the first-byte gate, the entry past checked steps
// and the table-driven automaton) against the plain matcher run from the
// first instruction: on random text both must report the same match and the
// same groups, for the tokenizer's patterns, for patterns whose choices the
// automaton settles by keeping several ways alive, and for patterns it
// leaves to the matcher.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compile.hpp"
#include "match.hpp"
#include "parse.hpp"
#include "match_dump.hpp"
#include "patterns.hpp"
#include "regex.hpp"

namespace {

using namespace kelvo::regex_detail;

struct family {
  std::vector<const char*> patterns;
  std::string alphabet;
};

// Searches `rounds` random texts over `alphabet`, of lengths 0 to
// max_length - 1 in turn after `prefix`, with both the search and the plain
// matcher.
void expect_search_agrees_with_matcher(const char* pattern, const std::string& alphabet,
                                       int rounds, int max_length, std::mt19937& random,
                                       const std::string& prefix = std::string()) {
  SCOPED_TRACE(pattern);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  const regex re(pattern);
  const program plain = compile(parse(pattern, char_classes::from_global_locale()));
  for (int round = 0; round < rounds; ++round) {
    std::string text(static_cast<std::size_t>(round % max_length), ' ');
    for (char& c : text) c = alphabet[pick(random)];
    text.insert(0, prefix);
    const char* base = text.data();
    const char* end = base + text.size();
    match_result fast;
    match_result slow;
    const bool fast_found = re.search(base, base, end, fast);
    const bool slow_found = match_at(plain, base, base, end, false, slow);
    ASSERT_EQ(match_dump(fast_found, fast, base), match_dump(slow_found, slow, base)) << "text: " << text;
  }
}

TEST(regex_fast_path, agrees_with_the_matcher) {
  const std::vector<family> families = {
      {{test_patterns::skip, test_patterns::identifier, test_patterns::punctuation,
        test_patterns::number, test_patterns::quoted_string, test_patterns::html_tag,
        test_patterns::cdata},
       "/*#\\\n\r \"'<>!?[]CDAT-.5a_+;"},
      {{"\\A(a|ab)(c|bcd)", "\\A(?:(a)|(b))*c", "\\A(a*)b", "\\A(?:ab)*(a)", "\\A(a?)a",
        "\\A[ab]*?b", "\\A(?:a|b)*?c", "\\A(?:a*)*b", "\\A(a+)a", "\\A(?:x|y|z|)w",
        "\\A(?:ab|a)*b", "\\A(a)?(b)?c?", "\\A(?:a(b)|ac)+", "\\A(a*)(a|b)*$", "\\Aa*(b)",
        "\\A(?:ab)*", "\\A(?:a(b))*", "\\A(?:(a)b|c)*", "\\A(?:ab)?", "\\A(x)(?:(y)z)*"},
       "abcwxyz"},
  };
  std::mt19937 random(7);
  for (const family& f : families)
    for (const char* pattern : f.patterns)
      expect_search_agrees_with_matcher(pattern, f.alphabet, 3000, 12, random);
}

// Patterns whose automaton keeps several ways alive at once, carries groups
// along each of them, or has ^ and $ look at the byte before: on random text
// with every kind of line break, the search agrees with the matcher.
TEST(regex_fast_path, ways_side_by_side_agree_with_the_matcher) {
  const std::vector<const char*> patterns = {
      "\\A(?:^a|b$|\r|\n)*",     "\\A(?:a|\r)*?$(\n?)",  "\\A(a|ab)*?(b)",
      "\\A(?:(a)|b|ab)+c",          "\\A((?:ab)?)(b*)",         "\\A(?:a(?:bc)?)*?(c?)$",
      "\\A(?:^#.*?$|\\s)*",         "\\A(?:/\\*.*?\\*/|.)*?(x)", "\\A(/?)(?:[^/x]|/[^x])*?(/?)x",
      "\\A(?:a|\r|^\n|^b)*(\f?)", "\\A(?:ab|a)(c|bc)?",       "\\A(a)?(?:ab)*?b"};
  const std::string alphabet = "abcx#/*\n\r\f ";
  std::mt19937 random(11);
  for (const char* pattern : patterns) expect_search_agrees_with_matcher(pattern, alphabet, 4000, 14, random);
}

// Runs long enough for the scan's byte-at-a-time start, its sixteen-byte
// steps and the bytes left near the end, ending at every offset: texts up to
// 60 bytes, mostly of a run's bytes, after the byte that opens the token
// (with NUL bytes among them, which no class here holds).
TEST(regex_fast_path, long_runs_agree_with_the_matcher) {
  struct long_run {
    const char* pattern;
    std::string prefix;
    std::string alphabet;
  };
  const std::vector<long_run> cases = {
      {test_patterns::quoted_string, "\"", "aaaaaaaaaaaaaaaaaaaa b\"\\"},
      {test_patterns::number, "", std::string("0000000000000123456789.-x") + '\0'},
      {test_patterns::number, ".", "0000000000000123456789.x"},
      {test_patterns::identifier, "a", std::string("aaaaaaaaaaaaaaaaaaaaZ_9-") + '\0'},
      {test_patterns::skip, "", "                   \t\n/"},
      {test_patterns::skip, "/*", "aaaaaaaaaaaaaaaaaaaa*/\n"},
      {test_patterns::html_tag, "<", "aaaaaaaaaaaaaaaaaaaa'\"/>"},
      {test_patterns::cdata, "<![CDATA[", "aaaaaaaaaaaaaaaaaaaa]>"},
      {"\\A(?:a|b)*c", "", "aaaaaaaaaaaaaaaaaaaabc"},
  };
  std::mt19937 random(13);
  for (const long_run& c : cases) {
    expect_search_agrees_with_matcher(c.pattern, c.alphabet, 3000, 60, random, c.prefix);
  }
}

}  // namespace
