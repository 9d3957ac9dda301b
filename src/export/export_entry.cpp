// MV_Export and the lifecycle of CExporter: the root and child constructors,
// the per-export defaults and the completion of a child exporter.
#include <new>

#include "common/error.h"
#include "export/exporter.h"
#include "export/position_marks.h"
#include "package/package.h"
#include "platform/system_values.h"

namespace mw {

CExporter::CExporter(HGLOBAL hostBuffer, HANDLE outputFile_, HGLOBAL* outputHandleSlot_,
                     void* params_, uint32_t* sizeSlot_)
    : outputFile(outputFile_),
      outputHandleSlot(outputHandleSlot_),
      params(params_),
      sizeSlot(sizeSlot_) {
    const uint32_t notOwned = GlobalMemory::kNotOwned;
    input.Attach(hostBuffer, &notOwned);
    root = this;
    Reset();
}

CExporter::CExporter(CExporter* parent_, ExportObject* parentObject_, uint32_t storyKind_)
    : parent(parent_), parentObject(parentObject_) {
    if (parent_ == nullptr || parentObject_ == nullptr) ThrowError(kErrGeneral);
    root = parent_->root;
    InitChild(storyKind_);
}

CExporter::~CExporter() {
    // The archive stays with the host once handed over (marked not owned).
    output.Free();
    input.Free();
}

CExporter* CExporter::Create(HGLOBAL hostBuffer, HANDLE outputFile, HGLOBAL* outputHandleSlot,
                             void* params, uint32_t* sizeSlot) {
    return new CExporter(hostBuffer, outputFile, outputHandleSlot, params, sizeSlot);
}

void CExporter::Destroy(CExporter* exporter) {
    delete exporter;
}

void CExporter::Reset() {
    if (root == this) {
        windowColour = platform::GetSysColor(5);      // COLOR_WINDOW
        windowTextColour = platform::GetSysColor(8);  // COLOR_WINDOWTEXT
    }
    savedStreamFlags = stream.flags();
    savedStreamPrecision = stream.precision();
    savedStreamWidth = stream.width();
    outputSize = 0;
    storyKind = kStoryMain;
    paragraph = ParagraphState{};
    run = RunState{};
    runTable.clear();
    currentSectionNumber = 0;
    currentSection = nullptr;
    ResetFieldState();
    margins = {-1, -1, -1, -1};
    backgroundColour = 0x80000000;
    docHeaderSize = 48;
    defaultTabStop = 1134;
    relativeHeight = 1000000;
    frameZIndex = 1;
    sdtNamespace = 66;
    sdtNamespaceValue = -1;
}

void CExporter::InitChild(uint32_t kind) {
    Reset();
    flags = parent->flags & kExpChildFlagMask;
    windowColour = parent->windowColour;
    windowTextColour = parent->windowTextColour;
    // The text-box writers give the object's host buffer; until they exist no
    // object carries one.
    ThrowError(kErrInvalidInput);
    (void)kind;
}

}  // namespace mw

extern "C" MWDOCX_API uint16_t MV_Export(HGLOBAL document, HANDLE file, HGLOBAL* output,
                                         void* params, uint32_t* size) {
    return mw::RunGuarded([&] {
        mw::CExporter* exporter = mw::CExporter::Create(document, file, output, params, size);
        try {
            mw::ExportDocument(*exporter);
        } catch (...) {
            mw::CExporter::Destroy(exporter);
            throw;
        }
        mw::CExporter::Destroy(exporter);
    });
}
