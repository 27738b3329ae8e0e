// kelvo: the regular-expression engine behind the DOT tokenizer.
//
// This file's external interface is just `regex` (compile a pattern in Perl
// syntax, then search with it), `match_result` and `regex_error`. The engine
// supports exactly the constructs the tokenizer's seven patterns use and
// refuses every other one when the pattern is compiled. It is internal to the
// library: nothing outside it includes this header.
//
// `search` is inline because the tokenizer calls it several times per token:
// an anchored search whose first byte settles it costs no call at all, and
// one that the automaton (automaton.hpp) runs costs no call into the engine
// unless the pattern has captures.
#ifndef KELVO_REGEX_REGEX_HPP
#define KELVO_REGEX_REGEX_HPP

#include <memory>
#include <string_view>

#include "automaton.hpp"
#include "match_result.hpp"

namespace kelvo {
namespace regex_detail {

class program;  // the compiled form
struct char_classes;  // parse.hpp

/// A compiled pattern. Character classes (\s, \w, \d, [:alpha:]) are fixed
/// from the global locale current when it is compiled.
class regex {
 public:
  /// Compiles `pattern` (Perl syntax, no options); throws regex_error.
  explicit regex(std::string_view pattern);
  /// The same with the classes given instead of the global locale's.
  regex(std::string_view pattern, const char_classes& classes);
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
  // An anchored search at the text start whose first byte can begin a match,
  // for a pattern without an automaton or whose automaton moves captures.
  bool search_anchored(const char* at, const char* end, match_result& m) const;

  std::unique_ptr<program> program_;
  // Copied from the program, for the inline part of `search`.
  // The program's automaton, where it has a usable one that moves no
  // captures: the walk the inline part runs itself.
  const automaton* fast_ = nullptr;
  bool anchored_ = false;
  bool empty_unless_first_ = false;
  bool can_be_empty_ = true;
  bool first_[256] = {};
};

inline bool regex::search(const char* text_start, const char* from, const char* end,
                          match_result& m) const {
  if (!anchored_) return search_program(text_start, from, end, m);
  if (from != text_start) return false;
  if (from != end && first_[static_cast<unsigned char>(*from)]) {
    if (fast_ != nullptr) return run_automaton_without_captures(*fast_, from, end, m);
    return search_anchored(from, end, m);
  }
  if (empty_unless_first_) {
    m = match_result();
    m.begin[0] = m.end[0] = from;
    return true;
  }
  if (!can_be_empty_) return false;
  return search_program(text_start, from, end, m);
}

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_REGEX_HPP
