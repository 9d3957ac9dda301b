// The dispatchers of the content pass, which route each element below a
// story's root to its reader (or leave it to be skipped), the structure-pass
// walk over paragraphs and tables that numbers them by the element counter,
// and the collection of an element's text.
#include <initializer_list>

#include "common/error.h"
#include "import/core/cimport.h"

namespace mw {

namespace {

// Content-control levels (kinds of the container records).
constexpr uint32_t kContainerCell = 0;
// Kinds name what the control wraps, not where it stands: a w:sdt directly under a table is
// kContainerRow, one directly under a row is kContainerCell. The content pass hands them to
// MatchContainersOfKind and the structure pass to EnterContainer, so both passes must use the same
// kind for the same level.
constexpr uint32_t kContainerRun = 1;
constexpr uint32_t kContainerBlock = 2;
constexpr uint32_t kContainerRow = 3;

}  // namespace

// ---------------------------------------------------------------------------
// Block, table and row level

void CImport::DispatchStoryBlockContent() {
    // Claimed only as a direct child of the story. Inside a w:customXml wrapper the children come
    // in through DispatchBlockContent, which has no case for w:altChunk, so there it falls through
    // unclaimed.
    if (CurrentIsW(ElementCode::altChunk)) {
        elementFlags_ |= kElemHandled;
        return;
    }
    DispatchBlockContent();
}

// Each dispatcher claims the elements of its own level by setting kElemHandled and then calls a
// reader or pushes child handlers. What it does not know, including elements of other namespaces,
// moves down a chain that ends in DispatchRangeMarker, so revisions and range marks need no cases
// of their own here.
void CImport::DispatchBlockContent() {
    if (IsWordmlNamespace(CurrentNs())) {
        switch (static_cast<ElementCode>(CurrentCode())) {
            case ElementCode::p:
                elementFlags_ |= kElemHandled;
                BeginParagraph();
                return;
            case ElementCode::tbl:
                elementFlags_ |= kElemHandled;
                BeginTable();
                return;
            case ElementCode::sdt:
                elementFlags_ |= kElemHandled;
                MatchContainersOfKind(kContainerBlock);
                return;
            case ElementCode::customXml:
                elementFlags_ |= kElemHandled;
                // A w:customXml wrapper is transparent: its children return to the dispatcher of
                // the level it stands in, so wrappers can nest to any depth. The table, row and
                // run levels do the same with their own child handlers.
                PushHandlerPair(&CImport::OnCustomXmlBlockChild, &CImport::PopHandler);
                return;
            default:
                break;
        }
    }
    DispatchRevisionContent();
}

void CImport::DispatchTableContent() {
    if (IsWordmlNamespace(CurrentNs())) {
        switch (static_cast<ElementCode>(CurrentCode())) {
            case ElementCode::tr:
                elementFlags_ |= kElemHandled;
                BeginRow();
                return;
            case ElementCode::sdt:
                elementFlags_ |= kElemHandled;
                MatchContainersOfKind(kContainerRow);
                return;
            case ElementCode::customXml:
                elementFlags_ |= kElemHandled;
                PushHandlerPair(&CImport::OnCustomXmlTableChild, &CImport::PopHandler);
                return;
            default:
                break;
        }
    }
    DispatchRevisionContent();
}

void CImport::DispatchRowContent() {
    if (IsWordmlNamespace(CurrentNs())) {
        switch (static_cast<ElementCode>(CurrentCode())) {
            case ElementCode::tc:
                elementFlags_ |= kElemHandled;
                BeginCell();
                return;
            case ElementCode::sdt:
                elementFlags_ |= kElemHandled;
                MatchContainersOfKind(kContainerCell);
                return;
            case ElementCode::customXml:
                elementFlags_ |= kElemHandled;
                PushHandlerPair(&CImport::OnCustomXmlRowChild, &CImport::PopHandler);
                return;
            default:
                break;
        }
    }
    DispatchRevisionContent();
}

void CImport::OnCustomXmlBlockChild() {
    // The wrapper's properties hold no content, so they must not reach the dispatcher. Returning
    // without kElemHandled or a pushed handler leaves them unclaimed.
    if (CurrentIsW(ElementCode::customXmlPr)) return;
    DispatchBlockContent();
}

void CImport::OnCustomXmlTableChild() {
    if (CurrentIsW(ElementCode::customXmlPr)) return;
    DispatchTableContent();
}

void CImport::OnCustomXmlRowChild() {
    if (CurrentIsW(ElementCode::customXmlPr)) return;
    DispatchRowContent();
}

void CImport::OnCustomXmlRunChild() {
    if (CurrentIsW(ElementCode::customXmlPr)) return;
    DispatchParagraphContent();
}

// Smart tags and run-level w:customXml resume at paragraph level, not run level, so hyperlinks and
// simple fields inside them are still recognized.
void CImport::OnSmartTagChild() {
    if (CurrentIsW(ElementCode::smartTagPr)) return;
    DispatchParagraphContent();
}

// ---------------------------------------------------------------------------
// Paragraph and run level

void CImport::DispatchParagraphContent() {
    if (IsWordmlNamespace(CurrentNs())) {
        switch (static_cast<ElementCode>(CurrentCode())) {
            case ElementCode::hyperlink:
                elementFlags_ |= kElemHandled;
                OnHyperlink();
                return;
            case ElementCode::fldSimple:
                elementFlags_ |= kElemHandled;
                OnSimpleField();
                return;
            // Claimed without a reader: no handler is pushed for a subdocument reference, so
            // nothing is imported from it here.
            case ElementCode::subDoc:
                elementFlags_ |= kElemHandled;
                return;
            default:
                break;
        }
    }
    DispatchRunContent();
}

void CImport::DispatchRunContent() {
    if (IsWordmlNamespace(CurrentNs())) {
        switch (static_cast<ElementCode>(CurrentCode())) {
            case ElementCode::r:
                elementFlags_ |= kElemHandled;
                // Runs of a comment's text have their own reader. This test must come before the
                // lines below, so that the character attributes and paragraph state of the body
                // stay untouched.
                if ((stateFlags_ & kStateCommentText) != 0) {
                    PushHandlerPair(&CImport::ReadCommentRunContent, &CImport::PopHandler);
                    return;
                }
                // Each run starts again from the paragraph's character attributes, so formatting
                // that an earlier run put into charAttrs_ does not carry over. This has to happen
                // before ReadRunContent sees the run's children.
                charAttrs_.Assign(paraCharAttrs_);
                paraState_ |= kParaRunStarted;
                PushHandlerPair(&CImport::ReadRunContent, &CImport::PopHandler);
                return;
            case ElementCode::bdo:
                elementFlags_ |= kElemHandled;
                OnBidiOverride();
                return;
            case ElementCode::dir:
                elementFlags_ |= kElemHandled;
                OnDir();
                return;
            case ElementCode::smartTag:
                elementFlags_ |= kElemHandled;
                PushHandlerPair(&CImport::OnSmartTagChild, &CImport::PopHandler);
                return;
            case ElementCode::customXml:
                elementFlags_ |= kElemHandled;
                PushHandlerPair(&CImport::OnCustomXmlRunChild, &CImport::PopHandler);
                return;
            case ElementCode::sdt:
                elementFlags_ |= kElemHandled;
                MatchContainersOfKind(kContainerRun);
                return;
            default:
                break;
        }
    }
    // The rest of the chain is shared with the block, table and row levels, because revisions and
    // range marks may stand at each of them.
    DispatchRevisionContent();
}

// ---------------------------------------------------------------------------
// Revisions and range markers

void CImport::DispatchRevisionContent() {
    const bool commentText = (stateFlags_ & kStateCommentText) != 0;
    if (IsWordmlNamespace(CurrentNs())) {
        switch (static_cast<ElementCode>(CurrentCode())) {
            case ElementCode::ins:
            case ElementCode::del:
            case ElementCode::moveFrom:
            case ElementCode::moveTo:
                elementFlags_ |= kElemHandled;
                // Within comment text the revision is claimed but not recorded. The permission,
                // bookmark and comment range cases follow the same rule: kElemHandled is set
                // either way, and only the action depends on commentText.
                if (!commentText) OnRevisionMarkHere();
                return;
            case ElementCode::permStart:
                elementFlags_ |= kElemHandled;
                if (!commentText) ReadPermStart();
                return;
            case ElementCode::permEnd:
                elementFlags_ |= kElemHandled;
                if (!commentText) ReadPermEnd();
                return;
            case ElementCode::proofErr:
                elementFlags_ |= kElemHandled;
                return;
            default:
                break;
        }
    }
    // Set before the marker is looked at and not taken back. A w:bookmarkStart that arrives this
    // way therefore ends with both kElemPassedOn and kElemHandled, while an unknown element ends
    // with kElemPassedOn alone.
    elementFlags_ |= kElemPassedOn;
    DispatchRangeMarker();
}

void CImport::DispatchRangeMarker() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    const bool commentText = (stateFlags_ & kStateCommentText) != 0;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::bookmarkStart:
            elementFlags_ |= kElemHandled;
            if (!commentText) OnBookmarkStart();
            return;
        case ElementCode::bookmarkEnd:
            elementFlags_ |= kElemHandled;
            if (!commentText) OnBookmarkEnd();
            return;
        case ElementCode::commentRangeStart:
            elementFlags_ |= kElemHandled;
            if (!commentText) OnCommentRangeStart();
            return;
        case ElementCode::commentRangeEnd:
            elementFlags_ |= kElemHandled;
            if (!commentText) OnCommentRangeEnd();
            return;
        case ElementCode::customXmlInsRangeStart:
        case ElementCode::customXmlInsRangeEnd:
        case ElementCode::customXmlDelRangeStart:
        case ElementCode::customXmlDelRangeEnd:
        case ElementCode::customXmlMoveFromRangeStart:
        case ElementCode::customXmlMoveFromRangeEnd:
        case ElementCode::customXmlMoveToRangeStart:
        case ElementCode::customXmlMoveToRangeEnd:
        case ElementCode::moveFromRangeStart:
        case ElementCode::moveFromRangeEnd:
        case ElementCode::moveToRangeStart:
        case ElementCode::moveToRangeEnd:
            // These range marks are claimed so that they do not count as unknown, but nothing is
            // read from them. The revisions themselves are dispatched from w:ins, w:del,
            // w:moveFrom and w:moveTo.
            elementFlags_ |= kElemHandled;
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------
// Text collection and stores

void CImport::BeginTextCollection(ElementHandler end) {
    // There is a single buffer, so starting a second collection discards text that has not yet
    // been taken from the first. The end handler passed in is the place to use collectedText_.
    // While charactersHandler_ is set, FilterChildren installs no filter, so child elements still
    // reach their handlers.
    collectedText_.clear();
    textTarget_ = &collectedText_;
    charactersHandler_ = &CImport::AppendCollectedText;
    PushEndHandler(end);
}

void CImport::AppendCollectedText(const char16_t* chars, int32_t count) {
    // A SAX parser may deliver one text in several pieces, so each call appends rather than
    // replaces. The count check also protects the cast: a count of -1 would turn into an enormous
    // size_t.
    if (textTarget_ == nullptr || chars == nullptr || count <= 0) return;
    textTarget_->append(chars, static_cast<size_t>(count));
}

std::unique_ptr<TextStore> CImport::CreateTextStore() {
    // The import itself serves as the store's owner interface. Init runs before the store is
    // returned, so the caller receives sole ownership of a store that is already initialized.
    auto store = std::make_unique<TextStore>(static_cast<HostStoryOwner&>(*this));
    store->Init();
    return store;
}

// ---------------------------------------------------------------------------
// Structure pass

namespace {

constexpr int32_t kNsWordml = static_cast<int32_t>(NamespaceId::kWordprocessingmlMain);

// A filter of the w: children named, and of the range, comment and proofing
// marks that every level of the structure pass skips.
constexpr platform::SaxChildFilter SkippedChildren(std::initializer_list<ElementCode> names) {
    // A name set to true is a child to skip. List only children that the matching Scan handler
    // would ignore anyway: the filter is not always installed, and the scan must record the same
    // things with and without it.
    platform::SaxChildFilter filter;
    filter.ns = kNsWordml;
    for (const ElementCode name : {ElementCode::bookmarkStart, ElementCode::bookmarkEnd,
                                   ElementCode::proofErr, ElementCode::permStart,
                                   ElementCode::permEnd, ElementCode::commentRangeStart,
                                   ElementCode::commentRangeEnd})
        filter.Set(static_cast<int32_t>(name), true);
    for (const ElementCode name : names) filter.Set(static_cast<int32_t>(name), true);
    return filter;
}

// Only the common marks are listed, because whether w:r and w:pPr are skipped depends on the state
// of the import. SetParagraphFilter adds those two to its own copy.
constexpr platform::SaxChildFilter kParagraphChildren = SkippedChildren({});
// Runs are read only as children of a paragraph: inside hyperlinks,
// revisions, fields and other run containers the pass skips them.
constexpr platform::SaxChildFilter kRunContainerChildren =
    SkippedChildren({ElementCode::r, ElementCode::subDoc});
// The children of a revision go to ScanRunContent, not ScanParagraphContent, which is why w:subDoc
// is not among the names here.
constexpr platform::SaxChildFilter kRevisionChildren = SkippedChildren({ElementCode::r});
constexpr platform::SaxChildFilter kSimpleFieldChildren =
    SkippedChildren({ElementCode::r, ElementCode::subDoc, ElementCode::fldData});
constexpr platform::SaxChildFilter kSmartTagChildren =
    SkippedChildren({ElementCode::r, ElementCode::subDoc, ElementCode::smartTagPr});
constexpr platform::SaxChildFilter kCustomXmlRunChildren =
    SkippedChildren({ElementCode::r, ElementCode::subDoc, ElementCode::customXmlPr});
constexpr platform::SaxChildFilter kTableChildren =
    SkippedChildren({ElementCode::tblPr, ElementCode::tblGrid});
constexpr platform::SaxChildFilter kRowChildren =
    SkippedChildren({ElementCode::tblPrEx, ElementCode::trPr});
constexpr platform::SaxChildFilter kCellChildren =
    SkippedChildren({ElementCode::tcPr, ElementCode::altChunk});

}  // namespace

// The reader is given the filter's address, so pass only an object that lives on, such as the
// constants above or the member paragraphFilter_, never a temporary. Callers push their handlers
// first and then call this.
void CImport::FilterChildren(const platform::SaxChildFilter& filter) {
    // Text read or markup recorded inside a child would be lost: a child
    // skipped then still reaches the handlers.
    if (charactersHandler_ == nullptr && (stateFlags_ & kStateCapturing) == 0)
        reader_.SetChildFilter(&filter);
}

void CImport::SetParagraphFilter() {
    // As ScanParagraphChild: a run is entered only while a section break
    // is pending, a w:pPr only in the main story outside tables.
    const bool runsRead = (stateFlags_ & kStateSectionBreak) != 0;
    const bool propertiesRead = storyKind_ == kStoryMain && currentTableLevel_ < 0;
    // Made once: later paragraphs only change the two names.
    static_assert(kNsWordml != platform::SaxChildFilter{}.ns);
    // The namespace doubles as the mark that the filter has been made: a default filter has a
    // different one, as the assertion checks, so the copy is taken on the first call only.
    if (paragraphFilter_.ns != kNsWordml) paragraphFilter_ = kParagraphChildren;
    // True means skip, hence the negations. In a header story propertiesRead is false, so w:pPr is
    // set to true and skipped. In a main-story paragraph outside tables it is set to false and
    // reaches ScanParagraphChild.
    paragraphFilter_.Set(static_cast<int32_t>(ElementCode::r), !runsRead);
    paragraphFilter_.Set(static_cast<int32_t>(ElementCode::pPr), !propertiesRead);
}

// The block content of header, footer and text-box stories; w:altChunk is
// not scanned.
void CImport::ScanBodyChild() {
    if (CurrentIsW(ElementCode::altChunk)) return;
    ScanBlockContent();
}

// Unlike DispatchBlockContent, this does not pass unknown elements on. A revision or range mark
// between paragraphs has nothing to number, so it is left alone and its children are not walked.
void CImport::ScanBlockContent() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::p:
            elementFlags_ |= kElemHandled;
            ScanParagraph();
            return;
        case ElementCode::sdt:
            elementFlags_ |= kElemHandled;
            EnterContainer(kContainerBlock);
            return;
        case ElementCode::customXml:
            elementFlags_ |= kElemHandled;
            PushHandlerPair(&CImport::ScanCustomXmlBlockChild, &CImport::PopHandler);
            return;
        case ElementCode::tbl:
            elementFlags_ |= kElemHandled;
            ScanTable();
            return;
        default:
            return;
    }
}

