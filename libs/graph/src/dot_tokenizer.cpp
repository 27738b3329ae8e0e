// kelvo: the DOT tokenizer.
//
// Each token costs at most one search of the skip pattern and then at most
// four anchored matches, tried in a fixed order: identifier or keyword,
// punctuation, number, quoted string. None of the four needs the engine. A
// table of byte classes, built from the same locale as the patterns'
// character classes, rules out every match that cannot succeed where it
// would start, and the rest are read off the bytes: an identifier is a run
// of one class after a byte of another, punctuation one or two fixed bytes,
// and the number and quoted-string patterns have one way to go at each
// byte. Whatever none of the four takes is either an HTML string (it starts
// with '<') or an invalid character. HTML strings are scanned by hand
// between tags, counting tag depth; tags are read off the bytes too. The
// engine only searches for CDATA sections and for skipped text that is more
// than white space.
#include "dot_tokenizer.hpp"

#include <cstring>  // std::memcpy
#include <locale>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kelvo/exception/exception.hpp"
#include "kelvo/lexical_cast.hpp"
#include "parse.hpp"  // char_classes

// The paths that search with the engine stay out of line, where the
// compiler would otherwise merge them into the token loop and make every
// token save the registers that only they use.
#if defined(__GNUC__)
#define KELVO_DOT_OUT_OF_LINE __attribute__((noinline))
#else
#define KELVO_DOT_OUT_OF_LINE
#endif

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

// The kind of each byte that the punctuation pattern takes alone; eof for
// every other byte, '-' among them, since it needs the byte after it.
struct single_punctuation_kinds {
  token_type of[256] = {};
  constexpr single_punctuation_kinds() {
    for (token_type& kind : of) kind = eof;
    const char bytes[] = "{};=[],:+()@";
    const token_type kinds[] = {left_brace,    right_brace, semicolon, equal,
                                left_bracket,  right_bracket, comma,   colon,
                                plus,          left_paren,  right_paren, at};
    for (std::size_t i = 0; i + 1 < sizeof bytes; ++i) {
      of[static_cast<unsigned char>(bytes[i])] = kinds[i];
    }
  }
};
constexpr single_punctuation_kinds single_punctuation;

// A few bytes to look for, as a list for the vector search and as a table
// for the bytes it leaves.
template <int count>
struct byte_choice {
  char bytes[count] = {};
  bool has[256] = {};
  constexpr explicit byte_choice(const char (&list)[count + 1]) {
    for (int i = 0; i < count; ++i) {
      bytes[i] = list[i];
      has[static_cast<unsigned char>(list[i])] = true;
    }
  }
};

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at `at` that `choice` holds.
template <int count>
unsigned marks_at(const char* at, const byte_choice<count>& choice) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i hit = _mm_setzero_si128();
  for (const char c : choice.bytes) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The first byte in [from, end) that `choice` holds, or `end`. The runs it
// passes over (text between HTML tags, a quoted string's body) are tens of
// bytes, of every length, so they go sixteen bytes at a time where the
// processor has the vector instructions; a library call would cost more
// than the run.
template <int count>
const char* find_first_of(const char* from, const char* end, const byte_choice<count>& choice) {
#if defined(__SSE2__)
  while (end - from >= 16) {
    const unsigned bits = marks_at(from, choice);
    if (bits != 0) return from + __builtin_ctz(bits);
    from += 16;
  }
#endif
  while (from != end && !choice.has[static_cast<unsigned char>(*from)]) ++from;
  return from;
}

// The byte that opens an HTML tag or CDATA section, and the bytes at which
// the quoted-string pattern's loop does more than take the byte.
constexpr byte_choice<1> tag_open("<");
constexpr byte_choice<2> quote_or_slash("\"\\");

// The bytes at which the tag pattern's loop does more than take the byte as
// tag content: the tag's two endings, the quotes that open a quoted value,
// and the two bytes no tag holds outside one. Then the ends of the two kinds
// of quoted value.
constexpr byte_choice<6> tag_stops(">/'\"!?");
constexpr byte_choice<1> double_quote("\"");
constexpr byte_choice<1> single_quote("'");

// Finds the bytes that matter inside HTML tags: the tag's stop bytes, the
// quotes among them. A tag is tens of bytes with several of them, so one
// vector pass marks all of them in sixteen bytes at once, and the searches
// that follow, for whichever of them the reading wants next, walk the marks
// instead of the bytes. The marks stay valid from tag to tag of a string.
class html_scanner {
 public:
  explicit html_scanner(const char* end) : end_(end) {}

