// The exported password functions. Neither throws, installs handlers or sets
// up COM; both return their own results.
#include "common/wide_string.h"
#include "mwdocx/mwdocx.h"
#include "protection/protection_record.h"

namespace {

// Length of a NUL-terminated wide string; 0 for a null or unreadable pointer.
size_t TextLength(const WCHAR* text) {
    const int64_t length = mw::WStrLen(text);
    return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace

extern "C" MWDOCX_API HGLOBAL EncryptPassword(const WCHAR* password) {
    try {
        const size_t length = TextLength(password);
        mw::ProtectionRecord record;
        HGLOBAL handle = nullptr;
        if (Failed(
                record.EncryptToHGlobal(length != 0 ? password : nullptr, length, &handle, true))) {
            if (handle != nullptr) GlobalFree(handle);
            return nullptr;
        }
        return handle;
    } catch (...) {
        return nullptr;
    }
}

extern "C" MWDOCX_API UINT VerifyPassword(const WCHAR* password, const WCHAR* marker) {
    try {
        const size_t passwordLength = TextLength(password);
        const size_t markerLength = TextLength(marker);
        if (markerLength == 0) return passwordLength == 0 ? 1 : 0;
        if (passwordLength == 0) return 0;
        mw::ProtectionRecord record;
        if (Failed(record.FromMarkerString(std::u16string_view(marker, markerLength), false))) {
            return 0;
        }
        return record.CheckPassword(password, static_cast<int64_t>(passwordLength)) == S_OK ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
