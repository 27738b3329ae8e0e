// kelvo: the DOT tokenizer.
//
// Each token costs at most one search of the skip pattern and then at most
// four anchored matches, tried in a fixed order: identifier or keyword,
// punctuation, number, quoted string. A table of byte classes, built from the
// same locale as the patterns' character classes, leaves out every search
// that cannot match where it would start. The same table settles the two
// patterns that need no engine at all: an identifier is a run of one class
// after a byte of another, punctuation one or two fixed bytes, so both are
// read off the bytes, and most tokens take no search. Whatever none of the
// four takes is either an HTML string (it starts with '<') or an invalid
// character. HTML strings are scanned by hand between tags, counting tag
// depth; tags are read off the bytes too, and the engine only reads the
// CDATA sections.
#include "dot_tokenizer.hpp"

#include <cstring>  // std::memchr
#include <locale>

#include "kelvo/exception/exception.hpp"
#include "kelvo/lexical_cast.hpp"

namespace kelvo {
namespace read_graphviz_detail {

namespace {

// The patterns exactly as the engine receives them. Each starts with \A, so a
// search can only succeed at the current position.
constexpr const char* skip_text =
    R"re(\A(?:(?:\s+)|(?://.*?$)|(?:/\*.*?\*/)|(?:^#.*?$)|(?:[\\][\n]))*)re";
constexpr const char* identifier_text = R"re(\A([[:alpha:]_](?:\w*)))re";
constexpr const char* punctuation_text = R"re(\A([][{};=,:+()@]|[-][>-]))re";
constexpr const char* number_text = R"re(\A([-]?(?:(?:\.\d+)|(?:\d+(?:\.\d*)?))))re";
constexpr const char* quoted_string_text = R"re(\A("(?:[^"\\]|(?:[\\].))*"))re";
constexpr const char* html_tag_text =
    R"re(\A<(/?)(?:[^!?'"]|(?:'[^']*?')|(?:"[^"]*?"))*?(/?)>)re";
constexpr const char* cdata_text = R"re(\A\Q<![CDATA[\E.*?\Q]]>\E)re";

const char* printed_name(token_type kind) {
  switch (kind) {
    case kw_strict: return "<strict>";
    case kw_graph: return "<graph>";
    case kw_digraph: return "<digraph>";
    case kw_node: return "<node>";
    case kw_edge: return "<edge>";
    case kw_subgraph: return "<subgraph>";
    case left_brace: return "<left_brace>";
    case right_brace: return "<right_brace>";
    case semicolon: return "<semicolon>";
    case equal: return "<equal>";
    case left_bracket: return "<left_bracket>";
    case right_bracket: return "<right_bracket>";
    case comma: return "<comma>";
    case colon: return "<colon>";
    case dash_greater: return "<dash-greater>";
    case dash_dash: return "<dash-dash>";
    case plus: return "<plus>";
    case left_paren: return "<left_paren>";
    case right_paren: return "<right_paren>";
    case at: return "<at>";
    case identifier: return "<identifier>";
    case quoted_string: return "<quoted_string>";
    case eof: return "<eof>";
  }
  return "<invalid type>";
}

// The kind of the one- or two-byte punctuation the punctuation pattern took.
token_type punctuation_kind(std::string_view text) {
  switch (text[0]) {
    case '{': return left_brace;
    case '}': return right_brace;
    case ';': return semicolon;
    case '=': return equal;
    case '[': return left_bracket;
    case ']': return right_bracket;
    case ',': return comma;
    case ':': return colon;
    case '+': return plus;
    case '(': return left_paren;
    case ')': return right_paren;
    case '@': return at;
    default: return text[1] == '>' ? dash_greater : dash_dash;
  }
}

// The bytes at which the tag pattern's loop does more than take the byte as
// tag content: the tag's two endings, the quotes that open a quoted value,
// and the two bytes no tag holds outside one.
struct tag_stop_bytes {
  bool has[256] = {};
  constexpr tag_stop_bytes() {
    for (const char c : {'>', '/', '\'', '"', '!', '?'}) has[static_cast<unsigned char>(c)] = true;
  }
};
constexpr tag_stop_bytes tag_stops;

// The body of a quoted string (its quotes already gone) with each backslash
// before a double quote dropped and each backslash-line-feed pair removed,
// written to `out`; `slash` is where its first backslash is. Every other
// backslash stays, and the byte after it is looked at afresh. The runs
// between backslashes are copied whole.
void unescape_quoted(std::string_view body, std::size_t slash, std::string& out) {
  const std::size_t size = body.size();
  out.reserve(size);
  std::size_t j = 0;
  for (;; slash = body.find('\\', j)) {
    if (slash == std::string_view::npos) {
      out.append(body.data() + j, size - j);
      return;
    }
    out.append(body.data() + j, slash - j);
    const char next = slash + 1 < size ? body[slash + 1] : '\0';  // none after the last
    if (next == '"' || next == '\n') {
      if (next == '"') out.push_back('"');
      j = slash + 2;
    } else {
      out.push_back('\\');
      j = slash + 1;
    }
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const token& t) {
  return out << printed_name(t.kind) << " '" << t.text << "'";
}

bad_graphviz_syntax lex_error(const std::string& message, char ch) {
  if (ch == '\0') return bad_graphviz_syntax(message + " (at end of input)");
  std::string text = message;
  text += " (char is '";
  text += ch;
  text += "')";
  return bad_graphviz_syntax(text);
}

bad_graphviz_syntax parse_error(const std::string& message, const token& t) {
  return bad_graphviz_syntax(message + " (token is \"" + kelvo::detail::stream_to_text(t) +
                             "\")");
}

// The pattern's lazy loop tries the tag's end before each byte, and its three
// kinds of content begin with different bytes, so no more than one way is
// ever open: the tag is read from left to right, and where that way fails
// the pattern fails. A '/' right after the '<' is always group 1, since
// taking it as content instead leads to the same place.
bool read_html_tag(const char* at, const char* end, html_tag& tag) {
  const char* p = at + 1;
  tag.closing = p != end && *p == '/';
  if (tag.closing) ++p;
  for (;; ++p) {
    while (p != end && !tag_stops.has[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) return false;
    const char c = *p;
    if (c == '>' || (c == '/' && end - p >= 2 && p[1] == '>')) {
      tag.self_closing = c == '/';
      tag.end = p + (c == '/' ? 2 : 1);
      return true;
    }
    if (c == '\'' || c == '"') {
      const void* close = std::memchr(p + 1, c, static_cast<std::size_t>(end - p - 1));
      if (close == nullptr) return false;
      p = static_cast<const char*>(close);
    } else if (c != '/') {
      return false;  // '!' or '?'
    }
  }
}

tokenizer::tokenizer(const std::string& text)
    : first_byte_(),
      position_(text.data()),
      end_(text.data() + text.size()),
      skip_pattern_(skip_text),
      identifier_pattern_(identifier_text),
      punctuation_pattern_(punctuation_text),
      number_pattern_(number_text),
      quoted_string_pattern_(quoted_string_text),
      html_tag_pattern_(html_tag_text),
      cdata_pattern_(cdata_text) {
  const std::locale global;
  const auto& ctype = std::use_facet<std::ctype<char>>(global);
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    unsigned char& bits = first_byte_[i];
    if (ctype.is(std::ctype_base::space, c)) bits |= is_space | may_skip;
    if (c == '/' || c == '#' || c == '\\') bits |= may_skip;
    if (ctype.is(std::ctype_base::alpha, c) || c == '_') bits |= may_identifier;
    if (ctype.is(std::ctype_base::alnum, c) || c == '_') bits |= is_word;
    if (c != '\0' && std::strchr("][{};=,:+()@-", c) != nullptr) bits |= may_punctuation;
    if (ctype.is(std::ctype_base::digit, c) || c == '-' || c == '.') bits |= may_number;
    if (c == '"') bits |= may_quoted_string;
  }
  fold_with(global);
}

// Every search counts the current position as the start of the text, which
// is what lets a '#' right after the previous token open a skipped line.
bool tokenizer::match(const regex_detail::regex& pattern, regex_detail::match_result& m) {
  if (!pattern.search(position_, position_, end_, m)) return false;
  position_ = m.end[0];
  return true;
}

// Comments, '#' lines and escaped line breaks: the search starts from the
// first byte skipped, since a '#' line only opens where a search may see a
// line start.
void tokenizer::skip_with_pattern() {
  regex_detail::match_result m;
  match(skip_pattern_, m);
}

void tokenizer::follow_global_locale() {
  const std::locale global;
  if (!(global == folded_locale_)) fold_with(global);
}

void tokenizer::fold_with(const std::locale& global) {
  folded_locale_ = global;
  for (int i = 0; i < 256; ++i) lower_[i] = static_cast<char>(i);
  std::use_facet<std::ctype<char>>(global).tolower(lower_, lower_ + 256);
}

// Keywords are recognised in any case, lower-cased through the global locale
// as follow_global_locale last found it. Only texts of four to eight bytes
// can be one of the six, and the length picks the one or two candidates.
token_type tokenizer::keyword_or_identifier(std::string_view text) {
  const std::size_t size = text.size();
  if (size < 4 || size > 8) return identifier;
  // Byte by byte through the table: most candidates differ at the first
  // byte, and no lower-cased copy is written only to be read back.
  const auto is = [&](const char* word) {
    for (std::size_t i = 0; i < size; ++i) {
      if (lower_[static_cast<unsigned char>(text[i])] != word[i]) return false;
    }
    return true;
  };
  switch (size) {
    case 4:
      return is("node") ? kw_node : is("edge") ? kw_edge : identifier;
    case 5:
      return is("graph") ? kw_graph : identifier;
    case 6:
      return is("strict") ? kw_strict : identifier;
    case 7:
      return is("digraph") ? kw_digraph : identifier;
    default:
      return is("subgraph") ? kw_subgraph : identifier;
  }
}

// Tokens are written into the caller's record: the text of nearly every
// token is a view of the DOT text, and a rewritten one reuses the record's
// storage from token to token.
void tokenizer::next_raw(lexeme& out) {
  if (has_pending_) {
    has_pending_ = false;
    out.swap(pending_);
    return;
  }
  skip();
  if (position_ == end_) {
    out.set(eof, std::string_view());
    return;
  }

  regex_detail::match_result m;
  const char first = *position_;
  if (may_start(first, may_identifier)) {
    // The identifier pattern takes this byte and every \w byte after it.
    const char* stop = position_ + 1;
    while (stop != end_ && may_start(*stop, is_word)) ++stop;
    const std::string_view text(position_, static_cast<std::size_t>(stop - position_));
    position_ = stop;
    out.set(keyword_or_identifier(text), text);
    return;
  }
  if (may_start(first, may_punctuation)) {
    // The punctuation pattern takes one byte of its set, or a '-' with '>'
    // or '-' after it, so the bytes themselves settle its match.
    std::size_t size = 1;
    if (first == '-') {
      const bool arrow = end_ - position_ >= 2 && (position_[1] == '>' || position_[1] == '-');
      size = arrow ? 2 : 0;
    }
    if (size != 0) {
      const std::string_view text(position_, size);
      position_ += size;
      out.set(punctuation_kind(text), text);
      return;
    }
  }
  if (may_start(first, may_number) && match(number_pattern_, m)) {
    out.set(identifier, m.group(1));
    return;
  }
  if (may_start(first, may_quoted_string) && match(quoted_string_pattern_, m)) {
    const std::string_view whole = m.group(1);  // both quotes included
    const std::string_view body =
        whole.size() >= 2 ? whole.substr(1, whole.size() - 2) : std::string_view();
    // Only a string with a backslash can lose bytes; any other is its body.
    const std::size_t slash = body.find('\\');
    if (slash == std::string_view::npos) {
      out.set(quoted_string, body);
    } else {
      unescape_quoted(body, slash, out.hold(quoted_string));
    }
    return;
  }
  if (*position_ != '<') throw_exception(lex_error("Invalid character", *position_));
  out.set(identifier, html_string());
}

// An HTML string runs from its first '<' to the tag or CDATA section that
// brings the tag depth back to zero or below. Bytes between tags are passed
// over without looking at them, so the scan jumps from '<' to '<'.
std::string_view tokenizer::html_string() {
  const char* const start = position_;
  int depth = 0;
  regex_detail::match_result m;
  html_tag tag;
  for (;;) {
    bool ended = false;
    if (*position_ == '<') {
      if (read_html_tag(position_, end_, tag)) {
        position_ = tag.end;
        if (tag.closing) {
          --depth;
          ended = depth <= 0;
        } else if (tag.self_closing) {
          ended = depth <= 0;
        } else {
          ++depth;
        }
      } else if (match(cdata_pattern_, m)) {
        ended = depth <= 0;
      } else {
        throw_exception(lex_error("Invalid contents in HTML string", *position_));
      }
    } else {
      const void* next = std::memchr(position_, '<', static_cast<std::size_t>(end_ - position_));
      position_ = next ? static_cast<const char*>(next) : end_;
    }
    if (ended) break;
    if (position_ == end_) throw_exception(lex_error("Unclosed HTML string", '\0'));
  }
  return std::string_view(start, static_cast<std::size_t>(position_ - start));
}

// A quoted string just read into `out`, joined with every quoted string
// that follows it across '+'.
void tokenizer::join_quoted(lexeme& out) {
  for (;;) {
    if (!has_pending_) {
      next_raw(pending_);
      has_pending_ = true;
    }
    if (pending_.kind != plus) break;
    has_pending_ = false;  // take the '+'
    next_raw(joined_part_);
    if (joined_part_.kind != quoted_string) {
      throw_exception(lex_error("Must have quoted string after string concatenation",
                                position_ == end_ ? '\0' : *position_));
    }
    out.held_text() += joined_part_.text();
  }
  out.kind = identifier;
}

token tokenizer::get_token_raw() {
  follow_global_locale();
  lexeme t;
  next_raw(t);
  return t.to_token();
}

token tokenizer::peek_token_raw() {
  follow_global_locale();
  if (!has_pending_) {
    next_raw(pending_);
    has_pending_ = true;
  }
  return pending_.to_token();
}

token tokenizer::get_token() {
  follow_global_locale();
  lexeme t;
  next_token(t);
  return t.to_token();
}

}  // namespace read_graphviz_detail
}  // namespace kelvo
