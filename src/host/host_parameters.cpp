/*
 * Takes the host's parameter record into plain values at the start of the import and writes the
 * results back into it at the end. ReadHostParameters works without a record too, since the window
 * resolution is wanted either way, and SetDocumentPaths then turns the strings it read into one
 * document location. ReturnDocumentInfo copies the page values out and passes on to
 * HandDocumentInfoToHost, which makes its handles first and stores them only when none has failed.
 * The remaining functions are small helpers for author names, pooled names and default tab tables.
 */
#include "host/host_parameters.h"

#include "common/error.h"
#include "common/global_memory_owner.h"
#include "common/memory.h"
#include "common/uri.h"
#include "common/value_format.h"
#include "common/wide_string.h"
#include "host/bookmark_names.h"
#include "host/host_records.h"
#include "host/le_bytes.h"
#include "platform/memory_query.h"
#include "platform/window.h"

namespace mw {

namespace {

using namespace filterparams;

// ParseUri options of the location choice.
constexpr uint32_t kBaseUri = kUriBaseMode;
// The folder form is asked for with the location and the hyperlink base; the second location is
// parsed without it.
constexpr uint32_t kFolderUri = kUriBaseMode | kUriFolder;

// Empty text fails before the parse, so `parts` then still holds the result of an earlier call and
// must not be read. `options` is a copy because ParseUri takes its address.
bool ParsesAsUri(std::u16string& text, uint32_t options, UriParts& parts) {
    if (text.empty()) return false;
    ParseUri(text, &parts, &options);
    return parts.kind != kUriUnrecognised;
}

// Bits of the protection flag word.
constexpr uint32_t kProtectApplied = 0x520;
// This bit is also part of kProtectApplied (0x520 = 0x400 + 0x100 + 0x20), so it is set first and
// cleared again when formatting is restricted.
constexpr uint32_t kProtectFormatting = 0x100;
constexpr uint32_t kProtectEditBits = 0x2F;
// The clear mask holds 0x20, which kProtectApplied has just set, so the forms case has to be
// applied after it.
constexpr uint32_t kProtectFormsSet = 0x2, kProtectFormsClear = 0x28;

// Owns the handles made for the host until they are stored.
struct PendingHandle {
    HGLOBAL handle = nullptr;
    ~PendingHandle() {
        if (handle) GlobalFree(handle);
    }
    // Gives the handle up, so that the destructor no longer frees it; called only when the handle
    // goes into the record.
    HGLOBAL Release() {
        HGLOBAL h = handle;
        handle = nullptr;
        return h;
    }
};

// Copies exactly the units of `text` and adds no terminator; the caller's text must bring its own
// NULs.
HGLOBAL TextToHandle(const std::u16string& text) {
    HGLOBAL h = GlobalAlloc(kHandleFlags, text.size() * 2);
    if (!h) ThrowError(kErrOutOfMemory);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        ThrowError(kErrOutOfMemory);
    }
    for (size_t i = 0; i < text.size(); ++i) hostfmt::St16(p + 2 * i, text[i]);
    GlobalUnlock(h);
    return h;
}

}  // namespace

// A record that cannot be read over its full size is treated like none: the fields keep their
// defaults and hasRecord stays false.
void ReadHostParameters(void* filterParams, HostParameters& out) {
    out = HostParameters();
    if (filterParams && !platform::IsBadReadRange(filterParams, kSize)) {
        FilterParams params(filterParams);
        out.hasRecord = true;
        out.version = params.HostVersion();
        HWND window = params.Window();
        // A stale or foreign value leaves the window null, and the resolution below is then asked
        // for a null window.
        if (platform::IsWindow(window)) out.window = window;
        out.hostValue = params.HostValue();
        out.hostFlags = params.HostFlags();
        out.memorySize = params.MemorySize();
        out.hostUri = params.String(kHostUri);
        out.location = params.String(kLocation);
        out.location2 = params.String(kLocation2);
        if (out.hostFlags & kFlagFieldKeywords)
            out.fieldKeywords = ReadFieldKeywordList(params.StringPointer(kFieldKeywords));
    }
    // Both resolutions come in one value, horizontal in the low 32 bits and vertical in the high
    // ones. At 96 dpi two pixels are 2 * 1440 / 96 = 30 twips, at 192 dpi 15.
    uint64_t dpi = GetWindowDpi(out.window);
    out.dpiX = uint32_t(dpi);
    out.dpiY = uint32_t(dpi >> 32);
    out.twoPixelTwips = uint32_t(MulDiv64(2, 1440, out.dpiX));
}

