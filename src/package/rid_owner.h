// Relationship ids: one process-wide counter from which every relationship of
// every package is numbered (never reset, so ids keep growing across exports;
// atomic, so exports on two threads never draw the same number), their
// "rId00001" text form, and the id list a relationship carries.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/error.h"

namespace mw {

// Increments the process-wide relationship counter and returns the new value
// (the first call in a process gives 1).
uint32_t NextRelationshipId();

// "rId" followed by `id` in decimal, zero-padded to at least five digits:
// 1 gives "rId00001", 123456 gives "rId123456".
std::u16string FormatRelationshipId(uint32_t id);

// Owner of a relationship's id list (exactly one id in practice).
class CRIdOwner {
  public:
    // Thrown when an id is asked for at an index that does not exist.
    class ErrBadIDIndex : public mw::exception {
      public:
        ErrBadIDIndex() : mw::exception(kErrGeneral) {}
    };
    // Thrown when a relation is constructed without an id slot.
    class ErrBadIDCount : public mw::exception {
      public:
        ErrBadIDCount() : mw::exception(kErrGeneral) {}
    };

    // Takes the ids; an id of 0 draws NextRelationshipId. Throws
    // ErrBadIDCount for an empty list.
    explicit CRIdOwner(std::initializer_list<uint32_t> ids);
    virtual ~CRIdOwner() = default;

    // Writes FormatRelationshipId of the id at `index` into `out` and returns
    // it; throws ErrBadIDIndex unless 0 <= index < IdCount().
    std::u16string& GetIdString(std::u16string& out, int32_t index) const;

    // The id at `index`; throws ErrBadIDIndex as above.
    uint32_t Id(int32_t index) const;
    size_t IdCount() const { return count_; }

  private:
    // The first id in place (a relationship has one), any further ones
    // behind `more_`.
    uint32_t first_ = 0;
    uint32_t count_ = 0;
    std::unique_ptr<uint32_t[]> more_;
};

}  // namespace mw
