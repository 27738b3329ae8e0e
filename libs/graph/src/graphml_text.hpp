// kelvo: the GraphML reader's texts: a short text kept in place, and the
// equality of texts.
//
// The records of a parsed document and the vertex table both keep the texts
// they will compare or hand on later as a span, which holds a short text
// itself and points at a longer one, so that the common short ids, keys and
// values are read back from memory the reader touches anyway.
//
// This file's external interface is span and same_text.
#ifndef KELVO_LIBS_GRAPH_GRAPHML_TEXT_HPP
#define KELVO_LIBS_GRAPH_GRAPHML_TEXT_HPP

#include <cstddef>  // std::size_t
#include <cstring>  // std::memcpy
#include <string_view>

namespace kelvo {
namespace graphml_detail {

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
/// is pointed at, and must outlive the span.
class span {
 public:
  bool present() const noexcept { return size_ != absent; }

  std::string_view text() const noexcept {
    if (size_ & in_place) return {bytes_, size_ & ~in_place};
    const char* data;
    std::memcpy(&data, bytes_, sizeof data);
    return {data, size_};
  }

  void set(const char* data, std::size_t size) noexcept {
    if (size <= sizeof bytes_) {
      copy_short(data, size);
      size_ = size | in_place;
    } else {
      std::memcpy(bytes_, &data, sizeof data);
      size_ = size;
    }
  }

 private:
  // The `size` bytes (at most 8) in two copies of a fixed size that overlap
  // where they must, never reading past the text: a byte loop here cost more
  // than all else in keeping a short value.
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

  static constexpr std::size_t in_place = ~(std::size_t(-1) >> 1);
  static constexpr std::size_t absent = std::size_t(-1);

  alignas(const char*) char bytes_[sizeof(const char*)];
  std::size_t size_ = absent;
};

}  // namespace graphml_detail
}  // namespace kelvo

#endif  // KELVO_LIBS_GRAPH_GRAPHML_TEXT_HPP
