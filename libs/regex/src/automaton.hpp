// kelvo: a table-driven search for anchored programs.
//
// This file's external interface is `automaton` (built from a program by
// `build_automaton`) and `run_automaton`. The automaton runs every way the
// matcher could take through the program side by side, one byte at a time,
// keeping them in the matcher's order of preference: a state stands for the
// ordered list of ways still alive, and a step is one lookup in a table
// indexed by state and byte. A match ends where the most preferred way that
// reaches the end of the program does; the capture slots follow each way
// through small copy lists attached to the steps that change them.
//
// The builder only hands out an automaton where the result is bound to be
// the matcher's in every respect, errors included: it checks from the
// program, with a wide margin, that the matcher could not come near its
// bound on saved states or on resumptions (program.hpp) on any text. Where
// that check fails, the search keeps to the matcher (match.cpp).
#ifndef KELVO_REGEX_AUTOMATON_HPP
#define KELVO_REGEX_AUTOMATON_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>  // std::memcmp
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_set.hpp"
#include "match_result.hpp"

namespace kelvo {
namespace regex_detail {

class program;

enum class step_kind : std::uint8_t {
  fail,       // no way goes on: the latest recorded match, if any, is the result
  accept,     // the most preferred way ends the match before this byte
  consume,    // take the byte and go to state `next`
  by_context, // ^ or $ decides: automaton::contextual[next + context] is the step
  finish      // take the byte: the match ends after it, as state `next` accepts at once
};

/// What kind of byte a position follows, as far as ^ and $ care; the
/// contextual steps of a table entry come in this order.
enum line_context : int { at_start, after_cr, after_line_break, after_other, line_contexts };

/// One table entry: what to do in a state for one byte, or at the end of the
/// text.
/// Four bytes, so that the rows the tokenizer walks stay in the closest
/// cache; how the capture slots follow a step is kept apart.
struct step {
  step_kind kind = step_kind::fail;
  // consume: a less preferred way ends a match before this byte; it is the
  // result unless a way that goes on ends one later.
  bool records = false;
  std::uint16_t next = 0;
};

/// The most ways a state may keep alive side by side.
constexpr int max_ways = 8;

/// How the capture slots (2..5 of the matcher, here 0..3) of the ways alive
/// after a step derive from those before it: way i continues way from[i],
/// with the slots in bits set[i] set to the position of the step. The match
/// the step ends, if any, continues way match_from with match_set.
struct slot_moves {
  std::uint8_t ways = 0;
  std::uint8_t from[max_ways] = {};
  std::uint8_t set[max_ways] = {};
  std::uint8_t match_from = 0;
  std::uint8_t match_set = 0;

