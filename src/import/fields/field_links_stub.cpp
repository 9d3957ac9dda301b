// The link from the hyperlink readers to the document settings: link targets
// resolve against the document's hyperlink base.
#include "import/core/cimport.h"

namespace mw {

std::u16string CImport::DocumentBaseSeam() const {
    return hostExchange_.hyperlinkBase;
}

}  // namespace mw
