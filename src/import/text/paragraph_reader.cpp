// The life of a paragraph in the content pass: the formatting it starts
// with, its properties (w:pPr), the closing of the properties before its
// content, its end with the paragraph mark, and the end of a story's text.
#include <algorithm>

#include "common/measure.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/props/value_tables.h"

namespace mw {

namespace {

// FinishParagraph appends this mark after a paragraph's text. The paragraph that ends a story gets
// a u'\0' in its place.
constexpr char16_t kParagraphEnd = 0x000A;

// Returns 0 for an element that is not an on/off property, which sends ReadParagraphProperties on
// to its switch. The two autospacing flags are missing here because they come from attributes of
// w:spacing, read in ReadSpacing.
uint32_t ParaFlagOf(ElementCode code) {
    switch (code) {
        case ElementCode::adjustRightInd:
            return kParaAdjustRightInd;
        case ElementCode::autoSpaceDE:
            return kParaAutoSpaceDE;
        case ElementCode::autoSpaceDN:
            return kParaAutoSpaceDN;
        case ElementCode::bidi:
            return kParaBidi;
        case ElementCode::contextualSpacing:
            return kParaContextualSpacing;
        case ElementCode::keepLines:
            return kParaKeepLines;
        case ElementCode::keepNext:
            return kParaKeepNext;
        case ElementCode::kinsoku:
            return kParaKinsoku;
        case ElementCode::mirrorIndents:
            return kParaMirrorIndents;
        case ElementCode::overflowPunct:
            return kParaOverflowPunct;
        case ElementCode::pageBreakBefore:
            return kParaPageBreakBefore;
        case ElementCode::snapToGrid:
            return kParaSnapToGrid;
        case ElementCode::suppressAutoHyphens:
            return kParaSuppressAutoHyphens;
        case ElementCode::suppressLineNumbers:
            return kParaSuppressLineNumbers;
        case ElementCode::suppressOverlap:
            return kParaSuppressOverlap;
        case ElementCode::topLinePunct:
            return kParaTopLinePunct;
        case ElementCode::widowControl:
            return kParaWidowControl;
        case ElementCode::wordWrap:
            return kParaWordWrap;
        default:
            return 0;
    }
}

}  // namespace

// Without a store the answer is false, so callers then take the path for text outside tables.
bool CImport::StoreInTable() const {
    return store_ != nullptr && store_->tables.level > 0;
}

// Index 0 stands for "no style", so the default paragraph style takes its place. The result can
// itself be 0 when there is no default.
uint32_t CImport::CurrentParagraphStyle() const {
    return paraAttrs_.style != 0 ? paraAttrs_.style : styles_.DefaultParagraphStyle();
}

// ---------------------------------------------------------------------------
// Start

void CImport::BeginParagraph() {
    // A comment's paragraph leaves here, before the paragraph state is touched. Its text goes to
    // comments_, and the only thing read from the start tag is its w14 paraId.
    if ((stateFlags_ & kStateCommentText) != 0) {
        while (NextAttribute()) {
            if (cursor_.code == static_cast<int32_t>(AttributeCode::paraId) &&
                cursor_.ns == static_cast<int32_t>(NamespaceId::kWord2010Wordml)) {
                comments_.SetParaId(store_, cursor_.value);
            }
        }
        PushHandlerPair(&CImport::OnCommentParagraphChild, &CImport::EndCommentParagraph);
        return;
    }
    paraState_ = 0;
    paraFormatState_.listLabelEmitted = false;
    // The running element count serves as the paragraph's identity. EndParagraph compares it with
    // lastScannedParagraph_ and CurrentTableValue(), and label suppression is asked with it.
    paragraphElement_ = elementStarts_;
    const uint32_t length = CurrentTextLength();
    // EndParagraph takes the paragraph as empty when the text is still this long at its end.
    paragraphStart_ = length;
    if (storyKind_ == kStoryMain) {
        // The position just left is closed at the length where the new paragraph starts. Its entry
        // number must be read before the struct is reset below, because the count runs on from it.
        previousParaPosition_ = paraPosition_;
        previousParaPosition_.end = length;
        const uint32_t entry = paraPosition_.entry;
        paraPosition_ = ParagraphPosition{};
        paraPosition_.start = length;
        // Inside a TOC field with named entries each paragraph is the next
        // entry, so that each entry's bookmark gets a name of its own.
        paraPosition_.entry = (stateFlags_ & kStateTocEntriesNamed) != 0 ? entry + 1 : entry;
    }
    const uint32_t defaultStyle = styles_.DefaultParagraphStyle();
    // Outside a table the default style is selected at once and kParaStyleInPlace records it, so
    // ApplyParagraphStyleInTable has nothing left to do. If there is no default style or selecting
    // it fails, the base attribute sets are used as they are.
    if (!StoreInTable()) {
        if (defaultStyle != 0 && SelectStyleByIndex(defaultStyle)) {
            paraAttrs_.style = defaultStyle;
            charAttrs_.style = defaultStyle;
        } else {
            paraAttrs_.Assign(styleParaAttrs_);
            charAttrs_.Assign(styleCharAttrs_);
        }
        paraCharAttrs_.Assign(charAttrs_);
        paraState_ |= kParaStyleInPlace;
    } else {
        // In a table only the style's index is set here, and kParaStyleInPlace stays clear. The
        // style itself is applied later, before the first property other than pStyle or when the
        // properties close, so it lands on top of the restored table attributes and below the
        // paragraph's own properties.
        if (!RestoreTableParagraphState()) {
            paraAttrs_.Assign(styleParaAttrs_);
            charAttrs_.Assign(styleCharAttrs_);
        }
        paraAttrs_.style = defaultStyle;
        charAttrs_.style = defaultStyle;
        paraAttrs_.frameFlags |= kFrameInTableCell;
    }
    // The argument 1 is no character of the text and nothing is appended. If a repeat of this
    // choice would give the same font, kParaStartFontKept lets CloseParagraphProperties skip that
    // repeat.
    SelectRunFont(1);
    if (fonts_.AsciiRepeatKeepsChoice()) paraState_ |= kParaStartFontKept;
    PushHandlerPair(&CImport::OnParagraphChild, &CImport::EndParagraph);
}

void CImport::OnParagraphChild() {
    if (CurrentIsW(ElementCode::pPr)) {
        // Properties may change the run attributes, so the font chosen at the paragraph's start
        // can no longer be relied on.
        paraState_ &= ~kParaStartFontKept;
        PushHandlerPair(&CImport::ReadParagraphProperties, &CImport::EndParagraphProperties);
        return;
    }
    // Content must find the paragraph's format already built, also when there was no w:pPr. After
    // the first call this returns at once.
    CloseParagraphProperties();
    DispatchParagraphContent();
}

// ---------------------------------------------------------------------------
// Properties

void CImport::ReadParagraphProperties() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    const ElementCode code = static_cast<ElementCode>(CurrentCode());
    // The first property other than pStyle shows that no style name comes before it, so the
    // pending style of a table paragraph is applied now. Applied later, the style's values would
    // overwrite the direct property about to be read. Style definitions, which have no such
    // paragraph, are left out.
    if (code != ElementCode::pStyle && !styles_.definitionMode &&
        (paraState_ & kParaStyleInPlace) == 0) {
        ApplyParagraphStyleInTable();
    }
    ParaAttrSet& p = paraAttrs_;
    if (const uint32_t flag = ParaFlagOf(code); flag != 0) {
        // An explicit "off" clears the flag, so a paragraph can undo what its style turned on.
        if (ReadOnOff()) {
            p.flags |= flag;
        } else {
            p.flags &= ~flag;
        }
        return;
    }
    switch (code) {
        case ElementCode::cnfStyle:
            if (StoreInTable()) p.cnfStyle = ReadCnfStyle();
            return;
        case ElementCode::divId:
            if (ReadValInt(0)) p.divId = static_cast<uint32_t>(cursor_.intValue);
            return;
        case ElementCode::framePr:
            p.frameFlags |= kFrameGiven;
            ReadFramePr(p.frame);
            return;
        case ElementCode::ind:
            ReadIndentation();
            return;
        case ElementCode::jc:
            if (FindAttribute(AttributeCode::val) && cursor_.ns == CurrentNs()) {
                // An unknown alignment name becomes left, while a missing val attribute keeps the
                // alignment inherited so far.
                const int32_t jc = FindValue(kJcValues, cursor_.value);
                p.jc = jc < 0 ? kJcLeft : static_cast<uint32_t>(jc);
            }
            return;
        case ElementCode::numPr:
            // The label is emitted when w:numPr ends, when both of its children have been read, so
            // their order does not matter.
            paraState_ |= kParaOwnNumPr;
            PushHandlerPair(&CImport::ReadNumPrChild, &CImport::EmitParagraphNumbering);
            return;
        case ElementCode::outlineLvl:
            // A level outside 0..9 is ignored and the inherited level stays.
            if (ReadValInt(-1) && cursor_.intValue >= 0 && cursor_.intValue <= 9) {
                p.outlineLevel = static_cast<uint32_t>(cursor_.intValue);
            }
            return;
        case ElementCode::pBdr:
            // Edges are gathered in the scratch set, cleared first so that nothing of an earlier
            // border element remains. EndParagraphBorders then merges the set into the paragraph's
            // borders.
            scratchBorders_.Reset(kBorderNone);
            PushHandlerPair(&CImport::ReadBorderElement, &CImport::EndParagraphBorders);
            return;
        case ElementCode::pStyle:
            OnParagraphStyle();
            return;
        case ElementCode::rPr:
            // The paragraph mark's properties are read into charAttrs_ by the same reader that
            // runs use. The paragraph's run attributes are therefore set aside in paraCharAttrs_
            // here, and EndMarkRunProperties puts them back.
            paraCharAttrs_.Assign(charAttrs_);
            PushHandlerPair(&CImport::ReadMarkRunProperty, &CImport::EndMarkRunProperties);
            return;
        case ElementCode::sectPr:
            // This only notes that the paragraph ends a section. EndParagraph makes the break
            // after the paragraph's text and mark are written. Outside the main story, in a table,
            // or with no further section to come, the element has no effect.
            if (phase_ == kPhaseContent && storyKind_ == kStoryMain && !StoreInTable() &&
                sections_.HasNext()) {
                stateFlags_ |= kStateSectionBreak;
            }
            return;
        case ElementCode::shd:
            ReadShdAttributes(p.shading);
            return;
        case ElementCode::spacing:
            ReadSpacing();
            return;
        case ElementCode::tabs:
            PushHandlerPair(&CImport::ReadTabStop, &CImport::PopHandler);
            return;
        case ElementCode::textAlignment:
        case ElementCode::textDirection:
        case ElementCode::textboxTightWrap: {
            if (!FindAttribute(AttributeCode::val) || cursor_.ns != CurrentNs()) return;
            const ValueTable& table = code == ElementCode::textAlignment ? kTextAlignmentValues
                                      : code == ElementCode::textDirection
                                          ? kTextDirectionValues
                                          : kTextboxTightWrapValues;
            // The three elements differ only in value table and target member. An unknown name
            // leaves the inherited value, unlike w:jc, which falls back to left.
            const int32_t v = FindValue(table, cursor_.value);
            if (v < 0) return;
            if (code == ElementCode::textAlignment) {
                p.textAlignment = static_cast<uint32_t>(v);
            } else if (code == ElementCode::textDirection) {
                p.textDirection = v;
            } else {
                p.textboxTightWrap = static_cast<uint32_t>(v);
            }
            return;
        }
        default:
            return;
    }
}

