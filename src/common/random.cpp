/*
 * Fills a buffer from the system's CryptoAPI generator and reports failure through the thread's
 * last error.
 */
#include "common/random.h"

#include "common/error.h"
#include "platform/crypto_hash.h"
#include "platform/last_error.h"

namespace mw {

HRESULT GenerateRandomBytes(uint8_t* buffer, uint32_t n) {
    using namespace platform;
    try {
        HCRYPTPROV prov = 0;
        if (CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
            const BOOL ok = CryptGenRandom(prov, n, buffer);
            // Releasing the context may change the last error, so it is saved first and put back
            // for HResultFromLastError.
            const uint32_t error = ok ? 0 : GetLastError();
            CryptReleaseContext(prov, 0);
            if (ok) return S_OK;
            SetLastError(error);
        }
    } catch (...) {
    }
    return HResultFromLastError(S_FALSE);
}

}  // namespace mw
