// The name rules that keep bookmark and drawing-object names valid and unique
// in a package, and the recognition of the prefixes the export puts in front
// of names ("mvbm_N_", "_mv_id_N_", "_mv_ignore", "_Toc"), which the import
// strips or honours. One implementation serves both roads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace mw {

class CStringTable;

// Classes of hidden bookmark names.
enum HiddenBookmarkClass : uint32_t {
    kNotHidden = 0,
    kHiddenToc = 1,     // "_TOC"
    kHiddenHlk = 2,     // "_HLK"
    kHiddenHlt = 3,     // "_HLT"
    kHiddenRef = 4,     // "_REF"
    kHiddenGoBack = 5,  // "_GOBACK"
    kHiddenOleLink = 6  // "OLE_LINK"
};

// The hidden class of a bookmark name: its prefix compared without regard to
// ASCII case; names shorter than 4 characters are never hidden.
uint32_t ClassifyHiddenBookmark(std::u16string_view name);

// True for the hidden classes that are kept where a field refers to them:
// "_HLK", "_HLT", "_REF" and "OLE_LINK" names. "_TOC" names belong to the
// tables of contents and "_GOBACK" marks only the last edit.
bool IsReferableHiddenBookmark(std::u16string_view name);

// The bookmark a field instruction refers to: the first argument of REF,
// PAGEREF and NOTEREF, the location (switch \l) of HYPERLINK, or the keyword itself
// when it is no field keyword (a bare bookmark name is a REF field). Empty
// when the instruction names none.
std::u16string FieldInstructionBookmark(std::u16string_view instruction);

// The bookmark names the fields and links of a document refer to, compared
// without regard to ASCII case as bookmark names are.
class BookmarkReferences {
  public:
    void Add(std::u16string_view name);
    // Adds the bookmark `instruction` refers to (FieldInstructionBookmark).
    void AddFromInstruction(std::u16string_view instruction);
    bool Contains(std::u16string_view name) const;
    bool Empty() const { return keys_.empty(); }
    void Clear() { keys_.clear(); }

  private:
    std::unordered_set<std::u16string> keys_;
};

// Length of a leading "mvbm_" + digits (at least one) + "_", the final "_"
// included; 0 when the name does not begin so.
uint32_t NumberedBookmarkPrefixLength(std::u16string_view name);

// True when the name has at least 4 characters and begins with "TOC_".
bool IsTocBookmarkName(std::u16string_view name);

// For "TOC_" followed only by decimal digits that form a number from 1 to
// 4294967295: `out` = "_Toc" + those digits and the number is returned;
// otherwise `out` is emptied and 0 returned.
uint32_t TocNameToBookmark(std::u16string_view name, std::u16string& out);
// The number of TocNameToBookmark alone.
uint32_t TocNumber(std::u16string_view name);

// Adds `name` to `table` and returns the id of the name finally used: an
// empty name, one already carrying a "mvbm_N_" prefix, a hidden one (with
// `checkHidden`) or, with `unique`, one already present gets "mvbm_" +
// (++counter) + "_" in front, repeatedly, until the table grows.
uint32_t MakeUniqueBookmarkName(std::u16string_view name, CStringTable& table, uint32_t& counter,
                                bool unique, bool checkHidden);

// Length of a leading "_mv_id_" + digits (at least one) + "_", the final "_"
// included; 0 when absent.
uint32_t IdNamePrefixLength(std::u16string_view name);
// Removes such a prefix in place; false (name unchanged) when there is none.
bool StripIdNamePrefix(std::u16string& name);

// "_mv_ignore" marks a shape the import skips.
inline constexpr std::u16string_view kIgnoreMarker = u"_mv_ignore";
void AddIgnoreMarker(std::u16string& name);
bool IsIgnoreMarkerName(std::u16string_view name);

// True for a name beginning with "_mv_ignore" or with "_mv_id_N_".
bool HasGeneratedPrefix(std::u16string_view name);

// Adds an object name to `table` and returns the id finally used: a
// non-empty name without generated prefix that is new is kept; otherwise
// "_mv_id_" + (++counter) + "_" goes in front, repeatedly, until the table
// grows.
uint32_t MakeUniqueIdName(std::u16string_view name, CStringTable& table, uint32_t& counter);

}  // namespace mw
