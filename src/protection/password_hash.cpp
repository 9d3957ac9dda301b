/*
 * Turns a password into a 32-bit legacy key, and that key's text or other bytes into a salted,
 * iterated digest through CryptoAPI. HashLegacyKey spells the key out as text and hands it to
 * HashWithAlgorithm, which checks the arguments, joins salt and data in one buffer and calls
 * HashWithSpinCount. That function runs CryptHashOnce again and again over the same buffer, each
 * digest being the input of the next round. A returned failure leaves the output buffer empty, so
 * a caller holds a whole digest or nothing.
 */
#include "protection/password_hash.h"

#include <string.h>

#include <algorithm>

#include "common/error.h"
#include "common/memory.h"

namespace mw {

namespace {

// The length that enters the key is clamped to this too, so passwords that agree in their first 15
// characters give the same key.
constexpr size_t kMaxLegacyChars = 15;

// InitialCodeArray of the legacy algorithm, indexed by password length - 1.
constexpr uint16_t kInitialCode[kMaxLegacyChars] = {
    0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
    0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3,
};

// EncryptionMatrix of the legacy algorithm: character i of an n-character
// password uses row 15 - n + i; bit b of the character selects entry b.
constexpr uint16_t kEncryptionMatrix[kMaxLegacyChars][7] = {
    {0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09},
    {0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF},
    {0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0},
    {0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40},
    {0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5},
    {0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A},
    {0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9},
    {0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0},
    {0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC},
    {0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10},
    {0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168},
    {0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C},
    {0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD},
    {0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC},
    {0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4},
};

// Rotates a 15-bit value left by one: bit 14 comes back as bit 0 and bit 15 stays clear. 0x4001
// becomes 0x0003.
uint32_t RotateLow(uint32_t low) {
    return ((low >> 14) & 1) | ((low << 1) & 0x7FFF);
}

// CryptoAPI provider type and ALG_ID of a computable algorithm.
bool CryptoParameters(HashAlgorithmId algorithm, uint32_t* providerType, platform::ALG_ID* algId,
                      uint32_t* digestSize) {
    const HashAlgorithmInfo* info = GetHashAlgorithmInfo(algorithm);
    if (info == nullptr || info->digestSize == 0) return false;
    switch (algorithm) {
        case kHashMd2:
            *algId = platform::CALG_MD2;
            break;
        case kHashMd4:
            *algId = platform::CALG_MD4;
            break;
        case kHashMd5:
            *algId = platform::CALG_MD5;
            break;
        case kHashSha1:
            *algId = platform::CALG_SHA1;
            break;
        case kHashSha256:
            *algId = platform::CALG_SHA_256;
            break;
        case kHashSha384:
            *algId = platform::CALG_SHA_384;
            break;
        case kHashSha512:
            *algId = platform::CALG_SHA_512;
            break;
        // An algorithm without a case above is refused even if its table entry has a digest size.
        default:
            return false;
    }
    *providerType = info->cryptProviderType == kProviderTypeRsaAes ? platform::PROV_RSA_AES
                                                                   : platform::PROV_RSA_FULL;
    *digestSize = info->digestSize;
    return true;
}

}  // namespace

// The high word starts from a code chosen by length and takes in one matrix entry per set bit; the
// low word is a rotating XOR. For "a" (0x61, n = 1) row 14 gives 0x1021 ^ 0x2462 ^ 0x48C4 =
// 0x7C87, so high = 0xE1F0 ^ 0x7C87 = 0x9D77. The low word goes 0x61, 0xC2, 0xCE88, and the key is
// 0x9D77CE88.
uint32_t LegacyPasswordKey(std::u16string_view password) {
    if (password.empty()) return 0;
    uint8_t bytes[16] = {};
    const size_t n = std::min(password.size(), kMaxLegacyChars);
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = password[i];
        // One byte stands for each character: the low one, or the high one when the low is zero,
        // so U+0100 counts as 0x01.
        bytes[i] = static_cast<uint8_t>((c & 0xFF) != 0 ? (c & 0xFF) : (c >> 8));
    }
    uint32_t high = kInitialCode[n - 1];
    for (size_t i = 0; i < n; ++i) {
        // A matrix row has seven entries, so bit 7 of a byte counts in the low word only.
        for (int bit = 0; bit < 7; ++bit) {
            if (bytes[i] & (1u << bit)) high ^= kEncryptionMatrix[kMaxLegacyChars - n + i][bit];
        }
    }
    uint32_t low = 0;
    for (size_t i = n; i-- > 0;) low = RotateLow(low) ^ bytes[i];
    // 0xCE4B has bit 15 set, which neither the rotation nor n can clear, so a non-empty password
    // cannot give key 0, the value for an empty one.
    low = RotateLow(low) ^ static_cast<uint32_t>(n) ^ 0xCE4B;
    SecureZero(bytes, sizeof bytes);
    return (high << 16) | low;
}

