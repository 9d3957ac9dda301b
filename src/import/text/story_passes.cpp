// The body and background of the main document, the header and footer
// stories with their links between sections, the replay of captured text
// boxes, and the life of a story.
#include "common/colour.h"
#include "common/error.h"
#include "common/value_parse.h"
#include "import/core/cimport.h"
#include "import/props/value_tables.h"

namespace mw {

namespace {

constexpr int32_t kNsWordml2006 = static_cast<int32_t>(NamespaceId::kWord2006Wordml);

// A backgroundThemeColour_ of this value means that no theme colour applies, so the plain colour
// attribute decides.
constexpr uint32_t kNoThemeColour = 14;
constexpr int32_t kPatternOff = -1;
// Lies above 0xFFFFFF, the highest plain colour, so EndBackground turns it into kNoPageColour if
// it ever gets that far.
constexpr uint32_t kColourNotGiven = 0xFF000000u;
constexpr uint32_t kNoPageColour = 0x80000000u;

// Slots 0, 1 and 4 take a hdr root; OnHeaderFooterRoot gives slots 2, 3 and 5 to ftr.
bool IsHeaderSlot(uint32_t slot) {
    return slot == 0 || slot == 1 || slot == 4;
}

}  // namespace

// ---------------------------------------------------------------------------
// Main document

void CImport::OnBodyOrBackground() {
    if (!IsWordmlNamespace(CurrentNs())) return;
    if (CurrentIs(ElementCode::body)) {
        // A repeated body pushes no handlers, so only the first one is read while the flag stands.
        if ((elementFlags_ & kElemBodySeen) != 0) return;
        elementFlags_ |= kElemBodySeen;
        // The structure phase walks the body for its sections; the other phase uses the handlers
        // that read the text.
        if (phase_ == kPhaseStructure) {
            PushHandlerPair(&CImport::OnBodyChildSections, &CImport::EndBodySections);
        } else {
            PushHandlerPair(&CImport::OnBodyChild, &CImport::EndStoryText);
        }
        return;
    }
    if (CurrentIs(ElementCode::background)) {
        if (phase_ != kPhaseContent) return;
        bool colourGiven = false;
        while (NextAttribute()) {
            if (!IsWordmlNamespace(cursor_.ns)) continue;
            // Parsed for every attribute but used only by the shade and tint cases, where a
            // negative result leaves the earlier value alone.
            const int32_t shadeOrTint = ParseShadeOrTint(cursor_.value);
            switch (static_cast<AttributeCode>(cursor_.code)) {
                case AttributeCode::color:
                    // "auto" is the colour not given; a malformed value
                    // leaves the colour as it was.
                    colourGiven = true;
                    ParseColourOrAuto(cursor_.value, &backgroundColour_);
                    break;
                case AttributeCode::themeColor:
                    backgroundThemeColour_ = ThemeColorIndex(cursor_.value);
                    break;
                case AttributeCode::themeShade:
                    if (shadeOrTint >= 0) backgroundThemeShade_ = shadeOrTint;
                    break;
                case AttributeCode::themeTint:
                    if (shadeOrTint >= 0) backgroundThemeTint_ = shadeOrTint;
                    break;
                default:
                    break;
            }
        }
        if (backgroundThemeColour_ == kNoThemeColour) {
            // With neither a theme colour nor a colour attribute the handler pair is not pushed,
            // so EndBackground does not run for this element and documentBackground_ is not
            // touched here.
            if (!colourGiven) {
                backgroundPattern_ = kPatternOff;
                return;
            }
            // Shade and tint only modify a theme colour, so a plain colour resets them.
            backgroundThemeShade_ = -1;
            backgroundThemeTint_ = -1;
        } else {
            // A theme colour wins over a colour attribute on the same element, whichever comes
            // first.
            backgroundColour_ = kColourNotGiven;
        }
        PushHandlerPair(&CImport::OnBackgroundChild, &CImport::EndBackground);
    }
}

// Dispatches the body's children in the content phase. A body-level sectPr yields no text here,
// and an altChunk is marked as handled without its content being read.
void CImport::OnBodyChild() {
    if (CurrentIsW(ElementCode::sectPr)) return;
    if (CurrentIsW(ElementCode::altChunk)) {
        elementFlags_ |= kElemHandled;
        return;
    }
    DispatchBlockContent();
}

// Any child of the background element, whatever it is, switches the pattern off, and EndBackground
// then stores no page colour.
void CImport::OnBackgroundChild() {
    backgroundPattern_ = kPatternOff;
}

// An automatic or unresolved background colour leaves the page without
// colour: the window-text colour that an automatic shading colour stands for
// elsewhere is no page colour.
void CImport::EndBackground() {
    uint32_t colour = kNoPageColour;
    if (backgroundPattern_ != kPatternOff) {
        // A shade or tint of -1 reaches Resolve as 0xFFFFFFFF.
        colour = backgroundThemeColour_ != kNoThemeColour
                     ? theme_.Resolve(backgroundThemeColour_,
                                      static_cast<uint32_t>(backgroundThemeShade_),
                                      static_cast<uint32_t>(backgroundThemeTint_))
                     : backgroundColour_;
    }
    // Only values up to 0xFFFFFF count as colours: 0x00336699 is stored as it is, while
    // kColourNotGiven (0xFF000000) becomes kNoPageColour.
    documentBackground_ = colour <= 0xFFFFFFu ? colour : kNoPageColour;
}

// ---------------------------------------------------------------------------
// Headers and footers

void CImport::ReadHeadersFooters() {
    // Must start outside any phase, because each part read below runs its own phases.
    if (phase_ != kPhaseNone) ThrowError(kErrGeneral);
    storyKind_ = kStoryHeaderFooter;
    std::vector<SectionRecord>& sections = sections_.Records();
    const uint32_t count = static_cast<uint32_t>(sections.size());
    for (uint32_t i = 0; i < count; ++i) {
        sections_.SetCurrentIndex(i);
        for (uint32_t slot = 0; slot < kHeaderFooterSlotCount; ++slot) {
            headerFooterSlot_ = slot;
            SectionRecord& section = sections[i];
            if (section.slotParts[slot].empty()) continue;
            // Slots 4 and 5 are read only in a section with kTitlePage. Otherwise the part name
            // moves on to the next section if its slot is empty: with a name in section 0 and the
            // flag only on section 2, the name passes through section 1 and is read at section 2.
            // A name of the next section's own is kept, and the moved one is dropped.
            if ((slot == 4 || slot == 5) && (section.flags & SectionRecord::kTitlePage) == 0) {
                if (i + 1 < count && sections[i + 1].slotParts[slot].empty()) {
                    sections[i + 1].slotParts[slot] = std::move(section.slotParts[slot]);
                }
                section.slotParts[slot].clear();
                continue;
            }
            // A true result finishes the slot: no part is opened and this loop sets no slot bits
            // for it.
            if (sections_.LinkToEarlierSection(i, slot)) continue;

            // The name is copied here and the record fetched again after the parse, so neither
            // depends on the section reference staying valid while the part is read.
            const std::u16string name = section.slotParts[slot];
            ResetParagraphDefaults();
            ReadPartRelationships(name);
            Part part;
            if (!OpenPart(name, part)) continue;
            ParseStoryPart(part, &CImport::OnHeaderFooterRoot);
            // Taken after the parse but before EndStory, so only a block that EndStory adds to
            // this slot marks it as used.
            const size_t before = sections[i].slotBlocks[slot].size();
            EndStory();
            SectionRecord& after = sections[i];
            if (after.slotBlocks[slot].size() > before) {
                after.ownSlots |= kSlotBits[slot];
                after.slotsInUse |= kSlotBits[slot];
                ReplayTextBoxes(kStoryHeaderFooterTextBox, ShapesOfBlocks(after.slotBlocks[slot]));
                storyKind_ = kStoryHeaderFooter;
            }
        }
    }
}

void CImport::OnHeaderFooterRoot() {
    const uint32_t slot = headerFooterSlot_;
    const bool header = CurrentIsW(ElementCode::hdr);
    const bool footer = CurrentIsW(ElementCode::ftr);
    if (storyKind_ != kStoryHeaderFooter || (elementFlags_ & kElemRootSeen) != 0) return;
    // The root must suit the slot: a ftr in slot 0 or a hdr in slot 2 pushes no handlers, and no
    // error is raised.
    if (!((header && IsHeaderSlot(slot)) || (footer && !IsHeaderSlot(slot) && slot < 6))) return;
    elementFlags_ |= kElemRootSeen;
    while (NextAttribute()) {
    }
    if (phase_ == kPhaseStructure) {
        PushHandlerPair(&CImport::ScanBodyChild, &CImport::EndBodySections);
    } else {
        PushHandlerPair(&CImport::DispatchStoryBlockContent, &CImport::EndStoryText);
    }
}

// ---------------------------------------------------------------------------
// Text boxes

void CImport::ReplayShapes(const ShapeList& shapes) {
    for (const std::shared_ptr<CFIShape>& shape : shapes) {
        if (shape == nullptr) continue;
        // An ignored shape loses its captured text, and its children are not visited.
        if ((shape->flags & CFIShape::kIgnored) != 0) {
            if ((shape->flags & CFIShape::kHasTextBox) != 0) {
                shape->textBoxContent.clear();
                shape->flags &= ~CFIShape::kHasTextBox;
            }
            continue;
        }
        if ((shape->flags & CFIShape::kGroup) != 0) {
            ReplayGroup(*shape);
        } else if ((shape->flags & CFIShape::kHasTextBox) != 0) {
            ReplayTextBox(*shape);
        }
    }
}

// Replays the captured text of all shapes in the list, nested groups included, under the given
// story kind. The caller's kind comes back afterwards, and no current shape is left set.
void CImport::ReplayTextBoxes(uint32_t storyKind, const ShapeList& shapes) {
    const uint32_t savedKind = storyKind_;
    storyKind_ = storyKind;
    SetCurrentShape(nullptr);
    textBoxShape_ = nullptr;
    ReplayShapes(shapes);
    storyKind_ = savedKind;
    SetCurrentShape(nullptr);
    textBoxShape_ = nullptr;
}

// A group's own text is dropped before its children are replayed; only shapes that are not groups
// keep a text box.
void CImport::ReplayGroup(CFIShape& group) {
    if ((group.flags & CFIShape::kHasTextBox) != 0) {
        group.textBoxContent.clear();
        group.flags &= ~CFIShape::kHasTextBox;
    }
    ReplayShapes(group.children);
}

// Reads the captured text twice, first for its structure and then for its content, as the same
// root handler chooses its handlers by phase_. The text area and section must be set before the
// first pass, since they give the width to lay out in.
void CImport::ReplayTextBox(CFIShape& shape) {
    textBoxShape_ = &shape;
    if (shape.docData == nullptr) MakeTextBoxDocData(shape);
    shape.UpdateTextArea(dpiX_);
    if (!sections_.Empty()) {
        // Clamps to the last section: with 3 sections an index of 7 becomes 2. The check for an
        // empty list keeps Count() - 1 from wrapping round.
        sections_.SetCurrentIndex(std::min<uint32_t>(shape.sectionIndex, sections_.Count() - 1));
    }
    UpdateTextAreaWidth();
    // A copy, so that both passes read the same text whatever the handlers do to the shape.
    const std::u16string text = shape.textBoxContent;
    phase_ = kPhaseStructure;
    InstallRootHandler(&CImport::OnTextBoxContent);
    RunSaxReader(text);
    UpdateTextAreaWidth();
    NewTextStore();
    phase_ = kPhaseContent;
    InstallRootHandler(&CImport::OnTextBoxContent);
    RunSaxReader(text);
    shape.textBoxContent.clear();
    shape.flags &= ~CFIShape::kHasTextBox;
    EndStory();
    textBoxShape_ = nullptr;
}

// Unlike a header or footer root, a wrong root here throws, since the text was captured from a
// text box.
void CImport::OnTextBoxContent() {
    const int32_t ns = CurrentNs();
    if (!CurrentIs(ElementCode::txbxContent) ||
        (!IsWordmlNamespace(ns) && ns != kNsWordml2006)) {
        ThrowError(kErrInconsistent);
    }
    if (phase_ == kPhaseStructure) {
        PushHandlerPair(&CImport::ScanBodyChild, &CImport::EndBodySections);
    } else {
        while (NextAttribute()) {
        }
        PushHandlerPair(&CImport::DispatchStoryBlockContent, &CImport::EndStoryText);
    }
}

void CImport::AttachBlockToShape(CFIShape& shape, std::shared_ptr<TBlock> block) {
    shape.ClearPendingChildren();
    shape.blocks.push_back(std::move(block));
}

// A length of 1 still counts as empty. A shape of kind 1, 24 or 202 is kept even then, as is one
// that already has blocks.
bool CImport::IsEmptyTextBoxToDrop(const CFIShape& shape, uint32_t textLength) const {
    return textLength <= 1 && shape.blocks.empty() && shape.kind != 1 && shape.kind != 24 &&
           shape.kind != 202;
}

// ---------------------------------------------------------------------------
// Stories

bool CImport::EndStory() {
    // Returns whether text was committed; the story is released in both cases.
    bool committed = false;
    if (StoreHoldsText()) {
        CommitTextBlock();
        committed = true;
    }
    ReleaseStory();
    return committed;
}

void CImport::ResetParagraphDefaults() {
    constexpr uint32_t kBits5To7 = 0xE0;
    stateFlags_ &= ~kBits5To7;
    UpdateTextAreaWidth();
    ResetTableNesting();
    // List level state survives the reset while kStateListSuppress is set.
    if ((stateFlags_ & kStateListSuppress) == 0) ResetListLevelState();
}

void CImport::EndSection() {
    stateFlags_ &= ~kStateSectionBreak;
    if (sections_.Empty()) return;
    const uint32_t n = CurrentTextLength();
    SectionRecord* next = sections_.EndCurrent(n);
    CloseStoreSection(n);
    if (next != nullptr) {
        UpdateTextAreaWidth();
        // The next section starts one position after the end of the closed one: a section closed
        // at 120 is followed by one opened at 121.
        OpenStoreSection(next->number, n + 1);
    }
}

}  // namespace mw
