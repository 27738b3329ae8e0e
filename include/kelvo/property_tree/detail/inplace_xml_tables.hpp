// kelvo: the byte-class tables of the in-place XML parser (generated at compile time).
//
// Every table has 256 one-byte entries indexed by the byte taken as unsigned;
// a nonzero entry marks a member. The tables are not written out by hand but
// built by the constexpr functions below from the short list of bytes each
// class leaves out, so that the list in the source is the definition.
//
// Bytes 0x80 to 0xFF are classified exactly like the letter `z` (a name byte,
// pure in every text table, never whitespace). The parser does not remap such
// bytes before a lookup; instead each class table gives them z's entry when it
// is built, which has the same effect and keeps the scanning loops to one load
// per byte. lookup_digits is the exception: it is indexed by the raw byte, and
// every byte that is no digit, the high ones included, maps to 255.
//
// Next to the tables are the same classes for 16 bytes at once (SSE2, which
// every x86-64 processor has): each block function gives a 16-bit mask with a
// bit set for every byte of the block that may end a run of members. The
// masks may hold false alarms (the bytes below 0x21 that are no whitespace
// are taken together with it, for example) but never miss a byte that ends a
// run, so the scanner checks each marked byte with the table and goes on past
// a false alarm. Defining KELVO_XML_SCALAR_SCAN leaves the block functions
// out, so that the byte-at-a-time path can be built and tested on its own.
//
// This file's external interface is internal::lookup_tables<0>, byte_table,
// is_whitespace and the block functions; only inplace_xml.hpp uses them.
#ifndef KELVO_PROPERTY_TREE_DETAIL_INPLACE_XML_TABLES_HPP
#define KELVO_PROPERTY_TREE_DETAIL_INPLACE_XML_TABLES_HPP

#include <cstddef>  // std::size_t

#if defined(__SSE2__) && !defined(KELVO_XML_SCALAR_SCAN)
#define KELVO_XML_BLOCK_SCAN 1
#include <emmintrin.h>
#endif

namespace kelvo {
namespace property_tree {
namespace detail {
namespace inplace_xml {
namespace internal {

/// 256 entries, one per byte value.
struct byte_table {
  unsigned char entry[256];

  constexpr unsigned char operator[](char c) const noexcept {
    return entry[static_cast<unsigned char>(c)];
  }
};

/// A class of every byte except the `count` bytes of `excluded`; bytes 0x80 and
/// up take the entry of `z`.
constexpr byte_table all_bytes_except(const char* excluded, std::size_t count) {
  byte_table table{};
  for (int b = 0; b < 256; ++b) table.entry[b] = 1;
  for (std::size_t i = 0; i < count; ++i)
    table.entry[static_cast<unsigned char>(excluded[i])] = 0;
  for (int b = 0x80; b < 256; ++b) table.entry[b] = table.entry[0x7A];  // 'z'
  return table;
}

/// The value of each hexadecimal digit, 255 for every other byte.
constexpr byte_table digit_values() {
  byte_table table{};
  for (int b = 0; b < 256; ++b) table.entry[b] = 255;
  for (int d = 0; d < 10; ++d) table.entry['0' + d] = static_cast<unsigned char>(d);
  for (int d = 0; d < 6; ++d) {
    table.entry['a' + d] = static_cast<unsigned char>(10 + d);
    table.entry['A' + d] = static_cast<unsigned char>(10 + d);
  }
  return table;
}

/// The parser's tables. A template only so that the definitions can live in a
/// header and be shared by every translation unit; the argument is always 0.
template <int Unused>
struct lookup_tables {
  // The counts include the NUL that opens most lists; sizeof would count the
  // literal's own terminator too, hence the explicit numbers.
  static constexpr byte_table lookup_node_name = all_bytes_except("\0\t\n\r />?", 8);
  static constexpr byte_table lookup_attribute_name =
      all_bytes_except("\0\t\n\r !/<=>?", 11);
  static constexpr byte_table lookup_digits = digit_values();
  // Pure bytes can stay where they stand: they neither end a scan nor need
  // rewriting. _1_ is for values in single quotes, _2_ for double quotes.
  static constexpr byte_table lookup_attribute_data_1_pure = all_bytes_except("\0&'", 3);
  static constexpr byte_table lookup_attribute_data_2_pure = all_bytes_except("\0\"&", 3);
  static constexpr byte_table lookup_text_pure_no_ws = all_bytes_except("\0&<", 3);
  static constexpr byte_table lookup_text_pure_with_ws =
      all_bytes_except("\0&<\t\n\r ", 7);
};

// A shift of a mask rather than a table load: the four bytes are all below
// 33, and the test sits in the loop that skips every indentation run.
inline bool is_whitespace(char c) noexcept {
  constexpr unsigned long long members =
      (1ull << '\t') | (1ull << '\n') | (1ull << '\r') | (1ull << ' ');
  const auto b = static_cast<unsigned char>(c);
  return b <= ' ' && ((members >> b) & 1u) != 0;
}

#ifdef KELVO_XML_BLOCK_SCAN
namespace block {

inline __m128i load(const char* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline unsigned mask(__m128i marked) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(marked));
}
inline __m128i equal(__m128i v, char c) noexcept { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
// Unsigned: the bytes from 0x80 up are never below the limit.
inline __m128i at_most(__m128i v, char limit) noexcept {
  return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(limit)), v);
}
inline __m128i either(__m128i a, __m128i b) noexcept { return _mm_or_si128(a, b); }

// Exact: the bytes that are no whitespace.
inline unsigned not_whitespace(__m128i v) noexcept {
  __m128i ws =
      either(either(equal(v, ' '), equal(v, '\n')), either(equal(v, '\t'), equal(v, '\r')));
  return mask(ws) ^ 0xFFFFu;
}
// NUL, whitespace, '/', '>' and '?' ('>' and '?' differ in the low bit only).
inline unsigned node_name_ends(__m128i v) noexcept {
  __m128i high_pair = equal(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE))), '>');
  return mask(either(either(at_most(v, ' '), equal(v, '/')), high_pair));
}
// NUL, whitespace, '!', '/', '<', '=', '>' and '?' (0x3C to 0x3F share all
// but the low two bits).
inline unsigned attribute_name_ends(__m128i v) noexcept {
  __m128i high_four = equal(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFC))), '<');
  return mask(either(either(at_most(v, '!'), equal(v, '/')), high_four));
}
// NUL, '&', '<' and, when `with_whitespace`, the whitespace bytes.
inline unsigned text_impure(__m128i v, bool with_whitespace) noexcept {
  __m128i low = with_whitespace ? at_most(v, ' ') : equal(v, '\0');
  return mask(either(low, either(equal(v, '&'), equal(v, '<'))));
}
// Exact: NUL, '&' and the quote.
inline unsigned attribute_value_impure(__m128i v, char quote) noexcept {
  return mask(either(equal(v, '\0'), either(equal(v, '&'), equal(v, quote))));
}

}  // namespace block
#endif

}  // namespace internal
}  // namespace inplace_xml
}  // namespace detail
}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_DETAIL_INPLACE_XML_TABLES_HPP
