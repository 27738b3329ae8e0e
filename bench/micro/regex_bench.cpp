// kelvo: the regular-expression engine on the DOT tokenizer's seven patterns.
//
// `tokenize_flat_dot` runs the patterns the way the tokenizer does (skip,
// then identifier, punctuation, number and quoted string in that order, each
// anchored at the current position) over a flat DOT text from a fixed seed,
// and `tokenize_html_label` the tag patterns through a long HTML label; the
// other cases time one pattern on a typical token, on a 1 MB token, or
// rejecting a token that cannot start a match. Every case reports bytes per
// second of text matched (rejections report searches per second), apart
// from `compile_seven_patterns`, the cost a tokenizer pays once per read.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "../../tests/regex/patterns.hpp"
#include "regex.hpp"

namespace {

using kelvo::regex_detail::match_result;
using kelvo::regex_detail::regex;
namespace patterns = kelvo::regex_detail::test_patterns;

// Lines like `n12 -> n34 [weight=1.5, label="e56"];` and
// `n12 [label="n12", color=red];`, about `size` bytes in all.
std::string flat_dot(std::size_t size) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> id(0, 999);
  std::string text = "digraph g {\n";
  while (text.size() < size) {
    const std::string a = std::to_string(id(random));
    const std::string b = std::to_string(id(random));
    if (id(random) % 3 == 0) {
      text += "  n" + a + " [label=\"n" + a + "\", color=red];\n";
    } else {
      text += "  n" + a + " -> n" + b + " [weight=" + std::to_string(id(random) % 10) + "." +
              std::to_string(id(random) % 10) + ", label=\"e" + b + "\"];\n";
    }
  }
  return text + "}\n";
}

void tokenize_flat_dot(benchmark::State& state) {
  const regex skip(patterns::skip);
  const regex identifier(patterns::identifier);
  const regex punctuation(patterns::punctuation);
  const regex number(patterns::number);
  const regex quoted(patterns::quoted_string);
  const std::string text = flat_dot(1u << 20);
  const char* const end = text.data() + text.size();
  std::size_t tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    const char* pos = text.data();
    match_result m;
    for (;;) {
      skip.search(pos, pos, end, m);
      pos = m.end[0];
      if (pos == end) break;
      if (!identifier.search(pos, pos, end, m) && !punctuation.search(pos, pos, end, m) &&
          !number.search(pos, pos, end, m) && !quoted.search(pos, pos, end, m)) {
        state.SkipWithError("no pattern matched");
        return;
      }
      pos = m.end[0];
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(tokenize_flat_dot);

// Table rows like those of a record-shaped HTML label, about `size` bytes.
std::string html_label(std::size_t size) {
  std::mt19937 random(54321);
  std::uniform_int_distribution<int> id(0, 99);
  std::string text = "<table border=\"0\" cellspacing=\"0\">";
  while (text.size() < size) {
    const std::string n = std::to_string(id(random));
    text += "<tr><td port=\"p" + n + "\" bgcolor=\"#ffe0e0\">cell " + n +
            "</td><td align=\"left\"><font color=\"blue\">value " + n + "</font></td></tr>";
  }
  return text + "</table>";
}

// The tag and CDATA patterns through an HTML string: a search at every `<`,
// the text between tags passed over. The tokenizer reads tags off the bytes
// instead; this times the engine's walk with captures on the same text.
void tokenize_html_label(benchmark::State& state) {
  const regex tag(patterns::html_tag);
  const regex cdata(patterns::cdata);
  const std::string text = html_label(1u << 20);
  const char* const end = text.data() + text.size();
  std::size_t tags = 0;
  for (auto _ : state) {
    tags = 0;
    match_result m;
    for (const char* pos = text.data(); pos != end;) {
      if (*pos != '<') {
        ++pos;
        continue;
      }
      if (!tag.search(pos, pos, end, m) && !cdata.search(pos, pos, end, m)) {
        state.SkipWithError("no tag matched");
        return;
      }
      pos = m.end[0];
      ++tags;
    }
    benchmark::DoNotOptimize(tags);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["tags"] = static_cast<double>(tags);
}
BENCHMARK(tokenize_html_label);

// What a tokenizer pays once per read: compiling the seven patterns.
void compile_seven_patterns(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* p : {patterns::skip, patterns::identifier, patterns::punctuation,
                          patterns::number, patterns::quoted_string, patterns::html_tag,
                          patterns::cdata}) {
      regex re(p);
      benchmark::DoNotOptimize(re);
    }
  }
}
BENCHMARK(compile_seven_patterns);

// One pattern, one text, searched from its start again and again.
void run_pattern(benchmark::State& state, const char* pattern, const std::string& text) {
  const regex re(pattern);
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  match_result m;
  std::size_t matched = 0;
  for (auto _ : state) {
    const bool found = re.search(begin, begin, end, m);
    benchmark::DoNotOptimize(found);
    matched = found ? static_cast<std::size_t>(m.end[0] - m.begin[0]) : 0;
  }
  if (matched != 0) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(matched));
  } else {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  }
}

