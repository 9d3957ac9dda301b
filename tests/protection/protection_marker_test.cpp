/*
 * Checks the text form of a protection record: twenty fields between two opening tokens and an end
 * token, each closed by ";". Some tests write a record out and compare its fields by index, others
 * build a marker by hand and read it into a record. Fields are known by position alone, so many
 * cases check that empty, absent, extra or refused values do not move the others. The last test
 * passes the same text through global memory handles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protection/password_hash.h"
#include "protection/protection_record.h"

namespace {

using mw::ProtectionRecord;

// Twenty fields are present even though most are empty: fields 10 to 18 hold nothing, and the "0"
// before the end token is field 19.
constexpr char16_t kResetMarker[] =
    u"__MV_PERM__;__MV_ZEL_Begin__;none;0;1;;;;0;;hash;typeAny;;;;;;;;;;0;__MV_ZEL_End__;";

std::u16string Marker(const ProtectionRecord& r) {
    // The string is copied out of the view because the buffer behind it ends with this function.
    // EXPECT is used since ASSERT cannot return from a function with a result.
    mw::SecretString out;
    EXPECT_EQ(S_OK, r.WriteMarkerString(out));
    return std::u16string(out.View());
}

// Splits a marker at ";" into its items.
std::vector<std::u16string> Items(const std::u16string& marker) {
    std::vector<std::u16string> items;
    size_t start = 0;
    for (size_t i = 0; i < marker.size(); ++i) {
        if (marker[i] == u';') {
            items.push_back(marker.substr(start, i - start));
            start = i + 1;
        }
    }
    // Text behind the last ";" would be dropped silently. For "a;b" the loop yields only "a" and
    // leaves start at 2 while the size is 3, so this check fails.
    EXPECT_EQ(marker.size(), start) << "marker must end with ';'";
    return items;
}

// Builds "__MV_PERM__;__MV_ZEL_Begin__;<fields>;__MV_ZEL_End__;".
std::u16string MakeMarker(const std::vector<std::u16string>& fields) {
    std::u16string m = u"__MV_PERM__;__MV_ZEL_Begin__;";
    // Each field brings its own ";", so an empty string in the list becomes an empty field and
    // keeps its place.
    for (const auto& f : fields) m += f + u";";
    return m + u"__MV_ZEL_End__;";
}

TEST(ProtectionMarkerTest, ResetRecordGivesThePublishedMarker) {
    ProtectionRecord r;
    EXPECT_EQ(kResetMarker, Marker(r));
}

TEST(ProtectionMarkerTest, PasswordMarkerFields) {
    ProtectionRecord r;
    ASSERT_EQ(S_OK, r.SetPassword(u"Example", 7, true));
    const auto items = Items(Marker(r));
    // Two opening tokens, twenty fields and the end token make 23 items.
    ASSERT_EQ(23u, items.size());
    EXPECT_EQ(u"__MV_PERM__", items[0]);
    EXPECT_EQ(u"__MV_ZEL_Begin__", items[1]);
    EXPECT_EQ(u"__MV_ZEL_End__", items[22]);
    // Shifts the index past the opening tokens, so f[0] is field 0 and f[19] is items[21].
    const std::u16string* f = &items[2];
    EXPECT_EQ(u"none", f[0]);
    EXPECT_EQ(u"0", f[1]);
    EXPECT_EQ(u"1", f[2]);
    EXPECT_EQ(u"SHA-512", f[3]);
    // Base64 turns each three bytes, or the rest of them, into four characters: the 64-byte digest
    // gives 88 and the 16-byte salt gives 24.
    EXPECT_EQ(88u, f[4].size());
    EXPECT_EQ(24u, f[5].size());
    EXPECT_EQ(u"100000", f[6]);
    EXPECT_EQ(u"rsaAES", f[7]);
    EXPECT_EQ(u"hash", f[8]);
    EXPECT_EQ(u"typeAny", f[9]);
    EXPECT_EQ(u"14", f[10]);
    // SetPassword leaves these five fields unset, and they must still be written as empty items.
    for (int i = 11; i <= 15; ++i) EXPECT_TRUE(f[i].empty()) << i;
    EXPECT_EQ(u"24", f[16]);
    // 32782 is 0x800E, whose low part is the 14 already seen in field 10.
    EXPECT_EQ(u"32782", f[17]);
    EXPECT_EQ(u"1691282814", f[18]);  // 0x64CEED7E
    EXPECT_EQ(u"1", f[19]);
}

TEST(ProtectionMarkerTest, WrittenMarkerParsesBackToTheSameMarker) {
    ProtectionRecord r;
    ASSERT_EQ(S_OK, r.SetPassword(u"round trip", 10, true));
    // These values are set on top of the password so that the round trip also covers fields that a
    // password alone leaves empty.
    r.SetEditMode(u"readOnly");
    r.SetFormatting(true);
    r.SetCryptProvider(u"Provider Name");
    r.SetAlgIdExtSource(u"src");
    r.SetCryptProviderTypeExt(u"00000018");
    r.SetCryptProviderTypeExtSource(u"src2");
    const std::u16string first = Marker(r);
    // Completing a record that already has its algorithm must change nothing, so both settings
    // have to reproduce the first text exactly.
    for (bool complete : {false, true}) {
        ProtectionRecord back;
        ASSERT_EQ(S_OK, back.FromMarkerString(first, complete));
        EXPECT_EQ(first, Marker(back));
        EXPECT_EQ(S_OK, back.CheckPassword(u"round trip", 10));
    }
    ProtectionRecord reset;
    ASSERT_EQ(S_OK, reset.FromMarkerString(kResetMarker, true));
    EXPECT_EQ(kResetMarker, Marker(reset));
}

TEST(ProtectionMarkerTest, MalformedMarkersFail) {
    // The cases include a foreign first token, a missing begin token, a missing or unterminated
    // end token, and text too short to hold any field.
    const std::u16string bad[] = {
        u"x;__MV_PERM__;__MV_ZEL_Begin__;none;__MV_ZEL_End__;",
        u"__MV_PERM__;__MV_ZEL_Begin__;none;0;1;",
        u"__MV_PERM__;none;__MV_ZEL_End__;",
        u"__MV_PERM__;__MV_ZEL_Begin__;readOnly;__MV_ZEL_End__",  // end marker lacks ";"
        u"__MV_PERM__",
        u";",
    };
    for (const auto& m : bad) {
        ProtectionRecord r;
        // The edit mode is set beforehand, so finding kEditNone afterwards shows that a failed
        // parse resets the record and does not keep its old values.
        r.SetEditMode(u"forms");
        EXPECT_EQ(E_FAIL, r.FromMarkerString(m, false)) << std::string(m.begin(), m.end());
        EXPECT_EQ(mw::kEditNone, r.EditMode());
    }
    ProtectionRecord r;
    // An empty string counts as success, unlike the lone ";" in the list above.
    EXPECT_EQ(S_OK, r.FromMarkerString(u"", true));
}

TEST(ProtectionMarkerTest, FieldCountsAndEmptyFields) {
    std::vector<std::u16string> many(25, u"");
    many[0] = u"readOnly";
    many[6] = u"7";
    many[20] = u"forms";  // beyond field 19: ignored
    ProtectionRecord r;
    ASSERT_EQ(S_OK, r.FromMarkerString(MakeMarker(many), false));
    EXPECT_EQ(mw::kEditReadOnly, r.EditMode());
    EXPECT_EQ(7, r.SpinCount());

    ProtectionRecord five;
    // Only fields 0 to 4 are given, so the later getters must report reset values: class 1, spin
    // count 0 and a valid legacy key. "YWJj" decodes to the three bytes of "abc".
    ASSERT_EQ(S_OK, five.FromMarkerString(MakeMarker({u"comments", u"1", u"0", u"SHA-1", u"YWJj"}),
                                          false));
    EXPECT_EQ(mw::kEditComments, five.EditMode());
    EXPECT_TRUE(five.Formatting());
    EXPECT_FALSE(five.Enforcement());
    EXPECT_EQ(u"SHA-1", five.AlgorithmName());
    EXPECT_EQ(3u, five.HashBytes().size());
    EXPECT_EQ(0, five.SpinCount());
    EXPECT_EQ(1, five.CryptAlgorithmClass());
    EXPECT_TRUE(five.LegacyKeyValid());

    ProtectionRecord junk;
    ASSERT_EQ(S_OK, junk.FromMarkerString(MakeMarker({u"", u"maybe", u"maybe"}), false));
    EXPECT_TRUE(junk.Formatting());  // a value that does not parse gives 1
    EXPECT_TRUE(junk.Enforcement());
}

TEST(ProtectionMarkerTest, LineFeedMakesAnEmptyTokenAndSkipsTwoUnits) {
    // "\nX" stands for one empty field; the next field starts behind the X.
    ProtectionRecord r;
    ASSERT_EQ(S_OK, r.FromMarkerString(
                        u"__MV_PERM__;__MV_ZEL_Begin__;\nXreadOnly;1;__MV_ZEL_End__;", false));
    EXPECT_EQ(mw::kEditNone, r.EditMode());  // field 0 was the line feed
    EXPECT_TRUE(r.Formatting());             // "readOnly" as field 1 does not parse
    EXPECT_TRUE(r.Enforcement());            // "1" is field 2
}

TEST(ProtectionMarkerTest, PublishedVectorThroughAMarker) {
    std::vector<std::u16string> fields(20, u"");
    fields[0] = u"readOnly";
    fields[1] = u"0";
    fields[2] = u"1";
    // Field 3 stays empty, so the algorithm has to be found from the 4 in field 10, even though
    // completion is not asked for.
    fields[4] = u"MUHbcmpC9AnlLsd9v3lW0j30y6E=";
    fields[5] = u"2Z+i7o/0EZyUNakVeWzU/w==";
    fields[6] = u"100000";
    fields[7] = u"rsaFull";
    fields[8] = u"hash";
    fields[9] = u"typeAny";
    fields[10] = u"4";
    fields[19] = u"0";
    ProtectionRecord r;
    ASSERT_EQ(S_OK, r.FromMarkerString(MakeMarker(fields), false));
    EXPECT_EQ(mw::kHashSha1, r.HashAlgorithm());
    EXPECT_EQ(S_OK, r.CheckPassword(u"Example", 7));
    EXPECT_EQ(E_FAIL, r.CheckPassword(u"example", 7));
}

// A document value with ";" cannot plant fields: the record refuses it, and
// the marker keeps its twenty fields.
TEST(ProtectionMarkerTest, SemicolonInAValueCannotShiftFields) {
    ProtectionRecord r;
    // Written unchanged, each ";" inside the value would add an item and push the later fields on,
    // so that 99999999 would land in another field.
    r.SetCryptProvider(u"x;;;;;;;99999999;");
    r.SetAlgIdExtSource(u"a;b");
    const auto items = Items(Marker(r));
    EXPECT_EQ(23u, items.size());
    // Equality with the reset marker shows that refused values are left out whole and not cut at
    // the first ";".
    EXPECT_EQ(kResetMarker, Marker(r));
}

TEST(ProtectionMarkerTest, MarkerToHGlobalHoldsTheTerminatedString) {
    ProtectionRecord r;
    HGLOBAL h = r.MarkerToHGlobal();
    ASSERT_NE(nullptr, h);
    const size_t length = std::char_traits<char16_t>::length(kResetMarker);
    // The size is in bytes: two for each unit, with one more unit for the terminator.
    EXPECT_EQ((length + 1) * 2, GlobalSize(h));
    const auto* p = static_cast<const char16_t*>(GlobalLock(h));
    ASSERT_NE(nullptr, p);
    // No length is passed here, so the comparison relies on the terminator stored in the block.
    EXPECT_EQ(std::u16string(kResetMarker), std::u16string(p));
    GlobalUnlock(h);
    EXPECT_EQ(nullptr, GlobalFree(h));

    // Starting from a value that is no real handle means the call has to overwrite it for the lock
    // below to work.
    HGLOBAL out = reinterpret_cast<HGLOBAL>(1);
    ASSERT_EQ(S_OK, r.EncryptToHGlobal(u"pw", 2, &out, true));
    ASSERT_NE(nullptr, out);
    p = static_cast<const char16_t*>(GlobalLock(out));
    ProtectionRecord back;
    // The marker is parsed before the unlock, since p points into the block.
    EXPECT_EQ(S_OK, back.FromMarkerString(p, false));
    EXPECT_EQ(S_OK, back.CheckPassword(u"pw", 2));
    GlobalUnlock(out);
    GlobalFree(out);
}

}  // namespace
