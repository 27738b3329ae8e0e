// kelvo: reading a pattern's text into a syntax tree.
//
// The parser is a single left-to-right pass with an explicit stack of open
// groups (no recursion, so nesting depth costs heap, not call stack). Each
// open group collects the items of its current alternative and the
// alternatives finished so far; `)` turns them into nodes. Quantifiers apply
// to the last item of the current alternative. Byte classes are copied from
// `char_classes`, which the caller fills from the locale once per pattern.
#include "parse.hpp"

#include <locale>
#include <string>

#include "kelvo/exception/exception.hpp"
#include "regex.hpp"

namespace kelvo {
namespace regex_detail {

void refuse(const std::string& what, std::size_t offset) {
  kelvo::throw_exception(regex_error("regex: " + what + " at offset " + std::to_string(offset)));
}

char_classes char_classes::of(const std::locale& locale) {
  const auto& facet = std::use_facet<std::ctype<char>>(locale);
  char_classes classes;
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    classes.space.has[c] = facet.is(std::ctype_base::space, ch);
    classes.digit.has[c] = facet.is(std::ctype_base::digit, ch);
    classes.alpha.has[c] = facet.is(std::ctype_base::alpha, ch);
    classes.word.has[c] = facet.is(std::ctype_base::alnum, ch) || ch == '_';
  }
  return classes;
}

namespace {

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

byte_set single(unsigned char c) {
  byte_set s;
  s.has[c] = true;
  return s;
}

/// One group being read: the alternatives finished so far and the items of
/// the current one.
struct open_group {
  std::vector<int> alternatives;
  std::vector<int> items;
  int capture = 0;  // 0 for a non-capturing group and for the whole pattern
  std::size_t offset = 0;
  bool last_quantified = false;  // the last item already carries a quantifier
};

class parser {
 public:
  parser(std::string_view pattern, const char_classes& classes)
      : text_(pattern), classes_(classes) {}

  syntax_tree run();

 private:
  int add(node n) {
    tree_.nodes.push_back(std::move(n));
    return static_cast<int>(tree_.nodes.size()) - 1;
  }
  int add_bytes(const byte_set& s) {
    node n;
    n.kind = node_kind::bytes;
    n.bytes = s;
    return add(std::move(n));
  }
  void append(int item) {
    groups_.back().items.push_back(item);
    groups_.back().last_quantified = false;
  }

  int finish_alternative(open_group& g);
  int finish_group(open_group& g);
  void open(std::size_t& i);
  void close(std::size_t i);
  void quantify(std::size_t& i);
  void escape(std::size_t& i);
  void quoted(std::size_t& i);
  void bracket(std::size_t& i);
  bool class_escape(char c, byte_set& into) const;

