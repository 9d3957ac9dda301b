/*
 * Looks up hash algorithms by id, by name or by SID in two constant tables, with kHashNone or null
 * as the answer for anything not in them.
 */
#include "protection/hash_algorithm.h"

namespace mw {

namespace {

// Indexed by HashAlgorithmId, so the rows must stay in the order of the ids. The last number
// matches the row's place in kBySid (SHA-1: 4); WHIRLPOOL has 0 and no SID leads to it.
constexpr HashAlgorithmInfo kAlgorithms[kHashAlgorithmCount] = {
    {u"HMAC", 0, kProviderTypeUnset, 9},        {u"MAC", 0, kProviderTypeUnset, 5},
    {u"MD2", 16, kProviderTypeRsaFull, 1},      {u"MD4", 16, kProviderTypeRsaFull, 2},
    {u"MD5", 16, kProviderTypeRsaFull, 3},      {u"RIPEMD-128", 16, kProviderTypeUnset, 6},
    {u"RIPEMD-160", 20, kProviderTypeUnset, 7}, {u"SHA-1", 20, kProviderTypeRsaFull, 4},
    {u"SHA-256", 32, kProviderTypeRsaAes, 12},  {u"SHA-384", 48, kProviderTypeRsaAes, 13},
    {u"SHA-512", 64, kProviderTypeRsaAes, 14},  {u"WHIRLPOOL", 64, kProviderTypeUnset, 0},
};

// Algorithm by SID 0..14.
constexpr HashAlgorithmId kBySid[15] = {
    kHashNone, kHashMd2,       kHashMd4,       kHashMd5,    kHashSha1,
    kHashMac,  kHashRipemd128, kHashRipemd160, kHashNone,   kHashHmac,
    kHashNone, kHashNone,      kHashSha256,    kHashSha384, kHashSha512,
};

}  // namespace

const HashAlgorithmInfo* GetHashAlgorithmInfo(HashAlgorithmId id) {
    if (id < 0 || id >= kHashAlgorithmCount) return nullptr;
    return &kAlgorithms[id];
}

// The match is exact, case and hyphen included: u"SHA-1" is found, u"sha-1" and u"SHA1" give
// kHashNone.
HashAlgorithmId FindHashAlgorithm(std::u16string_view name) {
    for (HashAlgorithmId id = 0; id < kHashAlgorithmCount; ++id) {
        if (kAlgorithms[id].name == name) return id;
    }
    return kHashNone;
}

HashAlgorithmId HashAlgorithmFromSid(int32_t sid) {
    if (sid < 1 || sid > 14) return kHashNone;
    return kBySid[sid];
}

// False also for the gaps inside the range: 8, 10 and 11.
bool IsKnownAlgorithmSid(int32_t sid) {
    return HashAlgorithmFromSid(sid) != kHashNone;
}

}  // namespace mw
