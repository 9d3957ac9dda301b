// Runs one formatting reader of the import object over a small XML text:
// the root element's children (or the root itself) go to the reader as the
// SAX dispatch would hand them over.
#pragma once

#include <string>

#include "import/core/cimport.h"

namespace mwtest {

class FormattingImport : public mw::CImport {
  public:
    FormattingImport();

    // Parses `body`, wrapped in a root element that declares the w prefix
    // (Transitional, or Strict with `strict`), with `reader` as child
    // handler of the root.
    void ReadChildren(mw::ElementHandler reader, const std::u16string& body, bool strict = false);

    // The root handler: installs the reader for the root's children.
    void InstallReader();

  private:
    mw::ElementHandler reader_ = nullptr;
};

// The Transitional and Strict WordprocessingML namespace URIs.
extern const char16_t kTransitionalW[];
extern const char16_t kStrictW[];

}  // namespace mwtest