void SetDocumentPaths(HostParameters& params, const std::u16string& hyperlinkBase,
                      CDocData& docData) {
    UriParts parts{};
    if (!ParsesAsUri(params.hostUri, kFolderUri, parts)) params.hostUri.clear();

    std::u16string chosen;
    bool folderMode = true;
    // The parse takes a string it may change, so the constant argument is copied.
    std::u16string base = hyperlinkBase;
    // The tests run in order of preference and stop at the first success, so `parts` describes the
    // chosen string when the file path test reads it.
    if (ParsesAsUri(params.location, kFolderUri, parts)) {
        chosen = params.location;
    } else if (ParsesAsUri(base, kFolderUri, parts)) {
        chosen = base;
    } else if (ParsesAsUri(params.location2, kBaseUri, parts)) {
        chosen = params.location2;
        folderMode = false;
    } else {
        docData.SetFirstString(u"");
        return;
    }
    // The second location was not parsed as a folder and is kept as a URI even when it names a
    // file.
    bool filePath = folderMode && (parts.flags & kUriFlagFile) &&
                    (parts.fileForm == kFileFormDrive || parts.fileForm == kFileFormUnc);
    if (filePath) {
        constexpr size_t kFilePrefix = 8;  // "file:///"
        chosen.erase(0, std::min(chosen.size(), kFilePrefix));
        PercentDecode(chosen);
        if (!chosen.empty()) ReplaceChar(chosen, u'/', u'\\');
    }
    docData.SetFirstString(chosen);
}

// A date that is not set gives an empty string but keeps its place, since the reader finds the
// strings by counting NULs. With nothing set the text is seven NULs.
std::u16string DocumentInfoText(const DocumentInfo& info) {
    std::u16string created, modified;
    if (info.created.IsSet()) info.created.Format(created, kDateWithoutZone);
    if (info.modified.IsSet()) info.modified.Format(modified, kDateWithoutZone);
    std::u16string keywords = info.keywords;
    ReplaceCommasWithTabs(keywords);
    std::u16string text;
    const std::u16string* parts[] = {&created,      &modified,         &info.creator,
                                     &info.subject, &info.application, &keywords};
    for (const std::u16string* s : parts) {
        // A string is cut at a NUL of its own so that it cannot end early.
        text.append(*s, 0, s->find(u'\0'));
        text += u'\0';
    }
    text += u'\0';
    return text;
}

void ReturnDocumentInfo(void* filterParams, DocumentOutput& out) {
    if (!filterParams) return;
    // Checked before the first write, so a failure here leaves the record untouched.
    if (!out.docData) ThrowError(kErrGeneral);
    FilterParams params(filterParams);
    const auto& h = out.docData->Header();
    params.SetU32(kPageWidth, hostfmt::Ld32(&h[CDocData::kHdrPageWidth]));
    params.SetU32(kPageHeight, hostfmt::Ld32(&h[CDocData::kHdrPageHeight]));
    params.SetU16(kMargins + 0, hostfmt::Ld16(&h[CDocData::kHdrLeft]));
    params.SetU16(kMargins + 2, hostfmt::Ld16(&h[CDocData::kHdrTop]));
    params.SetU16(kMargins + 4, hostfmt::Ld16(&h[CDocData::kHdrRight]));
    params.SetU16(kMargins + 6, hostfmt::Ld16(&h[CDocData::kHdrBottom]));
    params.SetU32(kPageColour, hostfmt::Ld32(&h[CDocData::kHdrBackground]));
    params.SetU32(kCleared48, 0);
    HandDocumentInfoToHost(params, out);
}

