/*
 * Checks the record that holds document protection settings: its reset values, its setters, the
 * derivation of missing algorithm attributes, and password setting and checking. Tests feed text
 * or numbers through the setters, in several cases call CompleteAlgorithm to fill in what can be
 * derived, and then read the getters. Hash and salt are held both as Base64 text and as bytes, and
 * the two forms must agree. Where both are used, CompleteAlgorithm runs before CheckPassword.
 */
#include "protection/protection_record.h"

#include <gtest/gtest.h>

#include <string>

#include "common/base64.h"
#include "protection/password_hash.h"

namespace {

using mw::ProtectionRecord;

TEST(ProtectionRecordTest, ResetValues) {
    ProtectionRecord r;
    EXPECT_EQ(mw::kEditNone, r.EditMode());
    // Enforcement is on in a fresh record, while formatting is off.
    EXPECT_TRUE(r.Enforcement());
    EXPECT_FALSE(r.Formatting());
    // The provider type uses -1 for "unset", whereas class and type start at the usable value 1.
    EXPECT_EQ(-1, r.CryptProviderType());
    EXPECT_EQ(1, r.CryptAlgorithmClass());
    EXPECT_EQ(1, r.CryptAlgorithmType());
    EXPECT_EQ(0, r.CryptAlgorithmSid());
    EXPECT_EQ(mw::kExtValueUnset, r.AlgIdExtValue());
    EXPECT_EQ(mw::kExtValueUnset, r.CryptProviderTypeExtValue());
    EXPECT_EQ(0u, r.LegacyKey());
    EXPECT_TRUE(r.LegacyKeyValid());
    EXPECT_EQ(mw::kHashNone, r.HashAlgorithm());
    EXPECT_EQ(0u, r.HashLength());
    EXPECT_EQ(0u, r.SaltLength());
}

TEST(ProtectionRecordTest, LegacyAttributesCompleteToSha1) {
    ProtectionRecord r;
    r.SetAlgorithmSid(4);
    r.SetCryptAlgorithmClass(u"hash");
    r.SetCryptAlgorithmType(u"typeAny");
    // The sid 4 alone leads to the name, the provider type and the combined id 0x8004, which is
    // 0x8000 for the hash class plus the sid.
    r.CompleteAlgorithm(true);
    EXPECT_EQ(u"SHA-1", r.AlgorithmName());
    EXPECT_EQ(mw::kHashSha1, r.HashAlgorithm());
    EXPECT_EQ(mw::kProviderTypeRsaFull, r.CryptProviderType());
    EXPECT_EQ(1u, r.ProviderTypeNumber());
    EXPECT_EQ(0x8004u, r.AlgId());
    // The length is that of a SHA-1 digest although no hash is stored, so a nonzero HashLength
    // does not prove that there is a hash value.
    EXPECT_EQ(20u, r.HashLength());
    EXPECT_TRUE(r.HashValue().empty());  // no legacy key: nothing to hash
}

TEST(ProtectionRecordTest, Sha512NameCompletesTheLegacyAttributes) {
    ProtectionRecord r;
    r.SetAlgorithmName(u"SHA-512");
    // This is the opposite direction: the name gives the sid 14, and with it the id 0x800E and the
    // provider number 24.
    r.CompleteAlgorithm(false);
    EXPECT_EQ(mw::kProviderTypeRsaAes, r.CryptProviderType());
    EXPECT_EQ(14, r.CryptAlgorithmSid());
    EXPECT_EQ(24u, r.ProviderTypeNumber());
    EXPECT_EQ(0x800Eu, r.AlgId());
    EXPECT_EQ(64u, r.HashLength());
}

TEST(ProtectionRecordTest, AnAlgIdExtStopsTheDerivation) {
    ProtectionRecord r;
    // The text is read as hexadecimal.
    r.SetAlgIdExt(u"0000800e");
    EXPECT_EQ(0x800Eu, r.AlgIdExtValue());
    r.SetAlgorithmSid(4);
    // The sid 4 would give SHA-1 by itself, as shown above, but with the extension value set
    // nothing is derived from it.
    r.CompleteAlgorithm(false);
    EXPECT_EQ(mw::kHashNone, r.HashAlgorithm());
    EXPECT_TRUE(r.AlgorithmName().empty());
    EXPECT_EQ(0u, r.AlgId());
    EXPECT_EQ(-1, r.CryptProviderType());
}

TEST(ProtectionRecordTest, SetterRules) {
    ProtectionRecord r;
    // Sids outside the accepted list are stored as 0.
    for (int32_t sid : {8, 10, 11, 15, -1, 0}) {
        r.SetAlgorithmSid(sid);
        EXPECT_EQ(0, r.CryptAlgorithmSid()) << sid;
    }
    for (int32_t sid : {1, 2, 3, 4, 5, 6, 7, 9, 12, 13, 14}) {
        r.SetAlgorithmSid(sid);
        EXPECT_EQ(sid, r.CryptAlgorithmSid());
    }
    r.SetAlgorithmSidText(u"12");
    EXPECT_EQ(12, r.CryptAlgorithmSid());
    // Text that is no number replaces the earlier 12 with 0 and does not leave it in place.
    r.SetAlgorithmSidText(u"x");
    EXPECT_EQ(0, r.CryptAlgorithmSid());

    r.SetSpinCount(u"-5");
    EXPECT_EQ(0, r.SpinCount());
    r.SetSpinCount(u"250");
    EXPECT_EQ(250, r.SpinCount());
    // 2147483648 is one more than a signed 32-bit value can hold. It must give 0, neither wrapping
    // to a negative count nor keeping the 250.
    r.SetSpinCount(u"2147483648");
    EXPECT_EQ(0, r.SpinCount());

    r.SetAlgIdExt(u"800e");  // too short
    EXPECT_TRUE(r.AlgIdExt().empty());
    EXPECT_EQ(mw::kExtValueUnset, r.AlgIdExtValue());
    // A lone "0" is accepted, unlike the four digits of "800e" before it, and its text is kept as
    // given.
    r.SetAlgIdExt(u"0");
    EXPECT_EQ(0u, r.AlgIdExtValue());
    EXPECT_EQ(u"0", r.AlgIdExt());
    r.SetCryptProviderTypeExt(u"0000001Gx");
    EXPECT_EQ(mw::kExtValueUnset, r.CryptProviderTypeExtValue());

    r.SetEditMode(u"readOnly");
    EXPECT_EQ(mw::kEditReadOnly, r.EditMode());
    // Edit modes are matched with letter case, and an unknown one falls back to none instead of
    // keeping the previous mode.
    r.SetEditMode(u"ReadOnly");
    EXPECT_EQ(mw::kEditNone, r.EditMode());

    // Algorithm names are matched with letter case as well.
    r.SetAlgorithmName(u"sha-1");
    EXPECT_EQ(mw::kHashNone, r.HashAlgorithm());
    r.SetAlgorithmName(u"RIPEMD-160");
    EXPECT_EQ(mw::kHashRipemd160, r.HashAlgorithm());

    // A fresh record is used because the provider number fills in the type only while that is
    // unset.
    ProtectionRecord p;
    p.SetProviderTypeNumber(u"24");
    EXPECT_EQ(mw::kProviderTypeRsaAes, p.CryptProviderType());
    p.SetCryptProviderType(u"custom");
    // The number 1 belongs to the RSA full type, yet the type given by name stays and only the
    // number is taken over.
    p.SetProviderTypeNumber(u"1");
    EXPECT_EQ(mw::kProviderTypeCustom, p.CryptProviderType());
    EXPECT_EQ(1u, p.ProviderTypeNumber());
}

TEST(ProtectionRecordTest, AlgIdFillsUnsetClassTypeAndSid) {
    ProtectionRecord r;
    // Unknown text sets both to -1. The reset value 1 would already be the value expected below
    // and so would prove nothing.
    r.SetCryptAlgorithmClass(u"?");
    r.SetCryptAlgorithmType(u"?");
    EXPECT_EQ(-1, r.CryptAlgorithmClass());
    // 32780 is 0x800C: its low part gives the sid 12, and the rest gives the class and the type.
    r.SetAlgIdText(u"32780");  // 0x800C
    EXPECT_EQ(1, r.CryptAlgorithmClass());
    EXPECT_EQ(1, r.CryptAlgorithmType());
    EXPECT_EQ(12, r.CryptAlgorithmSid());
    EXPECT_EQ(0x800Cu, r.AlgId());
}

TEST(ProtectionRecordTest, HashAndSaltTextsCarryTheirBytes) {
    ProtectionRecord r;
    r.SetHashValue(u"YWJj");
    EXPECT_EQ(u"YWJj", r.HashValue());
    EXPECT_EQ(3u, r.HashLength());
    EXPECT_EQ(mw::SecretBytes(reinterpret_cast<const uint8_t*>("abc"), 3), r.HashBytes());
    // "YQ==" carries a single byte, so the length counts decoded bytes and not characters.
    r.SetSaltValue(u"YQ==");
    EXPECT_EQ(1u, r.SaltLength());
    r.SetSaltValue(u"");
    EXPECT_EQ(0u, r.SaltLength());
    EXPECT_TRUE(r.SaltValue().empty());
    r.SetHashValue(u"");
    EXPECT_TRUE(r.HashBytes().empty());
}

// A value holding ";" (or a line feed, or a zero unit) would shift the
// marker's later fields; the setters leave such fields unset.
TEST(ProtectionRecordTest, TextSettersRefuseWhatTheMarkerCannotCarry) {
    // The last string needs its length spelled out, because the zero unit inside would otherwise
    // end it after "a".
    const std::u16string bad[] = {u"a;b", u";", u"\nx", u"x\ny", std::u16string(u"a\0b", 3)};
    for (const auto& text : bad) {
        ProtectionRecord r;
        // A good value goes in first, so the empty result shows that a refused value also removes
        // the old one.
        r.SetCryptProvider(u"ok");
        r.SetCryptProvider(text);
        EXPECT_TRUE(r.CryptProvider().empty());
        r.SetAlgIdExtSource(text);
        EXPECT_TRUE(r.AlgIdExtSource().empty());
        r.SetCryptProviderTypeExtSource(text);
        EXPECT_TRUE(r.CryptProviderTypeExtSource().empty());
        r.SetAlgorithmName(text);
        EXPECT_TRUE(r.AlgorithmName().empty());
        // The text begins with valid Base64, so this also rules out keeping the bytes decoded up
        // to the bad character.
        r.SetHashValue(u"YWJj" + text);
        EXPECT_TRUE(r.HashValue().empty());
        EXPECT_EQ(0u, r.HashLength());
        r.SetSaltValue(u"YWJj" + text);
        EXPECT_TRUE(r.SaltValue().empty());
        r.SetAlgIdExt(u"0000800e" + text);
        EXPECT_TRUE(r.AlgIdExt().empty());
        EXPECT_EQ(mw::kExtValueUnset, r.AlgIdExtValue());
        r.SetCryptProviderTypeExt(u"00000018" + text);
        EXPECT_TRUE(r.CryptProviderTypeExt().empty());
    }
}

TEST(ProtectionRecordTest, PasswordMakesSaltedSha512HashOfTheLegacyKey) {
    ProtectionRecord r;
    ASSERT_EQ(S_OK, r.SetPassword(u"secret", 6, true));
    EXPECT_EQ(u"SHA-512", r.AlgorithmName());
    EXPECT_EQ(100000, r.SpinCount());
    EXPECT_EQ(16u, r.SaltLength());
    EXPECT_EQ(24u, r.SaltValue().size());
    EXPECT_EQ(64u, r.HashLength());
    EXPECT_EQ(88u, r.HashValue().size());
    EXPECT_EQ(mw::LegacyPasswordKey(u"secret"), r.LegacyKey());
    EXPECT_TRUE(r.LegacyKeyValid());
    EXPECT_EQ(0x800Eu, r.AlgId());
    mw::SecretBytes expect;
    // The salt is random, so the expected hash is worked out again from the salt that the record
    // itself holds.
    ASSERT_EQ(S_OK, mw::HashLegacyKey(mw::kHashSha512, r.LegacyKey(), r.SaltBytes().data(), 16,
                                      100000, expect));
    EXPECT_EQ(expect, r.HashBytes());

    // The same password set twice must give different salts and therefore different hashes.
    ProtectionRecord again;
    ASSERT_EQ(S_OK, again.SetPassword(u"secret", 6, true));
    EXPECT_NE(r.SaltValue(), again.SaltValue());
    EXPECT_NE(r.HashValue(), again.HashValue());

    EXPECT_EQ(S_OK, r.CheckPassword(u"secret", 6));
    EXPECT_EQ(E_FAIL, r.CheckPassword(u"Secret", 6));
    EXPECT_EQ(E_FAIL, r.CheckPassword(nullptr, 0));

    // An empty password removes the hash and the key left by "secret".
    ASSERT_EQ(S_OK, r.SetPassword(u"", 0, true));
    EXPECT_TRUE(r.HashValue().empty());
    EXPECT_EQ(0u, r.LegacyKey());
}

TEST(ProtectionRecordTest, RecordWithoutHashOrKeyAcceptsAnyPassword) {
    ProtectionRecord r;
    EXPECT_EQ(S_OK, r.CheckPassword(u"anything", 8));
    EXPECT_EQ(S_OK, r.CheckPassword(nullptr, 0));
    // A key without a hash is enough to make the check selective.
    r.SetLegacyKey(mw::LegacyPasswordKey(u"pw"), true);
    EXPECT_EQ(S_OK, r.CheckPassword(u"pw", 2));
    EXPECT_EQ(E_FAIL, r.CheckPassword(u"other", 5));
}

// A file's record with algorithmName, hashValue, saltValue and spinCount but
// no legacy key accepts a password whose text hash or key-text hash matches.
TEST(ProtectionRecordTest, FileRecordVerifiesTextHashAndKeyTextHash) {
    const uint8_t salt[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::u16string password = u"p\u00e4ss";
    mw::SecretBytes textHash, keyHash;
    // The text hash is taken over UTF-16 units with the low byte first, built by hand so that the
    // host's byte order has no part in it. U+00E4, for example, becomes E4 00.
    std::basic_string<uint8_t> le;
    for (char16_t c : password) {
        le += static_cast<uint8_t>(c);
        le += static_cast<uint8_t>(c >> 8);
    }
    ASSERT_EQ(S_OK, mw::HashWithAlgorithm(mw::kHashSha512, salt, 16, le.data(),
                                          static_cast<uint32_t>(le.size()), 1000, textHash));
    ASSERT_EQ(S_OK, mw::HashLegacyKey(mw::kHashSha512, mw::LegacyPasswordKey(password), salt, 16,
                                      1000, keyHash));
    // Both hashes are tried under the same settings, since the record does not say which kind it
    // holds.
    for (const mw::SecretBytes* hash : {&textHash, &keyHash}) {
        ProtectionRecord r;
        r.SetAlgorithmName(u"SHA-512");
        r.SetSpinCountValue(1000);
        // This is the Base64 form of the salt bytes 1 to 16 used above.
        r.SetSaltValue(u"AQIDBAUGBwgJCgsMDQ4PEA==");
        std::u16string hashText;
        mw::Base64EncodeWide(hash->data(), static_cast<uint32_t>(hash->size()), hashText);
        r.SetHashValue(hashText);
        r.CompleteAlgorithm(false);
        EXPECT_EQ(S_OK, r.CheckPassword(password.data(), static_cast<int64_t>(password.size())));
        EXPECT_EQ(E_FAIL, r.CheckPassword(u"pass", 4));
    }
}

TEST(ProtectionRecordTest, UncomputableAlgorithmNeverMatches) {
    ProtectionRecord r;
    r.SetAlgorithmName(u"RIPEMD-160");
    // A hash is present, so the rule that a record without hash or key accepts anything does not
    // apply. A digest that cannot be computed must count as a mismatch, also for the empty
    // password.
    r.SetHashValue(u"AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    r.SetSpinCountValue(10);
    r.CompleteAlgorithm(false);
    EXPECT_EQ(E_FAIL, r.CheckPassword(u"x", 1));
    EXPECT_EQ(E_FAIL, r.CheckPassword(u"", 0));
}

TEST(ProtectionRecordTest, LegacySha512RecordGetsItsHashWhenCompleted) {
    ProtectionRecord r;
    r.SetAlgorithmName(u"SHA-512");
    r.SetLegacyKey(mw::LegacyPasswordKey(u"key"), true);
    EXPECT_TRUE(r.IsLegacySha512());
    // The record has a name and a key but no hash. Completion makes a salt and hashes the key with
    // it, which is why the check below succeeds.
    r.CompleteAlgorithm(true);
    EXPECT_EQ(88u, r.HashValue().size());
    EXPECT_EQ(16u, r.SaltLength());
    EXPECT_EQ(100000, r.SpinCount());
    EXPECT_EQ(S_OK, r.CheckPassword(u"key", 3));
}

TEST(ProtectionRecordTest, HugeSpinCountIsRefusedQuickly) {
    ProtectionRecord r;
    r.SetAlgorithmName(u"SHA-512");
    r.SetHashValue(u"AAAA");
    r.SetSpinCount(u"2147483647");
    // The count is kept through completion and refused only when a password is checked, so reading
    // a record does not alter its stored value.
    r.CompleteAlgorithm(false);
    EXPECT_EQ(2147483647, r.SpinCount());  // kept as stored
    EXPECT_EQ(E_FAIL, r.CheckPassword(u"x", 1));
}

}  // namespace
