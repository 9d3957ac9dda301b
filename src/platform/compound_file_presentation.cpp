// What the export reads of an embedded object's compound file: the class of
// its root storage, the ProgID of that class from a built-in table, and the
// presentation that the object's data cache holds (the "\x02OlePresNNN"
// streams: a clipboard format, a target device, the aspect and the data).
#include <cstring>
#include <iterator>

#include "platform/compound_file.h"

namespace mw::platform {

namespace {

// Releases a COM reference at the end of a scope.
template <class T>
struct ComRef {
    T* p = nullptr;
    ~ComRef() {
        if (p != nullptr) p->Release();
    }
};

bool Failed(HRESULT hr) {
    return hr < 0;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads the whole stream `name` of `storage`; false when it is missing or
// cannot be read.
bool ReadWholeStream(IStorage* storage, const char16_t* name, std::vector<uint8_t>& out) {
    ComRef<IStream> stream;
    if (Failed(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p)))
        return false;
    STATSTG stat{};
    if (Failed(stream.p->Stat(&stat, STATFLAG_NONAME))) return false;
    // A stream cannot be larger than the file that holds it, which the
    // caller has in memory; still refuse sizes beyond 32 bits.
    if (stat.cbSize > 0xFFFFFFFFull) return false;
    out.resize(size_t(stat.cbSize));
    ULONG read = 0;
    if (!out.empty() && Failed(stream.p->Read(out.data(), ULONG(out.size()), &read))) return false;
    out.resize(read);
    return true;
}

// Parses one presentation stream. True with the format and data of a
// content-aspect metafile or bitmap.
bool ParsePresentation(const std::vector<uint8_t>& s, CachedPresentation* out) {
    const uint64_t n = s.size();
    uint64_t at = 0;
    auto u32 = [&](uint32_t* v) {
        if (at + 4 > n) return false;
        *v = Le32(s.data() + at);
        at += 4;
        return true;
    };
    uint32_t marker = 0, format = 0;
    if (!u32(&marker)) return false;
    if (marker == 0xFFFFFFFFu || marker == 0xFFFFFFFEu) {
        if (!u32(&format)) return false;
    } else {
        return false;  // no format, or a registered format by name
    }
    uint32_t deviceSize = 0;
    if (!u32(&deviceSize)) return false;
    if (deviceSize >= 4) {
        if (at + (deviceSize - 4) > n) return false;
        at += deviceSize - 4;
    }
    uint32_t aspect = 0, lindex = 0, advf = 0, reserved = 0, width = 0, height = 0, size = 0;
    if (!u32(&aspect) || !u32(&lindex) || !u32(&advf) || !u32(&reserved) || !u32(&width) ||
        !u32(&height) || !u32(&size))
        return false;
    if (aspect != 1) return false;  // DVASPECT_CONTENT only
    if (format != CachedPresentation::kMetafilePict && format != CachedPresentation::kDib)
        return false;
    if (size == 0 || at + size > n) return false;
    out->format = format;
    out->width = width;
    out->height = height;
    out->bytes.assign(s.begin() + long(at), s.begin() + long(at + size));
    return true;
}

struct ProgIdRow {
    CLSID clsid;
    const char16_t* progId;
};

constexpr uint8_t kOfficeTail[8] = {0xC0, 0, 0, 0, 0, 0, 0, 0x46};

constexpr CLSID OfficeClsid(uint32_t data1) {
    return CLSID{data1, 0, 0, {kOfficeTail[0], 0, 0, 0, 0, 0, 0, kOfficeTail[7]}};
}

const ProgIdRow kProgIds[] = {
    {OfficeClsid(0x00020803), u"MSGraph.Chart.8"},
    {OfficeClsid(0x00020810), u"Excel.Sheet.5"},
    {OfficeClsid(0x00020820), u"Excel.Sheet.8"},
    {OfficeClsid(0x00020821), u"Excel.Chart.8"},
    {OfficeClsid(0x00020830), u"Excel.Sheet.12"},
    {OfficeClsid(0x00020900), u"Word.Document.6"},
    {OfficeClsid(0x00020906), u"Word.Document.8"},
    {OfficeClsid(0x00021A14), u"Visio.Drawing.11"},
    {OfficeClsid(0x0002CE02), u"Equation.3"},
    {OfficeClsid(0x0002CE03), u"Equation.DSMT4"},
    {OfficeClsid(0x0003000A), u"Paint.Picture"},
    {OfficeClsid(0x0003000C), u"Package"},
    {CLSID{0x64818D10, 0x4F9B, 0x11CF, {0x86, 0xEA, 0x00, 0xAA, 0x00, 0xB9, 0x29, 0xE8}},
     u"PowerPoint.Show.8"},
    {CLSID{0x64818D11, 0x4F9B, 0x11CF, {0x86, 0xEA, 0x00, 0xAA, 0x00, 0xB9, 0x29, 0xE8}},
     u"PowerPoint.Slide.8"},
    {CLSID{0x73FDDC80, 0xAEA9, 0x101A, {0x98, 0xA7, 0x00, 0xAA, 0x00, 0x37, 0x49, 0x59}},
     u"WordPad.Document.1"},
    {CLSID{0xCF4F55F4, 0x8F87, 0x4D47, {0x80, 0xBB, 0x58, 0x08, 0x16, 0x4B, 0xB3, 0xF8}},
     u"PowerPoint.Show.12"},
    {CLSID{0xF4754C9B, 0x64F5, 0x4B40, {0x8A, 0xF4, 0x67, 0x97, 0x32, 0xAC, 0x06, 0x07}},
     u"Word.Document.12"},
};

}  // namespace

bool ReadRootClsid(const uint8_t* data, size_t size, CLSID* out) {
    if (data == nullptr || out == nullptr) return false;
    ComRef<IStorage> storage;
    if (Failed(StgOpenStorageOnMemory(data, size, &storage.p))) return false;
    STATSTG stat{};
    if (Failed(storage.p->Stat(&stat, STATFLAG_NONAME))) return false;
    *out = stat.clsid;
    return true;
}

bool ReadCachedPresentation(const uint8_t* data, size_t size, CachedPresentation* out) {
    if (data == nullptr || out == nullptr) return false;
    ComRef<IStorage> storage;
    if (Failed(StgOpenStorageOnMemory(data, size, &storage.p))) return false;
    char16_t name[] = u"\x02OlePres000";
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 1000; ++i) {
        name[8] = char16_t(u'0' + i / 100);
        name[9] = char16_t(u'0' + i / 10 % 10);
        name[10] = char16_t(u'0' + i % 10);
        // The streams are numbered from 000 without gaps.
        if (!ReadWholeStream(storage.p, name, bytes)) return false;
        if (ParsePresentation(bytes, out)) return true;
    }
    return false;
}

