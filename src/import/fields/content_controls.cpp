// Content controls and custom XML containers. In the structure pass each
// w:sdt gets a ContainerRecord with its properties and the decision how it
// reaches the host; in the content pass each w:sdt is matched with its record
// and becomes a host field with its stored markup, a host form field, or only
// its content. Custom XML and smart-tag wrappers are transparent.
#include "import/fields/content_controls.h"

#include "common/date_time.h"
#include "common/value_parse.h"
#include "host/field_vocabulary.h"
#include "import/core/cimport.h"
#include "import/fields/field_stack.h"

namespace mw {

namespace {

constexpr int32_t kNsW = static_cast<int32_t>(NamespaceId::kWordprocessingmlMain);
constexpr int32_t kNsWStrict = static_cast<int32_t>(NamespaceId::kStrictWordprocessingmlMain);
constexpr int32_t kNsW14 = static_cast<int32_t>(NamespaceId::kWord2010Wordml);
constexpr int32_t kNsW15 = static_cast<int32_t>(NamespaceId::kWord2012Wordml);

constexpr uint32_t kModeNone = 0, kModeStored = 1, kModeForm = 2, kModeInStored = 3,
                   kModeInForm = 4, kModeNotKept = 5;
constexpr uint32_t kStateStoredOpen = 1, kStateFormOpen = 2;

constexpr uint32_t Code(ElementCode e) {
    return static_cast<uint32_t>(e);
}

bool InW(int32_t ns) {
    return ns == kNsW || ns == kNsWStrict;
}

constexpr std::u16string_view kGalleries[] = {u"AutoText",
                                              u"Bibliographies",
                                              u"Cover Pages",
                                              u"Equations",
                                              u"Footers",
                                              u"Headers",
                                              u"Page Numbers",
                                              u"Page Numbers (Bottom of Page)",
                                              u"Page Numbers (Margins)",
                                              u"Page Numbers (Top of Page)",
                                              u"Table of Contents",
                                              u"Tables",
                                              u"Text Boxes",
                                              u"Watermarks"};
constexpr size_t kTableOfContentsGallery = 10;

}  // namespace

std::u16string MakeStoredSdtMarkup(std::u16string_view keyword, std::u16string_view markup) {
    std::u16string out(keyword);
    out.push_back(0);
    out += markup;
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::u16string_view StoredSdtMarkupText(std::u16string_view payload) {
    const size_t first = payload.find(u'\0');
    if (first == std::u16string_view::npos) return {};
    std::u16string_view rest = payload.substr(first + 1);
    const size_t second = rest.find(u'\0');
    if (second == std::u16string_view::npos) return {};
    rest = rest.substr(0, second);
    const size_t lt = rest.find(u'<');
    return lt == std::u16string_view::npos ? std::u16string_view{} : rest.substr(lt);
}

int32_t SdtLockIndex(std::u16string_view value) {
    static constexpr std::u16string_view kLocks[] = {u"contentLocked", u"sdtContentLocked",
                                                     u"sdtLocked", u"unlocked"};
    for (size_t i = 0; i < std::size(kLocks); ++i) {
        if (kLocks[i] == value) return static_cast<int32_t>(i);
    }
    return -1;
}

CImport::ContainerRecord::ContainerRecord(ContainerRecord* parentRecord, uint32_t kindOfLevel,
                                          uint32_t levelNumber, uint32_t indexInList,
                                          uint32_t elementNumber)
    : parent(parentRecord),
      kind(kindOfLevel),
      fieldType(kFieldSdtCell + kindOfLevel),
      level(levelNumber),
      index(indexInList),
      element(elementNumber),
      mayBeField(parentRecord != nullptr ? parentRecord->mayBeField : 1) {}

// ---------------------------------------------------------------------------
// Structure pass: records and properties

CImport::ContainerRecord& CImport::NewContainerRecord(uint32_t kind) {
    ++containerLevel_;
    containers_.push_back(std::make_unique<ContainerRecord>(
        currentContainer_, kind, containerLevel_, static_cast<uint32_t>(containers_.size()),
        elementStarts_));
    ContainerRecord& record = *containers_.back();
    if (containerLevels_.size() < containerLevel_ + 1) containerLevels_.resize(containerLevel_ + 1);
    containerLevels_[containerLevel_] = &record;
    currentContainer_ = &record;
    return record;
}

void CImport::EnterContainer(uint32_t kind) {
    NewContainerRecord(kind);
    ElementHandler child = &CImport::ScanSdtRunChild;
    switch (kind) {
        case 0:
            child = &CImport::ScanSdtRowChild;  // cells: the content of a row
            break;
        case 2:
            child = &CImport::ScanSdtBlockChild;
            break;
        case 3:
            child = &CImport::ScanSdtTableChild;  // rows: the content of a table
            break;
        default:
            break;
    }
    PushHandlerPair(child, &CImport::ExitContainer);
}

void CImport::ExitContainer() {
    EndSdtProperties();
    if (containerLevel_ == 0) return;
    if (containerLevel_ < containerLevels_.size()) containerLevels_[containerLevel_] = nullptr;
    --containerLevel_;
    if (currentContainer_ != nullptr) currentContainer_ = currentContainer_->parent;
}

namespace {

// The form-type and text-type flags of a type element. The text-type flag
// marks the rich-text and plain-text controls.
void SetContainerType(CImport::ContainerRecord& r, uint32_t element) {
    r.typeElement = element;
    r.formType =
        element == Code(ElementCode::dropDownList) || element == Code(ElementCode::checkbox) ||
                element == Code(ElementCode::comboBox) || element == Code(ElementCode::date) ||
                element == Code(ElementCode::richText) || element == Code(ElementCode::text)
            ? 1
            : 0;
    r.textType =
        element == Code(ElementCode::richText) || element == Code(ElementCode::text) ? 1 : 0;
}

}  // namespace

void CImport::ReadSdtProperties() {
    ContainerRecord* r = currentContainer_;
    if (r == nullptr) return;
    const int32_t ns = CurrentNs();
    const uint32_t code = static_cast<uint32_t>(CurrentCode());
    if (InW(ns)) {
        switch (static_cast<ElementCode>(code)) {
            case ElementCode::bibliography:
            case ElementCode::citation:
            case ElementCode::equation:
            case ElementCode::group:
            case ElementCode::picture:
            case ElementCode::richText:
            case ElementCode::text:
                SetContainerType(*r, code);
                break;
            case ElementCode::comboBox:
            case ElementCode::dropDownList:
                SetContainerType(*r, code);
                PushHandlerPair(&CImport::OnSdtListChild, &CImport::PopHandler);
                break;
            case ElementCode::date:
                SetContainerType(*r, code);
                while (NextAttribute()) {
                    if (cursor_.code == static_cast<int32_t>(AttributeCode::fullDate) &&
                        InW(cursor_.ns)) {
                        r->fullDate = cursor_.value;
                    }
                }
                PushHandlerPair(&CImport::OnSdtDateChild, &CImport::PopHandler);
                break;
            case ElementCode::docPartObj:
            case ElementCode::docPartList:
                SetContainerType(*r, code);
                PushHandlerPair(&CImport::OnSdtDocPartChild, &CImport::PopHandler);
                break;
            case ElementCode::lock:
                while (NextAttribute()) {
                    if (AttributeIsW(AttributeCode::val)) r->lock = SdtLockIndex(cursor_.value);
                }
                break;
            case ElementCode::showingPlcHdr:
                r->showingPlaceholder = ReadOnOff() ? 1 : 0;
                break;
            default:
                break;
        }
    } else if (ns == kNsW14) {
        if (code == Code(ElementCode::entityPicker)) {
            SetContainerType(*r, code);
        } else if (code == Code(ElementCode::checkbox)) {
            SetContainerType(*r, code);
            r->formType = 1;
            r->checkedSymbol = 0x2612;
            r->uncheckedSymbol = 0x2610;
            PushHandlerPair(&CImport::OnSdtCheckBoxChild, &CImport::PopHandler);
        }
    } else if (ns == kNsW15) {
        if (code == Code(ElementCode::repeatingSection) ||
            code == Code(ElementCode::repeatingSectionItem)) {
            SetContainerType(*r, code);
        }
    }
}

void CImport::OnSdtListChild() {
    if (currentContainer_ == nullptr || !CurrentIsW(ElementCode::listItem)) return;
    std::u16string display, value;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::displayText)) {
            display = cursor_.value;
        } else if (AttributeIsW(AttributeCode::value)) {
            value = cursor_.value;
        }
    }
    constexpr size_t kMaxListItems = 4096;
    if (currentContainer_->listItems.size() < kMaxListItems) {
        currentContainer_->listItems.emplace_back(std::move(display), std::move(value));
    }
}

