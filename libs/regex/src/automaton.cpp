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
// program tells them apart. Returns a representative byte per class.
std::vector<int> assign_byte_classes(const program& p, automaton& a) {
  std::vector<std::vector<bool>> signatures;
  std::vector<int> representatives;
  for (int b = 0; b < 256; ++b) {
    std::vector<bool> signature;
    for (const byte_set& s : p.sets) signature.push_back(s.has[b]);
    for (const inst& in : p.code) {
      if (in.code == op::byte) signature.push_back(in.arg == b);
    }
    std::size_t k = 0;
    while (k < signatures.size() && signatures[k] != signature) ++k;
    if (k == signatures.size()) {
      signatures.push_back(std::move(signature));
      representatives.push_back(b);
    }
    a.byte_class[b] = static_cast<std::uint8_t>(k);
  }
  representatives.push_back(-1);  // the end of the text
  a.classes = static_cast<int>(representatives.size());
  return representatives;
}

}  // namespace

automaton build_automaton(const program& p) {
  automaton a;
  if (p.sets.size() > 250) return a;
  const std::vector<int> representatives = assign_byte_classes(p, a);
  std::vector<std::pair<std::int32_t, bool>> states{{p.entry, false}};
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (int c = 0; c < a.classes; ++c) {
      std::int32_t next_pc = 0;
      bool next_in_loop = false;
      step st = walk(p, states[s].first, states[s].second, representatives[static_cast<std::size_t>(c)],
                     next_pc, next_in_loop);
      if (st.kind == step_kind::consume) {
        const std::pair<std::int32_t, bool> target{next_pc, next_in_loop};
        std::size_t k = 0;
        while (k < states.size() && states[k] != target) ++k;
        if (k == states.size()) {
          if (states.size() == max_states) return automaton();
          states.push_back(target);
        }
        st.next = static_cast<std::int32_t>(k);
      }
      a.table.push_back(st);
    }
  }
  // A class loop's state consumes its class and stays put; the table agrees,
  // but a scan over the class's membership table is one load per byte.
  for (std::size_t s = 0; s < states.size(); ++s) {
    const inst& in = p.code[static_cast<std::size_t>(states[s].first)];
    const bool loops = states[s].second && in.code == op::class_loop;
    a.scan.push_back(loops ? p.sets[static_cast<std::size_t>(in.arg)].has : nullptr);
  }
  a.usable = true;
  return a;
}

run_result run_automaton(const automaton& a, const program& p, const char* at, const char* end,
                         match_result& m) {
  const char* slots[4] = {};
  const char* fallback_slots[4] = {};
  const char* fallback_pos = nullptr;
  const char* pos = at + p.entry_advance;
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
    const int c = pos == end ? a.classes - 1 : a.byte_class[static_cast<unsigned char>(*pos)];
    const step& st = row[c];
    if (st.kind == step_kind::consume) {
      if (st.has_fallback) {
        for (int k = 0; k < 4; ++k) fallback_slots[k] = slots[k];
        apply(fallback_slots, st.fallback_actions, pos);
        fallback_pos = pos;
      }
      if (st.actions != 0) apply(slots, st.actions, pos);
      ++pos;
      row = a.table.data() + static_cast<std::ptrdiff_t>(st.next) * a.classes;
      scan = a.scan.data() + st.next;
      continue;
    }
    if (st.kind == step_kind::undecided) return run_result::undecided;
    if (st.kind == step_kind::accept) {
      apply(slots, st.actions, pos);
    } else if (fallback_pos != nullptr) {
      pos = fallback_pos;
      for (int k = 0; k < 4; ++k) slots[k] = fallback_slots[k];
    } else {
      return run_result::no_match;
    }
    m.begin[0] = at;
    m.end[0] = pos;
    if (p.group1_is_whole) {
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

}  // namespace regex_detail
}  // namespace kelvo
