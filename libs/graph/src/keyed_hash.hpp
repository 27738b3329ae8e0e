// kelvo: the keyed hash of the readers' name and id tables.
//
// Node names and vertex ids come from the text being read, and the tables
// that number them are open-addressed: with a hash anyone can compute, a
// crafted text could send every name to one run of slots and make each
// lookup walk all of them. So the hash is SipHash-1-3 under a key of each
// table's own, and a text cannot know which of its names collide.
//
// The keys come from one secret per process, drawn from the system's random
// source the first time a table is made: a draw costs more than reading a
// short text does. Each table's key is the secret's hash of where and when
// the table was made, so tables differ from one another, and knowing one
// table's key tells nothing of the secret or of another's.
//
// This file's external interface is keyed_hash.
#ifndef KELVO_LIBS_GRAPH_KEYED_HASH_HPP
#define KELVO_LIBS_GRAPH_KEYED_HASH_HPP

#include <chrono>
#include <cstddef>  // std::size_t
#include <cstdint>
#include <cstring>  // std::memcpy
#include <random>
#include <string_view>

// Forced inline: left to itself the compiler keeps the rounds a call, on
// the path every lookup takes.
#if defined(__GNUC__)
#define KELVO_HASH_INLINE __attribute__((always_inline)) inline
#else
#define KELVO_HASH_INLINE inline
#endif

namespace kelvo {
namespace hash_detail {

class keyed_hash {
 public:
  keyed_hash() {
    const keyed_hash& secret = process_secret();
    const auto where = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
    const auto when =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    k0_ = secret.of_words(where, when, 0);
    k1_ = secret.of_words(where, when, 1);
  }

  /// The hash of `text`.
  KELVO_HASH_INLINE std::uint64_t operator()(std::string_view text) const noexcept {
    state s = start();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const std::size_t whole = size - size % 8;
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(little_endian(bytes + i, 8));
    s.absorb((std::uint64_t(size) << 56) | little_endian(bytes + whole, size - whole));
    return s.finish();
  }

  /// The hash of the eight bytes of `word`, lowest first: for a table whose
  /// keys are numbers, so that it can hash a key again without its text.
  KELVO_HASH_INLINE std::uint64_t of_word(std::uint64_t word) const noexcept {
    state s = start();
    s.absorb(word);
    s.absorb(std::uint64_t(8) << 56);
    return s.finish();
  }

 private:
  struct drawn {};
  // A key from the system's random source. Without one, the address of the
  // secret and the time still vary between runs.
  explicit keyed_hash(drawn) {
    std::uint64_t seed[2] = {0x243f6a8885a308d3u, 0x13198a2e03707344u};
    try {
      std::random_device device;
      for (std::uint64_t& word : seed) word ^= (std::uint64_t(device()) << 32) ^ device();
    } catch (...) {
      seed[0] ^= reinterpret_cast<std::uintptr_t>(this);
      seed[1] ^= static_cast<std::uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count());
    }
    k0_ = seed[0];
    k1_ = seed[1];
  }
  // Made on first use, which the language makes safe across threads, and
  // never changed after.
  static const keyed_hash& process_secret() {
    static const keyed_hash secret{drawn{}};
    return secret;
  }
  std::uint64_t of_words(std::uint64_t a, std::uint64_t b, std::uint64_t c) const noexcept {
    state s = start();
    s.absorb(a);
    s.absorb(b);
    s.absorb(c);
    s.absorb(std::uint64_t(24) << 56);
    return s.finish();
  }

  struct state {
    std::uint64_t v0, v1, v2, v3;

    KELVO_HASH_INLINE void round() noexcept {
      v0 += v1, v1 = rotate(v1, 13), v1 ^= v0, v0 = rotate(v0, 32);
      v2 += v3, v3 = rotate(v3, 16), v3 ^= v2;
      v0 += v3, v3 = rotate(v3, 21), v3 ^= v0;
      v2 += v1, v1 = rotate(v1, 17), v1 ^= v2, v2 = rotate(v2, 32);
    }
    KELVO_HASH_INLINE void absorb(std::uint64_t word) noexcept {
      v3 ^= word;
      round();
      v0 ^= word;
    }
    KELVO_HASH_INLINE std::uint64_t finish() noexcept {
      v2 ^= 0xff;
      round();
      round();
      round();
      return v0 ^ v1 ^ v2 ^ v3;
    }
  };

  state start() const noexcept {
    return state{k0_ ^ 0x736f6d6570736575u, k1_ ^ 0x646f72616e646f6du,
                 k0_ ^ 0x6c7967656e657261u, k1_ ^ 0x7465646279746573u};
  }
  static std::uint64_t rotate(std::uint64_t x, int bits) noexcept {
    return (x << bits) | (x >> (64 - bits));
  }
  // The `count` bytes at `bytes` (at most 8) as a little-endian number, in
  // at most four loads rather than one per byte: nearly every name is
  // short, and this is most of what hashing it costs.
  static std::uint64_t little_endian(const unsigned char* bytes, std::size_t count) noexcept {
    std::uint64_t word = 0;
    unsigned shift = 0;
    if (count & 8) return load<std::uint64_t>(bytes);
    if (count & 4) {
      word = load<std::uint32_t>(bytes);
      bytes += 4;
      shift = 32;
    }
    if (count & 2) {
      word |= std::uint64_t(load<std::uint16_t>(bytes)) << shift;
      bytes += 2;
      shift += 16;
    }
    if (count & 1) word |= std::uint64_t(*bytes) << shift;
    return word;
  }
  template <class Word>
  static Word load(const unsigned char* bytes) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    Word word = 0;
    for (std::size_t i = 0; i < sizeof(Word); ++i) word |= Word(Word(bytes[i]) << (8 * i));
#else
    Word word;
    std::memcpy(&word, bytes, sizeof word);
#endif
    return word;
  }

  std::uint64_t k0_;
  std::uint64_t k1_;
};

}  // namespace hash_detail
}  // namespace kelvo

#undef KELVO_HASH_INLINE

#endif  // KELVO_LIBS_GRAPH_KEYED_HASH_HPP
