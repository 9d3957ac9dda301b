// The story writer: one story of the host document (the main text, a header
// or footer slot, a text box) as WordprocessingML paragraphs, runs, text,
// breaks, soft hyphens, tracked changes and section properties, handing
// control at their positions to the position marks and, through the story
// hooks, to the fields, tables, objects and content controls. StoryWriter
// walks the story block by block, paragraph by paragraph and character by
// character.
#include <algorithm>

#include "common/date_time.h"
#include "common/error.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/objects/export_object.h"
#include "export/position_marks.h"
#include "host/le_bytes.h"

namespace mw {

namespace {

constexpr size_t kTextReserve = 65536;
constexpr uint32_t kNoRun = 0xFFFFFFFF;

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// A character that the text of a run takes as it stands: a tab, or one that
// is no control character, direction mark, surrogate or non-character.
bool IsPlainText(char16_t c) {
    return c == 0x0009 || (c >= 0x20 && !(c >= 0x202A && c <= 0x202E) &&
                           !(c >= 0xD800 && c <= 0xDFFF) && c < 0xFFFE);
}

}  // namespace

DomNode* CExporter::WriteRevisionMark(DomNode* parentNode, ElementCode code, uint32_t author,
                                      ExportFileTime time) {
    DomNode* mark = AddW(parentNode, code);
    SetAttrUInt(mark, u"w:id", ++context.idCounter);
    const CStringTable& names = context.authors;
    SetAttr(mark, u"w:author",
            (author == 0 || author > names.Count()) ? std::u16string_view(u"Unknown")
                                                    : std::u16string_view(names.At(author)));
    if (!time.IsZero()) {
        const platform::FILETIME ft{time.low, time.high};
        const DateTime date = DateTime::FromFileTime(&ft, 0, 5);
        std::u16string text;
        if (date.Format(text, kDateToLocal)) SetAttr(mark, u"w:date", text);
    }
    return mark;
}

DomNode* CExporter::StartRun(DomNode* parentNode) {
    DomNode* container = parentNode;
    const RunTableRecord& rec = run.record;
    if (rec.revision & 1) {
        container =
            WriteRevisionMark(container, ElementCode::ins, rec.insertAuthor, rec.insertTime);
    }
    if (rec.revision & 2) {
        container =
            WriteRevisionMark(container, ElementCode::del, rec.deleteAuthor, rec.deleteTime);
    }
    DomNode* r = AddW(container, ElementCode::r);
    DomNode* rPr = AddW(r, ElementCode::rPr);
    WriteRunProperties(rPr, run.hasFormat ? &run.format : nullptr, nullptr, nullptr);
    CZelDomTree::DropIfEmpty(rPr);
    return r;
}

bool CExporter::FlushText(DomNode* parentNode, std::u16string& text, DomNode** runOut) {
    if (runOut != nullptr) *runOut = nullptr;
    if (text.empty()) return true;
    if (parentNode == nullptr) return false;
    DomNode* r = StartRun(parentNode);
    if (r == nullptr) return false;
    DomNode* t = AddW(r, (run.record.revision & 2) ? ElementCode::delText : ElementCode::t);
    SetDomAttributeNS(t->document, t, u"space", u"xml", u"preserve");
    CZelDomTree::SetText(t, text);
    text.clear();
    if (runOut != nullptr) *runOut = r;
    return true;
}

void CExporter::WriteBreak(DomNode* parentNode, std::u16string_view type) {
    DomNode* r = nullptr;
    FlushText(parentNode, pendingText, &r);
    if (r == nullptr) r = StartRun(parentNode);
    DomNode* br = AddW(r, ElementCode::br);
    SetAttr(br, u"w:type", type);
}

namespace {

// The absolute position (characters passed) at block position `p`.
inline uint32_t Absolute(const HostBufferReader& block, uint32_t p) {
    return block.firstPosition + p - 1;
}

// The anchor position of block position `p` as object records carry it: the
// block's base position plus the 1-based position.
inline uint32_t ObjectPosition(const HostBufferReader& block, uint32_t p) {
    return block.firstPosition + p;
}

// The walk over the main story's section entries: which ExportSection is
// current and where the block's next entry is taken.
struct SectionWalk {
    bool started = false;     // an entry has been taken
    uint32_t index = 0;       // current ExportSection
    uint32_t lastNumber = 0;  // host section number of the last entry taken
    uint32_t nextEntry = 0;   // next entry of the block
    uint32_t entryCount = 0;  // entries of the block
    uint32_t boundary = 0;    // position at which the next entry is taken, 0 none
    uint32_t end = 0;         // last paragraph end of the current section in the block, 0 none
};

// Entry i of the block; a block without section entries stands for one
// entry of section 1 over the whole block, as the section table reads it.
HostSectionRange SectionEntry(const HostBufferReader& block, uint32_t i) {
    if (block.sectionRanges.count == 0) {
        HostSectionRange r;
        r.number = 1;
        r.start = 1;
        r.end = uint16_t(block.N());
        return r;
    }
    return block.SectionRange(i);
}

uint32_t SectionEntryCount(const HostBufferReader& block) {
    return block.sectionRanges.count == 0 ? 1 : block.sectionRanges.count;
}

bool IsLive(const ExportSection& s) {
    return (s.flags & ExportSection::kDeleted) == 0;
}

// The first section not marked deleted after the current one (from the
// first when none was taken); 9 when none is left.
uint32_t NextLiveSection(const std::vector<ExportSection>& sections, const SectionWalk& walk) {
    size_t next = walk.started ? size_t(walk.index) + 1 : 0;
    while (next < sections.size() && !IsLive(sections[next])) ++next;
    if (next >= sections.size()) ThrowError(kErrGeneral);
    return uint32_t(next);
}

bool HasLiveSectionAfter(const std::vector<ExportSection>& sections, uint32_t index) {
    for (size_t i = size_t(index) + 1; i < sections.size(); ++i) {
        if (IsLive(sections[i])) return true;
    }
    return false;
}

// Leaves an open block-level content control: the parent goes up from its
// w:sdtContent and w:sdt, never above the story parent.
void LeaveSdt(DomNode*& parentNode, const DomNode* storyParent) {
    for (int i = 0; i < 2; ++i) {
        if (parentNode == nullptr || parentNode == storyParent || parentNode->parent == nullptr) {
            return;
        }
        parentNode = parentNode->parent;
    }
}

}  // namespace

void CExporter::WriteAnchoredObjects(DomNode* paragraphNode, uint32_t list, uint32_t sectionNumber,
                                     int32_t slot, uint32_t at, uint32_t last) {
    pendingObjectPosition = 0;
    if (anchoredObjectsDone) return;
    const std::vector<ExportObject*>* objects = hooks.objects->ObjectList(list, true);
    if (objects == nullptr) {
        anchoredObjectsDone = true;
        return;
    }
    uint32_t& next = hooks.objects->ObjectIndex(list, true);
    // Every pass writes one object or stops: at most the whole list.
    for (size_t guard = 0; guard <= objects->size(); ++guard) {
        if (next >= objects->size()) {
            anchoredObjectsDone = true;
            return;
        }
        const ExportObject* object = (*objects)[next];
        if (object == nullptr || !object->BelongsTo(sectionNumber, slot)) return;
        const uint32_t position = object->AnchorPosition();
        if (position > last) return;
        if (position > at) {
            pendingObjectPosition = position;
            return;
        }
        // At this position, or left behind before it: written here.
        const uint32_t before = next;
        if (!hooks.objects->WriteObject(paragraphNode, list, true) || next == before) {
            anchoredObjectsDone = true;
            return;
        }
    }
}

namespace {

// One call of WriteStory: the story's arguments and the section walk, the
// block being written, and the paragraph being written.
class StoryWriter {
  public:
    StoryWriter(CExporter& exporter, DomNode* storyParent, uint32_t list, uint32_t sectionNumber,
                uint32_t slot)
        : ex_(exporter),
          marks_(*exporter.markModel),
          storyParent_(storyParent),
          list_(list),
          sectionNumber_(sectionNumber),
          slot_(int32_t(slot)),
          mainStory_(exporter.storyKind == kStoryMain && !exporter.sections.empty()) {}