std::u16string ProgIdFromClsid(const CLSID& clsid) {
    for (const ProgIdRow& row : kProgIds) {
        if (row.clsid == clsid) return row.progId;
    }
    return {};
}

std::u16string ReadCompObjProgId(const uint8_t* data, size_t size) {
    if (data == nullptr) return {};
    ComRef<IStorage> storage;
    if (Failed(StgOpenStorageOnMemory(data, size, &storage.p))) return {};
    std::vector<uint8_t> s;
    if (!ReadWholeStream(storage.p, u"\x01" u"CompObj", s)) return {};
    // Header (reserved, version, reserved with the class id), then three
    // length-prefixed ANSI strings: user type, clipboard format (or a
    // marker and a format number), ProgID.
    constexpr size_t kHeader = 28;
    constexpr uint32_t kMaxProgId = 40;  // 39 characters and the terminator
    size_t at = kHeader;
    const auto skipString = [&](bool clipboard) {
        if (s.size() - at < 4) return false;
        const uint32_t n = Le32(s.data() + at);
        at += 4;
        if (clipboard && (n == 0xFFFFFFFFu || n == 0xFFFFFFFEu)) {
            if (s.size() - at < 4) return false;
            at += 4;
            return true;
        }
        if (n > s.size() - at) return false;
        at += n;
        return true;
    };
    if (s.size() < kHeader || !skipString(false) || !skipString(true) || s.size() - at < 4) return {};
    const uint32_t n = Le32(s.data() + at);
    at += 4;
    if (n < 2 || n > kMaxProgId || n > s.size() - at || s[at + n - 1] != 0) return {};
    std::u16string progId;
    for (uint32_t k = 0; k + 1 < n; ++k) {
        const uint8_t c = s[at + k];
        if (c < 0x21 || c > 0x7E) return {};
        progId.push_back(char16_t(c));
    }
    return progId;
}

CLSID ClsidFromProgId(std::u16string_view progId) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (const ProgIdRow& row : kProgIds) {
        const std::u16string_view name(row.progId);
        if (name.size() != progId.size()) continue;
        size_t k = 0;
        while (k < name.size() && lower(name[k]) == lower(progId[k])) ++k;
        if (k == name.size()) return row.clsid;
    }
    return kGuidNull;
}

bool IsZipPackage(const uint8_t* bytes, size_t size) {
    // A local file header (30 bytes) and an end-of-central-directory record
    // (22 bytes) at the least.
    return bytes != nullptr && size >= 52 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 &&
           bytes[3] == 4;
}

bool ReadWrappedPackage(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    if (data == nullptr || out == nullptr) return false;
    CompoundNode root;
    if (Failed(ReadCompoundTree(data, size, &root))) return false;
    const CompoundNode* package = nullptr;
    for (const CompoundNode& child : root.children) {
        const std::u16string_view name(child.name);
        if (child.type == kCfbTypeStream && CompoundFile::CompareNames(name, kPackageStreamName) == 0) {
            package = &child;
        } else if (child.type != kCfbTypeStream ||
                   (name != u"\x01" u"CompObj" && name != u"\x01" u"Ole" && name != u"\x03" u"ObjInfo" &&
                    name.substr(0, 8) != u"\x02" u"OlePres")) {
            return false;
        }
    }
    if (package == nullptr || !IsZipPackage(package->data.data(), package->data.size())) return false;
    *out = package->data;
    return true;
}

}  // namespace mw::platform
