// The story writer: one story of the host document (the main text, a header
// or footer slot, a text box) as WordprocessingML paragraphs, runs, text,
// breaks, soft hyphens, tracked changes and section properties, handing
// control to the marks, fields, tables, objects and content controls at
// their positions.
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

}  // namespace

DomNode* CExporter::WriteRevisionMark(DomNode* parentNode, ElementCode code, uint32_t author,
                                      ExportFileTime time) {
    DomNode* mark = AddW(parentNode, code);
    SetAttrUInt(mark, u"w:id", ++root->idCounter);
    const CStringTable& names = root->authors;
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
    SetDomAttributeNS(t->document, t->element, u"space", u"xml", u"preserve");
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

// Records, as the list label's formatting, the colours, character format and
// font of the run that covers the current paragraph's start: at a run boundary
// the run that begins there (the one after it when that run is empty); with
// no run left, the last run of the block.
void RecordListLabel(CExporter& w, const HostBufferReader& block) {
    ListLabelFormat& label = w.listLabel;
    label = ListLabelFormat{};
    const std::vector<RunTableRecord>& runs = w.runTable;
    if (runs.empty()) return;
    const uint32_t start = w.paragraph.start;
    size_t chosen = runs.size() - 1;
    for (size_t i = 0; i < runs.size(); ++i) {
        const RunTableRecord& r = runs[i];
        if (r.start <= start && start < r.End()) {
            chosen = i;
            break;
        }
        if (r.start >= start) {
            chosen = (r.length == 0 && i + 1 < runs.size()) ? i + 1 : i;
            break;
        }
    }
    const RunTableRecord& r = runs[chosen];
    label.textColour = r.textColour;
    label.shading = r.shading;
    const uint32_t cf = r.characterFormat;
    if (cf >= 1 && cf <= block.charFormats.count) {
        label.characterFormat = cf;
        label.format = block.CharFormat(cf - 1);
        if (cf <= w.storyFontEntries.size()) label.fontEntry = w.storyFontEntries[cf - 1];
    }
    label.valid = true;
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
    const std::vector<ExportObject*>* objects = ObjectList(list, true);
    if (objects == nullptr) {
        anchoredObjectsDone = true;
        return;
    }
    uint32_t& next = ObjectIndex(list, true);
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
        if (!WriteObject(paragraphNode, list, true) || next == before) {
            anchoredObjectsDone = true;
            return;
        }
    }
}

