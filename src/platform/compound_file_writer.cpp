// The writing side of compound files: a file read into a tree of storages and
// streams, the tree written back as a version 3 file, and the presentation
// streams that an OLE data cache keeps in an object's storage.
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "platform/compound_file.h"

namespace mw::platform {
namespace {

// Reads a compound file into a tree of nodes, lays such a tree out again as a file, and packs or
// parses the presentation streams kept in it. Reading descends from the root entry, copying
// streams through CompoundFile while a shared seen list and byte budget bound the work. Writing
// runs in two steps: Flatten turns the tree into a directory array with sorted siblings, then
// Write counts sectors, allocates the file once and fills it in the order it counted. The
// presentation functions work on tree nodes, so a change reaches the file bytes through
// WriteCompoundTree.
constexpr uint32_t kSector = kCfbWriteSectorSize;
constexpr uint32_t kIdsPerSector = kSector / 4;
// Four 128-byte directory entries fill one 512-byte sector.
constexpr uint32_t kEntriesPerSector = kSector / kCfbDirEntrySize;
constexpr uint8_t kRed = 0;
constexpr uint8_t kBlack = 1;

// Stores the low byte first by shifting, so the file comes out little-endian whatever the byte
// order of the host.
void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void StoreU32(uint8_t* p, uint32_t v) {
    StoreU16(p, static_cast<uint16_t>(v));
    StoreU16(p + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// The first three fields of a class id are little-endian numbers in the file, while the last eight
// bytes are copied in the order they stand.
void StoreClsid(uint8_t* p, const CLSID& id) {
    StoreU32(p, id.Data1);
    StoreU16(p + 4, id.Data2);
    StoreU16(p + 6, id.Data3);
    std::memcpy(p + 8, id.Data4, 8);
}

// With the terminating zero, 31 characters take 64 bytes, which is all the name field of a
// directory entry has before the length at offset 64.
bool ValidName(std::u16string_view name) {
    return !name.empty() && name.size() <= kCfbMaxNameChars;
}

// ---- reading a file into a tree

class TreeReader {
  public:
    // The seen list and the budget belong to the reader, not to one call, so they hold across all
    // storages of the file. The file must outlive the reader, which keeps a reference.
    TreeReader(const CompoundFile& file, uint64_t byteBudget)
        : file_(file), seen_(file.Entries().size(), false), budget_(byteBudget) {}

    // Fills `node` with the children of the storage entry `index`.
    HRESULT ReadStorage(uint32_t index, CompoundNode* node, uint32_t depth) {
        // The root is read at depth 0, so a storage at depth 64 is still read and one at depth 65
        // makes the file refused. This bounds the recursion.
        if (depth > kCfbMaxTreeDepth) return STG_E_DOCFILECORRUPT;
        const auto& entries = file_.Entries();
        // The siblings form a binary tree, walked here with an explicit stack because a damaged or
        // lopsided tree could be as deep as the directory is long.
        std::vector<uint32_t> pending{entries[index].child};
        std::vector<uint32_t> members;
        while (!pending.empty()) {
            const uint32_t i = pending.back();
            pending.pop_back();
            // This test has to come before the range check, since kCfbNoStream is larger than any
            // entry count and would otherwise be taken for damage.
            if (i == kCfbNoStream) continue;
            // Entry 0 is the root and cannot be a member of a storage. Refusing an entry seen
            // before stops loops among siblings as well as a storage that contains itself or
            // shares a child with another.
            if (i >= entries.size() || i == 0 || seen_[i]) return STG_E_DOCFILECORRUPT;
            seen_[i] = true;
            const CompoundFile::Entry& e = entries[i];
            // An unused entry is passed over together with whatever its sibling links point to.
            if (e.type == kCfbTypeUnused) continue;
            members.push_back(i);
            // The right link goes on the stack first so that the left one is taken first. Members
            // thus come out parent, left, right, which is not name order; the writer sorts them
            // again.
            pending.push_back(e.right);
            pending.push_back(e.left);
        }
        node->children.reserve(members.size());
        for (uint32_t i : members) {
            const CompoundFile::Entry& e = entries[i];
            // An entry of another type is dropped from the tree, though its siblings were already
            // collected and are kept.
            if (e.type != kCfbTypeStorage && e.type != kCfbTypeStream) continue;
            CompoundNode child;
            child.name = e.name;
            child.type = e.type;
            child.clsid = e.clsid;
            HRESULT hr = e.type == kCfbTypeStorage ? ReadStorage(i, &child, depth + 1)
                                                   : ReadStreamBytes(i, &child);
            if (Failed(hr)) return hr;
            node->children.push_back(std::move(child));
        }
        return S_OK;
    }

  private:
    // Called for entries of stream type, as ResolveStream requires.
    HRESULT ReadStreamBytes(uint32_t index, CompoundNode* node) {
        CompoundFile::StreamExtent extent;
        HRESULT hr = file_.ResolveStream(index, &extent);
        if (Failed(hr)) return hr;
        // Streams may share sectors in a damaged file; the copies together
        // stay within what the file could hold.
        if (extent.size > budget_ || extent.size > 0xFFFFFFFFull) return STG_E_DOCFILECORRUPT;
        // The budget starts at the file size. In a file of 10000 bytes, two streams that both
        // claim 6000 cannot pass: the first leaves 4000 and the second is refused before its
        // buffer is allocated.
        budget_ -= extent.size;
        node->data.resize(static_cast<size_t>(extent.size));
        if (extent.size == 0) return S_OK;
        return file_.ReadStream(extent, 0, node->data.data(),
                                static_cast<uint32_t>(extent.size));
    }

    const CompoundFile& file_;
    std::vector<bool> seen_;
    uint64_t budget_;
};

// ---- writing a tree

struct FlatEntry {
    // Points into the caller's tree, which must stay unchanged until Write has copied the bytes.
    const CompoundNode* node = nullptr;
    uint32_t left = kCfbNoStream, right = kCfbNoStream, child = kCfbNoStream;
    uint8_t colour = kBlack;
    // A sector number for a large stream and for the root, whose chain is the mini stream, but a
    // mini sector number for a stream below the cutoff.
    uint32_t start = kCfbEndOfChain;
    uint64_t size = 0;
};

// Flatten must succeed before Write is called, because Write expects the root at index 0 and the
// sibling links already set.
class TreeWriter {
  public:
    HRESULT Flatten(const CompoundNode& root) {
        entries_.push_back(FlatEntry{&root});
        return FlattenChildren(0, 0);
    }

    // Works in two passes: the sizes are summed to fix the number of sectors, then the same
    // contents are placed. Both passes must agree on which streams count as small, or the
    // placement would run past the buffers. The result is handed over at the very end, so a
    // failure leaves the caller's vector as it was.
    HRESULT Write(std::vector<uint8_t>* out) {
        // Streams below the cutoff live in the mini stream.
        uint64_t miniBytes = 0;
        uint64_t bigSectors = 0;
        for (FlatEntry& e : entries_) {
            if (e.node->type != kCfbTypeStream) continue;
            e.size = e.node->data.size();
            if (e.size >= 0xFFFFFFFFull) return STG_E_INVALIDPARAMETER;
            if (e.size == 0) continue;
            // A stream of 4095 bytes takes 64 mini sectors, while one of 4096 bytes takes 8
            // regular sectors.
            if (e.size < kCfbMiniStreamCutoff)
                miniBytes += RoundUp(e.size, kCfbMiniSectorSize);
            else
                bigSectors += RoundUp(e.size, kSector) / kSector;
        }
        // Example: a root with streams of 100 and 5000 bytes has 128 mini bytes, hence 2 mini
        // sectors, 1 mini stream sector and 1 mini FAT sector. With 10 sectors for the large
        // stream and 1 for the three directory entries, the content is 13 sectors. One FAT sector
        // makes 14, and the file has 15 * 512 = 7680 bytes with its header.
        const uint64_t miniSectors = miniBytes / kCfbMiniSectorSize;
        const uint64_t miniStreamSectors = RoundUp(miniBytes, kSector) / kSector;
        const uint64_t miniFatSectors = RoundUp(miniSectors * 4, kSector) / kSector;
        const uint64_t dirSectors = RoundUp(entries_.size(), kEntriesPerSector) / kEntriesPerSector;
        const uint64_t content = bigSectors + miniStreamSectors + miniFatSectors + dirSectors;
        // The FAT describes itself and the DIFAT sectors too.
        uint64_t fatSectors = 0, difatSectors = 0;
        // Adding FAT sectors can call for yet more of them, so the counts are recomputed until
        // they stand still. From zero they can only grow, which makes the loop end at the smallest
        // fit. 127 content sectors need 1 FAT sector, which fills its 128 slots exactly; 128
        // content sectors need 2.
        for (;;) {
            const uint64_t total = content + fatSectors + difatSectors;
            const uint64_t needFat = RoundUp(total, kIdsPerSector) / kIdsPerSector;
            const uint64_t needDifat =
                needFat <= kCfbHeaderDifatCount
                    ? 0
                    : RoundUp(needFat - kCfbHeaderDifatCount, kIdsPerSector - 1) /
                          (kIdsPerSector - 1);
            if (needFat == fatSectors && needDifat == difatSectors) break;
            fatSectors = needFat;
            difatSectors = needDifat;
        }
        const uint64_t totalSectors = content + fatSectors + difatSectors;
        // Keeps every sector number below the values the format reserves for markers such as end
        // of chain.
        if (totalSectors >= kCfbMaxRegSect) return STG_E_INVALIDPARAMETER;

        // Slots past the last sector of the file stay marked free.
        fat_.assign(static_cast<size_t>(fatSectors * kIdsPerSector), kCfbFreeSect);
        // The extra sector is the header. The zero fill also serves as padding behind data that
        // ends inside a sector and as the value of header fields not set below.
        bytes_.assign(static_cast<size_t>((totalSectors + 1) * kSector), 0);
        next_ = 0;

        // Large streams, then the mini stream, mini FAT, directory, FAT, DIFAT.
        for (FlatEntry& e : entries_) {
            if (e.node->type != kCfbTypeStream || e.size < kCfbMiniStreamCutoff) continue;
            e.start = PutChain(e.node->data.data(), e.node->data.size());
        }
        std::vector<uint8_t> mini(static_cast<size_t>(miniBytes), 0);
        std::vector<uint32_t> miniFat(static_cast<size_t>(miniFatSectors * kIdsPerSector),
                                      kCfbFreeSect);
        uint32_t nextMini = 0;
        for (FlatEntry& e : entries_) {
            if (e.node->type != kCfbTypeStream || e.size == 0 || e.size >= kCfbMiniStreamCutoff)
                continue;
            // Small streams are packed one after another, each starting on a mini sector. A first
            // stream of 100 bytes takes mini sectors 0 and 1: slot 0 holds 1, slot 1 holds the end
            // of chain, and the next stream starts at 2.
            e.start = nextMini;
            std::memcpy(mini.data() + static_cast<size_t>(nextMini) * kCfbMiniSectorSize,
                        e.node->data.data(), e.node->data.size());
            const auto count = static_cast<uint32_t>(RoundUp(e.size, kCfbMiniSectorSize) /
                                                     kCfbMiniSectorSize);
            for (uint32_t k = 0; k < count; ++k)
                miniFat[nextMini + k] = k + 1 < count ? nextMini + k + 1 : kCfbEndOfChain;
            nextMini += count;
        }
        // The root entry carries the mini stream's start and size. Both must be set before the
        // directory is serialised below, as must the starts of all streams.
        entries_[0].start = miniBytes > 0 ? PutChain(mini.data(), mini.size()) : kCfbEndOfChain;
        entries_[0].size = miniBytes;
        std::vector<uint8_t> miniFatBytes(miniFat.size() * 4);
        for (size_t k = 0; k < miniFat.size(); ++k) StoreU32(miniFatBytes.data() + 4 * k, miniFat[k]);
        const uint32_t firstMiniFat =
            miniFatBytes.empty() ? kCfbEndOfChain : PutChain(miniFatBytes.data(), miniFatBytes.size());
        std::vector<uint8_t> dir(static_cast<size_t>(dirSectors * kSector), 0);
        // Slots behind the last entry are written as unused entries to fill the final directory
        // sector.
        for (size_t k = 0; k < dirSectors * kEntriesPerSector; ++k)
            WriteEntry(dir.data() + k * kCfbDirEntrySize, k < entries_.size() ? &entries_[k] : nullptr);
        const uint32_t firstDir = PutChain(dir.data(), dir.size());

        // FAT and DIFAT sectors are numbered consecutively, so their positions follow from the
        // first number alone. They have no chain; their own FAT slots carry special marks instead.
        const uint32_t firstFatSector = next_;
        for (uint64_t k = 0; k < fatSectors; ++k) fat_[next_++] = kCfbFatSect;
        const uint32_t firstDifatSector = difatSectors > 0 ? next_ : kCfbEndOfChain;
        for (uint64_t k = 0; k < difatSectors; ++k) fat_[next_++] = kCfbDifSect;

        uint8_t* h = bytes_.data();
        static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::memcpy(h, kSignature, 8);
        StoreU16(h + 24, 0x003E);  // minor version
        StoreU16(h + 26, 3);       // major version
        StoreU16(h + 28, 0xFFFE);  // byte order
        StoreU16(h + 30, 9);       // sector shift
        StoreU16(h + 32, 6);       // mini sector shift
        StoreU32(h + 44, static_cast<uint32_t>(fatSectors));
        StoreU32(h + 48, firstDir);
        StoreU32(h + 56, kCfbMiniStreamCutoff);
        StoreU32(h + 60, firstMiniFat);
        StoreU32(h + 64, static_cast<uint32_t>(miniFatSectors));
        StoreU32(h + 68, firstDifatSector);
        StoreU32(h + 72, static_cast<uint32_t>(difatSectors));
        // The header lists the first 109 FAT sectors; further ones are listed in the DIFAT
        // sectors.
        for (uint32_t k = 0; k < kCfbHeaderDifatCount; ++k)
            StoreU32(h + 76 + 4 * k, k < fatSectors ? firstFatSector + k : kCfbFreeSect);
        // DIFAT sectors: 127 FAT sector numbers and the next DIFAT sector.
        uint64_t fatIndex = kCfbHeaderDifatCount;
        for (uint64_t d = 0; d < difatSectors; ++d) {
            uint8_t* p = SectorBytes(static_cast<uint32_t>(firstDifatSector + d));
            for (uint32_t k = 0; k + 1 < kIdsPerSector; ++k, ++fatIndex)
                StoreU32(p + 4 * k, fatIndex < fatSectors
                                        ? firstFatSector + static_cast<uint32_t>(fatIndex)
                                        : kCfbFreeSect);
            StoreU32(p + 4 * (kIdsPerSector - 1),
                     d + 1 < difatSectors ? static_cast<uint32_t>(firstDifatSector + d + 1)
                                          : kCfbEndOfChain);
        }
        // The FAT is copied out last, when the slots of all sectors, its own included, have been
        // filled in.
        for (uint64_t s = 0; s < fatSectors; ++s) {
            uint8_t* p = SectorBytes(static_cast<uint32_t>(firstFatSector + s));
            for (uint32_t k = 0; k < kIdsPerSector; ++k)
                StoreU32(p + 4 * k, fat_[s * kIdsPerSector + k]);
        }
        out->swap(bytes_);
        return S_OK;
    }

  private:
    // Gives 1024 for 513 and a unit of 512, and 0 for 0, so an empty part takes no sectors.
    static uint64_t RoundUp(uint64_t v, uint64_t unit) { return (v + unit - 1) / unit * unit; }

    // Sector 0 starts behind the header, at byte 512.
    uint8_t* SectorBytes(uint32_t sector) {
        return bytes_.data() + (static_cast<size_t>(sector) + 1) * kSector;
    }

    // Copies `n` bytes into consecutive new sectors chained in the FAT;
    // gives the first sector.
    uint32_t PutChain(const uint8_t* p, size_t n) {
        // For n = 0 no sector is taken and the number returned belongs to whatever comes next, so
        // callers pass non-empty data or use kCfbEndOfChain themselves.
        const uint32_t first = next_;
        const auto count = static_cast<uint32_t>(RoundUp(n, kSector) / kSector);
        for (uint32_t k = 0; k < count; ++k) {
            const size_t offset = static_cast<size_t>(k) * kSector;
            std::memcpy(SectorBytes(next_), p + offset, std::min<size_t>(kSector, n - offset));
            fat_[next_] = k + 1 < count ? next_ + 1 : kCfbEndOfChain;
            ++next_;
        }
        return first;
    }

    // Appends the children of one storage as a consecutive run in name order, links them as a
    // search tree, and then descends into the storages among them. The run must be complete before
    // descending, because the links are computed as base plus the position in the sorted list.
    HRESULT FlattenChildren(uint32_t parent, uint32_t depth) {
        if (depth > kCfbMaxTreeDepth) return STG_E_INVALIDPARAMETER;
        // This refers to the caller's node, not to an element of entries_, so it survives the
        // growth of that vector below.
        const CompoundNode& node = *entries_[parent].node;
        std::vector<const CompoundNode*> sorted;
        sorted.reserve(node.children.size());
        for (const CompoundNode& c : node.children) {
            if (!ValidName(c.name) || (c.type != kCfbTypeStorage && c.type != kCfbTypeStream))
                return c.type == kCfbTypeStorage || c.type == kCfbTypeStream
                           ? STG_E_INVALIDNAME
                           : STG_E_INVALIDPARAMETER;
            sorted.push_back(&c);
        }
        std::sort(sorted.begin(), sorted.end(), [](const CompoundNode* a, const CompoundNode* b) {
            return CompoundFile::CompareNames(a->name, b->name) < 0;
        });
        // After sorting, equal names are neighbours. The comparison ignores case, so "Data" and
        // "DATA" in one storage count as the same name.
        for (size_t k = 1; k < sorted.size(); ++k) {
            if (CompoundFile::CompareNames(sorted[k - 1]->name, sorted[k]->name) == 0)
                return STG_E_INVALIDNAME;
        }
        const auto base = static_cast<uint32_t>(entries_.size());
        for (const CompoundNode* c : sorted) entries_.push_back(FlatEntry{c});
        // A balanced tree of the sorted siblings; the nodes on its deepest
        // level are red when it is not complete, so that every path holds the
        // same number of black nodes.
        const int maxDepth = sorted.empty() ? 0 : Depth(sorted.size());
        // True when the count is one less than a power of two, such as 7, where 8 & 7 is 0. All
        // levels are then full and all nodes stay black.
        const bool complete = ((sorted.size() + 1) & sorted.size()) == 0;
        std::function<uint32_t(size_t, size_t, int)> build = [&](size_t lo, size_t hi,
                                                                 int level) -> uint32_t {
            if (lo >= hi) return kCfbNoStream;
            // With five siblings, 2 becomes the top, 1 and 4 its children, and 0 and 3 hang below
            // those on level 3, which is the red one.
            const size_t mid = lo + (hi - lo) / 2;
            FlatEntry& e = entries_[base + mid];
            e.colour = (!complete && level == maxDepth) ? kRed : kBlack;
            const uint32_t l = build(lo, mid, level + 1);
            const uint32_t r = build(mid + 1, hi, level + 1);
            entries_[base + mid].left = l;
            entries_[base + mid].right = r;
            return base + static_cast<uint32_t>(mid);
        };
        entries_[parent].child = build(0, sorted.size(), 1);
        for (size_t k = 0; k < sorted.size(); ++k) {
            if (sorted[k]->type != kCfbTypeStorage) continue;
            // The recursion appends to entries_, so storages are addressed by index here and not
            // by reference.
            HRESULT hr = FlattenChildren(base + static_cast<uint32_t>(k), depth + 1);
            if (Failed(hr)) return hr;
        }
        return S_OK;
    }

    // Levels of a midpoint-balanced tree of n nodes.
    static int Depth(size_t n) {
        // Follows the left half, which is never the smaller one after a midpoint split: 5, 2, 1
        // gives three levels.
        int d = 0;
        while (n > 0) {
            ++d;
            n /= 2;
        }
        return d;
    }

    static void WriteEntry(uint8_t* p, const FlatEntry* e) {
        // The links are set before the null test because an unused entry must also carry "no
        // stream" there; zero would point at the root.
        StoreU32(p + 68, kCfbNoStream);
        StoreU32(p + 72, kCfbNoStream);
        StoreU32(p + 76, kCfbNoStream);
        if (e == nullptr) return;
        const CompoundNode& n = *e->node;
        // The root has a fixed name in the format, so the name in the tree is ignored for it.
        const std::u16string name = n.type == kCfbTypeRoot ? u"Root Entry" : n.name;
        for (size_t c = 0; c < name.size(); ++c) StoreU16(p + 2 * c, name[c]);
        // The length is in bytes and counts the terminator: 22 for "Root Entry".
        StoreU16(p + 64, static_cast<uint16_t>((name.size() + 1) * 2));
        p[66] = n.type;
        p[67] = e->colour;
        StoreU32(p + 68, e->left);
        StoreU32(p + 72, e->right);
        StoreU32(p + 76, e->child);
        if (n.type != kCfbTypeStream) StoreClsid(p + 80, n.clsid);
        StoreU32(p + 96, n.stateBits);
        const bool hasData = n.type == kCfbTypeRoot || (n.type == kCfbTypeStream && e->size > 0);
        // A storage has no data of its own and gets 0, while an empty stream gets the end of
        // chain.
        StoreU32(p + 116, hasData ? e->start : (n.type == kCfbTypeStream ? kCfbEndOfChain : 0));
        StoreU32(p + 120, static_cast<uint32_t>(e->size));
    }

    std::vector<FlatEntry> entries_;
    std::vector<uint32_t> fat_;
    std::vector<uint8_t> bytes_;
    // The next free sector. PutChain and the FAT and DIFAT marking advance it, so the order of
    // those calls decides the file layout.
    uint32_t next_ = 0;
};

// ---- presentation streams

constexpr char16_t kPresPrefix[] = u"\x0002OlePres";
constexpr uint32_t kFormatMarker = 0xFFFFFFFFu;
// The device size counts its own four bytes, so 4 means that no device data follows.
constexpr uint32_t kNoTargetDevice = 4;
constexpr uint32_t kMaxPresentations = 1000;

// "\2OlePres" and three digits: the number, or -1 for another name.
int PresentationNumber(std::u16string_view name) {
    // Yields 12 for the digits 012. Exactly three digits are required, so the result lies between
    // 0 and 999 and can index an array of kMaxPresentations.
    const std::u16string_view prefix(kPresPrefix);
    if (name.size() != prefix.size() + 3 || name.substr(0, prefix.size()) != prefix) return -1;
    int n = 0;
    for (size_t k = prefix.size(); k < name.size(); ++k) {
        if (name[k] < u'0' || name[k] > u'9') return -1;
        n = n * 10 + (name[k] - u'0');
    }
    return n;
}

// Pads to three digits, so 7 becomes 007. The number must be below 1000, or the first character
// would no longer be a digit.
std::u16string PresentationName(uint32_t n) {
    std::u16string name(kPresPrefix);
    name.push_back(static_cast<char16_t>(u'0' + n / 100));
    name.push_back(static_cast<char16_t>(u'0' + n / 10 % 10));
    name.push_back(static_cast<char16_t>(u'0' + n % 10));
    return name;
}

}  // namespace

// Searches in sequence because children are kept in insertion order. The pointer holds until the
// children vector is changed.
CompoundNode* CompoundNode::FindChild(std::u16string_view childName) {
    for (CompoundNode& c : children) {
        if (CompoundFile::CompareNames(c.name, childName) == 0) return &c;
    }
    return nullptr;
}

const CompoundNode* CompoundNode::FindChild(std::u16string_view childName) const {
    // Casting away const is sound here since the other overload does not modify the node.
    return const_cast<CompoundNode*>(this)->FindChild(childName);
}

bool CompoundNode::SetStream(std::u16string_view streamName, std::vector<uint8_t> bytes) {
    if (!ValidName(streamName)) return false;
    CompoundNode* existing = FindChild(streamName);
    if (existing != nullptr) {
        if (existing->type != kCfbTypeStream) return false;
        // Replaces the bytes alone; the stream keeps its place and the spelling of its name.
        existing->data = std::move(bytes);
        return true;
    }
    CompoundNode stream;
    stream.name = std::u16string(streamName);
    stream.data = std::move(bytes);
    children.push_back(std::move(stream));
    return true;
}

HRESULT ReadCompoundTree(const void* data, size_t size, CompoundNode* root) {
    if (root == nullptr) return STG_E_INVALIDPOINTER;
    *root = CompoundNode{};
    root->type = kCfbTypeRoot;
    try {
        ILockBytes* bytes = nullptr;
        HRESULT hr = CreateILockBytesOnMemory(data, size, &bytes);
        if (Failed(hr)) return hr;
        std::shared_ptr<const CompoundFile> file;
        hr = CompoundFile::Open(bytes, &file);
        // The file object holds its own reference, so the local one can go whether or not Open
        // succeeded.
        bytes->Release();
        if (Failed(hr)) return hr;
        root->clsid = file->RootClsid();
        TreeReader reader(*file, static_cast<uint64_t>(size));
        hr = reader.ReadStorage(0, root, 0);
        // No half-read tree is handed out. The reset node has the default stream type, so
        // WriteCompoundTree refuses it.
        if (Failed(hr)) *root = CompoundNode{};
        return hr;
    } catch (const std::bad_alloc&) {
        *root = CompoundNode{};
        return STG_E_INSUFFICIENTMEMORY;
    }
}

HRESULT WriteCompoundTree(const CompoundNode& root, std::vector<uint8_t>* out) {
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    if (root.type != kCfbTypeRoot) return STG_E_INVALIDPARAMETER;
    try {
        TreeWriter writer;
        HRESULT hr = writer.Flatten(root);
        if (Failed(hr)) return hr;
        return writer.Write(out);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// Writes ten 32-bit fields, which make up the 40 header bytes, followed by the data. With size 0
// the bits pointer is not touched and may be null.
std::vector<uint8_t> MakeOlePresentationStream(uint32_t clipboardFormat, uint32_t advise,
                                               uint32_t width, uint32_t height,
                                               const uint8_t* bits, size_t size) {
    std::vector<uint8_t> s(kOlePresHeaderSize + size);
    uint8_t* p = s.data();
    StoreU32(p + 0, kFormatMarker);
    StoreU32(p + 4, clipboardFormat);
    StoreU32(p + 8, kNoTargetDevice);
    StoreU32(p + 12, DVASPECT_CONTENT);
    StoreU32(p + 16, 0xFFFFFFFFu);  // index -1
    StoreU32(p + 20, advise);
    StoreU32(p + 24, 0);
    StoreU32(p + 28, width);
    StoreU32(p + 32, height);
    StoreU32(p + 36, static_cast<uint32_t>(size));
    if (size > 0) std::memcpy(p + kOlePresHeaderSize, bits, size);
    return s;
}

bool ParseOlePresentationStream(const uint8_t* data, size_t size, OlePresentation* out) {
    size_t pos = 0;
    auto take = [&](uint32_t* v) {
        // The position never passes size, so the subtraction cannot wrap; adding to the position
        // instead could overflow with lengths taken from the stream.
        if (size - pos < 4) return false;
        *v = LoadU32(data + pos);
        pos += 4;
        return true;
    };
    uint32_t marker = 0, format = 0, deviceSize = 0;
    if (size < 4 || !take(&marker)) return false;
    if (marker == kFormatMarker || marker == 0xFFFFFFFEu) {
        if (!take(&format)) return false;
    } else if (marker != 0) {
        // A format named by an ANSI string of `marker` bytes.
        if (marker > size - pos) return false;
        pos += marker;
    }
    // A device size below 4 could not cover its own field and would make the subtraction wrap.
    if (!take(&deviceSize) || deviceSize < 4 || deviceSize - 4 > size - pos) return false;
    pos += deviceSize - 4;
    uint32_t aspect = 0, index = 0, advise = 0, reserved = 0, width = 0, height = 0, length = 0;
    if (!take(&aspect) || !take(&index) || !take(&advise) || !take(&reserved) || !take(&width) ||
        !take(&height) || !take(&length))
        return false;
    // Bytes behind the data are allowed and ignored. The result is filled in after this last
    // check, so a refused stream leaves it untouched.
    if (length > size - pos) return false;
    out->clipboardFormat = marker == kFormatMarker || marker == 0xFFFFFFFEu ? format : 0;
    out->aspect = aspect;
    out->index = static_cast<int32_t>(index);
    out->advise = advise;
    out->width = width;
    out->height = height;
    out->data.assign(data + pos, data + pos + length);
    return true;
}

bool CacheMetafilePresentation(CompoundNode* root, const uint8_t* bits, size_t size,
                               uint32_t widthHimetric, uint32_t heightHimetric) {
    bool used[kMaxPresentations] = {};
    CompoundNode* target = nullptr;
    for (CompoundNode& c : root->children) {
        const int n = PresentationNumber(c.name);
        if (n < 0 || c.type != kCfbTypeStream) continue;
        // Marks the number as taken even if the stream turns out not to parse, so that a new
        // presentation does not overwrite it.
        used[n] = true;
        OlePresentation p;
        if (target == nullptr && ParseOlePresentationStream(c.data.data(), c.data.size(), &p) &&
            p.aspect == DVASPECT_CONTENT)
            target = &c;
    }
    std::vector<uint8_t> stream = MakeOlePresentationStream(
        CF_METAFILEPICT, ADVFCACHE_FORCEBUILTIN, widthHimetric, heightHimetric, bits, size);
    if (target != nullptr) {
        // The target still points into the children because nothing has been added since the
        // search. Its earlier content goes whatever its clipboard format was, a bitmap included.
        target->data = std::move(stream);
        return true;
    }
    for (uint32_t n = 0; n < kMaxPresentations; ++n) {
        if (!used[n]) return root->SetStream(PresentationName(n), std::move(stream));
    }
    return false;
}

std::vector<OlePresentation> ReadOlePresentations(const CompoundNode& root) {
    std::vector<std::pair<int, const CompoundNode*>> streams;
    for (const CompoundNode& c : root.children) {
        const int n = PresentationNumber(c.name);
        if (n >= 0 && c.type == kCfbTypeStream) streams.emplace_back(n, &c);
    }
    // Children may stand in any order in the tree, and pairs compare by their number first.
    std::sort(streams.begin(), streams.end());
    std::vector<OlePresentation> result;
    for (const auto& [n, c] : streams) {
        OlePresentation p;
        if (ParseOlePresentationStream(c->data.data(), c->data.size(), &p))
            result.push_back(std::move(p));
    }
    return result;
}

}  // namespace mw::platform