  /// The first byte in [from, end) that `wanted` holds (a subset of the
  /// marked bytes), or end.
  const char* find(const char* from, const bool (&wanted)[256]) {
#if defined(__SSE2__)
    for (;;) {
      if (block_ != nullptr && from >= block_ && from < block_ + 16) {
        unsigned marks = marks_ & (~0u << (from - block_));
        for (; marks != 0; marks &= marks - 1) {
          const char* at = block_ + __builtin_ctz(marks);
          if (wanted[static_cast<unsigned char>(*at)]) return at;
        }
        from = block_ + 16;
      }
      if (end_ - from < 16) break;
      mark(from);
    }
#endif
    while (from != end_ && !wanted[static_cast<unsigned char>(*from)]) ++from;
    return from;
  }

 private:
#if defined(__SSE2__)
  void mark(const char* from) {
    block_ = from;
    marks_ = marks_at(from, tag_stops);
  }

  const char* block_ = nullptr;  // the sixteen bytes that marks_ is for
  unsigned marks_ = 0;
#endif
  const char* end_;
};

// The pattern's lazy loop tries the tag's end before each byte, and its three
// kinds of content begin with different bytes, so no more than one way is
// ever open: the tag is read from left to right, and where that way fails
// the pattern fails. A '/' right after the '<' is always group 1, since
// taking it as content instead leads to the same place.
bool read_tag(const char* at, html_scanner& scanner, const char* end, html_tag& tag) {
  const char* p = at + 1;
  tag.closing = p != end && *p == '/';
  if (tag.closing) ++p;
  for (;; ++p) {
    p = scanner.find(p, tag_stops.has);
    if (p == end) return false;
    const char c = *p;
    if (c == '>' || (c == '/' && end - p >= 2 && p[1] == '>')) {
      tag.self_closing = c == '/';
      tag.end = p + (c == '/' ? 2 : 1);
      return true;
    }
    if (c == '\'' || c == '"') {
      p = scanner.find(p + 1, c == '"' ? double_quote.has : single_quote.has);
      if (p == end) return false;
    } else if (c != '/') {
      return false;  // '!' or '?'
    }
  }
}

// The body of a quoted string (its quotes already gone) with each backslash
// before a double quote dropped and each backslash-line-feed pair removed,
// written to `out`; `slash` is where its first backslash is. Every other
// backslash stays, and the byte after it is looked at afresh. The text never
// grows, so it is written in place of a copy of the body's size, the runs
// between backslashes sixteen bytes at a time where the processor has the
// vector instructions: a store of sixteen bytes stays inside that copy
// wherever sixteen bytes of the body remain to be read.
void unescape_quoted(std::string_view body, std::size_t slash, std::string& out) {
  out.resize(body.size());
  char* const start = &out[0];
  std::memcpy(start, body.data(), slash);
  char* to = start + slash;
  const char* from = body.data() + slash;
  const char* const end = body.data() + body.size();
  while (from != end) {
    if (*from == '\\') {
      const char next = end - from >= 2 ? from[1] : '\0';  // none after the last
      if (next == '"' || next == '\n') {
        if (next == '"') *to++ = '"';
        from += 2;
      } else {
        *to++ = '\\';
        ++from;
      }
      continue;
    }
#if defined(__SSE2__)
    if (end - from >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
      const unsigned slashes =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      const int run = slashes != 0 ? __builtin_ctz(slashes) : 16;
      from += run;
      to += run;
      continue;
    }
#endif
    *to++ = *from++;
  }
  out.resize(static_cast<std::size_t>(to - start));
}

}  // namespace

// The pattern's loop takes a byte other than '"' and '\\', or a backslash
// with the byte after it, whatever that is; neither way takes a quote that
// no backslash escapes, so the loop's longest run ends at the first such
// quote, which closes the string. Where none follows, no shorter run ends
// at a quote either (each would end before a byte the loop takes, which is
// never an unescaped quote), and the pattern fails.
const char* read_quoted_string(const char* at, const char* end, const char*& slash) {
  slash = nullptr;
  const char* p = at + 1;
  for (;;) {
    p = find_first_of(p, end, quote_or_slash);
    if (p == end) return nullptr;
    if (*p == '"') break;
    if (!slash) slash = p;
    if (end - p < 2) return nullptr;
    p += 2;
  }
  if (!slash) slash = p;
  return p + 1;
}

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

