// kelvo: turning a syntax tree into a program for the matcher.
//
// Two passes over the tree gather the facts the code depends on, then a third
// emits it; none recurses (parse.hpp: children precede their parents).
//   1. In index order (children first): can the node match the empty string
//      (`nullable`), can it always match it whatever the text (`free`: no
//      assertion in the way), and which bytes can begin a non-empty match
//      (`first`). Assertions count as empty here, so `first` is a superset:
//      a byte outside it proves the node cannot match, which is all a guard
//      needs.
//   2. In reverse order (parents first): the same facts for whatever follows
//      each node up to the end of the pattern, and, when that starts with
//      fixed bytes or with $, what a lazy loop may search for.
//   3. In index order: each node's code, built from its children's code. All
//      jumps are relative, so a child's code is copied into its parent as is.
#include "compile.hpp"

#include <string>
#include <utility>

#include "automaton.hpp"
#include "kelvo/exception/exception.hpp"
#include "regex.hpp"

namespace kelvo {
namespace regex_detail {

namespace {

// What follows a node up to the end of the pattern.
struct follower {
  bool nullable = true;
  bool free = true;
  byte_set first;
  std::string literal;    // the bytes it certainly starts with
  bool line_end = false;  // it starts with $
};

struct facts {
  bool nullable = false;
  bool free = false;
  byte_set first;
  follower follow;
};

using code = std::vector<inst>;

int size_of(const code& c) { return static_cast<int>(c.size()); }

void append(code& out, const code& in) { out.insert(out.end(), in.begin(), in.end()); }

class compiler {
 public:
  explicit compiler(const syntax_tree& tree) : tree_(tree), facts_(tree.nodes.size()) {}

  program run();

 private:
  const node& at(int i) const { return tree_.nodes[static_cast<std::size_t>(i)]; }
  facts& facts_of(int i) { return facts_[static_cast<std::size_t>(i)]; }

  void gather_own_facts();
  void gather_follow_facts();
  code emit(int i, std::vector<code>& done);

  std::int32_t set_index(const byte_set& s);
  std::int32_t literal_index(const std::string& s);
  std::int32_t guard(bool nullable, const byte_set& first) {
    return nullable ? no_guard : set_index(first);
  }
  std::int32_t follow_guard(const facts& f) { return guard(f.follow.nullable, f.follow.first); }

  code emit_bytes(const node& n);
  code emit_concat(const node& n, std::vector<code>& done);
  code emit_alternation(const node& n, std::vector<code>& done);
  code emit_class_loop(const node& n, const facts& f);
  code emit_loop(const node& n, const facts& f, const code& body);
  code emit_optional(const node& n, const facts& f, const code& body);
  void set_entry();

