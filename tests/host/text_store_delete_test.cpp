// Deletions in a story full of objects, shapes, revisions, comments and
// permissions: the store looks only at the records a deletion can reach,
// and must leave every list as a walk over all of them would.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "host/cfi_shape.h"
#include "host/reach_index.h"
#include "host/text_store.h"
#include "support/host_story_builder.h"

using namespace mw;

namespace {

// The state is one 32-bit number whose unsigned arithmetic wraps modulo 2^32, so a seed gives the
// same run on each platform and a failing step can be replayed.
struct Lcg {
    uint32_t seed;
    uint32_t operator()(uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low eight bits are shifted out because the low bits of such a generator repeat after
        // short cycles. The result lies in 0 to n - 1, and n must not be zero, so drawing an index
        // needs a list with entries.
        return (seed >> 8) % n;
    }
};

// Drives the index and a plain vector through the same random changes, then compares the index's
// answers with a scan of the vector. Draws of 0 to 4 append, 5 to 7 change an entry and 8
// truncates; a 9, or a change or truncation with nothing stored, alters neither, and the query
// still runs.
TEST(ReachIndex, NextFindsExactlyTheRecordsReachingPastAPosition) {
    Lcg random{7};
    ReachIndex index;
    std::vector<uint32_t> model;
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        const uint32_t what = random(10);
        if (what < 5) {
            model.push_back(random(100));
            index.Append(model.back());
        } else if (what < 8 && !model.empty()) {
            const size_t i = random(uint32_t(model.size()));
            // About half of the changes store UINT32_MAX, which any query here must find, as the
            // positions asked for stop at 109. The other values stop at 99, so a query from 99
            // upward finds UINT32_MAX entries and no others.
            model[i] = random(2) ? UINT32_MAX : random(100);
            index.Set(i, model[i]);
        } else if (what < 9 && !model.empty()) {
            model.resize(random(uint32_t(model.size())));
            index.Truncate(model.size());
        }
        ASSERT_EQ(model.size(), index.size());
        const uint32_t from = random(110);
        std::vector<size_t> expected, got;
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i] > from) expected.push_back(i);
        // Next gives the first index at or after its first argument whose value is greater than
        // from; resuming at i + 1 reports each hit once and in order. A result at or beyond size()
        // ends the walk. With values 5, 9, 7 and from 6 it yields 1, then 2, and stops.
        for (size_t i = index.Next(0, from); i < index.size(); i = index.Next(i + 1, from))
            got.push_back(i);
        ASSERT_EQ(expected, got);
    }
}

// The records as a deletion left them when it walked every list whole.
struct WholeWalkModel {
    std::vector<uint32_t> objects, shapes;
    std::vector<RevisionRecord> revisions;
    std::vector<CommentRecord> comments;
    std::vector<RangePermData> permissions;

    // Deletes the positions between the two arguments, both included, so 5 to 7 is a count of 3.
    // The arithmetic needs from to be at least 1, because ranges cut at their front are pulled
    // back to from - 1.
    void Delete(uint32_t from, uint32_t to) {
        const uint32_t count = to - from + 1;
        std::erase_if(objects, [&](uint32_t& a) {
            if (a >= from && a <= to) return true;
            if (a > to) a -= count;
            return false;
        });
        std::erase_if(shapes, [&](uint32_t& a) {
            if (a >= from && a <= to) return true;  // not floating
            if (a > to) a -= count;
            return false;
        });
        std::erase_if(revisions, [&](RevisionRecord& r) {
            // A revision covers the positions after start up to and including end, so a start
            // equal to the last deleted position lies wholly behind the deletion: with 5 to 7
            // deleted, 7 to 9 becomes 4 to 6. An end of 0 means none is set and must stay 0.
            if (r.start >= to) {
                r.start -= count;
                if (r.end) r.end -= count;
                return false;
            }
            if (from <= r.start) r.start = from - 1;
            // The deletion either runs past the end, which then falls back to from - 1, or stops
            // at or before it and shifts it. With 5 to 7 deleted, a range from 2 to 6 ends at 4
            // and one from 2 to 9 ends at 6.
            if (r.end && r.end >= from) r.end = to > r.end ? from - 1 : r.end - count;
            // A range left without positions is dropped. An end of 0 passes this comparison too,
            // so a revision without an end goes when the deletion's last position is past its
            // start.
            return r.start >= r.end;
        });
        for (CommentRecord& c : comments) {
            if (!(c.flags & CommentRecord::kStartSet) || (c.flags & CommentRecord::kRemoved))
                continue;
            const bool endSet = (c.flags & CommentRecord::kEndSet) != 0;
            if (to <= c.start) {
                c.start -= count;
                if (endSet) c.end -= count;
                continue;
            }
            if (from <= c.start) c.start = from - 1;
            if (endSet && from <= c.end) c.end = to > c.end ? from - 1 : c.end - count;
            // An emptied comment is flagged and stays in the list, so indexes into the list keep
            // their meaning. An open one cannot be emptied here, as it has no end to compare.
            if (endSet && c.start >= c.end) c.flags |= CommentRecord::kRemoved;
        }
        for (RangePermData& p : permissions) {
            if (p.editor == 0 || p.start == 0xFFFFFFFF) continue;
            if (to <= p.start) {
                p.start -= count;
                if (p.end) p.end -= count;
                continue;
            }
            if (from <= p.start) p.start = from - 1;
            if (p.end && from <= p.end) p.end = to > p.end ? from - 1 : p.end - count;
            // Editor 0 marks an emptied permission, and the check at the top of the loop then
            // leaves its positions alone in later deletions. Keeping the entry matters to the
            // test, which remembers open permissions by their index in this list.
            if (p.end && p.end <= p.start) p.editor = 0;
        }
    }
};

