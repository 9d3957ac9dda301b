/*
 * Checks reading, expanding and writing of ZIP archives held in memory. The reading tests build an
 * archive with ZipBuilder or byte by byte, often overwrite header fields in place, open it with
 * ZipPackage and expand entries through Extract. The writing tests add entries to a ZipPackage,
 * save it to a global memory handle, copy the bytes out and free the handle, then read the bytes
 * back or hand them to external tools. An opened package depends on the archive's bytes, so each
 * string has to stay alive and unchanged while its package is in use.
 */
#include "package/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/global_memory.h"
#include "support/zip_fixture.h"

using namespace mw::zip;
using mwtest::ZipBuilder;
using mwtest::ZipEntryInput;

namespace {

// The pointer borrows the string's storage and is valid only until the string is changed or
// destroyed.
const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}
uint32_t Length(const std::string& s) {
    return static_cast<uint32_t>(s.size());
}

std::string AsString(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}
// An empty buffer may have a null Data(), as it does after Release(), so the empty case never
// touches the pointer.
std::string AsString(const ZipExpandBuffer& b) {
    return b.Size() == 0 ? std::string() : std::string(b.Data(), b.Data() + b.Size());
}

// Opens `archive` (which must outlive `zip`) and expects success.
void OpenOrFail(ZipPackage& zip, const std::string& archive) {
    // ASSERT_TRUE needs a function returning void, which is why the package is passed in by
    // reference instead of being returned.
    ASSERT_TRUE(zip.Open(Bytes(archive), Length(archive)));
}

// The two setters report differently: SetName gives 1 for success and 0 for failure, SetData gives
// a ZipResult. EXPECT is used because ASSERT cannot stand in a function that returns a value.
Part MakeEntry(const std::u16string& name, const std::string& content) {
    Part part;
    EXPECT_EQ(1u, part.SetName(name));
    EXPECT_EQ(kZipOk, part.SetData(Bytes(content), Length(content)));
    return part;
}

// Looks `name` up and expands it; the ZipResult, or kZipNoCentralRecord when
// absent. Both ways of expanding must agree (into a vector, and into a fresh
// and a used expand buffer).
ZipResult Extract(const ZipPackage& zip, const std::string& name, std::string* content) {
    Part part;
    if (zip.GetPartUtf8(name, part) != 1) return kZipNoCentralRecord;
    std::vector<uint8_t> bytes;
    const ZipResult result = part.GetData(bytes);
    if (content != nullptr) *content = AsString(bytes);
    if (result != kZipOk) {
        // A failed expansion must leave the vector empty, so that no partly expanded bytes reach a
        // caller.
        EXPECT_TRUE(bytes.empty());
    }
    ZipExpandBuffer fresh, used;
    const std::string other = "<w:t>a part expanded before</w:t>";
    Part previous = MakeEntry(u"previous.xml", other);
    // Expanding another entry first gives `used` both old bytes and an old owner, which the
    // expansions below have to replace.
    EXPECT_EQ(kZipOk, previous.GetData(used));
    for (ZipExpandBuffer* buffer : {&fresh, &used}) {
        EXPECT_EQ(result, part.GetData(*buffer));
        // After a success the buffer belongs to `part`; after a failure it belongs to neither
        // entry, and `bytes` is empty, so the comparison below then demands an empty buffer too.
        EXPECT_EQ(result == kZipOk, buffer->Holds(part));
        EXPECT_FALSE(buffer->Holds(previous));
        EXPECT_EQ(AsString(bytes), AsString(*buffer));
    }
    return result;
}

// Repeats a 16-character text but raises each character by one for every 997 bytes passed, so the
// data compresses well without being one plain repetition. At i = 1000 the index is 1000 % 16 = 8,
// a 't', and 1000 / 997 = 1 makes it 'u'.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>("<w:p>text</w:p>\n"[i % 16] + i / 997);
    return s;
}

size_t FindLast(const std::string& hay, const std::string& needle) {
    return hay.rfind(needle);
}

// Overwrites four bytes, low byte first, as ZIP fields are stored: 0x12345678 becomes 78 56 34 12.
// The length stays the same, so offsets worked out before a patch remain valid after it.
void Patch32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Patch16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

const std::string kEndSig("PK\x05\x06", 4);
const std::string kCentralSig("PK\x01\x02", 4);

// Appends the low byte first. Put32 and Put64 write their low half first through this function,
// which makes every width little-endian.
void Put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
void Put64(std::string& out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}
// Splits the value into two 32-bit halves, low half first; 1ull << 32 thus writes four zero bytes
// and then 01 00 00 00.
void Patch64(std::string& s, size_t at, uint64_t v) {
    Patch32(s, at, static_cast<uint32_t>(v));
    Patch32(s, at + 4, static_cast<uint32_t>(v >> 32));
}

// Field offsets inside the one-entry ZIP64 archive below.
struct Zip64Layout {
    // Counted from this offset, the uncompressed size is at +4 and the compressed size at +12.
    size_t localExtra = 0;    // the local ZIP64 field (tag, size, uncompressed, compressed)
    // The values start behind the 4-byte tag and size: uncompressed size at +4, compressed size at
    // +12, local header offset at +20.
    size_t centralZip64 = 0;  // the central ZIP64 field (tag, size, three values)
    // The patches below use these positions in the record: +16 disk number, +32 total entries, +40
    // directory size, +48 directory offset.
    size_t zip64End = 0;      // the ZIP64 end record
    // The disk number is at +4 and the offset of the ZIP64 end record at +8.
    size_t locator = 0;
};

// A one-entry stored archive in the form a ZIP64 writer gives when every
// field overflows: both headers hold markers and take their sizes (and the
// local header offset) from ZIP64 extra fields, the central one behind an
// unrelated field; the end record holds markers and a locator points to the
// ZIP64 end record.
std::string Zip64Archive(const std::string& name, const std::string& content,
                         Zip64Layout* layout) {
    // The data is stored, so the checksum of the content is also that of the bytes in the archive;
    // both headers repeat it.
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    std::string out;
    Put32(out, 0x04034B50);
    // Version 45 is the one that ZIP64 fields need. The zeros are the flags, the stored method,
    // the time and the date.
    for (uint16_t v : {45, 0, 0, 0, 0}) Put16(out, v);
    Put32(out, crc);
    // All ones in a 32-bit size means that the true value is in the ZIP64 extra field.
    Put32(out, 0xFFFFFFFF);
    Put32(out, 0xFFFFFFFF);
    Put16(out, static_cast<uint16_t>(name.size()));
    // The extra field takes 20 bytes: 2 for the tag, 2 for the size and two 8-byte values.
    Put16(out, 20);
    out += name;
    layout->localExtra = out.size();
    Put16(out, 1);
    Put16(out, 16);
    Put64(out, content.size());
    Put64(out, content.size());
    out += content;

    const size_t directory = out.size();
    Put32(out, 0x02014B50);
    for (uint16_t v : {45, 45, 0, 0, 0, 0}) Put16(out, v);
    Put32(out, crc);
    Put32(out, 0xFFFFFFFF);
    Put32(out, 0xFFFFFFFF);
    Put16(out, static_cast<uint16_t>(name.size()));
    // 9 bytes for the time stamp field (4 of header and 5 of data) and 28 for the ZIP64 field (4
    // of header and three 8-byte values). A wrong sum would make the reader take the next record's
    // start from the wrong place.
    Put16(out, 9 + 28);
    for (uint16_t v : {0, 0, 0}) Put16(out, v);
    Put32(out, 0);
    Put32(out, 0xFFFFFFFF);
    out += name;
    // A reader has to step over this field by its size to find the ZIP64 one, so code that looks
    // only at the first extra field fails.
    Put16(out, 0x5455);  // a time stamp field first
    Put16(out, 5);
    out += std::string(5, '\x01');
    layout->centralZip64 = out.size();
    Put16(out, 1);
    Put16(out, 24);
    Put64(out, content.size());
    Put64(out, content.size());
    // The only entry starts at the very beginning of the archive, so its local header offset is 0.
    Put64(out, 0);
    const size_t directorySize = out.size() - directory;

    layout->zip64End = out.size();
    Put32(out, 0x06064B50);
    // The record's length leaves out its own first 12 bytes, the signature and this field: 2 + 2 +
    // 4 + 4 + 4 * 8 = 44.
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, 1);
    Put64(out, 1);
    Put64(out, directorySize);
    Put64(out, directory);
    layout->locator = out.size();
    Put32(out, 0x07064B50);
    Put32(out, 0);
    // The locator stands directly before the ordinary end record, which is how a reader finds it;
    // from here it learns where the ZIP64 end record starts.
    Put64(out, layout->zip64End);
    Put32(out, 1);
    Put32(out, 0x06054B50);
    // The two disk numbers are 0, and both entry counts hold the 16-bit marker that sends the
    // reader to the ZIP64 end record.
    for (uint16_t v : {0, 0, 0xFFFF, 0xFFFF}) Put16(out, v);
    Put32(out, 0xFFFFFFFF);
    Put32(out, 0xFFFFFFFF);
    Put16(out, 0);
    return out;
}

