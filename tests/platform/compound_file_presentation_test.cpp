// What the export reads of an embedded object's compound file: the root
// class, its ProgID, and the cached presentation with every length checked.
#include <gtest/gtest.h>

#include <vector>

#include "platform/compound_file.h"
#include "support/cfb_fixture.h"

namespace {

using mw::platform::CachedPresentation;

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A presentation stream: format, target device, aspect, the data's declared
// size and the data.
std::vector<uint8_t> Presentation(uint32_t format, uint32_t aspect, uint32_t declared,
                                  const std::vector<uint8_t>& data, uint32_t device = 4,
                                  bool padDevice = true) {
    std::vector<uint8_t> s;
    Put32(s, 0xFFFFFFFF);
    Put32(s, format);
    Put32(s, device);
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
    const std::vector<uint8_t> junk(600, 0x11);
    EXPECT_FALSE(mw::platform::ReadRootClsid(junk.data(), junk.size(), &read));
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