void CImport::ScanParagraph() {
    // At this point the counter stands at the paragraph's own start tag, which makes it the
    // paragraph's number. EndScanCell later uses it to record where a cell ends.
    lastScannedParagraph_ = elementStarts_;
    // Paragraphs inside tables of the main story are counted too, as there is no test of the table
    // level.
    if (storyKind_ == kStoryMain) ++mainParagraphsScanned_;
    PushHandlerPair(&CImport::ScanParagraphChild, &CImport::EndScanParagraph);
    SetParagraphFilter();
    FilterChildren(paragraphFilter_);
}

void CImport::ScanParagraphChild() {
    if (CurrentIsW(ElementCode::pPr)) {
        elementFlags_ |= kElemHandled;
        // Only a paragraph of the main story outside tables breaks a
        // section: any other w:pPr is skipped whole, its children unread.
        if (storyKind_ == kStoryMain && currentTableLevel_ < 0)
            PushHandlerPair(&CImport::OnPPrSectPr, &CImport::EndScanParagraphProperties);
        return;
    }
    if (CurrentIsW(ElementCode::r)) {
        elementFlags_ |= kElemHandled;
        // WordprocessingML puts w:pPr before the runs, so a section break is already known when
        // the first run arrives. Without one the run is claimed and its children are not examined.
        if ((stateFlags_ & kStateSectionBreak) != 0) {
            PushHandlerPair(&CImport::ScanSectionRunChild, &CImport::PopHandler);
        }
        return;
    }
    ScanParagraphContent();
}

