/*
 * Holds the state of an editing restriction and creates or checks its password data. The setters
 * take text from a marker or document, turn what they cannot use into an unset value, and keep
 * text, bytes and lengths in step. CompleteAlgorithm then derives missing algorithm fields from
 * those given, and NewHash supplies salt, spin count and SHA-512 for a new password. ComputeHash
 * digests the legacy key, not the password, which is why CheckPassword tries the key, then the
 * key's digest, then the digest of the password itself.
 */
#include "protection/protection_record.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "common/base64.h"
#include "common/error.h"
#include "common/memory.h"
#include "common/random.h"
#include "protection/password_hash.h"
#include "common/value_parse.h"

namespace mw {
}

namespace mw {

namespace {

constexpr std::u16string_view kEditNames[] = {u"comments", u"forms", u"none", u"readOnly",
                                              u"trackedChanges"};
// The order must match kProviderTypeCustom, kProviderTypeRsaAes and kProviderTypeRsaFull (0, 1,
// 2), since the position is the stored value.
constexpr std::u16string_view kProviderTypeNames[] = {u"custom", u"rsaAES", u"rsaFull"};
constexpr std::u16string_view kClassNames[] = {u"custom", u"hash"};
constexpr std::u16string_view kTypeNames[] = {u"custom", u"typeAny"};

template <size_t N>
int32_t IndexOf(const std::u16string_view (&names)[N], std::u16string_view text) {
    // Exact comparison: "readonly" does not match "readOnly" and gives -1.
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == text) return static_cast<int32_t>(i);
    }
    return -1;
}

template <size_t N>
std::u16string_view NameOf(const std::u16string_view (&names)[N], int32_t index) {
    // An unset index of -1 gives an empty name, which the marker shows as an empty field.
    if (index < 0 || static_cast<size_t>(index) >= N) return {};
    return names[index];
}

// A value that the marker string cannot carry: ";" separates its fields, a
// line feed at a field's start ends a field, and a zero unit ends the string.
bool FitsMarker(std::u16string_view text) {
    // The length 3 is spelled out because the set contains a zero unit; built from the literal
    // alone, the view would end before it.
    return text.find_first_of(std::u16string_view(u";\n\0", 3)) == std::u16string_view::npos;
}

// Stores text in field when the marker can carry it; otherwise wipes field.
void StoreText(SecretString& field, std::u16string_view text) {
    if (FitsMarker(text)) {
        field.Assign(text);
    } else {
        field.Wipe();
    }
}

// Base64 text into its bytes (NarrowAscii, then Base64Decode).
void DecodeBase64Text(std::u16string_view text, SecretBytes& out) {
    out.Wipe();
    if (text.empty() || text.size() > UINT32_MAX / 2) return;
    const auto n = static_cast<uint32_t>(text.size());
    SecretBytes narrow;
    narrow.Resize(n);
    const uint32_t count = NarrowAsciiTo(text.data(), n, narrow.data());
    if (count == 0) return;
    // Sized to the upper bound for decoding, then cut to the number of bytes actually produced.
    out.Resize(Base64DecodedBound(count));
    out.Resize(Base64DecodeTo(narrow.data(), count, out.data()));
}

// Bytes into their Base64 text.
void EncodeBase64Text(const SecretBytes& bytes, SecretString& out) {
    out.Wipe();
    if (bytes.empty()) return;
    out.Resize(Base64EncodedLength(static_cast<uint32_t>(bytes.size())));
    Base64EncodeTo(bytes.data(), static_cast<uint32_t>(bytes.size()), out.data());
}

// A failed allocation is told apart by its type, as the last error need not say anything about it.
HRESULT HResultOfCurrentException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return HResultFromLastError(E_FAIL);
    }
}

}  // namespace

std::u16string_view EditModeName(int32_t index) {
    return NameOf(kEditNames, index);
}
std::u16string_view CryptProviderTypeName(int32_t index) {
    return NameOf(kProviderTypeNames, index);
}
std::u16string_view CryptAlgorithmClassName(int32_t index) {
    return NameOf(kClassNames, index);
}
std::u16string_view CryptAlgorithmTypeName(int32_t index) {
    return NameOf(kTypeNames, index);
}

ProtectionRecord::ProtectionRecord() {
    Reset();
}

ProtectionRecord::~ProtectionRecord() {
    Reset();
}

