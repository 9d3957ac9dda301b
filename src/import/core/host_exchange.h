// What the import exchanges with the host's parameter record: the values
// taken from it at set-up and the document information, custom properties
// and protection that the part readers collect for the hand-back at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/custom_properties.h"
#include "host/host_parameters.h"
#include "protection/protection_record.h"

namespace mw {

struct ImportHostExchange {
    // The record as read at set-up (hasRecord false without one).
    HostParameters params;
    // The document's hyperlink base (application properties); a candidate
    // for the document location.
    std::u16string hyperlinkBase;
    // Created and modified dates, creator, subject, application, keywords.
    DocumentInfo info;
    // Handed to the host (and emptied) when it asks for custom properties.
    std::vector<CustomProperty> customProperties;
    // The document's protection (settings); handed back only when it names a
    // hash algorithm.
    ProtectionRecord protection;
    // The protection flag word: 0x3FF, or the document's own value with its
    // low 10 bits kept and 0x400 added.
    uint32_t protectionWord = 0x3FF;
    // The document said that no protection applies.
    bool protectionDeclaredNone = false;
};

}  // namespace mw
