// The SAX dispatch core of the import object: element stack, handler stack,
// attribute cursor, prefix maps, capture of subtrees and the storing of
// failures raised inside callbacks.
#include <new>

#include "common/colour.h"
#include "common/measure.h"
#include "common/error.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

constexpr int32_t kAttrXmlns = static_cast<int32_t>(AttributeCode::xmlns);
constexpr int32_t kAttrVal = static_cast<int32_t>(AttributeCode::val);
constexpr int32_t kAttrRequires = static_cast<int32_t>(AttributeCode::Requires);
constexpr int32_t kNsMc = static_cast<int32_t>(NamespaceId::kMarkupCompatibility);
constexpr int32_t kNsW = static_cast<int32_t>(NamespaceId::kWordprocessingmlMain);
constexpr int32_t kElemSdt = static_cast<int32_t>(ElementCode::sdt);
constexpr int32_t kElemTxbxContent = static_cast<int32_t>(ElementCode::txbxContent);
// Spare entries beyond the current depth: reaching depth 20 with 20 entries grows the stack to 30.
constexpr size_t kStackGrowth = 10;
// The cursor's count before the current element's attributes are counted.
constexpr int32_t kAttributesNotCounted = -1;

std::u16string_view View(const char16_t* text, int length) {
    // Callers may pass a null pointer or a length of zero or less; both give an empty view.
    if (text == nullptr || length <= 0) return {};
    return {text, static_cast<size_t>(length)};
}

// The code that a failure being handled is stored with.
uint32_t StoredCodeOfCurrentException() {
    try {
        // Rethrows the exception being handled in order to sort it by type. This works only when
        // called from a catch block; with no exception in flight the program would terminate.
        throw;
    } catch (const exception& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    } catch (const ComError& e) {
        return e.hr == E_OUTOFMEMORY ? kErrOutOfMemory : kErrGeneral;
    } catch (...) {
        return kErrGeneral;
    }
}

// The import's codes of names, asked by the reader once per distinct name.
class ImportNameCoder final : public platform::ISAXNameCoder {
  public:
    int32_t ElementNameCode(std::u16string_view localName) override {
        return static_cast<int32_t>(FindElementCode(localName));
    }
    int32_t AttributeNameCode(std::u16string_view localName) override {
        return static_cast<int32_t>(FindAttributeCode(localName));
    }
    int32_t NamespaceCode(std::u16string_view uri) override {
        return static_cast<int32_t>(FindNamespaceId(uri));
    }
};

ImportNameCoder& NameCoder() {
    static ImportNameCoder coder;  // stateless
    return coder;
}