void CImport::ReadIndentation() {
    // A label still due, for instance from the numbering of a style, is emitted while the
    // attributes are as they stood before this element. If w:numPr has already emitted it, the
    // call returns at once on kParaLabelDone.
    if (paraAttrs_.numId != 0) EmitParagraphNumbering();
    ParaAttrSet& p = paraAttrs_;
    // Hanging wins over firstLine in whichever order the attributes come. With hanging 360 first,
    // a later firstLine of 720 is skipped. With firstLine first, 720 is stored and then replaced
    // by 0 when hanging stores 360. The character-based pair follows the same rule with a flag of
    // its own, and a hanging value that does not parse sets no flag.
    bool hangingSeen = false;
    bool hangingCharsSeen = false;
    while (NextAttribute()) {
        int32_t signedTwips = 0;
        uint32_t twips = 0;
        int32_t number = 0;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::left:
            case AttributeCode::start:
                if (ParseSignedTwipsMeasure(cursor_.value, &signedTwips)) p.start = signedTwips;
                break;
            case AttributeCode::right:
            case AttributeCode::end:
                if (ParseSignedTwipsMeasure(cursor_.value, &signedTwips)) p.end = signedTwips;
                break;
            case AttributeCode::leftChars:
            case AttributeCode::startChars:
                if (ParseInt32(cursor_.value, &number)) p.startChars = number;
                break;
            case AttributeCode::rightChars:
            case AttributeCode::endChars:
                if (ParseInt32(cursor_.value, &number)) p.endChars = number;
                break;
            case AttributeCode::hanging:
                if (ParseTwipsMeasure(cursor_.value, &twips)) {
                    p.hanging = twips;
                    p.firstLine = 0;
                    hangingSeen = true;
                }
                break;
            case AttributeCode::firstLine:
                if (!hangingSeen && ParseTwipsMeasure(cursor_.value, &twips)) {
                    p.firstLine = twips;
                    p.hanging = 0;
                }
                break;
            case AttributeCode::hangingChars:
                if (ParseInt32(cursor_.value, &number)) {
                    p.hangingChars = number;
                    p.firstLineChars = 0;
                    hangingCharsSeen = true;
                }
                break;
            case AttributeCode::firstLineChars:
                if (!hangingCharsSeen && ParseInt32(cursor_.value, &number)) {
                    p.firstLineChars = number;
                    p.hangingChars = 0;
                }
                break;
            default:
                break;
        }
    }
}