// A failed ASSERT leaves just this function, so the caller has to look at HasFatalFailure
// afterwards. Sizes are compared before the entries because the loops index the store by the
// model's size.
void ExpectSame(const WholeWalkModel& model, const TextStore& s) {
    ASSERT_EQ(model.objects.size(), s.objects.size());
    for (size_t i = 0; i < model.objects.size(); ++i)
        ASSERT_EQ(model.objects[i], s.objects[i]->anchorPosition) << "object " << i;
    ASSERT_EQ(model.shapes.size(), s.shapes.size());
    for (size_t i = 0; i < model.shapes.size(); ++i)
        ASSERT_EQ(model.shapes[i], s.shapes[i]->anchorPosition) << "shape " << i;
    ASSERT_EQ(model.revisions.size(), s.revisions.size());
    for (size_t i = 0; i < model.revisions.size(); ++i) {
        ASSERT_EQ(model.revisions[i].start, s.revisions[i].start) << "revision " << i;
        ASSERT_EQ(model.revisions[i].end, s.revisions[i].end) << "revision " << i;
    }
    ASSERT_EQ(model.comments.size(), s.comments.size());
    for (size_t i = 0; i < model.comments.size(); ++i) {
        ASSERT_EQ(model.comments[i].flags, s.comments[i].flags) << "comment " << i;
        if (!(model.comments[i].flags & CommentRecord::kStartSet)) continue;
        ASSERT_EQ(model.comments[i].start, s.comments[i].start) << "comment " << i;
        if (!(model.comments[i].flags & CommentRecord::kEndSet)) continue;
        ASSERT_EQ(model.comments[i].end, s.comments[i].end) << "comment " << i;
    }
    ASSERT_EQ(model.permissions.size(), s.permissions.size());
    for (size_t i = 0; i < model.permissions.size(); ++i) {
        ASSERT_EQ(model.permissions[i].editor, s.permissions[i]->editor) << "permission " << i;
        ASSERT_EQ(model.permissions[i].start, s.permissions[i]->start) << "permission " << i;
        ASSERT_EQ(model.permissions[i].end, s.permissions[i]->end) << "permission " << i;
    }
}

