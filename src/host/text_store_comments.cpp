// TextStore comments and editable-range permissions.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "host/pool_access.h"
#include "host/story_split_state.h"
#include "host/text_store.h"

namespace mw {

CommentRecord& TextStore::AppendEmptyComment() {
    InvalidateCommentIndex();
    comments.emplace_back();
    return comments.back();
}

CommentRecord* TextStore::FindCommentById(uint32_t id) {
    // Every range start, range end and reference looks its comment up: an
    // index keeps that linear in the document.
    if (commentIndexData_ != comments.data() || commentIndexSize_ != comments.size()) {
        commentIndex_.clear();
        commentIndex_.reserve(comments.size());
        for (size_t i = 0; i < comments.size(); ++i)
            commentIndex_.emplace_back(comments[i].id, uint32_t(i));
        std::sort(commentIndex_.begin(), commentIndex_.end());
        commentIndexData_ = comments.data();
        commentIndexSize_ = comments.size();
    }
    // A removed record (a comment without a usable id keeps id 0) does not
    // hide a live comment with the same id further on.
    CommentRecord* removed = nullptr;
    auto it = std::lower_bound(commentIndex_.begin(), commentIndex_.end(),
                               std::pair<uint32_t, uint32_t>(id, 0));
    for (; it != commentIndex_.end() && it->first == id; ++it) {
        CommentRecord& c = comments[it->second];
        if (c.id != id) continue;
        if (!(c.flags & CommentRecord::kRemoved)) return &c;
        if (removed == nullptr) removed = &c;
    }
    return removed;
}

CommentRecord* TextStore::FindCommentByParaId(uint32_t paraId) {
    for (auto& c : comments)
        if (c.paraId == paraId) return &c;
    return nullptr;
}

CommentRecord* TextStore::FindCommentByDurableId(uint32_t durableId) {
    for (auto& c : comments)
        if (c.durableId == durableId) return &c;
    return nullptr;
}

void TextStore::InsertCommentAt(size_t index, const CommentRecord& r) {
    commentReach_.Truncate(index);
    InvalidateCommentIndex();
    comments.insert(comments.begin() + ptrdiff_t(std::min(index, comments.size())), r);
}

void TextStore::RemoveCommentAt(size_t index) {
    InvalidateCommentIndex();
    commentReach_.Truncate(index);
    if (index < comments.size()) comments.erase(comments.begin() + ptrdiff_t(index));
}

bool TextStore::ResolveCommentParent(CommentRecord& r,
                                     const std::unordered_map<uint32_t, uint32_t>& byParaId) {
    // Resolution follows parent links; a record met twice is a cycle.
    std::vector<CommentRecord*> chain;
    CommentRecord* cur = &r;
    auto remove = [&] {
        for (auto* c : chain)
            c->flags = (c->flags & ~CommentRecord::kResolving) | CommentRecord::kRemoved;
        return false;
    };
    while (cur->parentParaId && cur->threadRoot == 0) {
        if (cur->flags & CommentRecord::kResolving) return remove();
        cur->flags |= CommentRecord::kResolving;
        chain.push_back(cur);
        const auto found = byParaId.find(cur->parentParaId);
        CommentRecord* parent = found != byParaId.end() && found->second < comments.size()
                                    ? &comments[found->second]
                                    : nullptr;
        if (!parent || parent == cur || (parent->flags & CommentRecord::kRemoved)) return remove();
        cur = parent;
    }
    // cur is top-level or an already resolved reply; resolve the chain downwards.
    for (size_t i = chain.size(); i-- > 0;) {
        CommentRecord* reply = chain[i];
        reply->flags &= ~CommentRecord::kResolving;
        CommentRecord* parent = (i + 1 < chain.size()) ? chain[i + 1] : cur;
        reply->threadRoot = parent->parentParaId ? parent->threadRoot : parent->paraId;
        reply->depth = parent->depth + 1;
    }
    return true;
}

namespace {

// The replies that follow one top-level comment. Each reply goes behind
// those before it at the root's start that are not later than it, up to
// the first one at another start: the ones there and behind it never move
// again. So the group is a run ordered by date (`open`: date and reply, in
// that order) and a fixed tail (`fixed`, kept back to front).
struct ReplyGroup {
    std::multimap<uint64_t, uint32_t> open;
    std::vector<uint32_t> fixed;
};

}  // namespace

// Puts each reply, in order, behind the first top-level comment of its
// thread root (a reply whose root is gone is left out): behind the replies
// already there that share the root's start and are not later than it.
void TextStore::PlaceReplies(std::vector<CommentRecord>& top,
                             const std::vector<CommentRecord>& replies) {
    if (replies.empty()) return;
    std::unordered_map<uint32_t, uint32_t> rootOf;
    rootOf.reserve(top.size());
    for (size_t i = 0; i < top.size(); ++i) rootOf.emplace(top[i].paraId, uint32_t(i));
    std::unordered_map<uint32_t, ReplyGroup> groups;
    for (size_t i = 0; i < replies.size(); ++i) {
        const CommentRecord& r = replies[i];
        const auto root = rootOf.find(r.threadRoot);
        if (root == rootOf.end()) continue;
        ReplyGroup& g = groups[root->second];
        // multimap::insert places a key behind its equals.
        if (r.start == top[root->second].start) {
            g.open.insert({r.date, uint32_t(i)});
            continue;
        }
        // At another start: it and the replies later than it stop moving.
        const auto later = g.open.upper_bound(r.date);
        for (auto it = g.open.end(); it != later;) g.fixed.push_back((--it)->second);
        g.open.erase(later, g.open.end());
        g.fixed.push_back(uint32_t(i));
    }
    std::vector<CommentRecord> out;
    out.reserve(top.size() + replies.size());
    for (size_t i = 0; i < top.size(); ++i) {
        out.push_back(top[i]);
        const auto g = groups.find(uint32_t(i));
        if (g == groups.end()) continue;
        for (const auto& [date, reply] : g->second.open) out.push_back(replies[reply]);
        for (auto it = g->second.fixed.rbegin(); it != g->second.fixed.rend(); ++it)
            out.push_back(replies[*it]);
    }
    top.swap(out);
}

void TextStore::FinishComments() {
    commentReach_.Clear();
    if (comments.empty()) return;
    for (auto& c : comments)
        if ((c.flags & (CommentRecord::kStartSet | CommentRecord::kEndSet)) !=
            (CommentRecord::kStartSet | CommentRecord::kEndSet))
            c.flags |= CommentRecord::kRemoved;
    std::erase_if(comments,
                  [](const CommentRecord& c) { return c.flags & CommentRecord::kRemoved; });
    std::unordered_map<uint32_t, uint32_t> byParaId;
    byParaId.reserve(comments.size());
    for (size_t i = 0; i < comments.size(); ++i)
        byParaId.emplace(comments[i].paraId, uint32_t(i));  // the first one stays
    for (auto& c : comments)
        if (c.parentParaId && !(c.flags & CommentRecord::kRemoved))
            ResolveCommentParent(c, byParaId);
    std::erase_if(comments,
                  [](const CommentRecord& c) { return c.flags & CommentRecord::kRemoved; });

    std::vector<CommentRecord> replies, top;
    for (auto& c : comments) (c.depth ? replies : top).push_back(c);
    // Top-level comments ordered by (start, date); equal dates at one start
    // become distinct, the replies of that start and date continuing the count.
    std::stable_sort(top.begin(), top.end(), [](const CommentRecord& a, const CommentRecord& b) {
        return a.start != b.start ? a.start < b.start : a.date < b.date;
    });
    for (size_t i = 0; i < top.size();) {
        size_t j = i + 1;
        while (j < top.size() && top[j].start == top[i].start && top[j].date == top[i].date) ++j;
        if (j - i > 1 && top[i].date != 0) {
            const uint32_t s = top[i].start;
            const uint64_t d = top[i].date;
            uint64_t k = 1;
            for (size_t m = i + 1; m < j; ++m) top[m].date = d + k++;
            for (auto& r : replies)
                if (r.start == s && r.date == d) r.date = d + k++;
        }
        i = j;
    }
    PlaceReplies(top, replies);
    comments = std::move(top);
    // The host numbers comments with 16 bits: the ones past that keep their
    // anchored text but lose the comment.
    if (comments.size() > hostblock::kMaxComments) comments.resize(hostblock::kMaxComments);
    uint32_t id = 1;
    for (auto& c : comments) c.id = id++;
    InvalidateCommentIndex();
}

namespace {
// A deletion from behind a comment's end (its start while the range is
// open) leaves it; one not started, or removed, is left by every deletion.
uint32_t CommentReach(const CommentRecord& c) {
    if (!(c.flags & CommentRecord::kStartSet) || (c.flags & CommentRecord::kRemoved)) return 0;
    if (!(c.flags & CommentRecord::kEndSet)) return ReachBehind(c.start);
    return c.start < c.end ? ReachBehind(c.end) : UINT32_MAX;
}

// Likewise for a permission; one waiting for its table cell is placed by the
// table later, so every deletion looks at it.
uint32_t PermissionReach(const std::shared_ptr<RangePermData>& pp) {
    const RangePermData& p = *pp;
    if (p.editor == 0) return 0;
    if (p.start == 0xFFFFFFFF || p.state == RangePermData::kWaitingForCell) return UINT32_MAX;
    if (p.end == 0) return ReachBehind(p.start);
    return p.start < p.end ? ReachBehind(p.end) : UINT32_MAX;
}
}  // namespace

void TextStore::StartCommentRange(CommentRecord& c) {
    c.start = TextLength();
    c.flags |= CommentRecord::kStartSet;
    commentReach_.Update(size_t(&c - comments.data()), CommentReach(c));
}

void TextStore::EndCommentRange(CommentRecord& c) {
    c.end = TextLength();
    c.flags |= CommentRecord::kEndSet;
    if (c.start >= c.end) c.flags |= CommentRecord::kRemoved;
    commentReach_.Update(size_t(&c - comments.data()), CommentReach(c));
}

void TextStore::AdjustCommentsOnDelete(uint32_t from, uint32_t to) {
    const uint32_t count = to - from + 1;
    TouchReaching(comments, commentReach_, erasedByDelete_, from, CommentReach,
                  [&](CommentRecord& c) {
                      if (!(c.flags & CommentRecord::kStartSet) ||
                          (c.flags & CommentRecord::kRemoved))
                          return false;
                      const bool endSet = (c.flags & CommentRecord::kEndSet) != 0;
                      if (to <= c.start) {
                          c.start -= count;
                          if (endSet) c.end -= count;
                          return false;
                      }
                      if (from <= c.start) c.start = from - 1;
                      if (endSet && from <= c.end) c.end = to > c.end ? from - 1 : c.end - count;
                      if (endSet && c.start >= c.end) c.flags |= CommentRecord::kRemoved;
                      return false;
                  });
}

void TextStore::CutCommentsAt(uint32_t pos) {
    commentReach_.Clear();
    size_t i = 0;
    for (; i < comments.size() && comments[i].start < pos; ++i)
        if (comments[i].end > pos) {
            comments[i].end = pos;
            comments[i].flags |= CommentRecord::kEndSet;
        }
    comments.resize(i);
}

void TextStore::SplitCommentsAt(TextStore& head, StorySplitState& split, uint32_t pos) {
    commentReach_.Clear();
    // The comments starting before the cut lead the list; those reaching
    // behind it stay, in their order, at the new front.
    const uint32_t cut = split.Abs(pos);
    const size_t front = split.comments;
    size_t i = front, kept = 0;
    for (; i < comments.size() && split.Rel(comments[i].start) < pos; ++i) {
        CommentRecord c = comments[i];
        c.start = split.Rel(c.start);
        c.end = split.Rel(c.end);
        if (c.end > pos) {
            CommentRecord h = c;
            h.end = pos;
            h.flags |= CommentRecord::kEndSet;
            head.comments.push_back(h);
            CommentRecord& t = comments[front + kept++];
            t = comments[i];
            t.start = cut;
            t.flags |= CommentRecord::kStartSet;
        } else {
            head.comments.push_back(c);
        }
    }
    // Move the kept ones up against the rest.
    std::move_backward(comments.begin() + ptrdiff_t(front),
                       comments.begin() + ptrdiff_t(front + kept), comments.begin() + ptrdiff_t(i));
    split.comments = i - kept;
}
void TextStore::AddPermissionRange(uint32_t id, int32_t editor, int32_t firstColumn,
                                   int32_t lastColumn) {
    for (size_t i = permissions.size(); i-- > 0;) {
        if (permissions[i]->id != id) continue;
        if (permissions[i]->editor != 0 && permissions[i]->state != RangePermData::kClosed) return;
        break;
    }
    auto p = std::make_shared<RangePermData>();
    p->id = id;
    p->editor = editor;
    p->start = TextLength();
    p->firstColumn = firstColumn;
    p->lastColumn = lastColumn;
    permissions.push_back(p);
    if (firstColumn >= 0) {
        if (firstColumn > 0) p->start = 0xFFFFFFFF;
        p->state = RangePermData::kWaitingForCell;
        if (!tables.builder || !tables.builder->RegisterColumnPermission(p)) p->editor = 0;
    }
}

void TextStore::ClosePermissionRange(uint32_t id) {
    for (size_t i = permissions.size(); i-- > 0;) {
        RangePermData& p = *permissions[i];
        if (p.id != id) continue;
        // Its end set, the record reaches further: the next deletion looks.
        permissionReach_.Update(i, UINT32_MAX);
        if (p.editor == 0) {
            p.state = RangePermData::kClosed;
            return;
        }
        if (p.state == RangePermData::kOpenState) {
            p.end = TextLength();
        } else if (p.state != RangePermData::kWaitingForCell && p.state != RangePermData::kClosed) {
            p.editor = 0;
            return;
        }
        p.state = RangePermData::kClosed;
        if (p.end <= p.start) p.editor = 0;
        return;
    }
}

void TextStore::FinishPermissions() {
    permissionReach_.Clear();
    if (permissions.empty()) return;
    std::vector<uint32_t> rank;
    owner_->PermissionNames().BuildRankMap(rank);
    std::erase_if(permissions, [](const std::shared_ptr<RangePermData>& p) {
        return p->editor == 0 || p->state != RangePermData::kClosed;
    });
    for (auto& p : permissions)
        p->editorRank = p->editor < 0                       ? p->editor
                        : uint32_t(p->editor) < rank.size() ? int32_t(rank[p->editor])
                                                            : p->editor;
    auto key = [](const std::shared_ptr<RangePermData>& p) {
        return std::make_tuple(p->start, p->end, p->editorRank);
    };
    std::stable_sort(permissions.begin(), permissions.end(),
                     [&](const auto& a, const auto& b) { return key(a) < key(b); });
    permissions.erase(std::unique(permissions.begin(), permissions.end(),
                                  [&](const auto& a, const auto& b) { return key(a) == key(b); }),
                      permissions.end());
}

void TextStore::AdjustPermissionsOnDelete(uint32_t from, uint32_t to) {
    const uint32_t count = to - from + 1;
    TouchReaching(permissions, permissionReach_, erasedByDelete_, from, PermissionReach,
                  [&](const std::shared_ptr<RangePermData>& pp) {
                      RangePermData& p = *pp;
                      if (p.editor == 0 || p.start == 0xFFFFFFFF) return false;
                      if (to <= p.start) {
                          p.start -= count;
                          if (p.end) p.end -= count;
                          return false;
                      }
                      if (from <= p.start) p.start = from - 1;
                      if (p.end && from <= p.end) p.end = to > p.end ? from - 1 : p.end - count;
                      if (p.end && p.end <= p.start) p.editor = 0;
                      return false;
                  });
}

void TextStore::CutPermissionsAt(uint32_t pos) {
    permissionReach_.Clear();
    size_t i = 0;
    for (; i < permissions.size() && permissions[i]->start < pos; ++i)
        if (permissions[i]->end > pos) permissions[i]->end = pos;
    permissions.resize(i);
}

void TextStore::SplitPermissionsAt(TextStore& head, StorySplitState& split, uint32_t pos) {
    permissionReach_.Clear();
    // As SplitCommentsAt: the ranges reaching behind the cut stay at the front.
    const uint32_t cut = split.Abs(pos);
    const size_t front = split.permissions;
    size_t i = front, kept = 0;
    for (; i < permissions.size() && split.Rel(permissions[i]->start) < pos; ++i) {
        std::shared_ptr<RangePermData> p = permissions[i];
        if (split.Rel(p->end) > pos) {
            auto h = std::make_shared<RangePermData>(*p);
            h->start = split.Rel(p->start);
            h->end = pos;
            head.permissions.push_back(h);
            p->start = cut;
            permissions[front + kept++] = p;
        } else {
            p->start = split.Rel(p->start);
            p->end = split.Rel(p->end);
            head.permissions.push_back(p);
        }
    }
    std::move_backward(permissions.begin() + ptrdiff_t(front),
                       permissions.begin() + ptrdiff_t(front + kept),
                       permissions.begin() + ptrdiff_t(i));
    split.permissions = i - kept;
}
}  // namespace mw
