// The family names of a font from its TrueType/OpenType 'name' table, ordered
// by preference (the user's language, then English, then the East Asian
// languages, then the rest), so that the font table can match a font under
// any of its names and pick an alternative name in another language.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mw {

struct FontNameRecord {
    std::u16string name;
    std::u16string languageTag;  // from a format-1 language-tag record, else empty
    uint32_t language = 0;       // LCID; 0 when the name's language is a tag
    int32_t rank = 0;
};

// The rank of a name's language: 4 for the user's LCID (0 means none), 3 for
// 1033, 2 for 1028, 2052, 1041 and 1042, 1 for every other language.
int32_t FontNameRank(uint32_t language, uint32_t userLcid);

// Reads the family names (platform 3, encodings 0, 1 and 10, name ID 1) of the
// 'name' table `table` into `list`, which keeps its first record (the face
// name the system reports) when it has one; all later records are replaced.
// The list stays ordered by falling rank, in table order within a rank, with
// no two names equal when ASCII letters are compared without case. Returns 1
// when the table was read, 0 for a malformed table (the list then holds only
// its first record). Every offset and length of the table is checked.
int ReadFontFamilyNames(std::span<const uint8_t> table, std::vector<FontNameRecord>& list,
                        uint32_t userLcid);

}  // namespace mw
