// The run table of a host text block (run pieces with their tracked-change
// state), the loading of the current paragraph (with its working format and
// list label) and run, the fonts of the block's character formats, the style
// map and the revision authors.
#include <algorithm>
#include <numeric>
#include <queue>

#include "export/exporter.h"
#include "host/le_bytes.h"

namespace mw {

namespace {

constexpr size_t kMaxAuthorLength = 255;
constexpr uint16_t kInsertion = 0x1000;
constexpr uint16_t kDeletion = 0x2000;

// Positions count from 1 here and both ends are covered, while the host's record counts from 0 and
// excludes its end. A host range with start 4 and end 7 becomes first 5 and last 7, covering 5, 6
// and 7.
struct Revision {
    uint32_t first;  // first covered position (1-based)
    uint32_t last;   // last covered position
    uint16_t kind;
    uint32_t author;
    ExportFileTime time;
    uint32_t order;
};

// Paragraph-format flag bits of the working format: the widow-control bits
// are set together when any of them is set; the others listed are cleared.
constexpr uint16_t kWidowControl = 0x00E0;
constexpr uint16_t kClearedFlags = 0x0004 | 0x0800 | 0x1000 | 0x2000;
// Bit of the border word: the paragraph-format extension gives border and
// shading colours.
constexpr uint16_t kExtColours = 0x0200;
// List kinds 2..7 number or bullet the paragraph.
constexpr uint16_t kFirstListKind = 2, kLastListKind = 7;

// A colour of the paragraph-format extension, or "none" for a value that is
// no RGB colour.
COLORREF ExtensionColour(uint32_t value) {
    // 0x00FFFFFF still passes as a colour. From 0x01000000 up the high byte is in use, so the
    // value becomes 0xFF000000, one of the colour words written as "auto".
    return value >= 0x1000000 ? 0xFF000000 : value;
}

}  // namespace

// Returns 0 when there is no usable name: an empty text, one that IsUnknownName accepts, or a cut
// text that held only spaces.
uint32_t CExporter::AddAuthorName(std::u16string_view name) {
    std::u16string text(name);
    // Only a name that had to be cut is trimmed of spaces at both ends; one of 255 UTF-16 units or
    // fewer is added exactly as given.
    if (text.size() > kMaxAuthorLength) {
        text.resize(kMaxAuthorLength);
        const size_t first = text.find_first_not_of(u' ');
        const size_t last = text.find_last_not_of(u' ');
        text =
            first == std::u16string::npos ? std::u16string() : text.substr(first, last - first + 1);
    }
    if (text.empty() || IsUnknownName(text.data(), text.size())) return 0;
    return context.authors.Add(text);
}

uint32_t CExporter::AddBlockAuthor(const HostBufferReader& blockReader, uint32_t stringId) {
    std::u16string name;
    if (!blockReader.GetString(stringId, name)) return 0;
    return AddAuthorName(name);
}

// 0 means no mapped style, and callers must handle it: it comes back for an empty map and for a
// map entry that is itself 0. An index past the end of the map gives the default style instead.
uint32_t CExporter::MapStyle(uint32_t hostStyleIndex) const {
    const std::vector<uint32_t>& map = context.styleMap;
    if (map.empty()) return 0;
    if (hostStyleIndex >= map.size()) return context.defaultStyle;
    return map[hostStyleIndex];
}

// Works in three steps: copy the block's runs, split them wherever a revision begins or ends, then
// mark each piece with the revisions covering it. After the split no piece is partly covered, so
// testing a piece's start is enough. Run styles go through MapStyle, so the style map has to be
// filled first.
void CExporter::BuildRunTable() {
    runTable.clear();
    const HostBufferReader& block = *currentBlock;
    const bool hasExt = block.runExt.present;
    runTable.reserve(block.runs.count);
    for (uint32_t i = 0; i < block.runs.count; ++i) {
        const TextRun tr = block.Run(i);
        RunTableRecord rec;
        rec.start = tr.start;
        rec.length = tr.length;
        rec.characterFormat = tr.format;
        // A negative shift keeps its sign as a 32-bit pattern: -6 is stored as 0xFFFFFFFA, and a
        // reader has to cast it back to int32_t.
        rec.position = uint32_t(int32_t(tr.shift));
        rec.fieldId = tr.attrId;
        rec.runKind = tr.runKind;
        rec.fieldFlags = tr.fieldFlags;
        rec.textColour = tr.textColour;
        rec.shading = tr.shading;
        if (hasExt) {
            rec.style = MapStyle(tr.style);
            rec.language = tr.language;
            rec.markerFlags = tr.markerFlags;
            rec.subKind = tr.subKind;
            rec.fieldValue = tr.fieldValue;
            // A scale of 0 stands for the normal 100 percent and must be replaced before the
            // clamp, which would turn it into 1. A scale of 700 becomes 600.
            rec.scale = tr.scale == 0 ? 100 : std::clamp<uint16_t>(tr.scale, 1, 600);
            // The value is read as signed before it is clamped: 0xFFEC is -20 and stays so,
            // whereas clamping it as 65516 would give 31680.
            rec.spacing = int16_t(std::clamp<int32_t>(int16_t(tr.spacing), -31680, 31680));
            uint8_t effects = tr.flags;
            rec.effects = NormalizeFlagByte(effects);
        }
        runTable.push_back(rec);
    }

    std::vector<Revision> revisions;
    for (uint32_t i = 0; i < block.revisions.count; ++i) {
        const HostRevisionRecord r = block.Revision(i);
        // Skips records that are neither insertion nor deletion, and empty or reversed ranges,
        // which would cover no position.
        if (!(r.kind & (kInsertion | kDeletion)) || r.end <= r.start) continue;
        Revision rev;
        rev.first = r.start + 1;
        rev.last = r.end;
        // A record with both bits set counts as a deletion.
        rev.kind = (r.kind & kDeletion) ? kDeletion : kInsertion;
        rev.author = AddBlockAuthor(block, r.authorId);
        rev.time = {uint32_t(r.date & 0xFFFFFFFF), uint32_t(r.date >> 32)};
        rev.order = i;
        revisions.push_back(rev);
    }
    // Without revisions the table stays unsplit, and revisionsFound keeps whatever value an
    // earlier block gave it.
    if (revisions.empty()) return;
    context.revisionsFound = true;
    // Stable, so revisions starting at the same position keep the host's order. The later one then
    // has the higher index and counts as the latest below.
    std::stable_sort(revisions.begin(), revisions.end(),
                     [](const Revision& a, const Revision& b) { return a.first < b.first; });

    // Cut points: every revision's first position and the position after its last.
    std::vector<uint32_t> cuts;
    for (const auto& r : revisions) {
        cuts.push_back(r.first);
        cuts.push_back(r.last + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<RunTableRecord> pieces;
    pieces.reserve(runTable.size() + cuts.size());
    // A run with start 1 and length 10 under a revision covering 4 to 6 has the cuts 4 and 7, and
    // becomes pieces starting at 1, 4 and 7 with lengths 3, 3 and 4.
    for (const RunTableRecord& rec : runTable) {
        RunTableRecord rest = rec;
        // Takes the first cut strictly after the start; a cut at the start itself would split off
        // an empty piece.
        auto it = std::upper_bound(cuts.begin(), cuts.end(), rest.start);
        while (rest.length > 0 && it != cuts.end() && *it < rest.start + rest.length) {
            RunTableRecord head = rest;
            head.length = *it - rest.start;
            pieces.push_back(head);
            rest.length -= head.length;
            rest.start = *it;
            ++it;
        }
        // The remainder is never emptied by the loop, since a cut must lie before the run's end. A
        // run that had length 0 from the outset passes through here unchanged.
        pieces.push_back(rest);
    }
    // Each piece takes the last two revisions (in the order sorted above)
    // that cover its start. The pieces are visited by start: the revisions
    // begun by then wait in a heap by their order, and one that has ended
    // stays ended for every later start, so it is dropped when it comes up.
    std::vector<uint32_t> byStart(pieces.size());
    // Indexes are sorted rather than the pieces, so the finished table keeps the order of the
    // block's runs.
    std::iota(byStart.begin(), byStart.end(), 0u);
    std::stable_sort(byStart.begin(), byStart.end(), [&](uint32_t a, uint32_t b) {
        return pieces[a].start < pieces[b].start;
    });
    // Holds indexes into the sorted revisions with the largest on top, so the top is the one that
    // started last.
    std::priority_queue<uint32_t> begun;
    size_t nextRevision = 0;
    for (const uint32_t index : byStart) {
        RunTableRecord& piece = pieces[index];
        if (piece.length == 0) continue;
        const uint32_t start = piece.start;
        while (nextRevision < revisions.size() && revisions[nextRevision].first <= start) {
            begun.push(uint32_t(nextRevision++));
        }
        const auto dropEnded = [&] {
            while (!begun.empty() && revisions[begun.top()].last < start) begun.pop();
        };
        dropEnded();
        if (begun.empty()) continue;
        const uint32_t latest = begun.top();
        begun.pop();
        // The revision now on top may have ended while it lay hidden under the latest one, so it
        // is checked again before being used as the one beneath.
        dropEnded();
        const Revision* lastOpened = &revisions[latest];
        const Revision* before = begun.empty() ? nullptr : &revisions[begun.top()];
        // Put back because it may cover later pieces too.
        begun.push(latest);
        if (lastOpened->kind == kInsertion) {
            piece.revision = 1;
            piece.insertAuthor = lastOpened->author;
            piece.insertTime = lastOpened->time;
        } else {
            piece.revision = 2;
            piece.deleteAuthor = lastOpened->author;
            piece.deleteTime = lastOpened->time;
            // State 3 is a deletion lying directly on an insertion, and keeps both authors and
            // times. An insertion on top of a deletion stays 1, and a deletion on another deletion
            // stays 2.
            if (before != nullptr && before->kind == kInsertion) {
                piece.revision = 3;
                piece.insertAuthor = before->author;
                piece.insertTime = before->time;
            }
        }
    }
    runTable = std::move(pieces);
}

// BuildRunTable and RegisterStoryFonts have to run for the block first, because the list label
// recorded on the way reads both of their results.
bool CExporter::LoadParagraph(uint32_t index) {
    const HostBufferReader& block = *currentBlock;
    const ParagraphRecord pr = block.Paragraph(index);
    paragraph.index = index;
    paragraph.formatIndex = pr.format;
    paragraph.start = uint16_t(pr.start);
    paragraph.end = uint16_t(pr.end);
    paragraph.styleIndex = pr.style;
    hostfmt::St16(paragraph.extension.data(), pr.style);
    std::copy(pr.extra.begin(), pr.extra.end(), paragraph.extension.begin() + 2);
    // Neighbouring paragraphs often share a format, so it is read again only when the index
    // changes. Indexes count from 1; 0 or one past the count gives an initialised default format.
    // The remembered index says nothing about the block, so it holds only within one.
    if (pr.format != paragraph.convertedIndex) {
        if (pr.format >= 1 && pr.format <= block.paraFormats.count) {
            paragraph.format = block.ParaFormat(pr.format - 1u);
        } else {
            paragraph.format = HostParaFormat{};
            HostParaFormat::Init(paragraph.format, nullptr);
        }
        paragraph.convertedIndex = pr.format;
    }
    paragraph.style = nullptr;
    const uint32_t mapped = MapStyle(pr.style);
    if (mapped != 0) {
        paragraph.style = StyleEntry(mapped);
    } else if (!context.styleMap.empty() && pr.style != 1) {
        paragraph.styleIndex = 1;
        const uint32_t first = MapStyle(1);
        if (first != 0) paragraph.style = StyleEntry(first);
    }
    // Every paragraph is written: one whose style cannot be mapped takes the
    // default paragraph style.
    if (paragraph.style == nullptr) paragraph.style = DefaultParagraphStyle();
    // A paragraph taken again after a cut begins at the table.
    if (blockPosition > paragraph.start && blockPosition <= paragraph.end) {
        paragraph.start = uint16_t(blockPosition);
    }
    // Must come after the start has been moved, since the list label is taken from the run at
    // paragraph.start.
    PrepareWorkingFormat();
    return paragraph.style != nullptr;
}

// Changes only a copy: paragraph.format has to stay as read, because the next paragraph with the
// same format index reuses it.
void CExporter::PrepareWorkingFormat() {
    paragraph.working = paragraph.format;
    uint8_t* w = paragraph.working.bytes.data();
    uint16_t flagWord = hostfmt::Ld16(w + HostParaFormat::kFlags);
    // For example 0x0823 becomes 0x08E3 here, and clearing the listed bits then leaves 0x00E3.
    if (flagWord & kWidowControl) flagWord |= kWidowControl;
    flagWord &= uint16_t(~kClearedFlags);
    hostfmt::St16(w + HostParaFormat::kFlags, flagWord);
    paragraph.borderColour = 0xFF000000;
    paragraph.shadingColour = 0xFF000000;
    if (currentBlock->paraFormatExt.present &&
        (hostfmt::Ld16(w + HostParaFormat::kBorderFlags) & kExtColours)) {
        paragraph.borderColour = ExtensionColour(hostfmt::Ld32(w + HostParaFormat::kBorderColour));
        paragraph.shadingColour =
            ExtensionColour(hostfmt::Ld32(w + HostParaFormat::kShadingColour));
    }
    const uint16_t listKind = hostfmt::Ld16(w + HostParaFormat::kListBlock);
    // For other kinds listLabel is left alone, so it may still describe an earlier paragraph.
    if (listKind < kFirstListKind || listKind > kLastListKind) return;
    if (flags & kExpParagraphCut) {
        // The continuation of a paragraph cut at a table start is not
        // numbered again.
        hostfmt::St16(w + HostParaFormat::kListBlock, 1);
        // A negative first indent hangs the label out to the left; with no label the text itself
        // would start there.
        if (int16_t(hostfmt::Ld16(w + HostParaFormat::kFirstIndent)) < 0) {
            hostfmt::St16(w + HostParaFormat::kFirstIndent, 0);
        }
    } else {
        RecordListLabel();
        RegisterParagraphList();
    }
}

// Takes the label's look from the run at the paragraph's start, or from the last run when none
// lies at or after it.
void CExporter::RecordListLabel() {
    const HostBufferReader& block = *currentBlock;
    ListLabelFormat& label = listLabel;
    label = ListLabelFormat{};
    if (runTable.empty()) return;
    const uint32_t start = paragraph.start;
    size_t chosen = runTable.size() - 1;
    for (size_t i = 0; i < runTable.size(); ++i) {
        const RunTableRecord& r = runTable[i];
        if (r.start <= start && start < r.End()) {
            chosen = i;
            break;
        }
        if (r.start >= start) {
            // Reached when no run covers the start. An empty run here gives way to the next: with
            // runs at 5 of length 0 and at 5 of length 4, a paragraph starting at 5 uses the
            // second.
            chosen = (r.length == 0 && i + 1 < runTable.size()) ? i + 1 : i;
            break;
        }
    }
    const RunTableRecord& r = runTable[chosen];
    label.textColour = r.textColour;
    label.shading = r.shading;
    const uint32_t cf = r.characterFormat;
    if (cf >= 1 && cf <= block.charFormats.count) {
        label.characterFormat = cf;
        label.format = block.CharFormat(cf - 1);
        if (cf <= storyFontEntries.size()) label.fontEntry = storyFontEntries[cf - 1];
    }
    label.valid = true;
}

// Keeps one entry per character format in block order, so format number n, counted from 1, is
// found at n - 1. Both branches must push an entry or later formats would shift.
void CExporter::RegisterStoryFonts() {
    storyFontEntries.clear();
    if (!currentBlock) return;
    const uint32_t count = currentBlock->charFormats.count;
    storyFontEntries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const HostCharFormat format = currentBlock->CharFormat(i);
        if (const uint32_t* known = storyFontCache.Find(format)) {
            storyFontEntries.push_back(*known);
            continue;
        }
        const uint32_t entry = RegisterFontByFormat(format, false);
        storyFontCache.Remember(format, entry);
        storyFontEntries.push_back(entry);
    }
}

// The index must be below runTable.size(); it is not checked here. The record is copied, so
// changes to run.record do not reach the table.
void CExporter::LoadRun(uint32_t index) {
    const HostBufferReader& block = *currentBlock;
    run.record = runTable[index];
    const uint32_t cf = run.record.characterFormat;
    if (cf >= 1 && cf <= block.charFormats.count) {
        run.format = block.CharFormat(cf - 1);
        run.hasFormat = true;
        // RegisterStoryFonts registered this very format at the block's start.
        run.fontEntry = cf <= storyFontEntries.size() ? storyFontEntries[cf - 1]
                                                      : RunState::kUnknownFont;
    } else {
        run.format = HostCharFormat{};
        run.hasFormat = false;
        run.fontEntry = RunState::kUnknownFont;
    }
    run.style = nullptr;
    if (run.record.style != 0) {
        ExportStyleEntry* entry = StyleEntry(run.record.style);
        // An entry of any other kind leaves run.style null, as if the run had no style.
        if (entry != nullptr && StyleKind(entry) == 2) run.style = entry;
    }
}

}  // namespace mw
