/*
 * Checks password hashing in its two stages: a password is reduced to a 32-bit key, and the key or
 * raw bytes are then digested with a salt and repeated for a spin count. Known keys and digests
 * fix the results from outside, while the iteration test rebuilds one round by hand from simpler
 * calls. The remaining tests cover digest sizes and the refusals, which are reported as
 * E_INVALIDARG.
 */
#include "protection/password_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base64.h"

namespace {

using mw::SecretBytes;

std::vector<uint8_t> FromBase64(const std::string& text) {
    std::vector<uint8_t> out;
    mw::Base64Decode(reinterpret_cast<const uint8_t*>(text.data()),
                     static_cast<uint32_t>(text.size()), out);
    return out;
}

std::string ToBase64(const SecretBytes& bytes) {
    std::string out;
    mw::Base64Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), out);
    return out;
}

TEST(LegacyPasswordKeyTest, PublishedKeys) {
    EXPECT_EQ(0x64CEED7Eu, mw::LegacyPasswordKey(u"Example"));
    EXPECT_EQ(0x0005CB00u, mw::LegacyPasswordKey(u"34579"));
    // The empty password has the key 0.
    EXPECT_EQ(0u, mw::LegacyPasswordKey(u""));
}

TEST(LegacyPasswordKeyTest, UsesFifteenCharactersAndOneByteEach) {
    // The longer password shares its first fifteen characters with the shorter one, and the rest
    // must not change the key.
    EXPECT_EQ(mw::LegacyPasswordKey(u"abcdefghijklmno"),
              mw::LegacyPasswordKey(u"abcdefghijklmnopqrst"));
    // Fourteen against fifteen characters shows that the fifteenth still counts.
    EXPECT_NE(mw::LegacyPasswordKey(u"abcdefghijklmn"), mw::LegacyPasswordKey(u"abcdefghijklmno"));
    // A character with a zero low byte contributes its high byte, others their low byte.
    EXPECT_EQ(mw::LegacyPasswordKey(u"\u0001"), mw::LegacyPasswordKey(u"\u0100"));
    // U+0141 has the low byte 0x41, the code of "A", so its high byte is dropped and both keys
    // agree.
    EXPECT_EQ(mw::LegacyPasswordKey(u"A"), mw::LegacyPasswordKey(u"\u0141"));
    EXPECT_NE(mw::LegacyPasswordKey(u"A"), mw::LegacyPasswordKey(u"B"));
}

TEST(PasswordHashTest, PublishedVectorOfTheKeyText) {
    // The vector of the protected corpus document: password "Example".
    const auto salt = FromBase64("2Z+i7o/0EZyUNakVeWzU/w==");
    SecretBytes out;
    // The digest is made from the key, not from the password text. The salt decodes to 16 bytes,
    // and the expected 28 characters are the Base64 form of a 20-byte SHA-1 digest.
    ASSERT_EQ(S_OK, mw::HashLegacyKey(mw::kHashSha1, mw::LegacyPasswordKey(u"Example"), salt.data(),
                                      static_cast<uint32_t>(salt.size()), 100000, out));
    EXPECT_EQ("MUHbcmpC9AnlLsd9v3lW0j30y6E=", ToBase64(out));
}

TEST(PasswordHashTest, PublishedVectorWithSpinCount10000) {
    const auto salt = FromBase64("uq81pJRRGFIY5U+E9gt8tA==");
    SecretBytes out;
    ASSERT_EQ(S_OK, mw::HashLegacyKey(mw::kHashSha1, mw::LegacyPasswordKey(u"test"), salt.data(),
                                      static_cast<uint32_t>(salt.size()), 10000, out));
    EXPECT_EQ("QiDOcpia1YzSVJPiKPwWebl9p/0=", ToBase64(out));
}