// The Transitional form of a Strict namespace URI (others unchanged).
std::u16string MapToTransitional(std::u16string_view uri) {
    std::u16string text(uri);
    std::u16string mapped;
    return MapStrictNamespace(text, mapped) ? mapped : text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parsing

void CImport::CreateXmlWriter() {
    // The recorder of the platform layer is always available: version 0.
    msxmlVersion_ = 0;
    // BeginCapture ignores capture requests while this flag is missing.
    stateFlags_ |= kStateWriterAvailable;
}

// The buffer belongs to the caller, so the expanded markup can outlive the parse; ParseMainPart
// uses this to read the main document twice. The phase has to be set before the call, as it
// selects scanner or parser.
void CImport::ParsePart(const Part& part, ZipExpandBuffer& xml) {
    const ZipResult r = part.GetData(xml);
    if (r == kZipOutOfMemory) ThrowError(kErrOutOfMemory);
    if (r != kZipOk) ThrowError(kErrRead);
    PrepareParse();
    // The structure pass looks at a small share of the markup: the scanner
    // reads it, counting what the handlers skip. The content pass of the
    // same parts has the scanner check all markup, so that it refuses what
    // the parser refuses; other parts go to the parser.
    using Checks = platform::SaxReader::ScanChecks;
    HRESULT hr = S_OK;
    if (phase_ == kPhaseStructure) {
        hr = reader_.Scan(xml.Data(), xml.Size(), Checks::kReadMarkup);
    } else if (phase_ == kPhaseContent) {
        hr = reader_.Scan(xml.Data(), xml.Size(), Checks::kAllMarkup);
    } else {
        hr = reader_.Parse(xml.Data(), xml.Size());
    }
    try {
        FinishParse(hr);
    } catch (...) {
        // FinishParse has reset the depth and handlers by now but leaves the two counters alone.
        // Their sum is the event at which the parse broke off, comparable with the count in
        // ParserRefusesBefore.
        parseFailedAt_ = uint64_t{elementStarts_} + elementEnds_;
        throw;
    }
}

// Resets what one parse leaves behind for its caller: counters, flags, the stored error and the
// failure position. Whoever needs elementFlags_ from a parse must read it before the next one
// starts. The phase and the root handler are not touched, as they are set beforehand.
void CImport::PrepareParse() {
    elementStarts_ = elementEnds_ = 0;
    parseFailedAt_ = kNoParseFailure;
    elementFlags_ = 0;
    storedError_ = 0;
    handlerStopped_ = false;
    if (msxmlVersion_ < 0) ThrowError(kErrGeneral);
    reader_.SetContentHandler(this);
    reader_.SetErrorHandler(this);
    reader_.SetNameCoder(&NameCoder());
    // The reader numbers the elements, those it skips or passes over too.
    reader_.SetElementCounters(&elementStarts_, &elementEnds_);
    reader_.SetUtf8Characters(this);
}

// Parses bytes in memory with the parser, whatever the phase. Unlike ParsePart it leaves
// parseFailedAt_ unset when the parse fails.
void CImport::RunSaxReader(const uint8_t* data, size_t size) {
    PrepareParse();
    const HRESULT hr = reader_.Parse(data, size);
    FinishParse(hr);
}

void CImport::RunSaxReader(std::u16string_view text) {
    PrepareParse();
    const HRESULT hr = reader_.ParseString(text);
    FinishParse(hr);
}

// Runs after each parse, failed or not. All state is put back to idle before anything is thrown,
// so that a caller who catches the error can go on with another part.
void CImport::FinishParse(HRESULT hr) {
    // The reader's storage of values and names may be released after the
    // parse: the value read last is kept as a copy, the attributes are gone.
    cursor_.value.Hold();
    cursor_.attributes = nullptr;
    cursor_.count = 0;
    // Between parts: idle, no child handler, document level.
    phase_ = kPhaseNone;
    // A parse that broke off inside a captured subtree leaves the capture open. If it stayed open,
    // the markup of the next part would be recorded as well.
    if ((stateFlags_ & kStateCapturing) != 0) EndCapture();
    childHandler_ = nullptr;
    charactersHandler_ = nullptr;
    depth_ = 0;
    skipDepth_ = 0;
    if (!elements_.empty()) top_ = &elements_[0];
    elementContext_ = 0;
    // An error raised in a handler was stored by the callback, because it could not pass through
    // the reader. It is thrown here, ahead of the reader's own less specific result.
    if (storedError_ != 0) ThrowError(storedError_);
    if (Failed(hr)) {
        // A parse that a handler stopped on purpose (no child handler for an
        // element) ends the part without error; any other failure of the
        // reader is a part that could not be read as XML.
        if ((elementFlags_ & kElemAbort) != 0 || !handlerStopped_) ThrowError(kErrInconsistent);
    }
}

// ---------------------------------------------------------------------------
// SAX callbacks

HRESULT CImport::startDocument() {
    depth_ = 0;
    skipDepth_ = 0;
    if (elements_.empty()) elements_.resize(20);
    if (frames_.size() < elements_.size()) frames_.resize(elements_.size());
    top_ = &elements_[0];
    // Frames above the document level belong to elements of this parse.
    for (size_t i = 1; i < frames_.size(); ++i) frames_[i] = HandlerFrame{};
    return S_OK;
}

HRESULT CImport::endDocument() {
    if ((stateFlags_ & kStateCapturing) != 0) EndCapture();
    phase_ = kPhaseNone;
    childHandler_ = nullptr;
    return S_OK;
}

// Returns to the parent's entry and to the context stored in it. At the document level the depth
// stays at 0.
void CImport::PopElement() {
    if (depth_ > 0) --depth_;
    top_ = &elements_[depth_];
    elementContext_ = top_->context;
}

// Each element gets its entry on the stack, then goes to the writer if a capture runs, and is
// dispatched only if it isn't inside a skipped subtree. Dispatch calls the mc handler or the
// current child handler, which may install handlers for the children or ask for a capture.
HRESULT CImport::startElement(const char16_t* uri, int uriLength, const char16_t* localName,
                              int localNameLength, const char16_t* qName, int qNameLength,
                              platform::ISAXAttributes* attributes) {
    // The reader has counted the start (see PrepareParse).
    ++depth_;
    // The growth comes before top_ is set, since a resize can move the entries.
    if (depth_ >= elements_.size()) [[unlikely]] {
        GrowElementStack();
    }
    top_ = &elements_[depth_];
    top_->context = elementContext_;
    // Values for an element without known code and without namespace. An element in a skipped
    // subtree keeps them, as the codes are looked up only after the skip test.
    top_->elementCode = -1;
    top_->ns = -2;

    // Recording comes before the skip test, as a captured subtree may be one that the handlers
    // skip.
    if ((stateFlags_ & kStateCapturing) != 0) [[unlikely]] {
        const HRESULT hr =
            RecordStart(uri, uriLength, localName, localNameLength, qName, qNameLength, attributes);
        if (Failed(hr)) return hr;
    }

    if (skipDepth_ != 0 && depth_ > skipDepth_) {
        // The reader reuses its storage for this element's attributes: the
        // value last read stays readable as a copy of its own.
        cursor_.value.Hold();
        return S_OK;
    }
    // Skipping is the default. Unless its handler resets skipDepth_, as PushHandlerPair does,
    // everything below this element is passed over: for an element at depth 4, those at 5 and
    // deeper, until its end sets the value back to 0.
    skipDepth_ = depth_;
    if (childHandler_ == nullptr) {
        // Tells FinishParse that the import stopped the reader on purpose, so that the failure
        // returned here doesn't count as broken XML.
        handlerStopped_ = true;
        return E_FAIL;
    }

    try {
        elementFlags_ &= ~(kElemHandled | kElemPassedOn);
        if (!top_->prefixMap.empty()) top_->prefixMap.clear();
        // The reader looks each distinct name up once.
        const platform::SaxNameCodes codes = reader_.ElementCodes();
        top_->elementCode = codes.local;
        if (codes.ns != platform::kSaxNoNamespace) {
            top_->ns = codes.ns;
            // Unknown namespace: skipped with its subtree.
            if (codes.ns < 0) return SkipResult();
        }

        // The attributes are counted when a handler first steps through them.
        cursor_.attributes = attributes;
        cursor_.count = kAttributesNotCounted;
        cursor_.index = -1;
        // Minus 2 means that no attribute is current. NextAttribute passes over an attribute with
        // this code.
        cursor_.code = -2;
        cursor_.ns = top_->ns;
        cursor_.elementNs = top_->ns;
        cursor_.value.Reset();
        cursor_.scanDone = 0;
        cursor_.requiresPending = false;

        // Taken before the child handler, so that handlers need not know mc elements, wherever
        // these stand.
        if (top_->ns == kNsMc) {
            OnMarkupCompatibility();
        } else {
            CallChildHandler();
        }

        // The common case, with neither an error nor a capture request from the handler, leaves
        // here.
        if ((elementFlags_ & (kElemAbort | kElemCaptureRequest)) == 0) return SkipResult();
        elementFlags_ &= ~kElemCaptureRequest;
        if ((elementFlags_ & kElemAbort) != 0) return E_FAIL;
        // Started only after the handler has run, because the request comes from it. The element's
        // start is therefore written by BeginCapture and not by RecordStart.
        BeginCapture(uri, uriLength, localName, localNameLength, qName, qNameLength);
        return SkipResult();
    } catch (...) {
        // An exception must not travel through the reader. Its code is kept, the failure result
        // stops the parse, and FinishParse throws the code again.
        storedError_ = StoredCodeOfCurrentException();
        elementFlags_ |= kElemAbort;
        return E_FAIL;
    }
}

[[gnu::noinline]] void CImport::GrowElementStack() {
    // Both stacks are indexed by depth_ and have to cover the same depths. The caller sets top_
    // again afterwards.
    elements_.resize(depth_ + kStackGrowth);
    frames_.resize(depth_ + kStackGrowth);
}

[[gnu::noinline]] HRESULT CImport::RecordStart(const char16_t* uri, int uriLength,
                                               const char16_t* localName, int localNameLength,
                                               const char16_t* qName, int qNameLength,
                                               platform::ISAXAttributes* attributes) {
    // The capture of an sdt covers only what precedes its content. At the sdtContent the recording
    // is completed with an end tag for the sdt, whose real end comes much later, and startElement
    // goes on to dispatch the content to the handlers. For an sdt with sdtPr and sdtContent, the
    // recorded text is the sdt with its sdtPr alone.
    bool endsSdtCapture = false;
    // An sdtContent counts only below the captured sdt, and only while no container has been noted
    // since the capture began.
    if (captureElement_ == kElemSdt && depth_ > captureDepth_ && !containerSinceCapture_ &&
        View(localName, localNameLength) == u"sdtContent") {
        endsSdtCapture =
            IsWordmlNamespace(static_cast<int32_t>(FindNamespaceId(View(uri, uriLength))));
    }
    if (!endsSdtCapture) {
        return writer_.startElement(uri, uriLength, localName, localNameLength, qName, qNameLength,
                                    attributes);
    }
    writer_.endElement(captureUri_.data(), static_cast<int>(captureUri_.size()),
                       captureLocal_.data(), static_cast<int>(captureLocal_.size()),
                       captureQName_.data(), static_cast<int>(captureQName_.size()));
    EndCapture();
    return S_OK;
}

// The child handlers that take most elements are called directly: the
// branches on the handler then follow the markup's own rhythm, which the
// processor learns better than one shared indirect call.
void CImport::CallChildHandler() {
    const ElementHandler child = childHandler_;
    if (child == &CImport::OnParagraphChild) {
        OnParagraphChild();
    } else if (child == &CImport::ReadRunContent) {
        ReadRunContent();
    } else if (child == &CImport::OnCellChild) {
        OnCellChild();
    } else if (child == &CImport::OnRowChild) {
        OnRowChild();
    } else {
        (this->*child)();
    }
}

HRESULT CImport::SkipResult() const {
    // A skipped subtree that no text handler reads and no capture records
    // need not reach the handlers at all: the reader then only counts it.
    const bool skipped = skipDepth_ == depth_ && charactersHandler_ == nullptr &&
                         (stateFlags_ & kStateCapturing) == 0;
    return skipped ? platform::kSaxSkipSubtree : S_OK;
}

// The end goes to the writer first, then the skip state is settled, then the element's end handler
// runs. depth_ still points at the ending element while its handler runs, and PopElement comes
// last.
HRESULT CImport::endElement(const char16_t* uri, int uriLength, const char16_t* localName,
                            int localNameLength, const char16_t* qName, int qNameLength) {
    // The reader has counted the end, and the elements of a subtree it
    // skipped as read.
    HRESULT writerResult = S_OK;
    if ((stateFlags_ & kStateCapturing) != 0) {
        writerResult =
            writer_.endElement(uri, uriLength, localName, localNameLength, qName, qNameLength);
        // The end of the captured element itself: it is recorded by the call above before the
        // capture is closed, and then handled like any other end.
        if (depth_ <= captureDepth_) {
            // During an sdt capture the handlers go on reading the same elements, so such an end
            // falls through to the code below.
            EndCapture();
        } else if (captureElement_ != kElemSdt) {
            // Inside a captured subtree only the writer sees the element.
            PopElement();
            return writerResult;
        }
    }

    if (skipDepth_ != 0) {
        if (depth_ > skipDepth_) {
            PopElement();
            return writerResult;
        }
        // This is the element at which the skip began. Clearing the value lets its next sibling be
        // dispatched.
        skipDepth_ = 0;
    }

    HandlerFrame& frame = frames_[depth_];
    const ElementHandler end = frame.end;
    if (end == nullptr) {
        PopElement();
        return writerResult;
    }
    // Cleared before the call because frames are shared by all elements of one depth: a sibling
    // without an end handler would otherwise run this one again.
    frame.end = nullptr;
    HRESULT result = writerResult;
    try {
        CallEndHandler(end);
    } catch (...) {
        storedError_ = StoredCodeOfCurrentException();
        elementFlags_ |= kElemAbort;
        result = E_FAIL;
    }
    PopElement();
    return result;
}

// The end handler `end` of the element ending; afterwards the child handler
// in force before the element installed its own is back. The common end
// handlers are called directly (see CallChildHandler).
void CImport::CallEndHandler(ElementHandler end) {
    // PopHandler restores the child handler and clears the frame itself, so nothing is left to do
    // after it.
    if (end == &CImport::PopHandler) {
        PopHandler();
        return;
    }
    if (end == &CImport::EndParagraph) {
        EndParagraph();
    } else if (end == &CImport::EndCell) {
        EndCell();
    } else {
        (this->*end)();
    }
    HandlerFrame& after = frames_[depth_];
    // A null here means there is nothing to restore: the end handler has already done it, or no
    // child handler was saved.
    if (after.savedChild != nullptr) {
        childHandler_ = after.savedChild;
        after = HandlerFrame{};
    }
}

HRESULT CImport::characters(const char16_t* chars, int length) {
    // While a capture runs, text goes to the writer alone; a text handler that is installed does
    // not see it.
    if ((stateFlags_ & kStateCapturing) != 0) return writer_.characters(chars, length);
    if (charactersHandler_ == nullptr || length < 1) return S_OK;
    try {
        (this->*charactersHandler_)(chars, length);
        return S_OK;
    } catch (...) {
        storedError_ = StoredCodeOfCurrentException();
        elementFlags_ |= kElemAbort;
        return E_FAIL;
    }
}

// Text reaches the import as UTF-8. Plain insertion into the story takes it as it is; a capture or
// another text handler gets it widened to UTF-16 through characters. If nobody reads it, the
// conversion is saved altogether.
HRESULT CImport::charactersUtf8(const unsigned char* chars, size_t length) {
    const bool capturing = (stateFlags_ & kStateCapturing) != 0;
    if (!capturing && charactersHandler_ == nullptr) return S_OK;  // nobody reads it
    if (!capturing && charactersHandler_ == &CImport::InsertText) {
        try {
            InsertTextUtf8(chars, length);
            return S_OK;
        } catch (...) {
            storedError_ = StoredCodeOfCurrentException();
            elementFlags_ |= kElemAbort;
            return E_FAIL;
        }
    }
    widenedText_.clear();
    platform::AppendUtf8AsUtf16(widenedText_, chars, length);
    const HRESULT hr = characters(widenedText_.data(), static_cast<int>(widenedText_.size()));
    // The buffer is kept from call to call to save allocations, but one grown beyond 65536
    // characters is given back.
    if (widenedText_.capacity() > (1u << 16)) std::u16string().swap(widenedText_);
    return hr;
}

HRESULT CImport::fatalError(const platform::SaxLocator&, const char16_t*, HRESULT) {
    elementFlags_ |= kElemAbort;
    // An error already stored by a handler came first and is the one reported. The abort flag
    // makes FinishParse treat the result as a failure.
    if (storedError_ == 0) storedError_ = kErrInconsistent;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Handler stack

void CImport::PushHandlerPair(ElementHandler child, ElementHandler end) {
    HandlerFrame& frame = frames_[depth_];
    frame.savedChild = childHandler_;
    frame.end = end;
    childHandler_ = child;
    skipDepth_ = 0;
}

// For an element that needs its end but not its children: skipDepth_ is left alone, so the subtree
// is passed over. A handler that wants the children after all has to reset skipDepth_ itself.
void CImport::PushEndHandler(ElementHandler end) {
    HandlerFrame& frame = frames_[depth_];
    frame.savedChild = childHandler_;
    frame.end = end;
    childHandler_ = nullptr;
}

void CImport::PopHandler() {
    HandlerFrame& frame = frames_[depth_];
    // With nothing saved the call changes nothing, so a second call for the same frame does not
    // remove the child handler.
    if (frame.savedChild != nullptr) {
        childHandler_ = frame.savedChild;
        frame = HandlerFrame{};
    }
}

void CImport::ClearTextHandler() {
    charactersHandler_ = nullptr;
    textTarget_ = nullptr;
}

void CImport::InstallRootHandler(ElementHandler root) {
    if (frames_.empty()) frames_.resize(20);
    if (elements_.empty()) elements_.resize(20);
    // The frame of the document level, the one that startDocument leaves untouched when it clears
    // the others.
    HandlerFrame& frame = frames_[0];
    frame.savedChild = childHandler_;
    frame.end = nullptr;
    childHandler_ = root;
    skipDepth_ = 0;
}

// ---------------------------------------------------------------------------
// Attribute cursor

bool CImport::StepAttribute() {
    cursor_.code = -2;
    // An attribute without a namespace of its own is treated as belonging to its element's
    // namespace.
    cursor_.ns = cursor_.elementNs;
    cursor_.value.Reset();
    cursor_.nsText.clear();
    if (cursor_.attributes == nullptr) return false;
    if (cursor_.count == kAttributesNotCounted) {
        int n = 0;
        cursor_.count = Succeeded(cursor_.attributes->getLength(&n)) && n > 0 ? n : 0;
    }
    // Tested before the step as well, so that calls after the end leave the index at the count.
    // With 3 attributes it runs from -1 to 3 and stays there.
    if (cursor_.index >= cursor_.count) return false;
    ++cursor_.index;
    if (cursor_.index >= cursor_.count) return false;
    // The reader looks each distinct name up once; the names themselves are
    // read only for a declaration or an unknown namespace.
    const platform::SaxNameCodes codes = reader_.AttributeCodes(cursor_.index);
    if (codes.local == platform::kSaxNoAttribute) return true;  // code -2, never delivered
    const char16_t* uri = nullptr;
    const char16_t* local = nullptr;
    const char16_t* qName = nullptr;
    int uriLength = 0, localLength = 0, qNameLength = 0;
    if (codes.local == platform::kSaxDeclaration) {
        if (Failed(cursor_.attributes->getName(cursor_.index, &uri, &uriLength, &local,
                                               &localLength, &qName, &qNameLength))) {
            return true;  // no name: code -2, never delivered
        }
        const std::u16string_view uriText = View(uri, uriLength);
        if (!uriText.empty()) {
            cursor_.ns = static_cast<int32_t>(FindNamespaceId(uriText));
            if (cursor_.ns < 0) cursor_.nsText.assign(uriText);
        }
        const std::u16string_view q = View(qName, qNameLength);
        // Seven characters are the prefix "xmlns:" and at least one more. A default declaration
        // has no prefix to resolve and keeps code -2.
        if (q.size() >= 7 && q.substr(0, 6) == u"xmlns:") cursor_.code = kAttrXmlns;
        return true;
    }
    if (codes.ns != platform::kSaxNoNamespace) {
        cursor_.ns = codes.ns;
        if (cursor_.ns < 0 &&
            Succeeded(cursor_.attributes->getName(cursor_.index, &uri, &uriLength, nullptr,
                                                  nullptr, nullptr, nullptr))) {
            cursor_.nsText.assign(View(uri, uriLength));
        }
    }
    cursor_.code = codes.local;
    // The value of an attribute with an unknown name is not fetched, as NextAttribute or the
    // caller's comparison of codes passes it over.
    if (cursor_.code >= 0) {
        const char16_t* value = nullptr;
        int valueLength = 0;
        // A view: the reader keeps the value in place until the next element.
        if (Succeeded(cursor_.attributes->getValue(cursor_.index, &value, &valueLength))) {
            cursor_.value.SetView(View(value, valueLength));
        }
    }
    return true;
}

void CImport::ScanDeclarations() {
    // From the current attribute to the end: namespace declarations into the
    // element's prefix map, mc:Requires remembered for an mc:Choice.
    for (int32_t i = cursor_.index; i < cursor_.count; ++i) {
        const char16_t* uri = nullptr;
        const char16_t* local = nullptr;
        const char16_t* qName = nullptr;
        int uriLength = 0, localLength = 0, qNameLength = 0;
        if (Failed(cursor_.attributes->getName(i, &uri, &uriLength, &local, &localLength, &qName,
                                               &qNameLength))) {
            continue;
        }
        const std::u16string_view q = View(qName, qNameLength);
        const char16_t* value = nullptr;
        int valueLength = 0;
        // The reader reports a declaration with an empty local name. Only prefixed ones are
        // stored, under their full name such as "xmlns:w", which is the key the lookups build.
        if (View(local, localLength).empty()) {
            if (q.size() >= 7 && q.substr(0, 6) == u"xmlns:" &&
                Succeeded(cursor_.attributes->getValue(i, &value, &valueLength))) {
                top_->prefixMap.emplace_back(std::u16string(q),
                                             std::u16string(View(value, valueLength)));
            }
            continue;
        }
        // An attribute without prefix stands in its element's namespace.
        const std::u16string_view uriText = View(uri, uriLength);
        const int32_t ns =
            uriText.empty() ? cursor_.elementNs : static_cast<int32_t>(FindNamespaceId(uriText));
        if (ns == kNsMc &&
            static_cast<int32_t>(FindAttributeCode(View(local, localLength))) == kAttrRequires &&
            Succeeded(cursor_.attributes->getValue(i, &value, &valueLength))) {
            cursor_.requiresValue.assign(View(value, valueLength));
            cursor_.requiresPending = true;
        }
    }
    // Keeps the later declarations of the same element from being added to the prefix map again.
    cursor_.scanDone = 1;
}

// Delivers the attributes with a known namespace or none. Declarations and mc attributes are taken
// out on the way: the first one met triggers a single scan of the rest. The exception is Requires,
// delivered once after the last attribute if the state flag asks for it.
bool CImport::NextAttribute() {
    for (;;) {
        if (!StepAttribute()) {
            if ((stateFlags_ & kStateRequiresEval) != 0 && cursor_.requiresPending) {
                cursor_.requiresPending = false;
                cursor_.code = kAttrRequires;
                cursor_.ns = kNsMc;
                cursor_.value = cursor_.requiresValue;
                return true;
            }
            return false;
        }
        const bool declaration = cursor_.code == kAttrXmlns;
        const bool mc = cursor_.ns == kNsMc;
        if (declaration || mc) {
            if (cursor_.scanDone == 0) ScanDeclarations();
            continue;
        }
        if (cursor_.code == -2 || cursor_.ns == -1) continue;
        return true;
    }
}

// The cursor only moves forward, so attributes passed on the way cannot be found by a later call
// for the same element. To read several, loop over NextAttribute. The namespace is not compared
// here; FindAttributeQ does that.
bool CImport::FindAttribute(AttributeCode code) {
    while (NextAttribute()) {
        if (cursor_.code == static_cast<int32_t>(code)) return true;
    }
    return false;
}

bool CImport::FindAttributeQ(QualifiedId id) {
    while (NextAttribute()) {
        // The namespace fills the upper 16 bits and the name the lower: namespace 3 with code 5
        // gives 0x00030005.
        const uint32_t q = (static_cast<uint32_t>(cursor_.ns) << 16) |
                           (static_cast<uint32_t>(cursor_.code) & 0xFFFFu);
        if (q == id) return true;
    }
    return false;
}

// The result tells whether val was there, not whether it was a number: the default is put in place
// first and the outcome of the parse is not checked. Without val, intValue keeps its previous
// content.
bool CImport::ReadValInt(int32_t defaultValue) {
    if (!FindAttribute(AttributeCode::val)) return false;
    cursor_.intValue = defaultValue;
    ParseInt32(cursor_.value, &cursor_.intValue);
    return true;
}

bool CImport::ReadValUnsigned(uint32_t defaultValue) {
    if (!FindAttribute(AttributeCode::val)) return false;
    cursor_.unsignedValue = defaultValue;
    ParseUnsignedDecimal(cursor_.value, &cursor_.unsignedValue);
    return true;
}

bool CImport::ReadOnOff() {
    // A toggle element without val means on, as in a bare w:b. A value that cannot be read counts
    // as on too.
    if (!FindAttribute(AttributeCode::val)) return true;
    bool on = true;
    if (!ParseOnOff(cursor_.value, &on)) return true;
    return on;
}

bool CImport::ReadHexColor(uint32_t* colour) {
    // Exactly six digits: a longer or shorter value is no colour.
    if (!FindAttribute(AttributeCode::val) || cursor_.value.size() != 6) return false;
    return ParseHexColour(cursor_.value, colour);
}

bool CImport::IsValInWordNamespace() {
    if (!FindAttribute(AttributeCode::val)) return false;
    return IsWordmlNamespace(cursor_.ns);
}

// A val attribute of the main namespace decides alone, at once, whatever bits were gathered before
// it; if it cannot be read the result is 0. Otherwise the single attributes add up: firstRow and
// noVBand both on give 0x20 + 0x400 = 0x420. The val "04A0" stands for firstRow, firstColumn and
// noVBand.
uint32_t CImport::ReadTblLook() {
    uint32_t mask = 0;
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        if (cursor_.code == kAttrVal && cursor_.ns == kNsW) {
            uint32_t v = 0;
            if (ParseHexDigits(cursor_.value, &v, 4)) return v;
            return 0;
        }
        uint32_t bit = 0;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::firstRow:
                bit = 0x20;
                break;
            case AttributeCode::lastRow:
                bit = 0x40;
                break;
            case AttributeCode::firstColumn:
                bit = 0x80;
                break;
            case AttributeCode::lastColumn:
                bit = 0x100;
                break;
            case AttributeCode::noHBand:
                bit = 0x200;
                break;
            case AttributeCode::noVBand:
                bit = 0x400;
                break;
            default:
                break;
        }
        if (bit == 0) continue;
        bool on = true;
        // An attribute that is present but unreadable counts as on, as in ReadOnOff.
        if (!ParseOnOff(cursor_.value, &on)) on = true;
        if (on) mask |= bit;
    }
    return mask;
}

