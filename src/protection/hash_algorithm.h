// The hash algorithm names of the protection record and their properties.
#pragma once

#include <cstdint>
#include <string_view>

namespace mw {

// Index of an algorithm name in the sorted table below; -1 when not a name.
using HashAlgorithmId = int32_t;

constexpr HashAlgorithmId kHashNone = -1;
constexpr HashAlgorithmId kHashHmac = 0;
constexpr HashAlgorithmId kHashMac = 1;
constexpr HashAlgorithmId kHashMd2 = 2;
constexpr HashAlgorithmId kHashMd4 = 3;
constexpr HashAlgorithmId kHashMd5 = 4;
constexpr HashAlgorithmId kHashRipemd128 = 5;
constexpr HashAlgorithmId kHashRipemd160 = 6;
constexpr HashAlgorithmId kHashSha1 = 7;
constexpr HashAlgorithmId kHashSha256 = 8;
constexpr HashAlgorithmId kHashSha384 = 9;
constexpr HashAlgorithmId kHashSha512 = 10;
constexpr HashAlgorithmId kHashWhirlpool = 11;
constexpr int32_t kHashAlgorithmCount = 12;

// Indices of the cryptProviderType names "custom", "rsaAES", "rsaFull".
constexpr int32_t kProviderTypeUnset = -1;
constexpr int32_t kProviderTypeCustom = 0;
constexpr int32_t kProviderTypeRsaAes = 1;
constexpr int32_t kProviderTypeRsaFull = 2;

struct HashAlgorithmInfo {
    std::u16string_view name;
    uint32_t digestSize;        // 0: cannot be computed
    int32_t cryptProviderType;  // index of the provider type name, -1 for none
    int32_t sid;                // cryptAlgorithmSid, 0 for none
};

// Properties of `id`; null when id is not a valid HashAlgorithmId.
const HashAlgorithmInfo* GetHashAlgorithmInfo(HashAlgorithmId id);

// The id of an algorithm name (exact, case-sensitive); -1 when absent.
HashAlgorithmId FindHashAlgorithm(std::u16string_view name);

// The algorithm of a legacy cryptAlgorithmSid: 1 MD2, 2 MD4, 3 MD5, 4 SHA-1,
// 5 MAC, 6 RIPEMD-128, 7 RIPEMD-160, 9 HMAC, 12..14 SHA-256/384/512; else -1.
HashAlgorithmId HashAlgorithmFromSid(int32_t sid);

// True for the SIDs a record may hold: 1 to 7, 9 and 12 to 14.
bool IsKnownAlgorithmSid(int32_t sid);

}  // namespace mw
