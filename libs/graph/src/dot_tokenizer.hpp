// kelvo: the DOT tokenizer.
//
// This file's external interface is `tokenizer`, which turns a DOT text into
// `token`s (keywords, punctuation, and IDs of every form as `identifier`) or,
// for the parser, into `lexeme`s whose texts are views of the DOT text, and
// the two builders of syntax-error exceptions: lex_error for the tokenizer's
// own errors and parse_error for the parser's. Recognition follows seven
// patterns of the library's regular-expression engine, compiled under the
// byte classes of the global locale when the tokenizer is built (once for
// every tokenizer whose classes are the classic locale's); the two that a
// byte class settles, and the quoted-string and HTML tag patterns, which a
// few bytes settle, are read off the bytes. The text is read in place and
// must outlive the tokenizer.
#ifndef KELVO_GRAPH_DOT_TOKENIZER_HPP
#define KELVO_GRAPH_DOT_TOKENIZER_HPP

#include <locale>
#include <memory>  // std::unique_ptr
#include <ostream>  // std::ostream
#include <string>
#include <string_view>
#include <utility>  // std::move

#include "kelvo/graph/exceptions.hpp"
#include "regex.hpp"

namespace kelvo {
namespace read_graphviz_detail {

enum token_type {
  kw_strict,
  kw_graph,
  kw_digraph,
  kw_node,
  kw_edge,
  kw_subgraph,
  left_brace,
  right_brace,
  semicolon,
  equal,
  left_bracket,
  right_bracket,
  comma,
  colon,
  dash_greater,
  dash_dash,
  plus,
  left_paren,
  right_paren,
  at,
  identifier,
  quoted_string,  // only from get_token_raw; get_token turns it into identifier
  eof
};

/// One lexical unit. Keywords and identifiers keep their case; quoted
/// strings come without their quotes and escapes; HTML strings keep their
/// angle brackets; eof has an empty text.
struct token {
  token_type kind = eof;
  std::string text;

  token() = default;
  token(token_type k, std::string t) : kind(k), text(std::move(t)) {}
};

/// A token as the parser reads it. Its text is a view of the DOT text
/// wherever the token is a run of the text as written, which is nearly every
/// token; only a quoted string that lost escapes or was joined across `+`
/// holds its text here. The view is taken afresh on each call, so a lexeme
/// may be moved or swapped freely.
class lexeme {
 public:
  token_type kind = eof;

  std::string_view text() const noexcept {
    return held_ ? std::string_view(storage_) : in_place_;
  }
  /// The text is a view of the DOT text, valid as long as that text.
  bool in_place() const noexcept { return !held_; }
  /// A token whose text stands in the DOT text.
  void set(token_type k, std::string_view in_place) noexcept {
    kind = k;
    in_place_ = in_place;
    held_ = false;
  }
  /// The storage for a token whose text is rewritten, emptied (its capacity
  /// kept from token to token).
  std::string& hold(token_type k) {
    kind = k;
    held_ = true;
    storage_.clear();
    return storage_;
  }
  /// The text as held storage, to be added to.
  std::string& held_text() {
    if (!held_) {
      storage_.assign(in_place_);
      held_ = true;
    }
    return storage_;
  }
  token to_token() const { return token(kind, std::string(text())); }
  /// Exchanges two tokens; the storage moves only when one of them holds
  /// its text, which few do.
  void swap(lexeme& other) noexcept {
    std::swap(kind, other.kind);
    std::swap(in_place_, other.in_place_);
    std::swap(held_, other.held_);
    if (held_ || other.held_) storage_.swap(other.storage_);
  }