  bool operator==(const slot_moves& o) const {
    return ways == o.ways && match_from == o.match_from && match_set == o.match_set &&
           std::memcmp(from, o.from, sizeof from) == 0 && std::memcmp(set, o.set, sizeof set) == 0;
  }
};

/// The bytes a state consumes without leaving it, as up to four ranges, so
/// that a run of them is passed over sixteen bytes at a time.
struct byte_ranges {
  static constexpr int max_ranges = 4;
  int count = 0;  // 0: not expressible, scan a byte at a time
  // XORed into a vector step's mask of bytes in the ranges to give the bytes
  // that end the run: 0xFFFF where the ranges hold the run's bytes, 0 where
  // they hold the bytes that end it.
  unsigned flip = 0xFFFFu;
  // Each range's bounds sixteen times over, ready to load as vectors. A
  // single range is also the second, so that a step always tests two.
  alignas(16) std::uint8_t low[max_ranges][16] = {};
  alignas(16) std::uint8_t width[max_ranges][16] = {};  // high - low
};

struct automaton {
  bool usable = false;
  bool captures = false;  // some step moves a capture slot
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
  std::vector<step> contextual;   // line_contexts steps per context-dependent entry
  // With captures: per entry of `table` and of `contextual`, the index into
  // `moves` of how the capture slots follow that step, 0 where they stay as
  // they are. Empty without captures.
  std::vector<std::uint16_t> table_moves;
  std::vector<std::uint16_t> contextual_moves;
  std::vector<slot_moves> moves;  // moves[0] is unused: "no change"
  // Per state: the moves of its accepting step where it accepts whatever
  // comes next (what a `finish` step into it applies), else 0.
  std::vector<std::uint16_t> accept_moves;
  // Per state: the bytes it consumes without leaving it (with no capture
  // moved and no match recorded), passed over before the table is
  // consulted; null where there are none. The tables live in `loops`.
  std::vector<const bool*> scan;
  std::vector<byte_ranges> scan_ranges;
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

/// Runs `a` from `at` (the text start, its byte already checked against the
/// program's first bytes, so the walk begins `entry_advance` bytes later);
/// fills `m` and returns true on a match. Inline, below: it is the search's
/// hot path.
bool run_automaton(const automaton& a, const char* at, const char* end, match_result& m);

/// run_automaton for an automaton without captures (`a.captures` false),
/// which a search can tell once, when its pattern is compiled.
bool run_automaton_without_captures(const automaton& a, const char* at, const char* end,
                                    match_result& m);

}  // namespace regex_detail
}  // namespace kelvo

namespace kelvo {
namespace regex_detail {

namespace automaton_detail {

#if defined(__GNUC__)
#define KELVO_REGEX_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define KELVO_REGEX_ALWAYS_INLINE inline
#endif

KELVO_REGEX_ALWAYS_INLINE int context_at(const char* at, const char* pos) {
  if (pos == at) return at_start;
  const char before = pos[-1];
  if (before == '\r') return after_cr;
  return before == '\n' || before == '\f' ? after_line_break : after_other;
}

// Passes over the bytes in `in_class` from `pos`. Most runs are a few bytes
// long, so the first few go one at a time; a longer run goes on sixteen bytes
// at a time while that many remain and the class is a few ranges. Where the
// first few bytes all lie before the end, they are tested without a check
// of the end each: a fixed loop that unrolls into a load and a test a byte.
KELVO_REGEX_ALWAYS_INLINE const char* scan_run(const bool* in_class, const byte_ranges& r,
                                               const char* pos, const char* end) {
  constexpr std::ptrdiff_t short_run = 16;
  if (end - pos < short_run) {
    while (pos != end && in_class[static_cast<unsigned char>(*pos)]) ++pos;
    return pos;
  }
  for (std::ptrdiff_t k = 0; k < short_run; ++k) {
    if (!in_class[static_cast<unsigned char>(pos[k])]) return pos + k;
  }
  pos += short_run;
#if defined(__SSE2__)
  if (r.count != 0) {
    // Whether each byte of v lies in range k: v - low saturates to at most
    // width as unsigned bytes.
    const auto in_range = [&r](__m128i v, int k) {
      const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(r.low[k]));
      const __m128i width = _mm_load_si128(reinterpret_cast<const __m128i*>(r.width[k]));
      return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, low), width), _mm_setzero_si128());
    };
    const auto stops = [&r](__m128i hit) {
      return static_cast<unsigned>(_mm_movemask_epi8(hit)) ^ r.flip;
    };
    if (r.count <= 2) {
      // Most classes: two ranges (one range is kept twice), without a loop
      // over them.
      while (end - pos >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos));
        const unsigned bits = stops(_mm_or_si128(in_range(v, 0), in_range(v, 1)));
        if (bits != 0) return pos + __builtin_ctz(bits);
        pos += 16;
      }
    }
    while (end - pos >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos));
      __m128i hit = _mm_setzero_si128();
      for (int k = 0; k < r.count; ++k) hit = _mm_or_si128(hit, in_range(v, k));
      const unsigned bits = stops(hit);
      if (bits != 0) return pos + __builtin_ctz(bits);
      pos += 16;
    }
  }
#else
  (void)r;
#endif
  while (pos != end && in_class[static_cast<unsigned char>(*pos)]) ++pos;
  return pos;
}

// The capture slots of every way alive, and of the latest match recorded.
// Two sets of ways take turns, so that a step writes the new slots without
// copying them back. Only the first way exists at the start; every other
// way's entries are written before they are read.
struct way_slots {
  static constexpr bool keeps = true;
  const char* ways[2][max_ways][4];
  const char* match[4] = {};
  int current = 0;

  way_slots() { ways[0][0][0] = ways[0][0][1] = ways[0][0][2] = ways[0][0][3] = nullptr; }

  void follow(const slot_moves& mv, bool records_match, const char* pos) {
    if (records_match) record(mv, pos);
    const char* const(*from)[4] = ways[current];
    const char*(*to)[4] = ways[current ^ 1];
    for (int i = 0; i < mv.ways; ++i) {
      const char* const* src = from[mv.from[i]];
      const unsigned set = mv.set[i];
      for (int k = 0; k < 4; ++k) to[i][k] = (set >> k) & 1u ? pos : src[k];
    }
    current ^= 1;
  }
  void record(const slot_moves& mv, const char* pos) {
    const char* const* src = ways[current][mv.match_from];
    const unsigned set = mv.match_set;
    for (int k = 0; k < 4; ++k) match[k] = (set >> k) & 1u ? pos : src[k];
  }
};

