// Normalisation of an imported section and its host section block.
#include <algorithm>

#include "host/le_bytes.h"
#include "import/parts/section_record.h"
#include "import/props/border_readers.h"

namespace mw {

namespace {

// Positions of the number formats that give "decimal" when stored.
constexpr int32_t kNumberFormatBullet = 5;
// Together with the bullet position above, this index is singled out in SetPageNumberFormat. Both
// lie inside the table, so a plain range check would let them through.
constexpr int32_t kNumberFormatNone = 48;

constexpr uint32_t kTypeEvenPage = 1, kTypeOddPage = 4;
constexpr uint32_t kDisplayFirstPage = 1, kDisplayNotFirstPage = 2;
constexpr uint32_t kOffsetFromText = 1;
constexpr uint32_t kDefaultDistance = 720;

// Host block flags (G).
constexpr uint32_t kHostPortrait = 0x80000000u, kHostLandscape = 0x40000000u;
constexpr uint32_t kHostNewPage = 0x200, kHostNoNewPage = 0x100;
constexpr uint32_t kHostRestartNumbering = 0x400, kHostContinueNumbering = 0x800;
constexpr uint32_t kHostAutoColour = 0x40000000u;

// Lengths within the host block.
constexpr uint32_t kFixedLength = 50;

// A u16 field of the host block; larger values stand at the field's limit.
uint16_t ClampU16(int64_t value) {
    // Negative input becomes 0 and 70000 becomes 65535, where a bare cast would wrap 70000 round
    // to 4464.
    return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 0xFFFF));
}

// Keeps a distance only while it is below half the page height; equality already counts as too
// far. With a page height of 15840, half is 7920, so 8000 becomes 720. With a height of 1200, half
// is 600, the default would not fit either, and 600 becomes 0.
uint32_t NormalisedDistance(uint32_t distance, uint32_t half) {
    if (distance < half) return distance;
    return half > kDefaultDistance ? kDefaultDistance : 0;
}

}  // namespace

// Takes a signed index so that a negative one can be refused along with those past the table; each
// refused index is stored as decimal.
void SectionRecord::SetPageNumberFormat(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(kNumberFormatCount) ||
        index == kNumberFormatBullet || index == kNumberFormatNone) {
        pageNumberFormat = kNumberFormatDecimal;
    } else {
        pageNumberFormat = static_cast<uint32_t>(index);
    }
}

