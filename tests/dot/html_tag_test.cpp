// The tokenizer reads HTML tags off the bytes instead of searching its tag
// pattern: on random text starting with '<', the reading must agree with the
// pattern's match, its end and both of its groups.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../regex/patterns.hpp"
#include "dot_tokenizer.hpp"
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

TEST(html_tag_reading, agrees_with_the_tag_pattern) {
  const rx::regex pattern(rx::test_patterns::html_tag);
  const std::string alphabet = "<>/'\"!?a \n";
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 40000; ++round) {
    std::string text(1 + static_cast<std::size_t>(round % 14), '<');
    for (std::size_t i = 1; i < text.size(); ++i) text[i] = alphabet[pick(random)];
    ASSERT_EQ(reader_outcome(text), pattern_outcome(pattern, text)) << "text: " << text;
  }
}

}  // namespace
