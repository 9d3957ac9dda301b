// What the export reads of an embedded object's compound file: the root
// class, its ProgID, and the cached presentation with every length checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/compound_file.h"
#include "support/cfb_fixture.h"

namespace {

using mw::platform::CachedPresentation;

// The low byte goes first: 0x00020820 is appended as 20 08 02 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A presentation stream: format, target device, aspect, the data's declared
// size and the data.
std::vector<uint8_t> Presentation(uint32_t format, uint32_t aspect, uint32_t declared,
                                  const std::vector<uint8_t>& data, uint32_t device = 4,
                                  bool padDevice = true) {
    // Format, device size, aspect and declared size are written as given and not checked against
    // `data`, so a case can describe a stream that contradicts itself. With the default device,
    // the fields before the data are ten 32-bit values, 40 bytes.
    std::vector<uint8_t> s;
    Put32(s, 0xFFFFFFFF);
    Put32(s, format);
    Put32(s, device);
    // The device size counts its own four bytes, so 4 means no device and adds nothing, while 20
    // adds 16 zero bytes. With padDevice false the claimed size stays but no bytes follow, which
    // also keeps 0x7FFFFFFF from filling memory.
    for (uint32_t i = 4; padDevice && i < device; ++i) s.push_back(0);
    Put32(s, aspect);
    Put32(s, 0xFFFFFFFF);
    Put32(s, 2);
    Put32(s, 0);
    Put32(s, 100);
    Put32(s, 100);
    Put32(s, declared);
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

std::vector<uint8_t> File(const std::vector<mwtest::CfbStreamInput>& streams, const CLSID& clsid = kGuidNull) {
    mwtest::CfbOptions options;
    options.rootClsid = clsid;
    return mwtest::BuildCompoundFile(streams, options);
}

TEST(CompoundFilePresentation, TheRootClassGivesItsProgId) {
    const CLSID excel = {0x00020820, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    const std::vector<uint8_t> file = File({{u"Workbook", std::vector<uint8_t>(10, 1)}}, excel);
    CLSID read{};
    ASSERT_TRUE(mw::platform::ReadRootClsid(file.data(), file.size(), &read));
    EXPECT_TRUE(read == excel);
    EXPECT_EQ(mw::platform::ProgIdFromClsid(read), u"Excel.Sheet.8");
    EXPECT_EQ(mw::platform::ProgIdFromClsid(kGuidNull), u"");
    // 600 bytes are more than the 512-byte header, so the refusal has to come from the content and
    // not from the length.
    const std::vector<uint8_t> junk(600, 0x11);
    EXPECT_FALSE(mw::platform::ReadRootClsid(junk.data(), junk.size(), &read));
}

TEST(CompoundFilePresentation, ProgIdsRoundTheTableAndFromTheCompObjStream) {
    // The lower-case spelling shows that the lookup ignores case. A ProgID it does not know gives
    // the null class.
    EXPECT_TRUE(mw::platform::ClsidFromProgId(u"excel.sheet.12") ==
                (CLSID{0x00020830, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}));
    EXPECT_TRUE(mw::platform::ClsidFromProgId(u"Excel.Sheet.1") == kGuidNull);

    // A CompObj stream: header, user type, clipboard format, ProgID.
    const auto compObj = [](const std::string& clipboard, const std::string& progId, bool marker) {
        std::vector<uint8_t> s(28, 0);
        // The explicit length 10 takes in the terminating null after the nine letters, because the
        // length fields of this stream count it. The "no terminator" case leaves it off the ProgID
        // and expects an empty result.
        const std::string user("Worksheet", 10);
        Put32(s, uint32_t(user.size()));
        s.insert(s.end(), user.begin(), user.end());
        // 0xFFFFFFFF in place of a length says that a format number follows instead of a name, so
        // the reader must skip four bytes here, not a string.
        if (marker) {
            Put32(s, 0xFFFFFFFF);
            Put32(s, 3);
        } else {
            Put32(s, uint32_t(clipboard.size()));
            s.insert(s.end(), clipboard.begin(), clipboard.end());
        }
        Put32(s, uint32_t(progId.size()));
        s.insert(s.end(), progId.begin(), progId.end());
        return s;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        std::u16string progId;
    } cases[] = {
        {"named clipboard format", compObj(std::string("Biff8", 6), std::string("Excel.Sheet.8", 14), false),
         u"Excel.Sheet.8"},
        {"clipboard format number", compObj("", std::string("Visio.Drawing.11", 17), true),
         u"Visio.Drawing.11"},
        {"no terminator", compObj("", "Excel.Sheet.8", true), u""},
        {"a space in the name", compObj("", std::string("Excel Sheet", 12), true), u""},
        {"longer than the stream", [&] {
             auto s = compObj("", std::string("Excel.Sheet.8", 14), true);
             // The length field still says 14, but 11 bytes are left.
             s.resize(s.size() - 3);
             return s;
         }(), u""},
        {"a user type longer than the stream", [&] {
             auto s = compObj("", std::string("Excel.Sheet.8", 14), true);
             // Byte 28 is the low byte of the user type's length: 10 becomes 240, past the end of
             // the 68-byte stream.
             s[28] = 0xF0;
             return s;
         }(), u""},
    };
    for (const Case& c : cases) {
        // The literal is split because C is a hex digit and would be read as part of the \x01
        // escape.
        const std::vector<uint8_t> file = File({{u"\x01" u"CompObj", c.stream}});
        EXPECT_EQ(mw::platform::ReadCompObjProgId(file.data(), file.size()), c.progId) << c.what;
    }
    const std::vector<uint8_t> without = File({{u"Workbook", std::vector<uint8_t>(10, 1)}});
    EXPECT_EQ(mw::platform::ReadCompObjProgId(without.data(), without.size()), u"");
}

TEST(CompoundFilePresentation, TheFirstContentPresentationIsTaken) {
    const std::vector<uint8_t> wmf(30, 9), dib(44, 3);
    struct Case {
        const char* what;
        std::vector<mwtest::CfbStreamInput> streams;
        bool found;
        uint32_t format;
        size_t size;
    };
    // Aspect 1 is content and 4 an icon, so the second case must pass over OlePres000 and take the
    // 44 bytes of OlePres001. Declaring 31 bytes with 30 present is refused outright, not
    // shortened.
    const Case cases[] = {
        {"a metafile", {{u"\x0002OlePres000", Presentation(3, 1, 30, wmf)}}, true, 3, 30},
        {"an icon, then a bitmap",
         {{u"\x0002OlePres000", Presentation(3, 4, 30, wmf)},
          {u"\x0002OlePres001", Presentation(8, 1, 44, dib, 20)}},
         true, 8, 44},
        {"a size beyond the stream", {{u"\x0002OlePres000", Presentation(3, 1, 31, wmf)}}, false, 0, 0},
        {"a target device beyond the stream",
         {{u"\x0002OlePres000", Presentation(3, 1, 30, wmf, 0x7FFFFFFF, false)}}, false, 0, 0},
        {"an enhanced metafile only", {{u"\x0002OlePres000", Presentation(14, 1, 30, wmf)}}, false, 0, 0},
        {"no presentation", {{u"CONTENTS", wmf}}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = File(c.streams);
        CachedPresentation p;
        EXPECT_EQ(mw::platform::ReadCachedPresentation(file.data(), file.size(), &p), c.found);
        if (c.found) {
            EXPECT_EQ(p.format, c.format);
            EXPECT_EQ(p.bytes.size(), c.size);
        }
    }
}

}  // namespace
