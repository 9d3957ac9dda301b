/*
 * Fills a TextStore with formatted text. AppendRunText adds a text and its run, AppendParagraph
 * builds on it with a mark and a paragraph record, and Finish must come last, since it terminates
 * the text and stretches the last run over the final character.
 */
#include "support/host_story_builder.h"

#include "host/le_bytes.h"

namespace mwtest {

mw::HostCharFormat CharFormat(int16_t height) {
    mw::HostCharFormat f;
    // Negative heights are kept in two's complement: -200 is stored as 0xFF38.
    mw::hostfmt::St16(&f.bytes[mw::HostCharFormat::kHeight], uint16_t(height));
    mw::hostfmt::St16(&f.bytes[mw::HostCharFormat::kWeight], 400);
    f.SetWideFaceName(u"Arial");
    return f;
}

mw::HostParaFormat ParaFormat(uint16_t leftIndent) {
    mw::HostParaFormat f;
    mw::HostParaFormat::Init(f, nullptr);
    mw::hostfmt::St16(&f.bytes[mw::HostParaFormat::kLeftIndent], leftIndent);
    return f;
}

void AppendRunText(mw::TextStore& s, std::u16string_view text, const mw::HostCharFormat& cf) {
    s.AppendText(text);
    mw::TextRun r;
    r.format = uint16_t(mw::InternCharFormat(s.charFormats, cf, false));
    s.AppendRun(r);
}

void AppendParagraph(mw::TextStore& s, std::u16string_view text, const mw::HostCharFormat& cf,
                     const mw::HostParaFormat& pf, bool endParagraph) {
    AppendRunText(s, text, cf);
    if (!endParagraph) return;
    AppendRunText(s, u"\n", cf);
    s.AddParagraph(mw::ParagraphRecord{}, pf);
}

void Finish(mw::TextStore& s) {
    // Guarantees a run for runs.back() below.
    if (s.runs.empty()) AppendRunText(s, u"", CharFormat(-200));
    if (s.paragraphs.empty()) {
        s.AppendText(std::u16string(1, u'\0'));
        s.AddParagraph(mw::ParagraphRecord{}, ParaFormat());
    } else {
        s.AppendTerminator();
    }
    // The final character belongs to the last run.
    mw::TextRun& last = s.runs.back();
    // With a start of 6 and a TextLength() of 10 the run gets length 5.
    last.length = s.TextLength() - last.start + 1;
    s.FinishImport();
}

}  // namespace mwtest