void CImport::EndScanParagraph() {
    // The break belongs to this paragraph only. If the flag stayed set, the runs of the next
    // paragraph would be read and their text credited to the last section. The filter depends on
    // the flag, so it is worked out again afterwards.
    stateFlags_ &= ~kStateSectionBreak;
    SetParagraphFilter();
}

void CImport::EndScanParagraphProperties() {
    // A section break in the properties makes the paragraph's runs read.
    SetParagraphFilter();
}

// Hyperlinks, fields and similar wrappers are entered although their runs are ignored, because
// content controls may be nested in them and each must reach EnterContainer. Using this method as
// the child handler lets the wrappers nest freely.
void CImport::ScanParagraphContent() {
    if (IsWordmlNamespace(CurrentNs())) {
        switch (static_cast<ElementCode>(CurrentCode())) {
            case ElementCode::fldSimple:
                elementFlags_ |= kElemHandled;
                PushHandlerPair(&CImport::ScanSimpleFieldChild, &CImport::PopHandler);
                FilterChildren(kSimpleFieldChildren);
                return;
            case ElementCode::hyperlink:
                elementFlags_ |= kElemHandled;
                PushHandlerPair(&CImport::ScanParagraphContent, &CImport::PopHandler);
                FilterChildren(kRunContainerChildren);
                return;
            case ElementCode::subDoc:
                elementFlags_ |= kElemHandled;
                return;
            default:
                break;
        }
    }
    ScanRunContent();
}