// An archive written by ZipPackage of `count` empty entries named "0", "1", ...
std::string WriteEmptyEntries(uint32_t count) {
    ZipPackage zip;
    // SetData refuses a null pointer that comes with a length; an empty entry here passes a real
    // address and the length 0.
    const uint8_t none = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Part part;
        const std::string name = std::to_string(i);
        // Widening character by character is enough because the names are ASCII digits.
        part.SetName(std::u16string(name.begin(), name.end()));
        part.SetData(&none, 0);
        EXPECT_EQ(1u, zip.AddPart(std::move(part)));
    }
    HGLOBAL handle = nullptr;
    // A size of 0 means that nothing was saved. The handle belongs to the caller, so its bytes are
    // copied out before it is freed.
    EXPECT_NE(0u, zip.SaveToHGlobal(&handle));
    const std::string archive = handle != nullptr ? mwtest::HGlobalToBytes(handle) : std::string();
    if (handle != nullptr) GlobalFree(handle);
    return archive;
}

// --- Opening -------------------------------------------------------------

TEST(ZipOpenTest, RefusesInputsWithoutAValidEndRecord) {
    ZipPackage zip;
    EXPECT_FALSE(zip.Open(nullptr, 100));
    // 22 bytes is the size of an end record without a comment, so this input is as long as one but
    // has no signature.
    const std::string small(22, '\0');
    EXPECT_FALSE(ZipPackage().Open(Bytes(small), Length(small)));
    const std::string text = "this is not a zip archive, only some text that is long enough";
    EXPECT_FALSE(ZipPackage().Open(Bytes(text), Length(text)));
    // An end record at offset 0 is never tested.
    std::string onlyEnd = ZipBuilder().Add("a", "x").Build();
    // Moves the real end record to the front and adds 8 bytes, giving 30 in all: the input is
    // longer than one record, and its only signature is at offset 0.
    onlyEnd = onlyEnd.substr(onlyEnd.size() - 22) + std::string(8, '\0');
    EXPECT_FALSE(ZipPackage().Open(Bytes(onlyEnd), Length(onlyEnd)));
}

// The third argument of Add chooses deflate. The sizes cover a large compressed entry, a stored
// one, and an empty entry in each form.
TEST(ZipOpenTest, ReadsStoredAndDeflatedEntriesByteForByte) {
    const std::string big = Pattern(200000);
    const std::string archive = ZipBuilder()
                                    .Add("word/document.xml", big, true)
                                    .Add("media/image1.png", Pattern(5000), false)
                                    .Add("empty.txt", "", false)
                                    .Add("empty-deflated.txt", "", true)
                                    .Build();
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(4u, zip.PartCount());
    std::string content;
    EXPECT_EQ(kZipOk, Extract(zip, "word/document.xml", &content));
    EXPECT_EQ(big, content);
    EXPECT_EQ(kZipOk, Extract(zip, "media/image1.png", &content));
    EXPECT_EQ(Pattern(5000), content);
    EXPECT_EQ(kZipOk, Extract(zip, "empty.txt", &content));
    EXPECT_EQ("", content);
    EXPECT_EQ(kZipOk, Extract(zip, "empty-deflated.txt", &content));
    EXPECT_EQ("", content);
}

// Look-up is case-sensitive and does not turn "\" into "/". From "//word/document.xml" only one
// slash is dropped, and the one that is left prevents a match.
TEST(ZipOpenTest, LooksNamesUpExactlyWithOneLeadingSlashDropped) {
    const std::string archive =
        ZipBuilder().Add("word/document.xml", "doc").Add("caf\xC3\xA9/n.xml", "utf8").Build();
    ZipPackage zip;
    OpenOrFail(zip, archive);
    Part part;
    EXPECT_EQ(1u, zip.GetPart(u"/word/document.xml", part));
    EXPECT_EQ("word/document.xml", part.GetName());
    EXPECT_EQ(1u, zip.GetPart(u"word/document.xml", part));
    // The archive holds the name as UTF-8 while GetPart takes UTF-16, so this match needs the
    // conversion between them.
    EXPECT_EQ(1u, zip.GetPart(u"caf\u00E9/n.xml", part));
    EXPECT_EQ(0u, zip.GetPart(u"Word/Document.xml", part));
    EXPECT_EQ(0u, zip.GetPart(u"//word/document.xml", part));
    EXPECT_EQ(0u, zip.GetPart(u"word\\document.xml", part));
    // A miss leaves the out entry untouched.
    EXPECT_EQ("caf\xC3\xA9/n.xml", part.GetName());
}

TEST(ZipOpenTest, FindsTheEndRecordBehindACommentOrTrailingBytes) {
    // 70,000 bytes is more than the record's 16-bit comment length can state (65,535), so the end
    // record lies far from the end of the input and must still be found.
    const std::string withComment =
        ZipBuilder().Add("a.xml", "<a/>").Comment(std::string(70000, 'c')).Build();
    ZipPackage zip;
    OpenOrFail(zip, withComment);
    EXPECT_EQ(kZipOk, Extract(zip, "a.xml", nullptr));

    // Trailing bytes after the record, including a false end record that
    // claims 0 entries and one whose directory reaches past it.
    std::string trailing = ZipBuilder().Add("a.xml", "<a/>").Build();
    std::string fake = trailing.substr(trailing.size() - 22);
    Patch16(fake, 10, 0);
    trailing += fake;
    // The last 44 bytes are the true end record and the fake behind it, so this copies the true
    // one. Its directory size is then made too large, and the reader must pass over both false
    // records to reach the true one.
    std::string pastEnd = trailing.substr(trailing.size() - 44, 22);
    Patch32(pastEnd, 12, 0x7FFFFFFF);
    trailing += pastEnd + "junk";
    ZipPackage zip2;
    OpenOrFail(zip2, trailing);
    EXPECT_EQ(kZipOk, Extract(zip2, "a.xml", nullptr));
}