bool read_html_tag(const char* at, const char* end, html_tag& tag) {
  html_scanner scanner(end);
  return read_tag(at, scanner, end, tag);
}

struct tokenizer::pattern_set {
  explicit pattern_set(const regex_detail::char_classes& compiled_under)
      : classes(compiled_under),
        skip(skip_text, classes),
        identifier(identifier_text, classes),
        punctuation(punctuation_text, classes),
        number(number_text, classes),
        quoted_string(quoted_string_text, classes),
        html_tag(html_tag_text, classes),
        cdata(cdata_text, classes) {}

  regex_detail::char_classes classes;
  regex_detail::regex skip;
  // Compiled with the others, but never searched: next_raw reads its match
  // off the byte classes, as it does the punctuation pattern's.
  regex_detail::regex identifier;
  // Never searched either: its match is one byte of its set or a '-' and
  // one more.
  regex_detail::regex punctuation;
  // Never searched either: number_end reads its match off the byte classes.
  regex_detail::regex number;
  // Never searched either: read_quoted_string reads its match off the bytes.
  regex_detail::regex quoted_string;
  // Never searched either: read_html_tag reads its match off the bytes.
  regex_detail::regex html_tag;
  regex_detail::regex cdata;
};

// Compiling the seven patterns is most of what reading a short text costs,
// and under equal byte classes it gives equal programs. Under the classic
// locale's (which most locales share for single bytes) they are compiled
// once, on first use, which the language makes safe across threads; they
// are only ever searched through const members, and never destroyed, so
// that a read made while the program's statics are torn down still has
// them.
const tokenizer::pattern_set& tokenizer::classic_patterns() {
  static const pattern_set* const shared =
      new pattern_set(regex_detail::char_classes::of(std::locale::classic()));
  return *shared;
}

tokenizer::tokenizer(const std::string& text)
    : first_byte_(), position_(text.data()), end_(text.data() + text.size()) {
  const std::locale global;
  const regex_detail::char_classes classes = regex_detail::char_classes::of(global);
  if (classes == classic_patterns().classes) {
    patterns_ = &classic_patterns();
  } else {
    own_patterns_ = std::make_unique<const pattern_set>(classes);
    patterns_ = own_patterns_.get();
  }
  // The byte table from the same classes as the patterns (\w is already
  // letters, digits and '_').
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    unsigned char& bits = first_byte_[i];
    if (classes.space.has[i]) bits |= is_space | may_skip;
    if (c == '/' || c == '#' || c == '\\') bits |= may_skip;
    if (classes.alpha.has[i] || c == '_') bits |= may_identifier;
    if (classes.word.has[i]) bits |= is_word;
    if (classes.digit.has[i] || c == '-' || c == '.') bits |= may_number;
    if (classes.digit.has[i]) bits |= is_digit;
    if (c == '"') bits |= may_quoted_string;
  }
  fold_with(global);
}

tokenizer::~tokenizer() = default;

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
KELVO_DOT_OUT_OF_LINE void tokenizer::skip_with_pattern() {
  regex_detail::match_result m;
  match(patterns_->skip, m);
}

void tokenizer::follow_global_locale() {
  const std::locale global;
  if (!(global == folded_locale_)) fold_with(global);
}

// Byte by byte through the facet's one-byte lower-casing, which a facet may
// override apart from the one for a range.
void tokenizer::fold_with(const std::locale& global) {
  folded_locale_ = global;
  const auto& facet = std::use_facet<std::ctype<char>>(global);
  for (int i = 0; i < 256; ++i) lower_[i] = facet.tolower(static_cast<char>(i));
}