void CImport::ScanRunContent() {
    if (IsWordmlNamespace(CurrentNs())) {
        switch (static_cast<ElementCode>(CurrentCode())) {
            case ElementCode::r:
                // Runs that are direct children of a paragraph are taken earlier by
                // ScanParagraphChild. Those arriving here sit inside a wrapper, so they are
                // claimed and not entered, even when a section break is pending.
                elementFlags_ |= kElemHandled;
                return;
            case ElementCode::bdo:
            case ElementCode::dir:
                elementFlags_ |= kElemHandled;
                PushHandlerPair(&CImport::ScanParagraphContent, &CImport::PopHandler);
                FilterChildren(kRunContainerChildren);
                return;
            case ElementCode::customXml:
                elementFlags_ |= kElemHandled;
                PushHandlerPair(&CImport::ScanCustomXmlRunChild, &CImport::PopHandler);
                FilterChildren(kCustomXmlRunChildren);
                return;
            case ElementCode::smartTag:
                elementFlags_ |= kElemHandled;
                PushHandlerPair(&CImport::ScanSmartTagChild, &CImport::PopHandler);
                FilterChildren(kSmartTagChildren);
                return;
            case ElementCode::sdt:
                elementFlags_ |= kElemHandled;
                EnterContainer(kContainerRun);
                return;
            default:
                break;
        }
    }
    ScanRevisionContent();
}

