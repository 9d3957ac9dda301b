/*
 * Keeps provider contexts and hash objects on the heap and hands them to callers as integers
 * holding their addresses. Functions taking such a handle turn it back into a pointer and compare
 * a leading magic number before using the rest. A provider decides which algorithms may be
 * created, but the hash object holds no link back to it. A hash takes data until its value is
 * first read; after that the stored digest answers further reads and new data is refused.
 */
#include "platform/crypto_hash.h"

#include <nettle/nettle-meta.h>
#include <string.h>
#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <new>

#include "platform/last_error.h"

namespace mw::platform {

namespace {

constexpr uint32_t kProviderMagic = 0x50524F56u;  // "PROV"
constexpr uint32_t kHashMagic = 0x48415348u;      // "HASH"
// Bounds the digest array in each hash object; SHA-512, the longest in the table, fills all 64
// bytes.
constexpr uint32_t kMaxDigestSize = 64;

struct Provider {
    uint32_t magic;
    uint32_t type;
};

// Both handle types keep their magic first, so a live provider handle passed as a hash shows PROV
// where HASH is expected and is refused.
struct HashObject {
    uint32_t magic;
    ALG_ID algId;
    const nettle_hash* algorithm;
    void* context;  // algorithm->context_size bytes
    bool finished;
    uint8_t digest[kMaxDigestSize];
};

struct AlgorithmEntry {
    ALG_ID algId;
    const nettle_hash* algorithm;
    bool needsAesProvider;
};

// A new entry needs a digest of at most kMaxDigestSize bytes, since Finish writes digest_size
// bytes into the fixed array.
const AlgorithmEntry kAlgorithms[] = {
    {CALG_MD2, &nettle_md2, false},       {CALG_MD4, &nettle_md4, false},
    {CALG_MD5, &nettle_md5, false},       {CALG_SHA1, &nettle_sha1, false},
    {CALG_SHA_256, &nettle_sha256, true}, {CALG_SHA_384, &nettle_sha384, true},
    {CALG_SHA_512, &nettle_sha512, true},
};

BOOL Fail(uint32_t error) {
    SetLastError(error);
    return 0;
}

Provider* ProviderFrom(HCRYPTPROV prov) {
    auto* p = reinterpret_cast<Provider*>(prov);
    return (p != nullptr && p->magic == kProviderMagic) ? p : nullptr;
}

HashObject* HashFrom(HCRYPTHASH hash) {
    auto* h = reinterpret_cast<HashObject*>(hash);
    return (h != nullptr && h->magic == kHashMagic) ? h : nullptr;
}

// Computes the digest at most once per object: nettle's digest call also resets the context, so a
// second one would give the digest of an empty message.
void Finish(HashObject* h) {
    if (h->finished) return;
    h->algorithm->digest(h->context, h->algorithm->digest_size, h->digest);
    h->finished = true;
}

// Stores the value low byte first whatever the host order: 0x8004 becomes 04 80 00 00. With null
// data the incoming *length is ignored and 4 is reported.
BOOL PutU32(uint32_t value, uint8_t* data, uint32_t* length) {
    if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (data == nullptr) {
        *length = sizeof value;
        return 1;
    }
    if (*length < sizeof value) {
        *length = sizeof value;
        return Fail(ERROR_MORE_DATA);
    }
    for (uint32_t i = 0; i < sizeof value; ++i) data[i] = static_cast<uint8_t>(value >> (8 * i));
    *length = sizeof value;
    return 1;
}

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* prov, const char16_t* container, const char16_t* provider,
                          uint32_t provType, uint32_t flags) {
    if (prov == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *prov = 0;
    if (container != nullptr || provider != nullptr) return Fail(NTE_BAD_KEYSET_PARAM);
    if (flags != CRYPT_VERIFYCONTEXT) return Fail(NTE_BAD_FLAGS);
    if (provType != PROV_RSA_FULL && provType != PROV_RSA_AES) return Fail(NTE_BAD_PROV_TYPE);
    auto* p = new (std::nothrow) Provider{kProviderMagic, provType};
    if (p == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *prov = reinterpret_cast<HCRYPTPROV>(p);
    return 1;
}

BOOL CryptReleaseContext(HCRYPTPROV prov, uint32_t flags) {
    Provider* p = ProviderFrom(prov);
    if (p == nullptr) return Fail(NTE_BAD_UID);
    if (flags != 0) return Fail(NTE_BAD_FLAGS);
    p->magic = 0;
    delete p;
    return 1;
}

BOOL CryptCreateHash(HCRYPTPROV prov, ALG_ID algId, HCRYPTKEY key, uint32_t flags,
                     HCRYPTHASH* hash) {
    if (hash == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *hash = 0;
    const Provider* p = ProviderFrom(prov);
    if (p == nullptr) return Fail(NTE_BAD_UID);
    if (key != 0) return Fail(NTE_BAD_KEYSET_PARAM);
    if (flags != 0) return Fail(NTE_BAD_FLAGS);
    const AlgorithmEntry* entry = nullptr;
    for (const AlgorithmEntry& e : kAlgorithms) {
        if (e.algId == algId) entry = &e;
    }
    if (entry == nullptr || (entry->needsAesProvider && p->type != PROV_RSA_AES)) {
        return Fail(NTE_BAD_ALGID);
    }
    auto* h = new (std::nothrow) HashObject{};
    void* context = ::operator new(entry->algorithm->context_size, std::nothrow);
    // Both allocations are tried before this check, so either may be null here; deleting a null
    // pointer does nothing.
    if (h == nullptr || context == nullptr) {
        delete h;
        ::operator delete(context);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    h->magic = kHashMagic;
    h->algId = algId;
    h->algorithm = entry->algorithm;
    h->context = context;
    h->algorithm->init(h->context);
    *hash = reinterpret_cast<HCRYPTHASH>(h);
    return 1;
}

BOOL CryptHashData(HCRYPTHASH hash, const uint8_t* data, uint32_t length, uint32_t flags) {
    HashObject* h = HashFrom(hash);
    if (h == nullptr) return Fail(NTE_BAD_HASH);
    if (flags != 0) return Fail(NTE_BAD_FLAGS);
    if (h->finished) return Fail(NTE_BAD_HASH_STATE);
    // Placed after the state check, so even an empty addition fails once the digest has been read,
    // while null data is accepted with length 0.
    if (length == 0) return 1;
    if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    h->algorithm->update(h->context, length, data);
    return 1;
}

BOOL CryptGetHashParam(HCRYPTHASH hash, uint32_t param, uint8_t* data, uint32_t* length,
                       uint32_t flags) {
    HashObject* h = HashFrom(hash);
    if (h == nullptr) return Fail(NTE_BAD_HASH);
    if (flags != 0) return Fail(NTE_BAD_FLAGS);
    switch (param) {
        case HP_ALGID:
            return PutU32(h->algId, data, length);
        case HP_HASHSIZE:
            return PutU32(h->algorithm->digest_size, data, length);
        case HP_HASHVAL: {
            if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
            const uint32_t size = h->algorithm->digest_size;
            if (data == nullptr) {
                *length = size;
                return 1;
            }
            if (*length < size) {
                *length = size;
                return Fail(ERROR_MORE_DATA);
            }
            // Reached only when the buffer is large enough. A size query, or a 16-byte buffer for
            // SHA-1, which needs 20, leaves the hash open for more data.
            Finish(h);
            memcpy(data, h->digest, size);
            *length = size;
            return 1;
        }
        default:
            return Fail(NTE_BAD_TYPE);
    }
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
    HashObject* h = HashFrom(hash);
    if (h == nullptr) return Fail(NTE_BAD_HASH);
    // The size comes from h->algorithm, so the context has to be wiped and freed before the object
    // itself is cleared.
    explicit_bzero(h->context, h->algorithm->context_size);
    ::operator delete(h->context);
    explicit_bzero(h, sizeof *h);
    delete h;
    return 1;
}

BOOL CryptGenRandom(HCRYPTPROV prov, uint32_t length, uint8_t* buffer) {
    if (ProviderFrom(prov) == nullptr) return Fail(NTE_BAD_UID);
    if (length == 0) return 1;
    if (buffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    size_t done = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues after the bytes already filled. On another error the buffer may be partly written.
    while (done < length) {
        const ssize_t got = getrandom(buffer + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Fail(NTE_FAIL);
        }
        done += static_cast<size_t>(got);
    }
    return 1;
}

}  // namespace mw::platform
