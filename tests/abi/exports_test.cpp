// Loads the built shared library as a host would and checks its exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace {

TEST(AbiTest, SharedLibraryExportsTheCApi) {
    void* lib = dlopen(mwtest::LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    for (const char* name : {"MV_Import", "MV_Export", "GetFilterInfo", "EncryptPassword",
                             "VerifyPassword", "GlobalAlloc", "GlobalReAlloc", "GlobalLock",
                             "GlobalUnlock", "GlobalSize", "GlobalFree"}) {
        EXPECT_NE(nullptr, dlsym(lib, name)) << name;
    }
    // Internals stay hidden.
    EXPECT_EQ(nullptr, dlsym(lib, "_ZN2mw10ThrowErrorEj"));
    dlclose(lib);
}

}  // namespace
