// MV_Export and the lifecycle of CExporter: the root and child constructors,
// the per-export defaults and the completion of a child exporter.
#include <algorithm>
#include <new>

#include "common/error.h"
#include "export/exporter.h"
#include "export/objects/export_object.h"
#include "export/position_marks.h"
#include "host/le_bytes.h"
#include "package/package.h"
#include "platform/system_values.h"

namespace mw {

namespace {

// The context a child exporter shares: its parent's. Throws 9 when the
// parent or the parent object is missing.
ExportContext& ParentContext(CExporter* parent, ExportObject* parentObject) {
    // A function does this check because context is a reference: it must be bound in the
    // initialiser list, before the child constructor's body could test anything.
    if (parent == nullptr || parentObject == nullptr) ThrowError(kErrGeneral);
    return parent->context;
}

}  // namespace

// ownedContext is declared before context, so it exists when the reference binds to it; keep that
// member order. hooks is built from *this while the members declared after it are not yet
// constructed.
CExporter::CExporter(HGLOBAL hostBuffer, HANDLE outputFile_, HGLOBAL* outputHandleSlot_,
                     void* params_, uint32_t* sizeSlot_)
    : ownedContext(std::make_unique<ExportContext>()),
      context(*ownedContext),
      hooks(MakeStoryHooks(*this)),
      outputFile(outputFile_),
      outputHandleSlot(outputHandleSlot_),
      params(params_),
      sizeSlot(sizeSlot_) {
    // The destructor calls Free on input too, so the not-owned marker is what leaves the host's
    // handle with the host.
    const uint32_t notOwned = GlobalMemory::kNotOwned;
    input.Attach(hostBuffer, &notOwned);
    Reset();
}

// ownedContext stays null and context refers to the parent's, so the parent must outlive the
// child. If InitChild throws, ~CExporter does not run; just the members' own destructors do.
CExporter::CExporter(CExporter* parent_, ExportObject* parentObject_, uint32_t storyKind_)
    : context(ParentContext(parent_, parentObject_)),
      hooks(MakeStoryHooks(*this)),
      parent(parent_),
      parentObject(parentObject_) {
    InitChild(storyKind_);
}

CExporter::~CExporter() {
    // The lists hold raw pointers, so destroying the vectors alone would leak the objects.
    DeleteObjectLists();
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
    if (parent == nullptr) {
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
    // This value lies above the 24-bit colour range, so no plain page colour equals it; OpenInput
    // stores it too for the host values 0x50000000, 0x80000000 and 0xFF000000.
    backgroundColour = 0x80000000;
    docHeaderSize = 48;
    defaultTabStop = 1134;
    sdtNamespace = 66;
    sdtNamespaceValue = -1;
}

void CExporter::InitChild(uint32_t kind) {
    // Must come first: Reset also writes storyKind, defaultTabStop and sdtNamespace, and would
    // undo the values set below.
    Reset();
    // A parent with flags 0x10208 gives 0x10200, so the output-to-file bit is not inherited.
    flags = parent->flags & kExpChildFlagMask;
    windowColour = parent->windowColour;
    windowTextColour = parent->windowTextColour;

    // The story is the text frame's own host document buffer.
    const FrameState* textFrame = parentObject->kind == kObjectTextFrame
                                      ? static_cast<const FrameState*>(parentObject)
                                      : nullptr;
    if (textFrame == nullptr || textFrame->hostBuffer == nullptr) ThrowError(kErrInvalidInput);
    // The pointer is borrowed from the frame and input stays unattached, so parentObject must
    // outlive this exporter.
    hostData = textFrame->hostBuffer;
    hostDataSize = textFrame->hostBufferSize;
    hostWindow = parent->hostWindow;
    hostDC = parent->hostDC;
    paramFlags = parent->paramFlags;
    protectionFlags = parent->protectionFlags;
    if (hostDataSize < 2) ThrowError(kErrInvalidInput);
    hostVersion = hostfmt::Ld16(hostData + HostBufferHeader::kVersionAt);
    if (hostVersion > HostBufferHeader::kVersion) ThrowError(kErrUnsupportedVersion);
    // An older buffer counts as invalid input here, while OpenInput reports older and newer ones
    // alike as unsupported.
    if (hostVersion < HostBufferHeader::kVersion) ThrowError(kErrInvalidInput);
    hostView = ParseHostDocument(hostData, hostDataSize);

    storyKind = kind == 1 ? kStoryHeaderFooterTextBox : kStoryMainTextBox;
    symbolFontIndex = parent->symbolFontIndex;

    // The frame's own document data record, else the one of its buffer.
    if (textFrame->docData != nullptr) {
        DocDataView view;
        if (!ValidateDocDataBlock(textFrame->docData, textFrame->docDataSize, &view)) {
            ThrowError(kErrInvalidInput);
        }
        hostView.docData = textFrame->docData;
        hostView.docDataSize = textFrame->docDataSize;
        hostView.docDataView = view;
    }
    if (hostView.docData != nullptr) {
        docData = hostView.docData;
        docDataSize = hostView.docDataSize;
        // The record's first two bytes give its header size, and the copy is capped by the array
        // and by the record: a stated 60 in a 40-byte record copies 40 bytes. A record under two
        // bytes copies none.
        const uint32_t headerSize = docDataSize >= 2 ? hostfmt::Ld16(docData) : 0;
        const uint32_t copy = std::min<uint32_t>({headerSize, 48, docDataSize});
        std::copy(docData, docData + copy, docHeader.begin());
        docHeaderSize = 48;
    }

    // The numbering level texts and the style tables are the shared ones.
    SetDefaultTabStop(parent->defaultTabStop);
    location = parent->location;
    sdtNamespace = parent->sdtNamespace;
    lcid = parent->lcid;
    languageId = parent->languageId;
    dpi = parent->dpi;
}

}  // namespace mw

extern "C" MWDOCX_API uint16_t MV_Export(HGLOBAL document, HANDLE file, HGLOBAL* output,
                                         void* params, uint32_t* size) {
    return mw::RunGuarded([&] {
        // Created outside the try: when the constructor throws, new releases the memory itself and
        // there is no exporter to destroy.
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
