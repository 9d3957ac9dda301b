// The module state: the library's own module handle and the module heap from
// which every allocation of the program is made. Written at process attach
// and detach (and by the allocator's lazy set-up), read everywhere else.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace mw {

constexpr uint32_t DLL_PROCESS_DETACH = 0;
constexpr uint32_t DLL_PROCESS_ATTACH = 1;
constexpr uint32_t DLL_THREAD_ATTACH = 2;
constexpr uint32_t DLL_THREAD_DETACH = 3;

// Process attach and detach; other reasons do nothing. TRUE except when
// attach finds no heap.
BOOL DllMain(HINSTANCE instance, uint32_t reason, void* reserved);

// Records `module` and the module heap (detaching first when a module is
// already recorded) and clears the last error. False when no heap is obtained.
bool OnProcessAttach(HMODULE module);

// Forgets the module heap (never destroying the process heap) and the module.
void OnProcessDetach();

// Takes the process heap unless a heap is recorded; false when none is.
bool EnsureModuleHeap();

// The recorded module heap; null while the module is not set up.
HEAP ModuleHeap();

// The recorded module handle (the base address of the library image); null
// before attach and after detach.
HMODULE ModuleHandle();

// Reads the file version of `module`'s version resource into version[0..3]
// (major, minor, build, revision). False when there is no usable resource.
bool ReadModuleVersion(HMODULE module, uint32_t version[4]);

// Parses a version-information block of `size` bytes; false for a block that
// is too short, not binary, has no terminated key within its length or no
// fixed file information with its signature. Reads nothing beyond `size`.
bool ParseVersionBlock(const uint8_t* block, uint64_t size, uint32_t version[4]);

// Loads the shared library `name` with the error mode set to fail quietly;
// null for a null, unreadable or empty name or when loading fails. The caller
// frees the library (platform::FreeLibrary).
HMODULE LoadLibrarySilently(const char16_t* name);

}  // namespace mw
