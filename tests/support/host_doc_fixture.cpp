/*
 * Builds a host document in memory piece by piece. The HostDocBuilder calls append text, tables
 * and marks to one TextStore, with names, authors and comment texts interned in tables and
 * referred to by index. Positions are character positions in that story, so the values returned by
 * Paragraph and EndParagraph serve as input to the range calls. Build then finishes the story,
 * settles the section ranges, encodes each section with SectionEntry and packs everything into one
 * buffer, which BuildHandle copies into global memory.
 */
#include "support/host_doc_fixture.h"

#include <cstring>

#include "host/le_bytes.h"
#include "host/tblock.h"
#include "support/host_story_builder.h"

namespace mwtest {

using namespace mw;
using namespace mw::hostfmt;

namespace {

// One story of a single paragraph, written as one block.
std::shared_ptr<TBlock> StoryBlock(std::u16string_view text) {
    // The owner and store live only for this call; the block is shared, so it outlasts both them
    // and the list.
    HostStoryOwner owner;
    TextStore s(owner);
    AppendParagraph(s, text, CharFormat(-240), ParaFormat(), false);
    Finish(s);
    TBlockList blocks;
    s.WriteBlock(blocks);
    return blocks.front();
}

// Works in two passes: the first adds up the size and the part flags, the second writes the
// optional pieces behind the fixed record. Both must treat the same pieces under the same
// conditions, or q would not end at p + size. The order is header, footer, column block, column
// widths, page border.
SharedBuffer SectionEntry(const HostSectionInput& section) {
    using R = HostSectionRecord;
    std::shared_ptr<TBlock> header, footer;
    uint16_t parts = 0;
    uint64_t size = R::kSize;
    if (!section.defaultHeader.empty()) {
        header = StoryBlock(section.defaultHeader);
        parts |= R::kDefaultHeader;
        size += header->Size();
    }
    if (!section.firstFooter.empty()) {
        footer = StoryBlock(section.firstFooter);
        parts |= R::kFirstFooter;
        size += footer->Size();
    }
    // A page border brings a column block with it even when no column count is given; the count
    // written is then 1.
    const bool columnBlock = section.columns != 0 || !section.pageBorder.empty();
    if (columnBlock) size += R::kColumnBlockSize;
    if (!section.columnWidths.empty()) {
        parts |= R::kColumnWidths;
        size += 4 * section.columnWidths.size();
    }
    if (!section.pageBorder.empty()) {
        parts |= R::kPageBorder;
        size += section.pageBorder.size();
    }
    SharedBuffer b;
    uint8_t* p = b.Resize(size, SharedBuffer::kZeroAll);
    St32(p + R::kEntrySize, uint32_t(size));
    // kLength takes the size of the fixed record alone, while kEntrySize covers the pieces behind
    // it too.
    St32(p + R::kLength, R::kSize);
    St16(p + R::kParts, parts);
    // Both 16-bit halves of each distance are set, which makes the 32-bit value 0xFFFFFFFF.
    for (uint32_t at :
         {R::kHeaderDistance, R::kHeaderDistance + 2, R::kFooterDistance, R::kFooterDistance + 2}) {
        St16(p + at, 0xFFFF);
    }
    St32(p + R::kPageWidth, section.pageWidth);
    St32(p + R::kPageHeight, section.pageHeight);
    // Margins are 16-bit values two bytes apart, in the order left, top, right, bottom. The
    // default of -1 is stored as 0xFFFF.
    for (int i = 0; i < 4; ++i) St16(p + R::kLeft + 2 * i, uint16_t(section.margins[i]));
    St32(p + R::kFlags, section.flags);
    uint8_t* q = p + R::kSize;
    if (header) {
        std::memcpy(q, header->bytes.Data(), header->Size());
        q += header->Size();
    }
    if (footer) {
        std::memcpy(q, footer->bytes.Data(), footer->Size());
        q += footer->Size();
    }
    if (columnBlock) {
        St16(q, section.columns ? section.columns : 1);
        q += R::kColumnBlockSize;
    }
    for (uint32_t w : section.columnWidths) {
        St32(q, w);
        q += 4;
    }
    if (!section.pageBorder.empty()) {
        std::memcpy(q, section.pageBorder.data(), section.pageBorder.size());
        q += section.pageBorder.size();
    }
    return b;
}

}  // namespace

// The owner is declared before the store, so it is already constructed when the store receives it.
HostDocBuilder::HostDocBuilder() : store(owner) {}

HostDocBuilder::HostDocBuilder(mw::HostStoryOwner& storyOwner) : store(storyOwner) {}

HostCellFormat PlainCellFormat(int16_t border, int16_t margin) {
    HostCellFormat f;
    f.border = {border, border, border, border};
    // Only the first and third margins take the value; the other two stay 0.
    f.margin = {margin, 0, margin, 0};
    f.shading = 0x50000000;
    f.colour = {HostCellFormat::kAutomaticColour, HostCellFormat::kAutomaticColour,
                HostCellFormat::kAutomaticColour, HostCellFormat::kAutomaticColour};
    return f;
}

uint16_t HostDocBuilder::CellFormat(const HostCellFormat& format) {
    TableRecord80 record;
    format.EncodeTo(record.bytes.data());
    return uint16_t(InternRecord80(store.tables.tableRecords, record, false));
}

// Adds the grid entry, then its cells in the order given, so the caller must pass rows * columns
// of them. No text is added here: the cells refer to positions of text appended with Run or
// Paragraph.
void HostDocBuilder::Table(uint32_t rows, uint32_t columns,
                           const std::vector<HostCellInput>& cells) {
    TableGridEntry entry;
    entry.rows = rows;
    entry.columns = columns;
    store.tables.AddRow(entry);
    for (const HostCellInput& c : cells) {
        TableCell cell;
        cell.start = c.first;
        cell.end = c.last;
        cell.leftEdge = c.leftEdge;
        cell.width = c.width;
        cell.tableRecord = c.format;
        cell.mergeFlags = c.flags;
        const std::u16string* texts[] = {&c.name, &c.formula, &c.numberFormat};
        for (int k = 0; k < 3; ++k) {
            // Slots 0, 1 and 2 are name, formula and number format; an empty text leaves its slot
            // at the default.
            if (!texts[k]->empty()) cell.nameIndex[k] = owner.CellNames().Add(*texts[k]);
        }
        cell.formulaFlag = c.valueType;
        store.tables.cells.push_back(cell);
    }
}

void HostDocBuilder::Run(std::u16string_view text) {
    AppendRunText(store, text, CharFormat(-240));
}

// The mark is a character of the story and counts in its length. In an empty story,
// Paragraph(u"abc") returns 4, and a bookmark over the three letters is start 0, end 3.
uint32_t HostDocBuilder::EndParagraph() {
    AppendRunText(store, u"\n", CharFormat(-240));
    store.AddParagraph(ParagraphRecord{}, ParaFormat());
    return store.TextLength();
}

uint32_t HostDocBuilder::Paragraph(std::u16string_view text) {
    Run(text);
    return EndParagraph();
}

void HostDocBuilder::Bookmark(std::u16string_view name, uint32_t start, uint32_t end) {
    HostRangeRecord r;
    r.start = start;
    r.end = end;
    r.kind = hostblock::kRangeKindBookmark;
    r.value = hostblock::kBookmarkRangeValue;
    r.nameId = uint16_t(store.firstNames.Add(name));
    store.AddRange(r);
}

// Unlike Bookmark, this adds a mark with equal start and end rather than a range record; both take
// their name ids from the same firstNames table.
void HostDocBuilder::Point(std::u16string_view name, uint32_t position, uint16_t flags2) {
    BookmarkMark m;
    m.start = position;
    m.end = position;
    m.nameId = store.firstNames.Add(name);
    m.flags2 = flags2;
    m.flags = BookmarkMark::kPoint;
    store.marks.push_back(m);
}

void HostDocBuilder::Permission(std::u16string_view editor, uint32_t start, uint32_t end) {
    auto p = std::make_shared<RangePermData>();
    p->id = uint32_t(store.permissions.size() + 1);
    // An empty editor name is not interned but stored as -1.
    p->editor = editor.empty() ? -1 : int32_t(owner.PermissionNames().Add(editor));
    p->start = start;
    p->end = end;
    p->state = RangePermData::kClosed;
    store.permissions.push_back(p);
}

void HostDocBuilder::Comment(std::u16string_view author, std::u16string_view text, uint32_t start,
                             uint32_t end, uint64_t date, bool reply) {
    mw::CommentRecord c;
    c.start = start;
    c.end = end;
    c.date = date;
    // Ids follow the order of the calls, starting at 1.
    c.id = uint32_t(store.comments.size() + 1);
    c.author = owner.Authors().Add(author);
    c.text = owner.CommentTexts().Add(text);
    // A reply is told apart by its depth alone; the record names no parent here.
    c.depth = reply ? 1 : 0;
    c.flags = mw::CommentRecord::kStartSet | mw::CommentRecord::kEndSet;
    store.comments.push_back(c);
}

void HostDocBuilder::Revision(uint16_t kind, std::u16string_view author, uint32_t start,
                              uint32_t end, uint64_t date) {
    RevisionRecord r;
    r.start = start;
    r.end = end;
    r.kind = kind;
    // Revisions and comments share one author table.
    r.authorId = owner.Authors().Add(author);
    r.date = date;
    store.revisions.push_back(r);
}

// Each section starts just after the end of the one before, so calls must come in text order.
// SectionEnd(1, 4) and then SectionEnd(2, 9) give the ranges 1..4 and 5..9.
void HostDocBuilder::SectionEnd(uint16_t number, uint32_t end) {
    store.sectionRanges.push_back({number, nextSectionStart_, end});
    nextSectionStart_ = end + 1;
}

void HostDocBuilder::AddSection(const HostSectionInput& section) {
    sections_.push_back(section);
}

// Changes the builder as it goes: the story is finished, and a default section or a widened range
// stays in place afterwards.
std::vector<uint8_t> HostDocBuilder::Build() {
    Finish(store);
    if (sections_.empty()) sections_.push_back(HostSectionInput{});
    // The ranges must reach the end of the text. Without any SectionEnd call, one section covers
    // it all; otherwise the last range is stretched, so 5..9 becomes 5..12 in a text of length 12.
    if (store.sectionRanges.empty()) {
        store.sectionRanges.push_back({1, 1, store.TextLength()});
    } else if (store.sectionRanges.back().end < store.TextLength()) {
        store.sectionRanges.back().end = store.TextLength();
    }
    TBlockList blocks;
    if (splitBlocks) {
        store.SplitIntoBlocks(blocks);
    } else {
        store.WriteBlock(blocks);
    }
    std::vector<SharedBuffer> entries;
    for (const auto& s : sections_) entries.push_back(SectionEntry(s));
    // The parts hold only pointers, so blocks and entries must live until WriteHostDocument has
    // run.
    HostDocumentParts parts;
    parts.blocks = &blocks;
    parts.docData = &doc;
    parts.sections = &entries;
    if (!pageObjects.empty()) parts.objectRecords = &pageObjects;
    // The buffer is sized from the same parts that are written next, so they must not change
    // between the two calls.
    std::vector<uint8_t> out(HostDocumentSize(parts));
    WriteHostDocument(parts, out.data());
    return out;
}

HGLOBAL HostDocBuilder::BuildHandle() {
    const std::vector<uint8_t> bytes = Build();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    // The block is movable, so its address holds only while it is locked; the caller gets the
    // handle unlocked.
    void* p = GlobalLock(h);
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

}  // namespace mwtest
