/*
 * Turns numbering definitions and their instances into list labels, paragraph by paragraph. While
 * the part is read, BeginAbstract, BeginNum and AddOverride create records and EndLevel splits a
 * level's text into the pieces around its own number. EndPart then sorts the definitions, settles
 * borrowed levels and separators and sets up the counters, and must run before Label, which
 * otherwise returns an empty result. Label depends on the order of its calls: it advances counters
 * shared by the instances of one definition and compares each label with those shown before.
 * Stored links between records are one-based indexes, so 0 means none.
 */
#include "import/parts/numbering_import.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <optional>

namespace mw {

using namespace hostlist;

namespace {

// The digits count levels from 1, so "%1" stands for level 0. "%0" is not a placeholder and stays
// ordinary text.
bool IsPlaceholderDigit(char16_t c) { return c >= u'1' && c <= u'9'; }

// The separator of a tiered level: `before` is the text in front of the
// level's own placeholder and `outer` the outer level's text from its own
// placeholder on. Everything up to the last character of `before` that
// `outer` also holds goes, then everything up to each further placeholder.
// No shared character: nullopt (the level keeps what it has).
std::optional<std::u16string> TieredSeparator(std::u16string_view outer,
                                              std::u16string_view before) {
    // One bit for each possible char16_t value, so set and test can't go out of range whatever the
    // text holds.
    std::bitset<0x10000> inOuter;  // linear in both texts, however long
    for (const char16_t c : outer) inOuter.set(c);
    size_t cut = before.size();
    while (cut > 0 && !inOuter.test(before[cut - 1])) --cut;
    // For example, outer "%1)" and before "%1." share the "1" but not the full stop, so "." is
    // left. With outer "%1." the full stop is shared too and the separator is empty, which is a
    // result and not the same as nullopt.
    if (cut == 0) return std::nullopt;
    std::u16string_view rest = before.substr(cut);
    for (size_t i = 0; i + 1 < rest.size();) {
        if (rest[i] == u'%' && IsPlaceholderDigit(rest[i + 1])) {
            rest = rest.substr(i + 2);
            i = 0;
        } else {
            ++i;
        }
    }
    return std::u16string(rest);
}

// An id too large for the label's 16-bit field becomes 0, no text, rather than being cut to an id
// that names some other string.
uint16_t PoolId16(uint32_t id) { return id <= 0xFFFF ? uint16_t(id) : uint16_t(0); }

// Formats without a kind of their own count as decimal. Label subtracts kKindDecimal from the
// result to index continuation_, so a new kind also needs a row there.
uint16_t KindOfFormat(uint32_t numFmt) {
    switch (numFmt) {
        case kNumFmtLowerLetter: return kKindLowerLetter;
        case kNumFmtUpperLetter: return kKindUpperLetter;
        case kNumFmtUpperRoman: return kKindUpperRoman;
        case kNumFmtLowerRoman: return kKindLowerRoman;
        default: return kKindDecimal;
    }
}

}  // namespace

// The circled numbers lie in three separate Unicode runs: 20 gives 0x2473, 21 jumps to 0x3251 and
// 36 to 0x32B1. A result of 0 means that no single character shows the number, and Label then
// builds an ordinary label.
char16_t EnclosedNumberGlyph(uint32_t numFmt, int64_t n) {
    switch (numFmt) {
        case kNumFmtDecimalEnclosedCircle:
        case kNumFmtDecimalEnclosedCircleChinese:
            if (n >= 1 && n <= 20) return char16_t(0x2460 + n - 1);
            if (n >= 21 && n <= 35) return char16_t(0x3251 + n - 21);
            if (n >= 36 && n <= 50) return char16_t(0x32B1 + n - 36);
            return 0;
        case kNumFmtIdeographEnclosedCircle:
            return n >= 1 && n <= 10 ? char16_t(0x3280 + n - 1) : char16_t(0);
        default:
            return 0;
    }
}

LevelOverrideRecord* NumRecord::AddOverride(int32_t ilvl) {
    if (ilvl < 0 || ilvl >= int32_t(kListLevels)) return nullptr;
    // Overrides stay sorted by level, and the first one for a level wins: a second gets null. The
    // returned pointer is for immediate use, since a later insert may move the records.
    auto at = std::lower_bound(
        overrides.begin(), overrides.end(), uint32_t(ilvl),
        [](const LevelOverrideRecord& o, uint32_t l) { return o.ilvl < l; });
    if (at != overrides.end() && at->ilvl == uint32_t(ilvl)) return nullptr;
    LevelOverrideRecord o;
    o.ilvl = uint32_t(ilvl);
    return &*overrides.insert(at, o);
}

LevelOverrideRecord* NumRecord::FindOverride(uint32_t ilvl) {
    for (LevelOverrideRecord& o : overrides)
        if (o.ilvl == ilvl) return &o;
    return nullptr;
}

// The first definition with an id wins; a duplicate, or one beyond kMaxEntries, gets null. The
// index entry made here serves only until EndPart sorts the records and builds the index again.
AbstractNumRecord* ImportLists::BeginAbstract(int32_t id) {
    if (abstracts_.size() >= kMaxEntries || abstractIndex_.count(id) != 0) return nullptr;
    abstractIndex_.emplace(id, uint32_t(abstracts_.size()));
    AbstractNumRecord& a = abstracts_.emplace_back();
    a.abstractNumId = id;
    for (uint32_t i = 0; i < kListLevels; ++i) {
        // The default lvlRestart of i makes a level restart after any shallower one: level 2 gets
        // 2, which Label's test matches for labels at levels 0 and 1. Level 0 gets 0, which means
        // no restart.
        a.levels[i].ilvl = a.levels[i].lvlRestart = i;
        a.levels[i].flags = NumLevelRecord::kUnread;
    }
    return &a;
}

NumRecord* ImportLists::BeginNum(int32_t numId) {
    // An id of 0 is refused because Label takes 0 for "no list", and ResolveDefinition relies on
    // FindInstance finding nothing for it.
    if (numId == 0 || instances_.size() >= kMaxEntries || numIndex_.count(numId) != 0)
        return nullptr;
    numIndex_.emplace(numId, uint32_t(instances_.size()));
    NumRecord& n = instances_.emplace_back();
    n.numId = numId;
    return &n;
}

// Splits the level text around the level's own placeholder. At level 1, "%1.%2)" sets kOuterFirst
// for the "%1", ownNumber 4 for the "%2" and charAfter ")". Bullets are left as they are, and a
// start below 1 is raised to 1.
void ImportLists::EndLevel(NumLevelRecord& level, CStringTable& pool) {
    if (level.numFmt == kNumFmtBullet) return;
    if (level.start < 1) level.start = 1;
    if (level.lvlText.empty()) return;
    // The kept text is built anew (placeholders of deeper levels left out)
    // so that the scan stays linear; positions are those of the kept text.
    const std::u16string& in = level.lvlText;
    std::u16string text;
    text.reserve(in.size());
    const uint32_t own = level.ilvl;
    size_t ownAt = std::u16string::npos;
    bool anyPlaceholder = false;
    bool followed = false;
    size_t i = 0;
    for (; i < in.size(); ++i) {
        if (in[i] != u'%' || i + 1 >= in.size() || !IsPlaceholderDigit(in[i + 1])) {
            if (in[i] == u'%' && i + 1 >= in.size()) break;  // a lone "%" ends the scan
            text.push_back(in[i]);
            continue;
        }
        anyPlaceholder = true;
        const uint32_t k = uint32_t(in[i + 1] - u'1');
        const size_t at = text.size();
        // A deeper level's placeholder is dropped, but anyPlaceholder is already set, so a text
        // holding only such placeholders does not turn the level into a bullet below.
        if (k > own) {
            ++i;
            continue;
        }
        if (k == own && ownAt == std::u16string::npos) {
            ownAt = at;
            level.ownNumber = uint32_t(at + 1);
            // With an outer number in front, the text before the own number is a separator, which
            // PrepareSeparators works out once both levels are known. Otherwise one character fits
            // in charBefore, and only a longer prefix needs the pool.
            if (at != 0 && (level.flags & NumLevelRecord::kOuterFirst) == 0) {
                level.charBefore = text[at - 1];
                if (at >= 2) level.prefixId = pool.AddChars(text.data(), uint32_t(at));
            }
        } else if (ownAt == std::u16string::npos) {
            level.flags |= NumLevelRecord::kOuterFirst;
        } else if (!followed) {
            // Any placeholder after the own number, a repeat of the own one included, ends the
            // text that can follow the number. Only the first character of the gap is then kept,
            // and no suffix is stored.
            followed = true;
            level.flags |= NumLevelRecord::kSecondNumber;
            if (at > ownAt + 2) level.charAfter = text[ownAt + 2];
        }
        text.push_back(in[i]);
        text.push_back(in[i + 1]);
        ++i;
    }
    // Puts back the lone "%" that stopped the scan. After a full scan i equals the size and
    // nothing is added.
    text.append(in, std::min(i, in.size()), std::u16string::npos);
    level.lvlText = std::move(text);
    const std::u16string& kept = level.lvlText;
    if (ownAt != std::u16string::npos) {
        const size_t after = ownAt + 2;
        if ((level.flags & NumLevelRecord::kSecondNumber) == 0 && after < kept.size()) {
            level.charAfter = kept[after];
            if (kept.size() - after > 1)
                level.suffixId = pool.AddChars(kept.data() + after, uint32_t(kept.size() - after));
        }
    } else {
        level.flags &= ~NumLevelRecord::kOuterFirst;
        if (!anyPlaceholder) {
            level.numFmt = kNumFmtBullet;
            // kLegal has to go as well, because Label turns a legal level into decimal before it
            // tests for bullets.
            level.flags &= ~NumLevelRecord::kLegal;
        }
    }
}

// Handles only neighbouring levels of one definition. Pairs that involve an instance's override
// level are worked out by SeparatorFor when a label needs them.
void ImportLists::PrepareSeparators(AbstractNumRecord& a, CStringTable& pool) {
    for (uint32_t i = 1; i < kListLevels; ++i) {
        NumLevelRecord& level = a.levels[i];
        const NumLevelRecord& outer = a.levels[i - 1];
        if ((level.flags & NumLevelRecord::kOuterFirst) == 0 || outer.ownNumber == 0 ||
            level.ownNumber == 0) {
            continue;
        }
        const std::u16string_view outerText =
            std::u16string_view(outer.lvlText).substr(outer.ownNumber - 1);
        const std::u16string_view before =
            std::u16string_view(level.lvlText).substr(0, level.ownNumber - 1);
        const std::optional<std::u16string> separator = TieredSeparator(outerText, before);
        if (!separator) continue;
        level.separator = *separator;
        if (!separator->empty()) {
            level.charBefore = separator->back();
            if (separator->size() > 1) level.prefixId = pool.Add(*separator);
        }
    }
    a.flags |= AbstractNumRecord::kTiered;
}

void ImportLists::EndPart(CStringTable& pool) {
    // Sorting moves the records, so every index into abstracts_ is made after this point:
    // abstractIndex_, firstWithLevels, levelsFrom and each instance's abstract.
    std::stable_sort(abstracts_.begin(), abstracts_.end(),
                     [](const AbstractNumRecord& x, const AbstractNumRecord& y) {
                         return x.abstractNumId < y.abstractNumId;
                     });
    abstractIndex_.clear();
    std::unordered_map<uint32_t, uint32_t> firstWithLevels;  // tmpl -> index
    for (uint32_t i = 0; i < abstracts_.size(); ++i) {
        abstractIndex_.emplace(abstracts_[i].abstractNumId, i);
        if (abstracts_[i].flags & AbstractNumRecord::kOwnLevels)
            firstWithLevels.emplace(abstracts_[i].tmpl, i);
    }
    for (AbstractNumRecord& a : abstracts_) {
        if (a.flags & AbstractNumRecord::kHandedOver) continue;
        if (a.flags & AbstractNumRecord::kOwnLevels) {
            PrepareSeparators(a, pool);
            a.flags |= AbstractNumRecord::kHandedOver;
            continue;
        }
        const auto found = firstWithLevels.find(a.tmpl);
        if (found == firstWithLevels.end()) {
            a.flags |= AbstractNumRecord::kHandedOver;
            continue;
        }
        AbstractNumRecord& b = abstracts_[found->second];
        // The lender may come later in the loop than the borrower, so it is prepared here before
        // its flags are copied. kHandedOver keeps it from being prepared twice. A lender has its
        // own levels, so levelsFrom is never a chain and Label follows it just once.
        if ((b.flags & AbstractNumRecord::kHandedOver) == 0) {
            PrepareSeparators(b, pool);
            b.flags |= AbstractNumRecord::kHandedOver;
        }
        a.levelsFrom = found->second + 1;
        a.flags |= b.flags & (AbstractNumRecord::kTiered | AbstractNumRecord::kHandedOver);
    }
    for (NumRecord& n : instances_) {
        const auto found = abstractIndex_.find(n.abstractNumId);
        n.abstract = found == abstractIndex_.end() ? 0 : found->second + 1;
    }
    counters_.assign(abstracts_.size(), Counters());
}

NumRecord* ImportLists::FindInstance(uint32_t numId) {
    // The index has signed keys; without this test a larger id would wrap to a negative one and
    // could match the wrong instance.
    if (numId > uint32_t(std::numeric_limits<int32_t>::max())) return nullptr;
    const auto found = numIndex_.find(int32_t(numId));
    return found == numIndex_.end() ? nullptr : &instances_[found->second];
}

// Returns a one-based definition index, 0 when none. A definition without its own levels follows
// its style link first; only without a link is it returned as it stands, for Label to use the
// levels it borrows.
uint32_t ImportLists::ResolveDefinition(uint32_t instance, const StyleNumbering& styleNumbering) {
    uint32_t def = instances_[instance].abstract;
    // A chain of numbering-style links longer than the number of levels is
    // taken for a cycle.
    for (uint32_t hop = 0; hop <= kListLevels; ++hop) {
        if (def == 0 || def > abstracts_.size()) return 0;
        const AbstractNumRecord& a = abstracts_[def - 1];
        if ((a.flags & AbstractNumRecord::kOwnLevels) != 0 || a.numStyleLink.empty()) return def;
        const uint32_t numId = styleNumbering ? styleNumbering(a.numStyleLink) : 0;
        const NumRecord* linked = FindInstance(numId);
        if (linked == nullptr) return 0;
        def = linked->abstract;
    }
    return 0;
}

ListLabelResult ImportLists::Label(uint32_t numId, uint32_t ilvl, bool definition,
                                   const StyleNumbering& styleNumbering, CStringTable& pool) {
    ListLabelResult r;
    if (numId == 0 || ilvl >= kListLevels || counters_.size() != abstracts_.size()) return r;
    NumRecord* inst = FindInstance(numId);
    if (inst == nullptr) return r;
    const uint32_t instance = uint32_t(inst - instances_.data());
    const uint32_t def = ResolveDefinition(instance, styleNumbering);
    if (def == 0) return r;
    const AbstractNumRecord& owner = abstracts_[def - 1];
    const AbstractNumRecord& a =
        owner.levelsFrom != 0 ? abstracts_[owner.levelsFrom - 1] : owner;
    // Counts belong to the resolved definition, so instances of the same one carry on each other's
    // numbers, while a definition that borrows levels still counts for itself.
    Counters& c = counters_[def - 1];
    const uint32_t level = ilvl;

    const NumLevelRecord* shown = &a.levels[level];
    LevelOverrideRecord* ov = inst->FindOverride(level);
    if (ov != nullptr && ov->level != 0 && ov->level <= inst->levels.size())
        shown = &inst->levels[ov->level - 1];

    HostListLabel& lb = r.label;
    const bool upperShown = level == 0 || c.used[level - 1];
    // A start override takes effect once, at the instance's first label on this level;
    // kStartApplied then lets later labels count on. Counting happens for a definition label too,
    // so such a call uses up a number.
    if (ov != nullptr && (ov->flags & LevelOverrideRecord::kStartGiven) != 0 &&
        (ov->flags & LevelOverrideRecord::kStartApplied) == 0) {
        ov->flags |= LevelOverrideRecord::kStartApplied;
        c.value[level] = ov->level != 0 ? shown->start : ov->startOverride;
        c.used[level] = true;
        c.pendingRestart[level] = false;
        lb.flags |= kFlagRestart;
    } else if (!c.used[level] || c.pendingRestart[level]) {
        c.value[level] = shown->start;
        c.used[level] = true;
        c.pendingRestart[level] = false;
    } else if (c.value[level] < std::numeric_limits<int32_t>::max()) {
        ++c.value[level];
    }
    for (uint32_t k = level + 1; k < kListLevels; ++k) {
        const uint32_t restart = a.levels[k].lvlRestart;
        // Levels count from 1 in lvlRestart. With a value of 1, level 2 restarts after a label at
        // level 0 but not after one at level 1; with 0 it never restarts.
        if (restart != 0 && level + 1 <= restart) c.pendingRestart[k] = true;
    }
    // Kept as a pointer for the next deeper label's separator, so level records must not move
    // while labels are being made.
    c.shown[level] = shown;

    r.shown = true;
    r.level = shown;
    lb.level = uint16_t(level + 1);
    lb.suffix = uint8_t(shown->suffix);
    lb.charBefore = shown->charBefore;
    lb.charAfter = shown->charAfter;
    lb.prefixId = PoolId16(shown->prefixId);
    lb.suffixId = PoolId16(shown->suffixId);
    const uint32_t format =
        (shown->flags & NumLevelRecord::kLegal) != 0 ? kNumFmtDecimal : shown->numFmt;
    if (format == kNumFmtBullet || format == kNumFmtNone) {
        if (!definition) NoteShown(level, instance);
        return r;
    }

    lb.kind = KindOfFormat(format);
    lb.number = ListLabelNumber(lb.kind, c.value[level]);
    // An own number at position 1 in a text of two characters means the text is the placeholder
    // alone.
    if (!definition && shown->ownNumber == 1 && shown->lvlText.size() == 2) {
        // The host draws no circled numbers: the character that shows this
        // one becomes the label, as a bullet (a label with text around its
        // number stays decimal, a bullet cannot carry the text).
        r.glyph = EnclosedNumberGlyph(format, c.value[level]);
        if (r.glyph != 0) {
            NoteShown(level, instance);
            return r;
        }
    }
    const bool tiered = (shown->flags & NumLevelRecord::kOuterFirst) != 0;
    if (tiered) {
        lb.flags |= kFlagTiered;
        // The separator follows the outer level shown last; the definition's
        // own pair of levels has it ready.
        const std::u16string* separatorText = &shown->separator;
        const NumLevelRecord* outer = level > 0 ? c.shown[level - 1] : nullptr;
        if (outer != nullptr && (outer != &a.levels[level - 1] || shown != &a.levels[level])) {
            const Separator& s = SeparatorFor(*outer, *shown);
            if (s.found) {
                separatorText = &s.text;
                lb.charBefore = s.text.empty() ? char16_t(0) : s.text.back();
                lb.prefixId = s.text.size() > 1 ? PoolId16(pool.Add(s.text)) : uint16_t(0);
            }
        }
        if (!upperShown) {
            // The outer number is not shown yet: a leading full stop of the
            // separator has nothing to follow.
            std::u16string separator = *separatorText;
            if (separator.size() <= 1) {
                if (lb.charBefore == u'.') lb.charBefore = 0;
            } else {
                lb.charBefore = 0;
                if (separator[0] == u'.') separator.erase(0, 1);
                // A separator ".-" becomes "-", which fits in charBefore and needs no prefix.
                // Longer text, or a character from 256 up, goes to the pool with charBefore left
                // at 0.
                if (separator.size() == 1 && separator[0] < 256) {
                    lb.charBefore = separator[0];
                    lb.prefixId = 0;
                } else {
                    lb.prefixId = PoolId16(pool.Add(separator));
                }
            }
        }
    } else {
        lb.flags |= kFlagNumber;
    }
    // The suffix text already begins with charAfter, so keeping both would give that character
    // twice.
    if (lb.suffixId != 0) lb.charAfter = 0;

    if (definition) {
        if ((lb.flags & kFlagRestart) == 0) lb.flags |= kFlagContinue;
        return r;
    }
    // Continuation: a label that follows the last one of its list and kind at
    // this level carries the first number of the running sequence.
    // The host continues the list whose label it drew last at this level:
    // a label after another list's (bullets included) restarts at its own
    // number.
    Continuation& m = continuation_[lb.kind - kKindDecimal][level];
    const int64_t n = lb.number;
    const uint32_t lastList = lastShown_[level];
    // A list numbered 1, 2, 3 without a break gives labels that all carry 1. If another list comes
    // in between, the next label carries 4 and restarts. A shallower bullet also breaks the run:
    // NoteShown clears lastList while m stays, so the label restarts.
    const bool continues = m.instance == instance + 1 && (lb.flags & kFlagRestart) == 0 &&
                           lastList == instance + 1 && (m.last == 0 || n == m.last + 1);
    if (continues) {
        if (m.last == 0) m.first = n;
        m.last = n;
        lb.number = uint16_t(m.first);
        lb.flags |= kFlagContinue;
    } else {
        if (m.instance != 0 || (lastList != 0 && lastList != instance + 1))
            lb.flags |= kFlagRestart;
        m.instance = instance + 1;
        m.first = m.last = n;
        if ((lb.flags & kFlagRestart) == 0) lb.flags |= kFlagContinue;
    }
    // Forgets the runs of deeper levels in every kind, so that a nested list below this label
    // begins a new run, without a restart flag from the old one.
    for (auto& kind : continuation_)
        for (uint32_t k = level + 1; k < kListLevels; ++k) kind[k] = Continuation();
    NoteShown(level, instance);
    return r;
}

const ImportLists::Separator& ImportLists::SeparatorFor(const NumLevelRecord& outer,
                                                       const NumLevelRecord& level) {
    // The key is the addresses of the two records, not their texts, so an entry holds only while
    // both stay in place and unchanged. A pair without a separator is cached too, with found
    // false.
    const auto key = std::make_pair(&outer, &level);
    const auto found = separators_.find(key);
    if (found != separators_.end()) return found->second;
    Separator s;
    if (outer.ownNumber != 0 && level.ownNumber != 0) {
        const std::optional<std::u16string> text =
            TieredSeparator(std::u16string_view(outer.lvlText).substr(outer.ownNumber - 1),
                            std::u16string_view(level.lvlText).substr(0, level.ownNumber - 1));
        if (text) {
            s.found = true;
            s.text = *text;
        }
    }
    return separators_.emplace(key, std::move(s)).first->second;
}

void ImportLists::NoteShown(uint32_t level, uint32_t instance) {
    lastShown_[level] = instance + 1;
    // Deeper levels are cleared so that a label there isn't taken as following one from before
    // this label.
    for (uint32_t k = level + 1; k < kListLevels; ++k) lastShown_[k] = 0;
}

// Lets a new pass number everything from the start, with start overrides due again. The cached
// separators stay, since they depend on the level texts and not on the counts.
void ImportLists::ResetCounters() {
    counters_.assign(abstracts_.size(), Counters());
    for (NumRecord& n : instances_)
        for (LevelOverrideRecord& o : n.overrides) o.flags &= ~LevelOverrideRecord::kStartApplied;
    for (auto& kind : continuation_) kind.fill(Continuation());
    lastShown_.fill(0);
}

}  // namespace mw
