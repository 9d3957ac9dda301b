// The section readers of the structure pass: every w:sectPr of the main story
// becomes one SectionRecord with its page geometry, columns, page numbering,
// page borders and header and footer parts, kept by ImportSections with the
// section the content pass fills.
#include "import/parts/sections.h"

#include <algorithm>
#include <string_view>

#include "common/measure.h"
#include "common/value_parse.h"
#include "host/cdoc_data.h"
#include "host/le_bytes.h"
#include "import/core/cimport.h"
#include "import/props/border_readers.h"
#include "import/props/value_tables.h"

namespace mw {

namespace {

using A = AttributeCode;

// Relationship ids carry one namespace in Transitional documents and another in Strict ones.
// ReadHeaderFooterReference accepts both.
constexpr int32_t kNsR = static_cast<int32_t>(NamespaceId::kOfficeDocumentRelationships);
constexpr int32_t kNsRStrict =
    static_cast<int32_t>(NamespaceId::kStrictOfficeDocumentRelationships);

// Positions are stored in SectionRecord::type, and "nextPage" at 3 has to agree with
// kTypeNextPage.
constexpr const char16_t* kSectionTypeNames[] = {u"continuous", u"evenPage", u"nextColumn",
                                                 u"nextPage", u"oddPage"};
constexpr ValueTable kSectionTypeValues = {kSectionTypeNames, 5};
constexpr const char16_t* kDisplayNames[] = {u"allPages", u"firstPage", u"notFirstPage"};
constexpr ValueTable kDisplayValues = {kDisplayNames, 3};
// ReadPgBorders relies on these positions for its defaults: 1 is "text" here and "front" in the
// z-order names below.
constexpr const char16_t* kOffsetFromNames[] = {u"page", u"text"};
constexpr ValueTable kOffsetFromValues = {kOffsetFromNames, 2};
constexpr const char16_t* kZOrderNames[] = {u"back", u"front"};
constexpr ValueTable kZOrderValues = {kZOrderNames, 2};

// A twips value: a measure with a unit ("612pt", "1in", as Strict documents
// write them) converted to twips, else its leading integer, large values at
// the i32 limits.
int32_t SignedTwips(const std::u16string& value) {
    int32_t twips = 0;
    // A point is 20 twips and an inch 1440, so "612pt" gives 12240 and "1in" gives 1440.
    if (ParseSignedTwipsMeasure(value, &twips)) return twips;
    return ParseLeadingInt32(value.c_str(), true);
}

uint32_t UnsignedTwips(const std::u16string& value) {
    // Negative values become 0 before the cast, as otherwise -1 would turn into a width of over
    // four billion.
    return static_cast<uint32_t>(std::max(SignedTwips(value), 0));
}

void SetFlag(uint32_t& flags, uint32_t flag, bool on) {
    if (on)
        flags |= flag;
    else
        flags &= ~flag;
}

}  // namespace

// ---------------------------------------------------------------------------
// ImportSections

SectionRecord* ImportSections::Current() {
    // Null when there are no records, so callers must test the result before using it.
    return current_ < records_.size() ? &records_[current_] : nullptr;
}

const SectionRecord* ImportSections::Current() const {
    return current_ < records_.size() ? &records_[current_] : nullptr;
}

// Adds a section with default geometry, numbered by its place from 1. The reference points into
// the vector and holds only until the next Append.
SectionRecord& ImportSections::Append(uint32_t element) {
    SectionRecord record;
    record.number = static_cast<uint32_t>(records_.size() + 1);
    record.elementCounter = element;
    // A section without a start of its own repeats the number of the section before it. The flag
    // for a given start is not inherited, so the two cases can still be told apart.
    if (!records_.empty()) record.pageNumberStart = records_.back().pageNumberStart;
    records_.push_back(std::move(record));
    return records_.back();
}

void ImportSections::FinishMainStory(uint32_t element, uint32_t pageBorderWord) {
    if (records_.empty()) {
        // A story without any w:sectPr gets one default section, so code that runs later can count
        // on a first record. It has to be normalised here because EndSectPr never ran for it.
        Append(element).Normalise(pageBorderWord);
    } else {
        // The last section reaches to the end of the story, so it takes the element number found
        // there.
        records_.back().elementCounter = element;
    }
}

void ImportSections::WritePageGeometry(CDocData& doc) const {
    // The vector must not be empty here. EndBodySections ensures this by calling FinishMainStory
    // first. The values come from the host fields, which Normalise fills.
    const SectionRecord& first = records_.front();
    uint8_t* h = doc.MutableHeader().data();
    hostfmt::St32(h + CDocData::kHdrPageWidth, first.host.pageWidth);
    hostfmt::St32(h + CDocData::kHdrPageHeight, first.host.pageHeight);
    hostfmt::St16(h + CDocData::kHdrLeft, first.host.leftMargin);
    hostfmt::St16(h + CDocData::kHdrTop, first.host.topMargin);
    hostfmt::St16(h + CDocData::kHdrRight, first.host.rightMargin);
    hostfmt::St16(h + CDocData::kHdrBottom, first.host.bottomMargin);
}

void ImportSections::FillTextArea(uint32_t index, TextAreaGeometry& g) const {
    // An index past the last section leaves the geometry as the caller had it.
    if (index >= records_.size()) return;
    const SectionRecord& s = records_[index];
    g.hasSection = true;
    g.sectionPageWidth = s.pageWidth;
    // The margins are signed in the record, and the cast relies on Normalise having removed
    // negative ones.
    g.sectionLeftMargin = static_cast<uint32_t>(s.left);
    g.sectionRightMargin = static_cast<uint32_t>(s.right);
    g.columnCount = s.columnCount;
    g.columnSpacing = s.columnSpacings[0];
    g.equalColumns = (s.flags & SectionRecord::kEqualColumns) != 0;
    // The width is unsigned in the record and signed in the target, so larger values stop at the
    // highest signed number instead of turning negative.
    g.firstColumnWidth = static_cast<int32_t>(std::min<uint32_t>(s.columnWidths[0], 0x7FFFFFFF));
    g.pageWidth = s.pageWidth;
    g.leftMargin = g.sectionLeftMargin;
    g.rightMargin = g.sectionRightMargin;
}

void ImportSections::MarkLastHasText() {
    if (!records_.empty()) records_.back().flags |= SectionRecord::kHasText;
}

bool ImportSections::LabelSuppressed(uint32_t paragraphElement) const {
    // The last section never suppresses a label, because no section follows it.
    if (!HasNext()) return false;
    const SectionRecord& s = records_[current_];
    // Applies to the paragraph that carries the current section's break, and only when the section
    // holds no text. Such a paragraph exists just for the break.
    return s.elementCounter == paragraphElement && (s.flags & SectionRecord::kHasText) == 0;
}

uint32_t ImportSections::PageNumberFormat() const {
    const SectionRecord* s = Current();
    // Without a current section the result is one past the last table index, a value that no real
    // format has.
    return s != nullptr ? s->pageNumberFormat : kNumberFormatCount;
}

uint32_t ImportSections::PageNumberStart() const {
    const SectionRecord* s = Current();
    return s != nullptr ? s->pageNumberStart : 0;
}

// Looks backwards for the nearest section that uses the same part in this slot, and reuses its
// story through a link flag or a section number. Earlier sections must be settled already, since
// their flags, sources and own slots decide the result. False leaves this section unchanged, which
// means that no earlier section can supply the story.
bool ImportSections::LinkToEarlierSection(uint32_t index, uint32_t slot) {
    SectionRecord& section = records_[index];
    const std::u16string& name = section.slotParts[slot];
    bool passedOver = false;
    for (uint32_t j = index; j-- > 0;) {
        const SectionRecord& earlier = records_[j];
        if (earlier.slotParts[slot] != name) continue;
        // A link flag means "same as the previous section", so it may be set only when the match
        // is the section directly before. From farther back the holder has to be named by number.
        const bool direct = j + 1 == index && !passedOver;
        if (earlier.SourceOf(slot) != 0) {
            // The earlier section itself borrows from a numbered one, so that number is copied and
            // no chain of references builds up.
            section.SetSourceOf(slot, earlier.SourceOf(slot));
        } else if (direct && (earlier.linkFlags & kSlotLinkFlags[slot]) != 0) {
            section.linkFlags |= kSlotLinkFlags[slot];
        } else if ((earlier.ownSlots & kSlotBits[slot]) != 0) {
            if (direct) {
                section.linkFlags |= kSlotLinkFlags[slot];
            } else {
                // With parts A, B, A in sections 1 to 3, the third section passes over B, finds
                // that section 1 holds A itself and stores 1 as its source.
                section.SetSourceOf(slot, earlier.number);
            }
        } else {
            // A section that merely carries a link flag cannot be named as the holder. With parts
            // A, A, B, A the fourth section passes over the second, which is linked, and goes on
            // to the first.
            passedOver = true;
            continue;
        }
        section.slotsInUse |= kSlotBits[slot];
        return true;
    }
    return false;
}

void ImportSections::BeginContentPass() {
    current_ = 0;
    // Positions count from 1, so the first section starts there.
    if (!records_.empty()) records_[0].startPosition = 1;
}

SectionRecord* ImportSections::EndCurrent(uint32_t end) {
    // The end belongs to the section it closes: with an end of 120 the next section starts at 121.
    // The last section gets its end too, although null is returned for it.
    if (SectionRecord* s = Current()) s->endPosition = end;
    if (!HasNext()) return nullptr;
    SectionRecord& next = records_[++current_];
    next.startPosition = end + 1;
    return &next;
}

// ---------------------------------------------------------------------------
// Structure-pass handlers

void CImport::OnBodyChildSections() {
    if (CurrentIsW(ElementCode::sectPr)) {
        // A w:sectPr directly in the body is known by the number of elements started so far. In
        // other stories it is ignored, but it still does not reach ScanBodyChild.
        if (storyKind_ == kStoryMain) BeginSectPr(elementStarts_);
        return;
    }
    ScanBodyChild();
}

// The children of a w:pPr of the main story outside tables (other w:pPr are
// not entered).
void CImport::OnPPrSectPr() {
    // The section is tied to the paragraph that holds it. LabelSuppressed later compares this
    // number with that of the paragraph being written.
    if (CurrentIsW(ElementCode::sectPr)) BeginSectPr(lastScannedParagraph_);
}

void CImport::EndBodySections() {
    if (storyKind_ != kStoryMain) return;
    // The order matters: the first call makes sure that a section exists, and the next two read
    // the first one.
    sections_.FinishMainStory(elementStarts_, settings_.headerFooterBorders);
    sections_.WritePageGeometry(docData_);
    sections_.FillTextArea(0, textAreaGeometry_);
    stateFlags_ &= ~kStateSectionBreak;
}

// ---------------------------------------------------------------------------
// w:sectPr

void CImport::BeginSectPr(uint32_t element) {
    // Breaks past the host's last section number are skipped with their
    // properties: their text stays in the last section.
    if (sections_.Full()) return;
    // The record is added before its children are read, and the readers below reach it as the last
    // one.
    sections_.Append(element);
    stateFlags_ |= kStateSectionBreak;
    PushHandlerPair(&CImport::ReadSectPrChild, &CImport::EndSectPr);
}

void CImport::EndSectPr() {
    // Normalising waits for the closing tag because margins are checked against the page size, and
    // the children may come in any order.
    if (SectionRecord* s = sections_.Last()) s->Normalise(settings_.headerFooterBorders);
}

void CImport::ReadSectPrChild() {
    if (sections_.Empty() || !IsWordmlNamespace(CurrentNs())) return;
    SectionRecord& s = *sections_.Last();
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::pgSz:
            while (NextAttribute()) {
                if (!AttributeIsW(A::w) && !AttributeIsW(A::h) && !AttributeIsW(A::orient))
                    continue;
                if (cursor_.code == static_cast<int32_t>(A::orient)) {
                    // Other values keep the orientation as it is. The page size is not swapped
                    // here.
                    if (cursor_.value == u"landscape") s.orientation = 0;
                    if (cursor_.value == u"portrait") s.orientation = 1;
                    continue;
                }
                const uint32_t v = UnsignedTwips(cursor_.value);
                // Zero, negative and unreadable sizes are ignored, so that side keeps its earlier
                // value, by default 12240 by 15840 twips.
                if (v == 0) continue;
                if (cursor_.code == static_cast<int32_t>(A::w))
                    s.pageWidth = v;
                else
                    s.pageHeight = v;
            }
            return;
        case ElementCode::pgMar:
            while (NextAttribute()) {
                if (!IsWordmlNamespace(cursor_.ns)) continue;
                switch (static_cast<AttributeCode>(cursor_.code)) {
                    case A::top:
                        // Page margins may be negative at this stage and are put right by
                        // Normalise. The header and footer distances are cut off at 0 here.
                        s.top = SignedTwips(cursor_.value);
                        break;
                    case A::left:
                        s.left = SignedTwips(cursor_.value);
                        break;
                    case A::right:
                        s.right = SignedTwips(cursor_.value);
                        break;
                    case A::bottom:
                        s.bottom = SignedTwips(cursor_.value);
                        break;
                    case A::header:
                        s.headerDistance = UnsignedTwips(cursor_.value);
                        break;
                    case A::footer:
                        s.footerDistance = UnsignedTwips(cursor_.value);
                        break;
                    default:
                        break;
                }
            }
            return;
        case ElementCode::cols:
            ReadSectPrColumns();
            return;
        case ElementCode::pgNumType:
            while (NextAttribute()) {
                if (AttributeIsW(A::fmt)) {
                    // An unknown name gives a negative index, which SetPageNumberFormat turns into
                    // decimal.
                    s.SetPageNumberFormat(FindValue(kNumberFormatValues, cursor_.value));
                } else if (AttributeIsW(A::start)) {
                    int32_t start = 0;
                    // Only a readable number replaces the start taken over from the previous
                    // section and marks it as given.
                    if (ParseInt32(cursor_.value, &start)) {
                        s.pageNumberStart = static_cast<uint32_t>(start);
                        s.flags |= SectionRecord::kPageNumberStartGiven;
                    }
                }
            }
            return;
        case ElementCode::titlePg:
            SetFlag(s.flags, SectionRecord::kTitlePage, ReadOnOff());
            return;
        case ElementCode::type:
            while (NextAttribute()) {
                if (!AttributeIsW(A::val)) continue;
                const int32_t type = FindValue(kSectionTypeValues, cursor_.value);
                // An unknown type is ignored and the earlier one stays, by default "nextPage".
                if (type >= 0) s.type = static_cast<uint32_t>(type);
            }
            return;
        case ElementCode::headerReference:
            ReadHeaderFooterReference(true);
            return;
        case ElementCode::footerReference:
            ReadHeaderFooterReference(false);
            return;
        case ElementCode::pgBorders:
            ReadPgBorders();
            return;
        default:
            return;
    }
}

