#include "common/module_state.h"

#include <atomic>

#include "platform/heap.h"
#include "platform/last_error.h"

namespace mw {
namespace {

std::atomic<HMODULE> moduleHandle{nullptr};
std::atomic<HEAP> moduleHeap{nullptr};

}  // namespace

BOOL DllMain(HINSTANCE instance, uint32_t reason, void*) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            return OnProcessAttach(instance) ? 1 : 0;
        case DLL_PROCESS_DETACH:
            OnProcessDetach();
            return 1;
        default:
            return 1;
    }
}

bool OnProcessAttach(HMODULE module) {
    if (moduleHandle.load() != nullptr) OnProcessDetach();
    moduleHandle.store(module);
    platform::SetLastError(0);
    return EnsureModuleHeap();
}

void OnProcessDetach() {
    moduleHeap.store(nullptr);
    moduleHandle.store(nullptr);
}

bool EnsureModuleHeap() {
    if (moduleHeap.load() != nullptr) return true;
    HEAP heap = platform::GetProcessHeap();
    if (heap == nullptr) return false;
    HEAP expected = nullptr;
    moduleHeap.compare_exchange_strong(expected, heap);
    return true;
}

HEAP ModuleHeap() {
    return moduleHeap.load();
}

HMODULE ModuleHandle() {
    return moduleHandle.load();
}

}  // namespace mw
