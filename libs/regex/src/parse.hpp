// kelvo: reading a pattern's text into a syntax tree.
//
// This file's external interface is `parse` (pattern text to `syntax_tree`),
// the tree's `node` records and `char_classes`, the locale's byte classes that
// \s, \w, \d and [:alpha:] stand for. The parser accepts exactly the
// constructs the engine supports and refuses every other one with a
// regex_error naming it and its offset.
#ifndef KELVO_REGEX_PARSE_HPP
#define KELVO_REGEX_PARSE_HPP

#include <cstddef>
#include <locale>
#include <string>
#include <string_view>
#include <vector>

#include "program.hpp"

namespace kelvo {
namespace regex_detail {

/// The byte classes of the global locale at the time a pattern is compiled.
struct char_classes {
  byte_set space;  // \s
  byte_set word;   // \w: letters, digits and the underscore
  byte_set digit;  // \d
  byte_set alpha;  // [:alpha:]

  /// The classes of `locale`.
  static char_classes of(const std::locale& locale);
  /// The classes of the global locale current now.
  static char_classes from_global_locale() { return of(std::locale()); }

  /// Equal classes compile a pattern to the same program.
  bool operator==(const char_classes& other) const {
    return space == other.space && word == other.word && digit == other.digit &&
           alpha == other.alpha;
  }
};

enum class node_kind : unsigned char {
  empty,        // matches the empty string
  bytes,        // one byte of `bytes`
  assertion,    // \A, ^ or $ (`assertion` holds the matching op)
  concat,       // `children` in order
  alternation,  // `children`, tried left to right
  group,        // capturing group `capture` around `child`
  star,         // `child` any number of times; `lazy` for *?
  plus,         // `child` once or more
  optional      // `child` once or not at all
};

/// One node of the tree. Children always come before their parent in
/// `syntax_tree::nodes`, so a pass in index order sees every child before
/// its parent and a pass in reverse order sees every parent first: the
/// compiler walks the tree that way, without recursion.
struct node {
  node_kind kind = node_kind::empty;
  std::vector<int> children;
  int child = -1;
  byte_set bytes;
  op assertion = op::text_start;
  int capture = 0;
  bool lazy = false;
};

struct syntax_tree {
  std::vector<node> nodes;
  int root = -1;
};

/// Reads `pattern`; throws regex_error on any construct the engine does not
/// support, on unbalanced parentheses or brackets, and on a third capturing
/// group (a match reports groups 1 and 2 only).
syntax_tree parse(std::string_view pattern, const char_classes& classes);

/// Throws the regex_error for a refused pattern: "regex: " + what +
/// " at offset " + offset.
[[noreturn]] void refuse(const std::string& what, std::size_t offset);

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_PARSE_HPP