void CImport::ReadSectPrColumns() {
    SectionRecord& s = *sections_.Last();
    while (NextAttribute()) {
        if (!IsWordmlNamespace(cursor_.ns)) continue;
        bool on = true;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case A::equalWidth:
                if (ParseOnOff(cursor_.value, &on))
                    SetFlag(s.flags, SectionRecord::kEqualColumns, on);
                break;
            case A::sep:
                if (ParseOnOff(cursor_.value, &on))
                    SetFlag(s.flags, SectionRecord::kColumnSeparator, on);
                break;
            case A::num:
                // The count is held between 1 and 45, the size of the column arrays: "0" gives 1
                // and "100" gives 45.
                s.columnCount = static_cast<uint32_t>(std::clamp<int32_t>(
                    ParseLeadingInt32(cursor_.value.c_str(), true), 1,
                    static_cast<int32_t>(kMaxSectionColumns)));
                break;
            case A::space:
                s.columnSpacings[0] = UnsignedTwips(cursor_.value);
                break;
            default:
                break;
        }
    }
    // Tested after all attributes, because w:equalWidth may follow w:num. With unequal columns the
    // given count is dropped and ReadColumn counts the w:col children instead. With equal ones
    // those children are not read.
    if ((s.flags & SectionRecord::kEqualColumns) == 0) {
        s.columnCount = 0;
        PushHandlerPair(&CImport::ReadColumn, &CImport::PopHandler);
    }
}

