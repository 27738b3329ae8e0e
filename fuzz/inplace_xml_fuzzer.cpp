// Fuzz target: the in-place XML parser under each of the four flag sets the
// XML reader uses, on a NUL-terminated copy of the input.
//
// Its one documented failure is its own parse_error, whose position must lie
// inside the buffer. Inputs are capped at 64 KiB. After a parse, failed or
// not, every node still in the document is walked and each byte of its names
// and values read, so that the sanitizers see any record that points outside
// the buffer or at a name left unterminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelvo/property_tree/detail/inplace_xml.hpp"

namespace {

namespace ix = kelvo::property_tree::detail::inplace_xml;

// Sums every byte of the names and values in the document, depth first
// without recursion; the sum is returned so that the reads are kept.
unsigned walk(const ix::xml_document<char>& doc) {
  unsigned sum = 0;
  auto add = [&sum](const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) sum += static_cast<unsigned char>(text[i]);
  };
  const ix::xml_node<char>* node = doc.first_child();
  while (node) {
    add(node->name(), node->name_size());
    add(node->value(), node->value_size());
    for (const auto* a = node->first_attribute(); a; a = a->next_attribute()) {
      add(a->name(), a->name_size());
      add(a->value(), a->value_size());
    }
    if (node->first_child()) {
      node = node->first_child();
      continue;
    }
    while (node && !node->next_sibling()) node = node->parent();
    if (node) node = node->next_sibling();
  }
  return sum;
}

template <int Flags>
unsigned parse_copy(const std::uint8_t* data, std::size_t size) {
  std::vector<char> buffer(data, data + size);
  buffer.push_back('\0');
  ix::xml_document<char> doc;
  try {
    doc.template parse<Flags>(buffer.data());
  } catch (const ix::parse_error& e) {
    const char* where = e.where();
    if (where < buffer.data() || where > buffer.data() + size) std::abort();
  }
  return walk(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  constexpr int tidy = ix::flag_trim_data | ix::flag_collapse_spaces;
  volatile unsigned sum = 0;
  sum = sum + parse_copy<0>(data, size);
  sum = sum + parse_copy<ix::flag_keep_comments>(data, size);
  sum = sum + parse_copy<tidy>(data, size);
  sum = sum + parse_copy<tidy | ix::flag_keep_comments>(data, size);
  return 0;
}
