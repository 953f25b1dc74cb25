#pragma once
// 64-bit FNV-1a, the hash of every cache key and change check in the tool.
#include <cstddef>
#include <cstdint>

namespace orvane {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Feeds n bytes into a running FNV-1a hash and returns the new value.
inline std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}

}  // namespace orvane
