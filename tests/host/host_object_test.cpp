// The host data of a CObject: display size and scales, the presentations
// made for objects without a picture, and name ids taken into a block's
// string table.
#include <gtest/gtest.h>

#include "common/metafile.h"
#include "host/host_object.h"
#include "host/le_bytes.h"

using namespace mw;

namespace {

// Four objects show what decides the result: a size alone gives the outline metafile, a size with
// a colour the filled one, no size a link name with its flag, and an existing link name leaves the
// object as it is.
TEST(HostObject, PresentationOfAnObjectWithoutPicture) {
    CObject sized;
    sized.width = 1440;
    sized.height = 720;
    sized.MakeUnknownFormatPicture();
    EXPECT_EQ(sized.metafile.Size(), kOutlineMetafileSize);
    EXPECT_EQ(sized.contentType, kMetafileContentType);
    EXPECT_EQ(sized.pictureLength, kOutlineMetafileSize);

    CObject filled;
    filled.width = filled.height = 100;
    filled.colour = 0x00FF00;
    filled.MakeUnknownFormatPicture();
    EXPECT_EQ(filled.metafile.Size(), kFilledMetafileSize);

    CObject unsized;
    unsized.MakeUnknownFormatPicture();
    EXPECT_EQ(unsized.linkName, u"Unknown Format");
    EXPECT_NE(unsized.flags & CObject::kUnknownFormatLink, 0u);

    CObject linked;
    linked.linkName = u"a.png";
    linked.width = linked.height = 100;
    linked.MakeUnknownFormatPicture();  // has a presentation already
    EXPECT_TRUE(linked.metafile.Empty());
}

TEST(HostObject, MadeMetafileGetsItsPlaceableHeader) {
    CObject o;
    o.flags = CObject::kHasPlaceableHeader;
    o.linkName = u"x";
    // 40000 does not fit a signed 16-bit coordinate, so the width is expected as 32767 while 500
    // passes unchanged. The header flag and link name set above must be gone afterwards.
    o.MakeMetafilePicture(40000, 500);  // capped to the metafile's range
    EXPECT_EQ(o.flags & CObject::kHasPlaceableHeader, 0u);
    EXPECT_NE(o.flags & CObject::kMetafileMadeA, 0u);
    EXPECT_NE(o.flags & CObject::kMetafileMadeB, 0u);
    EXPECT_TRUE(o.linkName.empty());
    EXPECT_TRUE(CheckPlaceableHeader(o.placeableHeader.data(), 22, false));
    // In the 22-byte placeable header, offsets 10 and 12 hold the right and bottom edges of the
    // bounding box and 14 the units per inch.
    EXPECT_EQ(hostfmt::Ld16(o.placeableHeader.data() + 10), 32767);
    EXPECT_EQ(hostfmt::Ld16(o.placeableHeader.data() + 12), 500);
    EXPECT_EQ(hostfmt::Ld16(o.placeableHeader.data() + 14), 1440);
}

TEST(HostObject, ResetGivesTheDefaultsBack) {
    CObject o;
    o.data.Assign("abc", 3);
    o.horizontalScale = 7;
    o.colour = 1;
    o.flags = 0xFFFF;
    o.ResetHostData();
    EXPECT_TRUE(o.data.Empty());
    EXPECT_EQ(o.horizontalScale, 100u);
    EXPECT_EQ(o.colour, CObject::kNoColour);
    EXPECT_EQ(o.flags, 0u);
    // The header is not merely zeroed by the reset: its leading key must be in place again.
    EXPECT_EQ(hostfmt::Ld32(o.placeableHeader.data()), CObject::kPlaceableKey);
}

TEST(HostObject, NameIdsBecomeBlockIdsOnce) {
    CStringTable names, texts, block;
    names.Add(u"first");
    names.Add(u"second");
    texts.Add(u"signer");
    block.Add(u"already");
    auto a = MakeCObject();
    a->nameId = 2;
    // The two ids index different tables: nameId counts in names, secondNameId in texts, both from
    // 1.
    a->secondNameId = 1;
    auto beyond = MakeCObject();
    // Beyond the two names in the table, so it must become 0, meaning no name, instead of being
    // carried over.
    beyond->nameId = 9;
    // The empty entry checks that the pass skips null objects.
    const std::vector<std::shared_ptr<StoryObject>> objects{a, nullptr, beyond};
    RemapObjectNameIds(objects, block, names, texts);
    EXPECT_EQ(a->nameId, 2u);  // "second" after "already"
    EXPECT_EQ(block.At(2), u"second");
    EXPECT_EQ(a->secondNameId, 3u);
    EXPECT_EQ(beyond->nameId, 0u);
    // A second pass leaves the translated ids alone.
    RemapObjectNameIds(objects, block, names, texts);
    EXPECT_EQ(a->nameId, 2u);
    // The three entries are "already", "second" and "signer". "first" is not copied because no
    // object refers to it, and the second pass must add no duplicates.
    EXPECT_EQ(block.Count(), 3u);
}

}  // namespace
