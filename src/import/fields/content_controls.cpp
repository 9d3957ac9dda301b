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

constexpr uint32_t kModeNone = ContainerRecord::kModeNone;
constexpr uint32_t kModeStored = ContainerRecord::kModeStored;
constexpr uint32_t kModeForm = ContainerRecord::kModeForm;
constexpr uint32_t kModeInStored = ContainerRecord::kModeInStored;
constexpr uint32_t kModeInForm = ContainerRecord::kModeInForm;
constexpr uint32_t kModeNotKept = ContainerRecord::kModeNotKept;
constexpr uint32_t kStateStoredOpen = ImportContentControls::kFieldStoredOpen;
constexpr uint32_t kStateFormOpen = ImportContentControls::kFieldFormOpen;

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
// Index of "Table of Contents" in kGalleries, counted from 0. It has to move with the entry when
// the list changes.
constexpr size_t kTableOfContentsGallery = 10;

}  // namespace

// The layout is keyword, NUL, markup, NUL, NUL. StoredSdtMarkupText depends on the first two
// separators, so neither the keyword nor the markup may contain a NUL.
std::u16string MakeStoredSdtMarkup(std::u16string_view keyword, std::u16string_view markup) {
    std::u16string out(keyword);
    out.push_back(0);
    out += markup;
    out.push_back(0);
    out.push_back(0);
    return out;
}

// The inverse of MakeStoredSdtMarkup: it takes the text between the first and second NUL and
// starts at the first '<', skipping anything in front of it. A payload with fewer than two NULs,
// or without '<', gives an empty view. The result points into `payload` and must not outlive it.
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

// The position in the list is the stored value: 0 contentLocked, 1 sdtContentLocked, 2 sdtLocked,
// 3 unlocked, and -1 for an unknown name. ContainerRecord::FieldFlags switches on these numbers,
// so the order must not change.
int32_t SdtLockIndex(std::u16string_view value) {
    static constexpr std::u16string_view kLocks[] = {u"contentLocked", u"sdtContentLocked",
                                                     u"sdtLocked", u"unlocked"};
    for (size_t i = 0; i < std::size(kLocks); ++i) {
        if (kLocks[i] == value) return static_cast<int32_t>(i);
    }
    return -1;
}

// The field type is the kind added to kFieldSdtCell, which needs the four control types to be
// consecutive. mayBeField is copied from the parent at this moment, so a control entered after its
// parent was barred from being a field is barred too.
ContainerRecord::ContainerRecord(ContainerRecord* parentRecord, uint32_t kindOfLevel,
                                 uint32_t levelNumber, uint32_t indexInList, uint32_t elementNumber)
    : parent(parentRecord),
      kind(kindOfLevel),
      fieldType(kFieldSdtCell + kindOfLevel),
      level(levelNumber),
      index(indexInList),
      element(elementNumber),
      mayBeField(parentRecord != nullptr ? parentRecord->mayBeField : 1) {}

// ---------------------------------------------------------------------------
// Structure pass: records and properties

ContainerRecord& ImportContentControls::Enter(uint32_t kind, uint32_t element) {
    // Levels count from 1; level 0 means that no control is open, and levels[0] stays unused.
    ++level;
    // Each record is allocated separately so that its address survives growth of the vector;
    // `parent`, `levels` and `current` all hold plain pointers to records. The index equals the
    // position in `records`, in document order, and a parent therefore comes before its children.
    records.push_back(std::make_unique<ContainerRecord>(
        current, kind, level, static_cast<uint32_t>(records.size()), element));
    ContainerRecord& record = *records.back();
    if (levels.size() < level + 1) levels.resize(level + 1);
    levels[level] = &record;
    current = &record;
    return record;
}

void ImportContentControls::Exit() {
    if (level == 0) return;
    // Emptying the slot marks the record as closed, which the loop in FinishProperties tests. The
    // record itself stays in the list for the content pass.
    if (level < levels.size()) levels[level] = nullptr;
    --level;
    if (current != nullptr) current = current->parent;
}

