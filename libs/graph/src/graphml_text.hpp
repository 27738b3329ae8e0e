// kelvo: the GraphML reader's texts: a short text kept in place, and the
// equality of texts.
//
// The records of a parsed document and the vertex table both keep the texts
// they will compare or hand on later as a span, which holds a short text
// itself and points at a longer one, so that the common short ids, keys and
// values are read back from memory the reader touches anyway.
//
// This file's external interface is basic_span, span, record_span,
// same_text and prefetch.
#ifndef KELVO_LIBS_GRAPH_GRAPHML_TEXT_HPP
#define KELVO_LIBS_GRAPH_GRAPHML_TEXT_HPP

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint32_t
#include <cstring>  // std::memcpy
#include <string_view>
#include <type_traits>  // std::is_unsigned_v

namespace kelvo {
namespace graphml_detail {

/// Asks the processor to load the line at `p`, where that can be asked.
inline void prefetch(const void* p) noexcept {
#if defined(__GNUC__)
  __builtin_prefetch(p);
  // An empty statement that the compiler must take to read `p`: without it
  // GCC drops a loop that does nothing but prefetch, as having no effect.
  __asm__ volatile("" : : "r"(p));
#else
  (void)p;
#endif
}

/// Byte-wise equality written out, for the short names and ids the reader
/// compares all the time: for them a call to memcmp costs more than the
/// comparison itself.
inline bool same_text(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

/// A text, or nothing. One of up to eight bytes is copied in place, while
/// it is still in cache: read back from where it came from, long after,
/// nearly every short id, key and value would miss the cache. A longer one
/// is pointed at, and must outlive the span. `Size` holds the size: with a
/// 32-bit one a span takes 12 bytes instead of 16, which the records of a
/// document, millions of them, are made of; a text of 2 GiB or more then
/// does not fit, and is referred to through a view kept elsewhere.
template <class Size>
class basic_span {
 public:
  bool present() const noexcept { return size_ != absent; }

  std::string_view text() const noexcept {
    if (size_ & in_place) return {bytes_, static_cast<std::size_t>(size_ & ~in_place)};
    const char* data;
    std::memcpy(&data, bytes_, sizeof data);
    if (size_ == referred) return *reinterpret_cast<const std::string_view*>(data);
    return {data, static_cast<std::size_t>(size_)};
  }

  /// Holds the `size` bytes at `data`; false, and nothing changed, if they
  /// are too many for Size (never for std::size_t). Inline: the parse keeps
  /// a value this way for every attribute and text the walk reads.
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  bool set(const char* data, std::size_t size) noexcept {
    if (size <= sizeof bytes_) {
      copy_short(data, size);
      size_ = static_cast<Size>(size) | in_place;
      return true;
    }
    if (size >= referred) return false;
    std::memcpy(bytes_, &data, sizeof data);
    size_ = static_cast<Size>(size);
    return true;
  }

  /// Holds the text that `whole` views; `whole` must outlive the span.
  void refer(const std::string_view& whole) noexcept {
    const char* data = reinterpret_cast<const char*>(&whole);
    std::memcpy(bytes_, &data, sizeof data);
    size_ = referred;
  }

 private:
  // The `size` bytes (at most 8) in two copies of a fixed size that overlap
  // where they must, never reading past the text: a byte loop here cost more
  // than all else in keeping a short value.
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  void copy_short(const char* data, std::size_t size) noexcept {
    if (size >= 4) {
      std::memcpy(bytes_, data, 4);
      std::memcpy(bytes_ + size - 4, data + size - 4, 4);
    } else if (size >= 2) {
      std::memcpy(bytes_, data, 2);
      std::memcpy(bytes_ + size - 2, data + size - 2, 2);
    } else if (size == 1) {
      bytes_[0] = data[0];
    }
  }

  static_assert(std::is_unsigned_v<Size> && sizeof(Size) >= 4, "sizes of 32 bits or more");
  static constexpr Size in_place = ~(Size(-1) >> 1);
  static constexpr Size absent = Size(-1);
  static constexpr Size referred = in_place - 1;  // the largest size not in place

  char bytes_[sizeof(const char*)];
  Size size_ = absent;
};

/// The texts of the vertex table, whose slots have room for 16 bytes.
using span = basic_span<std::size_t>;
/// The texts of a document's records.
using record_span = basic_span<std::uint32_t>;

}  // namespace graphml_detail
}  // namespace kelvo

#endif  // KELVO_LIBS_GRAPH_GRAPHML_TEXT_HPP
