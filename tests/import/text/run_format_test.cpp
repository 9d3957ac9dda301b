#include <gtest/gtest.h>

#include <string>

#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_story.h"

namespace mwtest {
namespace {

// Extreme or malformed values in a run's position, spacing, scale, size and
// kerning: the import goes through and the host values stay in their ranges.
struct ExtremeCase {
    const char* value;
    int16_t shift;
    int16_t spacing;
    uint16_t scale;
    int16_t height;
};

constexpr ExtremeCase kExtremeCases[] = {
    {"2147483647", 960, 31680, 600, -32760},
    {"-2147483648", -960, -31680, 100, -200},
    {"100000000000000000000", 0, 0, 100, -200},
    {"-1", -10, -1, 100, -200},
    {"", 0, 0, 100, -200},
    {"abc", 0, 0, 100, -200},
};

TEST(RunFormatTest, ExtremeValuesAreClamped) {
    ScopedFakeFonts fonts;
    std::string body;
    for (size_t i = 0; i < std::size(kExtremeCases); ++i) {
        const std::string v = kExtremeCases[i].value;
        body += "<w:p><w:r><w:rPr><w:position w:val=\"" + v + "\"/><w:spacing w:val=\"" + v +
                "\"/><w:w w:val=\"" + v + "\"/><w:sz w:val=\"" + v + "\"/><w:kern w:val=\"" + v +
                "\"/></w:rPr><w:t>case" + std::to_string(i) + "</w:t></w:r></w:p>";
    }
    ImportedStory s;
    ASSERT_EQ(ImportMainStory(MakeSimpleDocx(body), &s), 0);
    for (size_t i = 0; i < std::size(kExtremeCases); ++i) {
        const ExtremeCase& c = kExtremeCases[i];
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        const std::string name = "case" + std::to_string(i);
        const StoryRun* run = s.RunWith(std::u16string(name.begin(), name.end()));
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->run.shift, c.shift);
        EXPECT_EQ(static_cast<int16_t>(run->run.spacing), c.spacing);
        EXPECT_EQ(run->run.scale, c.scale);
        EXPECT_EQ(run->Height(), c.height);
    }
}

}  // namespace
}  // namespace mwtest