void CImport::ReadSpacing() {
    ParaAttrSet& p = paraAttrs_;
    while (NextAttribute()) {
        uint32_t twips = 0;
        int32_t signedTwips = 0;
        int32_t number = 0;
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::after:
                if (ParseTwipsMeasure(cursor_.value, &twips)) p.after = twips;
                break;
            case AttributeCode::before:
                if (ParseTwipsMeasure(cursor_.value, &twips)) p.before = twips;
                break;
            case AttributeCode::afterLines:
                if (ParseInt32(cursor_.value, &number)) p.afterLines = number;
                break;
            case AttributeCode::beforeLines:
                if (ParseInt32(cursor_.value, &number)) p.beforeLines = number;
                break;
            case AttributeCode::afterAutospacing:
            case AttributeCode::beforeAutospacing: {
                bool on = true;
                // A value that cannot be parsed counts as "on", so the mere presence of the
                // attribute turns autospacing on.
                if (!ParseOnOff(cursor_.value, &on)) on = true;
                const uint32_t flag =
                    cursor_.code == static_cast<int32_t>(AttributeCode::afterAutospacing)
                        ? kParaAfterAutospacing
                        : kParaBeforeAutospacing;
                if (on) {
                    p.flags |= flag;
                } else {
                    p.flags &= ~flag;
                }
                break;
            }
            case AttributeCode::line:
                if (ParseSignedTwipsMeasure(cursor_.value, &signedTwips)) p.line = signedTwips;
                break;
            case AttributeCode::lineRule: {
                const int32_t rule = FindValue(kLineRuleValues, cursor_.value);
                // An unknown rule name is read as the automatic line rule.
                p.lineRule = rule < 0 ? kLineAuto : static_cast<uint32_t>(rule);
                break;
            }
            default:
                break;
        }
    }
}

