// The DOT tokenizer's seven patterns, as the engine receives them, shared by
// the engine's tests and benchmarks.
#ifndef KELVO_TESTS_REGEX_PATTERNS_HPP
#define KELVO_TESTS_REGEX_PATTERNS_HPP

namespace kelvo {
namespace regex_detail {
namespace test_patterns {

inline constexpr const char* skip =
    R"re(\A(?:(?:\s+)|(?://.*?$)|(?:/\*.*?\*/)|(?:^#.*?$)|(?:[\\][\n]))*)re";
inline constexpr const char* identifier = R"re(\A([[:alpha:]_](?:\w*)))re";
inline constexpr const char* punctuation = R"re(\A([][{};=,:+()@]|[-][>-]))re";
inline constexpr const char* number = R"re(\A([-]?(?:(?:\.\d+)|(?:\d+(?:\.\d*)?))))re";
inline constexpr const char* quoted_string = R"re(\A("(?:[^"\\]|(?:[\\].))*"))re";
inline constexpr const char* html_tag = R"re(\A<(/?)(?:[^!?'"]|(?:'[^']*?')|(?:"[^"]*?"))*?(/?)>)re";
inline constexpr const char* cdata = R"re(\A\Q<![CDATA[\E.*?\Q]]>\E)re";

}  // namespace test_patterns
}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_TESTS_REGEX_PATTERNS_HPP