void CImport::ScanRevisionContent() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::ins:
        case ElementCode::del:
        case ElementCode::moveFrom:
        case ElementCode::moveTo:
            elementFlags_ |= kElemHandled;
            // Children of a revision resume at run level, so a w:hyperlink or w:fldSimple directly
            // inside w:ins is not entered by this pass.
            PushHandlerPair(&CImport::ScanRunContent, &CImport::PopHandler);
            FilterChildren(kRevisionChildren);
            return;
        case ElementCode::permStart:
        case ElementCode::permEnd:
        case ElementCode::proofErr:
            elementFlags_ |= kElemHandled;
            return;
        default:
            return;
    }
}

void CImport::ScanSimpleFieldChild() {
    // The filter for simple fields already names w:fldData, but FilterChildren leaves it out while
    // text is collected or markup is captured, so the handler still has to recognize the element.
    // The same holds for the property elements tested in the other child handlers.
    if (CurrentIsW(ElementCode::fldData)) {
        elementFlags_ |= kElemHandled;
        return;
    }
    ScanParagraphContent();
}

void CImport::ScanSmartTagChild() {
    if (CurrentIsW(ElementCode::smartTagPr)) {
        elementFlags_ |= kElemHandled;
        return;
    }
    ScanParagraphContent();
}

