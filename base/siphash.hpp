// SipHash (Aumasson and Bernstein, 2012): a keyed 64-bit hash of a byte
// string. `c` compression rounds per 8-byte word, `d` finalisation rounds.
// The keyed hash tables use SipHash-1-3; SipHash-2-4 is the published
// reference and checks the rounds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrovia::base {

template <int c, int d>
class SipHasher {
  public:
    SipHasher(std::uint64_t k0, std::uint64_t k1) noexcept
        : v0_(k0 ^ 0x736f6d6570736575),
          v1_(k1 ^ 0x646f72616e646f6d),
          v2_(k0 ^ 0x6c7967656e657261),
          v3_(k1 ^ 0x7465646279746573) {}

    // Appends bytes; a sequence of writes hashes like one write of all of them.
    void write(std::span<const std::uint8_t> bytes) noexcept {
        for (const std::uint8_t byte : bytes) {
            tail_ |= std::uint64_t{byte} << (8 * (length_ % 8));
            ++length_;
            if (length_ % 8 == 0) {
                compress(tail_);
                tail_ = 0;
            }
        }
    }
    void write(std::string_view text) noexcept {
        write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    // The eight bytes of `n`, least significant first.
    void write_u64(std::uint64_t n) noexcept {
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<std::uint8_t>(n >> (8 * i));
        }
        write(bytes);
    }

    // The hash of everything written so far; the hasher stays usable.
    std::uint64_t finish() const noexcept {
        SipHasher last = *this;
        last.compress(last.tail_ | (std::uint64_t{last.length_ & 0xff} << 56));
        last.v2_ ^= 0xff;
        for (int i = 0; i < d; ++i) {
            last.round();
        }
        return last.v0_ ^ last.v1_ ^ last.v2_ ^ last.v3_;
    }

  private:
    void round() noexcept {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = std::rotl(v2_, 32);
    }
    void compress(std::uint64_t word) noexcept {
        v3_ ^= word;
        for (int i = 0; i < c; ++i) {
            round();
        }
        v0_ ^= word;
    }

    std::uint64_t v0_;
    std::uint64_t v1_;
    std::uint64_t v2_;
    std::uint64_t v3_;
    std::uint64_t tail_ = 0;  // the bytes of the word being filled
    std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

template <int c, int d>
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1,
                      std::span<const std::uint8_t> bytes) noexcept {
    SipHasher<c, d> hasher(k0, k1);
    hasher.write(bytes);
    return hasher.finish();
}

}  // namespace kestrovia::base