TEST(PasswordHashTest, IterationMatchesTheDefinition) {
    // spin 0 is the plain digest of salt + data; spin 1 adds one round with i = 0.
    const uint8_t salt[] = {'s', 'a'};
    const uint8_t data[] = {'l', 't'};
    SecretBytes h0, h1;
    // Salt "sa" and data "lt" must hash like the single buffer "salt", which shows that the salt
    // goes in first with nothing between the two.
    ASSERT_EQ(S_OK, mw::HashWithAlgorithm(mw::kHashSha256, salt, 2, data, 2, 0, h0));
    SecretBytes expect0;
    const uint8_t whole[] = {'s', 'a', 'l', 't'};
    ASSERT_EQ(S_OK, mw::HashWithAlgorithm(mw::kHashSha256, nullptr, 0, whole, 4, 0, expect0));
    EXPECT_EQ(expect0, h0);
    ASSERT_EQ(32u, h0.size());
    ASSERT_EQ(S_OK, mw::HashWithAlgorithm(mw::kHashSha256, salt, 2, data, 2, 1, h1));
    std::vector<uint8_t> round(h0.data(), h0.data() + h0.size());
    // The round's input is the 32-byte digest followed by a four-byte counter, 36 bytes in all.
    // With i = 0 the counter bytes are all zero, so this check does not depend on their order.
    round.insert(round.end(), {0, 0, 0, 0});
    SecretBytes expect1;
    ASSERT_EQ(S_OK, mw::HashWithAlgorithm(mw::kHashSha256, nullptr, 0, round.data(),
                                          static_cast<uint32_t>(round.size()), 0, expect1));
    EXPECT_EQ(expect1, h1);
}

TEST(PasswordHashTest, DigestSizesOfEveryComputableAlgorithm) {
    const struct {
        mw::HashAlgorithmId id;
        size_t size;
    } cases[] = {{mw::kHashMd2, 16},   {mw::kHashMd4, 16},    {mw::kHashMd5, 16},
                 {mw::kHashSha1, 20},  {mw::kHashSha256, 32}, {mw::kHashSha384, 48},
                 {mw::kHashSha512, 64}};
    const uint8_t data[] = {1, 2, 3};
    for (const auto& c : cases) {
        SecretBytes out;
        // Three rounds are run, so the size checked is that of a repeated digest and not just of
        // the first one.
        EXPECT_EQ(S_OK, mw::HashWithAlgorithm(c.id, nullptr, 0, data, 3, 3, out));
        EXPECT_EQ(c.size, out.size());
    }
}

TEST(PasswordHashTest, RefusesWhatCannotBeComputed) {
    const uint8_t data[] = {1, 2, 3};
    // The bare 12 is an id given without a named constant, and it must be refused like the named
    // ones.
    for (mw::HashAlgorithmId id : {mw::kHashHmac, mw::kHashMac, mw::kHashRipemd128,
                                   mw::kHashRipemd160, mw::kHashWhirlpool, mw::kHashNone, 12}) {
        // The buffer starts with three bytes, so finding it empty afterwards proves that a refusal
        // clears old content.
        SecretBytes out(data, 3);
        EXPECT_EQ(E_INVALIDARG, mw::HashWithAlgorithm(id, nullptr, 0, data, 3, 1, out)) << id;
        EXPECT_TRUE(out.empty());
    }
    SecretBytes out;
    // SHA-512 and a spin count of 1 are both acceptable elsewhere, so the refusal here comes from
    // the zero key or the absent salt.
    EXPECT_EQ(E_INVALIDARG, mw::HashLegacyKey(mw::kHashSha512, 0, nullptr, 0, 1, out));
}

TEST(PasswordHashTest, RefusesSpinCountsAboveTheFormatsMaximum) {
    const uint8_t data[] = {1};
    SecretBytes out;
    // One above the maximum is the smallest count that must be refused.
    EXPECT_EQ(E_INVALIDARG, mw::HashWithAlgorithm(mw::kHashSha512, nullptr, 0, data, 1,
                                                  mw::kMaxSpinCount + 1, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(E_INVALIDARG,
              mw::HashWithAlgorithm(mw::kHashSha1, nullptr, 0, data, 1, 0x7FFFFFFF, out));
    // 0xFFFFFFFF would read as -1 in a signed comparison and pass below the upper limit, so the
    // limit has to hold for the unsigned value.
    EXPECT_EQ(E_INVALIDARG, mw::HashLegacyKey(mw::kHashSha1, 1, nullptr, 0, 0xFFFFFFFF, out));
}

}  // namespace