// Empties the text and byte buffers together with their two lengths; the numeric members are left
// to Reset.
void ProtectionRecord::WipeAll() {
    hashLength_ = 0;
    algorithmName_.Wipe();
    hashValue_.Wipe();
    saltValue_.Wipe();
    cryptProvider_.Wipe();
    algIdExt_.Wipe();
    algIdExtSource_.Wipe();
    cryptProviderTypeExt_.Wipe();
    cryptProviderTypeExtSource_.Wipe();
    hashBytes_.Wipe();
    saltBytes_.Wipe();
    saltLength_ = 0;
}

// The class and type defaults matter: CompleteAlgorithm derives an algorithm only for "hash" and
// "typeAny", so a record that omits both can still be completed.
void ProtectionRecord::Reset() {
    WipeAll();
    editMode_ = kEditNone;
    enforcement_ = true;
    formatting_ = false;
    cryptProviderType_ = kProviderTypeUnset;
    providerTypeNumber_ = 0;
    algId_ = 0;
    hashLength_ = 0;
    saltLength_ = 0;
    spinCount_ = 0;
    cryptAlgorithmClass_ = kAlgorithmClassHash;
    cryptAlgorithmType_ = kAlgorithmTypeAny;
    cryptAlgorithmSid_ = 0;
    algIdExtValue_ = kExtValueUnset;
    cryptProviderTypeExtValue_ = kExtValueUnset;
    legacyKey_ = 0;
    legacyKeyValid_ = true;
    hashAlgorithm_ = kHashNone;
}

void ProtectionRecord::SetEditMode(std::u16string_view text) {
    const int32_t index = IndexOf(kEditNames, text);
    editMode_ = index < 0 ? kEditNone : index;
}

// The lookup uses the stored text, so a refused name counts as no algorithm. An unknown name that
// fits the marker is kept as text with kHashNone. Call this before SetHashValue, because it drops
// the hash length.
void ProtectionRecord::SetAlgorithmName(std::u16string_view text) {
    hashLength_ = 0;
    StoreText(algorithmName_, text);
    hashAlgorithm_ = FindHashAlgorithm(algorithmName_.View());
}

// The text is kept even if it decodes to no bytes. hashBytes_ is then empty and equals no computed
// digest, while hashValue_ still says that a hash is present.
void ProtectionRecord::SetHashValue(std::u16string_view text) {
    hashValue_.Wipe();
    hashBytes_.Wipe();
    hashLength_ = 0;
    if (text.empty() || !FitsMarker(text)) return;
    hashValue_.Assign(text);
    DecodeBase64Text(text, hashBytes_);
    hashLength_ = static_cast<uint32_t>(hashBytes_.size());
}

// saltLength_ decides whether a salt is used: at 0, hashing runs without one, whatever saltValue_
// holds.
void ProtectionRecord::SetSaltValue(std::u16string_view text) {
    saltValue_.Wipe();
    saltBytes_.Wipe();
    saltLength_ = 0;
    if (text.empty() || !FitsMarker(text)) return;
    saltValue_.Assign(text);
    DecodeBase64Text(text, saltBytes_);
    saltLength_ = static_cast<uint32_t>(saltBytes_.size());
}

void ProtectionRecord::SetSpinCount(std::u16string_view text) {
    int32_t value = 0;
    if (!ParseInt32(text, &value)) value = 0;
    SetSpinCountValue(value);
}

// An unknown name gives -1, the same as kProviderTypeUnset, so a later number or the algorithm can
// still fill it in.
void ProtectionRecord::SetCryptProviderType(std::u16string_view text) {
    cryptProviderType_ = IndexOf(kProviderTypeNames, text);
}

// An unknown name gives -1 here, not the "hash" default of Reset, and so keeps CompleteAlgorithm
// from reading the SID as that of a hash.
void ProtectionRecord::SetCryptAlgorithmClass(std::u16string_view text) {
    cryptAlgorithmClass_ = IndexOf(kClassNames, text);
}

void ProtectionRecord::SetCryptAlgorithmType(std::u16string_view text) {
    cryptAlgorithmType_ = IndexOf(kTypeNames, text);
}

void ProtectionRecord::SetAlgorithmSid(int32_t sid) {
    cryptAlgorithmSid_ = IsKnownAlgorithmSid(sid) ? sid : 0;
}