  const syntax_tree& tree_;
  std::vector<facts> facts_;
  program program_;
};

void compiler::gather_own_facts() {
  for (std::size_t i = 0; i < tree_.nodes.size(); ++i) {
    const node& n = tree_.nodes[i];
    facts& f = facts_[i];
    switch (n.kind) {
      case node_kind::empty:
        f.nullable = f.free = true;
        break;
      case node_kind::bytes:
        f.first = n.bytes;
        break;
      case node_kind::assertion:
        f.nullable = true;
        break;
      case node_kind::concat:
        f.nullable = f.free = true;
        for (int c : n.children) {
          const facts& cf = facts_of(c);
          if (f.nullable) f.first.add_all(cf.first);
          f.nullable = f.nullable && cf.nullable;
          f.free = f.free && cf.free;
        }
        break;
      case node_kind::alternation:
        for (int c : n.children) {
          const facts& cf = facts_of(c);
          f.first.add_all(cf.first);
          f.nullable = f.nullable || cf.nullable;
          f.free = f.free || cf.free;
        }
        break;
      case node_kind::group:
      case node_kind::plus: {
        const facts& cf = facts_of(n.child);
        f.nullable = cf.nullable;
        f.free = cf.free;
        f.first = cf.first;
        break;
      }
      case node_kind::star:
      case node_kind::optional:
        f.nullable = f.free = true;
        f.first = facts_of(n.child).first;
        break;
    }
  }
}

void compiler::gather_follow_facts() {
  // The root is followed by nothing: the defaults of `facts`.
  for (std::size_t i = tree_.nodes.size(); i-- > 0;) {
    const node& n = tree_.nodes[i];
    const follower parent = facts_[i].follow;
    switch (n.kind) {
      case node_kind::concat: {
        // Right to left, so that each child sees what its later siblings and
        // the concatenation's own follower amount to.
        follower rest = parent;
        for (std::size_t k = n.children.size(); k-- > 0;) {
          facts& cf = facts_of(n.children[k]);
          cf.follow = rest;
          const node& c = at(n.children[k]);
          if (c.kind == node_kind::bytes && c.bytes.is_single()) {
            rest.literal.insert(rest.literal.begin(), static_cast<char>(c.bytes.first_member()));
            rest.line_end = false;
          } else {
            rest.literal.clear();
            rest.line_end = c.kind == node_kind::assertion && c.assertion == op::line_end;
          }
          if (!cf.nullable) rest.first = byte_set{};
          rest.first.add_all(cf.first);
          rest.nullable = rest.nullable && cf.nullable;
          rest.free = rest.free && cf.free;
        }
        break;
      }
      case node_kind::alternation:
        for (int c : n.children) facts_of(c).follow = parent;
        break;
      case node_kind::group:
      case node_kind::optional:
        facts_of(n.child).follow = parent;
        break;
      case node_kind::star:
      case node_kind::plus: {
        // The body is followed by another iteration or by the loop's follower.
        facts& cf = facts_of(n.child);
        cf.follow.nullable = parent.nullable;
        cf.follow.free = parent.free;
        cf.follow.first = cf.first;
        cf.follow.first.add_all(parent.first);
        break;
      }
      case node_kind::empty:
      case node_kind::bytes:
      case node_kind::assertion:
        break;
    }
  }
}

// The index of `value` in `table`, added at the end if it is not there yet.
template <class T>
std::int32_t intern(std::vector<T>& table, const T& value) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] == value) return static_cast<std::int32_t>(i);
  }
  table.push_back(value);
  return static_cast<std::int32_t>(table.size() - 1);
}

std::int32_t compiler::set_index(const byte_set& s) { return intern(program_.sets, s); }

std::int32_t compiler::literal_index(const std::string& s) { return intern(program_.literals, s); }

code compiler::emit_bytes(const node& n) {
  inst in;
  if (n.bytes.is_single()) {
    in.code = op::byte;
    in.arg = n.bytes.first_member();
  } else if (n.bytes.is_all()) {
    in.code = op::any;
  } else {
    in.code = op::set;
    in.arg = set_index(n.bytes);
  }
  return {in};
}

code compiler::emit_concat(const node& n, std::vector<code>& done) {
  code out;
  std::string run;  // single bytes in a row become one literal
  auto flush = [&] {
    if (run.size() == 1) {
      inst in;
      in.code = op::byte;
      in.arg = static_cast<unsigned char>(run[0]);
      out.push_back(in);
    } else if (!run.empty()) {
      inst in;
      in.code = op::literal;
      in.arg = literal_index(run);
      out.push_back(in);
    }
    run.clear();
  };
  for (int c : n.children) {
    const node& cn = at(c);
    if (cn.kind == node_kind::bytes && cn.bytes.is_single()) {
      run.push_back(static_cast<char>(cn.bytes.first_member()));
      continue;
    }
    flush();
    append(out, done[static_cast<std::size_t>(c)]);
  }
  flush();
  return out;
}

code compiler::emit_alternation(const node& n, std::vector<code>& done) {
  // A chain of splits built from the last alternative back: each split
  // chooses between one alternative and the rest, guarded by their first
  // bytes, so that disjoint alternatives are picked without a saved state.
  const std::size_t last = n.children.size() - 1;
  code out = done[static_cast<std::size_t>(n.children[last])];
  bool rest_nullable = facts_of(n.children[last]).nullable;
  byte_set rest_first = facts_of(n.children[last]).first;
  for (std::size_t k = last; k-- > 0;) {
    const facts& cf = facts_of(n.children[k]);
    const code& alternative = done[static_cast<std::size_t>(n.children[k])];
    code chain;
    inst split;
    split.code = op::split;
    split.x = 1;
    split.y = size_of(alternative) + 2;
    split.guard_x = guard(cf.nullable, cf.first);
    split.guard_y = guard(rest_nullable, rest_first);
    chain.push_back(split);
    append(chain, alternative);
    inst jump;
    jump.code = op::jump;
    jump.x = size_of(out) + 1;
    chain.push_back(jump);
    append(chain, out);
    out = std::move(chain);
    rest_nullable = rest_nullable || cf.nullable;
    rest_first.add_all(cf.first);
  }
  return out;
}