void CExporter::WriteStory(DomNode* storyParent, uint32_t list, uint32_t sectionNumber,
                           uint32_t slot) {
    currentParent = storyParent;
    pendingText.clear();
    pendingText.reserve(kTextReserve);
    ExportMarkModel& marks = *markModel;
    HostBufferList& blocks = marks.Blocks();
    const bool mainStory = storyKind == kStoryMain && !sections.empty();
    const int32_t storySlot = int32_t(slot);
    SectionWalk walk;
    if (mainStory) {
        currentSectionNumber = 1;
        currentSection = &sections[0];
    }

    for (size_t b = 0; b < blocks.Count(); ++b) {
        currentBlock = blocks.At(b);
        HostBufferReader& block = *currentBlock;
        const bool lastBlock = block.lastBlock;
        const HostBufferReader* nextBlock = b + 1 < blocks.Count() ? blocks.At(b + 1) : nullptr;
        blockPosition = 1;
        runIndex = 0;
        runEnd = 1;
        pendingObjectPosition = 0;
        anchoredObjectsDone = false;
        lineBreakBeforeTable = 0;
        // Format indices count within a block: the next paragraph's format is
        // converted anew.
        paragraph.convertedIndex = 0;
        RegisterStoryFonts();
        BuildRunTable();
        BuildTables();
        if (mainStory) {
            walk.nextEntry = 0;
            walk.entryCount = SectionEntryCount(block);
            walk.boundary = 1;
            walk.end = 0;
        }
        marks.position = Absolute(block, 1);
        marks.FireBlockMarks(currentParent);
        CollectFields();
        if (!NextSdtRange(true)) {
            // The content control open from the previous block ends here.
            LeaveSdt(currentParent, storyParent);
            CloseSdt();
        }

        uint32_t paragraphCount = block.paragraphs.count;
        if (!lastBlock && paragraphCount > 0) --paragraphCount;
        const std::u16string& text = block.Text();

        for (uint32_t p = 0; p < paragraphCount; ++p) {
            const bool lastParagraph = p + 1 == paragraphCount;
            // The open field goes on in the next block of the story.
            auto fieldGoesOn = [&] {
                return lastParagraph && !lastBlock && openFieldId != 0 &&
                       RecordHasFieldId(nextBlock, openFieldId);
            };

            // Section boundaries: every entry whose boundary is reached.
            while (mainStory && walk.boundary != 0 && blockPosition >= walk.boundary) {
                const HostSectionRange entry = SectionEntry(block, walk.nextEntry);
                const bool goesOn =
                    walk.nextEntry == 0 && walk.started && entry.number == walk.lastNumber;
                ++walk.nextEntry;
                if (!goesOn) {
                    walk.index = NextLiveSection(sections, walk);
                    walk.started = true;
                    currentSection = &sections[walk.index];
                    currentSectionNumber = walk.index + 1;
                }
                walk.lastNumber = entry.number;
                walk.end = entry.end;
                if (walk.nextEntry < walk.entryCount) {
                    walk.boundary = entry.end == 0 ? 0 : uint32_t(entry.end) + 1;
                } else {
                    walk.boundary = 0;
                    // The section goes on in the next block: it does not end here.
                    if (!lastBlock && nextBlock != nullptr &&
                        SectionEntry(*nextBlock, 0).number == entry.number) {
                        walk.end = 0;
                    }
                }
            }

            pendingText.clear();
            LoadParagraph(p);
            // A paragraph taken again after a cut begins at the table.
            if (blockPosition > paragraph.start && blockPosition <= paragraph.end) {
                paragraph.start = uint16_t(blockPosition);
            }
            paragraph.working = paragraph.format;
            {
                uint8_t* w = paragraph.working.bytes.data();
                uint16_t pflags = hostfmt::Ld16(w + HostParaFormat::kFlags);
                if (pflags & 0xE0) pflags |= 0xE0;
                pflags &= uint16_t(~(0x0004 | 0x0800 | 0x1000 | 0x2000));
                hostfmt::St16(w + HostParaFormat::kFlags, pflags);
                paragraph.borderColour = 0xFF000000;
                paragraph.shadingColour = 0xFF000000;
                if (block.paraFormatExt.present &&
                    (hostfmt::Ld16(w + HostParaFormat::kBorderFlags) & 0x200)) {
                    uint32_t bc = hostfmt::Ld32(w + HostParaFormat::kBorderColour);
                    uint32_t sc = hostfmt::Ld32(w + HostParaFormat::kShadingColour);
                    paragraph.borderColour = bc >= 0x1000000 ? 0xFF000000 : bc;
                    paragraph.shadingColour = sc >= 0x1000000 ? 0xFF000000 : sc;
                }
                const uint16_t listKind = hostfmt::Ld16(w + HostParaFormat::kListBlock);
                if (listKind >= 2 && listKind <= 7) {
                    if (flags & kExpParagraphCut) {
                        // The continuation of a paragraph cut at a table start
                        // is not numbered again.
                        hostfmt::St16(w + HostParaFormat::kListBlock, 1);
                        if (int16_t(hostfmt::Ld16(w + HostParaFormat::kFirstIndent)) < 0) {
                            hostfmt::St16(w + HostParaFormat::kFirstIndent, 0);
                        }
                    } else {
                        RecordListLabel(*this, block);
                        RegisterParagraphList();
                    }
                }
            }

            // Content controls and tables that begin with the paragraph.
            flags &= ~kExpParagraphCut;
            SdtBeforeParagraph();
            if (nextTableStart != 0 && nextTableStart >= blockPosition &&
                nextTableStart <= paragraph.end) {
                EnterTables();
            }
            SdtBeforeParagraph();
            const bool cut = (flags & kExpParagraphCut) != 0;
            const uint32_t passStart = blockPosition;

            // Every paragraph is written; one whose style cannot be mapped
            // carries the default paragraph style (LoadParagraph).
            DomNode* para = AddW(currentParent, ElementCode::p);
            DomNode* pPr = AddW(para, ElementCode::pPr);
            if (paragraph.style != nullptr) {
                const std::u16string_view id = StyleIdText(paragraph.style);
                if (!id.empty()) AddWVal(pPr, ElementCode::pStyle, id);
            }
            WriteParagraphProperties(pPr, nullptr);
            // The document frame goes with the first paragraph of the main text.
            if (list == 0 && frame && frame->HoldsFrame()) {
                WriteFrame(para);
                frame->Reset();
            }
            marks.FireParagraphStart(para);

            const uint32_t paraEnd = paragraph.end;
            WriteAnchoredObjects(para, list, sectionNumber, storySlot,
                                 ObjectPosition(block, blockPosition),
                                 ObjectPosition(block, paraEnd));
            // Runs go into the w:sdtContent of a run-level content control.
            DomNode* runParent = para;
            bool runSdtOpen = false;
            auto closeRunSdt = [&] {
                FlushText(runParent, pendingText, nullptr);
                runParent = para;
                runSdtOpen = false;
                CloseSdt();
            };
            auto openRunSdt = [&] {
                if (runSdtOpen || !IsAtSdtRunStart()) return;
                FlushText(runParent, pendingText, nullptr);
                DomNode* content = OpenSdtContent(para);
                if (content != nullptr) runParent = content;
                runSdtOpen = true;
            };
            openRunSdt();

            while (blockPosition <= paraEnd && blockPosition <= block.N() + 1) {
                // Run boundary (none at the point where the paragraph is cut).
                if (blockPosition >= runEnd && !(cut && blockPosition == paraEnd)) {
                    if (runIndex >= runTable.size()) {
                        if (fieldGoesOn()) {
                            // The field's run goes on to the block's end.
                            run.record.fieldId = openFieldId;
                            run.record.start = blockPosition;
                            run.record.length = 1;
                            runEnd = blockPosition + 1;
                        } else {
                            FlushText(runParent, pendingText, nullptr);
                            run.record = RunTableRecord{};
                            run.hasFormat = false;
                            runEnd = kNoRun;
                        }
                    } else {
                        FlushText(runParent, pendingText, nullptr);
                        LoadRun(runIndex++);
                        runEnd = run.record.End();
                        if (run.record.fieldId != openFieldId) {
                            if (openFieldId != 0) {
                                WriteFieldEnd(runParent);
                                if (runSdtOpen && IsAtSdtRunEnd()) closeRunSdt();
                            }
                            marks.position = Absolute(block, blockPosition);
                            marks.FireInlineMarks(runParent);
                            openFieldId = run.record.fieldId;
                            if (openFieldId != 0) {
                                WriteFieldStart(runParent, text[blockPosition - 1] == 2);
                            }
                        }
                        openRunSdt();
                        marks.position = Absolute(block, blockPosition);
                        marks.FireInlineMarks(runParent);
                        if (runEnd <= blockPosition) continue;
                    }
                }
                if (runSdtOpen && IsPastSdtRunEnd()) closeRunSdt();
                // Anchored objects within the paragraph.
                const uint32_t here = ObjectPosition(block, blockPosition);
                if (pendingObjectPosition != 0 && pendingObjectPosition <= here) {
                    FlushText(runParent, pendingText, nullptr);
                    WriteAnchoredObjects(para, list, sectionNumber, storySlot, here,
                                         ObjectPosition(block, paraEnd));
                }

                const char16_t c = text[blockPosition - 1];
                ++blockPosition;
                marks.position = Absolute(block, blockPosition);
                if (blockPosition > paraEnd) break;
                if (marks.Head() != nullptr && marks.Head()->position < marks.position &&
                    marks.Head()->level < 2) {
                    FlushText(runParent, pendingText, nullptr);
                    marks.FireInlineMarksBefore(runParent);
                }
                if (flags & kExpSuppressText) {
                    if (c == 1) AdvanceObjectIndex(list);
                    continue;
                }
                switch (c) {
                    case 0x0001:
                        FlushText(runParent, pendingText, nullptr);
                        WriteObject(runParent, list, false);
                        break;
                    case 0x0002:
                        if (flags & kExpFiveSpaces) pendingText.append(u"     ");
                        break;
                    case 0x0009:
                        pendingText.push_back(c);
                        break;
                    case 0x000B:
                        // blockPosition is now the position after the break.
                        if (lineBreakBeforeTable != 0 && lineBreakBeforeTable == blockPosition) {
                            lineBreakBeforeTable = 0;
                        } else {
                            WriteBreak(runParent, u"textWrapping");
                        }
                        break;
                    case 0x000C:
                        WriteBreak(runParent, u"page");
                        break;
                    case 0x000E:
                        WriteBreak(runParent, u"column");
                        break;
                    case 0x001E:
                    case 0x001F: {
                        DomNode* r = nullptr;
                        FlushText(runParent, pendingText, &r);
                        if (r == nullptr) r = StartRun(runParent);
                        AddW(r, ElementCode::softHyphen);
                        break;
                    }
                    default:
                        if (c < 0x20 || (c >= 0x202A && c <= 0x202E)) break;
                        if (IsHigh(c)) {
                            const uint32_t next = blockPosition;  // position of the following unit
                            if (next <= paraEnd && next <= block.N() && IsLow(text[next - 1])) {
                                if (next >= runEnd) break;  // the pair straddles a run boundary
                                const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) +
                                                    (text[next - 1] - 0xDC00);
                                if ((cp & 0xFFFF) < 0xFFFE) {
                                    pendingText.push_back(c);
                                    pendingText.push_back(text[next - 1]);
                                    ++blockPosition;
                                    marks.position = Absolute(block, blockPosition);
                                    break;
                                }
                            }
                            pendingText.push_back(u' ');
                            break;
                        }
                        if (IsLow(c) || c == 0xFFFE || c == 0xFFFF) {
                            pendingText.push_back(u' ');
                            break;
                        }
                        pendingText.push_back(c);
                        break;
                }
            }

            // Paragraph end: the properties of the paragraph mark.
            FlushText(runParent, pendingText, nullptr);
            {
                DomNode* rPr = AddW(pPr, ElementCode::rPr);
                const RunTableRecord& rec = run.record;
                if (rec.revision & 1) {
                    WriteRevisionMark(rPr, ElementCode::ins, rec.insertAuthor, rec.insertTime);
                }
                if (rec.revision & 2) {
                    WriteRevisionMark(rPr, ElementCode::del, rec.deleteAuthor, rec.deleteTime);
                }
                WriteRunProperties(rPr, run.hasFormat ? &run.format : nullptr, nullptr, nullptr);
                CZelDomTree::DropIfEmpty(rPr);
            }
            marks.FireInlineMarksBefore(runParent);
            CZelDomTree::DropIfEmpty(pPr);
            // A run-level content control ends with its paragraph at the latest.
            if (runSdtOpen) closeRunSdt();
            if (IsSdtBlockEndInParagraph()) {
                LeaveSdt(currentParent, storyParent);
                CloseSdt();
            }
            if (tableLevel != 0 && !cut && cellEnd != 0 && cellEnd <= paraEnd) {
                EndCell();
                if (IsSdtBlockEndInParagraph()) {
                    LeaveSdt(currentParent, storyParent);
                    CloseSdt();
                }
            }

            // Section end of the main story.
            if (mainStory && !cut && walk.started && walk.end != 0 && paraEnd >= walk.end &&
                HasLiveSectionAfter(sections, walk.index)) {
                walk.end = 0;
                DomNode* breakPara = AddW(storyParent, ElementCode::p);
                DomNode* breakPPr = AddW(breakPara, ElementCode::pPr);
                if (currentParent == storyParent) {
                    WriteParagraphProperties(breakPPr, nullptr);
                    DomNode* rPr = AddW(breakPPr, ElementCode::rPr);
                    WriteRunProperties(rPr, run.hasFormat ? &run.format : nullptr, nullptr,
                                       nullptr);
                    CZelDomTree::DropIfEmpty(rPr);
                }
                WriteSectionProperties(breakPPr, currentSectionNumber);
            }

            // An open field ends with the last paragraph of its block unless it
            // goes on in the next one.
            FlushText(runParent, pendingText, nullptr);
            if (openFieldId != 0 && lastParagraph && !cut && !(flags & kExpSdtContinues) &&
                !fieldGoesOn()) {
                WriteFieldEnd(runParent);
                openFieldId = 0;
            }
            marks.FireBlockMarks(currentParent);

            // The next paragraph starts after this one's mark; a paragraph cut
            // at a table start is taken again from the table's position.
            blockPosition = uint32_t(paraEnd) + 1;
            if (cut && paraEnd > passStart) {
                blockPosition = paraEnd;
                --p;
            } else {
                flags &= ~kExpParagraphCut;
            }
            marks.position = Absolute(block, blockPosition);
        }

        marks.FireBlockMarks(currentParent);
        if (mainStory && lastBlock) {
            marks.FireAll(currentParent);
            uint32_t lastLive = uint32_t(sections.size());
            while (lastLive > 0 && !IsLive(sections[lastLive - 1])) --lastLive;
            if (lastLive != 0) WriteSectionProperties(currentParent, lastLive);
        }
    }
    currentParent = nullptr;
}

}  // namespace mw
