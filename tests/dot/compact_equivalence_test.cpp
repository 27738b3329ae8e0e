// kelvo tests: read_graphviz_new replays its compact form; the public parse
// result replayed by translate_results_to_graph is the plain path. Random
// well-formed texts from a fixed seed must make exactly the same calls on
// both: node order over names that share long stems, differ past their
// eighth byte, hold bytes above 0x7f or a zero byte, or are prefixes of one
// another; attribute lists built from defaults, restatements and values
// that escapes rewrite; edges fanned out through subgraphs, named or
// anonymous, and through names that refer to anonymous ones. A second
// family mixes node names read in place with names that escapes rewrite,
// gives some ports, and is read strict, so that nodes looked up late and
// nodes looked up at once meet in the same statements. A third family draws
// from many attribute names, in long lists.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "recording_graph.hpp"

namespace {

class text_maker {
 public:
  // `names` attribute names, up to `longest` in a list.
  explicit text_maker(std::mt19937& random, bool mixed = false, int names = 6, int longest = 3)
      : random_(random), mixed_(mixed), names_(names), longest_(longest) {}

  std::string graph() {
    std::string text = mixed_ && pick(2) == 0 ? "strict digraph {\n" : "digraph {\n";
    const int statements = 20 + pick(200);
    for (int i = 0; i < statements; ++i) text += statement() + ";\n";
    return text + "}\n";
  }

 private:
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  // Names from a few stems, so that many agree on their first eight bytes.
  std::string name() {
    static const char* const stems[] = {"n", "node_", "abcdefgh", "abcdefghij", "\xc3\xa9t\xc3\xa9"};
    std::string n = stems[pick(5)];
    const int digits = pick(4);
    for (int i = 0; i < digits; ++i) n += static_cast<char>('0' + pick(3));
    if (pick(20) == 0) n += std::string(1, '\0') + "z";
    if (mixed_) {
      switch (pick(6)) {
        case 0: return "\"" + n + "\\\"\"";  // rewritten by its escape
        case 1: return "\"" + n + "\" + \"j\"";  // joined
        case 2: return "\"" + n + "\":p" + std::to_string(pick(2));
        case 3: return "x" + std::to_string(pick(5));
        default: break;
      }
    }
    return "\"" + n + "\"";
  }

  std::string value() {
    switch (pick(4)) {
      case 0: return "v" + std::to_string(pick(3));
      case 1: return "\"q\\\"" + std::to_string(pick(3)) + "\"";  // rewritten by its escape
      case 2: return "\"a\" + \"b\"";
      default: return "\"\"";
    }
  }

  std::string list() {
    std::string text = "[";
    const int count = pick(longest_ + 1);
    for (int i = 0; i < count; ++i) {
      if (i != 0) text += ", ";
      text += "k" + std::to_string(pick(names_)) + "=" + value();
    }
    return text + "]";
  }

  // Some take the names that anonymous subgraphs are given.
  std::string subgraph_name() {
    return (pick(2) == 0 ? "s" : "___subgraph_") + std::to_string(1 + pick(3));
  }

  std::string endpoint() {
    switch (pick(8)) {
      case 0: return "{" + name() + " " + name() + "}";
      case 1: return "subgraph " + subgraph_name();
      default: return name();
    }
  }

  std::string statement() {
    switch (pick(6)) {
      case 0: return std::string(pick(2) == 0 ? "node " : "edge ") + list();
      case 1: return name() + " " + list();
      case 2: return "subgraph " + subgraph_name() + " { node " + list() + " " + name() + " -> " +
                     name() + " }";
      default: {
        std::string chain = endpoint();
        const int links = 1 + pick(3);
        for (int i = 0; i < links; ++i) chain += " -> " + endpoint();
        return pick(2) == 0 ? chain : chain + " " + list();
      }
    }
  }

  std::mt19937& random_;
  bool mixed_;
  int names_;
  int longest_;
};

// Both paths over texts of one family, from a fixed seed.
void expect_same_calls(unsigned seed, bool mixed, int names = 6, int longest = 3) {
  std::mt19937 random(seed);
  text_maker maker(random, mixed, names, longest);
  for (int round = 0; round < 300; ++round) {
    const std::string text = maker.graph();
    SCOPED_TRACE(text);
    const std::string trace = kelvo_test::read_trace(text, true);
    ASSERT_EQ(trace.find("error"), std::string::npos) << trace;
    ASSERT_EQ(trace, kelvo_test::result_trace(text, true));
  }
}

TEST(dot_compact_form, replays_the_calls_of_the_parse_result) {
  expect_same_calls(20261221, false);
}

TEST(dot_compact_form, replays_the_calls_for_names_read_in_place_or_rewritten) {
  expect_same_calls(20261222, true);
}

// Lists and defaults of more names than are kept in order as they are set.
TEST(dot_compact_form, replays_the_calls_for_many_attribute_names) {
  expect_same_calls(20261223, false, 32, 20);
}

// A value of the text is kept as its place and a size of 24 bits; a longer
// one is kept aside, whole, and must replay as the parse result's does,
// beside short values of the same lists.
TEST(dot_compact_form, replays_values_too_long_for_the_size_field) {
  const std::string long_value = "v" + std::string((std::size_t{1} << 24) + 3, 'x');
  const std::string text = "digraph { node [s=1, t=" + long_value + "] a [u=2]; b -> a [w=" +
                           long_value.substr(0, (std::size_t{1} << 24) - 1) + ", z=3] }";
  const std::string trace = kelvo_test::read_trace(text, true);
  ASSERT_EQ(trace.find("error"), std::string::npos) << trace.substr(0, 200);
  EXPECT_NE(trace.find(long_value), std::string::npos);
  EXPECT_TRUE(trace == kelvo_test::result_trace(text, true));
}

}  // namespace
