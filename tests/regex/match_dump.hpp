// A search's outcome as text, "none" or each group's "begin-end" offsets (or
// "-" when unmatched), so that two matchers' results compare as strings.
#ifndef KELVO_TESTS_REGEX_MATCH_DUMP_HPP
#define KELVO_TESTS_REGEX_MATCH_DUMP_HPP

#include <string>

#include "regex.hpp"

namespace kelvo {
namespace regex_detail {

inline std::string match_dump(bool found, const match_result& m, const char* base) {
  if (!found) return "none";
  std::string s;
  for (int g = 0; g < match_result::group_count; ++g) {
    s += m.matched(g) ? std::to_string(m.begin[g] - base) + "-" + std::to_string(m.end[g] - base)
                      : std::string("-");
    s += ' ';
  }
  return s;
}

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_TESTS_REGEX_MATCH_DUMP_HPP