// Works in two phases: the handles are made inside the try block and held by PendingHandle, then
// stored. An exception in the first phase frees them while the record still holds the zeros
// written at the start.
void HandDocumentInfoToHost(FilterParams& params, DocumentOutput& out) {
    const uint32_t flags = out.hostFlags;
    PendingHandle title, info, custom, marker;
    bool protectionStored = false;
    uint32_t protectionWord = 0;
    if (flags & kFlagTitle) params.SetU64(kTitle, 0);
    if (flags & kFlagDocumentInfo) params.SetU64(kDocumentInfo, 0);
    if (flags & kFlagCustomProperties) params.SetU64(kCustomProperties, 0);
    if (flags & kFlagProtection) params.SetU64(kProtectionMarker, 0);
    try {
        if ((flags & kFlagTitle) && out.docData && !out.docData->SecondString().empty())
            title.handle = WStringToHGlobal(out.docData->SecondString(), false);
        if (flags & kFlagDocumentInfo) {
            // Without document information the host still gets a block, made of empty strings.
            DocumentInfo empty;
            info.handle = TextToHandle(DocumentInfoText(out.info ? *out.info : empty));
        }
        if ((flags & kFlagCustomProperties) && out.customProperties &&
            !out.customProperties->empty()) {
            GlobalMemory block;
            WriteCustomProperties(*out.customProperties, block);
            custom.handle = block.Handle();
            // The handle now belongs to `custom`; the block has to lose its ownership before it is
            // freed, or the handle would go with it.
            block.MarkNotOwned();
            block.Free();
        }
        ProtectionRecord* record = out.protection.record;
        if ((flags & kFlagProtection) && record && record->HashAlgorithm() != kHashNone) {
            uint32_t word = out.protection.word;
            bool hand = true;
            // The marker is handed over even here, with its edit mode set to none and the flag
            // word unchanged.
            if (out.protection.declaredNone) {
                record->SetEditMode(EditModeName(kEditNone));
            } else {
                // From the word 0x3FF this gives 0x7FF, and 0x6FF with a formatting restriction.
                // Read-only or comments then leaves 0x6D0 of the latter, forms 0x6D7.
                word |= kProtectApplied;
                if (record->Formatting()) word &= ~kProtectFormatting;
                switch (record->EditMode()) {
                    case kEditComments:
                    case kEditReadOnly:
                        word &= ~kProtectEditBits;
                        break;
                    case kEditForms:
                        word |= kProtectFormsSet;
                        word &= ~kProtectFormsClear;
                        break;
                    case kEditNone:
                        // Without a formatting restriction nothing is protected.
                        hand = record->Formatting();
                        break;
                    default:
                        // Tracked changes are protected with or without a
                        // formatting restriction: the marker carries the mode.
                        break;
                }
            }
            if (hand) {
                marker.handle = record->MarkerToHGlobal();
                if (!marker.handle) ThrowError(kErrOutOfMemory);
                protectionStored = true;
                protectionWord = word;
            }
        }
    } catch (const std::bad_alloc&) {
        ThrowError(kErrOutOfMemory);
    }
    if (title.handle) params.SetHandle(kTitle, title.Release());
    if (info.handle) params.SetHandle(kDocumentInfo, info.Release());
    if (custom.handle) {
        params.SetHandle(kCustomProperties, custom.Release());
        // The list is emptied only after its handle is stored, so a failure before this keeps the
        // properties.
        out.customProperties->clear();
    }
    if (protectionStored) {
        params.SetHandle(kProtectionMarker, marker.Release());
        params.SetU32(kProtectionFlags, protectionWord);
    }
}

uint32_t AddAuthorName(CStringTable& authors, std::u16string_view name) {
    if (name.empty() || IsUnknownName(name.data(), name.size())) return 0;
    return authors.Add(name);
}

// Ids are 1-based, so an id equal to the count is still valid. The prefix is cut from a copy; the
// old name stays in the pool, where other ids may refer to it.
bool StripIdPrefixOfName(CStringTable& pool, uint32_t& id) {
    if (id == 0 || id > pool.Count()) return false;
    std::u16string name = pool.At(id);
    if (!StripIdNamePrefix(name)) return false;
    id = name.empty() ? 0 : pool.Add(name);
    return true;
}

void SetDefaultTabStops(DefaultTabStops& tabs, uint32_t interval) {
    tabs.interval = interval;
    auto fill = [interval](std::array<uint8_t, 56>& table, uint8_t kind) {
        // The position is 64 bits wide, so adding a large interval cannot wrap back into the valid
        // range.
        uint64_t position = interval;
        for (uint32_t i = 0; i < DefaultTabStops::kEntries; ++i) {
            uint8_t* e = table.data() + i * DefaultTabStops::kEntrySize;
            // Once a position falls outside the range it becomes 0 and the remaining entries are
            // end entries too. An interval of 5000 gives six stops up to 30000, then eight end
            // entries.
            bool stop = interval != 0 && position >= 1 && position <= 32766;
            e[0] = 0;
            e[1] = stop ? kind : 1;
            hostfmt::St16(e + 2, stop ? uint16_t(position) : DefaultTabStops::kEndPosition);
            if (stop)
                position += interval;
            else
                position = 0;
        }
    };
    fill(tabs.left, 1);
    fill(tabs.right, 2);
}

}  // namespace mw
