// The import run: setup, the three input forms, the OLE wrapper, the search
// for the main parts, the opening of parts and the entry of the main
// document's two passes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/error.h"
#include "host/host_document.h"
#include "host/host_parameters.h"
#include "import/core/cimport.h"
#include "platform/com_storage.h"
#include "platform/memory_query.h"

namespace mw {

namespace {

// Checked for the global handle and for the file, where it applies to the bytes from the current
// position on. The memory block has no such lower limit and only has to be non-empty.
constexpr uint64_t kMinimumPackageBytes = 10;
// The size has to exceed this value, so 512 bytes exactly are still handed to the zip reader. The
// same test keeps the signature comparison inside the data.
constexpr uint64_t kCompoundFileMinimum = 512;
constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Both the lowest version accepted and the one the import then works with: Setup refuses anything
// below it and lowers anything above it to this value.
constexpr uint32_t kLowestHostVersion = HostBufferHeader::kVersion;

constexpr CLSID kPackageStorageClass = {
    0xF4754C9B, 0x64F5, 0x4B40, {0x8A, 0xF4, 0x67, 0x97, 0x32, 0xAC, 0x06, 0x07}};

// The order matters when LocateMainParts has to search by content type: a plain document is
// preferred to a template, and both to the macro-enabled forms.
constexpr std::array<ContentTypeId, 4> kMainDocumentTypes = {
    ContentTypeId::kWmlDocumentMain, ContentTypeId::kWmlTemplateMain,
    ContentTypeId::kMsWordDocumentMacroEnabledMain,
    ContentTypeId::kMsWordTemplateMacroEnabledTemplateMain};

// How one main part is found: by relationship first, then by content type. Where strict is
// kNoRelationshipType, FindNamingEither tries the Transitional type alone.
struct MainPartSearch {
    RelationshipTypeId transitional;
    RelationshipTypeId strict;
    ContentTypeId contentType;
};

// Records 1 to 12 (record 0, the main document, has its own search).
constexpr std::array<MainPartSearch, kMainPartCount> kMainPartSearch = {{
    {RelationshipTypeId::kOfficeDocument, RelationshipTypeId::kStrictOfficeDocument,
     ContentTypeId::kWmlDocumentMain},
    {RelationshipTypeId::kPackageMetadataCoreProperties, kNoRelationshipType,
     ContentTypeId::kPackageCoreProperties},
    {RelationshipTypeId::kExtendedProperties, RelationshipTypeId::kStrictExtendedProperties,
     ContentTypeId::kExtendedProperties},
    {RelationshipTypeId::kCustomProperties, RelationshipTypeId::kStrictCustomProperties,
     ContentTypeId::kCustomProperties},
    {RelationshipTypeId::kStyles, RelationshipTypeId::kStrictStyles, ContentTypeId::kWmlStyles},
    {RelationshipTypeId::kTheme, RelationshipTypeId::kStrictTheme, ContentTypeId::kTheme},
    {RelationshipTypeId::kSettings, RelationshipTypeId::kStrictSettings,
     ContentTypeId::kWmlSettings},
    {RelationshipTypeId::kFontTable, RelationshipTypeId::kStrictFontTable,
     ContentTypeId::kWmlFontTable},
    {RelationshipTypeId::kNumbering, RelationshipTypeId::kStrictNumbering,
     ContentTypeId::kWmlNumbering},
    {RelationshipTypeId::kComments, RelationshipTypeId::kStrictComments,
     ContentTypeId::kWmlComments},
    {RelationshipTypeId::kOffice2011CommentsExtended, kNoRelationshipType,
     ContentTypeId::kWmlCommentsExtended},
    {RelationshipTypeId::kOffice201609CommentsIds, kNoRelationshipType,
     ContentTypeId::kWmlCommentsIds},
    {RelationshipTypeId::kOffice201808CommentsExtensible, kNoRelationshipType,
     ContentTypeId::kWmlCommentsExtensible},
}};

bool IsMainDocumentType(int32_t type) {
    for (ContentTypeId t : kMainDocumentTypes) {
        if (static_cast<int32_t>(t) == type) return true;
    }
    return false;
}

bool IsCompoundFile(const uint8_t* data, uint64_t size) {
    return size > kCompoundFileMinimum &&
           std::memcmp(data, kCompoundSignature, sizeof(kCompoundSignature)) == 0;
}

// The Transitional relationship wins when the list holds both forms. Null means that neither is
// there, and the caller then falls back on the content types.
const RelationshipRecord* FindNamingEither(const std::vector<RelationshipRecord>& list,
                                           const MainPartSearch& search) {
    const RelationshipRecord* r =
        FindRelationshipNaming(list, static_cast<int32_t>(search.transitional));
    if (r == nullptr && search.strict != kNoRelationshipType) {
        r = FindRelationshipNaming(list, static_cast<int32_t>(search.strict));
    }
    return r;
}

// Counts the element events of a parse.
class ElementEventCounter final : public platform::ISAXContentHandler {
  public:
    // Starts and ends together, the unit in which ParsePart records parseFailedAt_, so that the
    // two can be compared. For a root with one empty child the count is 4.
    uint64_t events = 0;
    HRESULT startDocument() override { return S_OK; }
    HRESULT endDocument() override { return S_OK; }
    HRESULT startElement(const char16_t*, int, const char16_t*, int, const char16_t*, int,
                         platform::ISAXAttributes*) override {
        ++events;
        return S_OK;
    }
    HRESULT endElement(const char16_t*, int, const char16_t*, int, const char16_t*, int) override {
        ++events;
        return S_OK;
    }
    HRESULT characters(const char16_t*, int) override { return S_OK; }
};

// Releases a COM-like interface on scope exit.
template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p != nullptr) p->Release();
    }
};

}  // namespace

