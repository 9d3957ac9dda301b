/*
 * Feeds a small XML text to one import reader, installed as the handler for the children of a
 * generated root element. ReadChildren stores the reader in a member before parsing starts,
 * because the root handler takes no arguments and picks it up from there.
 */
#include "importfmt_harness.h"

namespace mwtest {

const char16_t kTransitionalW[] = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char16_t kStrictW[] = u"http://purl.oclc.org/ooxml/wordprocessingml/main";

FormattingImport::FormattingImport() : mw::CImport(mw::ImportArguments{}) {
    CreateXmlWriter();
}

void FormattingImport::InstallReader() {
    PushHandlerPair(reader_, &mw::CImport::PopHandler);
}

void FormattingImport::ReadChildren(mw::ElementHandler reader, const std::u16string& body,
                                    bool strict) {
    reader_ = reader;
    const std::u16string text = u"<w:root xmlns:w=\"" +
                                std::u16string(strict ? kStrictW : kTransitionalW) + u"\">" + body +
                                u"</w:root>";
    InstallRootHandler(static_cast<mw::ElementHandler>(&FormattingImport::InstallReader));
    RunSaxReader(text);
}

}  // namespace mwtest