// Only a text of four to eight bytes whose first byte lower-cases to the
// first letter of a keyword of its length can be one; names mostly are not,
// and then the full check is not called.
bool tokenizer::may_be_keyword(std::string_view text) const {
  const std::size_t size = text.size();
  if (size < 4 || size > 8) return false;
  // By length from four: node and edge, graph, strict, digraph, subgraph.
  static constexpr char firsts[5][2] = {{'n', 'e'}, {'g', 'g'}, {'s', 's'}, {'d', 'd'}, {'s', 's'}};
  const char first = lower_[static_cast<unsigned char>(text[0])];
  return first == firsts[size - 4][0] || first == firsts[size - 4][1];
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
// storage from token to token. Identifiers and punctuation, most of the
// tokens, are read here; the other kinds go out of line, so that the common
// paths keep to few registers.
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
  const char first = *position_;
  if (may_start(first, may_identifier)) {
    // The identifier pattern takes this byte and every \w byte after it.
    const char* stop = position_ + 1;
    while (stop != end_ && may_start(*stop, is_word)) ++stop;
    const std::string_view text(position_, static_cast<std::size_t>(stop - position_));
    position_ = stop;
    out.set(may_be_keyword(text) ? keyword_or_identifier(text) : identifier, text);
    return;
  }
  // The punctuation pattern takes one byte of its set, or a '-' with '>' or
  // '-' after it, so the bytes themselves settle its match.
  const token_type single = single_punctuation.of[static_cast<unsigned char>(first)];
  if (single != eof) {
    out.set(single, std::string_view(position_, 1));
    ++position_;
    return;
  }
  if (first == '-' && end_ - position_ >= 2 && (position_[1] == '>' || position_[1] == '-')) {
    out.set(position_[1] == '>' ? dash_greater : dash_dash, std::string_view(position_, 2));
    position_ += 2;
    return;
  }
  next_uncommon(out);
}

// A number, a quoted string, an HTML string or an invalid character, at a
// byte that starts no identifier or punctuation.
KELVO_DOT_OUT_OF_LINE void tokenizer::next_uncommon(lexeme& out) {
  const char first = *position_;
  if (may_start(first, may_number)) {
    if (const char* const stop = number_end()) {
      out.set(identifier, std::string_view(position_, static_cast<std::size_t>(stop - position_)));
      position_ = stop;
      return;
    }
  }
  const char* slash;
  const char* const quoted_end =
      may_start(first, may_quoted_string) ? read_quoted_string(position_, end_, slash) : nullptr;
  if (quoted_end) {
    const std::string_view body(position_ + 1,
                                static_cast<std::size_t>(quoted_end - position_ - 2));
    position_ = quoted_end;
    // Only a string with a backslash can lose bytes; any other is its body.
    if (slash == quoted_end - 1) {
      out.set(quoted_string, body);
    } else {
      unescape_quoted(body, static_cast<std::size_t>(slash - body.data()), out.hold(quoted_string));
    }
    return;
  }
  if (first != '<') throw_exception(lex_error("Invalid character", first));
  out.set(identifier, html_string());
}

// The end of the number pattern's match here, or null where it does not
// match. Its forms, -?\.\d+ and -?\d+(\.\d*)?, part at the byte after the
// sign, and each then takes all it can, so the match is read straight off.
const char* tokenizer::number_end() const {
  const char* at = position_;
  if (*at == '-') ++at;
  if (at == end_) return nullptr;
  if (*at == '.') {
    const char* const stop = digits_end(at + 1);
    return stop == at + 1 ? nullptr : stop;
  }
  if (!may_start(*at, is_digit)) return nullptr;
  at = digits_end(at);
  return at != end_ && *at == '.' ? digits_end(at + 1) : at;
}

const char* tokenizer::digits_end(const char* from) const {
  while (from != end_ && may_start(*from, is_digit)) ++from;
  return from;
}

// An HTML string runs from its first '<' to the tag or CDATA section that
// brings the tag depth back to zero or below. Bytes between tags are passed
// over without looking at them, so the scan jumps from '<' to '<'.
std::string_view tokenizer::html_string() {
  const char* const start = position_;
  int depth = 0;
  regex_detail::match_result m;
  html_scanner scanner(end_);
  html_tag tag;
  for (;;) {
    bool ended = false;
    if (*position_ == '<') {
      if (read_tag(position_, scanner, end_, tag)) {
        position_ = tag.end;
        if (tag.closing) {
          --depth;
          ended = depth <= 0;
        } else if (tag.self_closing) {
          ended = depth <= 0;
        } else {
          ++depth;
        }
      } else if (match(patterns_->cdata, m)) {
        ended = depth <= 0;
      } else {
        throw_exception(lex_error("Invalid contents in HTML string", *position_));
      }
    } else {
      position_ = find_first_of(position_, end_, tag_open);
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

#undef KELVO_DOT_OUT_OF_LINE
