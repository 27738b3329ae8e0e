// kelvo: running a compiled program over text.
//
// This file's external interface is just `match_at`: one attempt of a program
// at one position, with Perl's leftmost-first choice order. Trying later
// positions is the caller's business (regex::search).
#ifndef KELVO_REGEX_MATCH_HPP
#define KELVO_REGEX_MATCH_HPP

#include "program.hpp"
#include "regex.hpp"

namespace kelvo {
namespace regex_detail {

/// Matches `p` starting exactly at `at` within [text_start, end); on success
/// fills `m` and returns true. `pos_is_checked` says that `at` is the text
/// start and its byte is in `p.first`, so that the attempt may begin at
/// `p.entry`. Throws regex_error when the attempt needs more than
/// max_saved_states saved states or more resumptions than its bound.
bool match_at(const program& p, const char* text_start, const char* at, const char* end,
              bool pos_is_checked, match_result& m);

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_MATCH_HPP
