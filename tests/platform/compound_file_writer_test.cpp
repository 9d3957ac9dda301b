/*
 * Tests the writing of compound files from trees of CompoundNode values. A tree built with Storage
 * and Stream is turned into bytes by WriteCompoundTree, read back by ReadCompoundTree and compared
 * by ExpectSameTree. ExpectRedBlackDirectory looks at the raw directory bytes, since a round trip
 * alone does not show the shape of the sibling trees. Other tests expect refusals for bad names, a
 * wrong root type and damaged bytes, and the last ones cover OLE presentation streams inside a
 * tree and on their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "platform/compound_file.h"

namespace {

using namespace mw::platform;

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Reads little-endian; the caller makes sure that four bytes are left. The top byte is made
// unsigned before the shift, since as an int a value from 0x80 up would run into the sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

CompoundNode Storage(std::u16string name, std::vector<CompoundNode> children) {
    CompoundNode n;
    n.name = std::move(name);
    n.type = kCfbTypeStorage;
    n.children = std::move(children);
    return n;
}

CompoundNode Stream(std::u16string name, std::vector<uint8_t> data) {
    CompoundNode n;
    n.name = std::move(name);
    n.data = std::move(data);
    return n;
}

// Makes thirty directory entries: the root, its 6 children, 22 in "ObjectPool" and one leaf below
// "Deeper". The stream sizes cover zero, both sides of the 4096-byte cutoff and, through i * 37, a
// run of small ones from 0 to 740 bytes.
CompoundNode SampleTree() {
    CompoundNode root;
    root.type = kCfbTypeRoot;
    root.clsid = {0x00020906, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    root.children.push_back(Stream(u"\x01" u"CompObj", Pattern(100, 1)));
    root.children.push_back(Stream(u"WordDocument", Pattern(70000, 2)));
    root.children.push_back(Stream(u"Empty", {}));
    root.children.push_back(Stream(u"AtCutoff", Pattern(4096, 3)));
    root.children.push_back(Stream(u"BelowCutoff", Pattern(4095, 4)));
    std::vector<CompoundNode> inner;
    for (int i = 0; i < 21; ++i)
        inner.push_back(Stream(u"s" + std::u16string(1, char16_t(u'A' + i)), Pattern(i * 37, 10 + i)));
    inner.push_back(Storage(u"Deeper", {Stream(u"Leaf", Pattern(5000, 99))}));
    root.children.push_back(Storage(u"ObjectPool", std::move(inner)));
    return root;
}

// Compares two trees regardless of the order of siblings.
void ExpectSameTree(const CompoundNode& a, const CompoundNode& b) {
    // Equal child counts plus a lookup of each child by name are enough, as the writer refuses
    // siblings with equal names. FindChild ignores case, so the spelling is not compared. A
    // failing ASSERT ends the current call, not the whole test.
    EXPECT_EQ(a.type, b.type);
    EXPECT_TRUE(a.clsid == b.clsid);
    EXPECT_EQ(a.data, b.data);
    ASSERT_EQ(a.children.size(), b.children.size());
    for (const CompoundNode& c : a.children) {
        const CompoundNode* other = b.FindChild(c.name);
        ASSERT_NE(other, nullptr);
        ExpectSameTree(c, *other);
    }
}

// Checks the red-black shape of every sibling tree of the written directory:
// no red node has a red child and every path holds as many black nodes.
void ExpectRedBlackDirectory(const std::vector<uint8_t>& file, size_t entryCount) {
    const uint32_t firstDir = U32(file, 48);
    std::vector<std::vector<uint8_t>> entries;
    // The directory is written in consecutive sectors.
    for (size_t k = 0; k < entryCount; ++k) {
        // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512; entries are
        // 128 bytes long. Walking on without the FAT works only while the directory sectors are
        // consecutive.
        const size_t at = (firstDir + 1) * 512 + k * 128;
        ASSERT_LE(at + 128, file.size());
        entries.emplace_back(file.begin() + at, file.begin() + at + 128);
    }
    // Returns the number of black nodes on the way down, taken from the left side after checking
    // that the right side agrees; a missing child counts 0. Offset 67 is the colour, with 0 for
    // red, and 68 and 72 are the left and right links. A link outside the collected entries makes
    // at() throw.
    std::function<int(uint32_t, bool)> height = [&](uint32_t i, bool parentRed) -> int {
        if (i == kCfbNoStream) return 0;
        const auto& e = entries.at(i);
        const bool red = e[67] == 0;
        EXPECT_FALSE(red && parentRed);
        const int l = height(U32(e, 68), red);
        const int r = height(U32(e, 72), red);
        EXPECT_EQ(l, r);
        return l + (red ? 0 : 1);
    };
    for (const auto& e : entries) {
        // Siblings form one tree per storage, entered through the child link at offset 76, so each
        // storage is checked separately.
        if (e[66] == kCfbTypeRoot || e[66] == kCfbTypeStorage) height(U32(e, 76), false);
    }
}

TEST(CompoundFileWriterTest, TreeRoundTripsThroughTheReaderAndTheStorage) {
    const CompoundNode tree = SampleTree();
    std::vector<uint8_t> file;
    ASSERT_EQ(WriteCompoundTree(tree, &file), S_OK);
    EXPECT_EQ(file.size() % 512, 0u);
    EXPECT_EQ(U32(file, 0), 0xE011CFD0u);
    EXPECT_EQ(file[26], 3);  // version 3

    CompoundNode back;
    ASSERT_EQ(ReadCompoundTree(file.data(), file.size(), &back), S_OK);
    ExpectSameTree(tree, back);
    ExpectRedBlackDirectory(file, 30);  // root, 6, 21 + 1, 1

    // The read-only storage finds a top-level stream by name.
    IStorage* storage = nullptr;
    ASSERT_EQ(StgOpenStorageOnMemory(file.data(), file.size(), &storage), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(storage->OpenStream(u"worddocument", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                  &stream),
              S_OK);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize, 70000u);
    stream->Release();
    storage->Release();
}

TEST(CompoundFileWriterTest, FatBeyondTheHeaderSlotsGetsDifatSectors) {
    CompoundNode root;
    root.type = kCfbTypeRoot;
    // 110 FAT sectors describe more than 109 * 128 sectors.
    root.children.push_back(Stream(u"Big", Pattern(109 * 128 * 512 + 4096, 7)));
    std::vector<uint8_t> file;
    ASSERT_EQ(WriteCompoundTree(root, &file), S_OK);
    // The data takes 13952 + 8 = 13960 sectors. At 128 FAT entries per sector that needs 110 FAT
    // sectors, even before the FAT and the directory count their own.
    EXPECT_GT(U32(file, 44), 109u);  // FAT sectors
    EXPECT_EQ(U32(file, 72), 1u);    // one DIFAT sector
    CompoundNode back;
    ASSERT_EQ(ReadCompoundTree(file.data(), file.size(), &back), S_OK);
    ExpectSameTree(root, back);
}

TEST(CompoundFileWriterTest, BadNamesAndTypesAreRefused) {
    struct Case {
        const char* what;
        std::u16string first, second;
        HRESULT expected;
    } cases[] = {
        {"empty name", u"", u"b", STG_E_INVALIDNAME},
        {"32 characters", std::u16string(32, u'x'), u"b", STG_E_INVALIDNAME},
        {"same name in another case", u"Data", u"DATA", STG_E_INVALIDNAME},
        {"31 characters", std::u16string(31, u'x'), u"b", S_OK},
    };
    for (const Case& c : cases) {
        CompoundNode root;
        root.type = kCfbTypeRoot;
        root.children.push_back(Stream(c.first, {1}));
        root.children.push_back(Stream(c.second, {2}));
        std::vector<uint8_t> file;
        EXPECT_EQ(WriteCompoundTree(root, &file), c.expected) << c.what;
    }
    CompoundNode notRoot = Stream(u"x", {});
    std::vector<uint8_t> file;
    EXPECT_EQ(WriteCompoundTree(notRoot, &file), STG_E_INVALIDPARAMETER);
    CompoundNode root;
    root.type = kCfbTypeRoot;
    EXPECT_FALSE(root.SetStream(std::u16string(32, u'y'), {}));
    root.children.push_back(Storage(u"Sub", {}));
    // "Sub" is a storage, and a stream whose name differs only in case may not replace it.
    EXPECT_FALSE(root.SetStream(u"sub", {1}));
    EXPECT_TRUE(root.SetStream(u"New", {1, 2}));
    // This hits the stream "New" and replaces its data, rather than adding a sibling that the
    // writer would refuse.
    EXPECT_TRUE(root.SetStream(u"new", {3}));
    ASSERT_NE(root.FindChild(u"NEW"), nullptr);
    EXPECT_EQ(root.FindChild(u"NEW")->data, std::vector<uint8_t>{3});
}

TEST(CompoundFileWriterTest, DirectoryCycleAndCorruptBytesAreRefusedWhenRead) {
    const CompoundNode tree = SampleTree();
    std::vector<uint8_t> file;
    ASSERT_EQ(WriteCompoundTree(tree, &file), S_OK);
    // Point the root's child tree back at the root's first child from a leaf:
    // every entry's left link is set to the root's child.
    std::vector<uint8_t> cyclic = file;
    const uint32_t firstDir = U32(file, 48);
    const size_t rootAt = (firstDir + 1) * 512;
    const uint32_t child = U32(file, rootAt + 76);
    // Entries 1 to 3 share the first directory sector with the root (4 * 128 = 512), so plain
    // offsets reach them. The walk comes back to an entry it has already seen and has to stop with
    // an error and an empty tree.
    for (int k = 1; k < 4; ++k) {
        const size_t at = rootAt + k * 128;
        std::memcpy(&cyclic[at + 68], &child, 4);
    }
    CompoundNode back;
    EXPECT_EQ(ReadCompoundTree(cyclic.data(), cyclic.size(), &back), STG_E_DOCFILECORRUPT);
    EXPECT_TRUE(back.children.empty());

    std::vector<uint8_t> notCfb(1024, 0x41);
    EXPECT_TRUE(Failed(ReadCompoundTree(notCfb.data(), notCfb.size(), &back)));
    // Random damage never crashes or reads past the end.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> damaged = file;
        for (int k = 0; k < 8; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
        ReadCompoundTree(damaged.data(), damaged.size(), &back);
    }
}

TEST(CompoundFileWriterTest, MetafilePresentationIsCachedAndReadBack) {
    CompoundNode root = SampleTree();
    const std::vector<uint8_t> wmf = Pattern(300, 8);
    ASSERT_TRUE(CacheMetafilePresentation(&root, wmf.data(), wmf.size(), 2540, 1270));
    const CompoundNode* pres = root.FindChild(u"\x02OlePres000");
    ASSERT_NE(pres, nullptr);
    ASSERT_EQ(pres->data.size(), kOlePresHeaderSize + wmf.size());
    EXPECT_EQ(U32(pres->data, 0), 0xFFFFFFFFu);
    EXPECT_EQ(U32(pres->data, 4), CF_METAFILEPICT);
    EXPECT_EQ(U32(pres->data, 8), 4u);  // no target device
    EXPECT_EQ(U32(pres->data, 12), DVASPECT_CONTENT);
    EXPECT_EQ(U32(pres->data, 16), 0xFFFFFFFFu);

    // Written and read back: the presentation and every original stream.
    std::vector<uint8_t> file;
    ASSERT_EQ(WriteCompoundTree(root, &file), S_OK);
    CompoundNode back;
    ASSERT_EQ(ReadCompoundTree(file.data(), file.size(), &back), S_OK);
    ExpectSameTree(root, back);
    const auto presentations = ReadOlePresentations(back);
    ASSERT_EQ(presentations.size(), 1u);
    EXPECT_EQ(presentations[0].clipboardFormat, CF_METAFILEPICT);
    EXPECT_EQ(presentations[0].width, 2540u);
    EXPECT_EQ(presentations[0].height, 1270u);
    EXPECT_EQ(presentations[0].data, wmf);

    // A second caching replaces the content presentation; an icon
    // presentation stays and the new one takes the next free number.
    CompoundNode withIcon = SampleTree();
    std::vector<uint8_t> icon = MakeOlePresentationStream(CF_DIB, 0, 10, 10, wmf.data(), 40);
    // Byte 12 is the low byte of the aspect, which follows the tag, the format and the device size
    // of four bytes each.
    icon[12] = 4;  // DVASPECT_ICON
    withIcon.SetStream(u"\x02OlePres000", icon);
    // The icon holds OlePres000, so the first call adds a stream and the second replaces that one.
    // Two presentations remain, the later one with 20 bytes and not 10.
    ASSERT_TRUE(CacheMetafilePresentation(&withIcon, wmf.data(), 10, 1, 1));
    ASSERT_TRUE(CacheMetafilePresentation(&withIcon, wmf.data(), 20, 2, 2));
    const auto both = ReadOlePresentations(withIcon);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].clipboardFormat, CF_DIB);
    EXPECT_EQ(both[1].data.size(), 20u);
}

TEST(CompoundFileWriterTest, PresentationStreamsCutShortDoNotParse) {
    const std::vector<uint8_t> bits = Pattern(64, 9);
    const std::vector<uint8_t> whole = MakeOlePresentationStream(CF_METAFILEPICT, 0, 1, 2, bits.data(), bits.size());
    OlePresentation p;
    ASSERT_TRUE(ParseOlePresentationStream(whole.data(), whole.size(), &p));
    // No prefix may parse, from nothing up to one byte short, so both the header and the data
    // length have to be checked against what is there.
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(ParseOlePresentationStream(whole.data(), n, &p)) << n;
    // A format named by a string longer than the stream.
    std::vector<uint8_t> named = whole;
    // A leading 0xFFFFFFFF says that a format number follows; here the value is taken as the
    // length of a name instead. The bytes F0 7F 7F 7F give 0x7F7F7FF0, far beyond the stream.
    named[0] = 0xF0;
    named[1] = named[2] = named[3] = 0x7F;
    EXPECT_FALSE(ParseOlePresentationStream(named.data(), named.size(), &p));
}

}  // namespace
