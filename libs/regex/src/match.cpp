// kelvo: running a compiled program over text.
//
// A backtracking matcher with an explicit stack of saved states (no
// recursion). A failure pops states until one can resume:
//   - a `choice` resumes the other way of a split at the position it had;
//   - `restore_slot` and `restore_register` undo a capture or loop register
//     written after the state below them was saved;
//   - a `greedy_loop` gives back one byte of a class loop's run (or more, up
//     to the next byte that what follows can start with) and saves itself
//     again while bytes remain to give;
//   - a `lazy_loop` takes one more byte of a lazy class loop's run (or jumps
//     to the next place where what follows can start) and saves itself again.
// Undo records are only written while some state is saved: with an empty
// stack no failure can come back to them. The first few dozen states live in
// the search's own frame; more go to the heap, up to max_saved_states. The
// failures that resume a state are counted too, against a bound linear in
// the text (program.hpp).
#include "match.hpp"

#include <cstring>  // std::memchr, std::memcmp
#include <vector>

#include "kelvo/exception/exception.hpp"

namespace kelvo {
namespace regex_detail {

namespace {

enum class saved_kind : std::uint8_t { choice, restore_slot, restore_register, greedy_loop, lazy_loop };

struct saved {
  saved_kind kind;
  std::int32_t index;   // slot or register
  const inst* pc;       // where to resume (the loop instruction for loops)
  const char* pos;      // the position to resume at, or the value to restore
  const char* limit;    // greedy_loop: the shortest run the loop may keep
};

class saved_stack {
 public:
  saved_stack() : data_(local_), capacity_(local_capacity) {}
  saved_stack(const saved_stack&) = delete;
  saved_stack& operator=(const saved_stack&) = delete;

  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  saved pop() { return data_[--size_]; }
  void push(const saved& s) {
    if (size_ == capacity_) grow();
    data_[size_++] = s;
  }

 private:
  static constexpr std::size_t local_capacity = 32;

#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  void grow() {
    if (capacity_ >= max_saved_states) {
      kelvo::throw_exception(regex_error("regex: match needs more than " +
                                         std::to_string(max_saved_states) + " saved states"));
    }
    heap_.resize(capacity_ * 2);
    if (data_ == local_) std::memcpy(heap_.data(), local_, sizeof local_);
    data_ = heap_.data();
    capacity_ = heap_.size();
  }