 private:
  std::string_view in_place_;
  std::string storage_;
  bool held_ = false;
};

/// "<kind name> 'text'", e.g. "<graph> 'Graph'".
std::ostream& operator<<(std::ostream& out, const token& t);

/// The exception for a lexical error at byte `ch`: "message (char is 'c')",
/// or "message (at end of input)" when `ch` is 0.
bad_graphviz_syntax lex_error(const std::string& message, char ch);

/// The exception for a syntax error at token `t`:
/// `message (token is "<kind> 'text'")`.
bad_graphviz_syntax parse_error(const std::string& message, const token& t);

/// An HTML tag as the tag pattern matches it: where it ends, whether it
/// closes an element ("</...>") and whether it closes itself ("<.../>").
struct html_tag {
  const char* end = nullptr;
  bool closing = false;
  bool self_closing = false;
};

/// Reads the tag pattern's match at `at` (a '<') within [at, end) off the
/// bytes: true, with `tag` filled, where the pattern matches there.
bool read_html_tag(const char* at, const char* end, html_tag& tag);

/// Reads the quoted-string pattern's match at `at` (a '"') within [at, end)
/// off the bytes: the end of the match, just past its closing quote, or
/// null where the pattern does not match there. `slash` is set to the first
/// backslash inside, or to the closing quote where there is none.
const char* read_quoted_string(const char* at, const char* end, const char*& slash);

class tokenizer {
 public:
  /// Compiles the patterns under the global locale current now; `text` is
  /// read in place and must stay alive and unchanged.
  explicit tokenizer(const std::string& text);
  ~tokenizer();
  /// The text is read in place, so a temporary would die under it.
  tokenizer(std::string&&) = delete;
  tokenizer(const tokenizer&) = delete;
  tokenizer& operator=(const tokenizer&) = delete;

  /// The next token, quoted strings joined across `+` and delivered as
  /// identifier. This and the other two calls that return a token fold
  /// keywords through the global locale current at the call.
  token get_token();
  /// The same, written into `out`; its text stays valid while the DOT text
  /// does and `out` is not written again. Keywords fold through the global
  /// locale as it was when the tokenizer was built or follow_global_locale
  /// was last called: a caller that runs no other code between its tokens,
  /// as the parser, reads the locale once instead of once per token.
  void next_token(lexeme& out) {
    next_raw(out);
    if (out.kind == quoted_string) join_quoted(out);
  }
  /// The next token, without joining.
  token get_token_raw();
  /// The next raw token, left to be taken.
  token peek_token_raw();
  /// Takes the global locale current now for the keyword checks that follow.
  void follow_global_locale();
  /// Moves past white space, comments, `#` lines and escaped line breaks.
  /// A search that cannot succeed at the first byte is not made: most tokens
  /// follow the previous one directly. Most of the rest follow white space
  /// alone, which the pattern would take whole and stop at the first byte
  /// that can start none of its forms; that run is passed over here, inline.
  void skip() {
    if (position_ == end_ || !may_start(*position_, may_skip)) return;
    const char* after = position_;
    while (after != end_ && may_start(*after, is_space)) ++after;
    if (after != position_ && (after == end_ || !may_start(*after, may_skip))) {
      position_ = after;
      return;
    }
    skip_with_pattern();
  }

 private:
  bool match(const regex_detail::regex& pattern, regex_detail::match_result& m);
  void skip_with_pattern();  // skip() where more than white space may follow
  void next_raw(lexeme& out);
  void next_uncommon(lexeme& out);
  const char* number_end() const;
  const char* digits_end(const char* from) const;
  void join_quoted(lexeme& out);
  bool may_be_keyword(std::string_view text) const;
  token_type keyword_or_identifier(std::string_view text);
  void fold_with(const std::locale& global);
  std::string_view html_string();

  // Which patterns a byte can begin a match of, and the classes it is in
  // (bits below), fixed from the same locale as the patterns' character
  // classes. Punctuation needs no locale and has a table of its own.
  enum : unsigned char {
    may_skip = 1,
    may_identifier = 2,
    may_number = 4,
    may_quoted_string = 8,
    is_space = 16,
    is_word = 32,  // \w: a letter, a digit or '_'
    is_digit = 64  // \d
  };
  bool may_start(char c, unsigned char pattern) const {
    return (first_byte_[static_cast<unsigned char>(c)] & pattern) != 0;
  }

  unsigned char first_byte_[256];
  // The global locale that lower_ was last built from, and its lower-casing
  // of every byte; a locale still in force costs a comparison instead of a
  // facet lookup.
  std::locale folded_locale_;
  char lower_[256];
  const char* position_;
  const char* end_;
  lexeme pending_;
  bool has_pending_ = false;
  lexeme joined_part_;  // a quoted string after '+', before it is appended
  struct pattern_set;  // the seven patterns, compiled
  static const pattern_set& classic_patterns();
  // Compiled for this tokenizer where its classes are not the classic
  // locale's; else null, and patterns_ is the shared set.
  std::unique_ptr<const pattern_set> own_patterns_;
  const pattern_set* patterns_;
};

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_DOT_TOKENIZER_HPP
