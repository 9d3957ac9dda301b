// The small mappings between the file's vocabulary and the host's: Strict
// namespaces, tab leaders and line border styles.
#include "common/measure.h"

#include <algorithm>
#include <iterator>

namespace mw {

// Checks and cuts off the Strict root, finds the remaining path by binary search, and joins the
// Transitional root with the paired path. The path "drawingml/main" thus becomes
// "drawingml/2006/main". On false, out is unchanged.
bool MapStrictNamespace(const std::u16string& uri, std::u16string& out) {
    static constexpr std::u16string_view kStrictRoot = u"http://purl.oclc.org/ooxml/";
    static constexpr std::u16string_view kTransitionalRoot = u"http://schemas.openxmlformats.org/";
    struct Pair {
        std::u16string_view strict;
        std::u16string_view transitional;
    };
    // Paths under the two roots, sorted by the Strict path.
    static constexpr Pair kPairs[] = {
        {u"drawingml/chart", u"drawingml/2006/chart"},
        {u"drawingml/chartDrawing", u"drawingml/2006/chartDrawing"},
        {u"drawingml/diagram", u"drawingml/2006/diagram"},
        {u"drawingml/lockedCanvas", u"drawingml/2006/lockedCanvas"},
        {u"drawingml/main", u"drawingml/2006/main"},
        {u"drawingml/picture", u"drawingml/2006/picture"},
        {u"drawingml/spreadsheetDrawing", u"drawingml/2006/spreadsheetDrawing"},
        {u"drawingml/wordprocessingDrawing", u"drawingml/2006/wordprocessingDrawing"},
        {u"officeDocument/bibliography", u"officeDocument/2006/bibliography"},
        {u"officeDocument/characteristics", u"officeDocument/2006/characteristics"},
        {u"officeDocument/customProperties", u"officeDocument/2006/custom-properties"},
        {u"officeDocument/customXml", u"officeDocument/2006/customXml"},
        {u"officeDocument/customXmlDataProps", u"officeDocument/2006/customXmlDataProps"},
        {u"officeDocument/docPropsVTypes", u"officeDocument/2006/docPropsVTypes"},
        {u"officeDocument/extendedProperties", u"officeDocument/2006/extended-properties"},
        {u"officeDocument/math", u"officeDocument/2006/math"},
        {u"officeDocument/relationships", u"officeDocument/2006/relationships"},
        {u"officeDocument/sharedTypes", u"officeDocument/2006/sharedTypes"},
        {u"presentationml/main", u"presentationml/2006/main"},
        {u"schemaLibrary/main", u"schemaLibrary/2006/main"},
        {u"spreadsheetml/main", u"spreadsheetml/2006/main"},
        {u"wordprocessingml/main", u"wordprocessingml/2006/main"},
    };
    // Stops the build when an entry is lost or added by accident. It does not check the order, so
    // a new pair must be put in its sorted place by hand, or the search can miss entries.
    static_assert(std::size(kPairs) == 22);
    const std::u16string_view u(uri);
    // substr shortens its length to what is there, so a uri shorter than the root just compares
    // unequal. Past this test the cut below cannot start behind the end.
    if (u.substr(0, kStrictRoot.size()) != kStrictRoot) return false;
    const std::u16string_view path = u.substr(kStrictRoot.size());
    const Pair* it =
        std::lower_bound(std::begin(kPairs), std::end(kPairs), path,
                         [](const Pair& p, std::u16string_view k) { return p.strict < k; });
    // lower_bound returns the first entry not less than path, which need not be equal:
    // "drawingml/c" would stop at "drawingml/chart".
    if (it == std::end(kPairs) || it->strict != path) return false;
    // Both parts come from static data and uri is no longer read, so out may be the same string as
    // uri.
    out.assign(kTransitionalRoot);
    out.append(it->transitional);
    return true;
}

// Host codes 1 to 4 have a leader of their own; all others, 0 included, give kLeaderNone.
// TabLeaderFromXml takes each of the four back to the same code, so a new pair belongs in both
// switches.
uint32_t TabLeaderToXml(uint8_t hostLeader) {
    switch (hostLeader) {
        case 1:
            return kLeaderDot;
        case 2:
            return kLeaderMiddleDot;
        case 3:
            return kLeaderHyphen;
        case 4:
            return kLeaderUnderscore;
        default:
            return kLeaderNone;
    }
}

uint8_t TabLeaderFromXml(uint32_t index) {
    switch (index) {
        case kLeaderDot:
            return 1;
        // The host codes used here have no separate heavy leader, so it shares 4 with the
        // underscore. Going back through TabLeaderToXml therefore gives kLeaderUnderscore.
        case kLeaderHeavy:
            return 4;
        case kLeaderHyphen:
            return 3;
        case kLeaderMiddleDot:
            return 2;
        case kLeaderUnderscore:
            return 4;
        default:
            return 0;
    }
}

// Matches the whole name with exact case: "dotted" is found, "Dotted" and "none" are not. The
// order is by code unit, with upper case before lower case, which is why "dashSmallGap" stands
// before "dashed".
bool IsLineBorderStyleName(std::u16string_view name) {
    // Sorted.
    static constexpr std::u16string_view kLineStyles[] = {
        u"dashDotStroked",
        u"dashSmallGap",
        u"dashed",
        u"dotDash",
        u"dotDotDash",
        u"dotted",
        u"double",
        u"doubleWave",
        u"inset",
        u"outset",
        u"single",
        u"thick",
        u"thickThinLargeGap",
        u"thickThinMediumGap",
        u"thickThinSmallGap",
        u"thinThickLargeGap",
        u"thinThickMediumGap",
        u"thinThickSmallGap",
        u"thinThickThinLargeGap",
        u"thinThickThinMediumGap",
        u"thinThickThinSmallGap",
        u"threeDEmboss",
        u"threeDEngrave",
        u"triple",
        u"wave",
    };
    // Relies on that order; a name inserted out of place could make itself or its neighbours
    // unfindable.
    return std::binary_search(std::begin(kLineStyles), std::end(kLineStyles), name);
}

}  // namespace mw
