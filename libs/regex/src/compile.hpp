// kelvo: turning a syntax tree into a program for the matcher.
//
// This file's external interface is just `compile`. It works out, for every
// node, which bytes can start it and which can start whatever follows it, and
// uses that to make choices that the next byte decides save no state, to turn
// loops over one byte class into single instructions, and to drop saved states
// where the rest of the pattern cannot fail (program.hpp describes them).
#ifndef KELVO_REGEX_COMPILE_HPP
#define KELVO_REGEX_COMPILE_HPP

#include "parse.hpp"
#include "program.hpp"

namespace kelvo {
namespace regex_detail {

/// The program for `tree`; throws regex_error when the pattern has more loops
/// over sub-patterns that can match the empty string than the matcher has
/// registers for.
program compile(const syntax_tree& tree);

}  // namespace regex_detail
}  // namespace kelvo

#endif  // KELVO_REGEX_COMPILE_HPP
