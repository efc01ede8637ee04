// Sets of digests (fixed-size hashes of names or identities too long to keep), and the mixer they use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A 64-bit finalizer: every bit of the result depends on every bit of k.
inline std::uint64_t MixBits(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    return k ^ (k >> 33);
}

// Open addressing with linear probing, at least a quarter of the slots kept free: 4/3 to 8/3 of a
// digest's size for each member. Slot(d) spreads the digests over the table (its low bits are used).
// The value-initialized digest marks an empty slot, so it is never a member: callers change it first.
template <class Digest, std::uint64_t (*Slot)(const Digest&)>
class DigestSet {
  public:
    // False when the digest is a member already.
    bool Insert(const Digest& d) {
        if (4 * (count_ + 1) > 3 * slots_.size()) Grow();
        if (!Place(slots_, d)) return false;
        ++count_;
        return true;
    }

  private:
    static bool Place(std::vector<Digest>& table, const Digest& d) {
        const std::size_t mask = table.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(Slot(d)) & mask;; at = (at + 1) & mask) {
            if (table[at] == d) return false;
            if (table[at] == Digest{}) {
                table[at] = d;
                return true;
            }
        }
    }
    void Grow() {
        std::vector<Digest> larger(slots_.empty() ? 1024 : 2 * slots_.size());
        for (const Digest& d : slots_)
            if (!(d == Digest{})) Place(larger, d);
        slots_ = std::move(larger);
    }

    std::vector<Digest> slots_;
    std::size_t count_ = 0;
};
