// The run table of a host text block (run pieces with their tracked-change
// state), the loading of the current paragraph and run, the style map and
// the revision authors.
#include <algorithm>

#include "export/exporter.h"
#include "host/le_bytes.h"

namespace mw {

namespace {

constexpr size_t kMaxAuthorLength = 255;
constexpr uint16_t kInsertion = 0x1000;
constexpr uint16_t kDeletion = 0x2000;

struct Revision {
    uint32_t first;  // first covered position (1-based)
    uint32_t last;   // last covered position
    uint16_t kind;
    uint32_t author;
    ExportFileTime time;
    uint32_t order;
};

}  // namespace

uint32_t CExporter::AddAuthorName(std::u16string_view name) {
    std::u16string text(name);
    if (text.size() > kMaxAuthorLength) {
        text.resize(kMaxAuthorLength);
        const size_t first = text.find_first_not_of(u' ');
        const size_t last = text.find_last_not_of(u' ');
        text =
            first == std::u16string::npos ? std::u16string() : text.substr(first, last - first + 1);
    }
    if (text.empty() || IsUnknownName(text.data(), text.size())) return 0;
    return root->authors.Add(text);
}

uint32_t CExporter::AddBlockAuthor(const HostBufferReader& blockReader, uint32_t stringId) {
    std::u16string name;
    if (!blockReader.GetString(stringId, name)) return 0;
    return AddAuthorName(name);
}

uint32_t CExporter::MapStyle(uint32_t hostStyleIndex) const {
    const std::vector<uint32_t>& map = root->styleMap;
    if (map.empty()) return 0;
    if (hostStyleIndex >= map.size()) return root->defaultStyle;
    return map[hostStyleIndex];
}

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
            rec.scale = tr.scale == 0 ? 100 : std::clamp<uint16_t>(tr.scale, 1, 600);
            rec.spacing = int16_t(std::clamp<int32_t>(int16_t(tr.spacing), -31680, 31680));
            uint8_t effects = tr.flags;
            rec.effects = NormalizeFlagByte(effects);
        }
        runTable.push_back(rec);
    }

    std::vector<Revision> revisions;
    for (uint32_t i = 0; i < block.revisions.count; ++i) {
        const HostRevisionRecord r = block.Revision(i);
        if (!(r.kind & (kInsertion | kDeletion)) || r.end <= r.start) continue;
        Revision rev;
        rev.first = r.start + 1;
        rev.last = r.end;
        rev.kind = (r.kind & kDeletion) ? kDeletion : kInsertion;
        rev.author = AddBlockAuthor(block, r.authorId);
        rev.time = {uint32_t(r.date & 0xFFFFFFFF), uint32_t(r.date >> 32)};
        rev.order = i;
        revisions.push_back(rev);
    }
    if (revisions.empty()) return;
    root->flags |= kExpRevisionsFound;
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
    for (const RunTableRecord& rec : runTable) {
        RunTableRecord rest = rec;
        auto it = std::upper_bound(cuts.begin(), cuts.end(), rest.start);
        while (rest.length > 0 && it != cuts.end() && *it < rest.start + rest.length) {
            RunTableRecord head = rest;
            head.length = *it - rest.start;
            pieces.push_back(head);
            rest.length -= head.length;
            rest.start = *it;
            ++it;
        }
        pieces.push_back(rest);
    }
    for (RunTableRecord& piece : pieces) {
        if (piece.length == 0) continue;
        const Revision* lastOpened = nullptr;
        const Revision* before = nullptr;
        for (const auto& r : revisions) {
            if (r.first <= piece.start && piece.start <= r.last) {
                before = lastOpened;
                lastOpened = &r;
            }
        }
        if (lastOpened == nullptr) continue;
        if (lastOpened->kind == kInsertion) {
            piece.revision = 1;
            piece.insertAuthor = lastOpened->author;
            piece.insertTime = lastOpened->time;
        } else {
            piece.revision = 2;
            piece.deleteAuthor = lastOpened->author;
            piece.deleteTime = lastOpened->time;
            if (before != nullptr && before->kind == kInsertion) {
                piece.revision = 3;
                piece.insertAuthor = before->author;
                piece.insertTime = before->time;
            }
        }
    }
    runTable = std::move(pieces);
}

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
    paragraph.word16 = hostfmt::Ld16(paragraph.extension.data() + 16);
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
    } else if (!root->styleMap.empty() && pr.style != 1) {
        paragraph.styleIndex = 1;
        const uint32_t first = MapStyle(1);
        if (first != 0) paragraph.style = StyleEntry(first);
    }
    // Every paragraph is written: one whose style cannot be mapped takes the
    // default paragraph style.
    if (paragraph.style == nullptr) paragraph.style = DefaultParagraphStyle();
    return paragraph.style != nullptr;
}

void CExporter::LoadRun(uint32_t index) {
    const HostBufferReader& block = *currentBlock;
    run.record = runTable[index];
    const uint32_t cf = run.record.characterFormat;
    if (cf >= 1 && cf <= block.charFormats.count) {
        run.format = block.CharFormat(cf - 1);
        run.hasFormat = true;
    } else {
        run.format = HostCharFormat{};
        run.hasFormat = false;
    }
    run.style = nullptr;
    if (run.record.style != 0) {
        ExportStyleEntry* entry = StyleEntry(run.record.style);
        if (entry != nullptr && StyleKind(entry) == 2) run.style = entry;
    }
}

}  // namespace mw
