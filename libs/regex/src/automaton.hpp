// kelvo: a table-driven fast path for anchored programs that rarely choose.
//
// This file's external interface is `automaton` (built from a program by
// `build_automaton`) and `run_automaton`. Most tokens the tokenizer meets are
// matched by programs whose every choice the next byte decides; for those the
// matcher's work reduces to a walk through a table indexed by state and byte
// class, one lookup per byte. Where a choice is not decided by the next byte
// the table says so, and the search falls back to the matcher (match.cpp),
// which then reproduces the same result the long way.
#ifndef KELVO_REGEX_AUTOMATON_HPP
#define KELVO_REGEX_AUTOMATON_HPP

#include <cstdint>
#include <vector>

#include "regex.hpp"

namespace kelvo {
namespace regex_detail {

class program;

enum class step_kind : std::uint8_t {
  fail,       // no match along this way (the latest fallback, if any, wins)
  accept,     // the match ends before this byte
  consume,    // take the byte and go to `next`
  undecided   // the next byte does not settle a choice: ask the matcher
};

/// One table entry: what to do in a state for one byte class.
struct step {
  step_kind kind = step_kind::fail;
  bool has_fallback = false;      // remember "accept here" before consuming
  std::uint8_t actions = 0;       // capture slots 2..5 (bits 0..3) := position
  std::uint8_t fallback_actions = 0;  // slots set on the way to the fallback
  std::int32_t next = 0;
};

struct automaton {
  bool usable = false;
  std::uint8_t byte_class[256] = {};  // bytes the program cannot tell apart share a class
  int classes = 0;                    // byte classes, plus one for the end of the text
  std::vector<step> table;            // states x classes; state 0 is the start
  // Per state: the class of a loop that stays in the state without writing a
  // capture, scanned in a tight loop before the table is consulted; null for
  // other states.
  std::vector<const bool*> scan;
};

/// The automaton for `p` (which must be anchored), or one whose `usable` is
/// false when the program is not suited to it.
automaton build_automaton(const program& p);

enum class run_result { matched, no_match, undecided };

/// Runs `a` from `at` (the text start, its byte already checked against the
/// program's first bytes, so the walk begins `p.entry_advance` bytes later).
run_result run_automaton(const automaton& a, const program& p, const char* at, const char* end,
                         match_result& m);

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_AUTOMATON_HPP