// Finds the record made for the same start tag in the structure pass. Both passes must number
// elements alike, and calls must come in ascending order because the cursor never moves back. With
// records for elements 5, 12 and 20, Match(12) skips 5 and returns the second; Match(15) then
// returns null and leaves the cursor on 20.
ContainerRecord* ImportContentControls::Match(uint32_t element) {
    // The level rises even without a match, because CloseContainer lowers it at the end tag in
    // either case.
    ++level;
    ContainerRecord* match = nullptr;
    while (matchCursor < records.size()) {
        ContainerRecord& c = *records[matchCursor];
        if (c.element == element) {
            match = &c;
            ++matchCursor;
            break;
        }
        if (c.element > element) break;
        ++matchCursor;
    }
    if (match != nullptr) current = match;
    return match;
}

void ImportContentControls::Clear() {
    // `levels` and `current` point into the records freed here, so they have to be reset together
    // with them.
    records.clear();
    levels.clear();
    current = nullptr;
    matchCursor = 0;
    fieldType = 0;
    fieldState = 0;
    level = 0;
    openLevel = 0;
}

ContainerRecord& CImport::NewContainerRecord(uint32_t kind) {
    // The number of the start tag is the key by which MatchContainers finds this record again.
    return containers_.Enter(kind, elementStarts_);
}

// The kind names what the control wraps: 0 cells, 1 runs, 2 blocks, 3 rows. The child handler is
// one step up from that, since a control around cells stands where a row's cells stand.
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
    // The properties are finished before Exit, because FinishProperties works on the current
    // record and Exit makes the parent current. This also gives a control its mode if nothing
    // decided it earlier.
    EndSdtProperties();
    containers_.Exit();
}

namespace {

// The form-type and text-type flags of a type element. The text-type flag
// marks the rich-text and plain-text controls.
void SetContainerType(ContainerRecord& r, uint32_t element) {
    // Each type element overwrites the previous one, so the last one read decides.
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

// Reads one child of the control's properties into the current record. The namespace is checked
// first, then the code; list items, date format, gallery and check box symbols sit one level
// deeper and are left to the handlers pushed here.
void CImport::ReadSdtProperties() {
    ContainerRecord* r = containers_.current;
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
            // The defaults are U+2612 (box with X) and U+2610 (empty box). They are set before the
            // children are read, so that OnSdtCheckBoxChild can replace either one.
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
    if (containers_.current == nullptr || !CurrentIsW(ElementCode::listItem)) return;
    std::u16string display, value;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::displayText)) {
            display = cursor_.value;
        } else if (AttributeIsW(AttributeCode::value)) {
            value = cursor_.value;
        }
    }
    // Bounds the memory a document can claim through list items; items after the 4096th are read
    // and dropped.
    constexpr size_t kMaxListItems = 4096;
    if (containers_.current->listItems.size() < kMaxListItems) {
        containers_.current->listItems.emplace_back(std::move(display), std::move(value));
    }
}

void CImport::OnSdtDateChild() {
    if (containers_.current == nullptr || !CurrentIsW(ElementCode::dateFormat)) return;
    while (NextAttribute()) {
        if (AttributeIsW(AttributeCode::val)) containers_.current->dateFormat = cursor_.value;
    }
}

void CImport::OnSdtCheckBoxChild() {
    if (containers_.current == nullptr || CurrentNs() != kNsW14) return;
    const bool checked = CurrentIs(ElementCode::checkedState);
    if (!checked && !CurrentIs(ElementCode::uncheckedState)) return;
    while (NextAttribute()) {
        if (cursor_.ns != kNsW14 || cursor_.code != static_cast<int32_t>(AttributeCode::val)) {
            continue;
        }
        uint32_t symbol = 0;
        // A value such as "2612" gives U+2612. A value that does not parse, or zero, leaves the
        // earlier symbol in place.
        if (ParseHexDigits(cursor_.value, &symbol, 4) && symbol != 0) {
            (checked ? containers_.current->checkedSymbol : containers_.current->uncheckedSymbol) =
                static_cast<char16_t>(symbol);
        }
    }
}

