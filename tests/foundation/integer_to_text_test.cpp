// Integer to text under the classic locale and under locales that group digits,
// and values written to text through a string stream.
#include "kelvo/lexical_cast.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <locale>
#include <ostream>
#include <string>
#include <typeinfo>

namespace {

// A numpunct facet with a chosen grouping and separator.
class grouping_punct : public std::numpunct<char> {
 public:
  grouping_punct(std::string grouping, char separator)
      : grouping_(std::move(grouping)), separator_(separator) {}

 protected:
  std::string do_grouping() const override { return grouping_; }
  char do_thousands_sep() const override { return separator_; }

 private:
  std::string grouping_;
  char separator_;
};

// Installs a global locale for the lifetime of the object.
class scoped_global_locale {
 public:
  explicit scoped_global_locale(const std::locale& l) : old_(std::locale::global(l)) {}
  ~scoped_global_locale() { std::locale::global(old_); }

 private:
  std::locale old_;
};

TEST(integer_to_text, classic_locale_has_no_separators) {
  using kelvo::detail::integer_to_text;
  EXPECT_EQ(integer_to_text(0), "0");
  EXPECT_EQ(integer_to_text(7), "7");
  EXPECT_EQ(integer_to_text(1234567), "1234567");
  EXPECT_EQ(integer_to_text(-42), "-42");
  EXPECT_EQ(integer_to_text(LLONG_MIN), "-9223372036854775808");
}

TEST(integer_to_text, grouping_follows_the_global_locale) {
  const struct {
    std::string grouping;
    char separator;
    long long value;
    std::string expected;
  } rows[] = {
      {"\3", ',', 1234567, "1,234,567"},
      {"\3", ',', 123, "123"},
      {"\3", ',', 1000, "1,000"},
      {"\3", '.', -1234567, "-1.234.567"},
      {"\3\2", ',', 123456789, "12,34,56,789"},  // the last entry repeats
      {"\1\2\3", '\'', 1234567890, "1'234'567'89'0"},
      {std::string("\2\0", 2), ',', 1234567, "12345,67"},  // zero ends the grouping
      {std::string("\2\xff", 2), ' ', 1234567, "12345 67"},  // negative ends it too
      {"", ',', 1234567, "1234567"},             // no grouping
      {std::string("\0", 1), ',', 1234567, "1234567"},  // first entry not positive
      {"\3", ',', -999, "-999"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    scoped_global_locale scope(
        std::locale(std::locale::classic(), new grouping_punct(row.grouping, row.separator)));
    EXPECT_EQ(kelvo::detail::integer_to_text(row.value), row.expected);
  }
}

TEST(stream_to_text, writes_through_the_output_operator) {
  EXPECT_EQ(kelvo::detail::stream_to_text(std::string("x y")), "x y");
  EXPECT_EQ(kelvo::detail::stream_to_text('c'), "c");
}

// A value whose output operator sets the given state bits.
struct failing_value {
  std::ios_base::iostate bits;
};
std::ostream& operator<<(std::ostream& out, const failing_value& value) {
  out.setstate(value.bits);
  return out;
}

TEST(stream_to_text, a_failing_stream_is_a_bad_lexical_cast) {
  for (const std::ios_base::iostate bits : {std::ios_base::failbit, std::ios_base::badbit}) {
    try {
      kelvo::detail::stream_to_text(failing_value{bits});
      ADD_FAILURE() << "no exception for state " << bits;
    } catch (const kelvo::bad_lexical_cast& e) {
      EXPECT_EQ(e.source_type(), typeid(failing_value));
      EXPECT_EQ(e.target_type(), typeid(std::string));
    }
  }
}

}  // namespace
