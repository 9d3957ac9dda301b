// The document-protection settings of a document (the editing restriction)
// with its password hash in every form the format knows, and the marker
// string that carries them between the host and the filter.
//
// Every field that can hold password material lives in wiping storage.
// The text setters refuse a value that contains ";", a line feed or a zero
// unit (the field is left unset): such a value could not be written into the
// marker string without shifting the fields behind it.
#pragma once

#include <cstdint>
#include <string_view>

#include "mwdocx/mwdocx.h"
#include "platform/win_types.h"
#include "protection/hash_algorithm.h"
#include "protection/secret_buffer.h"

namespace mw {

// Edit mode indices ("comments", "forms", "none", "readOnly", "trackedChanges").
constexpr int32_t kEditModeUnset = -1;
constexpr int32_t kEditComments = 0;
constexpr int32_t kEditForms = 1;
constexpr int32_t kEditNone = 2;
constexpr int32_t kEditReadOnly = 3;
constexpr int32_t kEditTrackedChanges = 4;

// Indices of cryptAlgorithmClass ("custom", "hash") and cryptAlgorithmType
// ("custom", "typeAny"); -1 unset.
constexpr int32_t kAlgorithmClassHash = 1;
constexpr int32_t kAlgorithmTypeAny = 1;

// Value of algIdExt and cryptProviderTypeExt when unset.
constexpr uint32_t kExtValueUnset = 0xFFFFFFFFu;

// Spin count and salt size of a new hash.
constexpr int32_t kNewHashSpinCount = 100000;
constexpr uint32_t kNewSaltSize = 16;

// Name of an index among the edit names, provider type names, class names or
// type names; empty for -1 and out-of-range indices.
std::u16string_view EditModeName(int32_t index);
std::u16string_view CryptProviderTypeName(int32_t index);
std::u16string_view CryptAlgorithmClassName(int32_t index);
std::u16string_view CryptAlgorithmTypeName(int32_t index);

class ProtectionRecord {
  public:
    ProtectionRecord();
    ~ProtectionRecord();
    ProtectionRecord(const ProtectionRecord&) = delete;
    ProtectionRecord& operator=(const ProtectionRecord&) = delete;

    // Wipes every secret field, then: edit "none", enforcement 1, formatting
    // 0, class "hash", type "typeAny", ext values unset, legacy key 0 with its
    // flag set, everything else unset or 0.
    void Reset();
    // Wipes and empties every text and byte field; hash and salt length 0.
    void WipeAll();

    // ---- Setters of the settings reader (and of the marker parser). ----
    // Index of the text among the edit names; another text gives "none".
    void SetEditMode(std::u16string_view text);
    void SetEnforcement(bool on) { enforcement_ = on; }
    void SetFormatting(bool on) { formatting_ = on; }
    // The name and its HashAlgorithmId (exact match, -1 when not a name).
    void SetAlgorithmName(std::u16string_view text);
    // The Base64 text and its decoded bytes; an empty text clears both.
    void SetHashValue(std::u16string_view text);
    void SetSaltValue(std::u16string_view text);
    // A signed decimal; unparsable or negative gives 0.
    void SetSpinCount(std::u16string_view text);
    // REQUIRES nothing; negative values give 0.
    void SetSpinCountValue(int32_t value) { spinCount_ = value < 0 ? 0 : value; }
    // Index of the text among the names; -1 when absent.
    void SetCryptProviderType(std::u16string_view text);
    void SetCryptAlgorithmClass(std::u16string_view text);
    void SetCryptAlgorithmType(std::u16string_view text);
    // SIDs 1 to 7, 9 and 12 to 14 are stored, anything else stores 0.
    void SetAlgorithmSid(int32_t sid);
    void SetAlgorithmSidText(std::u16string_view text);
    void SetCryptProvider(std::u16string_view text);
    // The text and its value from its first eight hexadecimal digits (a
    // text of exactly "0" gives 0); otherwise the value is unset and the text
    // emptied.
    void SetAlgIdExt(std::u16string_view text);
    void SetAlgIdExtSource(std::u16string_view text);
    void SetCryptProviderTypeExt(std::u16string_view text);
    void SetCryptProviderTypeExtSource(std::u16string_view text);
    // The CryptoAPI provider type (unsigned decimal, 0 when unparsable); an
    // unset cryptProviderType becomes "rsaFull" for 1 and "rsaAES" for 24.
    void SetProviderTypeNumber(std::u16string_view text);
    // The ALG_ID; fills an unset class, type and SID from its bits.
    void SetAlgId(uint32_t algId);
    void SetAlgIdText(std::u16string_view text);
    // The legacy password key and whether it is known to match the hash.
    void SetLegacyKey(uint32_t key, bool valid) {
        legacyKey_ = key;
        legacyKeyValid_ = valid;
    }

    // Completes the algorithm description once every attribute is read (the
    // algorithm from the legacy SID, digest size, provider type, ALG_ID);
    // with `computeHash` also makes a missing hash from a legacy key.
    void CompleteAlgorithm(bool computeHash);