code compiler::emit_class_loop(const node& n, const facts& f) {
  const byte_set& bytes = at(n.child).bytes;
  inst in;
  in.code = op::class_loop;
  in.arg = set_index(bytes);
  in.min = n.kind == node_kind::plus ? 1 : 0;
  in.any_byte = bytes.is_all();
  // When what follows can never begin with a byte of the loop's class, giving
  // a byte back or taking one more cannot help it, so the loop takes the whole
  // run and keeps it; likewise when what follows cannot fail.
  const bool follower_disjoint = !f.follow.nullable && !bytes.intersects(f.follow.first);
  if (follower_disjoint || (!n.lazy && f.follow.free)) {
    in.mode = loop_mode::possessive;
  } else if (!n.lazy) {
    in.mode = loop_mode::greedy;
    in.guard_x = follow_guard(f);
  } else {
    in.mode = loop_mode::lazy;
    if (!f.follow.literal.empty()) {
      in.hint = lazy_hint::literal;
      in.hint_arg = literal_index(f.follow.literal);
    } else if (f.follow.line_end) {
      in.hint = lazy_hint::line_end;
    } else if (!f.follow.nullable) {
      in.hint = lazy_hint::first;
      in.hint_arg = set_index(f.follow.first);
    }
  }
  return {in};
}

code compiler::emit_loop(const node& n, const facts& f, const code& body) {
  const facts& bf = facts_of(n.child);
  code iteration;
  int reg = -1;
  if (bf.nullable) {
    // A body that can match the empty string must not iterate without
    // progress; a register remembers where the iteration began.
    if (program_.loop_registers == max_loop_registers) {
      kelvo::throw_exception(
          regex_error("regex: too many loops over sub-patterns that can match the empty string"));
    }
    reg = program_.loop_registers++;
    inst mark;
    mark.code = op::mark;
    mark.arg = reg;
    iteration.push_back(mark);
  }
  append(iteration, body);
  int check_at = -1;
  if (reg >= 0) {
    inst check;
    check.code = op::check_progress;
    check.arg = reg;
    check_at = size_of(iteration);
    iteration.push_back(check);
  }
  if (f.follow.free) {
    // An iteration is done and the rest of the pattern cannot fail: no saved
    // state will ever be resumed, which keeps a long run of iterations from
    // piling them up.
    inst commit;
    commit.code = op::commit;
    iteration.push_back(commit);
  }
  const int length = size_of(iteration);
  const std::int32_t body_guard = guard(bf.nullable, bf.first);
  const std::int32_t exit_guard = follow_guard(f);
  inst head;
  head.code = op::split;
  code out;
  if (n.kind == node_kind::plus) {
    // iteration; head: again or leave; exit
    head.x = -length;
    head.y = 1;
    head.guard_x = body_guard;
    head.guard_y = exit_guard;
    out = iteration;
    out.push_back(head);
    if (check_at >= 0) out[static_cast<std::size_t>(check_at)].x = length + 1 - check_at;
    return out;
  }
  // head: enter or leave; iteration; jump head; exit
  const int exit_offset = length + 2;
  if (n.lazy) {
    head.x = exit_offset;
    head.y = 1;
    head.guard_x = exit_guard;
    head.guard_y = body_guard;
  } else {
    head.x = 1;
    head.y = exit_offset;
    head.guard_x = body_guard;
    head.guard_y = exit_guard;
  }
  out.push_back(head);
  append(out, iteration);
  inst jump;
  jump.code = op::jump;
  jump.x = -(length + 1);
  out.push_back(jump);
  if (check_at >= 0) out[static_cast<std::size_t>(check_at) + 1].x = exit_offset - (check_at + 1);
  return out;
}

