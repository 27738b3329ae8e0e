// kelvo: the regular-expression engine behind the DOT tokenizer.
//
// This file implements `regex` (regex.hpp): compiling is parse.cpp then
// compile.cpp, with the byte classes taken from the global locale at that
// moment; searching tries match.cpp's single attempt at each start position,
// or only at the first one for a pattern that begins with \A, after a cheap
// check of the first byte against the bytes a match can begin with.
#include "regex.hpp"

#include "automaton.hpp"
#include "compile.hpp"
#include "match.hpp"
#include "parse.hpp"
#include "program.hpp"

namespace kelvo {
namespace regex_detail {

regex::regex(std::string_view pattern)
    : program_(std::make_unique<program>(
          compile(parse(pattern, char_classes::from_global_locale())))) {}

regex::~regex() = default;
regex::regex(regex&&) noexcept = default;
regex& regex::operator=(regex&&) noexcept = default;

bool regex::search(const char* text_start, const char* from, const char* end,
                   match_result& m) const {
  const program& p = *program_;
  if (p.anchored) {
    if (from != text_start) return false;
    const bool starts = from != end && p.first.has[static_cast<unsigned char>(*from)];
    if (!starts) {
      if (p.empty_unless_first) {
        m = match_result();
        m.begin[0] = m.end[0] = from;
        return true;
      }
      if (!p.can_be_empty) return false;
    }
    if (starts && p.fast.usable) {
      const run_result r = run_automaton(p.fast, p, from, end, m);
      if (r != run_result::undecided) return r == run_result::matched;
    }
    return match_at(p, text_start, from, end, starts, m);
  }
  for (const char* at = from;; ++at) {
    if (p.can_be_empty || (at != end && p.first.has[static_cast<unsigned char>(*at)])) {
      if (match_at(p, text_start, at, end, false, m)) return true;
    }
    if (at == end) return false;
  }
}

}  // namespace regex_detail
}  // namespace kelvo
