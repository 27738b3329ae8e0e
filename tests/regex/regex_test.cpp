// The regular-expression engine: what a search reports for each construct and
// matching rule, the tokenizer's seven patterns on their tokens, the patterns
// the engine refuses, and the locale fixed at compile time.
#include "regex.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

#include "patterns.hpp"

namespace {

using namespace std::string_literals;
using kelvo::regex_detail::match_result;
using kelvo::regex_detail::regex;
using kelvo::regex_detail::regex_error;

// Turns the result pointers into offsets from `base`, which must be the start of the buffer that
// was searched, since subtracting pointers into different arrays is undefined. A group that
// matched the empty string prints equal offsets such as "0-0", so it stays distinct from a group
// that took no part, which prints "-".
std::string extent(const match_result& m, int g, const char* base) {
  if (!m.matched(g)) return "-";
  return std::to_string(m.begin[g] - base) + "-" + std::to_string(m.end[g] - base);
}

// "none", or the offsets of the whole match and of groups 1 and 2 ("-" for an
// unmatched group), e.g. "0-3 0-1 -".
std::string search_dump(const regex& re, const std::string& text, std::size_t start = 0) {
  const char* base = text.data();
  match_result m;
  // `start` is passed both as the start of the text and as the place to begin, so \A and ^ hold
  // there, yet the offsets still count from the string's first byte: "\\A^a" on "xa" from 1 gives
  // "1-2". The end comes from size(), so NUL bytes belong to the text. `start` must not exceed the
  // text's size.
  if (!re.search(base + start, base + start, base + text.size(), m)) return "none";
  return extent(m, 0, base) + " " + extent(m, 1, base) + " " + extent(m, 2, base);
}

// One table entry, filled by aggregate initialization. `start` stands last and has a default so
// that most rows can leave it out; a field added before it would shift the values of the rows that
// do give it.
struct row {
  // These are std::string rather than char pointers so that a row can hold NUL bytes through the
  // `s` literal suffix; a plain literal would be cut at its first NUL.
  std::string pattern;
  std::string text;
  std::string expected;
  std::size_t start = 0;  // the position that counts as the start of the text
};

// Compiles each row's pattern afresh and compares the dump as a string. A mismatch is recorded and
// the loop goes on, but a pattern the engine refuses throws out of the loop and ends the test,
// leaving the later rows unchecked.
void check_rows(const std::vector<row>& rows) {
  for (const row& r : rows) {
    SCOPED_TRACE("pattern '" + r.pattern + "' on '" + r.text + "' from " + std::to_string(r.start));
    const regex re(r.pattern);
    EXPECT_EQ(search_dump(re, r.text, r.start), r.expected);
  }
}

// The expected results are leftmost-first, not longest: "(?:a|ab)" on "ab" stops at "0-1". In
// "(a|ab)(c|bcd)" on "abcd", group 1 takes "a", `c` fails on the "b", and "bcd" then matches,
// giving "0-4 0-1 1-4" without group 1 ever trying "ab".
TEST(regex, constructs) {
  // Captures outlive the iteration that set them: "(?:(a)|(b))*c" on "abac" sets group 1 to 0-1,
  // group 2 to 1-2, then group 1 again to 2-3, so the dump is "0-4 2-3 1-2". Backtracking does
  // undo them: "(?:(a)x|ay)" on "ay" captures 0-1, fails at `x`, and ends with group 1 unmatched.
  // The class rows expect the classic locale to be the global one when the patterns are compiled.
  check_rows({
      // Literals; an unanchored search finds the leftmost match, \A only the first.
      {"abc", "xabcd", "1-4 - -"},
      {"\\Aabc", "xabc", "none"},
      {"\\Aabc", "abcabc", "0-3 - -"},
      // `.` matches every byte.
      {"\\Aa.c", "a\nc", "0-3 - -"},
      {"\\A...", "\r\f\0"s, "0-3 - -"},
      {"\\Aa.c", "ac", "none"},
      // Classes under the classic locale.
      {"\\A\\s+", " \t\n\v\f\rx", "0-6 - -"},
      {"\\A\\s", "\xa0", "none"},
      {"\\A\\w+", "aZ09_-", "0-5 - -"},
      {"\\A\\w", "\xe9", "none"},
      {"\\A\\d+", "0189a", "0-4 - -"},
      {"\\A[[:alpha:]]+", "azAZ_", "0-4 - -"},
      {"\\A[[:alpha:]_]+", "_a1", "0-2 - -"},
      // Bracket expressions: `]` first, `[` inside, escapes, negation, `-`.
      {"\\A[]a]+", "]a]b", "0-3 - -"},
      {"\\A[^]a]+", "bc]", "0-2 - -"},
      {"\\A[[]+", "[[a", "0-2 - -"},
      {"\\A[a[:]+", ":[a]", "0-3 - -"},
      {"\\A[\\\\]", "\\", "0-1 - -"},
      {"\\A[\\\\]", "n", "none"},
      {"\\A[\\n]", "\n", "0-1 - -"},
      {"\\A[\\n]", "n", "none"},
      {"\\A[\\]x]+", "]x]", "0-3 - -"},
      {"\\A[^\"\\\\]+", "ab\"", "0-2 - -"},
      {"\\A[^\"\\\\]+", "ab\\", "0-2 - -"},
      {"\\A[-]", "-", "0-1 - -"},
      {"\\A[>-]+", "->-<", "0-3 - -"},
      {"\\A[\\s\\d]+", " 1\t2x", "0-4 - -"},
      // Escaped literals and \Q...\E.
      {"\\A\\.\\*\\[\\\\", ".*[\\", "0-4 - -"},
      {"\\A\\.", "a", "none"},
      {"\\A\\n", "\n", "0-1 - -"},
      {"\\A\\Qa.c\\E", "abc", "none"},
      {"\\A\\Qa.c\\E", "a.c", "0-3 - -"},
      {"\\A\\Qa*\\E+", "a***", "0-4 - -"},
      {"\\A\\Q(*[", "(*[", "0-3 - -"},
      // Groups: numbering, unmatched and empty groups, the last iteration's
      // capture, and captures undone when their way fails.
      {"\\A(a)(?:b)(c)", "abc", "0-3 0-1 2-3"},
      {"\\A(a)|(b)", "b", "0-1 - 0-1"},
      {"\\A(a*)b", "b", "0-1 0-0 -"},
      {"\\A(?:(a)|b)*c", "abc", "0-3 0-1 -"},
      {"\\A(?:(a)|(b))*c", "abac", "0-4 2-3 1-2"},
      {"\\A(?:(a)x|ay)", "ay", "0-2 - -"},
      {"\\A(?:a(b)|ac)", "ac", "0-2 - -"},
      // Alternatives in order, the first that leads to a match wins.
      {"\\A(?:a|ab)", "ab", "0-1 - -"},
      {"\\A(?:ab|a)", "ab", "0-2 - -"},
      {"\\A(a|ab)(c|bcd)", "abcd", "0-4 0-1 1-4"},
      {"\\A(?:a|ab)c", "abc", "0-3 - -"},
      {"\\A(?:|a)", "a", "0-0 - -"},
      {"\\A(?:x|y|z|)w", "w", "0-1 - -"},
      // Greedy against lazy, with and without backtracking.
      {"\\A(a*)(a*)", "aaa", "0-3 0-3 3-3"},
      {"\\A(a*?)(a*)", "aaa", "0-3 0-0 0-3"},
      {"\\A(.*)x", "axbxc", "0-4 0-3 -"},
      {"\\A(.*?)x", "axbxc", "0-2 0-1 -"},
      {"\\A(a*)ab", "aaab", "0-4 0-2 -"},
      {"\\A(a+)a", "aaa", "0-3 0-2 -"},
      {"\\A(a+)b", "b", "none"},
      {"\\A(.*?)b$", "abab", "0-4 0-3 -"},
      {"\\A(?:a|b)*?c", "abbc", "0-4 - -"},
      {"\\A(?:ab)*?(a)", "ababa", "0-1 0-1 -"},
      {"\\A(?:ab)*(a)", "ababa", "0-5 4-5 -"},
      {"\\A(?:ab|a)*b", "aab", "0-3 - -"},
      {"\\A(a?)a", "a", "0-1 0-0 -"},
      {"\\Aab?c", "ac", "0-2 - -"},
      {"\\A(?:ab)+", "ababa", "0-4 - -"},
      {"\\A(?:ab)+", "a", "none"},
      {"\\A[ab]*?b", "aab", "0-3 - -"},
      {"\\A[ab]*?b", "aac", "none"},
      {"\\A([^']*?)'", "ab'c'", "0-3 0-2 -"},
      // Loops whose body can match the empty string stop without progress.
      {"\\A(?:a*)*b", "aab", "0-3 - -"},
      {"\\A(?:a*)*", "x", "0-0 - -"},
      {"\\A(?:a*)+b", "b", "0-1 - -"},
      {"\\A(?:a|)*b", "aab", "0-3 - -"},
      {"\\A(?:(a)|)*b", "ab", "0-2 0-1 -"},
  });
}

// ^ and $ around line feed, carriage return and form feed, never between a
// carriage return and its line feed; the search start counts as text start.
TEST(regex, line_anchors) {
  // `.` crosses line breaks, so laziness decides the last rows. On "ab\r\ncd" the lazy group grows
  // until $ first holds, before the carriage return at 2, while the greedy one runs to the end of
  // the text at 6 and $ holds there at once. The row "\\A\r^" shows that ^ also holds at the very
  // end of the text when a line break precedes it.
  check_rows({
      {"\\Aa$", "a", "0-1 - -"},
      {"\\Aa$", "a\n", "0-1 - -"},
      {"\\Aa$", "a\r", "0-1 - -"},
      {"\\Aa$", "a\f", "0-1 - -"},
      {"\\Aa$", "ab", "none"},
      {"\\Aa$", "a\v", "none"},
      {"\\A\r$", "\r\n", "none"},
      {"\\A\r$", "\r\r", "0-1 - -"},
      {"\\A\r\n$", "\r\n", "0-2 - -"},
      {"\\A\n$", "\n\n", "0-1 - -"},
      {"\\A\n^a", "\na", "0-2 - -"},
      {"\\A\r^a", "\ra", "0-2 - -"},
      {"\\A\f^a", "\fa", "0-2 - -"},
      {"\\A\r^\n", "\r\n", "none"},
      {"\\A\r\n^a", "\r\na", "0-3 - -"},
      {"\\A\r^", "\r", "0-1 - -"},
      {"\\Ax^", "xa", "none"},
      {"\\A^a", "a", "0-1 - -"},
      {"\\A^a", "xa", "1-2 - -", 1},
      {"^a", "xa", "1-2 - -", 1},
      {"\\A(.*?)$", "ab\r\ncd", "0-2 0-2 -"},
      {"\\A(.*)$", "ab\r\ncd", "0-6 0-6 -"},
      {"\\A(.*)$", "ab\ncd\n", "0-6 0-6 -"},
  });
}

// Calls search directly because search_dump gives one position for both the text start and the
// search start, and here the two must differ.
TEST(regex, search_start_differs_from_text_start) {
  const std::string text = "x#a\nb";
  const char* base = text.data();
  const char* end = base + text.size();
  match_result m;
  // \A and ^ hold at the text start only, not at a later search start.
  EXPECT_FALSE(regex("\\Ax").search(base, base + 1, end, m));
  // The byte at offset 1 is the "#", so the literal would match right where the search begins; \A
  // alone makes this fail.
  EXPECT_FALSE(regex("\\A#").search(base, base + 1, end, m));
  // The search tries offsets 1, 2 and 3 in vain, since none of them follows a line break, and
  // succeeds at 4, just after the line feed at 3. A fatal assertion is used because the next line
  // reads the match.
  ASSERT_TRUE(regex("^.").search(base, base + 1, end, m));
  EXPECT_EQ(m.begin[0] - base, 4);
  // $ looks back before the search start to see a carriage return.
  const std::string crlf = "\r\n";
  EXPECT_FALSE(regex("\\A$").search(crlf.data(), crlf.data() + 1, crlf.data() + 2, m));
  // Offset 1 lies between the carriage return and its line feed, so $ is refused there and first
  // holds at 2, the end of the text. An engine that ignored the byte before the search start would
  // report 1.
  EXPECT_TRUE(regex("$").search(crlf.data(), crlf.data() + 1, crlf.data() + 2, m));
  EXPECT_EQ(m.begin[0] - crlf.data(), 2);
}

using kelvo::regex_detail::test_patterns::cdata;
using kelvo::regex_detail::test_patterns::html_tag;
using kelvo::regex_detail::test_patterns::identifier;
using kelvo::regex_detail::test_patterns::number;
using kelvo::regex_detail::test_patterns::punctuation;
using kelvo::regex_detail::test_patterns::quoted_string;
using kelvo::regex_detail::test_patterns::skip;

// The skip pattern is a starred group, so it matches the empty string where nothing can be skipped
// and reports "0-0" instead of "none", even for an unclosed comment. A "#" line counts only at a
// line start: " #b" stops after the blank, while "a#b\nc" from 1 skips 1-4 because the search
// start counts as one.
TEST(regex, tokenizer_patterns) {
  // For html_tag, group 1 is the slash of a closing tag and group 2 that of a self-closing one. On
  // "<a//>" the lazy body takes "a", group 2 tries the slash at 2 but no ">" follows, so the body
  // takes that slash too and group 2 gets 3-4. Quoted parts are consumed whole, which keeps the
  // ">" in 'x>y' from ending the tag.
  check_rows({
      {skip, "  \t\nx", "0-4 - -"},
      {skip, "x", "0-0 - -"},
      {skip, "", "0-0 - -"},
      {skip, "// c\nx", "0-5 - -"},
      {skip, "// c", "0-4 - -"},
      {skip, "// c\r\n//d\fx", "0-10 - -"},
      {skip, "/* a\n*/ x", "0-8 - -"},
      {skip, "/* a */* b */", "0-7 - -"},
      {skip, "/* unclosed", "0-0 - -"},
      {skip, " /* unclosed", "0-1 - -"},
      {skip, "/", "0-0 - -"},
      {skip, "#pre\nx", "0-5 - -"},
      {skip, "a#b\nc", "1-4 - -", 1},
      {skip, " #b", "0-1 - -"},
      {skip, "\n#b\n#c\nx", "0-7 - -"},
      {skip, "\r\n#b\nx", "0-5 - -"},
      {skip, "\\\nx", "0-2 - -"},
      {skip, "\\\r\nx", "0-0 - -"},
      {skip, " /*a*/ //b\n\\\n#c\n  x", "0-18 - -"},
      {identifier, "abc_9 ", "0-5 0-5 -"},
      {identifier, "_", "0-1 0-1 -"},
      {identifier, "9a", "none"},
      {identifier, "a-b", "0-1 0-1 -"},
      {punctuation, "]x", "0-1 0-1 -"},
      {punctuation, "[", "0-1 0-1 -"},
      {punctuation, "@", "0-1 0-1 -"},
      {punctuation, "->", "0-2 0-2 -"},
      {punctuation, "--", "0-2 0-2 -"},
      {punctuation, "-x", "none"},
      {punctuation, "-", "none"},
      {punctuation, "<", "none"},
      {number, "-5", "0-2 0-2 -"},
      {number, "-.5", "0-3 0-3 -"},
      {number, "5.", "0-2 0-2 -"},
      {number, ".5", "0-2 0-2 -"},
      {number, "1.2.3", "0-3 0-3 -"},
      {number, "12ab", "0-2 0-2 -"},
      {number, "1-2", "0-1 0-1 -"},
      {number, "-", "none"},
      {number, ".", "none"},
      {number, "-.a", "none"},
      {quoted_string, "\"ab\" ", "0-4 0-4 -"},
      {quoted_string, "\"\"", "0-2 0-2 -"},
      {quoted_string, "\"a\\\"b\"x", "0-6 0-6 -"},
      {quoted_string, "\"a\\\\\"\"", "0-5 0-5 -"},
      {quoted_string, "\"a\nb\"", "0-5 0-5 -"},
      {quoted_string, "\"a\\\nb\"", "0-6 0-6 -"},
      {quoted_string, "\"abc", "none"},
      {quoted_string, "\"ab\\\"", "none"},
      {quoted_string, "\"\\", "none"},
      {html_tag, "<b>", "0-3 1-1 2-2"},
      {html_tag, "</b>", "0-4 1-2 3-3"},
      {html_tag, "<br/>", "0-5 1-1 3-4"},
      {html_tag, "<a/b>", "0-5 1-1 4-4"},
      {html_tag, "<a//>", "0-5 1-1 3-4"},
      {html_tag, "<a href='x>y'>z", "0-14 1-1 13-13"},
      {html_tag, "<a t=\"/>\" u='\"'/>", "0-17 1-1 15-16"},
      {html_tag, "<a\n<b>", "0-6 1-1 5-5"},
      {html_tag, "<!-- x -->", "none"},
      {html_tag, "<?xml?>", "none"},
      {html_tag, "<a 'x>", "none"},
      {html_tag, "<a", "none"},
      {cdata, "<![CDATA[a<b]]>x", "0-15 - -"},
      {cdata, "<![CDATA[]]]>", "0-13 - -"},
      {cdata, "<![CDATA[\n]]]]>", "0-15 - -"},
      {cdata, "<![CDATA[a]]", "none"},
      {cdata, "<![CDATA", "none"},
  });
}

// Pairs each pattern with the full message, so rewording an error in the engine means changing
// this table. Offsets count bytes of the pattern: in "(a)(b)(c)" the third group opens at 6. "[]"
// lacks its closing bracket because a `]` in first place is a literal member.
TEST(regex, refused_patterns) {
  // One expected message spells its second question mark as an escape, since two question marks
  // followed by a single quote form a trigraph in language modes that still have them.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"(?=a)", "regex: unsupported group '(?=' at offset 0"},
      {"a(?i)", "regex: unsupported group '(?i' at offset 1"},
      {"(?", "regex: unsupported group '(?' at offset 0"},
      {"a{2}", "regex: unsupported counted repetition '{' at offset 1"},
      {"\\b", "regex: unsupported escape '\\b' at offset 0"},
      {"a\\1", "regex: unsupported escape '\\1' at offset 1"},
      {"\\x41", "regex: unsupported escape '\\x' at offset 0"},
      {"\\S", "regex: unsupported escape '\\S' at offset 0"},
      {"\\z", "regex: unsupported escape '\\z' at offset 0"},
      {"[\\t]", "regex: unsupported escape '\\t' at offset 1"},
      {"[a-z]", "regex: unsupported range in '[...]' at offset 2"},
      {"[[:digit:]]", "regex: unsupported class '[:digit:]' at offset 1"},
      {"a+?", "regex: unsupported lazy quantifier '+?' at offset 1"},
      {"a??", "regex: unsupported lazy quantifier '?\?' at offset 1"},
      {"a**", "regex: unsupported quantifier '*' after a quantifier at offset 2"},
      {"a*+", "regex: unsupported quantifier '+' after a quantifier at offset 2"},
      {"*a", "regex: nothing to repeat before '*' at offset 0"},
      {"a|+", "regex: nothing to repeat before '+' at offset 2"},
      {"^*", "regex: unsupported quantifier '*' after an assertion at offset 1"},
      {"(a", "regex: missing ')' for '(' at offset 0"},
      {"((a)", "regex: missing ')' for '(' at offset 0"},
      {"a)", "regex: unmatched ')' at offset 1"},
      {"[ab", "regex: missing ']' for '[' at offset 0"},
      {"[]", "regex: missing ']' for '[' at offset 0"},
      {"[\\", "regex: missing ']' for '[' at offset 0"},
      {"(a)(b)(c)", "regex: unsupported third capturing group at offset 6"},
      {"a\\", "regex: trailing '\\' at offset 1"},
      {"(?:a*)*(?:b*)*(?:c*)*(?:d*)*(?:e*)*(?:f*)*(?:g*)*(?:h*)*(?:i*)*",
       "regex: too many loops over sub-patterns that can match the empty string"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.first);
    try {
      regex re(r.first);
      // Reached when the constructor accepts the pattern. The failure is not fatal, so the
      // remaining rows still run.
      ADD_FAILURE() << "compiled";
    } catch (const std::runtime_error& e) {
      // Catching the base class and testing the dynamic type lets an error of another
      // runtime_error type show up as a failed check, with its message still compared below,
      // instead of escaping the loop.
      EXPECT_NE(dynamic_cast<const regex_error*>(&e), nullptr);
      EXPECT_EQ(std::string(e.what()), r.second);
    }
  }
}

