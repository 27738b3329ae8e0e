// kelvo: what a search of the regular-expression engine reports, and its error.
//
// This file's external interface is `match_result` and `regex_error`, which
// regex.hpp offers together with `regex`; they stand apart so that the
// automaton's inline walk (automaton.hpp) can fill a result without needing
// `regex` itself.
#ifndef KELVO_REGEX_MATCH_RESULT_HPP
#define KELVO_REGEX_MATCH_RESULT_HPP

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace kelvo {
namespace regex_detail {

/// A pattern the engine cannot compile (the message names the construct and
/// its offset), or a match that exceeds the engine's bound on saved states.
class regex_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Where a successful search matched: the whole match (group 0) and the
/// capturing groups 1 and 2. An unmatched group has both pointers null; an
/// empty one has them equal.
struct match_result {
  static constexpr int group_count = 3;
  const char* begin[group_count] = {};
  const char* end[group_count] = {};

  bool matched(int group) const { return begin[group] != nullptr; }
  std::string_view group(int group) const {
    return matched(group) ? std::string_view(begin[group],
                                             static_cast<std::size_t>(end[group] - begin[group]))
                          : std::string_view();
  }
};

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_MATCH_RESULT_HPP