TEST(TextStoreDeletion, FewRecordsWalkedLeaveTheListsAsAWholeWalk) {
    // Records open and close as the text grows; deletions fall mostly near
    // the end (as form-field results do), now and then further back, and
    // comments start and end in an order of their own (that of the comments
    // part, not of the text).
    for (uint32_t seed : {1u, 99u, 4242u}) {
        SCOPED_TRACE(seed);
        Lcg random{seed};
        HostStoryOwner owner;
        TextStore s(owner);
        WholeWalkModel model;
        mwtest::AppendRunText(s, std::u16string(50, u'x'), mwtest::CharFormat(-200));
        // The comments exist before the loop edits the text, at the same index in both lists. A
        // later step picks an index and starts that comment, or ends it if it was already started;
        // further picks change nothing.
        for (int i = 0; i < 300; ++i) {
            s.AppendEmptyComment().id = uint32_t(i + 1);
            model.comments.emplace_back();
        }
        std::vector<size_t> openRevisions, openPermissions;
        for (int step = 0; step < 6000; ++step) {
            SCOPED_TRACE(step);
            const uint32_t length = s.TextLength();
            const uint32_t what = random(20);
            if (what < 4) {
                mwtest::AppendRunText(s, std::u16string(1 + random(4), u'y'),
                                      mwtest::CharFormat(-200));
            } else if (what == 4) {
                auto o = std::make_shared<StoryObject>();
                o->anchorPosition = length;
                s.objects.push_back(o);
                model.objects.push_back(length);
            } else if (what == 5) {
                auto sh = std::make_shared<CFIShape>();
                sh->anchorPosition = length;
                s.shapes.push_back(sh);
                model.shapes.push_back(length);
            } else if (what == 6) {
                // A revision is recorded when its run ends.
                RevisionRecord r;
                r.start = length > 3 ? length - 1 - random(3) : 0;
                r.end = random(8) ? length : 0;
                s.AddRevision(r);
                model.revisions.push_back(r);
            } else if (what == 7) {
                const size_t i = random(uint32_t(s.comments.size()));
                CommentRecord& c = s.comments[i];
                if (!(c.flags & CommentRecord::kStartSet)) {
                    s.StartCommentRange(c);
                    model.comments[i].start = length;
                    model.comments[i].flags |= CommentRecord::kStartSet;
                } else if (!(c.flags & CommentRecord::kEndSet)) {
                    s.EndCommentRange(c);
                    CommentRecord& m = model.comments[i];
                    m.end = length;
                    m.flags |= CommentRecord::kEndSet;
                    if (m.start >= m.end) m.flags |= CommentRecord::kRemoved;
                }
            } else if (what == 8) {
                const uint32_t id = uint32_t(s.permissions.size() + 1);
                s.AddPermissionRange(id, 1, -1, -1);
                RangePermData p;
                p.id = id;
                p.editor = 1;
                p.start = length;
                model.permissions.push_back(p);
                openPermissions.push_back(model.permissions.size() - 1);
            } else if (what == 9 && !openPermissions.empty()) {
                const size_t k = random(uint32_t(openPermissions.size()));
                RangePermData& p = model.permissions[openPermissions[k]];
                openPermissions.erase(openPermissions.begin() + ptrdiff_t(k));
                s.ClosePermissionRange(p.id);
                if (p.editor != 0) {
                    p.end = length;
                    if (p.end <= p.start) p.editor = 0;
                }
            } else if (length > 12) {
                // Draws up to 17 start the deletion at one of the six positions ending at last,
                // the other two anywhere from 1. At length 20, last is 19, so the near deletions
                // start at 14 to 19 and stop at 19 at the latest. The text's final position is
                // left alone.
                const uint32_t last = length - 1;
                const uint32_t from = what < 18 ? last - random(6) : 1 + random(last);
                const uint32_t to = std::min(last, from + random(3));
                s.DeleteRange(from, to, 0, 0);
                model.Delete(from, to);
            }
            ExpectSame(model, s);
            if (HasFatalFailure()) return;
        }
    }
}

// The paragraph formats as removing each where its last paragraph is deleted
// leaves them: the whole walk over the paragraphs the store did before it
// counted the uses of each format.
struct WholeWalkFormats {
    std::vector<uint16_t> keys;         // the formats by left indent, in list order
    std::vector<uint32_t> format, end;  // each paragraph's 1-based format and end

    void Add(uint16_t key, uint32_t paragraphEnd) {
        size_t at = std::find(keys.begin(), keys.end(), key) - keys.begin();
        if (at == keys.size()) keys.push_back(key);
        format.push_back(uint32_t(at + 1));
        end.push_back(paragraphEnd);
    }
    void Delete(uint32_t from, uint32_t to) {
        std::vector<uint32_t> removed;
        size_t kept = 0;
        for (size_t i = 0; i < end.size(); ++i) {
            // A paragraph goes when its end position is deleted; text deleted in front of the end
            // just moves the end back.
            if (end[i] >= from && end[i] <= to) {
                removed.push_back(format[i]);
                continue;
            }
            format[kept] = format[i];
            end[kept++] = end[i] > to ? end[i] - (to - from + 1) : end[i];
        }
        format.resize(kept);
        end.resize(kept);
        // Highest number first, since erasing a format renumbers those above it and leaves lower
        // ones valid. With 1 and 3 removed, erasing 1 first would make the 3 point at the former
        // fourth format. Duplicates are dropped as well, or a second 3 could erase a neighbour.
        std::sort(removed.begin(), removed.end(), std::greater<>());
        removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
        for (uint32_t n : removed) {
            if (std::find(format.begin(), format.end(), n) != format.end()) continue;
            keys.erase(keys.begin() + (n - 1));
            for (uint32_t& f : format)
                if (f > n) --f;
        }
    }
};

