// kelvo: a table-driven fast path for anchored programs that rarely choose.
//
// A state is a place in the program where the next byte is about to be read:
// the entry, the instruction after a consuming one, or a class loop that has
// taken at least its minimum. For each state and byte class the builder walks
// the program the way the matcher would for such a byte, through captures,
// jumps and splits, until the byte is consumed, the match ends, or the way
// fails. A split that the byte does not decide has two ways; when one of them
// ends the match at once the walk can still go on: the preferred way ending
// at once is simply the result, and the other way ending at once is a
// fallback, which is all the matcher's saved state would have been good for.
// Any other undecided split, a lazy or backtracking class loop, an assertion
// and a loop register make the entry `undecided`.
#include "automaton.hpp"

#include <utility>

#include "program.hpp"

namespace kelvo {
namespace regex_detail {

namespace {

// The most states an automaton may have; a program that needs more keeps to
// the matcher.
constexpr std::size_t max_states = 64;

struct outcome {
  step_kind kind = step_kind::fail;
  bool choice = false;     // stopped at a split that the byte does not decide
  int pc = 0;              // consume: where the walk goes on; choice: the split
  bool in_loop = false;    // consume: the next state is the class loop at pc
  std::uint8_t actions = 0;
};

// Walks from `pc` for a byte (`byte` < 0 for the end of the text) until the
// byte is consumed, the match ends, the way fails or an undecided split stops
// it. `in_loop` says that the class loop at `pc` has taken its minimum.
outcome walk_until_choice(const program& p, int pc, bool in_loop, int byte) {
  outcome o;
  const auto has = [&](std::int32_t set) {
    return byte >= 0 && p.sets[static_cast<std::size_t>(set)].has[byte];
  };
  const auto viable = [&](std::int32_t guard) { return guard == no_guard || has(guard); };
  for (std::size_t steps = 0; steps <= p.code.size(); ++steps) {
    const inst& in = p.code[static_cast<std::size_t>(pc)];
    switch (in.code) {
      case op::match:
        o.kind = step_kind::accept;
        return o;
      case op::byte:
      case op::set:
      case op::any: {
        const bool takes = in.code == op::byte ? byte == in.arg
                           : in.code == op::set ? has(in.arg)
                                                : byte >= 0;
        if (!takes) return o;  // fail
        o.kind = step_kind::consume;
        o.pc = pc + 1;
        return o;
      }
      case op::save:
        if (in.arg >= 2) o.actions = static_cast<std::uint8_t>(o.actions | (1u << (in.arg - 2)));
        ++pc;
        break;
      case op::jump:
        pc += in.x;
        break;
      case op::commit:
        ++pc;
        break;
      case op::split: {
        const bool x = viable(in.guard_x);
        const bool y = viable(in.guard_y);
        if (x && y) {
          o.choice = true;
          o.pc = pc;
          return o;
        }
        if (!x && !y) return o;  // fail
        pc += x ? in.x : in.y;
        break;
      }
      case op::class_loop:
        if (in.mode != loop_mode::possessive) {
          o.kind = step_kind::undecided;
          return o;
        }
        if (has(in.arg)) {
          o.kind = step_kind::consume;
          o.pc = pc;
          o.in_loop = true;
          return o;
        }
        if (in.min == 1 && !in_loop) return o;  // fail
        ++pc;
        break;
      case op::literal:
      case op::text_start:
      case op::line_start:
      case op::line_end:
      case op::mark:
      case op::check_progress:
        o.kind = step_kind::undecided;
        return o;
    }
    in_loop = false;
  }
  o.kind = step_kind::undecided;  // a cycle without consuming
  return o;
}

// The table entry for a state and a byte: walks through undecided splits
// whose preferred way or other way ends the match at once.
step walk(const program& p, int pc, bool in_loop, int byte, std::int32_t& next_pc,
          bool& next_in_loop) {
  step st;
  std::uint8_t done = 0;  // captures written before the current split
  for (;;) {
    outcome o = walk_until_choice(p, pc, in_loop, byte);
    done = static_cast<std::uint8_t>(done | o.actions);
    if (!o.choice) {
      if (o.kind == step_kind::fail && st.has_fallback) {
        // The way failed: the match ends at the fallback, before this byte.
        st.kind = step_kind::accept;
        st.actions = st.fallback_actions;
        st.has_fallback = false;
        return st;
      }
      st.kind = o.kind;
      st.actions = done;
      next_pc = o.pc;
      next_in_loop = o.in_loop;
      return st;
    }
    const inst& split = p.code[static_cast<std::size_t>(o.pc)];
    const outcome preferred = walk_until_choice(p, o.pc + split.x, false, byte);
    if (!preferred.choice && preferred.kind == step_kind::accept) {
      st.kind = step_kind::accept;
      st.actions = static_cast<std::uint8_t>(done | preferred.actions);
      st.has_fallback = false;
      return st;
    }
    const outcome other = walk_until_choice(p, o.pc + split.y, false, byte);
    if (other.choice || other.kind != step_kind::accept) {
      st.kind = step_kind::undecided;
      st.has_fallback = false;
      return st;
    }
    st.has_fallback = true;
    st.fallback_actions = static_cast<std::uint8_t>(done | other.actions);
    pc = o.pc + split.x;
    in_loop = false;
  }
}

// Gives every byte a class: two bytes share one when no instruction of the
// program tells them apart. A byte's signature has one bit per set and per
// single byte the program compares with; bytes with equal signatures share a
// class. Returns a representative byte per class, the last class (-1)
// standing for the end of the text, or nothing when the program makes more
// distinctions than a signature holds.
std::vector<int> assign_byte_classes(const program& p, std::uint8_t (&byte_class)[256]) {
  std::uint64_t signature[256] = {};
  int feature = 0;
  for (const byte_set& s : p.sets) {
    if (feature == 64) return {};
    for (int b = 0; b < 256; ++b) signature[b] |= std::uint64_t{s.has[b]} << feature;
    ++feature;
  }
  for (const inst& in : p.code) {
    if (in.code != op::byte) continue;
    if (feature == 64) return {};
    signature[in.arg] |= std::uint64_t{1} << feature;
    ++feature;
  }
  std::vector<std::uint64_t> seen;
  std::vector<int> representatives;
  for (int b = 0; b < 256; ++b) {
    std::size_t k = 0;
    while (k < seen.size() && seen[k] != signature[b]) ++k;
    if (k == seen.size()) {
      seen.push_back(signature[b]);
      representatives.push_back(b);
    }
    byte_class[b] = static_cast<std::uint8_t>(k);
  }
  representatives.push_back(-1);
  return representatives;
}

}  // namespace

automaton build_automaton(const program& p) {
  automaton a;
  if (p.sets.size() > 250) return a;
  std::uint8_t byte_class[256];
  const std::vector<int> representatives = assign_byte_classes(p, byte_class);
  if (representatives.empty()) return a;
  const std::size_t classes = representatives.size();
  std::vector<step> by_class;  // states x classes
  // A class loop without a minimum is the same state before and after its
  // first byte; naming both alike gives the entry of such a loop its scan.
  const auto state_of = [&p](std::int32_t pc, bool in_loop) {
    const inst& in = p.code[static_cast<std::size_t>(pc)];
    return std::pair<std::int32_t, bool>{pc, in_loop || (in.code == op::class_loop && in.min == 0)};
  };
  std::vector<std::pair<std::int32_t, bool>> states{state_of(p.entry, false)};
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (std::size_t c = 0; c < classes; ++c) {
      std::int32_t next_pc = 0;
      bool next_in_loop = false;
      step st = walk(p, states[s].first, states[s].second, representatives[c], next_pc,
                     next_in_loop);
      if (st.kind == step_kind::consume) {
        const std::pair<std::int32_t, bool> target = state_of(next_pc, next_in_loop);
        std::size_t k = 0;
        while (k < states.size() && states[k] != target) ++k;
        if (k == states.size()) {
          if (states.size() == max_states) return automaton();
          states.push_back(target);
        }
        st.next = static_cast<std::int32_t>(k);
      }
      by_class.push_back(st);
    }
  }
  // The bytes that a state consumes without leaving it (a class loop's
  // class, a quoted string's plain bytes) are passed over by a scan, one load
  // per byte, before the table is consulted.
  std::vector<int> loop_of(states.size(), -1);
  for (std::size_t s = 0; s < states.size(); ++s) {
    byte_set stays;
    for (int b = 0; b < 256; ++b) {
      const step& st = by_class[s * classes + byte_class[b]];
      stays.has[b] = st.kind == step_kind::consume && st.next == static_cast<std::int32_t>(s) &&
                     !st.has_fallback && st.actions == 0;
    }
    if (stays.empty()) continue;
    loop_of[s] = static_cast<int>(a.loops.size());
    a.loops.push_back(stays);
  }
  for (int l : loop_of) a.scan.push_back(l < 0 ? nullptr : a.loops[static_cast<std::size_t>(l)].has);
  for (const step& st : by_class) {
    if (st.actions != 0 || st.fallback_actions != 0) a.captures = true;
  }
  // Spread out by byte value, so that a step costs one lookup, not two.
  const auto row_size = static_cast<std::size_t>(automaton::row_size);
  a.table.resize(states.size() * row_size);
  for (std::size_t s = 0; s < states.size(); ++s) {
    const step* row = by_class.data() + s * classes;
    step* out = a.table.data() + s * row_size;
    for (int b = 0; b < 256; ++b) out[b] = row[byte_class[b]];
    out[256] = row[classes - 1];
  }
  a.entry_advance = p.entry_advance;
  a.group1_is_whole = p.group1_is_whole;
  a.usable = true;
  return a;
}

}  // namespace regex_detail
}  // namespace kelvo