void CImport::ReadColumn() {
    if (!CurrentIsW(ElementCode::col) || sections_.Empty()) return;
    SectionRecord& s = *sections_.Last();
    uint32_t width = 0;
    uint32_t space = 0;
    while (NextAttribute()) {
        if (AttributeIsW(A::w)) width = UnsignedTwips(cursor_.value);
        if (AttributeIsW(A::space)) space = UnsignedTwips(cursor_.value);
    }
    // A column without a width takes no place, and columns past the end of the arrays are dropped.
    // If none is left the count stays 0, which Normalise deals with.
    if (width == 0 || s.columnCount >= kMaxSectionColumns) return;
    // The count is also the next free index. Widths 3000 and 4000 go to entries 0 and 1 and leave
    // a count of 2. The first column's spacing replaces the one read from w:cols.
    s.columnWidths[s.columnCount] = width;
    s.columnSpacings[s.columnCount] = space;
    ++s.columnCount;
}

void CImport::ReadHeaderFooterReference(bool header) {
    SectionRecord& s = *sections_.Last();
    enum { kDefault, kEven, kFirst, kOther } kind = kOther;
    std::u16string id;
    bool typeGiven = false;
    while (NextAttribute()) {
        if (AttributeIsW(A::type)) {
            typeGiven = true;
            if (cursor_.value == u"default")
                kind = kDefault;
            else if (cursor_.value == u"even")
                kind = kEven;
            else if (cursor_.value == u"first")
                kind = kFirst;
            else
                kind = kOther;
        } else if (cursor_.code == static_cast<int32_t>(A::id) &&
                   (cursor_.ns == kNsR || cursor_.ns == kNsRStrict)) {
            // The namespace is checked along with the name, so that an id attribute from elsewhere
            // is not taken for a relationship.
            id = cursor_.value;
        }
    }
    if (!typeGiven) kind = kOther;
    const uint32_t defaultSlot = header ? kSlotDefaultHeader : kSlotDefaultFooter;
    uint32_t slot = defaultSlot;
    switch (kind) {
        case kEven:
            // References for even pages count only when the document settings turn them on, so the
            // settings must be known before this runs.
            if (!settings_.EvenAndOddHeaders()) return;
            slot = header ? kSlotEvenHeader : kSlotEvenFooter;
            break;
        case kFirst:
            slot = header ? kSlotFirstHeader : kSlotFirstFooter;
            break;
        case kOther:
            // A missing or unknown type is used as the default only while that slot is empty. An
            // explicit "default" replaces whatever is there.
            if (!s.slotParts[defaultSlot].empty()) return;
            break;
        case kDefault:
            break;
    }
    size_t position = 0;
    // An id that leads to no relationship leaves the slot unchanged, so an earlier part name in it
    // survives.
    if (id.empty() || !FindRelationship(id, &position) || position >= partRelationships_.size())
        return;
    const RelationshipRecord& rel = partRelationships_[position];
    const int32_t wanted =
        static_cast<int32_t>(header ? RelationshipTypeId::kHeader : RelationshipTypeId::kFooter);
    const int32_t wantedStrict = static_cast<int32_t>(header ? RelationshipTypeId::kStrictHeader
                                                             : RelationshipTypeId::kStrictFooter);
    // The target must be an internal part of the matching kind, so a header reference that points
    // to a footer part is ignored.
    if (rel.targetMode != kTargetInternal || (rel.type != wanted && rel.type != wantedStrict) ||
        rel.target.empty()) {
        return;
    }
    // The target is resolved in place, so a copy is used and the shared relationship record keeps
    // its text. LinkToEarlierSection compares the resolved names to find sections with the same
    // part.
    std::u16string target = rel.target;
    ResolveRelationshipTarget(target);
    s.slotParts[slot] = std::move(target);
}