  std::string_view text_;
  const char_classes& classes_;
  syntax_tree tree_;
  std::vector<open_group> groups_;
  int captures_ = 0;
};

syntax_tree parser::run() {
  // About two nodes per byte of pattern at most (an item and its quantifier
  // or the group it closes); reserving them spares copying the tree as it
  // grows.
  tree_.nodes.reserve(2 * text_.size() + 2);
  groups_.emplace_back();
  for (std::size_t i = 0; i < text_.size();) {
    switch (text_[i]) {
      case '(':
        open(i);
        break;
      case ')':
        close(i);
        ++i;
        break;
      case '|': {
        open_group& g = groups_.back();
        g.alternatives.push_back(finish_alternative(g));
        ++i;
        break;
      }
      case '*':
      case '+':
      case '?':
        quantify(i);
        break;
      case '{':
        refuse("unsupported counted repetition '{'", i);
      case '[':
        bracket(i);
        break;
      case '.': {
        byte_set all;
        all.invert();
        append(add_bytes(all));
        ++i;
        break;
      }
      case '^':
      case '$': {
        node n;
        n.kind = node_kind::assertion;
        n.assertion = text_[i] == '^' ? op::line_start : op::line_end;
        append(add(std::move(n)));
        ++i;
        break;
      }
      case '\\':
        escape(i);
        break;
      default:
        append(add_bytes(single(static_cast<unsigned char>(text_[i]))));
        ++i;
        break;
    }
  }
  if (groups_.size() > 1) refuse("missing ')' for '('", groups_.back().offset);
  tree_.root = finish_group(groups_.back());
  return std::move(tree_);
}

int parser::finish_alternative(open_group& g) {
  int result;
  if (g.items.empty()) {
    result = add(node{});
  } else if (g.items.size() == 1) {
    result = g.items.front();
  } else {
    node n;
    n.kind = node_kind::concat;
    n.children = std::move(g.items);
    result = add(std::move(n));
  }
  g.items.clear();
  return result;
}

int parser::finish_group(open_group& g) {
  g.alternatives.push_back(finish_alternative(g));
  int inner = g.alternatives.front();
  if (g.alternatives.size() > 1) {
    node n;
    n.kind = node_kind::alternation;
    n.children = std::move(g.alternatives);
    inner = add(std::move(n));
  }
  if (g.capture == 0) return inner;
  node n;
  n.kind = node_kind::group;
  n.child = inner;
  n.capture = g.capture;
  return add(std::move(n));
}

void parser::open(std::size_t& i) {
  open_group g;
  g.offset = i;
  if (i + 1 < text_.size() && text_[i + 1] == '?') {
    if (i + 2 < text_.size() && text_[i + 2] == ':') {
      i += 3;
    } else {
      refuse("unsupported group '" + std::string(text_.substr(i, 3)) + "'", i);
    }
  } else {
    if (++captures_ > 2) refuse("unsupported third capturing group", i);
    g.capture = captures_;
    ++i;
  }
  groups_.push_back(std::move(g));
}

void parser::close(std::size_t i) {
  if (groups_.size() == 1) refuse("unmatched ')'", i);
  const int item = finish_group(groups_.back());
  groups_.pop_back();
  append(item);
}

void parser::quantify(std::size_t& i) {
  const char q = text_[i];
  std::vector<int>& items = groups_.back().items;
  if (items.empty()) refuse(std::string("nothing to repeat before '") + q + "'", i);
  const node& target = tree_.nodes[static_cast<std::size_t>(items.back())];
  if (target.kind == node_kind::assertion) {
    refuse(std::string("unsupported quantifier '") + q + "' after an assertion", i);
  }
  if (groups_.back().last_quantified) {
    refuse(std::string("unsupported quantifier '") + q + "' after a quantifier", i);
  }
  node n;
  n.kind = q == '*' ? node_kind::star : q == '+' ? node_kind::plus : node_kind::optional;
  n.child = items.back();
  ++i;
  if (i < text_.size() && text_[i] == '?') {
    if (q != '*') refuse(std::string("unsupported lazy quantifier '") + q + "?'", i - 1);
    n.lazy = true;
    ++i;
  }
  items.back() = add(std::move(n));
  groups_.back().last_quantified = true;
}

bool parser::class_escape(char c, byte_set& into) const {
  switch (c) {
    case 's':
      into.add_all(classes_.space);
      return true;
    case 'w':
      into.add_all(classes_.word);
      return true;
    case 'd':
      into.add_all(classes_.digit);
      return true;
    case 'n':
      into.has[static_cast<unsigned char>('\n')] = true;
      return true;
    default:
      // An escaped byte that is not a letter or digit stands for itself.
      if (is_ascii_alnum(c) || static_cast<unsigned char>(c) > 127) return false;
      into.has[static_cast<unsigned char>(c)] = true;
      return true;
  }
}

void parser::escape(std::size_t& i) {
  if (i + 1 == text_.size()) refuse("trailing '\\'", i);
  const char c = text_[i + 1];
  if (c == 'A') {
    node n;
    n.kind = node_kind::assertion;
    n.assertion = op::text_start;
    append(add(std::move(n)));
    i += 2;
    return;
  }
  if (c == 'Q') {
    quoted(i);
    return;
  }
  byte_set s;
  if (!class_escape(c, s)) refuse(std::string("unsupported escape '\\") + c + "'", i);
  append(add_bytes(s));
  i += 2;
}

void parser::quoted(std::size_t& i) {
  // Everything up to \E (or the end of the pattern) is literal text.
  std::size_t stop = text_.find("\\E", i + 2);
  if (stop == std::string_view::npos) stop = text_.size();
  for (std::size_t k = i + 2; k < stop; ++k) {
    append(add_bytes(single(static_cast<unsigned char>(text_[k]))));
  }
  i = stop == text_.size() ? stop : stop + 2;
}

void parser::bracket(std::size_t& i) {
  const std::size_t start = i;
  byte_set s;
  ++i;
  const bool negated = i < text_.size() && text_[i] == '^';
  if (negated) ++i;
  // A `]` directly after the opening `[` (or `[^`) is a member, not the end.
  for (bool first = true;; first = false) {
    if (i >= text_.size()) refuse("missing ']' for '['", start);
    const char c = text_[i];
    if (c == ']' && !first) break;
    if (c == '[' && i + 1 < text_.size() && text_[i + 1] == ':') {
      const std::size_t close = text_.find(":]", i + 2);
      if (close != std::string_view::npos) {
        const std::string_view name = text_.substr(i + 2, close - i - 2);
        if (name != "alpha") refuse("unsupported class '[:" + std::string(name) + ":]'", i);
        s.add_all(classes_.alpha);
        i = close + 2;
        continue;
      }
    }
    if (c == '\\') {
      if (i + 1 == text_.size()) refuse("missing ']' for '['", start);
      if (!class_escape(text_[i + 1], s)) {
        refuse(std::string("unsupported escape '\\") + text_[i + 1] + "'", i);
      }
      i += 2;
      continue;
    }
    // A `-` is a member when it comes first or last; anywhere else it would
    // make a range, which the engine does not support.
    if (c == '-' && !first && i + 1 < text_.size() && text_[i + 1] != ']') {
      refuse("unsupported range in '[...]'", i);
    }
    s.has[static_cast<unsigned char>(c)] = true;
    ++i;
  }
  ++i;
  if (negated) s.invert();
  append(add_bytes(s));
}

}  // namespace

syntax_tree parse(std::string_view pattern, const char_classes& classes) {
  return parser(pattern, classes).run();
}

}  // namespace regex_detail
}  // namespace kelvo