void CImport::OnSdtDocPartChild() {
    if (containers_.current == nullptr || !CurrentIsW(ElementCode::docPartGallery)) return;
    while (NextAttribute()) {
        if (!AttributeIsW(AttributeCode::val)) continue;
        for (size_t i = 0; i < std::size(kGalleries); ++i) {
            // Of the galleries only the table of contents has an effect: the control may no longer
            // become a field, and MatchContainers then reads just its content. Controls entered
            // inside it later inherit this.
            if (kGalleries[i] == cursor_.value && i == kTableOfContentsGallery) {
                containers_.current->mayBeField = 0;
            }
        }
    }
}

void ImportContentControls::FinishProperties(bool formFields,
                                             const std::array<bool, 4>& keptByKind) {
    ContainerRecord* r = current;
    // The decision is made once per record. Later calls must not repeat it, since a nested form
    // control may have changed this record's mode in the meantime.
    if (r == nullptr || r->propertiesFinished) return;
    r->propertiesFinished = 1;
    // A control becomes a form field only if the option is on and its type has a form. Around rows
    // (kind 3) only the text types qualify, so a drop-down list there is handled as a control
    // without a form.
    const bool form = formFields && r->formType && (r->textType || r->kind != 3);
    const auto keptMode = [&keptByKind](const ContainerRecord& c) {
        return c.kind < keptByKind.size() && keptByKind[c.kind] ? kModeStored : kModeNotKept;
    };
    ContainerRecord* parent = r->parent;
    if (parent == nullptr) {
        r->mode = form ? kModeForm : keptMode(*r);
        return;
    }
    // Inside a form field nothing opens a field of its own, not even a control of a form type.
    if (parent->mode == kModeForm || parent->mode == kModeInForm) {
        r->mode = kModeInForm;
        return;
    }
    // A control without a form follows its parent: inside stored markup it is already part of that
    // markup, under a parent that is not kept it is not kept either, and under a parent without a
    // mode it is decided like an outermost one.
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
    // A form field cannot live inside stored markup, so every enclosing control that was kept
    // gives up its mode and is reduced to its content. Those marked as not kept stay so.
    ContainerRecord* outermost = parent;
    for (ContainerRecord* p = parent; p != nullptr; p = p->parent) {
        if (p->mode != kModeNotKept) p->mode = kModeNone;
        outermost = p;
    }
    if (outermost->mode == kModeNotKept) return;
    // Earlier controls that are already closed may have relied on an ancestor's stored markup
    // which is now gone, so they are decided again. Example: A is stored, its closed child B is
    // "in stored", then a form control C follows in A. A loses its mode, and B gets its own:
    // stored if its kind is kept.
    for (size_t i = outermost->index + 1; i < r->index && i < records.size(); ++i) {
        ContainerRecord& c = *records[i];
        const bool open = c.level < levels.size() && levels[c.level] == &c;
        if (open) continue;
        if (c.mode == kModeNone) {
            c.mode = keptMode(c);
        } else if (c.mode == kModeInStored) {
            // Records are visited in document order, so the parent's mode is already the new one.
            // A child of B in the example above finds B stored again and remains "in stored".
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

void CImport::EndSdtProperties() {
    std::array<bool, 4> keptByKind{};
    for (uint32_t kind = 0; kind < keptByKind.size(); ++kind) {
        // The same sum as in the ContainerRecord constructor, so the answer for a kind is the
        // answer for the field type its records carry.
        keptByKind[kind] = IsFieldTypeKept(kFieldSdtCell + kind);
    }
    containers_.FinishProperties((fields_.options & kOptionFormFields) != 0, keptByKind);
}

// ---------------------------------------------------------------------------
// Content pass

void CImport::MatchContainers(ElementHandler child) {
    if ((stateFlags_ & kStateCommentText) == 0) {
        ContainerRecord* match = containers_.Match(elementStarts_);
        // Notes for the capture under way that a control has begun within it.
        if ((stateFlags_ & kStateCapturing) != 0) containerSinceCapture_ = true;
        // One container field is open at a time: a control inside a stored or form field, or
        // inside any other field run, is read for its content alone. The same holds for a control
        // without a record or barred from being a field.
        if (match != nullptr && match->mayBeField && containers_.fieldState != kStateStoredOpen &&
            containers_.fieldState != kStateFormOpen && fields_.run.id == 0) {
            fields_.attributeValue.Clear();
            containers_.fieldType = match->fieldType;
            switch (match->mode) {
                case kModeStored:
                    if ((stateFlags_ & kStateCapturing) == 0) {
                        while (NextAttribute()) {
                        }
                        // This only requests the capture of the element's markup. The field run is
                        // begun later, in EmitCapturedSdt, when the markup is there.
                        elementFlags_ |= kElemCaptureRequest;
                        containers_.fieldState = kStateStoredOpen;
                        // Remembers which level owns the open field, so that the end of a nested
                        // control does not end it.
                        containers_.openLevel = containers_.level;
                    }
                    break;
                case kModeForm:
                    StartContainerFormField(*match);
                    break;
                default:
                    containers_.fieldState = kModeNone;
                    break;
            }
        }
    }
    // The handlers are pushed whatever was decided above, so the content is read even where no
    // field is started.
    PushHandlerPair(child, &CImport::CloseContainer);
}

// Uses the numbering of EnterContainer; kind 3 and any other value take the row handler.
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

// Bit 0x2 is set by the two locks that cover the content, bit 0x1 by the two that cover the
// control itself. The second is also taken from any ancestor: a contentLocked control (0x2) inside
// an sdtLocked one gives 0x3. An unlocked or unknown lock starts from 0.
uint8_t ContainerRecord::FieldFlags() const {
    uint8_t flags = 0;
    switch (lock) {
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
        for (const ContainerRecord* p = parent; p != nullptr; p = p->parent) {
            if (p->lock == 1 || p->lock == 2) {
                flags |= 0x1;
                break;
            }
        }
    }
    return flags;
}

// Begins the run that suits the control's type and attaches its data. If the run cannot be begun,
// or the type has no form, the function returns before fieldState is set, and CloseContainer then
// has no field to end.
void CImport::StartContainerFormField(const ContainerRecord& record) {
    uint8_t flags = record.FieldFlags();
    const uint32_t type = record.typeElement;
    const auto start = [&](uint8_t runKind, uint8_t runFlags) {
        // The field result is entered before the run begins, and bit 0x10 is added to the flags of
        // every run started through this helper.
        EnterFieldResult();
        const uint8_t f = runFlags | 0x10;
        return BeginFieldRunWithData(runKind, &f) != 0;
    };
    if (type == Code(ElementCode::dropDownList) || type == Code(ElementCode::comboBox)) {
        // For lists bit 0x2 depends on the type, whatever the lock said: set for a drop-down list,
        // cleared for a combo box.
        flags = type == Code(ElementCode::dropDownList) ? flags | 0x2 : flags & ~0x2;
        fields_.resultMode |= kResultFormField;
        if (!start(15, flags)) return;
        fields_.attributePayload.clear();
        bool any = false;
        for (const auto& [display, value] : record.listItems) {
            // An empty string would end the NUL-separated list early. Empty items at the front are
            // skipped, and the first empty one after a real item ends the list: "", "A", "B", "",
            // "C" becomes A, NUL, B, NUL, NUL.
            if (display.empty()) {
                if (any) break;
                continue;
            }
            any = true;
            fields_.attributePayload += display;
            fields_.attributePayload.push_back(0);
        }
        // A list without usable items still becomes two NULs, an empty string and the terminator.
        // The length is in bytes, so "A" and "B" with their NULs and the terminator are 5 units or
        // 10 bytes.
        if (fields_.attributePayload.empty()) fields_.attributePayload.push_back(0);
        fields_.attributePayload.push_back(0);
        fields_.attributeValue.length = static_cast<uint32_t>(fields_.attributePayload.size() * 2);
        fields_.attributeValue.data = fields_.attributePayload.data();
        AddRunAttribute(fields_.attributeValue, kFieldFormDropDown);
    } else if (type == Code(ElementCode::checkbox)) {
        fields_.resultMode |= kResultFormField;
        if (!start(14, flags)) return;
        fields_.checkedSymbol = record.checkedSymbol;
        fields_.uncheckedSymbol = record.uncheckedSymbol;
        // Both symbols share one number, the unchecked one in the high half: the defaults give
        // 0x26102612.
        fields_.attributeValue.value =
            static_cast<uint32_t>(record.uncheckedSymbol) * 65536u + record.checkedSymbol;
        AddRunAttribute(fields_.attributeValue, kFieldFormCheckBox);
    } else if (type == Code(ElementCode::date)) {
        if (!start(17, flags)) return;
        // The time stays 0 if the date is empty, does not parse or cannot be converted; the field
        // is made all the same.
        uint64_t fileTime = 0;
        std::u16string full(TrimBlanks(record.fullDate));
        DateTime when;
        if (!full.empty() && when.Parse(full, 0)) {
            uint64_t ft = 0;
            if (when.ToFileTime(&ft, 0)) fileTime = ft;
        }
        // The payload starts with the 64-bit file time as four 16-bit units, lowest first,
        // followed by the date format and a NUL. With the format "d.M.yyyy" that is 4 + 8 + 1 = 13
        // units, or 26 bytes.
        fields_.attributePayload.assign(4, 0);
        for (int i = 0; i < 4; ++i) {
            fields_.attributePayload[i] = static_cast<char16_t>((fileTime >> (16 * i)) & 0xFFFF);
        }
        fields_.attributePayload += record.dateFormat;
        fields_.attributePayload.push_back(0);
        fields_.attributeValue.length = static_cast<uint32_t>(fields_.attributePayload.size() * 2);
        fields_.attributeValue.data = fields_.attributePayload.data();
        AddRunAttribute(fields_.attributeValue, kFieldFormText);
    } else if (type == Code(ElementCode::richText) || type == Code(ElementCode::text)) {
        if (BeginContainerFieldRun(16, flags) == 0) return;
    } else {
        return;
    }
    // Reached only when a run was begun, so the open state always has a field for CloseContainer
    // to end.
    containers_.fieldState = kStateFormOpen;
    containers_.openLevel = containers_.level;
}

void CImport::OnSdtCaptureBegun() {}

// Receives the markup whose capture MatchContainers requested and turns it into the stored field.
// Nothing is emitted if the markup is empty or the stored state is no longer open.
void CImport::EmitCapturedSdt(std::u16string markup) {
    if (!markup.empty() && containers_.fieldState == kStateStoredOpen) {
        fields_.data = MakeStoredSdtMarkup(FieldKeywordTable(containers_.fieldType), markup);
        const uint8_t flags = fields_.run.flags;
        if (BeginFieldRun(7, &flags) != 0) {
            FieldAttributeValue value;
            // The id is read after BeginFieldRun, so it is that of the run just begun. `data`
            // points into fields_.data, which must stay unchanged until the attribute has been
            // added and is cleared below.
            value.id = fields_.run.id;
            value.kind = 7;
            value.length = static_cast<uint32_t>(fields_.data.size() * 2) & ~1u;
            value.data = fields_.data.data();
            fields_.currentType = containers_.fieldType;
            AddRunAttribute(value, containers_.fieldType);
        }
    }
    fields_.data.clear();
}

void CImport::ResetContainerField() {
    containers_.fieldType = 0;
    containers_.fieldState = 0;
    containers_.openLevel = 0;
    stateFlags_ &= ~kStateContainerClosedEarly;
}

void CImport::CloseContainer() {
    if (containers_.level == 0) return;
    // The field is ended only by the control that opened it; nested controls have a higher level
    // and just step back to their parent.
    if (containers_.openLevel == containers_.level &&
        (containers_.fieldState == kStateStoredOpen || containers_.fieldState == kStateFormOpen)) {
        if (containers_.fieldState == kStateStoredOpen) {
            // CloseContainerField may already have ended this run; a second EndFieldRun would act
            // on whatever run is current by then.
            if ((stateFlags_ & kStateContainerClosedEarly) == 0) EndFieldRun(0);
        } else {
            // The run kinds are those begun in StartContainerFormField: 14 check box, 15 drop-down
            // list or combo box, 16 text, 17 date. A date is closed the same way as a list.
            switch (fields_.run.kind) {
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
        containers_.fieldState = 0;
        containers_.openLevel = 0;
    }
    if (containers_.current != nullptr) containers_.current = containers_.current->parent;
    --containers_.level;
    // Leaving the outermost control drops the remaining field state, so that nothing carries over
    // to the next control.
    if (containers_.level == 0) ResetContainerField();
}

// Ends a stored field before its control's end tag and returns whether it did. The state and the
// level stay set; the flag tells CloseContainer to skip its own EndFieldRun, and CloseContainer
// clears it.
bool CImport::CloseContainerField() {
    if (containers_.openLevel == 0 || containers_.fieldState != kStateStoredOpen ||
        (stateFlags_ & kStateContainerClosedEarly) != 0 || fields_.run.id == 0) {
        return false;
    }
    stateFlags_ |= kStateContainerClosedEarly;
    EndFieldRun(4);
    return true;
}

void CImport::ClearContainers() {
    containers_.Clear();
    stateFlags_ &= ~kStateContainerClosedEarly;
}

// Reduces the result of a control that shows its placeholder to the single character 0x0002.
// Returns false, with nothing changed, if the control does not show a placeholder or there is no
// store; otherwise true, even for an empty result.
bool CImport::TrimContainerText(bool contentControl, uint32_t keepId) {
    if (!contentControl || containers_.current == nullptr ||
        !containers_.current->showingPlaceholder || store_ == nullptr) {
        return false;
    }
    TextStore& store = *store_;
    // The end is clamped to the text first, since the positions below index the text directly.
    if (fields_.resultEnd > store.TextLength()) fields_.resultEnd = store.TextLength();
    if (fields_.resultStart < fields_.resultEnd && store.text[fields_.resultStart] == 0x0002) {
        uint32_t end = fields_.resultEnd;
        // A closing paragraph mark or NUL is spared unless the result's end is marked as cut.
        if ((fields_.resultMode & kResultEndsCut) == 0 && end > fields_.resultStart + 1) {
            const char16_t last = store.text[end - 1];
            if (last == u'\n' || last == 0) --end;
        }
        if (end >= fields_.resultStart + 2) {
            const uint32_t oldEnd = fields_.resultEnd;
            // DeleteRange is given positions counted from 1, both ends included. With a result of
            // 10 to 20 that ends in a mark, `end` is 19, the range 12 to 19 removes 8 characters,
            // and the new end is 20 - (19 - 11) = 12: the placeholder and the mark.
            store.DeleteRange(fields_.resultStart + 2, end, 1, keepId);
            fields_.resultEnd = oldEnd - (end - (fields_.resultStart + 1));
        }
    } else if (fields_.resultStart < fields_.resultEnd) {
        // Without a placeholder yet, the first character is overwritten and the rest removed: a
        // result of 10 to 20 ends at 11. A result of one character needs no deletion.
        store.text[fields_.resultStart] = 0x0002;
        fields_.resultMode |= kResultPlaceholder;
        store.fieldResultFlag = 1;
        if (fields_.resultEnd >= fields_.resultStart + 2)
            store.DeleteRange(fields_.resultStart + 2, fields_.resultEnd, 1, keepId);
        fields_.resultEnd = fields_.resultStart + 1;
        // The run number counts from 1 and 0 means that there is none, hence the test and the
        // minus one.
        const uint32_t first = store.GetRunExtent(fields_.run.id, nullptr, nullptr, nullptr);
        if (first != 0) store.runs[first - 1].fieldMode = static_cast<uint16_t>(fields_.modeValue);
    }
    return true;
}

// In the content pass only w:sdtContent is followed; the properties were read in the structure
// pass. This handler and the three below differ in the dispatcher, which is that of the place
// where the control stands: cells continue as row content, rows as table content, runs as
// paragraph content.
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
    PushHandlerPair(&CImport::OnDrawingChild, &CImport::EndDrawing);
}

}  // namespace mw
