// Fuzz target: the in-place XML parser under each of the four flag sets the
// XML reader uses, on a NUL-terminated copy of the input.
//
// Its one documented failure is its own parse_error, whose position must lie
// inside the buffer. Inputs are capped at 64 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelvo/property_tree/detail/inplace_xml.hpp"

namespace {

namespace ix = kelvo::property_tree::detail::inplace_xml;

template <int Flags>
void parse_copy(const std::uint8_t* data, std::size_t size) {
  std::vector<char> buffer(data, data + size);
  buffer.push_back('\0');
  ix::xml_document<char> doc;
  try {
    doc.template parse<Flags>(buffer.data());
  } catch (const ix::parse_error& e) {
    const char* where = e.where();
    if (where < buffer.data() || where > buffer.data() + size) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  parse_copy<0>(data, size);
  parse_copy<ix::flag_keep_comments>(data, size);
  parse_copy<ix::flag_trim_data | ix::flag_collapse_spaces>(data, size);
  parse_copy<ix::flag_keep_comments | ix::flag_trim_data | ix::flag_collapse_spaces>(data, size);
  return 0;
}
