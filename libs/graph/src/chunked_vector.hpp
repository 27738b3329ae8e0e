// kelvo: a sequence stored in fixed chunks, for the DOT reader's tables.
//
// This file's external interface is chunked_vector: appending never moves
// or copies what is already stored, and the storage never holds more than
// one chunk beyond its entries. The reader's tables grow with the text, so
// a vector's doubling would copy them and, for a moment, hold them twice.
#ifndef KELVO_GRAPH_CHUNKED_VECTOR_HPP
#define KELVO_GRAPH_CHUNKED_VECTOR_HPP

#include <cstddef>
#include <memory>
#include <vector>

namespace kelvo {
namespace read_graphviz_detail {

/// Chunks of 2^chunk_bits entries; finding entry i is a shift and a mask.
template <class T, unsigned chunk_bits = 12>
class chunked_vector {
 public:
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return chunks_[i >> chunk_bits][i & mask]; }
  const T& operator[](std::size_t i) const { return chunks_[i >> chunk_bits][i & mask]; }
  /// A new entry at the end, value-initialised, to be filled in place.
  T& emplace_back() {
    // A chunk's entries are initialised one by one as they are taken: a
    // table that fills only part of its last chunk, as every small one
    // does, never touches the rest.
    if ((size_ & mask) == 0) chunks_.push_back(std::unique_ptr<T[]>(new T[mask + 1]));
    T& entry = chunks_.back()[size_++ & mask];
    entry = T();
    return entry;
  }
  /// A copy of `value` at the end, written once rather than initialised
  /// first.
  void push_back(const T& value) {
    if ((size_ & mask) == 0) chunks_.push_back(std::unique_ptr<T[]>(new T[mask + 1]));
    chunks_.back()[size_++ & mask] = value;
  }

 private:
  static constexpr std::size_t mask = (std::size_t{1} << chunk_bits) - 1;
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_CHUNKED_VECTOR_HPP
