// TextStore runs, character formats and attribute records.
#include <algorithm>

#include "host/interned_compaction.h"
#include "host/le_bytes.h"
#include "host/story_split_state.h"
#include "host/text_store.h"

namespace mw {

using namespace hostfmt;

namespace {
// Maintains the runs that lay character formats and field attributes over a story's text.
// Positions count from 1, and an empty run can still carry a field. A run's format is a 1-based
// number into charFormats, and its attrId names records in attributes1 and attributes2, so
// RemoveRunAt also releases what no other run needs. FirstRunOf answers from a cache, which is why
// edits that move runs or change ids report to RunsChangedFrom. In a story split, SplitRunsAt has
// to come before CopyAttributeRecordsToHead, which reads the runs it handed over.
constexpr size_t kNoRun = SIZE_MAX;
}  // namespace

// Stretches the last run, or adds one behind it, to cover the text up to TextLength(). With start
// 5 and 8 characters the length is 4; with 3 characters the test gives 0 where the subtraction
// would wrap. Returns 1 if a run was added.
uint32_t TextStore::AppendRun(const TextRun& run) {
    flushedLength = TextLength();
    if (!runs.empty() && runs.back().SameAttributes(run)) {
        TextRun& last = runs.back();
        last.length = TextLength() + 1 > last.start ? TextLength() - last.start + 1 : 0;
        return 0;
    }
    TextRun r = run;
    r.start = runs.empty() ? 1 : runs.back().start + runs.back().length;
    r.length = TextLength() + 1 > r.start ? TextLength() - r.start + 1 : 0;
    runs.push_back(r);
    return 1;
}

// Kind 0 goes to attributes1 and other kinds to attributes2. RemoveRunAttribute gets no kind and
// therefore tries both lists.
size_t TextStore::AddRunAttribute(uint16_t id, uint8_t kind, uint32_t value, uint32_t length,
                                  const void* data, uint32_t copyLength, uint32_t fieldType) {
    HostAttributeList& list = kind == 0 ? attributes1 : attributes2;
    const size_t at = list.Add(id, kind, value, length, data, copyLength);
    if (kind == 7 && fieldType == 34) pendingFormulaId = id;
    return at;
}

// The result speaks for attributes2 alone: 0 does not mean that attributes1 had no such record.
uint32_t TextStore::RemoveRunAttribute(uint32_t id) {
    attributes1.Remove(uint16_t(id));
    const bool removed = attributes2.Remove(uint16_t(id));
    if (pendingFormulaId == id) pendingFormulaId = 0;
    return removed ? 1 : 0;
}

void TextStore::ClearAttributeLists() {
    attributes1.Clear();
    attributes2.Clear();
}

// Compares without regard to the case of ASCII letters. A hit has a side effect: EndRunAttribute
// strips the id from its runs and removes its records. That waits until ForEach has finished,
// because it edits the list being walked.
uint32_t TextStore::FindRunByName(std::u16string_view name) {
    if (name.empty() || name[0] == 0 || attributes2.Empty()) return 0;
    auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; };
    uint32_t found = 0;
    const auto& bytes = attributes2.Bytes();
    attributes2.ForEach([&](size_t at, const HostAttributeRecord& h) {
        if (h.kind != 4) return true;
        const size_t begin = at + HostAttributeRecord::kHeadSize;
        // Two bytes a character, limited to what the buffer holds behind the record's head. The
        // name ends at a zero or at this limit.
        const size_t units = std::min<size_t>(h.length, bytes.size() - begin) / 2;
        size_t len = 0;
        while (len < units && Ld16(&bytes[begin + 2 * len])) ++len;
        if (len == 0 || len != name.size()) return true;
        for (size_t i = 0; i < len; ++i)
            if (fold(char16_t(Ld16(&bytes[begin + 2 * i]))) != fold(name[i])) return true;
        found = h.id;
        return false;
    });
    if (found) EndRunAttribute(found, 0);
    return found;
}

// Gives 0 if no run has the id, 1 if it has a run but no text, and 2 if it has text. Away from the
// end of the list, two runs side by side also count as 2, even if both are empty.
uint32_t TextStore::RunStateOf(uint32_t id) const {
    if (id == 0) return 0;
    if (!runs.empty() && runs.back().attrId == id) {
        for (size_t i = runs.size(); i-- > 0;) {
            if (runs[i].attrId != id) return 1;
            if (runs[i].length) return 2;
        }
        return 1;
    }
    const size_t i = FirstRunOf(uint16_t(id));
    if (i == kNoRun) return 0;
    if (i + 1 < runs.size() && runs[i + 1].attrId == id) return 2;
    return runs[i].length ? 2 : 1;
}