void CImport::ScanCustomXmlBlockChild() {
    if (CurrentIsW(ElementCode::customXmlPr)) return;
    ScanBlockContent();
}

void CImport::ScanCustomXmlTableChild() {
    if (CurrentIsW(ElementCode::customXmlPr)) return;
    ScanTableContent();
}

void CImport::ScanCustomXmlRowChild() {
    if (CurrentIsW(ElementCode::customXmlPr)) return;
    ScanRowContent();
}

void CImport::ScanCustomXmlRunChild() {
    if (CurrentIsW(ElementCode::customXmlPr)) {
        elementFlags_ |= kElemHandled;
        return;
    }
    ScanParagraphContent();
}

// A content control's w:sdtPr is read into its record; its w:sdtContent,
// once the properties are finished, is walked at the level of the control.
namespace {

// Returns true when the child needs nothing more from the caller, and false only for w:sdtContent,
// for which the caller then pushes the handler of its own level.
bool ScanSdtProperties(CImport& im) {
    if (im.CurrentIsW(ElementCode::sdtPr)) {
        im.PushHandlerPair(&CImport::ReadSdtProperties, &CImport::EndSdtProperties);
        return true;
    }
    if (im.CurrentIsW(ElementCode::sdtContent)) {
        // A control may have no w:sdtPr, so the properties are also finished here, before any
        // content is walked. For a control that has both elements EndSdtProperties runs twice, and
        // it must be able to cope with that.
        im.EndSdtProperties();
        return false;
    }
    return true;  // w:sdtEndPr and anything else: skipped
}

}  // namespace

