/*
 * Checks how a document data record is built, written and validated. Setters fill a CDocData,
 * Bytes serialises it, and the tests then read header fields at fixed offsets or pass the bytes to
 * ValidateDocDataBlock. The serialised form starts with a 4-byte length, which the validator does
 * not expect, so the tests pass it the address 4 bytes further on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/cdoc_data.h"
#include "host/le_bytes.h"

using namespace mw;
using namespace mw::hostfmt;

namespace {

std::vector<uint8_t> Bytes(const CDocData& d) {
    std::vector<uint8_t> b(d.TotalBytes());
    d.Serialize(b.data());
    return b;
}

TEST(CDocData, NewRecordSerialisesTheDefaultHeader) {
    CDocData d;
    const auto b = Bytes(d);
    // 4 bytes of length and the 48-byte header; a new record has nothing behind them.
    ASSERT_EQ(b.size(), 52u);
    EXPECT_EQ(Ld32(b.data()), 48u);
    uint8_t expected[48] = {};
    CDocData::InitHeader(expected);
    EXPECT_EQ(0, memcmp(b.data() + 4, expected, 48));
    EXPECT_EQ(Ld32(b.data() + 4 + 4), 12240u);
    EXPECT_EQ(Ld32(b.data() + 4 + 20), 0x80000000u);
    EXPECT_TRUE(ValidateDocDataBlock(b.data() + 4, 48, nullptr));
}

TEST(CDocData, StringsKeepTheSize) {
    CDocData d;
    d.SetFirstString(u"abc");
    // The three characters and their terminator take 4 units or 8 bytes, so 48 grows to 56 and the
    // header field at 30 holds 8. An empty string stores no terminator either and brings both
    // back.
    EXPECT_EQ(d.SerializedSize(), 56u);
    EXPECT_EQ(Ld16(&d.Header()[30]), 8u);
    d.SetFirstString(u"");
    EXPECT_EQ(d.SerializedSize(), 48u);
    EXPECT_EQ(Ld16(&d.Header()[30]), 0u);
    // A title longer than the field can describe is cut at a character.
    d.SetSecondString(std::u16string(40000, u't'));
    EXPECT_EQ(d.SecondString().size(), CDocData::kMaxStringUnits);
    EXPECT_EQ(Ld16(&d.Header()[28]), (CDocData::kMaxStringUnits + 1) * 2);
}

TEST(CDocData, RangesTwiceKeepTheSizeAndTranslateNames) {
    CStringTable pool;
    pool.Add(u"one");
    CDocData d;
    std::vector<HostRangeRecord> r(3);
    r[0].nameId = 1;
    r[1].nameId = 0;
    r[2].nameId = 9;  // beyond the pool
    r[0].end = 5;
    d.SetRangesWithStrings(r, pool);
    const uint32_t size = d.SerializedSize();
    // The second call must replace the earlier ranges and strings; appending them would make the
    // record grow.
    d.SetRangesWithStrings(r, pool);
    EXPECT_EQ(d.SerializedSize(), size);
    EXPECT_EQ(d.Ranges()[0].nameId, 1u);
    EXPECT_EQ(d.Ranges()[1].nameId, 0u);
    // Ids count from 1 and 0 means no name, so an id the pool does not have becomes 0.
    EXPECT_EQ(d.Ranges()[2].nameId, 0u);
    const auto b = Bytes(d);
    DocDataView v;
    ASSERT_TRUE(ValidateDocDataBlock(b.data() + 4, b.size() - 4, &v));
    std::vector<std::u16string> list;
    LoadRecordStringList(v, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], u"one");
    EXPECT_EQ(StringTableOffset(b.data() + 4, b.size() - 4), 48u);
}

TEST(CDocData, ValidatorRejectsInconsistentRecords) {
    CDocData d;
    d.SetFirstString(u"path");
    auto b = Bytes(d);
    // String count 0 while the table has bytes.
    auto m = b;
    St32(m.data() + 4 + 38, 2);
    EXPECT_FALSE(ValidateDocDataBlock(m.data() + 4, m.size() - 4, nullptr));
    // A blob block running past the end.
    m = b;
    St16(m.data() + 4 + 32, 1);
    EXPECT_FALSE(ValidateDocDataBlock(m.data() + 4, m.size() - 4, nullptr));
    // Every truncation fails.
    for (size_t n = 0; n + 4 < b.size(); ++n)
        EXPECT_FALSE(ValidateDocDataBlock(b.data() + 4, n, nullptr)) << n;
}

}  // namespace