void CImport::ReadTabStop() {
    if (!CurrentIsW(ElementCode::tab)) return;
    // The stop is handed to AddTab at the end even when attributes are missing. It then carries
    // the default members of TabStop.
    TabStop tab;
    while (NextAttribute()) {
        switch (static_cast<AttributeCode>(cursor_.code)) {
            case AttributeCode::pos: {
                int32_t twips = 0;
                if (ParseSignedTwipsMeasure(cursor_.value, &twips)) tab.position = twips;
                break;
            }
            case AttributeCode::val:
                tab.kind = FindValue(kTabKindValues, cursor_.value);
                break;
            case AttributeCode::leader: {
                const int32_t leader = FindValue(kTabLeaderValues, cursor_.value);
                tab.leader = leader < 0 ? kLeaderNone : static_cast<uint32_t>(leader);
                break;
            }
            default:
                break;
        }
    }
    paraAttrs_.AddTab(tab);
}

void CImport::ReadNumPrChild() {
    if (CurrentIsW(ElementCode::ilvl)) {
        // Both children only store their values; EmitParagraphNumbering acts on them when w:numPr
        // ends. A numId of 0 replaces an inherited one, and no label is then emitted.
        if (ReadValInt(0)) paraAttrs_.ilvl = static_cast<uint32_t>(cursor_.intValue);
    } else if (CurrentIsW(ElementCode::numId)) {
        if (ReadValInt(0)) paraAttrs_.numId = static_cast<uint32_t>(cursor_.intValue);
    }
}