// Forgets what the cache knows from this run index on. firstRunOrder_ is in ascending order, so
// popping from the back is enough. Entries before index stay valid, so callers pass the lowest
// index they change.
void TextStore::RunsChangedFrom(size_t index) const {
    if (index >= runIndexScanned_) return;
    runIndexScanned_ = index;
    while (!firstRunOrder_.empty() && firstRunOrder_.back().first >= index) {
        firstRun_.erase(firstRunOrder_.back().second);
        firstRunOrder_.pop_back();
    }
}

// A cached hit is compared with its run, but a miss is not: an id given to a run that was already
// scanned stays unfound unless RunsChangedFrom was told.
size_t TextStore::FirstRunOf(uint16_t id) const {
    if (id == 0) return kNoRun;
    if (runIndexScanned_ > runs.size()) RunsChangedFrom(runs.size());
    auto it = firstRun_.find(id);
    if (it != firstRun_.end()) {
        if (it->second < runs.size() && runs[it->second].attrId == id) return it->second;
        RunsChangedFrom(0);  // runs were edited behind the index's back
    }
    // Every id first met from the scanned mark on is entered; ids before it
    // are all known, so the id's first run can only lie here.
    size_t found = kNoRun;
    for (size_t i = runIndexScanned_; i < runs.size(); ++i) {
        const uint16_t a = runs[i].attrId;
        if (a == 0 || !firstRun_.emplace(a, i).second) continue;
        firstRunOrder_.emplace_back(i, a);
        if (a == id) found = i;
    }
    runIndexScanned_ = runs.size();
    return found;
}

// Returns the 1-based index of the id's first run, or 0 with zeros in the outputs if there is
// none. With the id on runs[3] and runs[4], the result is 4 and lastIndex is 5. A run with another
// id ends the stretch.
uint32_t TextStore::GetRunExtent(uint32_t id, uint32_t* lastIndex, uint32_t* firstStart,
                                 uint32_t* lastEnd) const {
    uint32_t li = 0, fs = 0, le = 0, result = 0;
    const size_t i = FirstRunOf(uint16_t(id));
    if (i != kNoRun) {
        size_t j = i;
        while (j + 1 < runs.size() && runs[j + 1].attrId == id) ++j;
        result = uint32_t(i + 1);
        li = uint32_t(j + 1);
        fs = runs[i].start;
        le = runs[j].End();
    }
    if (lastIndex) *lastIndex = li;
    if (firstStart) *firstStart = fs;
    if (lastEnd) *lastEnd = le;
    return result;
}

// Joins the last two runs of one field even if their formats differ, and the last one's format
// wins. The other format is released after the erase, since RemoveAttributeSet keeps what a run
// still uses.
void TextStore::MergeLastRuns() {
    if (runs.size() < 2) return;
    TextRun& prev = runs[runs.size() - 2];
    TextRun& last = runs.back();
    if (prev.attrId == 0 || prev.attrId != last.attrId) return;
    const uint16_t prevFormat = prev.format;
    const bool differ = prev.format != last.format;
    last.start = prev.start;
    last.length += prev.length;
    RunsChangedFrom(runs.size() - 2);
    runs.erase(runs.end() - 2);
    if (differ) RemoveAttributeSet(prevFormat);
}

// On return i is the run that now holds the text, so a caller's loop can go on from there.
void TextStore::MergeAround(size_t& i) {
    if (i >= runs.size()) return;
    RunsChangedFrom(i);
    if (i > 0 && runs[i].SameAttributes(runs[i - 1])) {
        runs[i - 1].length += runs[i].length;
        runs.erase(runs.begin() + ptrdiff_t(i));
        --i;
    }
    if (i + 1 < runs.size() && runs[i + 1].SameAttributes(runs[i])) {
        runs[i].length += runs[i + 1].length;
        runs.erase(runs.begin() + ptrdiff_t(i + 1));
    }
}

