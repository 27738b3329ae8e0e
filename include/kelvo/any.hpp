// kelvo: the type-erased value holder. The GraphML builder interface hands
// vertex and edge handles around in it, and ptree_bad_path keeps its path in one.
#ifndef KELVO_ANY_HPP
#define KELVO_ANY_HPP

#include <any>

namespace kelvo {

/// A copyable holder of one value of any copyable type, or of nothing.
using any = std::any;
/// Access to the value held by a kelvo::any; throws std::bad_any_cast on a type mismatch.
using std::any_cast;

}  // namespace kelvo

#endif  // KELVO_ANY_HPP