    void Write();

  private:
    // The paragraph being written: its w:p and w:pPr, the parent of its runs
    // (the w:sdtContent of an open run-level content control, else the w:p),
    // whether it is cut at a table start and where this pass over it began.
    struct Paragraph {
        DomNode* node = nullptr;
        DomNode* properties = nullptr;
        DomNode* runParent = nullptr;
        bool runSdtOpen = false;
        bool cut = false;
        bool last = false;  // the last paragraph written of the block
        uint32_t passStart = 0;
        uint32_t end = 0;  // position of the paragraph mark
    };

    // ---- blocks
    void WriteBlock(size_t index);
    // True when the story's last block ends with the empty paragraph that
    // closes every host story and nothing needs it (see WriteBlock).
    bool EndsWithBareTerminator() const;
    void BeginBlock();
    void EndBlock();
    // ---- paragraphs
    // Writes paragraph `index` of the block; true when it is to be taken
    // again (cut at a table start).
    bool WriteParagraph(uint32_t index);
    void TakeSectionBoundaries();
    void OpenParagraph(Paragraph& para);
    void WriteParagraphText(Paragraph& para);
    void CloseParagraph(Paragraph& para);
    void WriteParagraphMarkProperties(const Paragraph& para);
    void WriteSectionBreak();
    void EndBlockContentControl();
    // ---- runs and characters
    // At a run boundary: loads the next run, ending and starting fields and
    // firing the marks between; false when the run loaded is empty.
    bool CrossRunBoundary(Paragraph& para);
    void WriteCharacter(Paragraph& para, char16_t c);
    // Appends the characters from blockPosition on that the loop would
    // append one by one with nothing else to do between them (plain text
    // inside the run, before the paragraph mark, the next anchored object
    // and the next mark); false when there is none.
    bool AppendPlainText(const Paragraph& para);
    // A surrogate pair that starts with `high`, or a space for a unit that
    // cannot stand alone.
    void AppendSurrogate(const Paragraph& para, char16_t high);
    void OpenRunSdt(Paragraph& para);
    void CloseRunSdt(Paragraph& para);
    // The open field goes on in the next block of the story.
    bool FieldGoesOn(const Paragraph& para) const;