void CImport::OnSdtDateChild() {
    if (currentContainer_ == nullptr || !CurrentIsW(ElementCode::dateFormat)) return;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::val)) currentContainer_->dateFormat = cursor_.value;
    }
}

void CImport::OnSdtCheckBoxChild() {
    if (currentContainer_ == nullptr || CurrentNs() != kNsW14) return;
    const bool checked = CurrentIs(ElementCode::checkedState);
    if (!checked && !CurrentIs(ElementCode::uncheckedState)) return;
    while (NextAttribute()) {
        if (cursor_.ns != kNsW14 || cursor_.code != static_cast<int32_t>(AttributeCode::val)) {
            continue;
        }
        uint32_t symbol = 0;
        if (ParseHexDigits(cursor_.value, &symbol, 4) && symbol != 0) {
            (checked ? currentContainer_->checkedSymbol : currentContainer_->uncheckedSymbol) =
                static_cast<char16_t>(symbol);
        }
    }
}

void CImport::OnSdtDocPartChild() {
    if (currentContainer_ == nullptr || !CurrentIsW(ElementCode::docPartGallery)) return;
    while (NextAttribute()) {
        if (!AttributeIsW(AttributeCode::val)) continue;
        for (size_t i = 0; i < std::size(kGalleries); ++i) {
            if (kGalleries[i] == cursor_.value && i == kTableOfContentsGallery) {
                currentContainer_->mayBeField = 0;
            }
        }
    }
}

