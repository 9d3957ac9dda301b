// MV_Import and the import object's construction and destruction.
#include "common/error.h"
#include "host/document_output.h"
#include "import/core/cimport.h"
#include "platform/system_values.h"

namespace mw {

CImport::CImport(const ImportArguments& args)
    : file_(args.file),
      memory_(args.memory),
      resultSlot_(args.result),
      filterParams_(args.filterParams),
      sixth_(args.sixth) {
    if (args.input != nullptr) {
        const uint32_t notOwned = GlobalMemory::kNotOwned;
        input_.Attach(args.input, &notOwned);
    }
    styleCodePage_ = platform::GetACP();
    hostCodePage_ = platform::GetACP();
    fieldCodePage_ = platform::GetACP();
    // The default tab stops every 720 twips until the settings give another
    // interval: a paragraph without stops of its own takes them.
    DefaultTabStops tabs;
    SetDefaultTabStops(tabs, DefaultTabStops::kInitialInterval);
    paraFormatState_.defaultTabInterval = tabs.interval;
    paraFormatState_.defaultTabsLtr.assign(tabs.left.begin(), tabs.left.end());
    paraFormatState_.defaultTabsRtl.assign(tabs.right.begin(), tabs.right.end());
}

CImport::~CImport() = default;

std::unique_ptr<CImport> CreateImport(const ImportArguments& args) {
    return std::make_unique<CImport>(args);
}

}  // namespace mw

extern "C" MWDOCX_API uint16_t MV_Import(HGLOBAL input, HANDLE file, const void* memory,
                                         uint64_t* result, void* params, uintptr_t extra) {
    const mw::ImportArguments args{input, file, memory, result, params, extra};
    return mw::RunGuarded([&] {
        std::unique_ptr<mw::CImport> import = mw::CreateImport(args);
        import->Run();
    });
}