// Works like ReadTblLook, with a val of up to 12 binary digits and a bit for each named attribute:
// firstRow and firstColumn both on give 0x800 + 0x200 = 0xA00.
uint32_t CImport::ReadCnfStyle() {
    uint32_t mask = 0;
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        if (cursor_.code == kAttrVal && cursor_.ns == kNsW) {
            uint32_t v = 0;
            if (ParseBinaryMask(cursor_.value, &v, 12)) return v;
            return 0;
        }
        uint32_t bit = 0;
        const std::u16string_view name = AttributeName(static_cast<AttributeCode>(cursor_.code));
        static constexpr std::pair<std::u16string_view, uint32_t> kBits[] = {
            {u"firstRow", 0x800},         {u"lastRow", 0x400},
            {u"firstColumn", 0x200},      {u"lastColumn", 0x100},
            {u"oddVBand", 0x80},          {u"evenVBand", 0x40},
            {u"oddHBand", 0x20},          {u"evenHBand", 0x10},
            {u"firstRowLastColumn", 0x8}, {u"firstRowFirstColumn", 0x4},
            {u"lastRowLastColumn", 0x2},  {u"lastRowFirstColumn", 0x1},
        };
        for (const auto& [n, b] : kBits) {
            if (n == name) bit = b;
        }
        // Attributes that are not in the table are passed over and do not affect the mask.
        if (bit == 0) continue;
        bool on = true;
        if (!ParseOnOff(cursor_.value, &on)) on = true;
        if (on) mask |= bit;
    }
    return mask;
}