// Strips the id from the runs that carry it and removes its records at the first of them. Returns
// 1 only when an empty run was erased; merged runs do not count.
uint32_t TextStore::EndRunAttribute(uint32_t id, uint8_t dropEmpty) {
    if (id == 0) return 0;
    uint32_t result = 0;
    bool first = true;
    const size_t from = FirstRunOf(uint16_t(id));
    if (from == kNoRun) return 0;
    RunsChangedFrom(from);
    for (size_t i = from; i < runs.size();) {
        if (runs[i].attrId != id) {
            ++i;
            continue;
        }
        const uint8_t formerKind = runs[i].runKind;
        runs[i].ClearFieldAttribute();
        if (first) {
            first = false;
            attributes1.Remove(uint16_t(id));
            attributes2.Remove(uint16_t(id));
            if (pendingFormulaId == id) pendingFormulaId = 0;
            const bool isLast = i + 1 == runs.size();
            const bool drop = dropEmpty || (isLast && runs[i].length == 0 && formerKind == 4);
            // The empty run goes only if no further run of this id follows. isLast is tested first
            // to keep i + 1 inside the list.
            if (drop && runs[i].length == 0 && (isLast || runs[i + 1].attrId != id)) {
                const uint16_t fmt = runs[i].format;
                runs.erase(runs.begin() + ptrdiff_t(i));
                RemoveAttributeSet(fmt);
                if (isLast) return 1;
                result = 1;
                MergeAround(i);
                return result;
            }
        }
        MergeAround(i);
        ++i;
    }
    return result;
}

namespace {
// Changes the parts of affected runs that lie in from to to, both included. With 4 to 6, a run 1
// to 10 becomes 1 to 3, 4 to 6 and 7 to 10; then the middle piece is changed and joined with any
// neighbour it now equals.
template <typename Affected, typename Change>
void RangeWalk(std::vector<TextRun>& runs, uint32_t from, uint32_t to, Affected affected,
               Change change, const TextStore& store) {
    for (size_t i = 0; i < runs.size() && runs[i].start <= to; ++i) {
        TextRun& r = runs[i];
        if (from > r.End() || !affected(r)) continue;
        store.RunsChangedFrom(i);
        if (r.start < from) {
            TextRun copy = r;
            copy.start = from;
            copy.length = r.length - (from - r.start);
            runs[i].length = from - runs[i].start;
            // The insert may move the vector's storage, so r must not be used after it; the code
            // below goes through runs[i].
            runs.insert(runs.begin() + ptrdiff_t(i + 1), copy);
            ++i;
        }
        if (runs[i].length && runs[i].End() > to) {
            TextRun copy = runs[i];
            copy.start = to + 1;
            copy.length = runs[i].End() - to;
            runs[i].length = to - runs[i].start + 1;
            runs.insert(runs.begin() + ptrdiff_t(i + 1), copy);
        }
        change(runs[i]);
        if (i > 0 && runs[i].SameAttributes(runs[i - 1])) {
            runs[i - 1].length += runs[i].length;
            runs.erase(runs.begin() + ptrdiff_t(i));
            --i;
        }
        if (i + 1 < runs.size() && runs[i + 1].SameAttributes(runs[i])) {
            runs[i].length += runs[i + 1].length;
            runs.erase(runs.begin() + ptrdiff_t(i + 1));
        }
    }
}
}  // namespace

// Only the runs change here; the records in the attribute lists stay.
void TextStore::ClearFieldAttributeInRange(uint32_t from, uint32_t to) {
    RangeWalk(
        runs, from, to, [](const TextRun& r) { return r.attrId != 0; },
        [](TextRun& r) { r.ClearFieldAttribute(); }, *this);
}

// Both values have to match. The new colour takes a run out of the test, so a second call leaves
// it alone.
void TextStore::MarkRunsInRange(uint32_t from, uint32_t to) {
    RangeWalk(
        runs, from, to,
        [](const TextRun& r) { return r.textColour == 0x40000000 && r.shading == 0x50000000; },
        [](TextRun& r) { r.textColour = 0x00FFFFFF; }, *this);
}

// Direct neighbours are enough to look at as long as the runs of one id stand side by side.
bool TextStore::NeighbourCarries(size_t i, uint16_t id) const {
    return (i > 0 && runs[i - 1].attrId == id) || (i + 1 < runs.size() && runs[i + 1].attrId == id);
}

// The neighbours are checked before the erase shifts the indexes. The format is released after it,
// or this run would still count as a user. Later starts are not moved; a caller that removes text
// has to shift them.
void TextStore::RemoveRunAt(size_t i) {
    const uint16_t id = runs[i].attrId;
    const uint16_t fmt = runs[i].format;
    const bool dropRecords = id && !NeighbourCarries(i, id);
    RunsChangedFrom(i);
    runs.erase(runs.begin() + ptrdiff_t(i));
    if (dropRecords) RemoveRunAttribute(id);
    RemoveAttributeSet(fmt);
}

