/*
 * Checks the platform layer's hash calls against known digests and expected error codes, and its
 * random bytes for variety. Digest drives one whole pass: acquire a context, create a hash in it,
 * feed the text, read size and value, then destroy the hash before releasing the context.
 * KnownDigests runs that pass for each provider and algorithm pair in its table. The remaining
 * hash tests make the calls themselves, to reach refusals, size queries and the state after a
 * value was read. A refused call leaves its reason in GetLastError, which is read right after it.
 */
#include "platform/crypto_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/random.h"
#include "platform/last_error.h"

namespace {

using namespace mw::platform;

// Writes two lower-case digits per byte, high half first, so 0x0a gives "0a" and n bytes give 2n
// characters.
std::string Hex(const uint8_t* p, uint32_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
        s += kHex[p[i] >> 4];
        s += kHex[p[i] & 15];
    }
    return s;
}

// Digest of `text` through the CryptoAPI-like calls, fed in two pieces.
std::string Digest(uint32_t provType, ALG_ID alg, const std::string& text) {
    // The checks here are EXPECT, because the ASSERT macros return without a value and so cannot
    // stand in a function that returns a string.
    HCRYPTPROV prov = 0;
    EXPECT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, provType, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH hash = 0;
    EXPECT_TRUE(CryptCreateHash(prov, alg, 0, 0, &hash));
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    // For "abc" the half is 3 / 2 = 1, so the calls get "a" and then "bc"; the digest must not
    // depend on where the text is cut.
    const uint32_t half = static_cast<uint32_t>(text.size() / 2);
    EXPECT_TRUE(CryptHashData(hash, p, half, 0));
    EXPECT_TRUE(CryptHashData(hash, p + half, static_cast<uint32_t>(text.size()) - half, 0));
    uint32_t size = 0, len = sizeof size;
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<uint8_t*>(&size), &len, 0));
    uint8_t digest[64] = {};
    // The length goes in as the room in the buffer, 64 bytes, which just fits SHA-512, and comes
    // back as the digest's own length, which must agree with HP_HASHSIZE.
    uint32_t n = sizeof digest;
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &n, 0));
    EXPECT_EQ(size, n);
    EXPECT_TRUE(CryptDestroyHash(hash));
    EXPECT_TRUE(CryptReleaseContext(prov, 0));
    return Hex(digest, n);
}

TEST(CryptoHashTest, KnownDigests) {
    const struct {
        uint32_t prov;
        ALG_ID alg;
        const char* hex;
    } cases[] = {
        {PROV_RSA_FULL, CALG_MD2, "da853b0d3f88d99b30283a69e6ded6bb"},
        {PROV_RSA_FULL, CALG_MD4, "a448017aaf21d8525fc10ae87aa6729d"},
        {PROV_RSA_FULL, CALG_MD5, "900150983cd24fb0d6963f7d28e17f72"},
        {PROV_RSA_FULL, CALG_SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {PROV_RSA_AES, CALG_SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {PROV_RSA_AES, CALG_SHA_256,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {PROV_RSA_AES, CALG_SHA_384,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
         "34c825a7"},
        {PROV_RSA_AES, CALG_SHA_512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
         "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    // Comparing with a std::string compares the characters, not the pointer. The algorithm number
    // is printed to tell which row failed.
    for (const auto& c : cases) EXPECT_EQ(c.hex, Digest(c.prov, c.alg, "abc")) << c.alg;
}

TEST(CryptoHashTest, RsaFullContextHasNoSha2) {
    HCRYPTPROV prov = 0;
    ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    // Starts at a value other than 0, so that the check below proves the failed call cleared it.
    HCRYPTHASH hash = 1;
    EXPECT_FALSE(CryptCreateHash(prov, CALG_SHA_512, 0, 0, &hash));
    EXPECT_EQ(NTE_BAD_ALGID, GetLastError());
    EXPECT_EQ(0u, hash);
    EXPECT_FALSE(CryptCreateHash(prov, 0x8005, 0, 0, &hash));  // MAC needs a key
    EXPECT_EQ(NTE_BAD_ALGID, GetLastError());
    EXPECT_TRUE(CryptReleaseContext(prov, 0));
}

TEST(CryptoHashTest, RefusesBadArguments) {
    HCRYPTPROV prov = 0;
    // No provider has type 99. The calls after it are refused for a named key container, for
    // missing CRYPT_VERIFYCONTEXT and for a null place to put the context.
    EXPECT_FALSE(CryptAcquireContextW(&prov, nullptr, nullptr, 99, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(NTE_BAD_PROV_TYPE, GetLastError());
    EXPECT_FALSE(
        CryptAcquireContextW(&prov, u"container", nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_FALSE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, 0));
    EXPECT_FALSE(
        CryptAcquireContextW(nullptr, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH hash = 0;
    EXPECT_FALSE(CryptCreateHash(0, CALG_SHA1, 0, 0, &hash));
    EXPECT_FALSE(CryptHashData(0, nullptr, 0, 0));
    EXPECT_FALSE(CryptDestroyHash(0));
    EXPECT_FALSE(CryptReleaseContext(0, 0));
}

TEST(CryptoHashTest, ValueReadFinishesTheHashAndSmallBuffersGetTheSize) {
    HCRYPTPROV prov = 0;
    ASSERT_TRUE(CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(prov, CALG_SHA_256, 0, 0, &hash));
    uint32_t n = 0;
    // A null buffer asks for the length alone: 32 bytes for SHA-256.
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &n, 0));
    EXPECT_EQ(32u, n);
    uint8_t small[8];
    n = sizeof small;
    // Eight bytes are too few for 32, so the call fails but still reports the length needed. The
    // hash stays readable, as the full read below shows.
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, small, &n, 0));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(32u, n);
    uint8_t digest[32], again[32];
    n = 32;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &n, 0));
    // This is the SHA-256 of no input, since nothing has been fed to the hash.
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", Hex(digest, 32));
    // Reading the value closed the hash to further data, yet the value can be read again and stays
    // the same.
    EXPECT_FALSE(CryptHashData(hash, digest, 1, 0));
    EXPECT_EQ(NTE_BAD_HASH_STATE, GetLastError());
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, again, &n, 0));
    EXPECT_EQ(0, std::memcmp(digest, again, 32));
    EXPECT_FALSE(CryptGetHashParam(hash, 99, digest, &n, 0));
    EXPECT_TRUE(CryptDestroyHash(hash));
    EXPECT_TRUE(CryptReleaseContext(prov, 0));
}

TEST(CryptoHashTest, RandomBytesDiffer) {
    uint8_t a[32] = {}, b[32] = {};
    EXPECT_EQ(S_OK, mw::GenerateRandomBytes(a, sizeof a));
    EXPECT_EQ(S_OK, mw::GenerateRandomBytes(b, sizeof b));
    // Both arrays start as zeros, so a generator that wrote nothing would fail here. Two true
    // random results of 32 bytes are equal with a chance of 1 in 2^256.
    EXPECT_NE(0, std::memcmp(a, b, sizeof a));
    EXPECT_EQ(S_OK, mw::GenerateRandomBytes(nullptr, 0));
    SetLastError(0);
    // Null is accepted with length 0 but refused once bytes are asked for.
    EXPECT_EQ(E_INVALIDARG, mw::GenerateRandomBytes(nullptr, 4));
}

}  // namespace