// The steps depend on their order. Setup opens the package; the content types and package
// relationships must be read before LocateMainParts, which searches them; the later readers take
// the part names it leaves in mainParts_. The result slot receives the handle only after every
// step has succeeded; when a step throws, it keeps the 0 that Setup stored.
void CImport::Run() {
    Setup();
    ReadContentTypes();
    ReadPackageRelationships();
    LocateMainParts();
    ImportDocProperties();
    SetDocumentPaths();
    ReadFontTable();
    ReadThemePart();
    ImportSettings();
    ReadMainDocument();
    ReadHeadersFooters();
    WriteHostDocument();
    ReturnDocumentInfo();
    *resultSlot_ = reinterpret_cast<uintptr_t>(resultMemory_.Handle());
    // The host has just received the handle through the result slot. The mark has to precede Free,
    // because freeing an owned block here would leave the host with a dead handle.
    resultMemory_.MarkNotOwned();
    resultMemory_.Free();
}

// Only the main story puts its blocks into the arena that ParseMainPart reserves. For other
// stories the result is null, which callers must be ready for.
SharedArena* CImport::BlockArena() {
    return storyKind_ == kStoryMain ? &mainBlockArena_ : nullptr;
}

void CImport::ReadHostParameters() {
    HostParameters& params = hostExchange_.params;
    // The qualification is needed: inside the class the plain name finds this member function and
    // not the free one.
    mw::ReadHostParameters(filterParams_, params);
    if (!params.hasRecord) {
        // From here on a non-null filterParams_ means that a record was read. LoadFromMemoryBlock
        // relies on this before it uses paramsMemorySize_.
        filterParams_ = nullptr;
    } else {
        // The record's version replaces the one Setup took from the result slot. Without a record
        // the slot's version stands.
        hostVersion_ = params.version;
        paramsMemorySize_ = params.memorySize;
    }
    hostWindow_ = params.window;
    dpiX_ = params.dpiX;
    dpiY_ = params.dpiY;
    MarkListedFieldKinds();
}

// The result slot works both ways: on entry its low 16 bits carry the host's version, on success
// it returns the result handle. It is therefore checked and read before it is cleared, and cleared
// before anything that depends on the input can fail.
void CImport::Setup() {
    if (resultSlot_ == nullptr || platform::IsBadWriteRange(resultSlot_, sizeof(uint64_t))) {
        ThrowError(kErrGeneral);
    }
    // The bits above the low 16 are ignored: a slot holding 0x12340005 gives version 5.
    hostVersion_ = static_cast<uint32_t>(*resultSlot_ & 0xFFFFu);
    *resultSlot_ = 0;
    ReadHostParameters();
    // Tested only after ReadHostParameters, since a parameter record may have replaced the version
    // from the slot.
    if (hostVersion_ < kLowestHostVersion) ThrowError(kErrUnsupportedVersion);
    hostVersion_ = kLowestHostVersion;

    // The first input present decides: the global handle, then the file, then the memory block. An
    // input further down is not tried when an earlier one fails, because each loader throws.
    if (input_.Handle() != nullptr) {
        LoadFromHGlobal();
    } else if (file_ != INVALID_HANDLE_VALUE) {
        LoadFromFileHandle();
    } else {
        if (memory_ == nullptr) ThrowError(kErrRead);
        LoadFromMemoryBlock();
    }

    // Index 0 stands for the document level and elements start at 1. top_ points into elements_,
    // so it has to be set again after each resize, as here and in startElement.
    if (elements_.size() < 20) elements_.resize(20);
    if (frames_.size() < 20) frames_.resize(20);
    top_ = &elements_[0];
    // Has to run before the first parse: PrepareParse throws while msxmlVersion_ is negative, and
    // BeginCapture does nothing without the writer flag set here.
    CreateXmlWriter();
    NewTextStore();
}