// Leaves at least one run. An empty field run swallows an empty run behind it that has the same id
// or none: an empty run with id 5, an empty one without id and then text become the empty run with
// id 5 and the text.
void TextStore::DropEmptyRuns() {
    for (size_t i = 0; i < runs.size();) {
        if (runs[i].length) {
            ++i;
            continue;
        }
        if (runs.size() == 1) return;
        const bool isLast = i + 1 == runs.size();
        if (isLast) {
            if (runs[i].attrId) return;
            RemoveRunAt(i);
            return;
        }
        if (runs[i].attrId) {
            // An empty run of another field that follows is that field's
            // only trace (two empty form fields side by side): it stays.
            const TextRun& next = runs[i + 1];
            if (next.length || (next.attrId != 0 && next.attrId != runs[i].attrId)) {
                ++i;
                continue;
            }
            RemoveRunAt(i + 1);
            continue;
        }
        RemoveRunAt(i);
    }
}

// Deletes the characters from to to, both included. If keepId is given and a run starts at from,
// the run with that id is emptied and kept as a marker. It has to be that run or the one behind it
// if that run is empty; otherwise the call throws.
void TextStore::DeleteRunRange(uint32_t from, uint32_t to, uint32_t keepId) {
    const uint32_t count = to - from + 1;
    bool keptMarker = false;
    // Runs are in text order and do not overlap: those before the last one
    // starting before `from` that reaches it are untouched, so the walk
    // starts there (a deletion near the end costs what follows it).
    size_t i = size_t(std::partition_point(runs.begin(), runs.end(),
                                           [from](const TextRun& r) { return r.start < from; }) -
                      runs.begin());
    while (i > 0 && (runs[i - 1].length == 0 || runs[i - 1].End() >= from)) --i;
    auto shiftFrom = [&](size_t k) {
        for (; k < runs.size(); ++k) runs[k].start -= count;
    };
    for (; i < runs.size(); ++i) {
        TextRun& r = runs[i];
        if (r.start >= from) break;
        if (r.End() < from || r.length == 0) continue;
        // The deletion ends within this run. Taking 4 to 6 out of 1 to 10 leaves a length of 7,
        // and later runs move up by 3.
        if (r.End() >= to) {
            r.length -= count;
            shiftFrom(i + 1);
            flushedLength = flushedLength >= count ? flushedLength - count : 0;
            return;
        }
        r.length = from - r.start;
    }
    if (i < runs.size() && keepId && runs[i].start == from) {
        size_t k = i;
        if (runs[k].attrId != keepId) {
            if (runs[k].length == 0 && k + 1 < runs.size() && runs[k + 1].attrId == keepId)
                ++k;
            else
                ThrowError(kErrGeneral);
        }
        runs[k].length = 0;
        keptMarker = true;
        i = k + 1;
    }
    // Runs wholly inside [from, to] go.
    while (i < runs.size() && runs[i].start <= to && runs[i].End() <= to) RemoveRunAt(i);
    if (i < runs.size()) {
        TextRun& r = runs[i];
        if (r.start > to) {
            r.start -= count;
        } else {
            // The run loses its front. Deleting 4 to 12 takes 3 characters off a run 10 to 15,
            // which then starts at 4 with length 3.
            r.length -= (to - r.start + 1);
            r.start = from;
        }
        shiftFrom(i + 1);
        // The runs on both sides of the deleted text now touch and may be equal.
        if (i > 0 && runs[i].SameAttributes(runs[i - 1])) {
            runs[i - 1].length += runs[i].length;
            RunsChangedFrom(i);
            runs.erase(runs.begin() + ptrdiff_t(i));
        }
    }
    if (keptMarker) {
        flushedLength = runs.empty() ? 0 : runs.back().End();
    } else {
        flushedLength = flushedLength >= count ? flushedLength - count : 0;
    }
}

// Does nothing while a run still uses format n. Otherwise higher numbers move down by one: without
// 2, formats 3 and 4 become 2 and 3. A format number held outside the runs may be stale after this
// call.
void TextStore::RemoveAttributeSet(uint32_t n) {
    if (n == 0 || n > charFormats.size()) return;
    for (const auto& r : runs)
        if (r.format == n) return;
    charFormats.EraseAt(n - 1);
    for (auto& r : runs)
        if (r.format > n) --r.format;
}