    const HostBufferReader& Block() const { return *ex_.currentBlock; }
    void SetMarkPosition() { marks_.position = Absolute(Block(), ex_.blockPosition); }

    CExporter& ex_;
    ExportMarkModel& marks_;
    DomNode* const storyParent_;
    const uint32_t list_;
    const uint32_t sectionNumber_;
    const int32_t slot_;
    const bool mainStory_;
    SectionWalk walk_;
    // The block being written.
    const HostBufferReader* nextBlock_ = nullptr;
    bool lastBlock_ = false;
    uint32_t paragraphCount_ = 0;
};

void StoryWriter::Write() {
    ex_.currentParent = storyParent_;
    ex_.pendingText.clear();
    ex_.pendingText.reserve(kTextReserve);
    if (mainStory_) {
        ex_.currentSectionNumber = 1;
        ex_.currentSection = &ex_.sections[0];
    }
    HostBufferList& blocks = marks_.Blocks();
    for (size_t b = 0; b < blocks.Count(); ++b) WriteBlock(b);
    ex_.currentParent = nullptr;
}

void StoryWriter::WriteBlock(size_t index) {
    HostBufferList& blocks = marks_.Blocks();
    ex_.currentBlock = blocks.At(index);
    lastBlock_ = Block().lastBlock;
    nextBlock_ = index + 1 < blocks.Count() ? blocks.At(index + 1) : nullptr;
    BeginBlock();
    // Every paragraph but the last of a block that is not the story's last:
    // that one ends in the next block.
    paragraphCount_ = Block().paragraphs.count;
    if (!lastBlock_ && paragraphCount_ > 0) --paragraphCount_;
    // The host closes every story with an empty paragraph of its own (the
    // final character 0); written out, it would add an empty paragraph to
    // the document at each round trip.
    if (lastBlock_ && EndsWithBareTerminator()) --paragraphCount_;
    for (uint32_t p = 0; p < paragraphCount_;) {
        if (!WriteParagraph(p)) ++p;
    }
    EndBlock();
}

bool StoryWriter::EndsWithBareTerminator() const {
    const HostBufferReader& block = Block();
    const uint32_t count = block.paragraphs.count;
    // A story of the terminator alone still needs its one paragraph.
    if (count < 2) return false;
    const ParagraphRecord last = block.Paragraph(count - 1);
    if (last.start != last.end || last.end != block.N() + 1) return false;
    // A field there (an empty one, as the terminator is no text) keeps it.
    for (uint32_t r = block.runs.count; r-- > 0;) {
        const TextRun run = block.Run(r);
        if (run.start < last.start) break;
        if (run.attrId != 0 && run.runKind != 0) return false;
    }
    // A body or cell that ends with a table must still end with a paragraph.
    CellCursor cell;
    block.FindCellAt(block.Paragraph(count - 2).end, cell);
    if (cell.cell != nullptr) return false;
    // A section of the terminator alone keeps it, so that it has a paragraph.
    const uint32_t sections = block.sectionRanges.count;
    if (sections >= 2 && block.SectionRange(sections - 2).end + 1u >= last.start) return false;
    // An object anchored at the story's end is written with the terminator.
    if (const std::vector<ExportObject*>* objects = ex_.hooks.objects->ObjectList(list_, true)) {
        const uint32_t end = ObjectPosition(block, last.start);
        for (const ExportObject* object : *objects) {
            if (object != nullptr && object->BelongsTo(sectionNumber_, slot_) &&
                object->AnchorPosition() >= end) {
                return false;
            }
        }
    }
    return true;
}

void StoryWriter::BeginBlock() {
    const HostBufferReader& block = Block();
    ex_.blockPosition = 1;
    ex_.runIndex = 0;
    ex_.runEnd = 1;
    ex_.pendingObjectPosition = 0;
    ex_.anchoredObjectsDone = false;
    ex_.lineBreakBeforeTable = 0;
    // Format indices count within a block: the next paragraph's format is
    // converted anew.
    ex_.paragraph.convertedIndex = 0;
    ex_.RegisterStoryFonts();
    ex_.BuildRunTable();
    ex_.hooks.tables->BuildTables();
    if (mainStory_) {
        walk_.nextEntry = 0;
        walk_.entryCount = SectionEntryCount(block);
        walk_.boundary = 1;
        walk_.end = 0;
    }
    marks_.position = Absolute(block, 1);
    marks_.FireBlockMarks(ex_.currentParent);
    ex_.hooks.fields->CollectFields();
    if (!ex_.hooks.sdt->NextSdtRange(true)) {
        // The content control open from the previous block ends here.
        LeaveSdt(ex_.currentParent, storyParent_);
        ex_.hooks.sdt->CloseSdt();
    }
}

void StoryWriter::EndBlock() {
    ex_.hooks.tables->EndTables();
    marks_.FireBlockMarks(ex_.currentParent);
    if (!mainStory_ || !lastBlock_) return;
    marks_.FireAll(ex_.currentParent);
    const std::vector<ExportSection>& sections = ex_.sections;
    uint32_t lastLive = uint32_t(sections.size());
    while (lastLive > 0 && !IsLive(sections[lastLive - 1])) --lastLive;
    if (lastLive != 0) ex_.WriteSectionProperties(ex_.currentParent, lastLive);
}

bool StoryWriter::WriteParagraph(uint32_t index) {
    if (mainStory_) TakeSectionBoundaries();
    ex_.pendingText.clear();
    ex_.LoadParagraph(index);

    Paragraph para;
    para.last = index + 1 == paragraphCount_;
    OpenParagraph(para);
    WriteParagraphText(para);
    CloseParagraph(para);

    // The next paragraph starts after this one's mark; a paragraph cut at a
    // table start is taken again from the table's position.
    ex_.blockPosition = para.end + 1;
    bool again = false;
    if (para.cut && para.end > para.passStart) {
        ex_.blockPosition = para.end;
        again = true;
    } else {
        ex_.flags &= ~kExpParagraphCut;
    }
    SetMarkPosition();
    // Out of tables, the blocks before the last paragraph of a part's own
    // story, or of a content control in it, are final: they go out now.
    DomNode* container = ex_.currentParent;
    if (ex_.tableLevel == 0 && container != nullptr &&
        (container == storyParent_ || container->code == ElementCode::sdtContent) &&
        IsWrittenInOrder(container)) {
        CZelDomTree::WriteFinishedChildren(container, ElementCode::p);
    }
    return again;
}

void StoryWriter::TakeSectionBoundaries() {
    const HostBufferReader& block = Block();
    std::vector<ExportSection>& sections = ex_.sections;
    while (walk_.boundary != 0 && ex_.blockPosition >= walk_.boundary) {
        const HostSectionRange entry = SectionEntry(block, walk_.nextEntry);
        const bool goesOn =
            walk_.nextEntry == 0 && walk_.started && entry.number == walk_.lastNumber;
        ++walk_.nextEntry;
        if (!goesOn) {
            walk_.index = NextLiveSection(sections, walk_);
            walk_.started = true;
            ex_.currentSection = &sections[walk_.index];
            ex_.currentSectionNumber = walk_.index + 1;
        }
        walk_.lastNumber = entry.number;
        walk_.end = entry.end;
        if (walk_.nextEntry < walk_.entryCount) {
            walk_.boundary = entry.end == 0 ? 0 : uint32_t(entry.end) + 1;
        } else {
            walk_.boundary = 0;
            // The section goes on in the next block: it does not end here.
            if (!lastBlock_ && nextBlock_ != nullptr &&
                SectionEntry(*nextBlock_, 0).number == entry.number) {
                walk_.end = 0;
            }
        }
    }
}

void StoryWriter::OpenParagraph(Paragraph& para) {
    // Content controls and tables that begin with the paragraph.
    ex_.flags &= ~kExpParagraphCut;
    ex_.hooks.sdt->SdtBeforeParagraph();
    if (ex_.nextTableStart != 0 && ex_.nextTableStart >= ex_.blockPosition &&
        ex_.nextTableStart <= ex_.paragraph.end) {
        ex_.hooks.tables->EnterTables();
    }
    ex_.hooks.sdt->SdtBeforeParagraph();
    para.cut = (ex_.flags & kExpParagraphCut) != 0;
    para.passStart = ex_.blockPosition;

    // Every paragraph is written; one whose style cannot be mapped carries
    // the default paragraph style (LoadParagraph).
    para.node = AddW(ex_.currentParent, ElementCode::p);
    para.properties = AddW(para.node, ElementCode::pPr);
    if (ex_.paragraph.style != nullptr) {
        const std::u16string_view id = ex_.StyleIdText(ex_.paragraph.style);
        if (!id.empty()) AddWVal(para.properties, ElementCode::pStyle, id);
    }
    ex_.WriteParagraphProperties(para.properties, nullptr);
    // The document frame goes with the first paragraph of the main text.
    if (list_ == 0 && ex_.frame && ex_.frame->HoldsFrame()) {
        ex_.hooks.objects->WriteFrame(para.node);
        ex_.frame->Reset();
    }
    marks_.FireParagraphStart(para.node);

    para.end = ex_.paragraph.end;
    ex_.WriteAnchoredObjects(para.node, list_, sectionNumber_, slot_,
                             ObjectPosition(Block(), ex_.blockPosition),
                             ObjectPosition(Block(), para.end));
    para.runParent = para.node;
    OpenRunSdt(para);
}

void StoryWriter::WriteParagraphText(Paragraph& para) {
    const HostBufferReader& block = Block();
    const std::u16string& text = block.Text();
    uint32_t& position = ex_.blockPosition;
    while (position <= para.end && position <= block.N() + 1) {
        // Run boundary (none at the point where the paragraph is cut).
        if (position >= ex_.runEnd && !(para.cut && position == para.end) &&
            !CrossRunBoundary(para)) {
            continue;
        }
        if (para.runSdtOpen && ex_.hooks.sdt->IsPastSdtRunEnd()) CloseRunSdt(para);
        // Anchored objects within the paragraph.
        const uint32_t here = ObjectPosition(block, position);
        if (ex_.pendingObjectPosition != 0 && ex_.pendingObjectPosition <= here) {
            ex_.FlushText(para.runParent, ex_.pendingText, nullptr);
            ex_.WriteAnchoredObjects(para.node, list_, sectionNumber_, slot_, here,
                                     ObjectPosition(block, para.end));
        }

        if (AppendPlainText(para)) continue;
        const char16_t c = text[position - 1];
        ++position;
        SetMarkPosition();
        if (position > para.end) break;
        if (marks_.Head() != nullptr && marks_.Head()->position < marks_.position &&
            marks_.Head()->level < 2) {
            ex_.FlushText(para.runParent, ex_.pendingText, nullptr);
            marks_.FireInlineMarksBefore(para.runParent);
        }
        if (ex_.flags & kExpSuppressText) {
            if (c == 1) ex_.hooks.objects->AdvanceObjectIndex(list_);
            continue;
        }
        WriteCharacter(para, c);
    }
}

bool StoryWriter::AppendPlainText(const Paragraph& para) {
    if (para.runSdtOpen || (ex_.flags & kExpSuppressText)) return false;
    const HostBufferReader& block = Block();
    const uint32_t first = ex_.blockPosition;
    // The characters at positions [first, last) need none of the loop's
    // checks: they lie before the run's end and the paragraph mark, before
    // any anchored object, and no mark fires after any of them.
    const std::u16string& text = block.Text();
    uint64_t last = std::min<uint64_t>({ex_.runEnd, para.end, uint64_t(block.N()) + 1,
                                        uint64_t(text.size()) + 1});
    if (ex_.pendingObjectPosition != 0) {
        // The object is taken at the character whose ObjectPosition reaches it.
        last = std::min<uint64_t>(last, std::max<int64_t>(int64_t(ex_.pendingObjectPosition) -
                                                              block.firstPosition, 0));
    }
    if (const PositionMark* head = marks_.Head(); head != nullptr && head->level < 2) {
        // A mark fires once the position after a character passes it.
        last = std::min<uint64_t>(
            last, std::max<int64_t>(int64_t(head->position) - block.firstPosition + 1, 0));
    }
    if (last <= first) return false;
    uint32_t p = first;
    while (p < last && IsPlainText(text[p - 1])) ++p;
    if (p == first) return false;
    ex_.pendingText.append(text, first - 1, p - first);
    ex_.blockPosition = p;
    SetMarkPosition();
    return true;
}

bool StoryWriter::CrossRunBoundary(Paragraph& para) {
    const uint32_t position = ex_.blockPosition;
    RunState& run = ex_.run;
    if (ex_.runIndex >= ex_.runTable.size()) {
        if (FieldGoesOn(para)) {
            // The field's run goes on to the block's end.
            run.record.fieldId = ex_.openFieldId;
            run.record.start = position;
            run.record.length = 1;
            ex_.runEnd = position + 1;
        } else {
            ex_.FlushText(para.runParent, ex_.pendingText, nullptr);
            run.record = RunTableRecord{};
            run.hasFormat = false;
            ex_.runEnd = kNoRun;
        }
        return true;
    }
    ex_.FlushText(para.runParent, ex_.pendingText, nullptr);
    ex_.LoadRun(ex_.runIndex++);
    ex_.runEnd = run.record.End();
    if (run.record.fieldId != ex_.openFieldId) {
        if (ex_.openFieldId != 0) {
            ex_.hooks.fields->WriteFieldEnd(para.runParent);
            if (para.runSdtOpen && ex_.hooks.sdt->IsAtSdtRunEnd()) CloseRunSdt(para);
        }
        SetMarkPosition();
        marks_.FireInlineMarks(para.runParent);
        ex_.openFieldId = run.record.fieldId;
        if (ex_.openFieldId != 0) {
            ex_.hooks.fields->WriteFieldStart(para.runParent, Block().Text()[position - 1] == 2);
        }
    }
    OpenRunSdt(para);
    SetMarkPosition();
    marks_.FireInlineMarks(para.runParent);
    return ex_.runEnd > position;
}

void StoryWriter::WriteCharacter(Paragraph& para, char16_t c) {
    std::u16string& pending = ex_.pendingText;
    switch (c) {
        case 0x0001:
            ex_.FlushText(para.runParent, pending, nullptr);
            ex_.hooks.objects->WriteObject(para.runParent, list_, false);
            break;
        case 0x0002:
            if (ex_.flags & kExpFiveSpaces) pending.append(u"     ");
            break;
        case 0x0009:
            pending.push_back(c);
            break;
        case 0x000B:
            // blockPosition is now the position after the break.
            if (ex_.lineBreakBeforeTable != 0 && ex_.lineBreakBeforeTable == ex_.blockPosition) {
                ex_.lineBreakBeforeTable = 0;
            } else {
                ex_.WriteBreak(para.runParent, u"textWrapping");
            }
            break;
        case 0x000C:
            ex_.WriteBreak(para.runParent, u"page");
            break;
        case 0x000E:
            ex_.WriteBreak(para.runParent, u"column");
            break;
        case 0x001E:
        case 0x001F: {
            DomNode* r = nullptr;
            ex_.FlushText(para.runParent, pending, &r);
            if (r == nullptr) r = ex_.StartRun(para.runParent);
            AddW(r, ElementCode::softHyphen);
            break;
        }
        default:
            if (c < 0x20 || (c >= 0x202A && c <= 0x202E)) break;
            if (IsHigh(c)) {
                AppendSurrogate(para, c);
            } else if (IsLow(c) || c == 0xFFFE || c == 0xFFFF) {
                pending.push_back(u' ');
            } else {
                pending.push_back(c);
            }
            break;
    }
}

void StoryWriter::AppendSurrogate(const Paragraph& para, char16_t high) {
    const HostBufferReader& block = Block();
    const std::u16string& text = block.Text();
    const uint32_t next = ex_.blockPosition;  // position of the following unit
    if (next <= para.end && next <= block.N() && IsLow(text[next - 1])) {
        if (next >= ex_.runEnd) return;  // the pair straddles a run boundary
        const char16_t low = text[next - 1];
        const char32_t cp = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (low - 0xDC00);
        if ((cp & 0xFFFF) < 0xFFFE) {
            ex_.pendingText.push_back(high);
            ex_.pendingText.push_back(low);
            ++ex_.blockPosition;
            SetMarkPosition();
            return;
        }
    }
    ex_.pendingText.push_back(u' ');
}

void StoryWriter::CloseParagraph(Paragraph& para) {
    ex_.FlushText(para.runParent, ex_.pendingText, nullptr);
    WriteParagraphMarkProperties(para);
    marks_.FireInlineMarksBefore(para.runParent);
    CZelDomTree::DropIfEmpty(para.properties);
    // A run-level content control ends with its paragraph at the latest.
    if (para.runSdtOpen) CloseRunSdt(para);
    EndBlockContentControl();
    if (ex_.tableLevel != 0 && !para.cut && ex_.cellEnd != 0 && ex_.cellEnd <= para.end) {
        ex_.hooks.tables->EndCell();
        EndBlockContentControl();
    }

    // Section end of the main story.
    if (mainStory_ && !para.cut && walk_.started && walk_.end != 0 && para.end >= walk_.end &&
        HasLiveSectionAfter(ex_.sections, walk_.index)) {
        walk_.end = 0;
        WriteSectionBreak();
    }

    // An open field ends with the last paragraph of its block unless it goes
    // on in the next one.
    ex_.FlushText(para.runParent, ex_.pendingText, nullptr);
    if (ex_.openFieldId != 0 && para.last && !para.cut && !(ex_.flags & kExpSdtContinues) &&
        !FieldGoesOn(para)) {
        ex_.hooks.fields->WriteFieldEnd(para.runParent);
        ex_.openFieldId = 0;
    }
    marks_.FireBlockMarks(ex_.currentParent);
}

void StoryWriter::WriteParagraphMarkProperties(const Paragraph& para) {
    const RunState& run = ex_.run;
    DomNode* rPr = AddW(para.properties, ElementCode::rPr);
    const RunTableRecord& rec = run.record;
    if (rec.revision & 1) {
        ex_.WriteRevisionMark(rPr, ElementCode::ins, rec.insertAuthor, rec.insertTime);
    }
    if (rec.revision & 2) {
        ex_.WriteRevisionMark(rPr, ElementCode::del, rec.deleteAuthor, rec.deleteTime);
    }
    ex_.WriteRunProperties(rPr, run.hasFormat ? &run.format : nullptr, nullptr, nullptr);
    CZelDomTree::DropIfEmpty(rPr);
}

// An empty paragraph after the section's last one that carries its w:sectPr;
// it takes the paragraph and mark properties of that paragraph unless the
// section ends inside a table or content control.
void StoryWriter::WriteSectionBreak() {
    DomNode* breakPara = AddW(storyParent_, ElementCode::p);
    DomNode* breakPPr = AddW(breakPara, ElementCode::pPr);
    if (ex_.currentParent == storyParent_) {
        ex_.WriteParagraphProperties(breakPPr, nullptr);
        DomNode* rPr = AddW(breakPPr, ElementCode::rPr);
        const RunState& run = ex_.run;
        ex_.WriteRunProperties(rPr, run.hasFormat ? &run.format : nullptr, nullptr, nullptr);
        CZelDomTree::DropIfEmpty(rPr);
    }
    ex_.WriteSectionProperties(breakPPr, ex_.currentSectionNumber);
}

void StoryWriter::EndBlockContentControl() {
    if (!ex_.hooks.sdt->IsSdtBlockEndInParagraph()) return;
    LeaveSdt(ex_.currentParent, storyParent_);
    ex_.hooks.sdt->CloseSdt();
}

void StoryWriter::OpenRunSdt(Paragraph& para) {
    if (para.runSdtOpen || !ex_.hooks.sdt->IsAtSdtRunStart()) return;
    ex_.FlushText(para.runParent, ex_.pendingText, nullptr);
    DomNode* content = ex_.hooks.sdt->OpenSdtContent(para.node);
    if (content != nullptr) para.runParent = content;
    para.runSdtOpen = true;
}

void StoryWriter::CloseRunSdt(Paragraph& para) {
    ex_.FlushText(para.runParent, ex_.pendingText, nullptr);
    para.runParent = para.node;
    para.runSdtOpen = false;
    ex_.hooks.sdt->CloseSdt();
}

bool StoryWriter::FieldGoesOn(const Paragraph& para) const {
    return para.last && !lastBlock_ && ex_.openFieldId != 0 &&
           ex_.RecordHasFieldId(nextBlock_, ex_.openFieldId);
}

}  // namespace

void CExporter::WriteStory(DomNode* storyParent, uint32_t list, uint32_t sectionNumber,
                           uint32_t slot) {
    StoryWriter(*this, storyParent, list, sectionNumber, slot).Write();
}

}  // namespace mw
