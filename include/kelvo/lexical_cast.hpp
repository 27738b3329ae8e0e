// kelvo: conversions to text shared by the readers, and the exception a failed
// conversion raises.
//
// integer_to_text is how the DOT reader numbers anonymous subgraphs: decimal
// digits, grouped as the global locale asks unless that locale is the classic
// one. stream_to_text prints a value through a string stream, the way a DOT
// token is printed into a syntax-error message.
#ifndef KELVO_LEXICAL_CAST_HPP
#define KELVO_LEXICAL_CAST_HPP

#include <locale>
#include <sstream>
#include <string>
#include <typeinfo>

#include "kelvo/config.hpp"
#include "kelvo/exception/exception.hpp"

namespace kelvo {

/// A value that could not be converted, e.g.
/// `bad lexical cast: source type value could not be interpreted as target`.
class KELVO_VISIBLE bad_lexical_cast : public std::bad_cast {
 public:
  bad_lexical_cast() noexcept : source_(&typeid(void)), target_(&typeid(void)) {}
  bad_lexical_cast(const std::type_info& source, const std::type_info& target) noexcept
      : source_(&source), target_(&target) {}
  ~bad_lexical_cast() noexcept override = default;

  const char* what() const noexcept override {
    return "bad lexical cast: source type value could not be interpreted as target";
  }
  const std::type_info& source_type() const noexcept { return *source_; }
  const std::type_info& target_type() const noexcept { return *target_; }

 private:
  const std::type_info* source_;
  const std::type_info* target_;
};

namespace detail {

/// The decimal text of value, "-" first when negative. Under a global locale
/// other than the classic one whose grouping is non-empty and starts with a
/// positive entry, digits are grouped from the right with the locale's
/// thousands separator: the first group has the first entry's size, each
/// later group the next entry's, an entry of zero or less ends the grouping,
/// and the last entry repeats.
inline std::string integer_to_text(long long value) {
  // The magnitude as unsigned, so the most negative value has one too.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                : static_cast<unsigned long long>(value);
  std::string digits;  // least significant first
  do {
    digits.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);

  std::string grouping;
  char separator = ',';
  const std::locale global;
  if (!(global == std::locale::classic())) {
    const auto& punct = std::use_facet<std::numpunct<char>>(global);
    grouping = punct.grouping();
    separator = punct.thousands_sep();
  }

  std::string reversed;  // built least significant first, then turned round
  reversed.reserve(digits.size() * 2 + 1);
  if (grouping.empty() || grouping[0] <= 0) {
    reversed = digits;
  } else {
    std::size_t entry = 0;
    std::size_t in_group = 0;
    bool grouping_on = true;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (grouping_on && in_group == static_cast<std::size_t>(grouping[entry])) {
        reversed.push_back(separator);
        in_group = 0;
        if (entry + 1 < grouping.size()) {
          ++entry;
          if (grouping[entry] <= 0) grouping_on = false;
        }
      }
      reversed.push_back(digits[i]);
      ++in_group;
    }
  }
  if (value < 0) reversed.push_back('-');
  return std::string(reversed.rbegin(), reversed.rend());
}

/// value written by its stream output operator; bad_lexical_cast when the
/// stream fails. Memory running out while the stream writes is not such a
/// failure: the stream would swallow the std::bad_alloc into its bad bit, so
/// the bit is made to throw, which lets the bad_alloc itself out.
template <class T>
std::string stream_to_text(const T& value) {
  std::ostringstream out;
  out.exceptions(std::ios_base::badbit);
  try {
    out << value;
  } catch (const std::ios_base::failure&) {
    // The bad bit set with no exception under way.
    throw_exception(bad_lexical_cast(typeid(T), typeid(std::string)));
  }
  if (!out) throw_exception(bad_lexical_cast(typeid(T), typeid(std::string)));
  return out.str();
}

}  // namespace detail

}  // namespace kelvo

#endif  // KELVO_LEXICAL_CAST_HPP
