// The check of a content control's stored markup: the w:sdt element's
// w:sdtPr and w:sdtEndPr are walked node by node and each element and
// attribute the schema tables know and accept is recorded, in the output
// namespaces (Transitional WordprocessingML, the Word 2010 and 2012 wordml
// extensions); unknown elements and attributes, values outside their sets
// and attributes in other namespaces are dropped silently.
#pragma once

#include <string_view>

#include "export/sdt/sdt_code_stream.h"
#include "platform/xml_dom.h"
#include "xml/name_tables.h"

namespace mw {

// Checks the stored markup `markup` (a complete w:sdt element, in the Strict
// or Transitional WordprocessingML namespace or in none; text before its
// first "<" is ignored) and records what passes into `out`: open w:sdt in
// `sdtNamespace`, its checked w:sdtPr and w:sdtEndPr in document order,
// close, end. False (and `out` to be ignored) when the markup does not
// parse, its root is not w:sdt, it has neither w:sdtPr nor w:sdtEndPr, or a
// property element holds text or a comment between its children (text of
// white space alone is passed over). `dom` is scratch.
bool RecordStoredSdt(std::u16string_view markup, NamespaceId sdtNamespace,
                     platform::XmlDomDocument& dom, SdtCodeStream& out);

}  // namespace mw
