// kelvo: the texts the GraphML reader keeps in its records and vertex table.
//
// A span copies a text of up to eight bytes into itself and points at a
// longer one; a record's span has a 32-bit size, so a text of 2 GiB or more
// is held through a view that the document keeps. No such text is ever read
// here: the spans only hand back the pointer and the size they were given.
#include <cstddef>  // std::size_t
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "graphml_document.hpp"
#include "graphml_text.hpp"

namespace {

using kelvo::graphml_detail::graphml_document;
using kelvo::graphml_detail::record_span;
using kelvo::graphml_detail::span;

template <class Span>
void expect_holds_every_short_and_long_size() {
  const std::string source = "0123456789abcdefghij";
  for (std::size_t size = 0; size <= source.size(); ++size) {
    Span held;
    ASSERT_TRUE(held.set(source.data(), size));
    ASSERT_TRUE(held.present());
    const std::string_view text = held.text();
    EXPECT_EQ(text, std::string_view(source.data(), size)) << size;
    // Up to eight bytes are a copy; a longer text is the source itself.
    EXPECT_EQ(text.data() == source.data(), size > 8) << size;
  }
}

TEST(graphml_text, spans_copy_short_texts_and_point_at_long_ones) {
  EXPECT_FALSE(span().present());
  EXPECT_FALSE(record_span().present());
  expect_holds_every_short_and_long_size<span>();
  expect_holds_every_short_and_long_size<record_span>();
}

TEST(graphml_text, a_record_holds_a_text_past_32_bit_sizes_through_the_document) {
  const char bytes[] = "never read";
  for (const std::size_t size : {std::size_t(0x7FFFFFFEu), std::size_t(0x7FFFFFFFu),
                                 std::size_t(0x80000000u), std::size_t(-1) - 7}) {
    record_span direct;
    EXPECT_EQ(direct.set(bytes, size), size < 0x7FFFFFFFu) << size;
    graphml_document document;
    record_span held;
    document.hold(held, bytes, size);
    ASSERT_TRUE(held.present());
    EXPECT_EQ(held.text().data(), bytes) << size;
    EXPECT_EQ(held.text().size(), size) << size;
  }
  span wide;
  ASSERT_TRUE(wide.set(bytes, 0x80000000u));
  EXPECT_EQ(wide.text().size(), 0x80000000u);
}

}  // namespace
