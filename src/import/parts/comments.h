// The import's comments: which of the main story's comment records the
// readers of the comments part and of the parts that complete it are at, and
// the plain text of the comment being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace mw {

class CStringTable;
class TextStore;
struct CommentRecord;

// The records themselves live in the main story's store; each call names
// that store (null: no store, so no record).
class ImportComments {
  public:
    // Forgets the current record and the collected text.
    void Reset();

    // The current record; null when none.
    CommentRecord* Current(TextStore* store) const;
    // Appends an empty record and makes it current; the text starts empty.
    CommentRecord& Begin(TextStore& store);
    // The first record becomes current (a completing part starts over).
    void Rewind() {
        current_ = 0;
        byParaId_.clear();
        byDurableId_.clear();
    }
    // After every entry of a completing part, matched or not: the record
    // after the current one becomes current (none after the last), so that
    // parts listing the comments in order match without searching.
    void Advance(const TextStore* store);
    // The record that `paraId` (or `durableId`) names: the current record
    // when it matches, else the first such record; null when none. Entries
    // out of order are found through an index made on the first miss of a
    // part, so that a part that lists the comments backwards stays linear.
    CommentRecord* FindForParaId(TextStore* store, uint32_t paraId);
    CommentRecord* FindForDurableId(TextStore* store, uint32_t durableId);

    // The w14:paraId of a paragraph of the current comment (eight hex
    // digits) becomes the record's paragraph id; others are ignored.
    void SetParaId(TextStore* store, const std::u16string& value) const;
    // Ends the current comment: its text (without a final paragraph mark
    // when more is left) into `texts`, or the record is marked removed when
    // no text was read. The text then starts empty.
    void Finish(TextStore* store, CStringTable& texts);

    // The plain text of the comment being read, which the run and paragraph
    // readers append to.
    std::u16string& Text() { return text_; }
    const std::u16string& Text() const { return text_; }

  private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t current_ = kNone;  // index into the store's comments
    std::u16string text_;
    // Id -> index of the first record with it, made when first needed in a
    // completing part (the ids it looks up do not change while it is read).
    std::unordered_map<uint32_t, size_t> byParaId_, byDurableId_;
};

}  // namespace mw
