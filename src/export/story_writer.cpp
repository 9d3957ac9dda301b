// The story writer: one story of the host document (the main text, a header
// or footer slot, a text box) as WordprocessingML paragraphs, runs, text,
// breaks, soft hyphens, tracked changes and section properties, handing
// control to the marks, fields, tables, objects and content controls at
// their positions.
#include "common/date_time.h"
#include "common/error.h"
#include "export/export_dom.h"
#include "export/exporter.h"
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
    label.textColour = r.runWord8;
    label.shading = r.runWord16;
    const uint32_t cf = r.characterFormat;
    if (cf >= 1 && cf <= block.charFormats.count) {
        label.characterFormat = cf;
        label.format = block.CharFormat(cf - 1);
        if (cf <= w.storyFontEntries.size()) label.fontEntry = w.storyFontEntries[cf - 1];
    }
    label.valid = true;
}

}  // namespace

void CExporter::WriteStory(DomNode* storyParent, uint32_t list, uint32_t sectionNumber,
                           uint32_t slot) {
    (void)list;
    (void)sectionNumber;
    (void)slot;
    currentParent = storyParent;
    pendingText.clear();
    pendingText.reserve(kTextReserve);
    ExportMarkModel& marks = *markModel;
    HostBufferList& blocks = marks.Blocks();
    const bool mainStory = storyKind == kStoryMain;
    uint32_t sectionIndex = 0;  // current ExportSection (main story)
    if (mainStory) {
        currentSectionNumber = sections.empty() ? 0 : 1;
        currentSection = sections.empty() ? nullptr : &sections[0];
    }

    for (size_t b = 0; b < blocks.Count(); ++b) {
        currentBlock = blocks.At(b);
        HostBufferReader& block = *currentBlock;
        const bool lastBlock = block.lastBlock;
        blockPosition = 1;
        runIndex = 0;
        runEnd = 1;
        // Format indices count within a block: the next paragraph's format is
        // converted anew.
        paragraph.convertedIndex = 0;
        RegisterStoryFonts();
        BuildRunTable();
        BuildTables();
        marks.position = Absolute(block, 1);
        marks.FireBlockMarks(currentParent);
        CollectFields();
        NextSdtRange(currentParent);

        uint32_t paragraphCount = block.paragraphs.count;
        if (!lastBlock && paragraphCount > 0) --paragraphCount;
        const std::u16string& text = block.Text();

        for (uint32_t p = 0; p < paragraphCount; ++p) {
            pendingText.clear();
            LoadParagraph(p);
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
            flags &= ~kExpParagraphCut;
            SdtBeforeParagraph(currentParent);

            DomNode* para = AddW(currentParent, ElementCode::p);
            DomNode* pPr = AddW(para, ElementCode::pPr);
            if (paragraph.style != nullptr) {
                const std::u16string_view id = StyleIdText(paragraph.style);
                if (!id.empty()) AddWVal(pPr, ElementCode::pStyle, id);
            }
            WriteParagraphProperties(pPr, nullptr);
            marks.FireParagraphStart(para);
            DomNode* runParent = para;

            const uint32_t paraEnd = paragraph.end;
            while (blockPosition <= paraEnd && blockPosition <= block.N() + 1) {
                // Run boundary.
                if (blockPosition >= runEnd) {
                    FlushText(runParent, pendingText, nullptr);
                    if (runIndex >= runTable.size()) {
                        run.record = RunTableRecord{};
                        run.hasFormat = false;
                        runEnd = kNoRun;
                    } else {
                        LoadRun(runIndex++);
                        runEnd = run.record.start + run.record.length;
                        if (run.record.fieldId != openFieldId) {
                            if (openFieldId != 0) WriteFieldEnd(runParent);
                            marks.position = Absolute(block, blockPosition);
                            marks.FireInlineMarks(runParent);
                            openFieldId = run.record.fieldId;
                            if (openFieldId != 0) {
                                WriteFieldStart(runParent, text[blockPosition - 1] == 2);
                            }
                        }
                        marks.position = Absolute(block, blockPosition);
                        marks.FireInlineMarks(runParent);
                        if (runEnd <= blockPosition) continue;
                    }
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
                    if (c == 1) AdvanceObjectIndex();
                    continue;
                }
                switch (c) {
                    case 0x0001:
                        FlushText(runParent, pendingText, nullptr);
                        WriteObject(runParent, nullptr, false);
                        break;
                    case 0x0002:
                        if (flags & kExpFiveSpaces) pendingText.append(u"     ");
                        break;
                    case 0x0009:
                        pendingText.push_back(c);
                        break;
                    case 0x000B:
                        if (lineBreakBeforeTable != 0 &&
                            lineBreakBeforeTable == blockPosition - 1) {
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

            // Section end of the main story.
            if (mainStory && currentSection != nullptr && currentSection->block == b &&
                currentSection->endPosition == paraEnd && sectionIndex + 1 < sections.size()) {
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
                size_t next = sectionIndex + 1;
                while (next < sections.size() && (sections[next].flags & ExportSection::kDeleted)) {
                    ++next;
                }
                if (next >= sections.size()) ThrowError(kErrGeneral);
                sectionIndex = uint32_t(next);
                currentSection = &sections[next];
                currentSectionNumber = uint32_t(next + 1);
            }

            // An open field ends with the last paragraph of its block unless it
            // goes on in the next one.
            if (openFieldId != 0 && p + 1 == paragraphCount && !(flags & kExpSdtState2)) {
                const bool goesOn = !lastBlock && b + 1 < blocks.Count() &&
                                    RecordHasFieldId(blocks.At(b + 1), openFieldId);
                if (!goesOn) {
                    WriteFieldEnd(runParent);
                    openFieldId = 0;
                }
            }
            marks.FireBlockMarks(currentParent);
            // The next paragraph starts after this one's mark.
            blockPosition = uint32_t(paraEnd) + 1;
            marks.position = Absolute(block, blockPosition);
        }

        marks.FireBlockMarks(currentParent);
        if (mainStory && lastBlock) {
            marks.FireAll(currentParent);
            if (!sections.empty()) {
                WriteSectionProperties(currentParent, currentSectionNumber);
            }
        }
    }
    currentParent = nullptr;
}

}  // namespace mw