void ProtectionRecord::SetAlgorithmSidText(std::u16string_view text) {
    int32_t sid = 0;
    if (!ParseInt32(text, &sid)) sid = 0;
    SetAlgorithmSid(sid);
}

void ProtectionRecord::SetCryptProvider(std::u16string_view text) {
    StoreText(cryptProvider_, text);
}

namespace {

// The text and its value as eight hexadecimal digits; unset and empty text
// when it does not parse (or cannot be carried by the marker string).
void StoreHexText(SecretString& field, uint32_t& value, std::u16string_view text) {
    uint32_t parsed = 0;
    if (FitsMarker(text) && ParseHexDigits(text, &parsed, 8)) {
        field.Assign(text);
        value = parsed;
    } else {
        field.Wipe();
        value = kExtValueUnset;
    }
}

}  // namespace

void ProtectionRecord::SetAlgIdExt(std::u16string_view text) {
    StoreHexText(algIdExt_, algIdExtValue_, text);
}

void ProtectionRecord::SetAlgIdExtSource(std::u16string_view text) {
    StoreText(algIdExtSource_, text);
}

void ProtectionRecord::SetCryptProviderTypeExt(std::u16string_view text) {
    StoreHexText(cryptProviderTypeExt_, cryptProviderTypeExtValue_, text);
}

void ProtectionRecord::SetCryptProviderTypeExtSource(std::u16string_view text) {
    StoreText(cryptProviderTypeExtSource_, text);
}

void ProtectionRecord::SetProviderTypeNumber(std::u16string_view text) {
    uint32_t number = 0;
    if (!ParseUnsignedDecimal(text, &number)) number = 0;
    providerTypeNumber_ = number;
    // A provider type given by name wins. The numbers are PROV_RSA_FULL (1) and PROV_RSA_AES (24);
    // others leave the type unset.
    if (cryptProviderType_ == kProviderTypeUnset) {
        if (number == 1) cryptProviderType_ = kProviderTypeRsaFull;
        if (number == 24) cryptProviderType_ = kProviderTypeRsaAes;
    }
}

// An ALG_ID packs the class in bits 13 to 15, the type in bits 9 to 12 and the SID in the low nine
// bits. 0x800E (32782) has the hash class 0x8000, type 0 and SID 14, which is SHA-512. Values
// already set are not replaced.
void ProtectionRecord::SetAlgId(uint32_t algId) {
    algId_ = algId;
    if (cryptAlgorithmClass_ == -1 && (algId & 0xE000) == 0x8000) {
        cryptAlgorithmClass_ = kAlgorithmClassHash;
    }
    if (cryptAlgorithmType_ == -1 && (algId & 0x1E00) == 0) cryptAlgorithmType_ = kAlgorithmTypeAny;
    if (cryptAlgorithmSid_ == 0) SetAlgorithmSid(static_cast<int32_t>(algId & 0x1FF));
}

void ProtectionRecord::SetAlgIdText(std::u16string_view text) {
    uint32_t algId = 0;
    if (!ParseUnsignedDecimal(text, &algId)) algId = 0;
    SetAlgId(algId);
}

// Keeps name and id in step, clearing both for an invalid id. Unlike SetAlgorithmName it leaves
// hashLength_ alone.
void ProtectionRecord::SetAlgorithm(HashAlgorithmId id) {
    const HashAlgorithmInfo* info = GetHashAlgorithmInfo(id);
    algorithmName_.Wipe();
    if (info != nullptr) algorithmName_.Assign(info->name);
    hashAlgorithm_ = info != nullptr ? id : kHashNone;
}