uint16_t LeftIndentOf(const HostParaFormat& f) {
    return uint16_t(f.bytes[HostParaFormat::kLeftIndent] | f.bytes[HostParaFormat::kLeftIndent + 1]
                                                               << 8);
}

TEST(TextStoreDeletion, ParagraphFormatsEndAsRemovedAtTheirLastParagraph) {
    // Few formats over many paragraphs, so that formats fall unused and are
    // asked for again while unused ones wait to be dropped.
    for (uint32_t seed : {3u, 17u, 2024u}) {
        SCOPED_TRACE(seed);
        Lcg random{seed};
        HostStoryOwner owner;
        TextStore s(owner);
        WholeWalkFormats model;
        const auto cf = mwtest::CharFormat(-200);
        // Unused formats may wait until they are a sixteenth of the paragraphs, which is at most 3
        // for 60 paragraphs and 37 for 600. With seven possible indents, the larger limit leaves
        // room for many of them to wait.
        const uint32_t maxParagraphs = seed == 2024u ? 600 : 60;
        for (int step = 0; step < 4000; ++step) {
            SCOPED_TRACE(step);
            const uint32_t length = s.TextLength();
            if (random(3) != 0 && s.paragraphs.size() < maxParagraphs) {
                const uint16_t key = uint16_t(10 * random(7));
                mwtest::AppendParagraph(s, u"ab", cf, mwtest::ParaFormat(key));
                model.Add(key, s.TextLength());
            } else if (length > 4) {
                const uint32_t from = 1 + random(length - 1);
                const uint32_t to = std::min(length, from + random(random(4) ? 4 : 40));
                s.DeleteRange(from, to, 0, 0);
                model.Delete(from, to);
            }
            ASSERT_EQ(model.format.size(), s.paragraphs.size());
            for (size_t i = 0; i < model.format.size(); ++i) {
                const uint32_t f = s.paragraphs[i].format;
                ASSERT_TRUE(f >= 1 && f <= s.paraFormats.size()) << "paragraph " << i;
                // While unused formats linger, the two lists may number their formats differently,
                // so a paragraph is checked by the indent its number leads to. Exact numbers are
                // compared below, once both lists have the same length.
                ASSERT_EQ(model.keys[model.format[i] - 1], LeftIndentOf(s.paraFormats[f - 1]))
                    << "paragraph " << i;
            }
            // Unused formats wait at most until they are a sixteenth of the
            // paragraphs.
            ASSERT_LE(s.paraFormats.size(), model.keys.size() + s.paragraphs.size() / 16);
            // Each fiftieth step forces the drop; the other comparisons happen when no unused
            // format is waiting, and show that the store's own dropping leaves the same order.
            if (step % 50 == 0 || s.paraFormats.size() == model.keys.size()) {
                if (step % 50 == 0) s.DropUnusedParaFormats();
                ASSERT_EQ(model.keys.size(), s.paraFormats.size());
                for (size_t i = 0; i < model.keys.size(); ++i)
                    ASSERT_EQ(model.keys[i], LeftIndentOf(s.paraFormats[i])) << "format " << i;
                for (size_t i = 0; i < model.format.size(); ++i)
                    ASSERT_EQ(model.format[i], s.paragraphs[i].format) << "paragraph " << i;
            }
        }
    }
}

TEST(TextStore, CountSpecialCharsMatchesACharacterWalk) {
    // The edges of FDD0 to FDEF and the two highest code units, followed by neighbours such as
    // FDCF, FDF0 and FFFD that a range test off by one would count. Expected values come from
    // IsSpecialChar, so the counter must agree with it for texts of 0 to 39 units.
    const std::u16string specials = u"\uFDD0\uFDEF\uFFFE\uFFFF";
    const std::u16string near = u"\uFDCF\uFDF0\uFFFD\uF800\u00FF";
    Lcg random{5};
    for (int round = 0; round < 500; ++round) {
        std::u16string text(random(40), u'a');
        for (char16_t& c : text) {
            const uint32_t what = random(6);
            if (what == 0) c = specials[random(4)];
            if (what == 1) c = near[random(5)];
        }
        uint32_t expected = 0;
        for (char16_t c : text) expected += TextStore::IsSpecialChar(c);
        ASSERT_EQ(expected, TextStore::CountSpecialChars(text)) << round;
    }
}

}  // namespace