void CImport::EndParagraphBorders() {
    MergeBorderSet(paraAttrs_.borders, scratchBorders_);
}

void CImport::ReadMarkRunProperty() {
    // The revision check comes first and takes the elements that mark the paragraph mark as
    // inserted or deleted. Anything else is an ordinary run property and lands in charAttrs_,
    // which holds the mark's attributes at this time.
    if (ReadMarkRevision()) return;
    ReadRunProperties();
}

void CImport::EndMarkRunProperties() {
    // The order matters: the mark's attributes must be moved to runCharAttrs_ before charAttrs_
    // gets back the paragraph's own. The flag tells EndParagraph to give the mark these
    // attributes.
    runCharAttrs_.Assign(charAttrs_);
    charAttrs_.Assign(paraCharAttrs_);
    paraState_ |= kParaMarkProps;
}

void CImport::OnParagraphStyle() {
    if (!FindAttribute(AttributeCode::val)) return;
    // An unknown style name, like an unavailable style list, gives 0. The paragraph then keeps the
    // style it began with, and in a table that style is applied now.
    const uint32_t style = styles_.unavailable ? 0 : styles_.FindIndex(cursor_.value);
    if (style == 0) {
        ApplyParagraphStyleInTable();
        return;
    }
    // Set before the style is applied, so the default style is not laid over the named one later
    // by ApplyParagraphStyleInTable.
    paraState_ |= kParaStyleInPlace;
    paraPosition_.builtinStyle = styles_.BuiltinIndex(style);
    // In a table the style's tokens go over the attributes in place, so what the table contributed
    // remains where the style says nothing. Elsewhere the style is selected as a whole, and if
    // that fails the style indexes keep their earlier values.
    if (StoreInTable()) {
        styles_.ApplyStyleTokens(style, &paraAttrs_, &charAttrs_, CharAttrSet::kApplyToggle);
    } else if (!SelectStyleByIndex(style)) {
        return;
    }
    paraAttrs_.style = style;
    charAttrs_.style = style;
}

void CImport::ApplyParagraphStyleInTable() {
    // Several places call this as soon as they need the style in place, and the first call does
    // the work. A named style, or a paragraph begun outside a table, has set the flag before, so
    // the call then does nothing.
    if ((paraState_ & kParaStyleInPlace) != 0) return;
    // The style may change the run attributes, so the font choice from the paragraph's start must
    // be made again.
    paraState_ = (paraState_ | kParaStyleInPlace) & ~kParaStartFontKept;
    const uint32_t style = paraAttrs_.style;
    if (style == 0) return;
    paraPosition_.builtinStyle = styles_.BuiltinIndex(style);
    if (!StoreInTable()) return;
    const uint8_t option = style == styles_.DefaultParagraphStyle()
                               ? CharAttrSet::kApplyToggle | CharAttrSet::kApplyKeepSize
                               : CharAttrSet::kApplyToggle;
    styles_.ApplyStyleTokens(style, &paraAttrs_, &charAttrs_, option);
}