// Fills gaps only; given values stay. The algorithm comes from the SID, or is newly chosen when
// the record has just a legacy key. Even when no algorithm is found, the provider number and
// ALG_ID at the end are derived from what is there.
void ProtectionRecord::CompleteAlgorithm(bool computeHash) {
    bool complete = true;
    // The body runs at most once: each path through it breaks or has set hashAlgorithm_.
    while (hashAlgorithm_ == kHashNone) {
        if (algIdExtValue_ != kExtValueUnset || cryptAlgorithmClass_ != kAlgorithmClassHash ||
            cryptAlgorithmType_ != kAlgorithmTypeAny) {
            complete = false;
            break;
        }
        if (cryptAlgorithmSid_ != 0) {
            const HashAlgorithmId id = HashAlgorithmFromSid(cryptAlgorithmSid_);
            if (id != kHashNone) {
                SetAlgorithm(id);
                break;
            }
        }
        // A hash without a known algorithm cannot be replaced by a new one, and without a legacy
        // key there is nothing to hash.
        if (cryptAlgorithmSid_ != 0 || !hashValue_.empty() || legacyKey_ == 0) {
            complete = false;
            break;
        }
        // The second argument is false because the completion is already under way here. After a
        // failure computeHash is dropped, so that EnsureHash below does not try again.
        if (Failed(NewHash(computeHash, false))) computeHash = false;
        if (hashAlgorithm_ == kHashNone) {
            complete = false;
            break;
        }
    }
    if (complete) {
        const HashAlgorithmInfo* info = GetHashAlgorithmInfo(hashAlgorithm_);
        if (info != nullptr) {
            if (hashLength_ == 0) hashLength_ = info->digestSize;
            if (cryptProviderType_ == kProviderTypeUnset) {
                cryptProviderType_ = info->cryptProviderType;
            }
            if (cryptAlgorithmSid_ == 0) cryptAlgorithmSid_ = info->sid;
        }
    }
    if (computeHash) EnsureHash();
    // The reverse of SetProviderTypeNumber, skipped when an extension value names the provider
    // type.
    if (providerTypeNumber_ == 0 && cryptProviderTypeExt_.empty()) {
        if (cryptProviderType_ == kProviderTypeRsaAes) providerTypeNumber_ = 24;
        if (cryptProviderType_ == kProviderTypeRsaFull) providerTypeNumber_ = 1;
    }
    // Class and type are checked first because 0x8000 with zero type bits is right only for them:
    // SID 14 gives 0x800E.
    if (algId_ == 0 && cryptAlgorithmSid_ != 0 && algIdExtValue_ == kExtValueUnset &&
        cryptAlgorithmClass_ == kAlgorithmClassHash && cryptAlgorithmType_ == kAlgorithmTypeAny) {
        SetAlgId(static_cast<uint32_t>(cryptAlgorithmSid_) | 0x8000);
    }
}

// Expects a record without a hash, as its callers ensure; with compute false an old hash would
// stay beside a salt it was not made with. The salt is drawn before any member changes, so a
// failed draw leaves the record as it was.
HRESULT ProtectionRecord::NewHash(bool compute, bool complete) {
    uint8_t salt[kNewSaltSize];
    const HRESULT drawn = GenerateRandomBytes(salt, sizeof salt);
    if (drawn != S_OK) {
        SecureZero(salt, sizeof salt);
        // A result that is neither S_OK nor a failure becomes E_FAIL, or callers testing Failed
        // would take it for success.
        return Failed(drawn) ? drawn : E_FAIL;
    }
    HRESULT hr = S_OK;
    try {
        saltValue_.Wipe();
        saltBytes_.Wipe();
        saltLength_ = 0;
        if (std::any_of(salt, salt + sizeof salt, [](uint8_t b) { return b != 0; })) {
            saltBytes_.Assign(salt, sizeof salt);
            saltLength_ = kNewSaltSize;
            EncodeBase64Text(saltBytes_, saltValue_);
        }
        spinCount_ = kNewHashSpinCount;
        // Zeroed so that CompleteAlgorithm puts in the digest size of the new algorithm.
        hashLength_ = 0;
        SetAlgorithm(kHashSha512);
        if (complete) CompleteAlgorithm(false);
        if (compute) {
            hr = ComputeHash(legacyKey_);
            // Records whether the key has a hash made from it; CheckPassword relies on the flag to
            // reject a wrong key early.
            legacyKeyValid_ = Succeeded(hr);
        }
    } catch (...) {
        SecureZero(salt, sizeof salt);
        throw;
    }
    SecureZero(salt, sizeof salt);
    return hr;
}

// Digests into a local buffer and replaces the stored hash only on success. Key 0 fails with
// E_INVALIDARG.
HRESULT ProtectionRecord::ComputeHash(uint32_t key) {
    SecretBytes digest;
    const HRESULT hr =
        HashLegacyKey(hashAlgorithm_, key, saltLength_ != 0 ? saltBytes_.data() : nullptr,
                      saltLength_ != 0 ? static_cast<uint32_t>(saltBytes_.size()) : 0,
                      static_cast<uint32_t>(spinCount_), digest);
    if (Succeeded(hr)) {
        hashValue_.Wipe();
        hashBytes_.Wipe();
        if (!digest.empty()) {
            hashBytes_ = std::move(digest);
            EncodeBase64Text(hashBytes_, hashValue_);
            hashLength_ = static_cast<uint32_t>(hashBytes_.size());
        }
    }
    return hr;
}