std::string repeated(const std::string& unit, std::size_t size) {
  std::string s;
  while (s.size() < size) s += unit;
  return s;
}

const std::size_t mb = 1u << 20;

BENCHMARK_CAPTURE(run_pattern, skip_space, patterns::skip, std::string(" n1"));
BENCHMARK_CAPTURE(run_pattern, skip_line_break, patterns::skip, std::string("\n  n1"));
BENCHMARK_CAPTURE(run_pattern, skip_nothing, patterns::skip, std::string("n1"));
BENCHMARK_CAPTURE(run_pattern, skip_comment, patterns::skip, std::string("/* c */ // d\n n1"));
BENCHMARK_CAPTURE(run_pattern, skip_long_space, patterns::skip, repeated(" \t\n", mb) + "x");
BENCHMARK_CAPTURE(run_pattern, skip_long_block_comment, patterns::skip,
                  "/*" + repeated("comment * / ", mb) + "*/x");
BENCHMARK_CAPTURE(run_pattern, skip_long_line_comment, patterns::skip,
                  "//" + repeated("comment ", mb) + "\nx");
BENCHMARK_CAPTURE(run_pattern, identifier, patterns::identifier, std::string("n12 "));
BENCHMARK_CAPTURE(run_pattern, identifier_long, patterns::identifier, repeated("node_1", mb) + " ");
BENCHMARK_CAPTURE(run_pattern, identifier_reject, patterns::identifier, std::string("->"));
BENCHMARK_CAPTURE(run_pattern, punctuation, patterns::punctuation, std::string("[l"));
BENCHMARK_CAPTURE(run_pattern, punctuation_arrow, patterns::punctuation, std::string("-> "));
BENCHMARK_CAPTURE(run_pattern, punctuation_reject, patterns::punctuation, std::string("n1"));
BENCHMARK_CAPTURE(run_pattern, number, patterns::number, std::string("1.5,"));
BENCHMARK_CAPTURE(run_pattern, number_long, patterns::number, repeated("1234", mb) + ".5,");
BENCHMARK_CAPTURE(run_pattern, number_reject, patterns::number, std::string("\"e"));
BENCHMARK_CAPTURE(run_pattern, quoted_string, patterns::quoted_string, std::string("\"e56\"]"));
BENCHMARK_CAPTURE(run_pattern, quoted_string_long, patterns::quoted_string,
                  "\"" + repeated("text \\\" ", mb) + "\"");
BENCHMARK_CAPTURE(run_pattern, html_tag, patterns::html_tag, std::string("<b>x"));
BENCHMARK_CAPTURE(run_pattern, html_tag_attributes, patterns::html_tag,
                  std::string("<font color='red' face=\"a/b\">x"));
BENCHMARK_CAPTURE(run_pattern, html_tag_long, patterns::html_tag,
                  "<t " + repeated("a='1' b=\"2\" ", mb) + "/>");
BENCHMARK_CAPTURE(run_pattern, cdata, patterns::cdata, std::string("<![CDATA[a<b]]>"));
BENCHMARK_CAPTURE(run_pattern, cdata_long, patterns::cdata,
                  "<![CDATA[" + repeated("data ]] > ", mb) + "]]>");

}  // namespace

BENCHMARK_MAIN();
