// Validation of the export's input and output target and the values taken
// from the host's FilterParams record: page geometry, background, host
// window, document information, protection and the document location.
#include <cstring>

#include "common/error.h"
#include "export/exporter.h"
#include "host/custom_properties.h"
#include "host/le_bytes.h"
#include "platform/memory_query.h"
#include "platform/system_values.h"
#include "platform/window.h"

namespace mw {

namespace {

// The string is then a marker for FromMarkerString, not a password. This bit and the next lie
// above 0x3FF, so ApplyProtectionParams strips them once the string is read.
constexpr uint32_t kProtectionMarker = 0x400;
constexpr uint32_t kProtectionSkip = 0x800;

// The NUL-terminated UTF-16 text at `p` within `units` code units.
std::u16string BoundedText(const uint8_t* p, uint64_t units) {
    // The caller must have `units` readable code units at `p`; without a NUL the text is all of
    // them.
    std::u16string text;
    for (uint64_t i = 0; i < units; ++i) {
        const char16_t c = char16_t(hostfmt::Ld16(p + 2 * i));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// A NUL-terminated string passed by pointer; empty for null or unreadable.
std::u16string PointerText(const char16_t* text) {
    std::u16string out;
    if (text == nullptr) return out;
    for (const char16_t* p = text;; ++p) {
        // The length is unknown, so each unit is probed before it is read; the order of the two
        // tests matters. Text that runs into unreadable memory is cut there.
        if (platform::IsBadReadRange(p, sizeof(char16_t)) || *p == 0) break;
        out.push_back(*p);
    }
    return out;
}

}  // namespace

void CExporter::SetDefaultTabStop(uint32_t value) {
    defaultTabStop = value > 32767 ? 0 : value;
}

void CExporter::OpenInput() {
    const HGLOBAL handle = input.Handle();
    if (handle == nullptr) ThrowError(kErrInvalidInput);
    const uint64_t size = GlobalHandleSize(handle);
    if (size < HostBufferHeader::kSize + 1) ThrowError(kErrInvalidInput);
    // No unlock follows here, because hostData keeps pointing into the block after this method
    // returns.
    hostData = static_cast<const uint8_t*>(input.Lock());
    if (hostData == nullptr) ThrowError(kErrInvalidInput);
    hostDataSize = size;
    header.version = hostfmt::Ld16(hostData + 0);
    header.blockCount = hostfmt::Ld16(hostData + 2);
    header.firstBlockOffset = hostfmt::Ld32(hostData + 4);
    header.blobCount = hostfmt::Ld16(hostData + 8);
    header.blobAreaOffset = hostfmt::Ld32(hostData + 10);
    hostVersion = header.version;
    if (header.version != hostdoc::kVersion) ThrowError(kErrUnsupportedVersion);
    if (header.blockCount == 0 || header.firstBlockOffset < HostBufferHeader::kSize) {
        ThrowError(kErrInvalidInput);
    }

    // No file means delivery in memory, which needs a writable handle slot. An unwritable slot is
    // treated like a missing one, and the export fails here instead of after all the work.
    if (outputFile == INVALID_HANDLE_VALUE) {
        if (outputHandleSlot != nullptr &&
            platform::IsBadWriteRange(outputHandleSlot, sizeof(HGLOBAL))) {
            outputHandleSlot = nullptr;
        }
        if (outputHandleSlot == nullptr) ThrowError(kErrWrite);
    } else {
        flags |= kExpOutputToFile;
    }

    // Every part of the buffer is checked before anything else reads it.
    hostView = ParseHostDocument(hostData, hostDataSize);

    // Without a readable record the export goes on with the defaults: Reset's margins and
    // background, no host window and no document information.
    if (params != nullptr && !platform::IsBadReadRange(params, MW_FILTER_PARAMS_SIZE)) {
        MW_FILTER_PARAMS fp;
        std::memcpy(&fp, params, sizeof fp);
        // A handle that is not a window becomes null, which makes MeasureTextHeight return 0.
        hostWindow = platform::IsWindow(fp.window) ? fp.window : nullptr;
        hostDC = fp.hostValue;
        paramFlags = fp.hostFlags;
        protectionFlags = fp.protectionFlags;
        pageWidth = fp.pageWidth;
        pageHeight = fp.pageHeight;
        for (int i = 0; i < 4; ++i) margins[i] = int16_t(fp.margins[i]);
        const uint32_t colour = fp.pageColour;
        // 0x40000000 selects the window colour that Reset read, three values give 0x80000000, and
        // others lose their top byte: 0x12FFEEDD becomes 0x00FFEEDD.
        if (colour == 0x40000000) {
            backgroundColour = windowColour;
        } else if (colour == 0x50000000 || colour == 0x80000000 || colour == 0xFF000000) {
            backgroundColour = 0x80000000;
        } else {
            backgroundColour = colour & 0x00FFFFFF;
        }
        // Needs the protectionFlags set above and rewrites them; ReadDocumentInfo likewise needs
        // paramFlags.
        ApplyProtectionParams(fp.protectionString);
        ReadDocumentInfo();
        location = PointerText(fp.location);
    }

    // When the first block has two or more paragraph formats, one with 32767 at byte 21 and a byte
    // 20 other than 5 sets the tab stop to 0. Later blocks are not looked at.
    if (defaultTabStop != 0) {
        HostBufferReader first;
        first.Attach(hostView.firstBlock, hostView.blocksEnd, 0);
        if (first.paraFormats.count >= 2) {
            for (uint32_t i = 0; i < first.paraFormats.count; ++i) {
                const uint8_t* f =
                    first.paraFormats.data + uint64_t(i) * hostblock::kParaFormatBaseSize;
                if (hostfmt::Ld16(f + 21) == 32767 && f[20] != 5) {
                    defaultTabStop = 0;
                    break;
                }
            }
        }
    }

    lcid = platform::GetUserDefaultLCID();
    languageId = lcid & 0xFFFF;
    // Two 32-bit values come packed in one: 0x0000006000000078 gives dpi {120, 96}.
    const uint64_t resolution = GetWindowDpi(hostWindow);
    dpi = {uint32_t(resolution & 0xFFFFFFFF), uint32_t(resolution >> 32)};
    // numberingNames belongs to the context that children share, and InitChild leaves it alone.
    context.numberingNames.Reset();
}

void CExporter::ApplyProtectionParams(const char16_t* text) {
    const std::u16string value = PointerText(text);
    // Null, unreadable or empty text leaves the protection and its flags untouched.
    if (value.empty()) return;
    // 0x800 alone skips the string; together with 0x400 the marker is still parsed.
    if ((protectionFlags & kProtectionSkip) && !(protectionFlags & kProtectionMarker)) return;
    // A protection the host asked for is never dropped silently: a marker
    // that does not parse or a password that cannot be hashed fails the export.
    HRESULT hr;
    if (protectionFlags & kProtectionMarker) {
        hr = protection.FromMarkerString(value, true);
    } else {
        hr = protection.SetPassword(value.data(), value.size(), true);
    }
    // Success codes other than S_OK fail as well.
    if (hr != S_OK) ThrowError(kErrGeneral);
    protectionFlags &= 0x3FF;
    // Without a hash nothing is enforced here and no edit mode is set.
    if (protection.HashValue().empty()) return;
    // Bits 0x100 and 0x20 together set just protectionNone. Otherwise 0x20 is tested before 0x2:
    // 0x22 enforces edit mode "none" with the formatting flag, 0x102 enforces "forms" without it.
    if ((protectionFlags & 0x120) != 0x120) {
        protectionEnforced = 1;
        protection.SetEnforcement(true);
        if (!(protectionFlags & 0x100)) protection.SetFormatting(true);
        if (protectionFlags & 0x20) {
            protection.SetEditMode(u"none");
        } else if (protectionFlags & 0x2) {
            protection.SetEditMode(u"forms");
        } else {
            protection.SetEditMode(u"readOnly");
        }
    } else {
        protectionNone = 1;
    }
}

void CExporter::ReadDocumentInfo() {
    // OpenInput has already checked that params is readable; a call without that check would copy
    // from a bad pointer.
    MW_FILTER_PARAMS fp;
    std::memcpy(&fp, params, sizeof fp);
    if ((paramFlags & MW_HOST_TITLE) && fp.title != nullptr) {
        const uint64_t size = GlobalHandleSize(fp.title);
        if (size > 2) {
            const auto* p = static_cast<const uint8_t*>(GlobalLockHandle(fp.title));
            if (p != nullptr) {
                title = BoundedText(p, size / 2);
                infoBits |= 0x40;
                GlobalUnlockHandle(fp.title);
            }
        }
    }
    if ((paramFlags & MW_HOST_DOCUMENT_INFO) && fp.documentInfo != nullptr) {
        const uint64_t size = GlobalHandleSize(fp.documentInfo);
        const auto* p = static_cast<const uint8_t*>(GlobalLockHandle(fp.documentInfo));
        if (size > 14 && p != nullptr) {
            const uint64_t units = size / 2;
            uint64_t at = 0;
            // Six NUL-terminated strings follow one another, and the position decides the meaning
            // and the bit, from 1 for created to 0x20 for keywords.
            for (uint32_t item = 0; item < 6 && at < units; ++item) {
                const std::u16string text = BoundedText(p + 2 * at, units - at);
                // Stepping over the NUL keeps empty strings as placeholders: with "ab", "" and
                // "cd" the items start at units 0, 3 and 4.
                at += text.size() + 1;
                if (text.empty()) continue;
                const uint32_t bit = 1u << item;
                switch (item) {
                    case 0:
                        // A date that does not parse leaves its bit clear.
                        if (created.Parse(text, 0)) infoBits |= bit;
                        break;
                    case 1:
                        if (modified.Parse(text, 0)) infoBits |= bit;
                        break;
                    case 2:
                        creator = text;
                        infoBits |= bit;
                        break;
                    case 3:
                        subject = text;
                        infoBits |= bit;
                        break;
                    case 4:
                        application = text;
                        infoBits |= bit;
                        break;
                    default:
                        keywords = text;
                        for (char16_t& c : keywords) {
                            if (c == u'\t') c = u',';
                        }
                        infoBits |= bit;
                        break;
                }
            }
        }
        // Outside the size test, because a block too small to read was locked too.
        if (p != nullptr) GlobalUnlockHandle(fp.documentInfo);
    }
    if ((paramFlags & MW_HOST_CUSTOM_PROPERTIES) && fp.customProperties != nullptr) {
        std::vector<CustomProperty> parsed;
        ParseCustomProperties(parsed, fp.customProperties);
        customProperties.clear();
        customProperties.reserve(parsed.size());
        // Taken by non-const reference because its strings are moved out; parsed is not used
        // afterwards.
        for (CustomProperty& p : parsed) {
            ExportCustomProperty& e = customProperties.emplace_back();
            e.name = std::move(p.name);
            e.typeName = std::move(p.typeName);
            e.value = std::move(p.valueText);
            e.type = p.typeIndex;
            e.boolean = p.typeIndex == CustomProperty::kBoolean &&
                        p.boolValue == CustomProperty::kVariantTrue;
        }
        if (!customProperties.empty()) infoBits |= 0x400;
    }
}

}  // namespace mw
