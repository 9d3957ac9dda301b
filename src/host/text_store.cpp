/*
 * Grows and cuts the text of one story while keeping the lists tied to its positions in step. Each
 * paragraph refers to a shared format by its 1-based number, and the users of each format are
 * counted as paragraphs are added and deleted. A format whose last paragraph is deleted is first
 * only marked, then removed with others in one pass that renumbers the paragraphs. A deletion
 * shortens the text first, then the paragraphs and runs, and then every other list by the same
 * count. The counts are trusted only while their totals match the lists, and are otherwise made
 * again.
 */
#include "host/text_store.h"
#include "host/interned_compaction.h"

#include <algorithm>

#include "host/le_bytes.h"
#include "host/pool_access.h"

namespace mw {

using namespace hostfmt;

uint8_t* HostStoryOwner::FillObjectPositions(uint8_t* out, const StoryObjectList& objects) {
    for (const auto& o : objects) {
        HostObjectPosition pos;
        // An empty entry still gets a record with default values, so that record i always belongs
        // to object i.
        if (o) {
            pos.nameId = o->nameId;
            pos.secondNameId = uint16_t(o->secondNameId);
        }
        // Clearing first makes every byte that EncodeTo does not write a 0.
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

// Sets aside room only; the lists may grow past these sizes.
void TextStore::Init() {
    paragraphs.reserve(1000);
    paraFormats.Reserve(20);
    runs.reserve(500);
    charFormats.Reserve(20);
    objects.reserve(10);
    shapes.reserve(10);
}

void TextStore::ReserveForMarkup(uint64_t markupBytes, uint64_t paragraphs) {
    // Every character of the text takes at least a byte of markup; a story
    // keeps 32-bit positions.
    text.reserve(size_t(std::min<uint64_t>(markupBytes + 1, UINT32_MAX)));
    // Each counted w:p took at least four bytes of that markup.
    const uint64_t counted = std::min(paragraphs, markupBytes / 4);
    // With 3200 counted paragraphs and enough markup this gives 3200 + 100 + 4 = 3304. With only
    // 1000 bytes of markup the count is cut to 250 and the room is 261.
    const uint64_t room = counted + counted / 32 + 4;
    if (counted != 0 && room > this->paragraphs.capacity()) this->paragraphs.reserve(size_t(room));
}

void TextStore::AppendTextSpan(std::u16string_view s) {
    // specialCount has to match the text, so each path that adds or erases characters adjusts it.
    specialCount += CountSpecialChars(s);
    text.append(s);
}

// Start and end passed in `rec` are overwritten: the paragraph takes all text since the previous
// one, so that text must be appended before the call. With lastParagraphEnd 12 and 20 characters
// it covers 13 to 20.
void TextStore::AddParagraph(ParagraphRecord rec, const HostParaFormat& format) {
    rec.start = lastParagraphEnd + 1;
    rec.end = TextLength();
    lastParagraphEnd = rec.end;
    // Asked before interning, because interning may append a format and the sizes would then no
    // longer match.
    const bool counted = ParaFormatUsesHold();
    uint32_t n = InternParaFormat(paraFormats, format, false);
    if (counted) {
        if (n <= paraFormatUses_.size() && n <= 0xFFFF &&
            paraFormatUses_[n - 1] != kUnusedParaFormat) {
            // Both counters rise together with the paragraph appended below, which keeps
            // ParaFormatUsesHold true.
            ++paraFormatUses_[n - 1];
            ++paraFormatUsers_;
        } else {
            n = UseParaFormat(n, format);
        }
    }
    rec.format = CheckedU16(n);
    paragraphs.push_back(rec);
}

// Handles the numbers that AddParagraph cannot simply count: a format just appended, one marked
// unused, or one beyond 16 bits. The number returned may differ from n.
uint32_t TextStore::UseParaFormat(uint32_t n, const HostParaFormat& format) {
    if (n > paraFormatUses_.size()) {
        paraFormatUses_.push_back(0);  // interning appended it
    } else if (paraFormatUses_[n - 1] == kUnusedParaFormat) {
        // Interning finds the earliest equal format, the unused one; its
        // paragraphs go to a copy behind the others, made once and again
        // only when that copy falls unused too.
        uint32_t& copy = paraFormatCopies_[n];
        // If format 3 is marked unused in a list of 8, the copy becomes number 9 and is remembered
        // under 3, so the next request for 3 gets 9 again.
        if (copy == 0 || paraFormatUses_[copy - 1] == kUnusedParaFormat) {
            paraFormats.Append(format);
            paraFormatUses_.push_back(0);
            copy = uint32_t(paraFormats.size());
        }
        n = copy;
    }
    if (n > 0xFFFF && unusedParaFormats_) {
        // Over the host's limit only while unused formats wait.
        DropUnusedParaFormats();
        // The drop renumbers the formats, so the old n is void and has to be looked up again.
        n = InternParaFormat(paraFormats, format, false);
    }
    // Counted only after a possible drop, since DropUnusedParaFormats needs the total of users to
    // equal the paragraphs already in the list.
    ++paraFormatUses_[n - 1];
    ++paraFormatUsers_;
    return n;
}

// Rebuilds the counts from the paragraphs, skipping numbers outside the list. A format without
// users gets 0 rather than kUnusedParaFormat, so DropUnusedParaFormats leaves it in place.
void TextStore::CountParaFormatUses() {
    paraFormatUses_.assign(paraFormats.size(), 0);
    for (const auto& p : paragraphs)
        if (p.format >= 1 && p.format <= paraFormatUses_.size()) ++paraFormatUses_[p.format - 1];
    paraFormatUsers_ = paragraphs.size();
    unusedParaFormats_ = 0;
    paraFormatCopies_.clear();
}

void TextStore::ForgetParaFormatUses() {
    paraFormatUses_.clear();
    // No list can have this size, so ParaFormatUsesHold fails even when both lists are empty.
    paraFormatUsers_ = SIZE_MAX;
    unusedParaFormats_ = 0;
    paraFormatCopies_.clear();
}

bool TextStore::AppendTerminator() {
    // Pushed before the paragraph is added, so that the closing paragraph covers this character.
    text.push_back(u'\0');
    if (paragraphs.empty()) return false;
    ParagraphRecord rec = paragraphs.back();
    // Works on a copy, because the format in the list is shared with other paragraphs.
    HostParaFormat f = paraFormats[rec.format - 1];
    St16(&f.bytes[HostParaFormat::kBorderFlags], 0x0220);
    St16(&f.bytes[HostParaFormat::kBorderWidth], 15);
    St16(&f.bytes[HostParaFormat::kBorderDistance], 0);
    f.ResetListBlock();
    AddParagraph(rec, f);
    return true;
}

// Returns the one shared map, zeroed, with at least n + 1 entries so that 1-based numbers index it
// directly. The next call wipes it, so a user must be finished with it by then.
std::vector<uint32_t>& TextStore::ResetIdMap(uint32_t n) {
    ++idMapUses;
    std::fill(idMap.begin(), idMap.end(), 0);
    if (idMap.size() < size_t(n) + 1) idMap.resize(size_t(n) + 1, 0);
    return idMap;
}

void TextStore::ReleaseIdMap() {
    if (idMapUses) --idMapUses;
}

void TextStore::DropUnusedParaFormats() {
    if (unusedParaFormats_ == 0) return;
    if (!ParaFormatUsesHold()) {  // the lists changed behind the counts
        CountParaFormatUses();
        return;
    }
    const uint32_t size = uint32_t(paraFormats.size());
    auto& map = ResetIdMap(size);
    std::vector<bool> keep(size, false);
    uint32_t next = 0;
    for (uint32_t i = 0; i < size; ++i) {
        // Counts are packed in place, which works because `next` never passes i. Counts of 2,
        // unused and 5 become 2 and 5, and the map sends format 1 to 1 and 3 to 2.
        if (paraFormatUses_[i] == kUnusedParaFormat) continue;
        keep[i] = true;
        paraFormatUses_[next] = paraFormatUses_[i];
        map[i + 1] = ++next;
    }
    const uint32_t dropped = size - next;
    paraFormatUses_.resize(next);
    paraFormats.Retain(keep);
    // A number above the list moves down as each removal below it would
    // have moved it.
    for (auto& p : paragraphs)
        if (p.format != 0)
            p.format = uint16_t(p.format <= size ? map[p.format] : p.format - dropped);
    ReleaseIdMap();
    unusedParaFormats_ = 0;
    // The copies are keyed by the old numbers, which mean nothing after the renumbering.
    paraFormatCopies_.clear();
}

void TextStore::CompactParaFormats(bool renumber) {
    ForgetParaFormatUses();  // the compaction drops the unused formats too
    if (paraFormats.empty()) return;
    CompactByUse(paraFormats, paragraphs, &ParagraphRecord::format,
                 ResetIdMap(uint32_t(paraFormats.size())), renumber);
    ReleaseIdMap();
}

// Deletes the characters from..to, both included and 1-based. An empty or reversed range, or one
// past the text, throws before anything changes.
void TextStore::DeleteRange(uint32_t from, uint32_t to, uint8_t flags, uint32_t keepId) {
    if (from == 0 || from > to || to > TextLength()) ThrowError(kErrGeneral);
    const uint32_t count = to - from + 1;
    // Counted while the characters are still there; the minimum keeps the count from wrapping
    // below zero.
    specialCount -= std::min(specialCount,
                             CountSpecialChars(std::u16string_view(text).substr(from - 1, count)));
    text.erase(from - 1, count);

    // Paragraphs.
    {
        // The paragraphs that end before the deletion stay in place (they
        // are in position order); those behind are rewritten in place, so
        // that a deletion costs what follows it and copies no list.
        const size_t touched =
            size_t(std::partition_point(paragraphs.begin(), paragraphs.end(),
                                        [from](const ParagraphRecord& p) { return p.end < from; }) -
                   paragraphs.begin());
        // Must be read before the list shrinks, after which the totals no longer match.
        const bool counted = ParaFormatUsesHold();
        std::vector<uint16_t>& removedFormats = removedParaFormats_;
        removedFormats.clear();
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
            // The paragraph loses its end, so its remaining characters join the next one that
            // survives, under that one's format. Deleting 4 to 7 from paragraphs 1 to 5, 6 to 10
            // and 11 to 15 remembers 3 characters; the second becomes 4 to 6, is then pulled back
            // to 1 to 6, and the third becomes 7 to 11.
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
        // A format that lost its last paragraph is dropped, the first time
        // unused ones make up a sixteenth of the paragraphs: each drop
        // renumbers every paragraph once for many formats.
        if (!removedFormats.empty()) {
            if (counted) {
                for (uint16_t f : removedFormats)
                    if (f >= 1 && f <= paraFormatUses_.size() && paraFormatUses_[f - 1] != 0 &&
                        paraFormatUses_[f - 1] != kUnusedParaFormat)
                        --paraFormatUses_[f - 1];
                // Brings the total in line with the shortened list, so the counts hold again.
                paraFormatUsers_ = paragraphs.size();
            } else {
                CountParaFormatUses();
            }
            // A format may occur several times among the removed ones; the first hit marks it, and
            // later hits no longer see 0, so it is counted once.
            for (uint16_t f : removedFormats)
                if (f >= 1 && f <= paraFormatUses_.size() && paraFormatUses_[f - 1] == 0) {
                    paraFormatUses_[f - 1] = kUnusedParaFormat;
                    ++unusedParaFormats_;
                }
            // With 160 paragraphs left, the eleventh unused format sets off the drop; with fewer
            // than 16, the first does.
            if (unusedParaFormats_ > paragraphs.size() / 16) DropUnusedParaFormats();
        }
        // The next AddParagraph starts from this value.
        lastParagraphEnd = paragraphs.empty() ? 0 : paragraphs.back().end;
    }

    DeleteRunRange(from, to, keepId);

    // Section ranges.
    if (!sectionRanges.empty()) {
        SectionRangeRecord& last = sectionRanges.back();
        bool walk = true;
        if (last.end != 0) {
            // The last range is tried first. A deletion behind its end changes nothing, and one
            // inside it shortens only this range, so no walk is needed.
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
            // Goes backwards, moving ranges behind the deletion until it meets the one that holds
            // it. Deleting 5 to 8 from sections 1 to 10, 11 to 20 and an open one from 21 gives 1
            // to 6, 7 to 16 and 17.
            for (size_t i = sectionRanges.size(); i-- > 0;) {
                SectionRangeRecord& s = sectionRanges[i];
                if (s.start > to) {
                    s.start -= count;
                    if (s.end) s.end -= count;
                    continue;
                }
                // A deletion has to lie within one section, so one that crosses a border throws.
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
            // A floating shape anchored exactly at `from` survives when bit 0 of `flags` is set,
            // and its anchor stays there. Other shapes anchored in the deleted text go.
            const uint32_t a = s->anchorPosition;
            if (a >= from && a <= to)
                return !(a == from && (flags & 1) && (s->flags & CFIShape::kFloating));
            if (a > to) s->ShiftAnchor(-int64_t(count));
            return false;
        });

    // These calls get the positions from before the deletion, although the text is already
    // shorter.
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
    // Cleared first, because the steps below may reorder or drop records that the reaches describe
    // by list order.
    ForgetReaches();
    FlushPendingMarkNames();
    NormalizeMarks();
    FinishPermissions();
    FinishRevisions();
    FinishComments();
    basePosition = 0;
}

}  // namespace mw
