// TextStore comments and editable-range permissions.
#include <algorithm>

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
    InvalidateCommentIndex();
    comments.insert(comments.begin() + ptrdiff_t(std::min(index, comments.size())), r);
}

void TextStore::RemoveCommentAt(size_t index) {
    InvalidateCommentIndex();
    if (index < comments.size()) comments.erase(comments.begin() + ptrdiff_t(index));
}

bool TextStore::ResolveCommentParent(CommentRecord& r) {
    // Resolution follows parent links; a chain longer than the list is a cycle.
    std::vector<CommentRecord*> chain;
    CommentRecord* cur = &r;
    while (cur->parentParaId && cur->threadRoot == 0) {
        if (chain.size() > comments.size()) {
            for (auto* c : chain) c->flags |= CommentRecord::kRemoved;
            return false;
        }
        chain.push_back(cur);
        CommentRecord* parent = FindCommentByParaId(cur->parentParaId);
        if (!parent || parent == cur || (parent->flags & CommentRecord::kRemoved)) {
            for (auto* c : chain) c->flags |= CommentRecord::kRemoved;
            return false;
        }
        cur = parent;
    }
    // cur is top-level or an already resolved reply; resolve the chain downwards.
    for (size_t i = chain.size(); i-- > 0;) {
        CommentRecord* reply = chain[i];
        CommentRecord* parent = (i + 1 < chain.size()) ? chain[i + 1] : cur;
        reply->threadRoot = parent->parentParaId ? parent->threadRoot : parent->paraId;
        reply->depth = parent->depth + 1;
    }
    return true;
}

void TextStore::FinishComments() {
    if (comments.empty()) return;
    for (auto& c : comments)
        if ((c.flags & (CommentRecord::kStartSet | CommentRecord::kEndSet)) !=
            (CommentRecord::kStartSet | CommentRecord::kEndSet))
            c.flags |= CommentRecord::kRemoved;
    std::erase_if(comments,
                  [](const CommentRecord& c) { return c.flags & CommentRecord::kRemoved; });
    for (auto& c : comments)
        if (c.parentParaId && !(c.flags & CommentRecord::kRemoved)) ResolveCommentParent(c);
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
    comments = std::move(top);
    for (const CommentRecord& r : replies) {
        size_t at = SIZE_MAX;
        for (size_t i = 0; i < comments.size(); ++i)
            if (comments[i].depth == 0 && comments[i].paraId == r.threadRoot) {
                at = i;
                break;
            }
        if (at == SIZE_MAX) continue;
        const CommentRecord& root = comments[at];
        size_t k = at + 1;
        while (k < comments.size()) {
            const CommentRecord& c = comments[k];
            const bool sameThread = c.threadRoot == root.paraId && c.depth > 0;
            if (!sameThread || c.start != root.start || c.date > r.date) break;
            ++k;
        }
        comments.insert(comments.begin() + ptrdiff_t(k), r);
    }
    // The host numbers comments with 16 bits: the ones past that keep their
    // anchored text but lose the comment.
    if (comments.size() > hostblock::kMaxComments) comments.resize(hostblock::kMaxComments);
    uint32_t id = 1;
    for (auto& c : comments) c.id = id++;
    InvalidateCommentIndex();
}

void TextStore::AdjustCommentsOnDelete(uint32_t from, uint32_t to) {
    const uint32_t count = to - from + 1;
    for (auto& c : comments) {
        if (!(c.flags & CommentRecord::kStartSet) || (c.flags & CommentRecord::kRemoved)) continue;
        const bool endSet = (c.flags & CommentRecord::kEndSet) != 0;
        if (to <= c.start) {
            c.start -= count;
            if (endSet) c.end -= count;
            continue;
        }
        if (from <= c.start) c.start = from - 1;
        if (endSet && from <= c.end) c.end = to > c.end ? from - 1 : c.end - count;
        if (endSet && c.start >= c.end) c.flags |= CommentRecord::kRemoved;
    }
}

void TextStore::CutCommentsAt(uint32_t pos) {
    size_t i = 0;
    for (; i < comments.size() && comments[i].start < pos; ++i)
        if (comments[i].end > pos) {
            comments[i].end = pos;
            comments[i].flags |= CommentRecord::kEndSet;
        }
    comments.resize(i);
}

void TextStore::SplitCommentsAt(TextStore& head, StorySplitState& split, uint32_t pos) {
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
    for (auto& pp : permissions) {
        RangePermData& p = *pp;
        if (p.editor == 0 || p.start == 0xFFFFFFFF) continue;
        if (to <= p.start) {
            p.start -= count;
            if (p.end) p.end -= count;
            continue;
        }
        if (from <= p.start) p.start = from - 1;
        if (p.end && from <= p.end) p.end = to > p.end ? from - 1 : p.end - count;
        if (p.end && p.end <= p.start) p.editor = 0;
    }
}

void TextStore::CutPermissionsAt(uint32_t pos) {
    size_t i = 0;
    for (; i < permissions.size() && permissions[i]->start < pos; ++i)
        if (permissions[i]->end > pos) permissions[i]->end = pos;
    permissions.resize(i);
}

void TextStore::SplitPermissionsAt(TextStore& head, StorySplitState& split, uint32_t pos) {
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