    // ---- Password hash. ----
    // New 16-byte salt, spin count 100000, "SHA-512"; with `complete`
    // CompleteAlgorithm(false), with `compute` the hash of the legacy key.
    HRESULT NewHash(bool compute, bool complete);
    // The hash of the key text of `key` with the record's algorithm, salt and
    // spin count into hashValue and the hash bytes.
    HRESULT ComputeHash(uint32_t key);
    // True when the record has a hash, making one from a legacy SHA-512 key
    // when needed.
    bool EnsureHash();
    // True when the record has a legacy key and its algorithm is "SHA-512".
    bool IsLegacySha512() const;
    // Resets the record and, for a non-empty password, stores its legacy key
    // and makes a new hash (NewHash(compute, true)). Never throws.
    HRESULT SetPassword(const char16_t* password, size_t length, bool compute);
    // S_OK when the password (`length` units; null allowed for 0) matches
    // through the legacy key, the key-text hash or the password-text hash;
    // E_FAIL otherwise. Never throws.
    HRESULT CheckPassword(const char16_t* password, int64_t length) const;

    // ---- Marker string. ----
    // The record's marker string. Never throws; on failure out is empty.
    HRESULT WriteMarkerString(SecretString& out) const;
    // Resets the record and fills it from a marker string (an empty one gives
    // a reset record and S_OK); E_FAIL and a reset record when malformed.
    // Then CompleteAlgorithm(complete). Never throws.
    HRESULT FromMarkerString(std::u16string_view marker, bool complete);
    // The marker string, NUL-terminated, in a new GMEM_MOVEABLE |
    // GMEM_ZEROINIT block owned by the caller; null on failure.
    HGLOBAL MarkerToHGlobal() const;
    // SetPassword, then the marker string into a new block as above.
    HRESULT EncryptToHGlobal(const char16_t* password, size_t length, HGLOBAL* out, bool compute);

    // ---- Read access for the writers. ----
    int32_t EditMode() const { return editMode_; }
    bool Enforcement() const { return enforcement_; }
    bool Formatting() const { return formatting_; }
    std::u16string_view AlgorithmName() const { return algorithmName_.View(); }
    std::u16string_view HashValue() const { return hashValue_.View(); }
    std::u16string_view SaltValue() const { return saltValue_.View(); }
    int32_t SpinCount() const { return spinCount_; }
    int32_t CryptProviderType() const { return cryptProviderType_; }
    int32_t CryptAlgorithmClass() const { return cryptAlgorithmClass_; }
    int32_t CryptAlgorithmType() const { return cryptAlgorithmType_; }
    int32_t CryptAlgorithmSid() const { return cryptAlgorithmSid_; }
    std::u16string_view CryptProvider() const { return cryptProvider_.View(); }
    std::u16string_view AlgIdExt() const { return algIdExt_.View(); }
    uint32_t AlgIdExtValue() const { return algIdExtValue_; }
    std::u16string_view AlgIdExtSource() const { return algIdExtSource_.View(); }
    std::u16string_view CryptProviderTypeExt() const { return cryptProviderTypeExt_.View(); }
    uint32_t CryptProviderTypeExtValue() const { return cryptProviderTypeExtValue_; }
    std::u16string_view CryptProviderTypeExtSource() const {
        return cryptProviderTypeExtSource_.View();
    }
    uint32_t ProviderTypeNumber() const { return providerTypeNumber_; }
    uint32_t AlgId() const { return algId_; }
    uint32_t LegacyKey() const { return legacyKey_; }
    bool LegacyKeyValid() const { return legacyKeyValid_; }
    HashAlgorithmId HashAlgorithm() const { return hashAlgorithm_; }
    const SecretBytes& HashBytes() const { return hashBytes_; }
    const SecretBytes& SaltBytes() const { return saltBytes_; }
    uint32_t HashLength() const { return hashLength_; }
    uint32_t SaltLength() const { return saltLength_; }

  private:
    void SetAlgorithm(HashAlgorithmId id);

    int32_t editMode_ = kEditNone;
    bool enforcement_ = true;
    bool formatting_ = false;
    SecretString algorithmName_;
    SecretString hashValue_;
    SecretString saltValue_;
    int32_t spinCount_ = 0;
    int32_t cryptProviderType_ = -1;
    int32_t cryptAlgorithmClass_ = kAlgorithmClassHash;
    int32_t cryptAlgorithmType_ = kAlgorithmTypeAny;
    int32_t cryptAlgorithmSid_ = 0;
    SecretString cryptProvider_;
    SecretString algIdExt_;
    uint32_t algIdExtValue_ = kExtValueUnset;
    SecretString algIdExtSource_;
    SecretString cryptProviderTypeExt_;
    uint32_t cryptProviderTypeExtValue_ = kExtValueUnset;
    SecretString cryptProviderTypeExtSource_;
    uint32_t providerTypeNumber_ = 0;
    uint32_t algId_ = 0;
    uint32_t legacyKey_ = 0;
    bool legacyKeyValid_ = true;
    HashAlgorithmId hashAlgorithm_ = kHashNone;
    SecretBytes hashBytes_;
    SecretBytes saltBytes_;
    uint32_t hashLength_ = 0;
    uint32_t saltLength_ = 0;
};

}  // namespace mw