void CImport::ScanSdtBlockChild() {
    if (ScanSdtProperties(*this)) return;
    PushHandlerPair(&CImport::ScanBlockContent, &CImport::PopHandler);
}

void CImport::ScanSdtTableChild() {
    if (ScanSdtProperties(*this)) return;
    PushHandlerPair(&CImport::ScanTableContent, &CImport::PopHandler);
}

void CImport::ScanSdtRowChild() {
    if (ScanSdtProperties(*this)) return;
    PushHandlerPair(&CImport::ScanRowContent, &CImport::PopHandler);
}

void CImport::ScanSdtRunChild() {
    if (ScanSdtProperties(*this)) return;
    PushHandlerPair(&CImport::ScanParagraphContent, &CImport::PopHandler);
    FilterChildren(kRunContainerChildren);
}

// Adds one record per table, in document order. With a last record at element 40, a new outermost
// table at element 12 shows that the counter has restarted, so the old records are cleared; one at
// element 55 keeps them. The test is limited to depth 0 because the records of open tables are
// still needed.
void CImport::ScanTable() {
    // The element counter starts again with each parse: records of an
    // earlier story are dropped, so that the records stay in document order.
    if (tableDepth_ == 0 && !tableLevels_.empty() && tableLevels_.back().element >= elementStarts_)
        tableLevels_.clear();
    TableLevelRecord record;
    record.element = elementStarts_;
    // Read before currentTableLevel_ moves to the new table, while it still points at the
    // enclosing one. 0 stands for a table that is not nested.
    record.parentElement =
        currentTableLevel_ >= 0 ? tableLevels_[static_cast<size_t>(currentTableLevel_)].element : 0;
    record.depth = ++tableDepth_;
    tableLevels_.push_back(std::move(record));
    // The open table is kept as an index, not a pointer, because adding the record of a nested
    // table may move the whole vector. -1 means that no table is open.
    currentTableLevel_ = static_cast<int64_t>(tableLevels_.size() - 1);
    PushHandlerPair(&CImport::ScanTableChild, &CImport::EndScanTable);
    FilterChildren(kTableChildren);
}

void CImport::ScanTableChild() {
    if (CurrentIsW(ElementCode::tblGrid) || CurrentIsW(ElementCode::tblPr)) return;
    ScanTableContent();
}

void CImport::EndScanTable() {
    if (tableDepth_ == 0 || currentTableLevel_ < 0) ThrowError(kErrInconsistent);
    --tableDepth_;
    if (tableDepth_ == 0) {
        currentTableLevel_ = -1;
        return;
    }
    const uint32_t parent = tableLevels_[static_cast<size_t>(currentTableLevel_)].parentElement;
    // Searches backwards because closed sibling tables may lie in between. Take an outer table at
    // element 10 with inner tables at 25 and 60: when the second inner one ends, its parent is 10,
    // so records 60 and 25 are passed over and index 0 becomes current again.
    for (int64_t i = currentTableLevel_; i >= 0; --i) {
        if (tableLevels_[static_cast<size_t>(i)].element == parent) {
            currentTableLevel_ = i;
            return;
        }
    }
    // Reached only when no record carries the parent's number, which means the records no longer
    // match the nesting of the tables.
    ThrowError(kErrGeneral);
}

void CImport::ScanTableContent() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::tr:
            elementFlags_ |= kElemHandled;
            ScanRow();
            return;
        case ElementCode::sdt:
            elementFlags_ |= kElemHandled;
            EnterContainer(kContainerRow);
            return;
        case ElementCode::customXml:
            elementFlags_ |= kElemHandled;
            PushHandlerPair(&CImport::ScanCustomXmlTableChild, &CImport::PopHandler);
            return;
        default:
            return;
    }
}