// First corrects the section's own fields, then derives the host block from the corrected values,
// so the order of the steps matters. Each host field is reset before it is filled, which keeps a
// repeated call from adding to an earlier block.
void SectionRecord::Normalise(uint32_t pageBorderWord) {
    using namespace hostfmt;
    // 1, 2. Margins.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::max(right, 0);
    bottom = std::max(bottom, 0);
    // Margins that leave no room between them are dropped as a pair, even when only one is large:
    // 7000 and 5240 on a width of 12240 both become 0. The 64-bit sum cannot overflow.
    if (int64_t(left) + right >= int64_t(pageWidth)) left = right = 0;
    if (int64_t(top) + bottom >= int64_t(pageHeight)) top = bottom = 0;
    // 3. Header and footer distances.
    const uint32_t half = pageHeight / 2;
    headerDistance = NormalisedDistance(headerDistance, half);
    footerDistance = NormalisedDistance(footerDistance, half);
    // 4. Columns.
    if (columnCount == 0) {
        columnCount = 1;
        flags |= kEqualColumns;
    }
    // The cap must precede the copies below, which take columnCount entries from columnWidths.
    columnCount = std::min(columnCount, kMaxSectionColumns);

    // 5. The host block.
    host = HostSectionFields{};
    hostColumns.fill(0);
    hostColumnWidths.clear();
    hostColumnSpacings.clear();
    hostPageBorder.fill(0);
    // Starts at the fixed part and grows with each variable part added below, so a part written
    // without its addition would leave the length short.
    hostLength = kFixedLength;
    host.headerDistance = ClampU16(headerDistance);
    host.footerDistance = ClampU16(footerDistance);
    host.pageWidth = pageWidth;
    host.pageHeight = pageHeight;
    host.leftMargin = ClampU16(left);
    host.topMargin = ClampU16(top);
    host.rightMargin = ClampU16(right);
    host.bottomMargin = ClampU16(bottom);
    const bool newPage = type == kTypeEvenPage || type == kTypeNextPage || type == kTypeOddPage;
    host.flags = (orientation == kOrientationPortrait ? kHostPortrait : kHostLandscape) +
                 (newPage ? kHostNewPage : kHostNoNewPage);

    hostLength += HostSectionRecord::kColumnBlockSize;
    St16(&hostColumns[HostSectionRecord::kColumnCount], static_cast<uint16_t>(columnCount));
    if (columnCount > 1) {
        if (flags & kColumnSeparator)
            St16(&hostColumns[HostSectionRecord::kColumnSeparatorLine],
                 HostSectionRecord::kSeparatorLine);
        if (flags & kEqualColumns) {
            // Equal columns need just the first spacing, which sits inside the column block, so
            // the length does not grow.
            St32(&hostColumns[HostSectionRecord::kColumnSpacing], columnSpacings[0]);
            host.flags |= HostSectionRecord::kEqualColumns;
        } else {
            // Counts n widths and n - 1 spacings of 4 bytes each: three columns add 5 * 4 = 20
            // bytes.
            hostLength += (2 * columnCount - 1) * 4;
            host.parts |= HostSectionRecord::kColumnWidths | HostSectionRecord::kColumnSpacings;
            hostColumnWidths.assign(columnWidths.begin(), columnWidths.begin() + columnCount);
            hostColumnSpacings.assign(columnSpacings.begin(),
                                      columnSpacings.begin() + (columnCount - 1));
        }
    } else {
        // A single column is marked equal whatever the section's own flag says.
        host.flags |= HostSectionRecord::kEqualColumns;
    }

    host.parts |= HostSectionRecord::kPageBorder;
    hostLength += HostSectionRecord::kPageBorderSize;
    St16(&hostPageBorder[HostSectionRecord::kBorderLength], HostSectionRecord::kPageBorderSize);
    // Left, top, right, bottom.
    constexpr std::size_t kSides[4] = {kSideLeft, kSideTop, kSideRight, kSideBottom};
    // Here i is the host's side order and kSides[i] the record's index, so the widths, spaces and
    // colours of one side share the same i.
    for (uint32_t i = 0; i < 4; ++i) {
        const Border& b = pageBorders[kSides[i]];
        St16(&hostPageBorder[HostSectionRecord::kBorderWidths + 2 * i],
             ClampU16(BorderWidthTwips(b, true)));
        St16(&hostPageBorder[HostSectionRecord::kBorderSpaces + 2 * i], ClampU16(b.space));
        // A value that does not fit in 24 bits is no plain colour and is written as automatic.
        St32(&hostPageBorder[HostSectionRecord::kBorderColours + 4 * i],
             b.colour >= 0x1000000u ? kHostAutoColour : b.colour);
    }
    // Just the two header and footer bits are taken from the caller's word; the display and offset
    // bits come from this section.
    uint32_t borderFlags = pageBorderWord & (HostSectionRecord::kBorderAroundHeader |
                                             HostSectionRecord::kBorderAroundFooter);
    if (borderDisplay == kDisplayFirstPage) borderFlags |= HostSectionRecord::kBorderFirstPageOnly;
    if (borderDisplay == kDisplayNotFirstPage)
        borderFlags |= HostSectionRecord::kBorderNotFirstPage;
    if (borderOffsetFrom == kOffsetFromText) borderFlags |= HostSectionRecord::kBorderFromText;
    St32(&hostPageBorder[HostSectionRecord::kBorderFlags], borderFlags);

    host.flags |= (flags & kPageNumberStartGiven) ? kHostRestartNumbering : kHostContinueNumbering;
}

}  // namespace mw
