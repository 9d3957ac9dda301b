/*
 * Keeps the module's handle and heap for the rest of the program, reads version resources and
 * loads libraries without error boxes. DllMain passes attach and detach on to OnProcessAttach and
 * OnProcessDetach, which set and clear the two shared atomics. EnsureModuleHeap can also fill in
 * the heap later, on demand, so ModuleHeap should be read after it has succeeded.
 */
#include "common/module_state.h"

#include <atomic>
#include <string>

#include "common/wide_string.h"
#include "platform/heap.h"
#include "platform/last_error.h"
#include "platform/module.h"

namespace mw {
namespace {

std::atomic<HMODULE> moduleHandle{nullptr};
std::atomic<HEAP> moduleHeap{nullptr};

}  // namespace

BOOL DllMain(HINSTANCE instance, uint32_t reason, void*) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            // Returning 0 here makes the load of the library fail. The default case covers thread
            // notifications, which need no work.
            return OnProcessAttach(instance) ? 1 : 0;
        case DLL_PROCESS_DETACH:
            OnProcessDetach();
            return 1;
        default:
            return 1;
    }
}

bool OnProcessAttach(HMODULE module) {
    // A repeated attach first drops the old state, so the heap is looked up again.
    if (moduleHandle.load() != nullptr) OnProcessDetach();
    moduleHandle.store(module);
    platform::SetLastError(0);
    return EnsureModuleHeap();
}

void OnProcessDetach() {
    // Only the references are cleared. The heap belongs to the process and is not destroyed, so
    // blocks still in use stay valid.
    moduleHeap.store(nullptr);
    moduleHandle.store(nullptr);
}

bool EnsureModuleHeap() {
    if (moduleHeap.load() != nullptr) return true;
    HEAP heap = platform::GetProcessHeap();
    if (heap == nullptr) return false;
    HEAP expected = nullptr;
    // Threads that race here have all fetched the process heap. The first one stores it, and a
    // failed exchange just means that the value is already there.
    moduleHeap.compare_exchange_strong(expected, heap);
    return true;
}

HEAP ModuleHeap() {
    return moduleHeap.load();
}

HMODULE ModuleHandle() {
    return moduleHandle.load();
}

bool ParseVersionBlock(const uint8_t* block, uint64_t size, uint32_t version[4]) {
    constexpr uint32_t kFixedInfoSize = 52;
    if (block == nullptr || size < 6) return false;
    auto u16 = [block](uint64_t at) {
        return static_cast<uint32_t>(block[at] | (block[at + 1] << 8));
    };
    auto u32 = [&](uint64_t at) { return u16(at) | (u16(at + 2) << 16); };
    const uint32_t total = u16(0);
    // 60 is the smallest possible block: 6 bytes of lengths and type, a 2-byte key terminator and
    // 52 bytes of fixed information. This minimum also keeps the subtraction of kFixedInfoSize
    // below from wrapping.
    if (total < 60 || total > size || u16(2) < kFixedInfoSize || u16(4) != 0) return false;
    uint64_t at = 6;
    for (;;) {
        if (at + 2 > total) return false;  // key not terminated within the block
        const uint32_t unit = u16(at);
        at += 2;
        if (unit == 0) break;
    }
    // The fixed information starts at the next multiple of 4 from the block's start. The key
    // "VS_VERSION_INFO" with its terminator takes 32 bytes, so at moves from 38 to 40.
    at = (at + 3) & ~uint64_t{3};
    if (at > total - kFixedInfoSize || u32(at) != platform::VS_FFI_SIGNATURE) return false;
    // Each 32-bit value packs two parts, the higher one first: 0x00020005 yields 2 and 5. The
    // caller's array is written only after all checks have passed.
    const uint32_t ms = u32(at + 8);
    const uint32_t ls = u32(at + 12);
    version[0] = ms >> 16;
    version[1] = ms & 0xFFFF;
    version[2] = ls >> 16;
    version[3] = ls & 0xFFFF;
    return true;
}

bool ReadModuleVersion(HMODULE module, uint32_t version[4]) {
    try {
        platform::HRSRC resource =
            platform::FindResource(module, platform::VS_VERSION_INFO, platform::RT_VERSION);
        const auto* bytes = static_cast<const uint8_t*>(platform::LockResource(resource));
        if (bytes == nullptr) return false;
        return ParseVersionBlock(bytes, platform::SizeofResource(module, resource), version);
    } catch (...) {
        return false;
    }
}

namespace {

// UTF-8 of a UTF-16 text; false for a lone surrogate.
bool ToUtf8(const char16_t* s, int64_t length, std::string& out) {
    for (int64_t i = 0; i < length; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and steps past its second half: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00u);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

}  // namespace

HMODULE LoadLibrarySilently(const char16_t* name) {
    const int64_t length = WStrLen(name);
    if (length < 1) return nullptr;
    HMODULE module = nullptr;
    try {
        std::string utf8;
        // The name is converted before the error mode changes, so this early return has nothing to
        // restore.
        if (!ToUtf8(name, length, utf8)) return nullptr;
        const uint32_t previous = platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS |
                                                         platform::SEM_NOOPENFILEERRORBOX);
        module = platform::LoadLibrary(utf8.c_str());
        platform::SetErrorMode(previous);
    } catch (...) {
    }
    return module;
}

}  // namespace mw
