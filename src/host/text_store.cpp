#include "host/interned_compaction.h"
#include "host/text_store.h"

#include <algorithm>

#include "host/le_bytes.h"
#include "host/pool_access.h"

namespace mw {

using namespace hostfmt;

uint8_t* HostStoryOwner::FillObjectPositions(uint8_t* out, const StoryObjectList& objects) {
    for (const auto& o : objects) {
        HostObjectPosition pos;
        if (o) {
            pos.nameId = o->nameId;
            pos.secondNameId = uint16_t(o->secondNameId);
        }
        std::memset(out, 0, HostObjectPosition::kSize);
        pos.EncodeTo(out);
        out += HostObjectPosition::kSize;
    }
    return out;
}

bool HostStoryOwner::EndFieldAttribute(TextStore& store, uint32_t id) {
    return store.EndRunAttribute(id, 0) != 0;
}

TextStore::TextStore(HostStoryOwner& owner) : owner_(&owner) {}

TextStore::~TextStore() = default;

void TextStore::Init() {
    paragraphs.reserve(1000);
    paraFormats.Reserve(20);
    runs.reserve(500);
    charFormats.Reserve(20);
    objects.reserve(10);
    shapes.reserve(10);
}

void TextStore::AppendText(std::u16string_view s) {
    for (char16_t c : s)
        if (IsSpecialChar(c)) ++specialCount;
    text.append(s);
}

void TextStore::AddParagraph(ParagraphRecord rec, const HostParaFormat& format) {
    rec.start = lastParagraphEnd + 1;
    rec.end = TextLength();
    lastParagraphEnd = rec.end;
    rec.format = CheckedU16(InternParaFormat(paraFormats, format, false));
    paragraphs.push_back(rec);
}

bool TextStore::AppendTerminator() {
    text.push_back(u'\0');
    if (paragraphs.empty()) return false;
    ParagraphRecord rec = paragraphs.back();
    HostParaFormat f = paraFormats[rec.format - 1];
    St16(&f.bytes[HostParaFormat::kBorderFlags], 0x0220);
    St16(&f.bytes[HostParaFormat::kBorderWidth], 15);
    St16(&f.bytes[HostParaFormat::kBorderDistance], 0);
    f.ResetListBlock();
    AddParagraph(rec, f);
    return true;
}

std::vector<uint32_t>& TextStore::ResetIdMap(uint32_t n) {
    ++idMapUses;
    std::fill(idMap.begin(), idMap.end(), 0);
    if (idMap.size() < size_t(n) + 1) idMap.resize(size_t(n) + 1, 0);
    return idMap;
}

void TextStore::ReleaseIdMap() {
    if (idMapUses) --idMapUses;
}

void TextStore::RemoveParaFormatIfUnused(uint32_t n) {
    if (n == 0 || n > paraFormats.size()) return;
    for (const auto& p : paragraphs)
        if (p.format == n) return;
    paraFormats.EraseAt(n - 1);
    for (auto& p : paragraphs)
        if (p.format > n) --p.format;
}

void TextStore::CompactParaFormats(bool renumber) {
    if (paraFormats.empty()) return;
    CompactByUse(paraFormats, paragraphs, &ParagraphRecord::format,
                 ResetIdMap(uint32_t(paraFormats.size())), renumber);
    ReleaseIdMap();
}

void TextStore::DeleteRange(uint32_t from, uint32_t to, uint8_t flags, uint32_t keepId) {
    if (from == 0 || from > to || to > TextLength()) ThrowError(kErrGeneral);
    const uint32_t count = to - from + 1;
    for (uint32_t i = from - 1; i < to; ++i)
        if (IsSpecialChar(text[i]) && specialCount) --specialCount;
    text.erase(from - 1, count);

    // Paragraphs.
    {
        // The paragraphs that end before the deletion stay in place (they
        // are in position order); those behind are rewritten in place, so
        // that a deletion costs what follows it and copies no list.
        const size_t touched = size_t(
            std::partition_point(paragraphs.begin(), paragraphs.end(),
                                 [from](const ParagraphRecord& p) { return p.end < from; }) -
            paragraphs.begin());
        std::vector<uint16_t> removedFormats;
        uint32_t remembered = 0;
        bool carry = false;
        size_t kept = touched;
        for (size_t i = touched; i < paragraphs.size(); ++i) {
            ParagraphRecord p = paragraphs[i];
            if (p.end < from) {
                paragraphs[kept++] = p;
                continue;
            }
            if (p.start >= from && p.end <= to) {
                removedFormats.push_back(p.format);
                continue;
            }
            if (p.start < from && p.end <= to) {
                remembered = from - p.start;
                carry = true;
                removedFormats.push_back(p.format);
                continue;
            }
            if (p.start < from) {  // ends behind to
                p.end -= count;
            } else if (p.start <= to) {  // begins inside, ends behind
                p.start = from;
                p.end -= count;
            } else {
                p.start -= count;
                p.end -= count;
            }
            if (carry) {
                p.start = from - remembered;
                carry = false;
            }
            paragraphs[kept++] = p;
        }
        paragraphs.resize(kept);
        std::sort(removedFormats.begin(), removedFormats.end(), std::greater<>());
        removedFormats.erase(std::unique(removedFormats.begin(), removedFormats.end()),
                             removedFormats.end());
        for (uint16_t f : removedFormats) RemoveParaFormatIfUnused(f);
        lastParagraphEnd = paragraphs.empty() ? 0 : paragraphs.back().end;
    }

    DeleteRunRange(from, to, keepId);

    // Section ranges.
    if (!sectionRanges.empty()) {
        SectionRangeRecord& last = sectionRanges.back();
        bool walk = true;
        if (last.end != 0) {
            if (from > last.end) {
                walk = false;
            } else if (from >= last.start) {
                if (to > last.end) ThrowError(kErrGeneral);
                last.end -= count;
                currentSectionEnd = last.end;
                walk = false;
            }
        } else if (from >= last.start) {
            walk = false;
        }
        if (walk) {
            bool found = false;
            for (size_t i = sectionRanges.size(); i-- > 0;) {
                SectionRangeRecord& s = sectionRanges[i];
                if (s.start > to) {
                    s.start -= count;
                    if (s.end) s.end -= count;
                    continue;
                }
                if (s.start > from) ThrowError(kErrGeneral);
                if (s.end) {
                    if (to > s.end) ThrowError(kErrGeneral);
                    s.end -= count;
                }
                found = true;
                break;
            }
            if (!found) ThrowError(kErrGeneral);
        }
    }

    // Objects and shapes: only those anchored from the deletion on.
    TouchReaching(
        objects, objectReach_, erasedByDelete_, from,
        [](const std::shared_ptr<StoryObject>& o) { return ReachBehind(o->anchorPosition); },
        [&](const std::shared_ptr<StoryObject>& o) {
            if (o->anchorPosition >= from && o->anchorPosition <= to) return true;
            if (o->anchorPosition > to) o->anchorPosition -= count;
            return false;
        });
    TouchReaching(
        shapes, shapeReach_, erasedByDelete_, from,
        [](const std::shared_ptr<CFIShape>& s) { return ReachBehind(s->anchorPosition); },
        [&](const std::shared_ptr<CFIShape>& s) {
            const uint32_t a = s->anchorPosition;
            if (a >= from && a <= to)
                return !(a == from && (flags & 1) && (s->flags & CFIShape::kFloating));
            if (a > to) s->ShiftAnchor(-int64_t(count));
            return false;
        });

    DeleteMarkRange(from, to);
    owner_->ShiftPositionsAfterDelete(from, to);
    owner_->RemoveObjectRecordsInRange(from, to);
    AdjustPermissionsOnDelete(from, to);
    DeleteRevisionRange(from, to);
    AdjustCommentsOnDelete(from, to);
    tables.AdjustCellRanges(from, to, keepId);
}

void TextStore::ForgetReaches() {
    objectReach_.Clear();
    shapeReach_.Clear();
    revisionReach_.Clear();
    commentReach_.Clear();
    permissionReach_.Clear();
}

void TextStore::FinishImport() {
    ForgetReaches();
    FlushPendingMarkNames();
    NormalizeMarks();
    FinishPermissions();
    FinishRevisions();
    FinishComments();
    basePosition = 0;
}

}  // namespace mw
