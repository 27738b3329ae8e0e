// kelvo: an optional value, the result of ptree::get_optional.
#ifndef KELVO_OPTIONAL_HPP
#define KELVO_OPTIONAL_HPP

#include <optional>

namespace kelvo {

/// Either nothing or one value of type T.
template <class T>
using optional = std::optional<T>;

}  // namespace kelvo

#endif  // KELVO_OPTIONAL_HPP