// The block is left locked on return, as the package has been opened on its bytes. Only the OLE
// path unlocks it, after which it works on the handle.
void CImport::LoadFromHGlobal() {
    const uint64_t size = GlobalHandleSize(input_.Handle());
    if (size < kMinimumPackageBytes) ThrowError(kErrInvalidInput);
    const void* data = input_.Lock();
    if (data == nullptr) ThrowError(kErrInvalidInput);
    OpenPackageBytes(static_cast<const uint8_t*>(data), size);
}

// Reads from the file's current position to its end, not from its beginning, into a block held by
// input_. With 5000 bytes and the position at 1000, 4000 bytes are taken as the package; at 4995
// the remaining 5 are too few and the input is refused. The descriptor is not closed here.
void CImport::LoadFromFileHandle() {
    const int fd = MW_FD_FROM_HANDLE(file_);
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 0) ThrowError(kErrInvalidInput);
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    if (fileSize < kMinimumPackageBytes) ThrowError(kErrInvalidInput);
    const off_t position = lseek(fd, 0, SEEK_CUR);
    // A position at or past the end has to be refused before the subtraction below, which is
    // unsigned and would wrap to a huge size.
    if (position < 0 || static_cast<uint64_t>(position) >= fileSize) ThrowError(kErrInvalidInput);
    const uint64_t remaining = fileSize - static_cast<uint64_t>(position);
    if (remaining < kMinimumPackageBytes) ThrowError(kErrInvalidInput);
    // The zip reader addresses at most 4 GiB.
    if (remaining > std::numeric_limits<uint32_t>::max()) ThrowError(kErrInvalidInput);
    auto* out = static_cast<uint8_t*>(input_.AllocateLocked(GMEM_MOVEABLE, remaining));
    if (out == nullptr) ThrowError(kErrRead);
    uint64_t done = 0;
    while (done < remaining) {
        // One read may deliver less than was asked for, so the loop goes on until all bytes are
        // in. An interrupted call is repeated. An end of file before that point means the file has
        // become shorter since fstat, and counts as a read error.
        const ssize_t n = read(fd, out + done, static_cast<size_t>(remaining - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowError(kErrRead);
        done += static_cast<uint64_t>(n);
    }
    OpenPackageBytes(out, remaining);
}

// The host's pointer comes without a length of its own. The size in the parameter record is used
// if it is non-zero and that whole range is readable; otherwise the readable extent at the address
// is taken, which may reach past the package.
void CImport::LoadFromMemoryBlock() {
    uint64_t size = 0;
    if (filterParams_ != nullptr && paramsMemorySize_ != 0 &&
        !platform::IsBadReadRange(memory_, paramsMemorySize_)) {
        size = paramsMemorySize_;
    } else {
        size = platform::ReadableBytesAt(memory_);
    }
    if (size == 0) ThrowError(kErrInvalidInput);
    // A larger size is cut to the 32-bit limit, while LoadFromFileHandle refuses such an input.
    if (size > std::numeric_limits<uint32_t>::max()) size = std::numeric_limits<uint32_t>::max();
    uint8_t* out = nullptr;
    // An allocation that throws and one that returns null end in the same error code.
    try {
        out = static_cast<uint8_t*>(input_.AllocateLocked(GMEM_MOVEABLE, size));
    } catch (...) {
        ThrowError(kErrRead);
    }
    if (out == nullptr) ThrowError(kErrRead);
    // The copy gives input_ a handle, which OpenOleWrappedPackage needs in order to open the block
    // as a storage.
    std::memcpy(out, memory_, static_cast<size_t>(size));
    OpenPackageBytes(out, size);
}

// All three input forms end here. A compound file is taken as a wrapper around the package,
// anything else as the zip package itself.
void CImport::OpenPackageBytes(const uint8_t* data, uint64_t size) {
    if (IsCompoundFile(data, size)) {
        OpenOleWrappedPackage(data, size);
        return;
    }
    // The size is tested first, so that the cast to 32 bits in the second operand cannot cut it.
    if (size > std::numeric_limits<uint32_t>::max() ||
        !package_.Open(data, static_cast<uint32_t>(size))) {
        // Two parts of one name make the package unreadable, not a non-package.
        ThrowError(package_.HasDuplicateName() ? kErrRead : kErrInvalidInput);
    }
}

// Opens input_'s block as an OLE storage, checks its class, copies the stream "Package" into
// unwrapped_ and opens the zip package there. The data pointer goes unused because the storage is
// built on the handle. A failure at any stage leaves opened false and ends in one error below.
void CImport::OpenOleWrappedPackage(const uint8_t*, uint64_t size) {
    if (input_.Handle() == nullptr) ThrowError(kErrInvalidInput);
    bool opened = false;
    try {
        // Destruction runs in reverse order of declaration: the stream is released first, then the
        // storage, then the bytes under both.
        Released<ILockBytes> bytes;
        Released<IStorage> storage;
        Released<IStream> stream;
        // The caller's pointer into the block must not be used after this; OpenPackageBytes
        // returns straight after the call. The 0 passed below keeps the release of the lock bytes
        // from freeing the handle, which stays with input_.
        input_.Unlock();
        if (Succeeded(platform::CreateILockBytesOnHGlobal(input_.Handle(), 0, &bytes.p)) &&
            Succeeded(platform::StgOpenStorageOnILockBytes(
                bytes.p, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage.p))) {
            STATSTG stat{};
            if (Succeeded(storage.p->Stat(&stat, STATFLAG_NONAME)) &&
                stat.clsid == kPackageStorageClass &&
                Succeeded(storage.p->OpenStream(u"Package", nullptr,
                                                STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p)) &&
                stream.p != nullptr) {
                STATSTG streamStat{};
                // A stream cannot hold more bytes than the file that carries it.
                if (Succeeded(stream.p->Stat(&streamStat, STATFLAG_NONAME)) &&
                    streamStat.cbSize != 0 && streamStat.cbSize != ~uint64_t{0} &&
                    streamStat.cbSize <= size &&
                    streamStat.cbSize <= std::numeric_limits<uint32_t>::max()) {
                    const uint64_t n = streamStat.cbSize;
                    uint8_t* out = unwrapped_.Reset(n, nullptr);
                    uint64_t done = 0;
                    while (out != nullptr && done < n) {
                        ULONG read = 0;
                        const ULONG ask = static_cast<ULONG>(
                            std::min<uint64_t>(n - done, std::numeric_limits<ULONG>::max()));
                        // Zero bytes read also ends the loop, which would otherwise spin on a
                        // stream shorter than its stated size. The stream counts as opened only if
                        // all n bytes arrived.
                        if (Failed(stream.p->Read(out + done, ask, &read)) || read == 0) break;
                        done += read;
                    }
                    opened = out != nullptr && done == n;
                }
            }
        }
    } catch (...) {
        opened = false;
    }
    // The package is opened on the member buffer, so its bytes outlast this function and the
    // storage objects released above. If the unwrapping failed, Open is not called, and the
    // duplicate name is asked about only after it was.
    if (!opened || !package_.Open(unwrapped_.Data(), static_cast<uint32_t>(unwrapped_.Size()))) {
        ThrowError(opened && package_.HasDuplicateName() ? kErrRead : kErrInvalidInput);
    }
}

// Tries the name as given, then the form with backslashes and no leading separator:
// "/word/document.xml" is tried again as "word\document.xml". A name without a slash has no second
// form.
bool CImport::OpenPart(std::u16string_view name, Part& out) const {
    if (package_.GetPart(name, out) != 0) return true;
    if (name.find(u'/') == std::u16string_view::npos) return false;
    std::u16string copy(name);
    if (!copy.empty() && copy.front() == u'/') copy.erase(0, 1);
    for (char16_t& c : copy) {
        if (c == u'/') c = u'\\';
    }
    return package_.GetPart(copy, out) != 0;
}

void CImport::LocateMainParts() {
    for (MainPartRecord& r : mainParts_) r = MainPartRecord{};

    // The main document.
    MainPartRecord& main = mainParts_[kMainDocument];
    bool decided = false;
    // The package relationship has priority. Without an override for its target the part is taken
    // as a plain main document; with an override of another type the relationship is disregarded
    // and the search by content type below decides.
    if (const RelationshipRecord* rel =
            FindNamingEither(packageRelationships_, kMainPartSearch[kMainDocument])) {
        std::u16string name = rel->target;
        ResolveRelationshipTarget(name);
        const ContentTypeEntry* o = FindEntryByKey(overrides_, name);
        if (o == nullptr) {
            main.name = std::move(name);
            main.contentType = static_cast<int32_t>(ContentTypeId::kWmlDocumentMain);
            decided = true;
        } else if (IsMainDocumentType(o->contentType)) {
            main.name = o->key;
            main.contentType = o->contentType;
            decided = true;
        }
    }
    if (!decided) {
        for (ContentTypeId t : kMainDocumentTypes) {
            if (const ContentTypeEntry* o = FindEntryByType(overrides_, static_cast<int32_t>(t))) {
                main.name = o->key;
                main.contentType = o->contentType;
                decided = true;
                break;
            }
        }
    }
    if (!decided) ThrowError(kErrInvalidInput);
    // Needs the main document's name and fills the list in which the loop below looks for styles,
    // settings, numbering and the rest.
    ReadPartRelationships(main.name);

    for (uint32_t i = 1; i < kMainPartCount; ++i) {
        const MainPartSearch& search = kMainPartSearch[i];
        // The property parts hang on the package, the later records on the main document. The
        // comparison relies on the order of the records, which kMainPartSearch follows.
        const bool inPackage = i <= kCustomProperties;
        const RelationshipRecord* rel =
            FindNamingEither(inPackage ? packageRelationships_ : partRelationships_, search);
        MainPartRecord& record = mainParts_[i];
        if (rel != nullptr) {
            record.name = rel->target;
            if (!inPackage) ResolveRelationshipTarget(record.name);
            record.contentType = static_cast<int32_t>(search.contentType);
        } else if (const ContentTypeEntry* o =
                       FindEntryByType(overrides_, static_cast<int32_t>(search.contentType))) {
            record.name = o->key;
            record.contentType = o->contentType;
        }
    }
}

// Returns false for a part the document doesn't have; a part that is there but fails to parse
// throws. The check of the phase keeps a step from starting inside another parse, whose handler
// stack and cursor it would overwrite.
bool CImport::ReadPartStep(std::u16string_view partName, uint32_t phase, ElementHandler root) {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    if (partName.empty()) return false;
    Part part;
    if (!OpenPart(partName, part)) return false;
    ParseWithRoot(part, phase, root);
    return true;
}

void CImport::ParseWithRoot(const Part& part, uint32_t phase, ElementHandler root) {
    // Set before ParsePart, which chooses between scanner and parser by the phase. FinishParse
    // puts it back to idle.
    phase_ = phase;
    InstallRootHandler(root);
    ParsePart(part);
}

// The scanner of the structure pass may read a malformed part through (it
// checks less in the markup the handlers skip); the content pass, whose
// scanner checks all markup as the parser does, then refuses it. Any failure from the structure pass to the end of the
// content pass is therefore set against the parser's verdict: the import
// fails as the parser would have made it fail in the structure pass, with
// the part refused, unless the failure came first.
void CImport::ReadMainDocument() {
    bool scanned = false;
    // Keeps this value unless the structure pass itself fails. A failure in numbering, styles or
    // comments must not set it, since the event count would then belong to another part.
    uint64_t failedAt = kNoParseFailure;
    try {
        try {
            ParseMainPart(kPhaseStructure);
        } catch (...) {
            scanned = reader_.Scanned();
            failedAt = parseFailedAt_;
            throw;
        }
        // Read at once, because the parts that follow may go through the same reader and change
        // its answer.
        scanned = reader_.Scanned();
        ImportNumbering();
        ReadStylesPart();
        ReadComments();
        ParseMainPart(kPhaseContent);
    } catch (...) {
        Part part;
        // If the structure pass failed at event 40 and the parser refuses the part after 12
        // events, the part is reported as inconsistent. If the parser gets to 60 events, the first
        // failure is rethrown unchanged.
        if (scanned && OpenPart(mainParts_[kMainDocument].name, part) &&
            ParserRefusesBefore(part, failedAt)) {
            ThrowError(kErrInconsistent);
        }
        throw;
    }
}

// Both passes over one story part, under the same rule for failures as ReadMainDocument. The
// content pass runs only if the structure pass saw the expected root, and it starts with a text
// store of its own.
void CImport::ParseStoryPart(const Part& part, ElementHandler root) {
    bool scanned = false;
    uint64_t failedAt = kNoParseFailure;
    try {
        try {
            ParseWithRoot(part, kPhaseStructure, root);
        } catch (...) {
            scanned = reader_.Scanned();
            failedAt = parseFailedAt_;
            throw;
        }
        scanned = reader_.Scanned();
        // The flags of the structure pass are still readable here; the next PrepareParse clears
        // them.
        if ((elementFlags_ & kElemRootSeen) != 0) {
            NewTextStore();
            ParseWithRoot(part, kPhaseContent, root);
        } else if (scanned) {
            // No content pass follows to refuse a malformed part.
            scanned = false;
            if (ParserRefusesBefore(part, kNoParseFailure)) ThrowError(kErrInconsistent);
        }
    } catch (...) {
        if (scanned && ParserRefusesBefore(part, failedAt)) ThrowError(kErrInconsistent);
        throw;
    }
}

// Uses a reader, handler and buffer of its own, so the state of the import stays as the failure
// left it. If the data cannot be expanded the answer is false and the original error stands. A
// refusal at exactly the given count does not come before it.
bool CImport::ParserRefusesBefore(const Part& part, uint64_t before) {
    ZipExpandBuffer xml;
    if (part.GetData(xml) != kZipOk) return false;
    ElementEventCounter counter;
    platform::SaxReader reader;
    reader.SetContentHandler(&counter);
    return Failed(reader.Parse(xml.Data(), xml.Size())) && counter.events < before;
}

void CImport::ParseMainPart(uint32_t pass) {
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    if (pass == kPhaseContent) BeginMainContentPass();
    phase_ = pass;
    Part part;
    if (!OpenPart(mainParts_[kMainDocument].name, part)) ThrowError(kErrGeneral);
    // Counted anew in each structure pass; the content pass uses the number to size the text
    // store.
    if (pass == kPhaseStructure) mainParagraphsScanned_ = 0;
    // The content pass reads the markup the structure pass inflated.
    if (pass == kPhaseContent && store_ != nullptr && mainXml_.Holds(part)) {
        store_->ReserveForMarkup(mainXml_.Size(), mainParagraphsScanned_);
        // The blocks take at most about twice the markup (two bytes a
        // character and the records); pages are mapped only as the blocks
        // are written, and blocks that do not fit take storage of their own.
        constexpr uint64_t kArenaSlack = 1u << 20;
        // For 3 MiB of markup this reserves 7 MiB: twice the size plus the slack.
        mainBlockArena_.Reserve(2 * mainXml_.Size() + kArenaSlack, HostBufferHeader::kSize);
    }
    InstallRootHandler(&CImport::OnDocumentRoot);
    ParsePart(part, mainXml_);
    // The content pass is the last to read the main document.
    if (pass == kPhaseContent) mainXml_.Release();
    // The flags outlive the parse, as only the next PrepareParse clears them. A part that ended
    // without error but had no document root or no body is refused here, in both passes.
    if ((elementFlags_ & (kElemRootSeen | kElemBodySeen)) != (kElemRootSeen | kElemBodySeen)) {
        ThrowError(kErrInvalidInput);
    }
    if (pass == kPhaseContent) {
        // The main story has to be closed before the text boxes of its shapes are replayed, since
        // they form a story kind of their own.
        EndStory();
        ReplayTextBoxes(kStoryMainTextBox, ShapesOfBlocks(mainBlocks_));
    }
}

void CImport::OnDocumentRoot() {
    if (!CurrentIsW(ElementCode::document)) ThrowError(kErrInvalidInput);
    if ((elementFlags_ & kElemRootSeen) != 0) return;
    elementFlags_ |= kElemRootSeen;
    // The walk has a side effect: NextAttribute stores the root's namespace declarations in its
    // prefix map, where ResolveQName, EvaluateRequires and the captures look prefixes up.
    while (NextAttribute()) {
    }
    PushHandlerPair(&CImport::OnBodyOrBackground, &CImport::PopHandler);
}

}  // namespace mw