void CImport::EndSdtProperties() {
    ContainerRecord* r = currentContainer_;
    if (r == nullptr || r->propertiesFinished) return;
    r->propertiesFinished = 1;
    const bool form =
        (importOptions_ & kOptionFormFields) != 0 && r->formType && (r->textType || r->kind != 3);
    const auto keptMode = [this](const ContainerRecord& c) {
        return IsFieldTypeKept(c.fieldType) ? kModeStored : kModeNotKept;
    };
    ContainerRecord* parent = r->parent;
    if (parent == nullptr) {
        r->mode = form ? kModeForm : keptMode(*r);
        return;
    }
    if (parent->mode == kModeForm || parent->mode == kModeInForm) {
        r->mode = kModeInForm;
        return;
    }
    if (!form) {
        switch (parent->mode) {
            case kModeNone:
                r->mode = keptMode(*r);
                break;
            case kModeStored:
            case kModeInStored:
                r->mode = kModeInStored;
                break;
            default:
                r->mode = kModeNotKept;
                break;
        }
        return;
    }
    r->mode = kModeForm;
    ContainerRecord* outermost = parent;
    for (ContainerRecord* p = parent; p != nullptr; p = p->parent) {
        if (p->mode != kModeNotKept) p->mode = kModeNone;
        outermost = p;
    }
    if (outermost->mode == kModeNotKept) return;
    for (size_t i = outermost->index + 1; i < r->index && i < containers_.size(); ++i) {
        ContainerRecord& c = *containers_[i];
        const bool open = c.level < containerLevels_.size() && containerLevels_[c.level] == &c;
        if (open) continue;
        if (c.mode == kModeNone) {
            c.mode = keptMode(c);
        } else if (c.mode == kModeInStored) {
            const uint32_t pm = c.parent != nullptr ? c.parent->mode : kModeNone;
            if (pm == kModeStored || pm == kModeInStored) {
                c.mode = kModeInStored;
            } else if (pm == kModeNotKept) {
                c.mode = kModeNotKept;
            } else {
                c.mode = keptMode(c);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Content pass

void CImport::MatchContainers(ElementHandler child) {
    if ((stateFlags_ & kStateCommentText) == 0) {
        ++containerLevel_;
        if ((stateFlags_ & kStateCapturing) != 0) containerSinceCapture_ = true;
        ContainerRecord* match = nullptr;
        while (matchCursor_ < containers_.size()) {
            ContainerRecord& c = *containers_[matchCursor_];
            if (c.element == elementStarts_) {
                match = &c;
                ++matchCursor_;
                break;
            }
            if (c.element > elementStarts_) break;
            ++matchCursor_;
        }
        if (match != nullptr) currentContainer_ = match;
        if (match != nullptr && match->mayBeField && containerFieldState_ != kStateStoredOpen &&
            containerFieldState_ != kStateFormOpen && fieldId_ == 0) {
            attributeValue_.Clear();
            containerFieldType_ = match->fieldType;
            switch (match->mode) {
                case kModeStored:
                    if ((stateFlags_ & kStateCapturing) == 0) {
                        while (NextAttribute()) {
                        }
                        elementFlags_ |= kElemCaptureRequest;
                        containerFieldState_ = kStateStoredOpen;
                        containerOpenLevel_ = containerLevel_;
                    }
                    break;
                case kModeForm:
                    StartContainerFormField(*match);
                    break;
                default:
                    containerFieldState_ = kModeNone;
                    break;
            }
        }
    }
    PushHandlerPair(child, &CImport::CloseContainer);
}

void CImport::MatchContainersOfKind(uint32_t kind) {
    switch (kind) {
        case 0:
            MatchContainers(&CImport::OnSdtCellChild);
            break;
        case 1:
            MatchContainers(&CImport::OnSdtRunChild);
            break;
        case 2:
            MatchContainers(&CImport::OnSdtBlockChild);
            break;
        default:
            MatchContainers(&CImport::OnSdtRowChild);
            break;
    }
}

uint8_t CImport::ContainerFieldFlags(const ContainerRecord& record) const {
    uint8_t flags = 0;
    switch (record.lock) {
        case 0:
            flags = 0x2;
            break;
        case 1:
            flags = 0x3;
            break;
        case 2:
            flags = 0x1;
            break;
        default:
            break;
    }
    if ((flags & 0x1) == 0) {
        for (const ContainerRecord* p = record.parent; p != nullptr; p = p->parent) {
            if (p->lock == 1 || p->lock == 2) {
                flags |= 0x1;
                break;
            }
        }
    }
    return flags;
}

void CImport::StartContainerFormField(const ContainerRecord& record) {
    uint8_t flags = ContainerFieldFlags(record);
    const uint32_t type = record.typeElement;
    const auto start = [&](uint8_t runKind, uint8_t runFlags) {
        EnterFieldResult();
        const uint8_t f = runFlags | 0x10;
        return BeginFieldRunWithData(runKind, &f) != 0;
    };
    if (type == Code(ElementCode::dropDownList) || type == Code(ElementCode::comboBox)) {
        flags = type == Code(ElementCode::dropDownList) ? flags | 0x2 : flags & ~0x2;
        resultMode_ |= kResultFormField;
        if (!start(15, flags)) return;
        attributePayload_.clear();
        bool any = false;
        for (const auto& [display, value] : record.listItems) {
            if (display.empty()) {
                if (any) break;
                continue;
            }
            any = true;
            attributePayload_ += display;
            attributePayload_.push_back(0);
        }
        if (attributePayload_.empty()) attributePayload_.push_back(0);
        attributePayload_.push_back(0);
        attributeValue_.length = static_cast<uint32_t>(attributePayload_.size() * 2);
        attributeValue_.data = attributePayload_.data();
        AddRunAttribute(attributeValue_, kFieldFormDropDown);
    } else if (type == Code(ElementCode::checkbox)) {
        resultMode_ |= kResultFormField;
        if (!start(14, flags)) return;
        checkedSymbol_ = record.checkedSymbol;
        uncheckedSymbol_ = record.uncheckedSymbol;
        attributeValue_.value =
            static_cast<uint32_t>(record.uncheckedSymbol) * 65536u + record.checkedSymbol;
        AddRunAttribute(attributeValue_, kFieldFormCheckBox);
    } else if (type == Code(ElementCode::date)) {
        if (!start(17, flags)) return;
        uint64_t fileTime = 0;
        std::u16string full(TrimBlanks(record.fullDate));
        DateTime when;
        if (!full.empty() && when.Parse(full, 0)) {
            uint64_t ft = 0;
            if (when.ToFileTime(&ft, 0)) fileTime = ft;
        }
        attributePayload_.assign(4, 0);
        for (int i = 0; i < 4; ++i) {
            attributePayload_[i] = static_cast<char16_t>((fileTime >> (16 * i)) & 0xFFFF);
        }
        attributePayload_ += record.dateFormat;
        attributePayload_.push_back(0);
        attributeValue_.length = static_cast<uint32_t>(attributePayload_.size() * 2);
        attributeValue_.data = attributePayload_.data();
        AddRunAttribute(attributeValue_, kFieldFormText);
    } else if (type == Code(ElementCode::richText) || type == Code(ElementCode::text)) {
        if (BeginContainerFieldRun(16, flags) == 0) return;
    } else {
        return;
    }
    containerFieldState_ = kStateFormOpen;
    containerOpenLevel_ = containerLevel_;
}

void CImport::OnSdtCaptureBegun() {}

void CImport::EmitCapturedSdt(std::u16string markup) {
    if (!markup.empty() && containerFieldState_ == kStateStoredOpen) {
        fieldData_ = MakeStoredSdtMarkup(FieldKeywordTable(containerFieldType_), markup);
        const uint8_t flags = fieldFlags_;
        if (BeginFieldRun(7, &flags) != 0) {
            FieldAttributeValue value;
            value.id = fieldId_;
            value.kind = 7;
            value.length = static_cast<uint32_t>(fieldData_.size() * 2) & ~1u;
            value.data = fieldData_.data();
            currentFieldType_ = containerFieldType_;
            AddRunAttribute(value, containerFieldType_);
        }
    }
    fieldData_.clear();
}

void CImport::ResetContainerField() {
    containerFieldType_ = 0;
    containerFieldState_ = 0;
    containerOpenLevel_ = 0;
    stateFlags_ &= ~kStateContainerClosedEarly;
}

void CImport::CloseContainer() {
    if (containerLevel_ == 0) return;
    if (containerOpenLevel_ == containerLevel_ &&
        (containerFieldState_ == kStateStoredOpen || containerFieldState_ == kStateFormOpen)) {
        if (containerFieldState_ == kStateStoredOpen) {
            if ((stateFlags_ & kStateContainerClosedEarly) == 0) EndFieldRun(0);
        } else {
            switch (fieldRunKind_) {
                case 14:
                    CloseCheckBoxField(true);
                    break;
                case 15:
                case 17:
                    CloseDropDownField(true);
                    break;
                case 16:
                    CloseTextFormField(true);
                    break;
                default:
                    EndFieldRun(0);
                    break;
            }
        }
        stateFlags_ &= ~kStateContainerClosedEarly;
        containerFieldState_ = 0;
        containerOpenLevel_ = 0;
    }
    if (currentContainer_ != nullptr) currentContainer_ = currentContainer_->parent;
    --containerLevel_;
    if (containerLevel_ == 0) ResetContainerField();
}

bool CImport::CloseContainerField() {
    if (containerOpenLevel_ == 0 || containerFieldState_ != kStateStoredOpen ||
        (stateFlags_ & kStateContainerClosedEarly) != 0 || fieldId_ == 0) {
        return false;
    }
    stateFlags_ |= kStateContainerClosedEarly;
    EndFieldRun(4);
    return true;
}

void CImport::ClearContainers() {
    containers_.clear();
    containerLevels_.clear();
    currentContainer_ = nullptr;
    matchCursor_ = 0;
    containerFieldType_ = 0;
    containerFieldState_ = 0;
    containerLevel_ = 0;
    containerOpenLevel_ = 0;
    stateFlags_ &= ~kStateContainerClosedEarly;
}

bool CImport::TrimContainerText(bool contentControl, uint32_t keepId) {
    if (!contentControl || currentContainer_ == nullptr || !currentContainer_->showingPlaceholder ||
        store_ == nullptr) {
        return false;
    }
    TextStore& store = *store_;
    if (resultEnd_ > store.TextLength()) resultEnd_ = store.TextLength();
    if (resultStart_ < resultEnd_ && store.text[resultStart_] == 0x0002) {
        uint32_t end = resultEnd_;
        if ((resultMode_ & kResultEndsCut) == 0 && end > resultStart_ + 1) {
            const char16_t last = store.text[end - 1];
            if (last == u'\n' || last == 0) --end;
        }
        if (end >= resultStart_ + 2) {
            const uint32_t oldEnd = resultEnd_;
            store.DeleteRange(resultStart_ + 2, end, 1, keepId);
            resultEnd_ = oldEnd - (end - (resultStart_ + 1));
        }
    } else if (resultStart_ < resultEnd_) {
        store.text[resultStart_] = 0x0002;
        resultMode_ |= kResultPlaceholder;
        store.fieldResultFlag = 1;
        if (resultEnd_ >= resultStart_ + 2)
            store.DeleteRange(resultStart_ + 2, resultEnd_, 1, keepId);
        resultEnd_ = resultStart_ + 1;
        const uint32_t first = store.GetRunExtent(fieldId_, nullptr, nullptr, nullptr);
        if (first != 0) store.runs[first - 1].fieldMode = static_cast<uint16_t>(fieldModeValue_);
    }
    return true;
}

void CImport::OnSdtBlockChild() {
    if (CurrentIsW(ElementCode::sdtContent)) {
        PushHandlerPair(&CImport::DispatchBlockContent, &CImport::PopHandler);
    }
}

void CImport::OnSdtCellChild() {
    if (CurrentIsW(ElementCode::sdtContent)) {
        PushHandlerPair(&CImport::DispatchRowContent, &CImport::PopHandler);
    }
}

void CImport::OnSdtRowChild() {
    if (CurrentIsW(ElementCode::sdtContent)) {
        PushHandlerPair(&CImport::DispatchTableContent, &CImport::PopHandler);
    }
}

void CImport::OnSdtRunChild() {
    if (CurrentIsW(ElementCode::sdtContent)) {
        PushHandlerPair(&CImport::DispatchParagraphContent, &CImport::PopHandler);
    }
}

void CImport::OnDrawing() {
    PushHandlerPair(&CImport::OnDrawingChildSeam, &CImport::EndDrawingSeam);
}

}  // namespace mw
