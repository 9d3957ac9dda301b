// The story writer's hooks: writers installed in an exporter are called by
// the story loop at their places and in their order (block start, each
// paragraph start, field boundaries, a table start), without any change to
// the loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/exporter.h"
#include "export/story_hooks.h"
#include "support/host_doc_fixture.h"
#include "support/host_story_builder.h"

namespace {

using mw::CExporter;
using mw::DomNode;
using mwtest::HostDocBuilder;

using Log = std::vector<std::string>;

std::string At(const char* what, const CExporter& ex) {
    return std::string(what) + "@" + std::to_string(ex.blockPosition);
}

class RecordingFields final : public mw::FieldHooks {
  public:
    RecordingFields(Log& log, CExporter& ex) : log_(log), ex_(ex) {}
    void CollectFields() override { log_.push_back("CollectFields"); }
    void WriteFieldStart(DomNode*, bool) override { log_.push_back(At("FieldStart", ex_)); }
    void WriteFieldEnd(DomNode*) override { log_.push_back(At("FieldEnd", ex_)); }

  private:
    Log& log_;
    CExporter& ex_;
};

// Announces a table at `tableStart` in every block.
class RecordingTables final : public mw::TableHooks {
  public:
    RecordingTables(Log& log, CExporter& ex, uint32_t tableStart)
        : log_(log), ex_(ex), tableStart_(tableStart) {}
    void BuildTables() override {
        log_.push_back("BuildTables");
        ex_.nextTableStart = tableStart_;
    }
    void EnterTables() override {
        log_.push_back(At("EnterTables", ex_));
        ex_.nextTableStart = 0;
    }
    bool EndCell() override { return false; }
    void EndTables() override {}

  private:
    Log& log_;
    CExporter& ex_;
    uint32_t tableStart_;
};

class RecordingSdt final : public mw::SdtHooks {
  public:
    RecordingSdt(Log& log, CExporter& ex) : log_(log), ex_(ex) {}
    void ClearSdtState() override {}
    bool NextSdtRange(bool restart) override {
        log_.push_back(restart ? "NextSdtRange(restart)" : "NextSdtRange");
        return true;
    }
    void SdtBeforeParagraph() override { log_.push_back(At("SdtBeforeParagraph", ex_)); }
    bool IsAtSdtRunStart() override { return false; }
    DomNode* OpenSdtContent(DomNode* parent) override { return parent; }
    void CloseSdt() override { log_.push_back("CloseSdt"); }
    bool IsAtSdtRunEnd() override { return false; }
    bool IsPastSdtRunEnd() override { return false; }
    bool IsSdtBlockEndInParagraph() override { return false; }

  private:
    Log& log_;
    CExporter& ex_;
};

// A paragraph whose text and mark are runs of field `fieldId` (0 none).
void FieldParagraph(HostDocBuilder& b, std::u16string_view text, uint16_t fieldId) {
    mw::TextStore& s = b.store;
    const uint16_t format =
        uint16_t(mw::InternCharFormat(s.charFormats, mwtest::CharFormat(-240), false));
    for (std::u16string_view piece : {text, std::u16string_view(u"\n")}) {
        s.AppendText(piece);
        mw::TextRun r;
        r.format = format;
        r.attrId = fieldId;
        s.AppendRun(r);
    }
    s.AddParagraph(mw::ParagraphRecord{}, mwtest::ParaFormat());
}

TEST(StoryHooks, TheStoryLoopCallsTheInstalledWritersInOrder) {
    // "one" 1..4, "two" 5..8 as the result of field 7, "three" 9..14 with a
    // table announced at its start; the story's closing paragraph is not
    // written.
    HostDocBuilder b;
    FieldParagraph(b, u"one", 0);
    FieldParagraph(b, u"two", 7);
    FieldParagraph(b, u"three", 0);
    HGLOBAL doc = b.BuildHandle();
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    Log log;
    {
        CExporter ex(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
        ex.BeginExport();
        ex.ReadDocumentHeader();
        ex.ReadSections();
        ex.WriteStylesPart();
        ex.hooks.fields = std::make_unique<RecordingFields>(log, ex);
        ex.hooks.tables = std::make_unique<RecordingTables>(log, ex, 9);
        ex.hooks.sdt = std::make_unique<RecordingSdt>(log, ex);
        ex.WriteDocumentPart(nullptr, 0);
    }
    GlobalFree(doc);
    const Log expected{
        "BuildTables",           "CollectFields",         "NextSdtRange(restart)",
        "SdtBeforeParagraph@1",  "SdtBeforeParagraph@1",  "SdtBeforeParagraph@5",
        "SdtBeforeParagraph@5",  "FieldStart@5",          "SdtBeforeParagraph@9",
        "EnterTables@9",         "SdtBeforeParagraph@9",  "FieldEnd@9",
    };
    EXPECT_EQ(log, expected);
}

}  // namespace