void CImport::EndParagraphProperties() {
    CloseParagraphProperties();
}

void CImport::CloseParagraphProperties() {
    // The end of w:pPr, the first content child and the paragraph's end all lead here, so a
    // paragraph without properties is closed too. Only the first call has an effect.
    if ((paraState_ & kParaPropsClosed) != 0) return;
    paraState_ |= kParaPropsClosed;
    // The label and the style come first because both can change the attributes read below. The
    // font choice and the copy for the paragraph mark follow, and the paragraph format is built
    // last from the finished set.
    EmitParagraphNumbering();
    ApplyParagraphStyleInTable();
    // Without properties, a label or a style applied since the paragraph's
    // start, the run attributes and fonts are those its choice was made for.
    if ((paraState_ & kParaStartFontKept) == 0) SelectRunFont(1);
    paraCharAttrs_.Assign(charAttrs_);
    PointTocStyleAtHostRecord();
    BuildParagraphFormat();
}

void CImport::EmitParagraphNumbering() {
    if ((paraState_ & kParaLabelDone) != 0 || paraAttrs_.numId == 0) return;
    // Marked as done before the suppression check, so a suppressed label is not tried again by a
    // later call.
    paraState_ = (paraState_ | kParaLabelDone) & ~kParaStartFontKept;
    if (storyKind_ == kStoryMain && sections_.LabelSuppressed(paragraphElement_)) return;
    SelectRunFont(1);
    // The label is made from the paragraph's attributes, so a style still pending in a table has
    // to be applied first.
    ApplyParagraphStyleInTable();
    ParagraphNumberingToHost();
}

// ---------------------------------------------------------------------------
// End

void CImport::EndParagraph() {
    // Needed for a paragraph with no children at all, whose format has not been built yet.
    CloseParagraphProperties();
    if (store_ == nullptr) {
        paraState_ = 0;
        return;
    }
    const bool sectionBreak = (stateFlags_ & kStateSectionBreak) != 0;
    const uint32_t length = store_->TextLength();
    const bool empty = length == paragraphStart_;
    // A hidden paragraph mark hides an empty paragraph as a hidden run does.
    const bool markHidden =
        (paraState_ & kParaMarkProps) != 0 && (runCharAttrs_.flags & kRunVanish) != 0;
    // An empty paragraph that is hidden or stands where no text may go is dropped without a mark.
    // Two cases are kept: one that ends a section, since the break must still be made, and one in
    // a table whose number is the value the table holds.
    if (!sectionBreak && empty && (!CanInsertText() || markHidden)) {
        if (!StoreInTable() || CurrentTableValue() != paragraphElement_) {
            paraState_ = 0;
            return;
        }
    }
    // The mark takes its own attributes if w:pPr had a w:rPr, otherwise the run attributes the
    // paragraph had when its properties closed. Whatever the last run left in charAttrs_ is
    // replaced.
    charAttrs_.Assign((paraState_ & kParaMarkProps) != 0 ? runCharAttrs_ : paraCharAttrs_);
    SelectRunFont(1);
    // The mark's own choice repeats this one unless a bookmark run resumes or
    // the mark's revisions open in between.
    bool markFontChosen = fonts_.AsciiRepeatKeepsChoice();
    if ((paraState_ & kParaResumeBookmark) != 0) {
        ResumeBookmarkRun();
        markFontChosen = false;
    }
    const bool pendingRevision = (paraState_ & (kParaMarkInsertion | kParaMarkDeletion)) != 0;
    if (pendingRevision) {
        // Besides opening the revisions, this makes the section branch below write the mark of an
        // otherwise empty paragraph, so the tracked change has a character to cover.
        paraState_ |= kParaPicture;
        ActivateMarkRevisions();
        markFontChosen = false;
    }
    // A lastScannedParagraph_ of 0 means that no last paragraph is known, and none is then treated
    // as the last.
    const bool last = paragraphElement_ == lastScannedParagraph_ && lastScannedParagraph_ != 0;
    if (!sectionBreak) {
        // These stories end in their last paragraph itself, which gets the terminator in place of
        // a mark. In the main story this holds only for an empty last paragraph; one with text
        // gets a normal mark, and EndStoryText adds the closing paragraph. A tracked mark or a
        // table also calls for a normal mark.
        const bool storyEnd =
            last && !pendingRevision && !StoreInTable() &&
            (storyKind_ == kStoryHeaderFooter || storyKind_ == kStoryMainTextBox ||
             storyKind_ == kStoryHeaderFooterTextBox || (storyKind_ == kStoryMain && empty));
        FinishParagraph(storyEnd, markFontChosen);
    } else {
        const uint32_t section = sections_.CurrentIndex();
        // True when the section before ended at the present length. An empty paragraph must then
        // still write its mark, or this section would hold no text at all. The index is checked
        // against both bounds before the record is read.
        const bool previousEndsHere = section > 0 && section <= sections_.Count() &&
                                      sections_.Records()[section - 1].endPosition == length;
        // With no text in the story yet the mark is written even for an empty paragraph. Further
        // on, an empty paragraph that only carries the section break leaves no mark behind.
        if (length == 0) {
            FinishParagraph(!pendingRevision && last, markFontChosen);
        } else if (!empty || (paraState_ & kParaPicture) != 0 || previousEndsHere) {
            FinishParagraph(false, markFontChosen);
        }
        paraFormat_.ResetListBlock();
        // The section is ended after the mark is written, so the mark still belongs to the section
        // it closes.
        EndSection();
    }
    ClearMarkRevisions();
    paraState_ = 0;
}

