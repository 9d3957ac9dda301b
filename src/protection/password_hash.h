// The password hash of the editing restriction: the legacy 32-bit password
// key, and the salted iterated digest of that key's text or of the password.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/crypto_hash.h"
#include "platform/win_types.h"
#include "protection/hash_algorithm.h"
#include "protection/secret_buffer.h"

namespace mw {

// Largest spin count that is hashed: the largest the format allows. Larger
// counts (from a document or a marker string) are refused as invalid, so
// that a stored value cannot make a check run for hours.
constexpr uint32_t kMaxSpinCount = 10000000;

// Number of UTF-16 units of the key text (HashLegacyKey).
constexpr uint32_t kLegacyKeyTextLength = 8;

// The legacy password key of the format's legacy algorithm over the first 15
// characters of `password`; 0 for an empty password.
uint32_t LegacyPasswordKey(std::u16string_view password);

// out = the digest of salt followed by the key text (the key's four bytes from
// the lowest, each as two upper-case hexadecimal digits, in UTF-16LE).
// E_INVALIDARG for key 0, else as HashWithAlgorithm.
HRESULT HashLegacyKey(HashAlgorithmId algorithm, uint32_t key, const uint8_t* salt,
                      uint32_t saltCount, uint32_t spinCount, SecretBytes& out);

// out = the salted iterated digest of data: H0 = digest(salt + data), then
// spinCount times H = digest(H + u32le(i)). E_INVALIDARG (out empty) for an
// algorithm that cannot be computed or a spin count above kMaxSpinCount.
HRESULT HashWithAlgorithm(HashAlgorithmId algorithm, const uint8_t* salt, uint32_t saltCount,
                          const uint8_t* data, uint32_t dataCount, uint32_t spinCount,
                          SecretBytes& out);

// Iterates in place: buffer[0, initialLength) is digested into its start, then
// the spin rounds run over digestSize + 4 bytes. On success the buffer is cut
// to the digest; on failure it is emptied. REQUIRES: buffer holds
// max(initialLength, digestSize + 4) bytes.
HRESULT HashWithSpinCount(SecretBytes& buffer, uint32_t providerType, platform::ALG_ID algId,
                          uint32_t digestSize, uint32_t initialLength, uint32_t spinCount);

// One digest of data[0, length) into digest[0, digestSize) (the two may
// overlap). Returns S_OK or the last error as an HRESULT (E_FAIL when none).
HRESULT CryptHashOnce(const uint8_t* data, uint32_t length, uint8_t* digest, uint32_t digestSize,
                      platform::HCRYPTPROV provider, platform::ALG_ID algId);

}  // namespace mw