TEST(ZipOpenTest, EndRecordsWithBadDirectoriesAreRejected) {
    const std::string good = ZipBuilder().Add("a.xml", "<a/>").Add("b.xml", "<b/>").Build();
    // Nothing follows the end record, and without a comment it is 22 bytes long.
    const size_t end = good.size() - 22;
    // The first central record ends where the last one begins. It has 46 fixed bytes and the
    // 5-byte name "a.xml", so stepping back 51 bytes gives its start; the assertion below confirms
    // this with a search from the front.
    const size_t dir = FindLast(good, kCentralSig) - (46 + 5);  // first central record
    ASSERT_EQ(dir, good.find(kCentralSig));

    struct Case {
        const char* what;
        size_t at;
        int width;
        uint32_t value;
    };
    // Each row damages one field of the good archive. Within the end record, +4 and +6 are disk
    // numbers, +10 the total entries and +12 the directory size; within a central record, +32 is
    // the comment length and +42 the local header offset. Offset 0 is the first local header's
    // signature.
    const Case cases[] = {
        {"disk number", end + 4, 16, 1},
        {"directory disk", end + 6, 16, 1},
        {"zero entries", end + 10, 16, 0},
        {"directory past the end record", end + 12, 32, 0x10000},
        {"local header inside the directory", dir + 42, 32, static_cast<uint32_t>(dir)},
        {"local header beyond the end record", dir + 42, 32, static_cast<uint32_t>(end + 1)},
        {"local signature missing", 0, 32, 0x12345678},
        {"record longer than the directory", dir + 32, 16, 0x4000},
        {"central signature wrong", dir, 32, 0x02014B51},
    };
    for (const Case& c : cases) {
        // A new copy for each row keeps the damage from adding up, so a refusal can come only from
        // the row's own field.
        std::string bad = good;
        if (c.width == 16)
            Patch16(bad, c.at, static_cast<uint16_t>(c.value));
        else
            Patch32(bad, c.at, c.value);
        EXPECT_FALSE(ZipPackage().Open(Bytes(bad), Length(bad))) << c.what;
    }
}

TEST(ZipOpenTest, DirectoryEndingAtADigitalSignatureRecordKeepsEntriesReadSoFar) {
    std::string archive = ZipBuilder().Add("a.xml", "<a/>").Add("b.xml", "<b/>").Build();
    const size_t second = FindLast(archive, kCentralSig);
    // Turn the second central record into a digital-signature record.
    archive[second + 2] = 0x05;
    // The signature's last two bytes are now 05 05 in place of 01 02. The end record still counts
    // two entries, but opening succeeds with the one that was read before this record.
    archive[second + 3] = 0x05;
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(kZipOk, Extract(zip, "a.xml", nullptr));
    EXPECT_EQ(kZipNoCentralRecord, Extract(zip, "b.xml", nullptr));
}