// A ctype facet under which the byte 0xE9 is a letter.
class e9_is_alpha : public std::ctype<char> {
 public:
  // The base class keeps the table pointer and, with its default arguments, does not delete the
  // table, while the facet itself belongs to the locale it is installed in.
  e9_is_alpha() : std::ctype<char>(make_table()) {}

 private:
  // Static because it runs to produce the base constructor's argument, before there is an object
  // to call a member on.
  static const mask* make_table() {
    // Needs static storage: the facet goes on reading this table for as long as a locale holds it.
    static mask table[table_size];
    const mask* classic = classic_table();
    for (std::size_t i = 0; i < table_size; ++i) table[i] = classic[i];
    // Replaces the classic entry for this byte after the copy, which would otherwise overwrite it.
    // Without the digit bit, \d must still reject the byte, while \w accepts it as a letter.
    table[0xE9] = alpha | lower | print;
    return table;
  }
};

TEST(regex, classes_follow_the_locale_at_compile_time) {
  const regex alpha_before("\\A[[:alpha:]]");
  const regex word_before("\\A\\w");
  // global() returns the previous locale, kept for restoring. The new locale takes over the facet
  // made with `new` and deletes it once no locale uses it.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new e9_is_alpha));
  const regex alpha_after("\\A[[:alpha:]]");
  const regex word_after("\\A\\w");
  const regex digit_after("\\A\\d");
  // Restored before any search runs, so the "after" patterns can match 0xE9 only through classes
  // fixed when they were compiled. Other tests in this binary also expect the classic classes.
  std::locale::global(saved);
  const std::string e9 = "\xe9";
  EXPECT_EQ(search_dump(alpha_before, e9), "none");
  EXPECT_EQ(search_dump(word_before, e9), "none");
  EXPECT_EQ(search_dump(alpha_after, e9), "0-1 - -");
  EXPECT_EQ(search_dump(word_after, e9), "0-1 - -");
  // Shows that the new facet widened the letters alone and did not make every class accept the
  // byte.
  EXPECT_EQ(search_dump(digit_after, e9), "none");
  // Restoring the locale does not change patterns compiled under it.
  EXPECT_EQ(search_dump(regex("\\A\\w"), e9), "none");
  EXPECT_EQ(search_dump(word_after, e9), "0-1 - -");
}

// Moves the pattern out, then assigns a new one to the moved-from object. The two must share
// nothing: `b` keeps the old program and its capture, while `a` becomes an unanchored search that
// finds "x" at 1.
TEST(regex, moved_pattern_keeps_working) {
  regex a("\\A(b+)");
  regex b(std::move(a));
  a = regex("x");
  EXPECT_EQ(search_dump(b, "bbc"), "0-2 0-2 -");
  EXPECT_EQ(search_dump(a, "ax"), "1-2 - -");
}

}  // namespace
