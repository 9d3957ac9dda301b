/*
 * Offers module, resource and library-loading calls on top of the dynamic loader. The sole
 * resource is a version block built at compile time; a lookup checks the handle against the base
 * address of this image and returns a pointer to a static record, which the lock and size calls
 * only read. Nothing is allocated for a resource, so nothing has to be released. Library handles
 * come from dlopen and go back to dlsym and dlclose.
 */
#include "platform/module.h"

#include <dlfcn.h>

#include <array>
#include <atomic>

#ifndef MWDOCX_VERSION_MAJOR
#error "MWDOCX_VERSION_MAJOR/MINOR/PATCH come from the build"
#endif

namespace mw::platform {
namespace {

// The version-information block: u16 total length, u16 value length (52),
// u16 type (0, binary), the key "VS_VERSION_INFO" with its terminator, padding
// to a multiple of 4, then the 52-byte fixed file information.
constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";
constexpr uint32_t kKeyBytes = sizeof kVersionKey;            // 32, terminator included
// Six header bytes and the 32-byte key end at 38; (38 + 3) & ~3 rounds that up to 40.
constexpr uint32_t kFixedOffset = (6 + kKeyBytes + 3) & ~3u;  // 40
constexpr uint32_t kFixedSize = 52;
constexpr uint32_t kBlockSize = kFixedOffset + kFixedSize;  // 92
static_assert(kBlockSize >= 60);

// The major number fills the high 16 bits and the minor number the low ones, so 2.5 becomes
// 0x00020005. Each part has to fit in 16 bits.
constexpr uint32_t kVersionMs =
    (uint32_t{MWDOCX_VERSION_MAJOR} << 16) | uint32_t{MWDOCX_VERSION_MINOR};
constexpr uint32_t kVersionLs = uint32_t{MWDOCX_VERSION_PATCH} << 16;

constexpr std::array<uint8_t, kBlockSize> MakeVersionBlock() {
    std::array<uint8_t, kBlockSize> b{};
    // Stores the low byte first whatever the host's byte order: 92 is written as 5C 00.
    auto put16 = [&b](uint32_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](uint32_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    put16(0, kBlockSize);
    put16(2, kFixedSize);
    put16(4, 0);
    // Copies 16 code units, terminator included, into bytes 6 to 37. Bytes 38 and 39 keep the
    // zeros of the initialiser as padding.
    for (uint32_t i = 0; i < kKeyBytes / 2; ++i) put16(6 + 2 * i, kVersionKey[i]);
    const uint32_t f = kFixedOffset;
    put32(f + 0, VS_FFI_SIGNATURE);
    put32(f + 4, 0x00010000u);  // structure version 1.0
    put32(f + 8, kVersionMs);   // file version
    put32(f + 12, kVersionLs);
    put32(f + 16, kVersionMs);  // product version
    put32(f + 20, kVersionLs);
    put32(f + 24, 0x3Fu);        // flags mask
    put32(f + 28, 0);            // flags
    put32(f + 32, 0x00040004u);  // operating system: 32-bit Windows NT
    put32(f + 36, 2);            // file type: dynamic-link library
    put32(f + 40, 0);            // subtype
    put32(f + 44, 0);            // date
    put32(f + 48, 0);
    return b;
}

constexpr std::array<uint8_t, kBlockSize> kVersionBlock = MakeVersionBlock();
constexpr ResourceInfo kVersionResource{kVersionBlock.data(), kBlockSize};

std::atomic<uint32_t> errorMode{0};

}  // namespace

HMODULE CurrentModule() {
    Dl_info info{};
    // Any address inside the image would do for dladdr; the function's own is at hand.
    if (dladdr(reinterpret_cast<void*>(&CurrentModule), &info) == 0) return nullptr;
    return info.dli_fbase;
}

HRSRC FindResource(HMODULE module, uint32_t id, uint32_t type) {
    // The null test comes first because CurrentModule returns null when dladdr fails, and two
    // nulls would otherwise compare equal.
    if (module == nullptr || module != CurrentModule()) return nullptr;
    if (type != RT_VERSION || id != VS_VERSION_INFO) return nullptr;
    return &kVersionResource;
}

const void* LockResource(HRSRC resource) {
    return resource == nullptr ? nullptr : resource->data;
}

uint32_t SizeofResource(HMODULE, HRSRC resource) {
    return resource == nullptr ? 0 : resource->size;
}

uint32_t SetErrorMode(uint32_t mode) {
    // The swap is one atomic step, so concurrent callers each get back exactly the value they
    // replaced.
    return errorMode.exchange(mode);
}

HMODULE LoadLibrary(const char* name) {
    if (name == nullptr || *name == 0) return nullptr;
    // RTLD_NOW makes an unresolved function symbol fail the load here instead of at a later call.
    // A null name must not reach dlopen, which would return a handle for the main program.
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

BOOL FreeLibrary(HMODULE module) {
    // dlclose reports success as 0, which is turned into 1 here.
    return module != nullptr && dlclose(module) == 0 ? 1 : 0;
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return dlsym(module, name);
}

}  // namespace mw::platform
