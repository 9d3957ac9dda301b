// The library image as a module: its handle (the base address of the image
// that holds this code), its resources (the one version-information block,
// compiled in from the project version), dynamic loading and the process
// error mode.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace mw::platform {

constexpr uint32_t RT_VERSION = 16;
constexpr uint32_t VS_VERSION_INFO = 1;
constexpr uint32_t VS_FFI_SIGNATURE = 0xFEEF04BDu;
constexpr uint32_t SEM_FAILCRITICALERRORS = 0x0001u;
constexpr uint32_t SEM_NOOPENFILEERRORBOX = 0x8000u;

// A located resource.
struct ResourceInfo {
    const uint8_t* data;
    uint32_t size;
};
using HRSRC = const ResourceInfo*;

// The base address of the image (shared library or executable) that holds
// this code.
HMODULE CurrentModule();

// The resource `id` of `type` in `module`; null when there is none. The
// library's image has exactly one: the version block (RT_VERSION, id 1).
HRSRC FindResource(HMODULE module, uint32_t id, uint32_t type);

// The bytes and size of a located resource; null / 0 for a null resource.
const void* LockResource(HRSRC resource);
uint32_t SizeofResource(HMODULE module, HRSRC resource);

// Sets the process error mode and returns the previous one.
uint32_t SetErrorMode(uint32_t mode);

// Loads a shared library by its UTF-8 name; null when it cannot be loaded.
HMODULE LoadLibrary(const char* name);
BOOL FreeLibrary(HMODULE module);
void* GetProcAddress(HMODULE module, const char* name);

}  // namespace mw::platform