void TextStore::CompactCharFormats(bool renumber) {
    if (charFormats.empty()) return;
    CompactByUse(charFormats, runs, &TextRun::format, ResetIdMap(uint32_t(charFormats.size())),
                 renumber);
    ReleaseIdMap();
}

// Numbers the ids from 1 in run order, with neighbours of the same id sharing a number: 7, 7, 0, 9
// becomes 1, 1, 0, 2. Returns the next free number, here 3.
uint32_t TextStore::RenumberRunAttributes(bool order) {
    uint32_t counter = 1;
    bool mark1 = false, mark2 = false;
    // Offsets where the next record stands if the lists follow the order of the runs. A match
    // there saves the search; a record found elsewhere marks its list for ordering.
    size_t scan1 = 0, scan2 = 0;
    auto renumber = [](HostAttributeList& list, size_t& scan, bool& marked, uint16_t oldId,
                       uint16_t newId) {
        size_t at = SIZE_MAX;
        if (scan + HostAttributeRecord::kHeadSize <= list.Bytes().size() &&
            Ld16(list.Bytes().data() + scan) == oldId) {
            at = scan;
        } else {
            at = list.Find(oldId);
            if (at == SIZE_MAX) return;
            marked = true;
        }
        scan = list.RenameRun(at, oldId, newId);
    };
    for (size_t i = 0; i < runs.size();) {
        const uint16_t oldId = runs[i].attrId;
        if (oldId == 0) {
            ++i;
            continue;
        }
        const bool inList1 = (runs[i].fieldFlags & 0x80) != 0;
        const bool inList2 = IsFieldRunKind(runs[i].runKind);
        const uint16_t newId = CheckedU16(counter);
        size_t j = i;
        if (oldId != newId) RunsChangedFrom(i);
        while (j < runs.size() && runs[j].attrId == oldId) runs[j++].attrId = newId;
        if (inList1) renumber(attributes1, scan1, mark1, oldId, newId);
        if (inList2) renumber(attributes2, scan2, mark2, oldId, newId);
        ++counter;
        i = j;
    }
    // Ordering reads the runs, so it has to wait until they carry their new ids.
    if (order || mark1) attributes1.OrderByRuns(runs);
    if (order || mark2) attributes2.OrderByRuns(runs);
    return counter;
}

void TextStore::CutRunsAt(uint32_t pos) {
    bool removedBehind = false;
    if (pos == 0) {
        RunsChangedFrom(0);
        if (!runs.empty()) {
            // One empty run stays behind and keeps its format.
            runs.resize(1);
            runs[0].length = 0;
            runs[0].ClearFieldAttribute();
        }
        ClearAttributeLists();
    } else {
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].End() <= pos) continue;
            RunsChangedFrom(i);
            if (runs[i].start > pos) {
                runs.resize(i);
            } else {
                // A run 5 to 12 cut at 8 keeps 4 characters.
                runs[i].length = pos - runs[i].start + 1;
                runs.resize(i + 1);
            }
            removedBehind = true;
            break;
        }
    }
    CompactCharFormats(false);
    // After a cut both lists are ordered, even if the records stood where the scan expected them.
    RenumberRunAttributes(removedBehind);
}