// Such a record can have its missing hash made again from the key.
bool ProtectionRecord::IsLegacySha512() const {
    return legacyKey_ != 0 && hashAlgorithm_ == kHashSha512;
}

// Returns whether the record has a hash afterwards. Salt and spin count may be replaced, since
// without a hash nothing depends on them yet; a salt of the usual size is kept.
bool ProtectionRecord::EnsureHash() {
    if (!hashValue_.empty()) return true;
    if (!IsLegacySha512()) return false;
    spinCount_ = kNewHashSpinCount;
    if (saltLength_ != kNewSaltSize) {
        NewHash(true, false);
    } else {
        legacyKeyValid_ = Succeeded(ComputeHash(legacyKey_));
    }
    return !hashValue_.empty();
}

HRESULT ProtectionRecord::SetPassword(const char16_t* password, size_t length, bool compute) {
    try {
        Reset();
        if (password == nullptr || length == 0) return S_OK;
        // Set before NewHash, which hashes this member.
        legacyKey_ = LegacyPasswordKey(std::u16string_view(password, length));
        const HRESULT hr = NewHash(compute, true);
        if (Failed(hr)) Reset();
        return hr;
    } catch (...) {
        const HRESULT hr = HResultOfCurrentException();
        Reset();
        return hr;
    }
}

HRESULT ProtectionRecord::CheckPassword(const char16_t* password, int64_t length) const {
    try {
        // A null password or a length of zero or less counts as empty, whose key is 0.
        if (password == nullptr) length = 0;
        const std::u16string_view text =
            length > 0 ? std::u16string_view(password, static_cast<size_t>(length))
                       : std::u16string_view();
        const uint32_t key = LegacyPasswordKey(text);
        // Key 0 is excluded, or an empty password would match a record without a key.
        if (key != 0 && key == legacyKey_) return S_OK;
        // With neither hash nor key there is no password to meet, so anything is accepted, even
        // null. That is why the null test comes after this one.
        if (hashValue_.empty() && !IsLegacySha512()) return legacyKey_ == 0 ? S_OK : E_FAIL;
        if (password == nullptr) return E_FAIL;
        const uint8_t* salt = saltLength_ != 0 ? saltBytes_.data() : nullptr;
        const auto saltCount = static_cast<uint32_t>(saltLength_ != 0 ? saltBytes_.size() : 0);
        // A negative count turns into a huge one, -1 into 4294967295, and is refused as above
        // kMaxSpinCount.
        const auto spin = static_cast<uint32_t>(spinCount_);
        SecretBytes digest;
        if (key != 0) {
            // A valid stored key settles the matter: it was compared above and differs, so the
            // costly digests are spared.
            if (legacyKey_ != 0 && legacyKeyValid_) return E_FAIL;
            // First form of the hash, made from the key text as ComputeHash does. A mismatch is
            // not final, since the hash may have been made from the password itself.
            if (!hashValue_.empty() &&
                Succeeded(HashLegacyKey(hashAlgorithm_, key, salt, saltCount, spin, digest)) &&
                digest == hashBytes_) {
                return S_OK;
            }
        }
        // The byte count is twice the length and must fit in uint32_t.
        if (text.empty() || text.size() > UINT32_MAX / 2) return E_FAIL;
        SecretBytes bytes;
        bytes.Resize(text.size() * 2);
        // UTF-16, low byte first and in full length, so characters after the 15th count here: "a"
        // gives 61 00.
        for (size_t i = 0; i < text.size(); ++i) {
            bytes[2 * i] = static_cast<uint8_t>(text[i]);
            bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
        }
        const HRESULT hr = HashWithAlgorithm(hashAlgorithm_, salt, saltCount, bytes.data(),
                                             static_cast<uint32_t>(bytes.size()), spin, digest);
        // Both the expected length and the decoded bytes must agree.
        if (Succeeded(hr) && digest.size() == hashLength_ && digest == hashBytes_) return S_OK;
        return E_FAIL;
    } catch (...) {
        // An exception, such as a failed allocation, counts as a wrong password.
        return E_FAIL;
    }
}

}  // namespace mw