code compiler::emit_optional(const node& n, const facts& f, const code& body) {
  const facts& bf = facts_of(n.child);
  inst split;
  split.code = op::split;
  split.x = 1;
  split.y = size_of(body) + 1;
  split.guard_x = guard(bf.nullable, bf.first);
  split.guard_y = follow_guard(f);
  code out{split};
  append(out, body);
  return out;
}

code compiler::emit(int i, std::vector<code>& done) {
  const node& n = at(i);
  const facts& f = facts_of(i);
  switch (n.kind) {
    case node_kind::empty:
      return {};
    case node_kind::bytes:
      return emit_bytes(n);
    case node_kind::assertion: {
      inst in;
      in.code = n.assertion;
      return {in};
    }
    case node_kind::concat:
      return emit_concat(n, done);
    case node_kind::alternation:
      return emit_alternation(n, done);
    case node_kind::group: {
      if (n.capture == 1 && program_.group1_is_whole) return done[static_cast<std::size_t>(n.child)];
      inst open;
      open.code = op::save;
      open.arg = 2 * n.capture;
      inst close = open;
      close.arg = open.arg + 1;
      code out{open};
      append(out, done[static_cast<std::size_t>(n.child)]);
      out.push_back(close);
      return out;
    }
    case node_kind::star:
    case node_kind::plus:
      if (at(n.child).kind == node_kind::bytes) return emit_class_loop(n, f);
      return emit_loop(n, f, done[static_cast<std::size_t>(n.child)]);
    case node_kind::optional:
      return emit_optional(n, f, done[static_cast<std::size_t>(n.child)]);
  }
  return {};
}

program compiler::run() {
  gather_own_facts();
  gather_follow_facts();
  const node& r = at(tree_.root);
  const int lead = r.kind == node_kind::concat ? r.children.front() : tree_.root;
  program_.anchored = at(lead).kind == node_kind::assertion && at(lead).assertion == op::text_start;
  // \A(...) with nothing after the group: group 1 spans the whole match.
  program_.group1_is_whole = program_.anchored && r.kind == node_kind::concat &&
                             r.children.size() == 2 && at(r.children[1]).kind == node_kind::group &&
                             at(r.children[1]).capture == 1;
  bool has_groups = false;
  for (const node& n : tree_.nodes) has_groups = has_groups || n.kind == node_kind::group;

  std::vector<code> done(tree_.nodes.size());
  for (std::size_t i = 0; i < tree_.nodes.size(); ++i) {
    done[i] = emit(static_cast<int>(i), done);
    // Each child is copied into exactly one parent; its own copy can go.
    const node& n = tree_.nodes[i];
    if (n.child >= 0) done[static_cast<std::size_t>(n.child)].clear();
    for (int c : n.children) done[static_cast<std::size_t>(c)].clear();
  }
  program_.code = std::move(done[static_cast<std::size_t>(tree_.root)]);
  program_.code.emplace_back();  // op::match
  const facts& root = facts_of(tree_.root);
  program_.can_be_empty = root.nullable;
  program_.first = root.first;
  // A leading \A is the search's to check, so it does not stop the rest from
  // always matching the empty string.
  bool rest_free = root.free;
  if (program_.anchored && r.kind == node_kind::concat) {
    rest_free = true;
    for (std::size_t k = 1; k < r.children.size(); ++k) rest_free = rest_free && facts_of(r.children[k]).free;
  }
  program_.empty_unless_first = rest_free && !has_groups;
  set_entry();
  if (program_.anchored) program_.fast = build_automaton(program_);
  return std::move(program_);
}

void compiler::set_entry() {
  if (!program_.anchored) return;
  const std::vector<inst>& c = program_.code;
  std::size_t pc = 0;
  while (c[pc].code == op::text_start) ++pc;
  const inst& step = c[pc];
  const bool over_first =
      !program_.can_be_empty &&
      ((step.code == op::set && program_.sets[static_cast<std::size_t>(step.arg)] == program_.first) ||
       (step.code == op::byte && program_.first.is_single() && program_.first.first_member() == step.arg));
  if (over_first) {
    ++pc;
    program_.entry_advance = 1;
  }
  program_.entry = static_cast<std::int32_t>(pc);
}

}  // namespace

program compile(const syntax_tree& tree) { return compiler(tree).run(); }

}  // namespace regex_detail
}  // namespace kelvo
