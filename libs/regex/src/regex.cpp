// kelvo: the regular-expression engine behind the DOT tokenizer.
//
// This file implements `regex` (regex.hpp): compiling is parse.cpp then
// compile.cpp, with the byte classes taken from the global locale at that
// moment; searching tries match.cpp's single attempt at each start position,
// or only at the first one for a pattern that begins with \A. For such a
// pattern the first byte often settles the search alone (no match, or an
// empty one); otherwise the automaton (automaton.cpp) runs it where the
// pattern has one, and the matcher where it has not.
#include "regex.hpp"

#include <algorithm>  // std::copy
#include <iterator>

#include "automaton.hpp"
#include "compile.hpp"
#include "match.hpp"
#include "parse.hpp"
#include "program.hpp"

namespace kelvo {
namespace regex_detail {

regex::regex(std::string_view pattern) : regex(pattern, char_classes::from_global_locale()) {}

regex::regex(std::string_view pattern, const char_classes& classes)
    : program_(std::make_unique<program>(compile(parse(pattern, classes)))),
      anchored_(program_->anchored),
      empty_unless_first_(program_->empty_unless_first),
      can_be_empty_(program_->can_be_empty) {
  if (program_->fast.usable && !program_->fast.captures) fast_ = &program_->fast;
  std::copy(std::begin(program_->first.has), std::end(program_->first.has), first_);
}

regex::~regex() = default;
regex::regex(regex&&) noexcept = default;
regex& regex::operator=(regex&&) noexcept = default;

bool regex::search_anchored(const char* at, const char* end, match_result& m) const {
  if (program_->fast.usable) return run_automaton(program_->fast, at, end, m);
  return match_at(*program_, at, at, end, true, m);
}

// The searches the inline part of `search` does not settle: unanchored
// patterns, and anchored ones whose first byte cannot begin a match of
// their non-empty kind but which may match the empty string there.
bool regex::search_program(const char* text_start, const char* from, const char* end,
                           match_result& m) const {
  const program& p = *program_;
  if (p.anchored) return match_at(p, text_start, from, end, false, m);
  for (const char* at = from;; ++at) {
    if (p.can_be_empty || (at != end && p.first.has[static_cast<unsigned char>(*at)])) {
      if (match_at(p, text_start, at, end, false, m)) return true;
    }
    if (at == end) return false;
  }
}

}  // namespace regex_detail
}  // namespace kelvo