  saved local_[local_capacity];
  std::vector<saved> heap_;
  saved* data_;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

[[noreturn]] void too_much_backtracking() {
  kelvo::throw_exception(regex_error("regex: match resumes saved states more than " +
                                     std::to_string(base_resumptions) + " + " +
                                     std::to_string(resumptions_per_byte) +
                                     " times per byte of text"));
}

unsigned char byte_at(const char* p) { return static_cast<unsigned char>(*p); }

// ^ holds at the start of the text and after a line break, but not between a
// carriage return and the line feed after it.
bool at_line_start(const char* text_start, const char* p, const char* end) {
  if (p == text_start) return true;
  const unsigned char before = byte_at(p - 1);
  if (before == '\r') return p == end || *p != '\n';
  return before == '\n' || before == '\f';
}

// $ holds at the end of the text and before a line break, but not between a
// carriage return and the line feed after it.
bool at_line_end(const char* text_start, const char* p, const char* end) {
  if (p == end) return true;
  const unsigned char c = byte_at(p);
  if (c == '\n') return p == text_start || p[-1] != '\r';
  return c == '\r' || c == '\f';
}

const char* find_literal(const char* from, const char* end, const std::string& lit) {
  const std::size_t n = lit.size();
  while (static_cast<std::size_t>(end - from) >= n) {
    const void* hit = std::memchr(from, lit[0], static_cast<std::size_t>(end - from) - n + 1);
    if (hit == nullptr) return nullptr;
    const char* p = static_cast<const char*>(hit);
    if (std::memcmp(p + 1, lit.data() + 1, n - 1) == 0) return p;
    from = p + 1;
  }
  return nullptr;
}

// The first position q >= from at which what follows a lazy class loop may
// match, with every byte in [from, q) in the loop's class; null if none.
const char* next_lazy_stop(const program& prog, const inst& in, const char* text_start,
                           const char* from, const char* end) {
  const byte_set& cls = prog.sets[static_cast<std::size_t>(in.arg)];
  if (in.any_byte) {
    switch (in.hint) {
      case lazy_hint::literal:
        return find_literal(from, end, prog.literals[static_cast<std::size_t>(in.hint_arg)]);
      case lazy_hint::line_end:
        while (!at_line_end(text_start, from, end)) ++from;
        return from;
      case lazy_hint::first: {
        const byte_set& f = prog.sets[static_cast<std::size_t>(in.hint_arg)];
        while (from != end && !f.has[byte_at(from)]) ++from;
        return from == end ? nullptr : from;
      }
      case lazy_hint::none:
        return from;
    }
  }
  for (;; ++from) {
    switch (in.hint) {
      case lazy_hint::literal: {
        const std::string& lit = prog.literals[static_cast<std::size_t>(in.hint_arg)];
        if (static_cast<std::size_t>(end - from) >= lit.size() &&
            std::memcmp(from, lit.data(), lit.size()) == 0) {
          return from;
        }
        break;
      }
      case lazy_hint::line_end:
        if (at_line_end(text_start, from, end)) return from;
        break;
      case lazy_hint::first:
        if (from != end && prog.sets[static_cast<std::size_t>(in.hint_arg)].has[byte_at(from)]) {
          return from;
        }
        break;
      case lazy_hint::none:
        return from;
    }
    if (from == end || !cls.has[byte_at(from)]) return nullptr;
  }
}

// The last position q in [limit, from) at which what follows a greedy class
// loop may match (its first byte is in the loop's follow guard); null if none.
const char* previous_greedy_stop(const program& prog, const inst& in, const char* limit,
                                 const char* from) {
  if (from == limit) return nullptr;
  --from;
  if (in.guard_x != no_guard) {
    const byte_set& f = prog.sets[static_cast<std::size_t>(in.guard_x)];
    while (!f.has[byte_at(from)]) {
      if (from == limit) return nullptr;
      --from;
    }
  }
  return from;
}

}  // namespace

bool match_at(const program& prog, const char* text_start, const char* at, const char* end,
              bool pos_is_checked, match_result& m) {
  const char* slots[2 * match_result::group_count] = {};
  const char* registers[max_loop_registers];  // each written by `mark` before it is read
  saved_stack stack;
  // Wherever the attempt starts past its first instruction, the search has
  // checked what those instructions would (program.hpp, `entry`).
  std::size_t resumptions_left =
      base_resumptions + resumptions_per_byte * static_cast<std::size_t>(end - at);
  const inst* pc = prog.code.data() + (pos_is_checked ? prog.entry : 0);
  const char* pos = at + (pos_is_checked ? prog.entry_advance : 0);

  for (;;) {
    switch (pc->code) {
      case op::match:
        if (prog.group1_is_whole) {
          slots[2] = at;
          slots[3] = pos;
        }
        for (int g = 1; g < match_result::group_count; ++g) {
          const bool whole = slots[2 * g] != nullptr && slots[2 * g + 1] != nullptr;
          m.begin[g] = whole ? slots[2 * g] : nullptr;
          m.end[g] = whole ? slots[2 * g + 1] : nullptr;
        }
        m.begin[0] = at;
        m.end[0] = pos;
        return true;
      case op::byte:
        if (pos != end && byte_at(pos) == pc->arg) {
          ++pos;
          ++pc;
          continue;
        }
        break;
      case op::literal: {
        const std::string& lit = prog.literals[static_cast<std::size_t>(pc->arg)];
        if (static_cast<std::size_t>(end - pos) >= lit.size() &&
            std::memcmp(pos, lit.data(), lit.size()) == 0) {
          pos += lit.size();
          ++pc;
          continue;
        }
        break;
      }
      case op::set:
        if (pos != end && prog.sets[static_cast<std::size_t>(pc->arg)].has[byte_at(pos)]) {
          ++pos;
          ++pc;
          continue;
        }
        break;
      case op::any:
        if (pos != end) {
          ++pos;
          ++pc;
          continue;
        }
        break;
      case op::text_start:
        if (pos == text_start) {
          ++pc;
          continue;
        }
        break;
      case op::line_start:
        if (at_line_start(text_start, pos, end)) {
          ++pc;
          continue;
        }
        break;
      case op::line_end:
        if (at_line_end(text_start, pos, end)) {
          ++pc;
          continue;
        }
        break;
      case op::save:
        if (!stack.empty()) {
          stack.push({saved_kind::restore_slot, pc->arg, nullptr, slots[pc->arg], nullptr});
        }
        slots[pc->arg] = pos;
        ++pc;
        continue;
      case op::mark:
        if (!stack.empty()) {
          stack.push({saved_kind::restore_register, pc->arg, nullptr, registers[pc->arg], nullptr});
        }
        registers[pc->arg] = pos;
        ++pc;
        continue;
      case op::check_progress:
        pc += pos == registers[pc->arg] ? pc->x : 1;
        continue;
      case op::jump:
        pc += pc->x;
        continue;
      case op::commit:
        stack.clear();
        ++pc;
        continue;
      case op::split: {
        const bool more = pos != end;
        const unsigned char b = more ? byte_at(pos) : 0;
        const bool can_x = pc->guard_x == no_guard ||
                           (more && prog.sets[static_cast<std::size_t>(pc->guard_x)].has[b]);
        const bool can_y = pc->guard_y == no_guard ||
                           (more && prog.sets[static_cast<std::size_t>(pc->guard_y)].has[b]);
        if (can_x) {
          if (can_y) stack.push({saved_kind::choice, 0, pc + pc->y, pos, nullptr});
          pc += pc->x;
          continue;
        }
        if (can_y) {
          pc += pc->y;
          continue;
        }
        break;
      }
      case op::class_loop: {
        const byte_set& cls = prog.sets[static_cast<std::size_t>(pc->arg)];
        if (pc->min == 1) {
          if (pos == end || !cls.has[byte_at(pos)]) break;
        }
        const char* least = pos + pc->min;
        if (pc->mode == loop_mode::lazy) {
          const char* stop = next_lazy_stop(prog, *pc, text_start, least, end);
          if (stop == nullptr) break;
          stack.push({saved_kind::lazy_loop, 0, pc, stop, nullptr});
          pos = stop;
          ++pc;
          continue;
        }
        const char* run_end = least;
        while (run_end != end && cls.has[byte_at(run_end)]) ++run_end;
        if (pc->mode == loop_mode::greedy && run_end != least) {
          stack.push({saved_kind::greedy_loop, 0, pc, run_end, least});
        }
        pos = run_end;
        ++pc;
        continue;
      }
    }

    // The current way failed: resume the most recent saved state that can.
    if (resumptions_left-- == 0) too_much_backtracking();
    for (;;) {
      if (stack.empty()) return false;
      const saved s = stack.pop();
      if (s.kind == saved_kind::choice) {
        pc = s.pc;
        pos = s.pos;
        break;
      }
      if (s.kind == saved_kind::restore_slot) {
        slots[s.index] = s.pos;
        continue;
      }
      if (s.kind == saved_kind::restore_register) {
        registers[s.index] = s.pos;
        continue;
      }
      if (s.kind == saved_kind::greedy_loop) {
        const char* stop = previous_greedy_stop(prog, *s.pc, s.limit, s.pos);
        if (stop == nullptr) continue;
        if (stop != s.limit) stack.push({saved_kind::greedy_loop, 0, s.pc, stop, s.limit});
        pc = s.pc + 1;
        pos = stop;
        break;
      }
      // lazy_loop: take one more byte of the class, if there is one.
      const byte_set& cls = prog.sets[static_cast<std::size_t>(s.pc->arg)];
      if (s.pos == end || !cls.has[byte_at(s.pos)]) continue;
      const char* stop = next_lazy_stop(prog, *s.pc, text_start, s.pos + 1, end);
      if (stop == nullptr) continue;
      stack.push({saved_kind::lazy_loop, 0, s.pc, stop, nullptr});
      pc = s.pc + 1;
      pos = stop;
      break;
    }
  }
}

}  // namespace regex_detail
}  // namespace kelvo