HRESULT HashLegacyKey(HashAlgorithmId algorithm, uint32_t key, const uint8_t* salt,
                      uint32_t saltCount, uint32_t spinCount, SecretBytes& out) {
    out.Wipe();
    if (key == 0) return E_INVALIDARG;
    static constexpr char kHex[] = "0123456789ABCDEF";
    uint8_t text[kLegacyKeyTextLength * 2];
    // Lowest byte first: key 0x9D77CE88 becomes "88CE779D", each digit followed by a zero byte.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t byte = (key >> (8 * i)) & 0xFF;
        text[4 * i] = static_cast<uint8_t>(kHex[byte >> 4]);
        text[4 * i + 1] = 0;
        text[4 * i + 2] = static_cast<uint8_t>(kHex[byte & 0xF]);
        text[4 * i + 3] = 0;
    }
    HRESULT hr;
    try {
        hr = HashWithAlgorithm(algorithm, salt, saltCount, text, sizeof text, spinCount, out);
    } catch (...) {
        SecureZero(text, sizeof text);
        throw;
    }
    SecureZero(text, sizeof text);
    return hr;
}

HRESULT HashWithAlgorithm(HashAlgorithmId algorithm, const uint8_t* salt, uint32_t saltCount,
                          const uint8_t* data, uint32_t dataCount, uint32_t spinCount,
                          SecretBytes& out) {
    out.Wipe();
    uint32_t providerType = 0;
    platform::ALG_ID algId = 0;
    uint32_t digestSize = 0;
    if (!CryptoParameters(algorithm, &providerType, &algId, &digestSize)) return E_INVALIDARG;
    if (spinCount > kMaxSpinCount) return E_INVALIDARG;
    if (salt == nullptr) saltCount = 0;
    if (data == nullptr) dataCount = 0;
    const uint64_t initialLength = uint64_t{saltCount} + dataCount;
    // Summed in 64 bits so that the check sees an overflow; past it, the cast to uint32_t below
    // loses nothing.
    if (initialLength > UINT32_MAX - 8) return E_INVALIDARG;
    // The spin rounds reuse this buffer and need room for a digest and a four-byte counter. With
    // SHA-512, a 16-byte salt and the 16-byte key text fill 32 bytes, but 68 are reserved.
    out.Resize(std::max<uint64_t>(initialLength, digestSize + 4));
    if (saltCount > 0) memcpy(out.data(), salt, saltCount);
    if (dataCount > 0) memcpy(out.data() + saltCount, data, dataCount);
    return HashWithSpinCount(out, providerType, algId, digestSize,
                             static_cast<uint32_t>(initialLength), spinCount);
}

HRESULT HashWithSpinCount(SecretBytes& buffer, uint32_t providerType, platform::ALG_ID algId,
                          uint32_t digestSize, uint32_t initialLength, uint32_t spinCount) {
    using namespace platform;
    if (spinCount > kMaxSpinCount ||
        buffer.size() < std::max<uint64_t>(initialLength, uint64_t{digestSize} + 4)) {
        buffer.Wipe();
        return E_INVALIDARG;
    }
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, providerType, CRYPT_VERIFYCONTEXT)) {
        buffer.Wipe();
        return HResultFromLastError(E_FAIL);
    }
    // The pointer holds for all rounds because the buffer is not resized until the loop is over.
    uint8_t* p = buffer.data();
    HRESULT hr = CryptHashOnce(p, initialLength, p, digestSize, provider, algId);
    for (uint32_t i = 0; i < spinCount && Succeeded(hr); ++i) {
        // The round number, from 0 and lowest byte first, sits right behind the digest: round 258
        // appends 02 01 00 00.
        p[digestSize] = static_cast<uint8_t>(i);
        p[digestSize + 1] = static_cast<uint8_t>(i >> 8);
        p[digestSize + 2] = static_cast<uint8_t>(i >> 16);
        p[digestSize + 3] = static_cast<uint8_t>(i >> 24);
        hr = CryptHashOnce(p, digestSize + 4, p, digestSize, provider, algId);
    }
    CryptReleaseContext(provider, 0);
    if (Succeeded(hr)) {
        buffer.Resize(digestSize);
    } else {
        buffer.Wipe();
    }
    return hr;
}

HRESULT CryptHashOnce(const uint8_t* data, uint32_t length, uint8_t* digest, uint32_t digestSize,
                      platform::HCRYPTPROV provider, platform::ALG_ID algId) {
    using namespace platform;
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, algId, 0, 0, &hash)) return HResultFromLastError(E_FAIL);
    // Passed in as the room at digest and returned as the bytes written; a different length counts
    // as failure. The digest is written only after CryptHashData has consumed the input, so the
    // two ranges may overlap.
    uint32_t size = digestSize;
    const bool ok = CryptHashData(hash, data, length, 0) &&
                    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == digestSize;
    // Read before CryptDestroyHash, which could replace the last error.
    const HRESULT hr = ok ? S_OK : HResultFromLastError(E_FAIL);
    CryptDestroyHash(hash);
    return hr;
}

}  // namespace mw
