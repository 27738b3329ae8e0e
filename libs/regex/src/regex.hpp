// kelvo: the regular-expression engine behind the DOT tokenizer.
//
// This file's external interface is just `regex` (compile a pattern in Perl
// syntax, then search with it), `match_result` and `regex_error`. The engine
// supports exactly the constructs the tokenizer's seven patterns use and
// refuses every other one when the pattern is compiled. It is internal to the
// library: nothing outside it includes this header.
#ifndef KELVO_REGEX_REGEX_HPP
#define KELVO_REGEX_REGEX_HPP

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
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

class program;  // the compiled form

/// A compiled pattern. Character classes (\s, \w, \d, [:alpha:]) are fixed
/// from the global locale current when it is compiled.
class regex {
 public:
  /// Compiles `pattern` (Perl syntax, no options); throws regex_error.
  explicit regex(std::string_view pattern);
  ~regex();
  regex(regex&&) noexcept;
  regex& operator=(regex&&) noexcept;
  regex(const regex&) = delete;
  regex& operator=(const regex&) = delete;

  /// Searches [from, end) with Perl's leftmost-first semantics; `text_start`
  /// is the position that counts as the start of the text for \A and ^
  /// (text_start <= from). A pattern anchored by \A is tried at `from` only.
  /// Fills `m` and returns true on a match; returns false otherwise.
  bool search(const char* text_start, const char* from, const char* end,
              match_result& m) const;

 private:
  bool search_program(const char* text_start, const char* from, const char* end,
                      match_result& m) const;

  std::unique_ptr<program> program_;
  // Copied from the program so that the commonest outcome of an anchored
  // search, settled by the first byte alone (no match, or an empty one),
  // costs no call: the tokenizer tries several patterns per token.
  bool anchored_ = false;
  bool empty_unless_first_ = false;
  bool can_be_empty_ = true;
  bool first_[256] = {};
};

inline bool regex::search(const char* text_start, const char* from, const char* end,
                          match_result& m) const {
  if (anchored_ && (from == end || !first_[static_cast<unsigned char>(*from)])) {
    if (from != text_start) return false;
    if (empty_unless_first_) {
      m = match_result();
      m.begin[0] = m.end[0] = from;
      return true;
    }
    if (!can_be_empty_) return false;
  }
  return search_program(text_start, from, end, m);
}

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_REGEX_HPP
