// The tables of contents of the main story as position marks: a content
// control of the TOC gallery around each TOC's range, the TOC field inside
// it, a PAGEREF field around the page number of each entry, and the
// bookmark names that the entries' internal hyperlinks point to.
#include <algorithm>

#include "export/exporter.h"
#include "export/parts/styles_export.h"
#include "export/position_marks.h"
#include "host/bookmark_names.h"
#include "host/host_attribute_list.h"
#include "host/le_bytes.h"

namespace mw {

namespace {

// Bits of the range record's tocFlags. Right alignment matters only together with page numbers,
// because BuildTocInstruction tests it inside that branch.
constexpr uint16_t kTocHyperlinks = 0x1;
constexpr uint16_t kTocPageNumbers = 0x2;
constexpr uint16_t kTocRightAligned = 0x4;
constexpr uint32_t kMaxTocLevel = 9;
// Lies above the levels 1 to 10 that CollectTocEntries treats as entries, so a title paragraph
// gets neither a heading name nor a page reference.
constexpr int32_t kTocTitleLevel = 11;
// Serves both as the runKind of a link's runs and as the kind under which its attribute record is
// looked up.
constexpr uint8_t kInternalLinkKind = 2;

void AppendNumber(std::u16string& out, uint32_t n) {
    for (const char c : std::to_string(n)) out.push_back(char16_t(c));
}

// ASCII digits only: a page number in roman numerals or letters is not recognised by the backward
// scan in CollectTocEntries.
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Whether the character at block position `position` is a paragraph mark.
bool EndsAtParagraphMark(const HostBufferReader& block, uint32_t position) {
    // The position counts the characters before it, so the one that ends there has index position
    // - 1. Position 0 has no such character and gives false.
    return position >= 1 && position <= block.Text().size() && block.Text()[position - 1] == u'\n';
}

}  // namespace

bool BuildTocInstruction(const HostFieldRangeRecord& record, std::u16string& out) {
    out.clear();
    if (record.lowLevel == 0 || record.lowLevel > record.highLevel) return false;
    // Both ends are clamped to 9 after the check above: 1 to 12 becomes "1-9", and 10 to 12
    // becomes "9-9" rather than a reversed range.
    const uint32_t last = std::min<uint32_t>(record.highLevel, kMaxTocLevel);
    const uint32_t first = std::min<uint32_t>(record.lowLevel, last);
    out.append(u"\\o \"");
    AppendNumber(out, first);
    out.push_back(u'-');
    AppendNumber(out, last);
    out.push_back(u'"');
    if (record.tocFlags & kTocHyperlinks) out.append(u" \\h");
    if (record.tocFlags & kTocPageNumbers) {
        if (!(record.tocFlags & kTocRightAligned)) out.append(u" \\p \" \"");
        out.append(u" \\z");
    } else {
        out.append(u" \\n");
    }
    out.append(u" \\u");
    return true;
}

// Works in two passes. The first walks the blocks and collects the TOCs with their entries; the
// second inserts the marks. They are kept apart because a TOC may continue in the next block,
// which moves its end. The point bookmarks must already be in owned, since the headings' names are
// looked up among them.
void ExportMarkModel::BuildTocMarks() {
    ExportContext& shared = owner_.context;
    // The headings' bookmarks by number: those of TOC n are numbered from
    // n << 16.
    tocPoints.clear();
    for (const auto& owner : owned) {
        const auto* p = dynamic_cast<const PointBookmarkMark*>(owner.get());
        if (p != nullptr && p->type == kMarkTocPoint) tocPoints.push_back(p);
    }
    // Sorted so that numbers can be found by binary search; the stable sort keeps headings with
    // equal numbers in their order in owned, and a search finds the first of them.
    std::stable_sort(tocPoints.begin(), tocPoints.end(),
                     [](const PointBookmarkMark* a, const PointBookmarkMark* b) {
                         return a->tocNumber < b->tocNumber;
                     });
    ExportToc* previous = nullptr;
    PositionMark* hint = nullptr;
    bool previousReachedEnd = false;
    std::vector<ExportToc*> made;
    for (size_t b = 0; b < blocks_.Count(); ++b) {
        HostBufferReader& block = *blocks_.At(b);
        const uint32_t base = block.firstPosition;
        bool reachedEnd = false;
        uint32_t lastEnd = 0;  // TOCs of a block do not overlap
        for (uint32_t i = 0; i < block.fieldRanges.count; ++i) {
            const HostFieldRangeRecord record = block.FieldRange(i);
            // A range that is reversed, runs past the block or starts inside the one accepted
            // before it is skipped whole and leaves the state for continuations untouched.
            if (record.start > record.end || record.end > block.N()) continue;
            if (record.start < lastEnd) continue;
            lastEnd = record.end;
            reachedEnd = record.end == block.N();
            if (record.start == 0 && previous != nullptr && previousReachedEnd &&
                record.markNumber == previous->record.markNumber) {
                // The TOC of the previous block goes on here.
                if (previous->hasField) {
                    // Only the end moves, in both marks, while the start stays in the earlier
                    // block. With a base of 500 and a range end of 120 the TOC now ends at 620.
                    previous->end->position = previous->end->end = previous->start->end =
                        base + record.end;
                    previous->endsAtMark = EndsAtParagraphMark(block, record.end);
                    // The entries are appended to those of the earlier blocks, so their numbering
                    // runs on across the block boundary.
                    previous->pageRefs += CollectTocEntries(*previous, block, 0, record.end);
                }
                previousReachedEnd = reachedEnd;
                continue;
            }
            auto toc = std::make_unique<ExportToc>();
            toc->record = record;
            // Set even when no field can be built: the TOC then stays in tocs without a field, and
            // its continuation in the next block is recognised and skipped instead of starting a
            // new TOC.
            previous = toc.get();
            if (BuildTocInstruction(record, toc->instruction)) {
                std::u16string name;
                if (record.nameId != 0 && block.GetString(record.nameId, name)) {
                    // Has to be set before CollectTocEntries runs, which takes a name as the sign
                    // that a title may precede the field.
                    toc->nameId = tocNames.Add(name);
                }
                toc->hasField = true;
                toc->sdtId = ++shared.idCounter;
                const auto byNumber = [](const PointBookmarkMark* p, uint32_t n) {
                    return p->tocNumber < n;
                };
                // The headings of mark number 2, for example, have the numbers 131072 to 196607.
                // firstPoint and endPoint bound that slice of tocPoints as indices, and
                // CollectTocEntries needs both for its searches.
                const uint32_t from = uint32_t(record.markNumber) << 16;
                toc->firstPoint =
                    size_t(std::lower_bound(tocPoints.begin(), tocPoints.end(), from, byNumber) -
                           tocPoints.begin());
                toc->endPoint = size_t(
                    std::lower_bound(tocPoints.begin(), tocPoints.end(), from + 0x10000, byNumber) -
                    tocPoints.begin());
                // The default, set before the call below because CollectTocEntries may move it
                // past a title paragraph.
                toc->fieldStart = base + record.start;
                toc->pageRefs = CollectTocEntries(*toc, block, record.start, record.end);
                auto start = std::make_unique<TocMark>();
                auto end = std::make_unique<TocMark>();
                start->toc = end->toc = toc.get();
                start->type = kMarkTocSdtStart;
                end->type = kMarkTocSdtEnd;
                start->level = end->level = 2;
                // Both marks carry the full range in start and end; position alone says at which
                // end of it a mark stands.
                start->position = start->start = end->start = base + record.start;
                end->position = start->end = end->end = base + record.end;
                toc->start = start.get();
                toc->end = end.get();
                toc->endsAtMark = EndsAtParagraphMark(block, record.end);
                // Moving the pointers into owned does not move the marks, so toc->start and
                // toc->end stay valid.
                owned.push_back(std::move(start));
                owned.push_back(std::move(end));
                made.push_back(toc.get());
            }
            tocs.push_back(std::move(toc));
        }
        previousReachedEnd = reachedEnd && previous != nullptr;
    }
    // The ends are final only now that all blocks have been read, so inserting a mark earlier
    // could place it at an end that still moves.
    for (ExportToc* toc : made) {
        Insert(toc->start, hint);
        Insert(toc->end, toc->start);
        hint = toc->start;
        // The TOC field inside the content control.
        auto fieldStart = std::make_unique<TocMark>();
        auto fieldEnd = std::make_unique<TocMark>();
        fieldStart->toc = fieldEnd->toc = toc;
        fieldStart->type = kMarkTocField;
        fieldEnd->type = kMarkTocFieldEnd;
        fieldStart->level = fieldEnd->level = 0;
        // May lie after the start of the content control: a title paragraph is then inside the
        // control but outside the field.
        fieldStart->position = fieldStart->start = fieldEnd->start = toc->fieldStart;
        // A TOC that ends with a paragraph mark ends its field in that
        // paragraph, before the mark.
        fieldEnd->position = fieldStart->end = fieldEnd->end =
            toc->end->position - (toc->endsAtMark && toc->end->position > toc->fieldStart ? 1 : 0);
        Insert(fieldStart.get(), toc->start);
        Insert(fieldEnd.get(), fieldStart.get());
        owned.push_back(std::move(fieldStart));
        owned.push_back(std::move(fieldEnd));
        if (toc->pageRefs != 0) BuildPageRefMarks(*toc);
    }
}

// Handles the part of a TOC that lies in one block. It first gathers the links of the range into
// tocLinks, then walks the paragraphs, pairs them with those links and appends them to
// toc.entries. Returns how many of the new entries get a page reference.
uint32_t ExportMarkModel::CollectTocEntries(ExportToc& toc, const HostBufferReader& block,
                                            uint32_t start, uint32_t end) {
    ExportContext& shared = owner_.context;
    const uint16_t flags = toc.record.tocFlags;
    // tocLinks is shared by all TOCs, so the links of this call begin here. The run merging and
    // the paragraph walk below must not reach back before it.
    const size_t firstLink = tocLinks.size();
    if (flags & kTocHyperlinks) {
        // The internal hyperlinks of the range and the headings they name.
        std::u16string target, bookmark;
        // The first run that may reach into the range (runs are in text
        // order), then the runs up to the range's end.
        uint32_t lo = 0, hi = block.runs.count;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (block.Run(mid).End() <= start) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        for (uint32_t i = lo; i < block.runs.count; ++i) {
            const TextRun run = block.Run(i);
            if (run.start > end) break;
            if (run.runKind != kInternalLinkKind || run.attrId == 0 || run.End() <= start) continue;
            // A link split into several runs stays one TocLink: a run with the same id that
            // follows on just extends it.
            if (tocLinks.size() > firstLink && tocLinks.back().fieldId == run.attrId &&
                tocLinks.back().last + 1 >= run.start) {
                tocLinks.back().last = run.End();
                continue;
            }
            const uint8_t* record = block.FindRecord(run.attrId, kInternalLinkKind);
            if (record == nullptr) continue;
            const uint32_t bytes = hostfmt::Ld32(record + HostAttributeRecord::kLength);
            target.clear();
            // The target is little-endian UTF-16 after the record's head. It ends at a zero
            // character or at the record's length, and an odd last byte is ignored.
            for (uint32_t k = 0; k + 1 < bytes; k += 2) {
                const char16_t c =
                    char16_t(hostfmt::Ld16(record + HostAttributeRecord::kHeadSize + k));
                if (c == 0) break;
                target.push_back(c);
            }
            if (target.size() < 3) continue;
            uint32_t nameId = 0;
            if (const uint32_t number = TocNumber(target); number != 0) {
                const auto first = tocPoints.begin() + ptrdiff_t(toc.firstPoint);
                const auto last = tocPoints.begin() + ptrdiff_t(toc.endPoint);
                const auto found = std::lower_bound(
                    first, last, number,
                    [](const PointBookmarkMark* p, uint32_t n) { return p->tocNumber < n; });
                if (found != last && (*found)->tocNumber == number) {
                    nameId = (*found)->nameId;
                } else if (TocNameToBookmark(target, bookmark) != 0) {
                    // No heading carries the bookmark: the link and its page
                    // reference keep the name the heading's bookmark would have.
                    nameId = MakeUniqueBookmarkName(bookmark, shared.bookmarkNames,
                                                    shared.bookmarkCounter, false, false);
                }
            } else if (ClassifyHiddenBookmark(target) == 1) {
                nameId = MakeUniqueBookmarkName(target, shared.bookmarkNames,
                                                shared.bookmarkCounter, false, false);
            }
            // A link without a name is not recorded, so TakeTocLinkName answers false for it and
            // keeps its place in the list.
            if (nameId == 0) continue;
            tocLinks.push_back(TocLink{run.attrId, nameId, run.start, run.End()});
        }
    }
    // The paragraphs of the range.
    uint32_t pageRefs = 0;
    const std::u16string& text = block.Text();
    uint32_t p = 0, last = block.paragraphs.count;
    while (p < last) {
        const uint32_t mid = p + (last - p) / 2;
        // The range start counts from 0 and paragraph starts from 1, hence start + 1: a range from
        // 0 begins with the paragraph at 1.
        if (block.Paragraph(mid).start < start + 1) {
            p = mid + 1;
        } else {
            last = mid;
        }
    }
    // Links and paragraphs are both in text order, so this index only moves forward and one sweep
    // pairs them.
    size_t link = firstLink;
    for (; p < block.paragraphs.count; ++p) {
        const ParagraphRecord para = block.Paragraph(p);
        if (para.start > end || para.end > text.size()) break;
        TocEntry entry;
        entry.start = para.start;
        entry.end = para.end;
        entry.base = block.firstPosition;
        const ExportStyleEntry* style = owner_.StyleEntry(owner_.MapStyle(para.style));
        if (style != nullptr) entry.level = style->tocLevel;
        if (entry.level >= 1 && entry.level <= 10 && para.end > para.start) {
            while (link < tocLinks.size() && tocLinks[link].first < para.start) ++link;
            if (link < tocLinks.size() && tocLinks[link].first < para.end) {
                entry.nameId = tocLinks[link].nameId;
            } else {
                // Must come before the push_back below, because the entry's number is derived from
                // how many entries are already there.
                entry.nameId = EntryHeadingName(toc);
            }
            if (entry.nameId != 0 && (flags & kTocPageNumbers)) {
                ++pageRefs;
                // Scans back over the digits before the paragraph mark. For "Intro", a tab and
                // "12" from position 1, the mark is at 9 and the scan stops at 7, the "1". Without
                // digits it stays at the mark, and the PAGEREF field encloses nothing.
                uint32_t digit = para.end;
                while (digit > para.start && IsDigit(text[digit - 2])) --digit;
                entry.pageNumber = digit;
            }
        }
        // Titles, empty paragraphs and other levels are added too, since EntryHeadingName counts
        // paragraphs.
        toc.entries.push_back(entry);
        if (para.end >= end) break;
    }
    if (toc.nameId != 0 && toc.entries.size() > 1) {
        for (const TocEntry& e : toc.entries) {
            if (e.level != kTocTitleLevel) {
                // The field begins at the first paragraph that is not a title. The entry's own
                // base is used because that paragraph may be in another block than the TOC's
                // start.
                toc.fieldStart = e.base + e.start - 1;
                break;
            }
        }
    }
    return pageRefs;
}

uint32_t ExportMarkModel::EntryHeadingName(const ExportToc& toc) const {
    // The import names the heading bookmark of entry n (the paragraph the
    // field starts in is entry 1) "TOC_" + (mark number << 16 | n); a title
    // paragraph before the field is no entry.
    uint32_t entry = uint32_t(toc.entries.size()) + 1;
    if (!toc.entries.empty() && toc.entries.front().level == kTocTitleLevel) --entry;
    // A larger number would spill into the bits of the mark number and name a heading of another
    // TOC.
    if (entry == 0 || entry > 0xFFFF) return 0;
    // With mark number 2 and a title plus two entries already collected, the entry is 3 + 1 - 1 =
    // 3 and the number 0x20003.
    const uint32_t number = (uint32_t(toc.record.markNumber) << 16) | entry;
    const auto first = tocPoints.begin() + ptrdiff_t(toc.firstPoint);
    const auto last = tocPoints.begin() + ptrdiff_t(toc.endPoint);
    const auto found =
        std::lower_bound(first, last, number,
                         [](const PointBookmarkMark* p, uint32_t n) { return p->tocNumber < n; });
    return found != last && (*found)->tocNumber == number ? (*found)->nameId : 0;
}

void ExportMarkModel::BuildPageRefMarks(ExportToc& toc) {
    PositionMark* hint = toc.start;
    for (const TocEntry& e : toc.entries) {
        // Both are needed: the page number gives the place of the field, the name its target.
        if (e.pageNumber == 0 || e.nameId == 0) continue;
        auto start = std::make_unique<TocMark>();
        auto end = std::make_unique<TocMark>();
        start->toc = end->toc = &toc;
        start->nameId = end->nameId = e.nameId;
        start->type = kMarkPageRef;
        end->type = kMarkPageRefEnd;
        start->level = end->level = 0;
        // Entry positions count from 1 within the block, absolute ones from the block's base,
        // hence the - 1. The end falls just before the paragraph mark.
        start->position = start->start = end->start = e.base + e.pageNumber - 1;
        end->position = start->end = end->end = e.base + e.end - 1;
        Insert(start.get(), hint);
        Insert(end.get(), start.get());
        hint = start.get();
        owned.push_back(std::move(start));
        owned.push_back(std::move(end));
    }
}

// Hands out the names gathered by CollectTocEntries in text order, so the links have to be asked
// for in that same order. A different field id returns false without advancing, and the pending
// link waits for its own call.
bool ExportMarkModel::TakeTocLinkName(uint32_t fieldId, std::u16string& name) {
    if (nextTocLink >= tocLinks.size() || tocLinks[nextTocLink].fieldId != fieldId) return false;
    const uint32_t nameId = tocLinks[nextTocLink++].nameId;
    const CStringTable& names = owner_.context.bookmarkNames;
    if (nameId == 0 || nameId > names.Count()) return false;
    name = names.At(nameId);
    return true;
}

}  // namespace mw
