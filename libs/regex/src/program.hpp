// kelvo: the compiled form of a pattern, shared by the compiler and the matcher.
//
// This file's external interface is `program` (what regex holds), its
// instruction record `inst` with the operation codes `op`.
// A program is a flat array of instructions run by a backtracking matcher
// (match.cpp). Jumps are relative to the instruction that makes them, so the
// compiler can build the code of a sub-pattern once and splice it anywhere.
//
// Three things keep the matcher's saved states few and its passes single:
//   - every choice (`op::split`) carries the byte sets that can start each of
//     its two ways, so that a choice decided by the next byte saves nothing;
//   - a loop over one byte class is one instruction (`op::class_loop`) that
//     saves at most one state however long the run;
//   - `op::commit` drops every saved state where the rest of the pattern is
//     bound to succeed, such as the end of an iteration of a trailing loop.
// An anchored program also carries an automaton (automaton.hpp) where the
// builder can prove it gives the matcher's results; the search then runs it
// instead, and the instructions stay the reference for every other program.
#ifndef KELVO_REGEX_PROGRAM_HPP
#define KELVO_REGEX_PROGRAM_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "automaton.hpp"
#include "byte_set.hpp"

namespace kelvo {
namespace regex_detail {

enum class op : std::uint8_t {
  match,         // the whole pattern matched
  byte,          // one byte equal to `arg`
  literal,       // the bytes literals[arg] (two or more)
  set,           // one byte in sets[arg]
  any,           // one byte, whatever it is
  text_start,    // \A: at the position that counts as the start of the text
  line_start,    // ^
  line_end,      // $
  save,          // capture slot `arg` := position
  jump,          // continue at pc + x
  split,         // choose pc + x (preferred) or pc + y, see below
  class_loop,    // a run of bytes in sets[arg], see below
  commit,        // drop every saved state: the rest cannot fail
  mark,          // loop register `arg` := position (iteration start)
  check_progress // if position == loop register `arg`, continue at pc + x
};

/// How a class loop gives bytes back or takes more when what follows fails.
enum class loop_mode : std::uint8_t {
  possessive,  // never: what follows cannot use the bytes the loop took
  greedy,      // gives back one byte at a time
  lazy         // takes one more byte at a time
};

/// What a lazy class loop looks for before trying what follows it.
enum class lazy_hint : std::uint8_t {
  none,
  literal,   // what follows starts with literals[hint_arg]: search for it
  first,     // what follows starts with a byte of sets[hint_arg]
  line_end   // what follows starts with $: find the next line end
};

/// A guard of one way of a split: that way can only match if the next byte is
/// in sets[guard], or anywhere when guard is `no_guard`.
constexpr std::int32_t no_guard = -1;

struct inst {
  op code = op::match;
  loop_mode mode = loop_mode::possessive;
  lazy_hint hint = lazy_hint::none;
  std::uint8_t min = 0;      // class_loop: 0 or 1 bytes at least
  bool any_byte = false;     // class_loop: the class holds every byte
  std::int32_t arg = 0;      // byte value, set, literal, slot or register
  std::int32_t x = 0;        // jump offsets (relative to this instruction)
  std::int32_t y = 0;
  std::int32_t guard_x = no_guard;  // split: the guards of its two ways;
  std::int32_t guard_y = no_guard;  // class_loop greedy: guard_x is the follow set
  std::int32_t hint_arg = 0;
};

class program {
 public:
  program() = default;
  // The automaton points into `sets`; moving keeps their storage, copying
  // would not.
  program(program&&) = default;
  program& operator=(program&&) = default;
  program(const program&) = delete;
  program& operator=(const program&) = delete;

  std::vector<inst> code;
  std::vector<byte_set> sets;
  std::vector<std::string> literals;
  int loop_registers = 0;
  bool anchored = false;        // begins with \A: tried at the start position only
  bool can_be_empty = true;     // may match without consuming a byte
  byte_set first;               // the bytes a non-empty match can start with
  // The match is empty, with no group matched, wherever the next byte is not
  // in `first` (the pattern can always match the empty string and has no
  // groups): the search then needs no matcher at all.
  bool empty_unless_first = false;
  // Group 1 is the whole match, so the code keeps no slots for it.
  bool group1_is_whole = false;
  // Where an attempt starts in `code`, and how many bytes it has consumed by
  // then: a leading \A and a leading one-byte step over exactly `first` are
  // settled by the search before the matcher runs.
  std::int32_t entry = 0;
  std::int32_t entry_advance = 0;
  automaton fast;  // the table walk tried before the matcher (automaton.hpp)
};

/// The largest number of saved states one search may hold; past it the
/// search throws regex_error. The tokenizer's patterns stay within a handful.
constexpr std::size_t max_saved_states = 1u << 16;

/// The most times one search may resume a saved state: a fixed allowance
/// plus a number per byte from the start of the attempt to the end of the
/// text. Past it the search throws regex_error, so that no pattern can make
/// a search take time exponential in the text; the tokenizer's patterns
/// resume at most a few states per byte.
constexpr std::size_t base_resumptions = 1u << 16;
constexpr std::size_t resumptions_per_byte = 64;

/// The most loops over a sub-pattern that can match the empty string
/// (each needs a register to stop iterating without progress).
constexpr int max_loop_registers = 8;

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_PROGRAM_HPP