void CImport::FinishParagraph(bool storyEnd, bool markFontChosen) {
    // Once a story's final paragraph is written, nothing may follow its terminator.
    if (store_ == nullptr || (stateFlags_ & kStateFinalParagraphDone) != 0) return;
    if (storyEnd) {
        // Pending text is recorded as a run before the terminator is appended. Mode 1 also forces
        // a run in a story that has none yet. The done flag has to be set last, because
        // FlushCharFormat does nothing once it is set.
        FlushCharFormat(1);
        store_->text.push_back(u'\0');
        CommitParagraph();
        stateFlags_ |= kStateFinalParagraphDone;
    } else {
        // EndParagraph passes true when its own choice for the mark's attributes still holds,
        // which saves a second choice for the same result.
        if (!markFontChosen) SelectRunFont(kParagraphEnd);
        AppendChar(kParagraphEnd, true);
        CommitParagraph();
    }
    paraState_ &= ~kParaPicture;
    paraFormat_.ResetListBlock();
}

void CImport::CommitParagraph() {
    if (store_ == nullptr) return;
    ParagraphRecord record;
    // Without a usable style list the record keeps its default style.
    if (!styles_.unavailable) record.style = styles_.HostStyleId(CurrentParagraphStyle());
    store_->AddParagraph(record, paraFormat_);
}

void CImport::EndStoryText() {
    ForgetOpenFields();
    // Reached when no paragraph has written the terminator, as after a main story whose last
    // paragraph has text. A closing paragraph is added with a freshly initialised format, so it
    // takes nothing from the paragraph before it.
    if (store_ != nullptr && (stateFlags_ & kStateFinalParagraphDone) == 0) {
        paraFormat_ = HostParaFormat{};
        HostParaFormat::Init(paraFormat_, nullptr);
        FlushCharFormat(1);
        store_->text.push_back(u'\0');
        CommitParagraph();
        stateFlags_ |= kStateFinalParagraphDone;
        paraState_ = 0;
        paraFormat_.ResetListBlock();
    }
    if (storyKind_ == kStoryMain && !sections_.Empty() && store_ != nullptr) {
        // The last section has no break of its own, so its end is set here to the full text
        // length, the closing paragraph included. The section record, the store's current end and
        // the last range must all get the same number.
        stateFlags_ &= ~kStateSectionBreak;
        const uint32_t n = store_->TextLength();
        if (SectionRecord* section = sections_.Current()) section->endPosition = n;
        store_->currentSectionEnd = n;
        if (!store_->sectionRanges.empty()) store_->sectionRanges.back().end = n;
    }
}

}  // namespace mw