// The duplicate check ignores the case of ASCII letters although look-up does not:
// "word/document.xml" and "Word/Document.XML" could each be looked up, yet an archive that holds
// both is refused.
TEST(ZipOpenTest, NamesEqualUpToAsciiCaseDoNotOpen) {
    struct Case {
        const char* first;
        const char* second;
        bool opens;
    };
    const Case cases[] = {
        {"dup.xml", "dup.xml", false},
        {"word/document.xml", "Word/Document.XML", false},
        {"[Content_Types].xml", "[content_types].xml", false},
        {"word/a.xml", "word/b.xml", true},
        // Only ASCII letters fold: these differ in a non-ASCII byte.
        {"word/\xC3\xA9.xml", "word/\xC3\x89.xml", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        // "other.xml" comes first and has no duplicate, so the count of 0 below shows that a
        // refused archive drops the entries already read.
        const std::string archive =
            ZipBuilder().Add("other.xml", "x").Add(c.first, "1").Add(c.second, "2").Build();
        ZipPackage zip;
        EXPECT_EQ(c.opens, zip.Open(Bytes(archive), Length(archive)));
        EXPECT_EQ(!c.opens, zip.HasDuplicateName());
        EXPECT_EQ(c.opens ? 3u : 0u, zip.PartCount());
    }
    // A failure for another reason does not report a duplicate.
    const std::string junk(200, 'x');
    ZipPackage zip;
    EXPECT_FALSE(zip.Open(Bytes(junk), Length(junk)));
    EXPECT_FALSE(zip.HasDuplicateName());
}

TEST(ZipOpenTest, MoreThanTheEntryLimitDoesNotOpen) {
    // The limit itself is still allowed; the refusal starts with one entry more.
    std::string archive = WriteEmptyEntries(kMaxReadEntries);
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(kMaxReadEntries, zip.PartCount());

    archive = WriteEmptyEntries(kMaxReadEntries + 1);
    EXPECT_FALSE(ZipPackage().Open(Bytes(archive), Length(archive)));
}

TEST(ZipOpenTest, ManyFailingEndRecordCandidatesEndTheScan) {
    // A directory of 3000 records whose end record claims one more; copies of
    // that record behind it each walk the whole directory before failing.
    ZipBuilder builder;
    for (int i = 0; i < 3000; ++i) builder.Add("e" + std::to_string(i), "", false);
    std::string archive = builder.Build();
    std::string end = archive.substr(archive.size() - 22);
    // The count is one more than the 3000 records present, so the mismatch shows only after all of
    // them have been read.
    Patch16(end, 10, 3001);
    archive.resize(archive.size() - 22);
    // Testing every copy in full would mean 5000 * 3000 = 15 million record reads.
    for (int i = 0; i < 5000; ++i) archive += end;
    EXPECT_FALSE(ZipPackage().Open(Bytes(archive), Length(archive)));
}

// --- Entries pointing outside the input ----------------------------------

TEST(ZipOpenTest, ReadsCountsSizesAndOffsetsFromTheZip64Records) {
    // The archive keeps markers in its ordinary count, size and offset fields, so opening it and
    // getting the content back shows that the ZIP64 values were used.
    Zip64Layout layout;
    const std::string archive = Zip64Archive("word/document.xml", "<w:document/>", &layout);
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(1u, zip.PartCount());
    std::string content;
    EXPECT_EQ(kZipOk, Extract(zip, "word/document.xml", &content));
    EXPECT_EQ("<w:document/>", content);
}

// Wrong values that are needed to find the directory or a local header make Open fail. Wrong
// values in the local field, or a size that is too large, let the archive open and show up only
// when the entry is expanded.
TEST(ZipOpenTest, FaultyZip64RecordsAreRefusedWithoutTrustingTheirValues) {
    struct Case {
        const char* what;
        void (*patch)(std::string& archive, const Zip64Layout& at);
        bool opens;              // the archive opens...
        // Rows that do not open carry kZipOk here only as a filler; the loop reads this value when
        // `opens` is true.
        ZipResult entryResult;   // ...and its entry gives this
    };
    const Case cases[] = {
        {"locator points past the input",
         [](std::string& a, const Zip64Layout& at) { Patch64(a, at.locator + 8, 1ull << 40); },
         false, kZipOk},
        {"locator points into the end record",
         [](std::string& a, const Zip64Layout& at) { Patch64(a, at.locator + 8, at.locator); },
         false, kZipOk},
        {"locator names another disk",
         [](std::string& a, const Zip64Layout& at) { Patch32(a, at.locator + 4, 1); }, false,
         kZipOk},
        {"ZIP64 end record on another disk",
         [](std::string& a, const Zip64Layout& at) { Patch32(a, at.zip64End + 16, 2); }, false,
         kZipOk},
        {"ZIP64 end record with a wrong signature",
         [](std::string& a, const Zip64Layout& at) { Patch32(a, at.zip64End, 0x06054B50); },
         false, kZipOk},
        {"entry count of 2^40",
         [](std::string& a, const Zip64Layout& at) { Patch64(a, at.zip64End + 32, 1ull << 40); },
         false, kZipOk},
        {"directory past the ZIP64 end record",
         [](std::string& a, const Zip64Layout& at) {
             // The locator's offset is written as the directory size. Added to the directory's
             // start, it reaches beyond the ZIP64 end record, before which the directory has to
             // end.
             Patch64(a, at.zip64End + 40, at.locator);
         },
         false, kZipOk},
        {"directory offset beyond 4 GiB",
         [](std::string& a, const Zip64Layout& at) { Patch64(a, at.zip64End + 48, 1ull << 33); },
         false, kZipOk},
        {"central ZIP64 field without the local header offset",
         [](std::string& a, const Zip64Layout& at) { Patch16(a, at.centralZip64 + 2, 16); }, false,
         kZipOk},
        {"local header offset beyond 4 GiB",
         [](std::string& a, const Zip64Layout& at) {
             // 1ull << 32 is the first value that no longer fits in 32 bits.
             Patch64(a, at.centralZip64 + 20, 1ull << 32);
         },
         false, kZipOk},
        {"local ZIP64 field without the compressed size",
         [](std::string& a, const Zip64Layout& at) { Patch16(a, at.localExtra + 2, 8); }, true,
         kZipBadRange},
        {"local and central sizes disagree",
         [](std::string& a, const Zip64Layout& at) { Patch64(a, at.localExtra + 12, 5); }, true,
         kZipBadRange},
        {"expanded size beyond 4 GiB",
         [](std::string& a, const Zip64Layout& at) {
             // This size may be valid in ZIP64 but does not fit the 32-bit sizes used for
             // expansion, hence kZipUnsupported and not kZipBadRange.
             Patch64(a, at.centralZip64 + 4, 1ull << 32);
         },
         true, kZipUnsupported},
    };
    for (const Case& c : cases) {
        Zip64Layout layout;
        std::string archive = Zip64Archive("a.xml", "<a/>", &layout);
        c.patch(archive, layout);
        ZipPackage zip;
        ASSERT_EQ(c.opens, zip.Open(Bytes(archive), Length(archive))) << c.what;
        if (c.opens) {
            EXPECT_EQ(c.entryResult, Extract(zip, "a.xml", nullptr)) << c.what;
        }
    }
}

TEST(ZipEntryTest, DataBeyondTheInputIsRefusedNotRead) {
    // "b.xml" shows that one bad entry does not affect the others: Open succeeds, and the fault is
    // reported only for the entry being expanded.
    std::string archive = ZipBuilder().Add("a.xml", Pattern(3000), false).Add("b.xml", "b").Build();
    const size_t dir = archive.find(kCentralSig);
    // Claim more compressed (and uncompressed) bytes than the input holds.
    Patch32(archive, dir + 20, 0x00F00000);
    // Both fields get 15,728,640, so the stored entry's two central sizes still agree with each
    // other while going far beyond an archive of a few thousand bytes.
    Patch32(archive, dir + 24, 0x00F00000);
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(kZipBadRange, Extract(zip, "a.xml", nullptr));
    EXPECT_EQ(kZipOk, Extract(zip, "b.xml", nullptr));
}

TEST(ZipEntryTest, LocalNameRunningPastTheInputSkipsTheEntry) {
    std::string archive = ZipBuilder().Add("b.xml", "b").Add("a.xml", "a", false).Build();
    // The second local header's name length runs past the whole input.
    const size_t secondLocal = archive.find("PK\x03\x04", 4);
    // The search above starts at offset 4 to skip the signature of the first local header, which
    // is at offset 0.
    ASSERT_NE(std::string::npos, secondLocal);
    // +26 is the name length in a local header. With 65,535 the entry's data would start past the
    // end of the input, so Open leaves this entry out and keeps the other one.
    Patch16(archive, secondLocal + 26, 0xFFFF);
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(1u, zip.PartCount());
    EXPECT_EQ(kZipOk, Extract(zip, "b.xml", nullptr));
}

TEST(ZipEntryTest, StoredEntryWhoseSizesDisagreeIsRefused) {
    std::string archive = ZipBuilder().Add("a.xml", "0123456789", false).Add("b", "b").Build();
    const size_t dir = archive.find(kCentralSig);
    // A stored entry is a plain copy, so its two sizes must be equal; 20 against 10 cannot be
    // true.
    Patch32(archive, dir + 24, 20);  // uncompressed 20, compressed 10
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(kZipBadRange, Extract(zip, "a.xml", nullptr));
}

TEST(ZipEntryTest, LocalAndCentralSizesThatDisagreeAreRefused) {
    // Without a data descriptor both headers carry the sizes; an entry whose
    // headers contradict each other is not trusted.
    for (const size_t localField : {size_t{18}, size_t{22}}) {
        std::string archive = ZipBuilder().Add("a.xml", std::string(300, 'x')).Build();
        Patch32(archive, localField, 83886378);
        ZipPackage zip;
        OpenOrFail(zip, archive);
        EXPECT_EQ(kZipBadRange, Extract(zip, "a.xml", nullptr)) << localField;
    }
}

// --- Checks of extracted entries -----------------------------------------

TEST(ZipEntryTest, ResultCodesOfUnusualEntries) {
    const std::string text = "<w:document>text</w:document>";
    // Every entry has the same text, so a single comparison in the loop below covers all those
    // that expand.
    auto entryOf = [&](const char* name, bool deflate) {
        ZipEntryInput e;
        e.name = name;
        e.bytes = text;
        e.deflate = deflate;
        return e;
    };
    ZipBuilder builder;
    {
        auto e = entryOf("badcrc-stored", false);
        e.crc = 0x12345678;
        builder.Add(e);
    }
    {
        auto e = entryOf("badcrc-deflated", true);
        e.crc = 0x12345678;
        builder.Add(e);
    }
    {
        auto e = entryOf("v45", true);
        e.versionNeeded = 45;
        builder.Add(e);
    }
    {
        auto e = entryOf("v10", false);
        e.versionNeeded = 10;
        builder.Add(e);
    }
    {
        auto e = entryOf("v63", true);
        e.versionNeeded = 63;
        builder.Add(e);
    }
    {
        auto e = entryOf("method12", true);
        e.method = 12;
        builder.Add(e);
    }
    {
        auto e = entryOf("descriptor-deflated", true);
        e.dataDescriptor = true;
        builder.Add(e);
    }
    {
        auto e = entryOf("descriptor-stored", false);
        e.dataDescriptor = true;
        builder.Add(e);
    }
    {
        auto e = entryOf("descriptor-badcrc", true);
        e.dataDescriptor = true;
        e.crc = 1;
        builder.Add(e);
    }
    {
        // The text has 29 bytes and the header says 5. The stream must give exactly the declared
        // size: one that goes on past it is an error and is not cut off there.
        auto e = entryOf("declared-short", true);  // expands past its declared size
        e.declaredSize = 5;
        builder.Add(e);
    }
    {
        auto e = entryOf("declared-long", true);  // ends before its declared size
        // Declares 39 bytes for a stream that ends after 29, which must not be taken for a
        // complete entry.
        e.declaredSize = static_cast<uint32_t>(text.size() + 10);
        builder.Add(e);
    }
    builder.Add("plain", text);
    std::string archive = builder.Build();
    ZipPackage zip;
    OpenOrFail(zip, archive);

    struct Case {
        const char* name;
        ZipResult expected;
    };
    // Version 45 is accepted and 63 is not, whatever the method. With a data descriptor the
    // checksum still counts, as "descriptor-badcrc" shows.
    const Case cases[] = {
        {"badcrc-stored", kZipCrcMismatch},
        {"badcrc-deflated", kZipCrcMismatch},
        {"v45", kZipOk},
        {"v10", kZipOk},
        {"v63", kZipUnsupported},
        {"method12", kZipUnsupported},
        {"descriptor-deflated", kZipOk},
        {"descriptor-stored", kZipOk},
        {"descriptor-badcrc", kZipCrcMismatch},
        {"declared-short", kZipStreamError},
        {"declared-long", kZipStreamError},
        {"plain", kZipOk},
    };
    for (const Case& c : cases) {
        std::string content;
        EXPECT_EQ(c.expected, Extract(zip, c.name, &content)) << c.name;
        if (c.expected == kZipOk) {
            EXPECT_EQ(text, content) << c.name;
        }
    }
}

// The flag in either header is enough to refuse the entry, so a header pair that disagrees cannot
// pass its bytes off as plain content.
TEST(ZipEntryTest, EncryptedEntriesAreRefusedNotReadAsPlainBytes) {
    struct Case {
        const char* label;
        uint16_t localFlags;
        uint16_t centralFlags;
        bool deflate;
    };
    const Case cases[] = {
        {"both headers, deflated", kFlagEncrypted, kFlagEncrypted, true},
        {"both headers, stored", kFlagEncrypted, kFlagEncrypted, false},
        {"local header only", kFlagEncrypted, 0, false},
        {"central header only", 0, kFlagEncrypted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZipEntryInput secret;
        secret.name = "secret.xml";
        secret.bytes = "<plain/>";
        secret.deflate = c.deflate;
        secret.localFlags = c.localFlags;
        secret.centralFlags = c.centralFlags;
        const std::string archive = ZipBuilder().Add("open.xml", "ok").Add(secret).Build();
        ZipPackage zip;
        OpenOrFail(zip, archive);
        // The text put in here proves that a refused entry clears the output and does not simply
        // leave it alone.
        std::string content = "untouched";
        EXPECT_EQ(kZipEncrypted, Extract(zip, "secret.xml", &content));
        EXPECT_EQ("", content);
        EXPECT_EQ(kZipOk, Extract(zip, "open.xml", &content));
        EXPECT_EQ("ok", content);
    }
}

TEST(ZipEntryTest, Version45WithAZip64FieldIsUnsupported) {
    ZipEntryInput e;
    e.name = "big";
    e.bytes = "x";
    e.versionNeeded = 45;
    std::string archive = ZipBuilder().Add(e).Build();
    const size_t dir = archive.find(kCentralSig);
    // Version 45 alone is accepted, as the "v45" entry above shows; the marker in the uncompressed
    // size is what makes this entry unsupported.
    Patch32(archive, dir + 24, 0xFFFFFFFF);  // uncompressed size held in a ZIP64 field
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(kZipUnsupported, Extract(zip, "big", nullptr));
}

TEST(ZipEntryTest, DeflatedEntryWithNoCompressedBytesIsAStreamError) {
    ZipEntryInput e;
    e.name = "a";
    e.bytes = "";
    e.deflate = false;
    // With `deflate` off the builder keeps the bytes as they are, while the header names method 8.
    // The entry thus claims to be deflated but has no stream at all, and the declared 10 bytes can
    // never be produced.
    e.method = 8;
    e.declaredSize = 10;
    std::string archive = ZipBuilder().Add(e).Build();
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(kZipStreamError, Extract(zip, "a", nullptr));
}

// --- Expansion limits ----------------------------------------------------

TEST(ZipBombTest, EntryDeclaringMoreThanTheEntryLimitIsRefusedBeforeAllocating) {
    // 2 MiB of junk "deflated" data declaring 1.5 GiB: within the ratio, over the cap.
    ZipEntryInput e;
    e.name = "huge";
    // 3u << 29 is 1,610,612,736 bytes, 768 times these 2,097,152, so the ratio limit does not
    // apply. The junk is no deflate stream either: getting kZipRefused and not kZipStreamError
    // shows that the limit is checked before any expansion.
    e.bytes = std::string(2 << 20, 'j');
    e.deflate = false;
    e.method = 8;
    e.declaredSize = 3u << 29;
    std::string archive = ZipBuilder().Add(e).Build();
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(kZipRefused, Extract(zip, "huge", nullptr));
}

TEST(ZipBombTest, EntryExpandingBeyondTheRatioIsRefused) {
    // A real stream of 8 MiB zeros declared as 64 MiB: over 1 MiB and over 1,100:1.
    ZipEntryInput e;
    e.name = "bomb";
    e.bytes = std::string(8 << 20, '\0');
    // Deflate reaches about 1,032:1 at best, so 8 MiB of zeros take roughly 8 KiB. Declaring 64
    // MiB brings the ratio to about 8,000:1.
    e.declaredSize = 64u << 20;
    std::string archive = ZipBuilder().Add(e).Build();
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(kZipRefused, Extract(zip, "bomb", nullptr));

    // The same stream with its true size stays below the ratio and expands.
    ZipEntryInput ok = e;
    ok.name = "zeros";
    // Without a declared size the builder writes the true one. Its ratio cannot pass deflate's own
    // maximum of about 1,032:1, which lies below the limit of 1,100:1.
    ok.declaredSize.reset();
    std::string archive2 = ZipBuilder().Add(ok).Build();
    ZipPackage zip2;
    OpenOrFail(zip2, archive2);
    std::string content;
    EXPECT_EQ(kZipOk, Extract(zip2, "zeros", &content));
    EXPECT_EQ(e.bytes, content);
}

TEST(ZipBombTest, EntriesPastTheArchiveLimitAreRefused) {
    // Three entries of 1 MiB junk each declaring 900 MiB (ratio 900:1): the
    // third brings the archive past 2 GiB.
    ZipBuilder builder;
    for (const char* name : {"p1", "p2", "p3"}) {
        ZipEntryInput e;
        e.name = name;
        e.bytes = std::string(1 << 20, 'j');
        e.deflate = false;
        e.method = 8;
        // 900 MiB is 943,718,400 bytes. Two entries make 1,887,436,800, still below 2 GiB
        // (2,147,483,648); the third makes 2,831,155,200.
        e.declaredSize = 900u << 20;
        builder.Add(e);
    }
    std::string archive = builder.Build();
    ZipPackage zip;
    OpenOrFail(zip, archive);
    EXPECT_EQ(kZipRefused, Extract(zip, "p3", nullptr));
    Part first;
    ASSERT_EQ(1u, zip.GetPartUtf8("p1", first));
    // The first entry is only asked about its limits, because its junk bytes could not be expanded
    // anyway.
    EXPECT_TRUE(first.WithinEntryLimits());
}

// --- Writing -------------------------------------------------------------

TEST(ZipWriteTest, SetDataFillsBothHeaders) {
    Part empty;
    const uint8_t none = 0;
    // Length 0 with a real pointer is a valid empty entry and is stored, not deflated. A null
    // pointer with a length is refused.
    EXPECT_EQ(kZipOk, empty.SetData(&none, 0));
    EXPECT_EQ(kMethodStored, empty.Method());
    EXPECT_EQ(0u, empty.CompressedSize());
    EXPECT_EQ(0u, empty.ExternalAttributes());
    EXPECT_EQ(kZipNoLocalHeader, empty.SetData(nullptr, 5));

    const std::string text = Pattern(10000);
    Part part;
    EXPECT_EQ(kZipOk, part.SetData(Bytes(text), Length(text)));
    // Method, checksum and name length exist in both headers, and every setter has to keep the two
    // in step; readers refuse an entry whose headers disagree.
    EXPECT_EQ(kMethodDeflated, Load16(part.CentralHeader().data(), kCentralMethod));
    EXPECT_EQ(kMethodDeflated, Load16(part.LocalHeader().data(), kLocalMethod));
    EXPECT_EQ(kExternalAttributesArchive, part.ExternalAttributes());
    EXPECT_EQ(text.size(), part.UncompressedSize());
    EXPECT_LT(part.CompressedSize(), text.size());
    const auto crc = static_cast<uint32_t>(crc32(0, Bytes(text), Length(text)));
    EXPECT_EQ(crc, Load32(part.CentralHeader().data(), kCentralCrc));
    EXPECT_EQ(crc, Load32(part.LocalHeader().data(), kLocalCrc));
    EXPECT_TRUE(part.OwnsData());

    EXPECT_EQ(0u, part.SetName(u""));
    EXPECT_EQ(1u, part.SetName(u"word/document.xml"));
    EXPECT_EQ(17u, Load16(part.CentralHeader().data(), kCentralNameLength));
    EXPECT_EQ(17u, Load16(part.LocalHeader().data(), kLocalNameLength));
    // The header's name length has 16 bits, so 70,000 characters cannot be stated. The failed call
    // must leave the earlier name as it was.
    EXPECT_EQ(0u, part.SetName(std::u16string(70000, u'a')));
    EXPECT_EQ("word/document.xml", part.GetName());

    // A copy owns its own bytes.
    Part copy(part);
    // Gives the original new data of 3 bytes; if the copy shared its storage, the full text could
    // not come back below.
    part.SetData(Bytes(text), 3);
    std::vector<uint8_t> out;
    EXPECT_EQ(kZipOk, copy.GetData(out));
    EXPECT_EQ(text, AsString(out));
}

TEST(ZipEntryTest, ExpandBufferIsReusedAndKeepsTheEntryItHolds) {
    const std::string big = Pattern(300000), small = Pattern(1000);
    const std::string archive =
        ZipBuilder().Add("big.xml", big, true).Add("small.xml", small, true).Build();
    ZipPackage zip;
    OpenOrFail(zip, archive);
    Part bigPart, smallPart;
    ASSERT_EQ(1u, zip.GetPartUtf8("big.xml", bigPart));
    ASSERT_EQ(1u, zip.GetPartUtf8("small.xml", smallPart));
    ZipExpandBuffer buffer;
    // The large entry has to go first, so that the storage is big enough for the small one and
    // need not be replaced.
    ASSERT_EQ(kZipOk, bigPart.GetData(buffer));
    // Kept to compare addresses: the same pointer after the next expansion proves that the storage
    // was reused.
    const uint8_t* storage = buffer.Data();
    // A smaller entry goes into the same storage; the larger one comes back.
    ASSERT_EQ(kZipOk, smallPart.GetData(buffer));
    EXPECT_EQ(storage, buffer.Data());
    EXPECT_EQ(small, AsString(buffer));
    EXPECT_FALSE(buffer.Holds(bigPart));
    // The buffer now holds the small entry, so this call must expand the large one again in full
    // and not trust what is left of its bytes.
    ASSERT_EQ(kZipOk, bigPart.GetData(buffer));
    EXPECT_EQ(big, AsString(buffer));
    // A refused entry is refused even when the buffer holds its bytes.
    bigPart.Refuse();
    // The buffer still holds this entry from the call above, so a shortcut for held entries must
    // not come before the check for refusal. The refusal also empties the buffer and ends its hold
    // on the entry.
    EXPECT_EQ(kZipRefused, bigPart.GetData(buffer));
    EXPECT_EQ(0u, buffer.Size());
    EXPECT_FALSE(buffer.Holds(bigPart));
    buffer.Release();
    EXPECT_EQ(nullptr, buffer.Data());
}

// Data handed to the deflater in pieces of any size gives the entry SetData
// gives for all of it at once: headers, CRC and compressed bytes.
TEST(ZipWriteTest, DeflaterInPiecesMatchesSetData) {
    std::string large;
    // A fixed seed gives the same data on every run, and the unsigned arithmetic wraps in a
    // defined way.
    uint32_t seed = 7;
    for (int i = 0; i < 300000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // About three characters in four are 'x' and the rest are letters from 'a' to 'z', so the
        // text compresses but not trivially.
        large += (seed >> 16) % 4 == 0 ? static_cast<char>('a' + (seed >> 8) % 26) : 'x';
    }
    // Bytes that do not compress: their output runs over several of the
    // deflater's output pieces (64 KiB, doubling up to 4 MiB).
    std::string noise(9 * 1024 * 1024, '\0');
    // 64 KiB doubling up to 4 MiB adds up to 8,128 KiB over seven pieces. The noise has 9,216 KiB,
    // so its output needs at least one piece more after the largest size is reached.
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        // The higher bits are used because the low bits of such a generator repeat after a short
        // period.
        c = static_cast<char>(seed >> 23);
    }
    // The empty row never enters the loop that appends, so Finish alone has to produce a valid
    // empty entry. The piece sizes go from one byte to the whole input in a single call.
    const struct {
        std::string data;
        size_t piece;
    } cases[] = {{"", 1},         {"a", 1},           {"<w:p/>\n\t<w:p/>", 3},
                 {large, 1},      {large, 65536},     {large, large.size()},
                 {noise, 65536},  {noise, noise.size()}};
    for (const auto& c : cases) {
        Part whole;
        ASSERT_EQ(kZipOk, whole.SetData(Bytes(c.data), Length(c.data)));
        Part streamed;
        {
            // The scope ends the deflater's life before the entry is examined, so the comparison
            // sees only what stays in the entry itself.
            PartDeflater deflater(streamed);
            for (size_t at = 0; at < c.data.size(); at += c.piece) {
                // The last piece is shorter when the size does not divide evenly: 300,000 bytes in
                // pieces of 65,536 give four full ones and a last one of 37,856.
                const size_t n = std::min(c.piece, c.data.size() - at);
                ASSERT_EQ(kZipOk, deflater.Append(Bytes(c.data) + at, n));
            }
            ASSERT_EQ(kZipOk, deflater.Finish());
        }
        EXPECT_EQ(whole.CentralHeader(), streamed.CentralHeader()) << c.data.size();
        EXPECT_EQ(whole.LocalHeader(), streamed.LocalHeader()) << c.data.size();
        ASSERT_EQ(whole.CompressedSize(), streamed.CompressedSize());
        // An empty entry may have no data pointer, and memcmp must not be given a null one even
        // for length 0.
        if (whole.CompressedSize() != 0) {
            EXPECT_EQ(0, std::memcmp(whole.Data(), streamed.Data(), whole.CompressedSize()));
        }
        std::vector<uint8_t> back;
        ASSERT_EQ(kZipOk, streamed.GetData(back));
        EXPECT_EQ(c.data, AsString(back));
    }
}

// A piece without bytes fails the stream, and the entry keeps no data.
TEST(ZipWriteTest, DeflaterFailureLeavesNoData) {
    Part entry;
    PartDeflater deflater(entry);
    ASSERT_EQ(kZipOk, deflater.Append(reinterpret_cast<const uint8_t*>("abc"), 3));
    // A null pointer with a length is the failing piece. The error stays: the valid piece after it
    // and Finish return the same code, so a caller may check Finish alone.
    EXPECT_EQ(kZipNoLocalHeader, deflater.Append(nullptr, 4));
    EXPECT_EQ(kZipNoLocalHeader, deflater.Append(reinterpret_cast<const uint8_t*>("d"), 1));
    EXPECT_EQ(kZipNoLocalHeader, deflater.Finish());
    // The three bytes accepted before the failure must not remain in the entry, neither as data
    // nor in its sizes.
    EXPECT_EQ(nullptr, entry.Data());
    EXPECT_EQ(0u, entry.CompressedSize());
    EXPECT_EQ(0u, entry.UncompressedSize());
}

TEST(ZipWriteTest, ArchiveHoldsEntriesInNameOrderAndReadsBack) {
    ZipPackage zip;
    EXPECT_EQ(1u, zip.AddPart(MakeEntry(u"word/document.xml", Pattern(4000))));
    EXPECT_EQ(1u, zip.AddPart(MakeEntry(u"_rels/.rels", "<Relationships/>")));
    EXPECT_EQ(1u, zip.AddPart(MakeEntry(u"[Content_Types].xml", "<Types/>")));
    EXPECT_EQ(1u, zip.AddPart(MakeEntry(u"docProps/\u00FCber.xml", "umlaut")));
    EXPECT_EQ(1u, zip.AddPart(MakeEntry(u"empty", "")));
    // A second entry of the same name is turned down and the first one stays, so the content read
    // back at the end is empty and not "second".
    EXPECT_EQ(0u, zip.AddPart(MakeEntry(u"empty", "second")));
    // A stored entry keeps its name in the key; a look-up gives it back.
    Part stored;
    ASSERT_EQ(1u, zip.GetPart(u"/word/document.xml", stored));
    EXPECT_EQ("word/document.xml", stored.Name());

    HGLOBAL handle = nullptr;
    const uint32_t size = zip.SaveToHGlobal(&handle);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(zip.ArchiveSize(), size);
    // The handle's size equals the archive's size, so a receiver can take the length from the
    // handle.
    EXPECT_EQ(size, GlobalSize(handle));
    const std::string archive = mwtest::HGlobalToBytes(handle);
    GlobalFree(handle);

    // Local headers in byte order of the names, then the directory, then the end record.
    const std::vector<std::string> order = {"[Content_Types].xml", "_rels/.rels",
                                            "docProps/\xC3\xBC"
                                            "ber.xml",
                                            "empty", "word/document.xml"};
    // Each search starts after the header found before it, so a name out of order would fail. The
    // order goes by bytes: "[" is 5B, "_" is 5F, and both come before the small letters.
    size_t at = 0;
    for (const std::string& name : order) {
        // The byte 0x14 after the signature is the low byte of the version needed, 20, which also
        // checks that the writer states that version.
        const size_t local = archive.find(std::string("PK\x03\x04", 4) + '\x14', at);
        ASSERT_NE(std::string::npos, local) << name;
        EXPECT_EQ(name, archive.substr(local + 30, name.size()));
        at = local + 30;
    }
    EXPECT_LT(at, archive.find(kCentralSig));
    EXPECT_EQ(archive.size() - 22, archive.rfind(kEndSig));
    // 12 bytes before the end is offset 10 of the end record, the low byte of the total entry
    // count; five entries fit in it.
    EXPECT_EQ(5, archive[archive.size() - 12]);  // total entries

    ZipPackage back;
    OpenOrFail(back, archive);
    EXPECT_EQ(5u, back.PartCount());
    std::string content;
    EXPECT_EQ(kZipOk, Extract(back, "word/document.xml", &content));
    EXPECT_EQ(Pattern(4000), content);
    // The name is split in two literals because the escape \xBC would otherwise take in the "be"
    // that follows as further hex digits.
    EXPECT_EQ(kZipOk, Extract(back,
                              "docProps/\xC3\xBC"
                              "ber.xml",
                              &content));
    EXPECT_EQ("umlaut", content);
    EXPECT_EQ(kZipOk, Extract(back, "empty", &content));
    EXPECT_EQ("", content);
}

TEST(ZipWriteTest, EmptyArchiveIsNotSaved) {
    const size_t before = mw::platform::LiveGlobalHandleCount();
    ZipPackage empty;
    // Starting with a value that is not null shows that a failed save sets the handle to null
    // itself.
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(0u, empty.SaveToHGlobal(&handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(kZipNoCentralRecord, empty.SaveResult());
    // The count of live handles must be as before, so a save that fails gives back whatever it
    // allocated.
    EXPECT_EQ(before, mw::platform::LiveGlobalHandleCount());
}

TEST(ZipWriteTest, Zip64RecordsAreWrittenExactlyWhenTheEntriesOutnumberTheEndRecord) {
    // Tests the largest count the end record can state, one more than that, and a count well
    // beyond it.
    for (const uint32_t count : {kMaxEndRecordEntries, kMaxEndRecordEntries + 1, 70000u}) {
        const std::string archive = WriteEmptyEntries(count);
        // Keeps the subtractions below from wrapping around on an archive that is too short.
        ASSERT_GT(archive.size(), kEndRecordSize + kZip64LocatorSize + kZip64EndRecordSize);
        const auto* bytes = Bytes(archive);
        const size_t end = archive.size() - kEndRecordSize;
        // The positions are counted back from the end. Without ZIP64 records this one falls inside
        // what comes before the end record, and the locator's signature must not be there.
        const size_t locator = end - kZip64LocatorSize;
        const size_t record = locator - kZip64EndRecordSize;
        const bool zip64 = count > kMaxEndRecordEntries;
        EXPECT_EQ(zip64, Load32(bytes, locator) == kZip64LocatorSignature) << count;
        EXPECT_EQ(std::min(count, kMaxEndRecordEntries), Load16(bytes, end + kEndTotalEntries));
        EXPECT_EQ(std::min(count, kMaxEndRecordEntries), Load16(bytes, end + kEndEntriesOnDisk));
        const uint32_t directory = Load32(bytes, end + kEndDirectoryOffset);
        const uint32_t directorySize = Load32(bytes, end + kEndDirectorySize);
        // The directory has to end exactly where the next record starts, which is the ZIP64 end
        // record if there is one and the ordinary end record if not.
        EXPECT_EQ(directory + directorySize, zip64 ? record : end) << count;
        if (zip64) {
            EXPECT_EQ(0u, Load32(bytes, locator + kZip64LocatorDisk));
            EXPECT_EQ(record, Load64(bytes, locator + kZip64LocatorEndOffset));
            EXPECT_EQ(1u, Load32(bytes, locator + kZip64LocatorTotalDisks));
            EXPECT_EQ(kZip64EndRecordSignature, Load32(bytes, record));
            EXPECT_EQ(44u, Load64(bytes, record + kZip64EndRecordLength));
            EXPECT_EQ(45u, Load16(bytes, record + kZip64EndVersionNeeded));
            EXPECT_EQ(count, Load64(bytes, record + kZip64EndTotalEntries));
            EXPECT_EQ(count, Load64(bytes, record + kZip64EndEntriesOnDisk));
            EXPECT_EQ(directory, Load64(bytes, record + kZip64EndDirectoryOffset));
            EXPECT_EQ(directorySize, Load64(bytes, record + kZip64EndDirectorySize));
        }
        ZipPackage back;
        OpenOrFail(back, archive);
        EXPECT_EQ(count, back.PartCount());
        std::string content = "not read";
        // The highest number is the last entry added, so finding it shows that none beyond the
        // 16-bit count was lost. The text put into `content` must be replaced by an empty one.
        EXPECT_EQ(kZipOk, Extract(back, std::to_string(count - 1), &content));
        EXPECT_EQ("", content);
    }
}

// Runs `command`, returning its exit status and standard output.
int RunCommand(const std::string& command, std::string* output) {
    // The command goes through the shell and the pipe carries only standard output, so callers add
    // 2>&1 to see error messages as well.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    const int status = pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, which no caller takes for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a signed byte such as 0x89 would be negative and give an index
    // outside the table. The digits are lowercase to match Python's bytes.hex(), so a line feed
    // becomes "0a".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Writes `archive` to a temporary file and runs `script` on it with python
// (the file's path is sys.argv[1]), and unzip's test when `unzip` is set;
// expects both to succeed and gives python's output.
std::string CheckWithIndependentReaders(const std::string& archive, const std::string& script,
                                        bool unzip) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dirTemplate[] = "/tmp/mwdocx-zip-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) {
        ADD_FAILURE() << "no temporary directory";
        return {};
    }
    const std::filesystem::path dir(dirTemplate);
    const std::filesystem::path file = dir / "written.zip";
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // written out and closed before another program opens it.
    std::ofstream(file, std::ios::binary).write(archive.data(), std::streamsize(archive.size()));

    std::string output;
    if (unzip && std::system("command -v unzip >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "unzip is not installed";
    } else if (unzip) {
        EXPECT_EQ(0, RunCommand("unzip -tqq '" + file.string() + "' 2>&1", &output)) << output;
    }

    const char* python = std::system("/usr/bin/python3 -c 'import zipfile' >/dev/null 2>&1") == 0
                             ? "/usr/bin/python3"
                             : "python3";
    // Drops whatever unzip printed, because the caller compares the returned text with the
    // script's output alone.
    output.clear();
    const std::filesystem::path scriptFile = dir / "check.py";
    std::ofstream(scriptFile) << script;
    EXPECT_EQ(0, RunCommand(std::string(python) + " '" + scriptFile.string() + "' '" +
                                file.string() + "' 2>&1",
                            &output))
        << output;
    std::filesystem::remove_all(dir);
    return output;
}

TEST(ZipWriteTest, WrittenArchiveIsAcceptedByIndependentReaders) {
    const std::vector<std::pair<std::u16string, std::string>> entries = {
        {u"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
        {u"_rels/.rels", "<Relationships/>"},
        {u"word/document.xml", Pattern(50000)},
        {u"word/media/image1.png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {u"empty.bin", ""},
    };
    ZipPackage zip;
    for (const auto& [name, content] : entries)
        ASSERT_EQ(1u, zip.AddPart(MakeEntry(name, content)));
    HGLOBAL handle = nullptr;
    ASSERT_NE(0u, zip.SaveToHGlobal(&handle));
    const std::string archive = mwtest::HGlobalToBytes(handle);
    GlobalFree(handle);

    // testzip() gives None when every entry's checksum is right. The script then prints the
    // entries in directory order, with their contents in hex so that binary data survives as text.
    const std::string output = CheckWithIndependentReaders(
        archive,
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist(): print(i.filename, z.read(i).hex())\n",
        true);
    std::string expected;
    // The names are in the archive's byte order, not in the order in which the entries were added;
    // the inner loop finds the content belonging to each.
    for (const std::string name : {"[Content_Types].xml", "_rels/.rels", "empty.bin",
                                   "word/document.xml", "word/media/image1.png"}) {
        for (const auto& [wide, content] : entries) {
            if (WStringToMultiByte(wide, kCodePageUtf8) == name)
                expected += name + " " + Hex(content) + "\n";
        }
    }
    EXPECT_EQ(expected, output);
}

TEST(ZipWriteTest, ArchiveOfMoreEntriesThanTheEndRecordCountsIsAcceptedByIndependentReaders) {
    // 70,000 media parts, as a document of that many pictures has.
    ZipPackage zip;
    for (uint32_t i = 0; i < 70000; ++i) {
        const std::string name = "word/media/image" + std::to_string(i) + ".png";
        ASSERT_EQ(1u, zip.AddPart(MakeEntry(std::u16string(name.begin(), name.end()),
                                            "picture " + std::to_string(i))));
    }
    HGLOBAL handle = nullptr;
    ASSERT_NE(0u, zip.SaveToHGlobal(&handle));
    const std::string archive = mwtest::HGlobalToBytes(handle);
    GlobalFree(handle);

    ZipPackage back;
    OpenOrFail(back, archive);
    // The count passes 65,535, so it can be right only if the reader takes it from the ZIP64
    // records.
    EXPECT_EQ(70000u, back.PartCount());
    std::string content;
    EXPECT_EQ(kZipOk, Extract(back, "word/media/image69999.png", &content));
    EXPECT_EQ("picture 69999", content);

    const std::string output = CheckWithIndependentReaders(
        archive,
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "print(len(z.infolist()), z.read('word/media/image12345.png').decode())\n",
        true);
    EXPECT_EQ("70000 picture 12345\n", output);
}

TEST(ZipWriteTest, WStringToMultiByteConvertsToTheCodePage) {
    EXPECT_EQ("abc", WStringToMultiByte(u"abc", kCodePageUtf8));
    // Covers UTF-8 sequences of 2, 3 and 4 bytes; the last character is a surrogate pair in UTF-16
    // and has to become one sequence.
    EXPECT_EQ("\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80",
              WStringToMultiByte(u"\u00E9\u4E00\U0001F600", 65001));
    EXPECT_EQ("a\xEF\xBF\xBD", WStringToMultiByte(std::u16string(u"a") + char16_t(0xD800), 65001));
    EXPECT_EQ("a\xE9", WStringToMultiByte(u"a\u00E9", 1252));
    // A code page that is not supported gives an empty string, the same result as for empty input.
    EXPECT_EQ("", WStringToMultiByte(u"abc", 65000));
    EXPECT_EQ("", WStringToMultiByte(u"", 65001));
}

}  // namespace
