// kelvo: a table-driven fast path for anchored programs that rarely choose.
//
// This file's external interface is `automaton` (built from a program by
// `build_automaton`) and `run_automaton`. Most tokens the tokenizer meets are
// matched by programs whose every choice the next byte decides; for those the
// matcher's work reduces to a walk through a table indexed by state and byte,
// one lookup per byte. Where a choice is not decided by the next byte
// the table says so, and the search falls back to the matcher (match.cpp),
// which then reproduces the same result the long way.
#ifndef KELVO_REGEX_AUTOMATON_HPP
#define KELVO_REGEX_AUTOMATON_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_set.hpp"
#include "match_result.hpp"

namespace kelvo {
namespace regex_detail {

class program;

enum class step_kind : std::uint8_t {
  fail,       // no match along this way (the latest fallback, if any, wins)
  accept,     // the match ends before this byte
  consume,    // take the byte and go to `next`
  undecided   // the next byte does not settle a choice: ask the matcher
};

/// One table entry: what to do in a state for one byte, or at the end of the
/// text.
struct step {
  step_kind kind = step_kind::fail;
  bool has_fallback = false;      // remember "accept here" before consuming
  std::uint8_t actions = 0;       // capture slots 2..5 (bits 0..3) := position
  std::uint8_t fallback_actions = 0;  // slots set on the way to the fallback
  std::int32_t next = 0;
};

struct automaton {
  bool usable = false;
  bool captures = false;  // some step writes a capture slot
  // Copied from the program: bytes the search has checked before the walk,
  // and whether group 1 is the whole match.
  int entry_advance = 0;
  bool group1_is_whole = false;
  /// Entries per state: one per byte value, then one for the end of the text.
  static constexpr std::ptrdiff_t row_size = 257;
  // states x row_size; state 0 is the start. The builder works on classes of
  // bytes that the program cannot tell apart, then spreads each state's row
  // out by byte value.
  std::vector<step> table;
  // Per state: the bytes it consumes without leaving it (and without a
  // capture or fallback), scanned in a tight loop before the table is
  // consulted; null where there are none. The tables live in `loops`.
  std::vector<const bool*> scan;
  std::vector<byte_set> loops;

  automaton() = default;
  // `scan` points into `loops`: moving keeps their storage, copying would not.
  automaton(automaton&&) = default;
  automaton& operator=(automaton&&) = default;
  automaton(const automaton&) = delete;
  automaton& operator=(const automaton&) = delete;
};

/// The automaton for `p` (which must be anchored), or one whose `usable` is
/// false when the program is not suited to it.
automaton build_automaton(const program& p);

enum class run_result { matched, no_match, undecided };

/// Runs `a` from `at` (the text start, its byte already checked against the
/// program's first bytes, so the walk begins `entry_advance` bytes later).
/// Inline, below: it is the search's hot path.
run_result run_automaton(const automaton& a, const char* at, const char* end, match_result& m);

}  // namespace regex_detail
}  // namespace kelvo

namespace kelvo {
namespace regex_detail {

namespace automaton_detail {

// The walk itself; without captures it keeps nothing but the position and
// the fallback's position, which leaves the loop its registers.
template <bool with_captures>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline run_result walk_table(const automaton& a, const char* at, const char* end, match_result& m) {
  const char* slots[4] = {};
  const char* fallback_slots[4] = {};
  const char* fallback_pos = nullptr;
  const char* pos = at + a.entry_advance;
  const auto apply = [](const char** into, std::uint8_t actions, const char* where) {
    for (int k = 0; k < 4; ++k) {
      if (actions & (1u << k)) into[k] = where;
    }
  };
  const step* row = a.table.data();
  const bool* const* scan = a.scan.data();
  for (;;) {
    if (const bool* in_class = *scan) {
      while (pos != end && in_class[static_cast<unsigned char>(*pos)]) ++pos;
    }
    const step& st = row[pos == end ? automaton::row_size - 1 : static_cast<unsigned char>(*pos)];
    if (st.kind == step_kind::consume) {
      if (st.has_fallback) {
        if constexpr (with_captures) {
          for (int k = 0; k < 4; ++k) fallback_slots[k] = slots[k];
          apply(fallback_slots, st.fallback_actions, pos);
        }
        fallback_pos = pos;
      }
      if constexpr (with_captures) apply(slots, st.actions, pos);
      ++pos;
      row = a.table.data() + st.next * automaton::row_size;
      scan = a.scan.data() + st.next;
      continue;
    }
    if (st.kind == step_kind::undecided) return run_result::undecided;
    if (st.kind == step_kind::accept) {
      if constexpr (with_captures) apply(slots, st.actions, pos);
    } else if (fallback_pos != nullptr) {
      pos = fallback_pos;
      if constexpr (with_captures) {
        for (int k = 0; k < 4; ++k) slots[k] = fallback_slots[k];
      }
    } else {
      return run_result::no_match;
    }
    m.begin[0] = at;
    m.end[0] = pos;
    if (a.group1_is_whole) {
      slots[0] = at;
      slots[1] = pos;
    }
    for (int g = 1; g < match_result::group_count; ++g) {
      const bool whole = slots[2 * g - 2] != nullptr && slots[2 * g - 1] != nullptr;
      m.begin[g] = whole ? slots[2 * g - 2] : nullptr;
      m.end[g] = whole ? slots[2 * g - 1] : nullptr;
    }
    return run_result::matched;
  }
}

}  // namespace automaton_detail

inline run_result run_automaton(const automaton& a, const char* at, const char* end,
                                match_result& m) {
  return a.captures ? automaton_detail::walk_table<true>(a, at, end, m)
                    : automaton_detail::walk_table<false>(a, at, end, m);
}

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_AUTOMATON_HPP