// Resolves the prefix of the current attribute's value. For "pic:name" it looks up "xmlns:pic",
// returns the namespace's id and sets the position to 3, so the local name starts at 4. A missing
// or leading colon, an undeclared prefix or an unknown namespace gives -1 and leaves the position
// untouched.
int32_t CImport::ResolveQName(size_t* colonPosition) {
    const size_t colon = cursor_.value.find(u':');
    if (colon == std::u16string::npos || colon == 0) return -1;
    std::u16string key = u"xmlns:";
    key.append(cursor_.value, 0, colon);
    std::vector<std::pair<std::u16string, std::u16string>> scope;
    CollectInScopeNamespaces(scope);
    for (const auto& [name, uri] : scope) {
        if (name == key) {
            const int32_t id = static_cast<int32_t>(FindNamespaceId(uri));
            if (id < 0) return -1;
            if (colonPosition != nullptr) *colonPosition = colon;
            return id;
        }
    }
    return -1;
}

// The code of the nearest element above the current one. Unless the direct parent is asked for, mc
// elements are stepped over: from a Choice in an AlternateContent in a run the answer is the run.
// The root has no parent and gives -1.
int32_t CImport::EnclosingElement(bool directParent) const {
    for (uint32_t d = depth_; d > 1; --d) {
        const ElementEntry& parent = elements_[d - 1];
        if (!directParent && parent.ns == kNsMc &&
            (parent.elementCode == static_cast<int32_t>(ElementCode::AlternateContent) ||
             parent.elementCode == static_cast<int32_t>(ElementCode::Choice) ||
             parent.elementCode == static_cast<int32_t>(ElementCode::Fallback))) {
            continue;
        }
        return parent.elementCode;
    }
    return -1;
}

