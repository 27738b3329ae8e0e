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
// This file's external interface is internal::lookup_tables<0> and byte_table;
// only inplace_xml.hpp uses them.
#ifndef KELVO_PROPERTY_TREE_DETAIL_INPLACE_XML_TABLES_HPP
#define KELVO_PROPERTY_TREE_DETAIL_INPLACE_XML_TABLES_HPP

#include <cstddef>  // std::size_t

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

}  // namespace internal
}  // namespace inplace_xml
}  // namespace detail
}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_DETAIL_INPLACE_XML_TABLES_HPP
