// kelvo: a table-driven search for anchored programs.
//
// The builder runs the program the way the matcher would, but on every way at
// once: a state is an ordered list of ways, each the place in the program
// where it is about to read the next byte, most preferred first. For each
// state and byte class it follows every way, in order and each way's own
// choices in the matcher's order, through captures, jumps, choices and
// assertions, until the way takes the byte, fails or ends the match. A way
// that ends the match drops every way after it (the matcher would never try
// them); one that passes a commit does the same, as the matcher drops its
// saved states there. The lists that result are the next states.
//
// Assertions look at the byte before the position and the byte after it. The
// byte after is the one the step is for; where the byte before matters, the
// table entry holds one step per kind of byte before, and the walk looks back
// at it. States thus do not split by what they were entered with, which keeps
// a run of blanks and line breaks in one state.
//
// The matcher bounds its saved states and its resumptions and throws past
// either bound; the automaton must not answer where the matcher throws. So
// each way also carries what the matcher would pay for following it: how many
// saved states it would hold (counting a loop's state once), and how many of
// the matcher's ways it stands for, since two ways that reach the same place
// are one way here but both are tried by the matcher. The builder gives up on
// a program where a way would hold more saved states than the matcher keeps in
// its frame, where one way stands for more than a few of the matcher's, or
// where a byte could cost more resumptions than the matcher's bound allows for
// it: the matcher stays far inside its bounds wherever the automaton is used.
#include "automaton.hpp"

#include <algorithm>  // std::copy, std::equal, std::fill
#include <iterator>   // std::begin, std::end
#include <utility>

#include "program.hpp"

namespace kelvo {
namespace regex_detail {

namespace {

// The most states an automaton may have, and the most states the builder
// explores (states differ in their cost figures as well); a program that
// needs more keeps to the matcher.
constexpr std::size_t max_states = 128;
constexpr std::size_t max_explored = 1024;
// Bounds on the matcher's cost along any way (see above): saved states well
// within those its frame holds, copies of one way, and resumptions per byte
// no more than the matcher allows per byte of text.
constexpr int max_depth = 24;
constexpr int max_copies = 16;
constexpr int max_branches = static_cast<int>(resumptions_per_byte);

// ^ and $ at a position that follows a byte of kind `before`, with `next`
// the byte at the position (-1 at the end of the text); as the matcher's.
bool line_start_holds(int before, int next) {
  if (before == after_cr) return next != '\n';
  return before == at_start || before == after_line_break;
}

bool line_end_holds(int before, int next) {
  if (next == '\n') return before != after_cr;
  return next < 0 || next == '\r' || next == '\f';
}

struct way {
  std::int32_t pc = 0;
  // A literal: the bytes of it matched so far; a class loop: 1 once it has
  // taken its minimum.
  std::int32_t sub = 0;
  int depth = 0;   // the matcher's saved states while it follows this way, at most
  int copies = 1;  // the matcher's ways this one stands for
};

struct explored_state {
  std::vector<way> ways;

  bool operator==(const explored_state& o) const {
    if (ways.size() != o.ways.size()) return false;
    for (std::size_t i = 0; i < ways.size(); ++i) {
      const way& a = ways[i];
      const way& b = o.ways[i];
      if (a.pc != b.pc || a.sub != b.sub || a.depth != b.depth || a.copies != b.copies) {
        return false;
      }
    }
    return true;
  }
};

// What the table needs of a state: where its ways stand. States that differ
// only in their cost figures behave alike.
using state_key = std::vector<std::pair<std::int32_t, std::int32_t>>;

// One step of every way of a state for one byte (-1: the end of the text).
struct successor {
  step_kind kind = step_kind::fail;
  bool matched = false;  // some way ends the match before the byte
  bool saw_context = false;  // some way met an assertion on the byte before
  explored_state next;
  slot_moves moves;
};

// A table entry as the builder makes it: the runtime step and the index of
// its capture moves, which the table keeps apart (automaton.hpp).
struct built_step {
  step_kind kind = step_kind::fail;
  bool records = false;
  std::uint16_t moves = 0;
  std::int32_t next = 0;
};

// A way being followed through one step.
struct frame {
  way w;
  std::uint8_t set = 0;  // capture slots written on the way so far
  bool taken = false;    // the way has taken the byte: it goes on in the next state
};

class builder {
 public:
  explicit builder(const program& p) : p_(p) {}
  automaton run();