uint32_t TextStore::SplitRunsAt(TextStore& head, StorySplitState& split, uint32_t pos,
                                bool endChar) {
    head.runs.clear();
    head.RunsChangedFrom(0);
    const uint32_t base = split.base;
    // Tail runs start behind the characters handed to heads.
    auto relStart = [&](const TextRun& r) { return r.start - base; };
    auto relEnd = [&](const TextRun& r) { return r.End() - base; };
    size_t n = split.runs;
    // An empty run at pos + 1 has its end at pos and would pass the first test; the second keeps
    // it for the tail.
    while (n < runs.size() && relEnd(runs[n]) <= pos &&
           !(runs[n].length == 0 && relStart(runs[n]) > pos))
        ++n;
    std::vector<TextRun> headRuns(runs.begin() + ptrdiff_t(split.runs),
                                  runs.begin() + ptrdiff_t(n));
    for (auto& r : headRuns) r.start -= base;
    // A run across the cut goes to both sides. With base 0 and pos 8, a run 5 to 12 gives head 5
    // to 8 and leaves 9 to 12. The tail's part keeps its index and id, so the cache of first runs
    // still holds.
    if (n < runs.size() && relStart(runs[n]) <= pos && runs[n].length && relEnd(runs[n]) > pos) {
        TextRun copy = runs[n];
        copy.start -= base;
        copy.length = pos - copy.start + 1;
        headRuns.push_back(copy);
        runs[n].length -= copy.length;
        runs[n].start = base + pos + 1;
    }
    split.runs = n;
    if (endChar) {
        // One more character at the head's end. An empty run with a nonzero kind is not stretched
        // over it; a new run without field attribute takes it instead.
        if (!headRuns.empty() && (headRuns.back().length || headRuns.back().runKind == 0)) {
            ++headRuns.back().length;
        } else {
            TextRun r = headRuns.empty() ? TextRun{} : headRuns.back();
            r.ClearFieldAttribute();
            r.start = headRuns.empty() ? 1 : headRuns.back().start + headRuns.back().length;
            r.length = 1;
            headRuns.push_back(r);
        }
    }
    // The head's formats: copied in the order of first use. The head is
    // written out, not added to, so its list is not indexed as it grows.
    // The story's format to the head's goes through a table sized by the
    // head's runs, not by the story's formats: a story of a million formats
    // is cut into hundreds of heads.
    size_t capacity = 16;
    while (capacity < 2 * headRuns.size()) capacity *= 2;
    std::vector<std::pair<uint32_t, uint32_t>> map(capacity);  // (story's, head's); 0 free
    head.charFormats.Clear();
    for (auto& r : headRuns) {
        // Format 0 must not reach the table, where 0 marks a free slot.
        if (r.format == 0 || r.format > charFormats.size()) {
            r.format = 0;
            continue;
        }
        size_t slot = (r.format * 0x9E3779B1u) & (capacity - 1);
        while (map[slot].first != 0 && map[slot].first != r.format)
            slot = (slot + 1) & (capacity - 1);
        if (map[slot].first == 0) {
            head.charFormats.AppendUnindexed(charFormats[r.format - 1]);
            // The list's size after the append is the new format's 1-based number, so formats 7,
            // 3, 7 become 1, 2, 1.
            map[slot] = {r.format, uint32_t(head.charFormats.size())};
        }
        r.format = uint16_t(map[slot].second);
    }
    head.runs = std::move(headRuns);
    return split.runs == runs.size() ? 1 : 0;
}

// Relies on the lists being in run order: copying stops at the first record whose id is not in
// head.runs.
void TextStore::CopyAttributeRecordsToHead(TextStore& head, StorySplitState& split) {
    if (attributes1.Empty() && attributes2.Empty()) return;
    std::vector<bool> headIds(65536, false);
    for (const auto& r : head.runs) headIds[r.attrId] = true;
    const uint16_t tailFirst = split.runs < runs.size() ? runs[split.runs].attrId : 0;
    auto copyList = [&](HostAttributeList& tail, HostAttributeList& dst, int which) {
        std::vector<uint8_t> bytes;
        uint32_t count = 0, dropCount = 0;
        bool dropping = true;
        const std::vector<uint8_t>& src = tail.Bytes();
        size_t at = split.attributeOffset[which];
        size_t dropAt = at;
        for (uint32_t i = split.attributeIndex[which];
             i < tail.Count() && at + HostAttributeRecord::kHeadSize <= src.size(); ++i) {
            HostAttributeRecord h;
            HostAttributeRecord::DecodeFrom(src.data() + at, src.data() + src.size(), &h);
            if (!headIds[h.id]) break;
            const size_t n = HostAttributeRecord::kHeadSize + h.length;
            bytes.insert(bytes.end(), src.begin() + ptrdiff_t(at), src.begin() + ptrdiff_t(at + n));
            ++count;
            // A field across the cut needs its record on both sides. With records 1, 2, 3 and a
            // tail that begins in field 3, head gets all three, but only 1 and 2 count as dropped,
            // and the next head starts reading at 3.
            if (dropping && h.id != tailFirst) {
                ++dropCount;
                dropAt = at + tail.RecordSize(at);
            } else {
                dropping = false;
            }
            at += n;
        }
        // A fresh head list already stands for no records.
        if (count || !dst.Empty()) dst.Assign(std::move(bytes), count);
        split.attributeDrops[which] += dropCount;
        split.attributeIndex[which] += dropCount;
        split.attributeOffset[which] = dropAt;
    };
    copyList(attributes1, head.attributes1, 0);
    copyList(attributes2, head.attributes2, 1);
}

}  // namespace mw