// Where nothing is kept but the position: the walk of an automaton without
// captures.
struct no_slots {
  static constexpr bool keeps = false;
  void follow(const slot_moves&, bool, const char*) {}
  void record(const slot_moves&, const char*) {}
};

// The walk itself: the end of the match, or null. Without captures it keeps
// nothing but the position and that of the latest match recorded, which
// leaves the loop its registers.
template <class slots_type>
KELVO_REGEX_ALWAYS_INLINE const char* walk_table(const automaton& a, const char* at,
                                                 const char* end, slots_type& slots) {
  const char* recorded = nullptr;
  const char* pos = at + a.entry_advance;
  const step* const table = a.table.data();
  std::int32_t state = 0;
  for (;;) {
    if (const bool* in_class = a.scan[static_cast<std::size_t>(state)]) {
      pos = scan_run(in_class, a.scan_ranges[static_cast<std::size_t>(state)], pos, end);
    }
    const std::ptrdiff_t entry = state * automaton::row_size +
                                 (pos == end ? automaton::row_size - 1 : static_cast<unsigned char>(*pos));
    const step* st = table + entry;
    // Where the step's capture moves are, when there are any.
    [[maybe_unused]] const std::uint16_t* moves = nullptr;
    if constexpr (slots_type::keeps) moves = a.table_moves.data() + entry;
    if (st->kind != step_kind::consume) {
      if (st->kind == step_kind::by_context) {
        const std::ptrdiff_t k = st->next + context_at(at, pos);
        st = a.contextual.data() + k;
        if constexpr (slots_type::keeps) moves = a.contextual_moves.data() + k;
      }
      if (st->kind == step_kind::accept) {
        if constexpr (slots_type::keeps) {
          if (*moves != 0) slots.record(a.moves[*moves], pos);
        }
        return pos;
      }
      if (st->kind == step_kind::fail) return recorded;
      if (st->kind == step_kind::finish) {
        if constexpr (slots_type::keeps) {
          if (*moves != 0) slots.follow(a.moves[*moves], false, pos);
          const std::uint16_t last = a.accept_moves[st->next];
          if (last != 0) slots.record(a.moves[last], pos + 1);
        }
        return pos + 1;
      }
    }
    if (st->records) recorded = pos;
    if constexpr (slots_type::keeps) {
      if (*moves != 0) slots.follow(a.moves[*moves], st->records, pos);
    }
    ++pos;
    state = st->next;
  }
}

// Fills `m` for a match of [at, match_end) whose capture slots are `s`.
KELVO_REGEX_ALWAYS_INLINE void report(const automaton& a, const char* at, const char* match_end,
                                      const char* const (&s)[4], match_result& m) {
  m.begin[0] = at;
  m.end[0] = match_end;
  const bool group1_whole = a.group1_is_whole;
  m.begin[1] = group1_whole ? at : (s[0] != nullptr && s[1] != nullptr ? s[0] : nullptr);
  m.end[1] = group1_whole ? match_end : (s[0] != nullptr && s[1] != nullptr ? s[1] : nullptr);
  const bool second = s[2] != nullptr && s[3] != nullptr;
  m.begin[2] = second ? s[2] : nullptr;
  m.end[2] = second ? s[3] : nullptr;
}

/// The walk of an automaton with captures, out of line: only HTML-like
/// patterns need it, and its slot storage would weigh on the common walk.
bool run_with_captures(const automaton& a, const char* at, const char* end, match_result& m);

#undef KELVO_REGEX_ALWAYS_INLINE

}  // namespace automaton_detail

inline bool run_automaton(const automaton& a, const char* at, const char* end, match_result& m) {
  if (a.captures) return automaton_detail::run_with_captures(a, at, end, m);
  return run_automaton_without_captures(a, at, end, m);
}

inline bool run_automaton_without_captures(const automaton& a, const char* at, const char* end,
                                           match_result& m) {
  automaton_detail::no_slots none;
  const char* match_end = automaton_detail::walk_table(a, at, end, none);
  if (match_end == nullptr) return false;
  static constexpr const char* unset[4] = {};
  automaton_detail::report(a, at, match_end, unset, m);
  return true;
}

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_AUTOMATON_HPP