void CImport::ReadPgBorders() {
    SectionRecord& s = *sections_.Last();
    // A repeated w:pgBorders starts again from no borders and the default settings instead of
    // adding to the earlier one.
    s.pageBorders.Reset(kBorderNone);
    s.borderDisplay = 0;
    s.borderOffsetFrom = 1;
    s.borderZOrder = 1;
    while (NextAttribute()) {
        int32_t v = -1;
        if (AttributeIsW(A::display)) {
            v = FindValue(kDisplayValues, cursor_.value);
            if (v >= 0) s.borderDisplay = static_cast<uint32_t>(v);
        } else if (AttributeIsW(A::offsetFrom)) {
            v = FindValue(kOffsetFromValues, cursor_.value);
            if (v >= 0) s.borderOffsetFrom = static_cast<uint32_t>(v);
        } else if (AttributeIsW(A::zOrder)) {
            v = FindValue(kZOrderValues, cursor_.value);
            if (v >= 0) s.borderZOrder = static_cast<uint32_t>(v);
        }
    }
    // Sides are collected in a scratch set that starts as "not given", which keeps a side that is
    // absent apart from one explicitly set to none.
    scratchBorders_.Reset(kBorderNotGiven);
    PushHandlerPair(&CImport::ReadBorderElement, &CImport::EndPgBorders);
}

void CImport::EndPgBorders() {
    if (sections_.Empty()) return;
    for (std::size_t side : {kSideTop, kSideLeft, kSideBottom, kSideRight}) {
        Border& b = scratchBorders_[side];
        // Sides that were not given or have no theme colour keep the colour they were read with.
        if (b.kind == kBorderNotGiven || b.themeColour == kThemeColourNone) continue;
        const uint32_t colour = theme_.Resolve(b.themeColour, static_cast<uint32_t>(b.themeShade),
                                               static_cast<uint32_t>(b.themeTint));
        // When the theme yields only the automatic colour, the colour written on the border itself
        // stays in use.
        if (colour != kAutoColour) b.colour = colour;
    }
    // Only the four page sides belong to the page borders.
    scratchBorders_[kSideBetween].kind = kBorderNotGiven;
    scratchBorders_[kSideBar].kind = kBorderNotGiven;
    // The merge comes last, after theme colours are resolved and the two sides that do not belong
    // to a page have been taken out.
    MergeBorderSet(sections_.Last()->pageBorders, scratchBorders_);
}

}  // namespace mw