void CImport::ScanRow() {
    // Without an open table there is no record to count in, and since no handler is pushed the
    // row's content is not scanned either.
    if (currentTableLevel_ < 0) return;
    TableLevelRecord& table = tableLevels_[static_cast<size_t>(currentTableLevel_)];
    ++table.rows;
    // The cell count belongs to the current row and restarts here, while rows keeps growing and so
    // serves as the 1-based number of that row.
    table.cells = 0;
    PushHandlerPair(&CImport::ScanRowChild, &CImport::EndScanRow);
    FilterChildren(kRowChildren);
}

void CImport::ScanRowChild() {
    if (CurrentIsW(ElementCode::tblPrEx) || CurrentIsW(ElementCode::trPr)) return;
    ScanRowContent();
}

// Any table nested in the row has ended by now and EndScanTable has restored the level, so the
// record fetched here is the one ScanRow counted in.
void CImport::EndScanRow() {
    if (currentTableLevel_ < 0) return;
    TableLevelRecord& table = tableLevels_[static_cast<size_t>(currentTableLevel_)];
    // Neighbouring rows with equal cell counts share one run of first row, last row and cells. For
    // rows of 3, 3 and 2 cells the first adds {1,1,3}, the second extends it to {1,2,3} and the
    // third adds {3,3,2}.
    if (!table.rowRuns.empty() && table.rowRuns.back()[2] == table.cells) {
        table.rowRuns.back()[1] = table.rows;
    } else {
        table.rowRuns.push_back({table.rows, table.rows, table.cells});
    }
}

void CImport::ScanRowContent() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::tc:
            elementFlags_ |= kElemHandled;
            if (currentTableLevel_ < 0) return;
            // Counts w:tc elements, so a cell that spans several columns counts once. Cells
            // wrapped in w:customXml come back through this method and are counted in the same
            // row.
            ++tableLevels_[static_cast<size_t>(currentTableLevel_)].cells;
            PushHandlerPair(&CImport::ScanCellChild, &CImport::EndScanCell);
            FilterChildren(kCellChildren);
            return;
        case ElementCode::sdt:
            elementFlags_ |= kElemHandled;
            EnterContainer(kContainerCell);
            return;
        case ElementCode::customXml:
            elementFlags_ |= kElemHandled;
            PushHandlerPair(&CImport::ScanCustomXmlRowChild, &CImport::PopHandler);
            return;
        default:
            return;
    }
}

void CImport::ScanCellChild() {
    if (CurrentIsW(ElementCode::tcPr) || CurrentIsW(ElementCode::altChunk)) return;
    ScanBlockContent();
}

void CImport::EndScanCell() {
    if (currentTableLevel_ < 0) return;
    // Stores the number of the latest paragraph scanned, which is the cell's last one. If
    // paragraphs 14 and 17 lie in the cell, 17 is added. A cell in which no paragraph was scanned
    // repeats the number reached before it. Entries follow the order in which the table's cells
    // end.
    tableLevels_[static_cast<size_t>(currentTableLevel_)].cellEnds.push_back(lastScannedParagraph_);
}

// Runs only for paragraphs with a pending section break, to find out whether that paragraph holds
// any text. Tabs, carriage returns and the special hyphens count by their mere presence; other
// children, such as w:br, do not count.
void CImport::ScanSectionRunChild() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    switch (static_cast<ElementCode>(CurrentCode())) {
        case ElementCode::tab:
        case ElementCode::cr:
        case ElementCode::noBreakHyphen:
        case ElementCode::softHyphen:
            sections_.MarkLastHasText();
            return;
        case ElementCode::t:
            // Installed only for the duration of the w:t element, so that characters elsewhere in
            // the run are not taken for text.
            charactersHandler_ = &CImport::MarkSectionText;
            PushEndHandler(&CImport::ClearTextHandler);
            return;
        default:
            return;
    }
}

void CImport::MarkSectionText(const char16_t*, int32_t count) {
    // An empty w:t does not count as text. A long text may arrive in several calls, each of which
    // simply sets the same mark again.
    if (count > 0) sections_.MarkLastHasText();
}

}  // namespace mw