 private:
  bool advance(const explored_state& s, int byte, int context, successor& out);
  bool step_for(const explored_state& s, int byte, int context, bool fill, built_step& st,
                bool& saw_context, automaton& a);
  bool add_way(successor& out, int from, const way& w, std::uint8_t set) const;
  std::int32_t place_of(const way& w) const;
  bool classify_bytes();
  std::int32_t state_for(const explored_state& s);
  void merge_alike(std::vector<built_step>& by_class);
  void find_finishes(std::vector<built_step>& by_class, automaton& a);
  void find_scans(const std::vector<built_step>& by_class, automaton& a) const;
  void emit(const std::vector<built_step>& by_class, automaton& a) const;

  const program& p_;
  bool tracks_context_ = false;
  std::uint8_t byte_class_[256] = {};
  std::vector<int> representatives_;  // a byte per class, then -1 for the end
  std::vector<explored_state> explored_;
  std::vector<std::int32_t> state_of_explored_;
  std::vector<state_key> keys_;
  std::vector<frame> pending_;  // advance's work list, kept for its storage
  std::vector<built_step> contextual_;  // line_contexts steps per context-dependent entry
  bool has_captures_ = false;
  bool too_many_ = false;
};

// The loop state of a class loop without a minimum is the same before and
// after its first byte.
std::int32_t builder::place_of(const way& w) const {
  const inst& in = p_.code[static_cast<std::size_t>(w.pc)];
  return in.code == op::class_loop && in.min == 0 ? 0 : w.sub;
}

bool builder::add_way(successor& out, int from, const way& w, std::uint8_t set) const {
  if (w.depth > max_depth) return false;
  std::vector<way>& ways = out.next.ways;
  for (way& o : ways) {
    if (o.pc == w.pc && place_of(o) == place_of(w)) {
      // Two ways meet: one here, but the matcher follows both.
      o.copies += w.copies;
      if (w.depth > o.depth) o.depth = w.depth;
      if (o.copies > max_copies) return false;
      return true;
    }
  }
  if (ways.size() == static_cast<std::size_t>(max_ways)) return false;
  out.moves.from[ways.size()] = static_cast<std::uint8_t>(from);
  out.moves.set[ways.size()] = set;
  ways.push_back(w);
  out.moves.ways = static_cast<std::uint8_t>(ways.size());
  return true;
}

// Follows every way of `s` for `byte` after a byte of kind `context`; false
// when the program is beyond the automaton (see the bounds above).
bool builder::advance(const explored_state& s, int byte, int context, successor& out) {
  const auto has = [&](std::int32_t set) {
    return byte >= 0 && p_.sets[static_cast<std::size_t>(set)].has[byte];
  };
  const auto viable = [&](std::int32_t guard) { return guard == no_guard || has(guard); };
  int branches = 0;
  bool last_way = false;
  std::vector<frame>& pending = pending_;
  for (std::size_t wi = 0; wi < s.ways.size() && !last_way && !out.matched; ++wi) {
    const int from = static_cast<int>(wi);
    pending.assign(1, frame{s.ways[wi], 0, false});
    while (!pending.empty() && !out.matched) {
      frame f = pending.back();
      pending.pop_back();
      // Another way of the matcher, more preferred than those still pending.
      const auto branch = [&](const way& other, bool taken) {
        branches += f.w.copies;
        pending.push_back(frame{other, f.set, taken});
        ++f.w.depth;
      };
      if (f.taken) {
        if (!add_way(out, from, f.w, f.set)) return false;
        continue;
      }
      for (std::size_t steps = 0;; ++steps) {
        if (steps > p_.code.size() || f.w.depth > max_depth) return false;
        const inst& in = p_.code[static_cast<std::size_t>(f.w.pc)];
        bool dead = false;
        bool taken = false;
        switch (in.code) {
          case op::match:
            out.matched = true;
            out.moves.match_from = static_cast<std::uint8_t>(from);
            out.moves.match_set = f.set;
            break;
          case op::byte:
          case op::set:
          case op::any:
            taken = in.code == op::byte ? byte == in.arg : in.code == op::set ? has(in.arg) : byte >= 0;
            dead = !taken;
            if (taken) ++f.w.pc;
            break;
          case op::literal: {
            const std::string& lit = p_.literals[static_cast<std::size_t>(in.arg)];
            taken = byte == static_cast<unsigned char>(lit[static_cast<std::size_t>(f.w.sub)]);
            dead = !taken;
            if (taken && ++f.w.sub == static_cast<std::int32_t>(lit.size())) {
              f.w.sub = 0;
              ++f.w.pc;
            }
            break;
          }
          case op::text_start:
            out.saw_context = true;
            dead = context != at_start;
            ++f.w.pc;
            break;
          case op::line_start:
            out.saw_context = true;
            dead = !line_start_holds(context, byte);
            ++f.w.pc;
            break;
          case op::line_end:
            out.saw_context = true;
            dead = !line_end_holds(context, byte);
            ++f.w.pc;
            break;
          case op::save:
            // The matcher keeps the old value for undoing while it holds saved states.
            if (f.w.depth > 0) ++f.w.depth;
            f.set = static_cast<std::uint8_t>(f.set | (1u << (in.arg - 2)));
            ++f.w.pc;
            break;
          case op::jump:
            f.w.pc += in.x;
            break;
          case op::commit:
            pending.clear();
            last_way = true;
            f.w.depth = 0;
            ++f.w.pc;
            break;
          case op::split: {
            const bool x = viable(in.guard_x);
            const bool y = viable(in.guard_y);
            if (x && y) {
              way other = f.w;
              other.pc += in.y;
              branch(other, false);
            }
            dead = !x && !y;
            f.w.pc += x ? in.x : in.y;
            break;
          }
          case op::class_loop: {
            const bool in_class = has(in.arg);
            const bool can_leave = in.min == 0 || f.w.sub == 1;
            way stay = f.w;
            stay.sub = 1;
            way leave = f.w;
            leave.sub = 0;
            ++leave.pc;
            if (in.mode == loop_mode::possessive || !in_class || !can_leave) {
              // The run is taken whole: no choice. A loop that saved a state
              // keeps it until the run is given back.
              if (in.mode != loop_mode::possessive) ++leave.depth;
              if (in.mode == loop_mode::greedy && f.w.sub == 0) ++stay.depth;
              if (in_class) {
                f.w = stay;
                taken = true;
              } else {
                dead = !can_leave;
                f.w = leave;
              }
            } else if (in.mode == loop_mode::greedy) {
              // Take the byte, with leaving the loop here saved.
              if (f.w.sub == 0) ++stay.depth;
              ++leave.depth;
              f.w = leave;
              branch(f.w, false);
              f.w = stay;
              taken = true;
            } else {
              // Leave the loop here, with taking the byte saved.
              branch(stay, true);
              ++leave.depth;
              f.w = leave;
            }
            break;
          }
          case op::mark:
          case op::check_progress:
            return false;
        }
        if (out.matched || dead) break;
        if (taken) {
          if (!add_way(out, from, f.w, f.set)) return false;
          break;
        }
      }
    }
  }
  if (branches > max_branches) return false;
  if (out.matched) {
    out.kind = out.next.ways.empty() ? step_kind::accept : step_kind::consume;
  } else {
    out.kind = out.next.ways.empty() ? step_kind::fail : step_kind::consume;
  }
  return true;
}

// Gives every byte a class: two bytes share one when no instruction of the
// program tells them apart. A byte's signature has one bit per set and per
// single byte the program compares with (and per line break where ^ or $
// looks at bytes); bytes with equal signatures share a class. False when the
// program makes more distinctions than a signature holds.
bool builder::classify_bytes() {
  std::uint64_t signature[256] = {};
  int feature = 0;
  const auto distinguish = [&](const bool* members) {
    if (feature == 64) return false;
    for (int b = 0; b < 256; ++b) signature[b] |= std::uint64_t{members[b]} << feature;
    ++feature;
    return true;
  };
  const auto distinguish_byte = [&](int b) {
    if (feature == 64) return false;
    signature[b] |= std::uint64_t{1} << feature;
    ++feature;
    return true;
  };
  for (const byte_set& s : p_.sets) {
    if (!distinguish(s.has)) return false;
  }
  for (const inst& in : p_.code) {
    if (in.code == op::byte && !distinguish_byte(in.arg)) return false;
  }
  for (const std::string& lit : p_.literals) {
    for (char c : lit) {
      if (!distinguish_byte(static_cast<unsigned char>(c))) return false;
    }
  }
  if (tracks_context_) {
    for (int b : {'\n', '\r', '\f'}) {
      if (!distinguish_byte(b)) return false;
    }
  }
  std::vector<std::uint64_t> seen;
  for (int b = 0; b < 256; ++b) {
    std::size_t k = 0;
    while (k < seen.size() && seen[k] != signature[b]) ++k;
    if (k == seen.size()) {
      seen.push_back(signature[b]);
      representatives_.push_back(b);
    }
    byte_class_[b] = static_cast<std::uint8_t>(k);
  }
  representatives_.push_back(-1);
  return true;
}

// The table state of `s`, exploring `s` later if it is new.
std::int32_t builder::state_for(const explored_state& s) {
  for (std::size_t i = 0; i < explored_.size(); ++i) {
    if (explored_[i] == s) return state_of_explored_[i];
  }
  if (explored_.size() == max_explored) {
    too_many_ = true;
    return 0;
  }
  state_key key;
  for (const way& w : s.ways) key.emplace_back(w.pc, place_of(w));
  std::size_t k = 0;
  while (k < keys_.size() && !(keys_[k] == key)) ++k;
  if (k == keys_.size()) {
    if (keys_.size() == max_states) {
      too_many_ = true;
      return 0;
    }
    keys_.push_back(std::move(key));
  }
  explored_.push_back(s);
  state_of_explored_.push_back(static_cast<std::int32_t>(k));
  return static_cast<std::int32_t>(k);
}

// The table step of `s` for `byte` after a byte of kind `context`, exploring
// the state it leads to; with `fill`, the capture moves it needs as well.
bool builder::step_for(const explored_state& s, int byte, int context, bool fill, built_step& st,
                       bool& saw_context, automaton& a) {
  successor next;
  if (!advance(s, byte, context, next)) return false;
  saw_context = next.saw_context;
  st.kind = next.kind;
  st.records = next.kind == step_kind::consume && next.matched;
  if (next.kind == step_kind::consume) st.next = state_for(next.next);
  if (too_many_) return false;
  if (!fill || !has_captures_) return true;
  bool moved = next.matched;
  for (int i = 0; i < next.moves.ways; ++i) {
    moved = moved || next.moves.from[i] != i || next.moves.set[i] != 0;
  }
  if (!moved) return true;
  std::size_t k = 1;
  while (k < a.moves.size() && !(a.moves[k] == next.moves)) ++k;
  if (k == a.moves.size()) {
    if (k > 0xFFFF) return false;
    a.moves.push_back(next.moves);
  }
  st.moves = static_cast<std::uint16_t>(k);
  a.captures = true;
  return true;
}

// Up to four ranges covering exactly the members of `s`; false if it needs more.
bool ranges_of(const byte_set& s, byte_ranges& r) {
  r.count = 0;
  for (int b = 0; b < 256;) {
    if (!s.has[b]) {
      ++b;
      continue;
    }
    int e = b;
    while (e + 1 < 256 && s.has[e + 1]) ++e;
    if (r.count == byte_ranges::max_ranges) {
      r.count = 0;
      return false;
    }
    std::fill(std::begin(r.low[r.count]), std::end(r.low[r.count]), static_cast<std::uint8_t>(b));
    std::fill(std::begin(r.width[r.count]), std::end(r.width[r.count]),
              static_cast<std::uint8_t>(e - b));
    ++r.count;
    b = e + 1;
  }
  return true;
}

// Two states whose rows are equal step for step go on alike from there, on
// any text: one stands for both. This matters where the ways of a loop's
// first pass differ from those of its later passes (a quoted string's first
// body byte, then the rest), which would leave the start out of the run
// the scan passes over. Rows are compared as they are, so merging goes on
// until no two are equal. `by_class` holds a row of `classes` steps per state.
void builder::merge_alike(std::vector<built_step>& by_class) {
  const std::size_t classes = representatives_.size();
  const auto same = [](const built_step& x, const built_step& y) {
    return x.kind == y.kind && x.records == y.records && x.moves == y.moves && x.next == y.next;
  };
  const auto rename = [](built_step& st, std::int32_t gone, std::int32_t kept) {
    if (st.kind != step_kind::consume) return;  // others' `next` names no state
    if (st.next == gone) {
      st.next = kept;
    } else if (st.next > gone) {
      --st.next;
    }
  };
  for (bool merged = true; merged;) {
    merged = false;
    const std::size_t states = keys_.size();
    for (std::size_t t = 1; t < states && !merged; ++t) {
      const built_step* row_t = by_class.data() + t * classes;
      for (std::size_t s = 0; s < t && !merged; ++s) {
        const built_step* row_s = by_class.data() + s * classes;
        merged = std::equal(row_s, row_s + classes, row_t, same);
        if (!merged) continue;
        const auto ti = static_cast<std::ptrdiff_t>(t * classes);
        by_class.erase(by_class.begin() + ti, by_class.begin() + ti + static_cast<std::ptrdiff_t>(classes));
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(t));
        for (built_step& st : by_class) {
          rename(st, static_cast<std::int32_t>(t), static_cast<std::int32_t>(s));
        }
        for (built_step& st : contextual_) {
          rename(st, static_cast<std::int32_t>(t), static_cast<std::int32_t>(s));
        }
      }
    }
  }
}

// A state that accepts whatever comes next (a token's last byte has been
// taken, and nothing more can follow it) needs no look at the next byte: the
// steps into it finish the match themselves. `by_class` holds a row of
// `classes` steps per state.
void builder::find_finishes(std::vector<built_step>& by_class, automaton& a) {
  const std::size_t classes = representatives_.size();
  const std::size_t states = keys_.size();
  std::vector<bool> accepts_at_once(states, false);
  a.accept_moves.assign(states, 0);
  for (std::size_t s = 0; s < states; ++s) {
    const built_step* row = by_class.data() + s * classes;
    bool all = true;
    for (std::size_t c = 0; c < classes && all; ++c) {
      all = row[c].kind == step_kind::accept && row[c].moves == row[0].moves;
    }
    accepts_at_once[s] = all;
    if (all) a.accept_moves[s] = row[0].moves;
  }
  const auto finish_into = [&](built_step& st) {
    if (st.kind == step_kind::consume && accepts_at_once[static_cast<std::size_t>(st.next)]) {
      st.kind = step_kind::finish;
      st.records = false;  // the match it ends is preferred to the one recorded
    }
  };
  for (built_step& st : by_class) finish_into(st);
  for (built_step& st : contextual_) finish_into(st);
}

// The bytes each state consumes without leaving it (a class loop's class, a
// quoted string's plain bytes) are passed over by a scan, several at a time,
// before the table is consulted.
void builder::find_scans(const std::vector<built_step>& by_class, automaton& a) const {
  const std::size_t classes = representatives_.size();
  const std::size_t states = keys_.size();
  a.loops.reserve(states);  // `scan` points into it
  for (std::size_t s = 0; s < states; ++s) {
    const built_step* row = by_class.data() + s * classes;
    bool stays_class[256];
    bool any = false;
    for (std::size_t c = 0; c + 1 < classes; ++c) {
      const built_step& st = row[c];
      stays_class[c] = st.kind == step_kind::consume && st.next == static_cast<std::int32_t>(s) &&
                       !st.records && st.moves == 0;
      any = any || stays_class[c];
    }
    byte_ranges r;
    if (!any) {
      a.scan.push_back(nullptr);
      a.scan_ranges.push_back(r);
      continue;
    }
    byte_set stays;
    for (int b = 0; b < 256; ++b) stays.has[b] = stays_class[byte_class_[b]];
    // The run's bytes or the bytes that end it, whichever takes fewer
    // ranges: each costs four vector steps per sixteen bytes.
    byte_set ends = stays;
    ends.invert();
    byte_ranges at_end;
    const bool run_fits = ranges_of(stays, r);
    if (ranges_of(ends, at_end) && at_end.count != 0 && (!run_fits || at_end.count < r.count)) {
      r = at_end;
      r.flip = 0;
    }
    if (r.count == 1) {  // kept twice, for the scan's two-range step
      std::copy(std::begin(r.low[0]), std::end(r.low[0]), r.low[1]);
      std::copy(std::begin(r.width[0]), std::end(r.width[0]), r.width[1]);
    }
    a.loops.push_back(stays);
    a.scan.push_back(a.loops.back().has);
    a.scan_ranges.push_back(r);
  }
}

// The runtime table: the rows spread out by byte value, so that a step
// costs one lookup, not two; the capture moves apart, where there are any.
void builder::emit(const std::vector<built_step>& by_class, automaton& a) const {
  const auto runtime = [](const built_step& b) {
    step st;
    st.kind = b.kind;
    st.records = b.records;
    st.next = static_cast<std::uint16_t>(b.next);
    return st;
  };
  std::vector<step> rows(by_class.size());
  std::vector<std::uint16_t> row_moves(by_class.size());
  for (std::size_t k = 0; k < by_class.size(); ++k) {
    rows[k] = runtime(by_class[k]);
    row_moves[k] = by_class[k].moves;
  }
  const std::size_t classes = representatives_.size();
  const std::size_t states = keys_.size();
  const auto row_size = static_cast<std::size_t>(automaton::row_size);
  a.table.resize(states * row_size);
  if (a.captures) a.table_moves.resize(states * row_size);
  for (std::size_t s = 0; s < states; ++s) {
    const std::size_t from = s * classes;
    step* out = a.table.data() + s * row_size;
    for (int b = 0; b < 256; ++b) out[b] = rows[from + byte_class_[b]];
    out[256] = rows[from + classes - 1];
    if (!a.captures) continue;
    std::uint16_t* out_moves = a.table_moves.data() + s * row_size;
    for (int b = 0; b < 256; ++b) out_moves[b] = row_moves[from + byte_class_[b]];
    out_moves[256] = row_moves[from + classes - 1];
  }
  for (const built_step& b : contextual_) {
    a.contextual.push_back(runtime(b));
    if (a.captures) a.contextual_moves.push_back(b.moves);
  }
}

automaton builder::run() {
  for (std::size_t pc = 0; pc < p_.code.size(); ++pc) {
    const op code = p_.code[pc].code;
    tracks_context_ = tracks_context_ || code == op::line_start || code == op::line_end ||
                      (code == op::text_start && pc >= static_cast<std::size_t>(p_.entry));
  }
  if (!classify_bytes()) return automaton();
  for (const inst& in : p_.code) has_captures_ = has_captures_ || (in.code == op::save && in.arg >= 2);

  automaton a;
  a.moves.emplace_back();  // index 0: no change
  const std::size_t classes = representatives_.size();
  std::vector<built_step> by_class;  // states x classes, each state's row filled once
  explored_state start;
  start.ways.push_back(way{p_.entry, 0, 0, 1});
  state_for(start);
  for (std::size_t e = 0; e < explored_.size(); ++e) {
    const std::int32_t state = state_of_explored_[e];
    const bool fill = by_class.size() == static_cast<std::size_t>(state) * classes;
    // A copy: exploring the states it leads to may grow `explored_`.
    const explored_state s = explored_[e];
    for (std::size_t c = 0; c < classes; ++c) {
      const int byte = representatives_[c];
      // The step after an ordinary byte; the other kinds of byte before
      // only where some way met an assertion.
      built_step by[line_contexts];
      bool saw_context = false;
      if (!step_for(s, byte, after_other, fill, by[after_other], saw_context, a)) {
        return automaton();
      }
      bool same = true;
      for (int k = 0; saw_context && k < line_contexts; ++k) {
        bool also = false;
        if (k != after_other && !step_for(s, byte, k, fill, by[k], also, a)) return automaton();
        const built_step& o = by[after_other];
        same = same && by[k].kind == o.kind && by[k].records == o.records &&
               by[k].moves == o.moves && by[k].next == o.next;
      }
      if (!fill) continue;
      if (same) {
        by_class.push_back(by[after_other]);
        continue;
      }
      built_step st;
      st.kind = step_kind::by_context;
      st.next = static_cast<std::int32_t>(contextual_.size());
      contextual_.insert(contextual_.end(), by, by + line_contexts);
      by_class.push_back(st);
    }
  }
  merge_alike(by_class);
  find_finishes(by_class, a);
  find_scans(by_class, a);
  if (contextual_.size() > 0xFFFF) return automaton();
  emit(by_class, a);
  a.entry_advance = p_.entry_advance;
  a.group1_is_whole = p_.group1_is_whole;
  a.usable = true;
  return a;
}

}  // namespace

automaton build_automaton(const program& p) { return builder(p).run(); }

namespace automaton_detail {

bool run_with_captures(const automaton& a, const char* at, const char* end, match_result& m) {
  way_slots slots;
  const char* match_end = walk_table(a, at, end, slots);
  if (match_end == nullptr) return false;
  report(a, at, match_end, slots.match, m);
  return true;
}

}  // namespace automaton_detail

}  // namespace regex_detail
}  // namespace kelvo
