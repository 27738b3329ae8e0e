// The engine against PCRE2 (dot-all and multi-line, line feed as the only
// line break) on random text without carriage returns or form feeds, where
// both promise the same leftmost-first result: the same whole match and the
// same groups 1 and 2, for the tokenizer's patterns and for patterns that
// exercise choices, laziness, captures and line anchors. Built only when the
// PCRE2 development files are present; the library never links PCRE2.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "match_dump.hpp"
#include "patterns.hpp"
#include "regex.hpp"

namespace {

using kelvo::regex_detail::match_result;
using kelvo::regex_detail::regex;
namespace patterns = kelvo::regex_detail::test_patterns;

struct pcre2_pattern {
  explicit pcre2_pattern(const std::string& text) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                             PCRE2_DOTALL | PCRE2_MULTILINE, &error, &offset, nullptr));
    if (code) data.reset(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  }

  // The same dump as kelvo_dump below: "none" or "b-e" for groups 0 to 2.
  std::string dump(const std::string& text) const {
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                               0, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return "none";
    if (rc < 0) return "error " + std::to_string(rc);
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data.get());
    const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    std::string s;
    for (std::uint32_t g = 0; g < 3; ++g) {
      const bool set = g < pairs && g < static_cast<std::uint32_t>(rc) && v[2 * g] != PCRE2_UNSET;
      s += set ? std::to_string(v[2 * g]) + "-" + std::to_string(v[2 * g + 1]) : std::string("-");
      s += ' ';
    }
    return s;
  }

  struct code_free {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
  };
  struct data_free {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
  };
  std::unique_ptr<pcre2_code, code_free> code;
  std::unique_ptr<pcre2_match_data, data_free> data;
};

std::string kelvo_dump(const regex& re, const std::string& text) {
  const char* base = text.data();
  match_result m;
  const bool found = re.search(base, base, base + text.size(), m);
  return match_dump(found, m, base);
}

struct family {
  std::vector<std::string> patterns;
  std::string alphabet;
  std::size_t longest;
};

TEST(regex_pcre2, same_matches_as_pcre2) {
  const std::vector<family> families = {
      {{patterns::skip, patterns::identifier, patterns::punctuation, patterns::number,
        patterns::quoted_string, patterns::html_tag, patterns::cdata},
       "/*#\\\n \t\"'<>!?[]CDAT-.5a_+;=", 40},
      {{"\\A(a|ab)(c|bcd)", "\\A(?:(a)|(b))*c", "(a*)b", "\\A(?:ab)*(a)", "(a?)a", "[ab]*?b",
        "\\A(?:a|b)*?c", "\\A(?:a*)*b", "(a+)a", "\\A(?:x|y|z|)w", "(?:ab|a)*b", "\\A(a)?(b)?c?",
        "\\A(?:a(b)|ac)+", "(a*)(a|b)*$", "a*(b)", "(?:ab)*", "\\A(?:a(b))*", "(?:(a)b|c)*",
        "\\A(.*?)b$", "(.*)$", "$(\n)(a*)", "\n^(a|b)+", "(.*?)c|(b)", "\\Q(a\\E*(b)", "[^a\n]+(.)"},
       "abcxyzw\n", 14},
  };
  std::mt19937 random(11);
  for (const family& f : families) {
    std::uniform_int_distribution<std::size_t> pick(0, f.alphabet.size() - 1);
    for (const std::string& pattern : f.patterns) {
      SCOPED_TRACE(pattern);
      const regex ours(pattern);
      const pcre2_pattern theirs(pattern);
      ASSERT_TRUE(theirs.code) << "PCRE2 refuses the pattern";
      for (int round = 0; round < 4000; ++round) {
        std::string text(static_cast<std::size_t>(round) % (f.longest + 1), ' ');
        for (char& c : text) c = f.alphabet[pick(random)];
        ASSERT_EQ(kelvo_dump(ours, text), theirs.dump(text)) << "text: '" << text << "'";
      }
    }
  }
}

}  // namespace