void CImport::CollectInScopeNamespaces(
    std::vector<std::pair<std::u16string, std::u16string>>& out) const {
    out.clear();
    // Goes from the root inwards, so that a prefix declared again on an inner element replaces the
    // outer meaning.
    for (uint32_t d = 1; d <= depth_ && d < elements_.size(); ++d) {
        for (const auto& [name, uri] : elements_[d].prefixMap) {
            bool replaced = false;
            for (auto& entry : out) {
                if (entry.first == name) {
                    entry.second = uri;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) out.emplace_back(name, uri);
        }
    }
}

// ---------------------------------------------------------------------------
// Capture

void CImport::BeginCapture(const char16_t* uri, int uriLength, const char16_t* localName,
                           int localNameLength, const char16_t* qName, int qNameLength) {
    // One writer serves all captures, so a request made while one is running is ignored.
    if ((stateFlags_ & kStateWriterAvailable) == 0 || (stateFlags_ & kStateCapturing) != 0) {
        return;
    }
    const bool sdt = top_->elementCode == kElemSdt;
    try {
        captureDepth_ = depth_;
        captureElement_ = top_->elementCode;
        // Walk the attributes to the end so that the element's own
        // declarations are in its prefix map.
        while (NextAttribute()) {
        }
        if (cursor_.scanDone == 0 && cursor_.attributes != nullptr && cursor_.count > 0) {
            cursor_.index = -1;
            ScanDeclarations();
            cursor_.index = cursor_.count;
        }
        captureAttributes_.Clear();
        std::vector<std::pair<std::u16string, std::u16string>> scope;
        CollectInScopeNamespaces(scope);
        // The captured text has to be readable on its own, so its outermost element declares every
        // prefix in scope. These declarations are all the attributes it gets; those of the element
        // itself are not written.
        for (const auto& [name, nsUri] : scope) {
            captureAttributes_.Add(u"", u"", name, sdt ? MapToTransitional(nsUri) : nsUri);
        }
        writer_.Reset();
        writer_.SetOmitXmlDeclaration(sdt);
        captureUri_ =
            sdt ? MapToTransitional(View(uri, uriLength)) : std::u16string(View(uri, uriLength));
        captureLocal_.assign(View(localName, localNameLength));
        captureQName_.assign(View(qName, qNameLength));
        if (Failed(writer_.startDocument()) ||
            Failed(writer_.startElement(
                captureUri_.data(), static_cast<int>(captureUri_.size()), captureLocal_.data(),
                static_cast<int>(captureLocal_.size()), captureQName_.data(),
                static_cast<int>(captureQName_.size()), &captureAttributes_))) {
            throw exception(kErrGeneral);
        }
        // Set only once the outer element is written. From the next element on, RecordStart and
        // the other callbacks feed the writer.
        stateFlags_ |= kStateCapturing;
        containerSinceCapture_ = false;
        if (sdt) OnSdtCaptureBegun();
    } catch (...) {
        // A capture that cannot be started is given up without failing the import: the writer and
        // all capture fields go back to the state of no capture.
        if (sdt) ResetContainerField();
        stateFlags_ &= ~kStateCapturing;
        writer_.Reset();
        captureUri_.clear();
        captureLocal_.clear();
        captureQName_.clear();
        captureElement_ = -1;
        captureDepth_ = 0;
    }
}

// Called at the captured element's end, at the sdtContent, at the end of the document and after a
// parse that broke off. The text of an sdt is emitted, and that of a text box is stored with the
// current shape. Anything else is dropped.
void CImport::EndCapture() {
    try {
        writer_.endDocument();
        if (captureElement_ == kElemSdt) {
            EmitCapturedSdt(writer_.TakeOutput());
        } else if (captureElement_ == kElemTxbxContent) {
            // Text boxes are kept only for shapes of the main story and of headers and footers.
            if (currentShape_ != nullptr &&
                (storyKind_ == kStoryMain || storyKind_ == kStoryHeaderFooter)) {
                currentShape_->textBoxContent = writer_.TakeOutput();
                currentShape_->flags |= CFIShape::kHasTextBox;
            } else {
                writer_.Reset();
            }
        } else {
            writer_.Reset();
        }
    } catch (...) {
        // A failure here costs the text box and not the import. Content and flag are cleared
        // together, so that no shape claims a text box without having its content.
        if (captureElement_ == kElemTxbxContent && currentShape_ != nullptr) {
            currentShape_->textBoxContent.clear();
            currentShape_->flags &= ~CFIShape::kHasTextBox;
        }
    }
    // Reached after success and failure alike, so the next capture finds clean fields and later
    // text goes to the handlers again.
    stateFlags_ &= ~kStateCapturing;
    elementFlags_ &= ~kElemCaptureRequest;
    captureUri_.clear();
    captureLocal_.clear();
    captureQName_.clear();
    captureElement_ = -1;
    captureDepth_ = 0;
}

}  // namespace mw
