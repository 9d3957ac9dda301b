// Cryptographic provider contexts, hash objects and random bytes with the
// calling conventions of the Win32 CryptoAPI functions of the same names.
// Digests are computed by nettle; random bytes come from getrandom(2).
// Every function returns nonzero on success; on failure it returns 0 and sets
// the thread's last error (mw::platform::GetLastError) to the CryptoAPI code.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace mw::platform {

using HCRYPTPROV = uintptr_t;
using HCRYPTHASH = uintptr_t;
using HCRYPTKEY = uintptr_t;
using ALG_ID = uint32_t;

// Provider types.
constexpr uint32_t PROV_RSA_FULL = 1;
constexpr uint32_t PROV_RSA_AES = 24;

// Context flags: only verify-only contexts (no key container) exist here.
constexpr uint32_t CRYPT_VERIFYCONTEXT = 0xF0000000u;

// Hash algorithm ids (class 4 = hash, type 0 = any, then the SID).
constexpr ALG_ID CALG_MD2 = 0x8001;
constexpr ALG_ID CALG_MD4 = 0x8002;
constexpr ALG_ID CALG_MD5 = 0x8003;
constexpr ALG_ID CALG_SHA1 = 0x8004;
constexpr ALG_ID CALG_SHA_256 = 0x800C;
constexpr ALG_ID CALG_SHA_384 = 0x800D;
constexpr ALG_ID CALG_SHA_512 = 0x800E;

// CryptGetHashParam parameters.
constexpr uint32_t HP_ALGID = 1;
constexpr uint32_t HP_HASHVAL = 2;
constexpr uint32_t HP_HASHSIZE = 4;

// Error codes set as last error.
constexpr uint32_t ERROR_MORE_DATA = 234;
constexpr uint32_t NTE_BAD_HASH = 0x80090002u;
constexpr uint32_t NTE_BAD_ALGID = 0x80090008u;
constexpr uint32_t NTE_BAD_FLAGS = 0x80090009u;
constexpr uint32_t NTE_BAD_TYPE = 0x8009000Au;
constexpr uint32_t NTE_BAD_HASH_STATE = 0x8009000Cu;
constexpr uint32_t NTE_BAD_KEYSET_PARAM = 0x8009001Fu;
constexpr uint32_t NTE_FAIL = 0x80090020u;
constexpr uint32_t NTE_BAD_PROV_TYPE = 0x80090014u;
constexpr uint32_t NTE_BAD_UID = 0x80090001u;

// Opens a verify-only context of `provType` (PROV_RSA_FULL or PROV_RSA_AES).
// REQUIRES: container and provider null, flags CRYPT_VERIFYCONTEXT.
BOOL CryptAcquireContextW(HCRYPTPROV* prov, const char16_t* container, const char16_t* provider,
                          uint32_t provType, uint32_t flags);

// Releases a context made by CryptAcquireContextW. REQUIRES: flags 0 and no
// hash object of the context still alive.
BOOL CryptReleaseContext(HCRYPTPROV prov, uint32_t flags);

// Creates a hash object for `algId`. PROV_RSA_FULL contexts offer MD2, MD4,
// MD5 and SHA-1; PROV_RSA_AES contexts also the SHA-2 family. REQUIRES: key 0.
BOOL CryptCreateHash(HCRYPTPROV prov, ALG_ID algId, HCRYPTKEY key, uint32_t flags,
                     HCRYPTHASH* hash);

// Adds `length` bytes to the hash. Fails with NTE_BAD_HASH_STATE once the
// value has been read.
BOOL CryptHashData(HCRYPTHASH hash, const uint8_t* data, uint32_t length, uint32_t flags);

// Reads HP_ALGID, HP_HASHSIZE (u32 each) or HP_HASHVAL (the digest; reading it
// finishes the hash). A null `data` asks for the size only; a too small
// buffer gets ERROR_MORE_DATA and the size needed in *length.
BOOL CryptGetHashParam(HCRYPTHASH hash, uint32_t param, uint8_t* data, uint32_t* length,
                       uint32_t flags);

// Destroys a hash object, wiping its state.
BOOL CryptDestroyHash(HCRYPTHASH hash);

// Fills `length` bytes with cryptographically strong random bytes.
BOOL CryptGenRandom(HCRYPTPROV prov, uint32_t length, uint8_t* buffer);

}  // namespace mw::platform
