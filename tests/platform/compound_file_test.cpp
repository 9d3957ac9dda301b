/*
 * Checks the compound file reader by building files in memory, opening them through IStorage and
 * IStream and comparing what comes back with what went in. The usual path is SampleStreams for the
 * contents, BuildCompoundFile for the bytes, OpenStorage and OpenStream for the stream, and
 * ReadAll for the data. The tests with planned damage change a copy of the bytes, at offsets from
 * CfbLayout or fixed ones in the header, and expect a certain HRESULT at a certain step. They
 * index the layout by position in SampleStreams, so the order of that list matters.
 */
#include "platform/compound_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "platform/com_storage.h"
#include "platform/global_memory.h"
#include "support/cfb_fixture.h"

namespace {

using namespace mw::platform;
using mwtest::BuildCompoundFile;
using mwtest::CfbLayout;
using mwtest::CfbOptions;
using mwtest::CfbStreamInput;
using mwtest::PutU32;
using mwtest::PutU64;

// The generator's output is fixed for a given seed, so a failure repeats with the same bytes, and
// different seeds keep one stream from passing for another.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Holds one reference and releases it.
template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    // Lets `&ref` be passed as the out parameter of a COM-style call. The pointer is overwritten
    // without releasing an earlier one, so a Ref is to be filled once; the tests declare a fresh
    // one per open.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

HRESULT OpenStorage(const std::vector<uint8_t>& bytes, Ref<IStorage>& storage) {
    return StgOpenStorageOnMemory(bytes.data(), bytes.size(), &storage);
}

constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Reads a whole stream in chunks of `chunk` bytes; gives the first failure.
HRESULT ReadAll(IStream* stream, std::vector<uint8_t>* out, ULONG chunk = 1000) {
    out->clear();
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        ULONG got = 0;
        HRESULT hr = stream->Read(buffer.data(), chunk, &got);
        // The end of the stream is expected as S_OK with zero bytes. Other success codes such as
        // S_FALSE are returned too, so a reader that reported the end that way would fail the
        // callers' comparison with S_OK. On failure `out` keeps the chunks already read.
        if (hr != S_OK) return hr;
        if (got == 0) return S_OK;
        out->insert(out->end(), buffer.begin(), buffer.begin() + got);
    }
}

// The order matters: tests take index 0 for "Package" and 2 for "Small", and directory entry 1 for
// "Package". The sizes sit around the 4096-byte cutoff: 4095 bytes go into the mini stream as 64
// mini sectors, 4096 bytes into regular sectors.
std::vector<CfbStreamInput> SampleStreams() {
    return {{u"Package", Pattern(70000, 1)},
            {u"\x01"
             u"CompObj",
             Pattern(100, 2)},
            {u"Small", Pattern(4095, 3)},
            {u"AtCutoff", Pattern(4096, 4)},
            {u"Empty", {}},
            {u"Odd", Pattern(5001, 5)},
            {u"Mini64", Pattern(64, 6)}};
}

class CompoundFileVersionTest : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CompoundFileVersionTest, EveryStreamReadsBackWithItsSizeAndTheRootClass) {
    CfbOptions options;
    options.majorVersion = GetParam();
    options.rootClsid = mwtest::kPackageStorageClsid;
    const auto streams = SampleStreams();
    const auto bytes = BuildCompoundFile(streams, options);

    Ref<IStorage> storage;
    ASSERT_EQ(S_OK, OpenStorage(bytes, storage));
    STATSTG stat{};
    ASSERT_EQ(S_OK, storage->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(STGTY_STORAGE, stat.type);
    EXPECT_TRUE(stat.clsid == mwtest::kPackageStorageClsid);
    EXPECT_EQ(nullptr, stat.pwcsName);

    for (const auto& expected : streams) {
        SCOPED_TRACE(std::string(expected.name.begin(), expected.name.end()));
        Ref<IStream> stream;
        ASSERT_EQ(S_OK, storage->OpenStream(expected.name.c_str(), nullptr, kReadMode, 0, &stream));
        STATSTG s{};
        ASSERT_EQ(S_OK, stream->Stat(&s, STATFLAG_NONAME));
        EXPECT_EQ(STGTY_STREAM, s.type);
        EXPECT_EQ(expected.data.size(), s.cbSize);
        std::vector<uint8_t> got;
        ASSERT_EQ(S_OK, ReadAll(stream.p, &got, 777));  // chunks that straddle sectors
        EXPECT_EQ(expected.data, got);
        EXPECT_EQ(S_OK, stream->Commit(STGC_DEFAULT));
    }
}

// Version 3 files have 512-byte sectors and version 4 files 4096-byte ones, so the same streams
// are cut into different chains.
INSTANTIATE_TEST_SUITE_P(SectorSizes, CompoundFileVersionTest, ::testing::Values(3, 4));

TEST(CompoundFileTest, NamesCompareCaseInsensitivelyAndAbsentNamesAreNotFound) {
    const auto bytes = BuildCompoundFile(SampleStreams());
    Ref<IStorage> storage;
    ASSERT_EQ(S_OK, OpenStorage(bytes, storage));
    {
        Ref<IStream> stream;
        EXPECT_EQ(S_OK, storage->OpenStream(u"PACKAGE", nullptr, kReadMode, 0, &stream));
        Ref<IStream> other;
        EXPECT_EQ(S_OK, storage->OpenStream(u"package", nullptr, kReadMode, 0, &other));
    }
    // A prefix, a longer name and the root's own entry must not match; the root is in the
    // directory but is no stream.
    for (const char16_t* name : {u"Packag", u"Packages", u"Root Entry", u"x"}) {
        // The out pointer starts as a non-null dummy, so the check below proves that the failing
        // call cleared it.
        IStream* stream = reinterpret_cast<IStream*>(1);
        EXPECT_EQ(STG_E_FILENOTFOUND, storage->OpenStream(name, nullptr, kReadMode, 0, &stream));
        EXPECT_EQ(nullptr, stream);
    }
    IStream* stream = nullptr;
    EXPECT_EQ(STG_E_ACCESSDENIED,
              storage->OpenStream(u"Package", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                  &stream));
    // A name field has room for 31 characters and a terminator, so 32 characters give
    // STG_E_INVALIDNAME rather than not found.
    EXPECT_EQ(STG_E_INVALIDNAME, storage->OpenStream(std::u16string(32, u'a').c_str(), nullptr,
                                                     kReadMode, 0, &stream));
    EXPECT_EQ(nullptr, stream);
}

TEST(CompoundFileTest, NameOrderIsLengthFirstThenUpperCase) {
    // Length decides before letters: two characters sort before three although Z follows A. The
    // directory's sibling trees are sorted this way, so a search with another order would take
    // wrong branches.
    EXPECT_LT(CompoundFile::CompareNames(u"Zz", u"aaa"), 0);
    EXPECT_EQ(0, CompoundFile::CompareNames(u"abc", u"ABC"));
    EXPECT_EQ(0, CompoundFile::CompareNames(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
    EXPECT_GT(CompoundFile::CompareNames(u"b", u"A"), 0);
}

TEST(CompoundFileTest, FatBeyondTheHeaderSlotsIsFoundThroughTheDifatChain) {
    CfbOptions options;
    // A 512-byte DIFAT sector lists 127 FAT sectors and keeps its last four bytes for the link to
    // the next, so the remaining 191 need two.
    options.minFatSectors = 300;  // 109 in the header, the rest in two DIFAT sectors
    CfbLayout layout;
    const auto streams = SampleStreams();
    const auto bytes = BuildCompoundFile(streams, options, &layout);
    ASSERT_EQ(2u, layout.difatSectors.size());
    Ref<IStorage> storage;
    ASSERT_EQ(S_OK, OpenStorage(bytes, storage));
    Ref<IStream> stream;
    ASSERT_EQ(S_OK, storage->OpenStream(u"Package", nullptr, kReadMode, 0, &stream));
    std::vector<uint8_t> got;
    ASSERT_EQ(S_OK, ReadAll(stream.p, &got));
    EXPECT_EQ(streams[0].data, got);

    // A DIFAT chain that loops onto itself before all FAT sectors are listed.
    auto looped = bytes;
    // Byte 508 holds that link. It now leads back to the same sector, so following it unchecked
    // would never end; the open must report corruption instead.
    PutU32(looped, layout.SectorOffset(layout.difatSectors[0]) + 508, layout.difatSectors[0]);
    Ref<IStorage> bad;
    EXPECT_EQ(STG_E_DOCFILECORRUPT, OpenStorage(looped, bad));
}

TEST(CompoundFileTest, FragmentedChainsAreFollowedInChainOrder) {
    CfbLayout layout;
    const auto streams = SampleStreams();
    auto bytes = BuildCompoundFile(streams, {}, &layout);
    // Swap the second and third sectors of "Package" and relink its chain.
    const uint32_t s = layout.streamStart[0];
    std::swap_ranges(bytes.begin() + layout.SectorOffset(s + 1),
                     bytes.begin() + layout.SectorOffset(s + 2),
                     bytes.begin() + layout.SectorOffset(s + 2));
    // The chain becomes s, s+2, s+1, s+3, which puts the swapped data back in order. A reader that
    // assumed neighbouring sectors would return the second and third the wrong way round.
    PutU32(bytes, layout.FatEntryOffset(s), s + 2);
    PutU32(bytes, layout.FatEntryOffset(s + 2), s + 1);
    PutU32(bytes, layout.FatEntryOffset(s + 1), s + 3);
    Ref<IStorage> storage;
    ASSERT_EQ(S_OK, OpenStorage(bytes, storage));
    Ref<IStream> stream;
    ASSERT_EQ(S_OK, storage->OpenStream(u"Package", nullptr, kReadMode, 0, &stream));
    std::vector<uint8_t> got;
    ASSERT_EQ(S_OK, ReadAll(stream.p, &got, 70000));
    EXPECT_TRUE(streams[0].data == got);
}

TEST(CompoundFileTest, StreamOutlivesItsStorageAndHGlobalBytesAreFreedWithTheLastReference) {
    const auto streams = SampleStreams();
    const auto bytes = BuildCompoundFile(streams);
    const size_t handlesBefore = LiveGlobalHandleCount();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    ASSERT_NE(nullptr, mem);
    std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
    GlobalUnlock(mem);

    ILockBytes* lockBytes = nullptr;
    // The 1 hands the memory block to the lock bytes, which free it on their last release, so the
    // test must not call GlobalFree itself.
    ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(mem, 1, &lockBytes));
    IStorage* storage = nullptr;
    ASSERT_EQ(S_OK,
              StgOpenStorageOnILockBytes(lockBytes, nullptr, kReadMode, nullptr, 0, &storage));
    lockBytes->Release();  // the storage keeps its own reference
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, storage->OpenStream(u"Small", nullptr, kReadMode, 0, &stream));
    // From here the stream is the sole holder: it has to keep the lock bytes, and with them the
    // memory, alive until the reads below are done.
    storage->Release();
    EXPECT_EQ(handlesBefore + 1, LiveGlobalHandleCount());
    std::vector<uint8_t> got;
    EXPECT_EQ(S_OK, ReadAll(stream, &got));
    EXPECT_EQ(streams[2].data, got);
    EXPECT_EQ(0u, stream->Release());
    EXPECT_EQ(handlesBefore, LiveGlobalHandleCount());

    EXPECT_EQ(E_INVALIDARG, CreateILockBytesOnHGlobal(nullptr, 0, &lockBytes));
    EXPECT_EQ(nullptr, lockBytes);
}

TEST(CompoundFileTest, DataThatIsNotACompoundFileHasAnInvalidHeader) {
    auto bytes = BuildCompoundFile(SampleStreams());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The cases break one thing at a time. Bytes 26, 28, 30 and 32 start the version, byte order,
    // sector shift and mini sector shift. The version case leaves the shift at 9, and 2^9 = 512
    // does not fit version 4. A length of 511 is one byte less than a header.
    const Case cases[] = {
        {"signature", [](auto& b) { b[7] = 0; }},
        {"byte order",
         [](auto& b) {
             b[28] = 0xFF;
             b[29] = 0xFF;
         }},
        {"version 4 with 512-byte sectors", [](auto& b) { b[26] = 4; }},
        {"sector shift 10", [](auto& b) { b[30] = 10; }},
        {"mini sector shift", [](auto& b) { b[32] = 7; }},
        {"mini stream cutoff", [](auto& b) { PutU32(b, 56, 8192); }},
        {"shorter than a header", [](auto& b) { b.resize(511); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto damaged = bytes;
        c.damage(damaged);
        Ref<IStorage> storage;
        EXPECT_EQ(STG_E_INVALIDHEADER, OpenStorage(damaged, storage));
        EXPECT_EQ(nullptr, storage.p);
    }
    Ref<IStorage> storage;
    EXPECT_EQ(STG_E_INVALIDHEADER, StgOpenStorageOnMemory(nullptr, 0, &storage));
}

// A damaged table fails the open, the stream open or the read, never more.
TEST(CompoundFileTest, DamagedTablesAreRefused) {
    CfbLayout layout;
    const auto streams = SampleStreams();
    const auto bytes = BuildCompoundFile(streams, {}, &layout);
    const uint32_t pkgStart = layout.streamStart[0];  // "Package": 137 regular sectors
    // The call at which the damage has to show; the calls before it must succeed.
    enum Stage { kOpen, kOpenStream, kRead };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char16_t* stream;
        Stage stage;
        HRESULT expected;
    };
    // Damage to the FAT, the DIFAT, the directory chain or the root's type is refused by the open,
    // whereas a stream's own chain and size are refused when that stream is opened. In a directory
    // entry, 116 is the start sector and 120 the size. In the header, 44 is the FAT sector count,
    // 48 the directory start and 76 the first of 109 DIFAT slots, so a count of 110 cannot be met
    // without a DIFAT sector.
    const Case cases[] = {
        {"cyclic FAT in a stream chain",
         [&](auto& b) { PutU32(b, layout.FatEntryOffset(pkgStart + 10), pkgStart + 3); },
         u"Package", kOpenStream, STG_E_DOCFILECORRUPT},
        {"stream chain ending early",
         [&](auto& b) { PutU32(b, layout.FatEntryOffset(pkgStart + 10), kCfbEndOfChain); },
         u"Package", kOpenStream, STG_E_DOCFILECORRUPT},
        {"stream start out of range",
         [&](auto& b) { PutU32(b, layout.DirEntryOffset(1) + 116, 0x00FFFFF0u); }, u"Package",
         kOpenStream, STG_E_DOCFILECORRUPT},
        {"FAT entry out of range",
         [&](auto& b) { PutU32(b, layout.FatEntryOffset(pkgStart), 0x7FFFFFFFu); }, u"Package",
         kOpenStream, STG_E_DOCFILECORRUPT},
        {"stream larger than the file",
         [&](auto& b) { PutU32(b, layout.DirEntryOffset(1) + 120, 0xFFFFFFF0u); }, u"Package",
         kOpenStream, STG_E_DOCFILECORRUPT},
        {"cyclic mini FAT",
         [&](auto& b) {
             // Mini FAT entries are four bytes wide and indexed by mini sector. The sixth mini
             // sector of "Small" points back to the first, so the chain goes round six sectors
             // without end.
             PutU32(
                 b,
                 layout.SectorOffset(layout.firstMiniFatSector) + 4 * (layout.streamStart[2] + 5),
                 layout.streamStart[2]);
         },
         u"Small", kOpenStream, STG_E_DOCFILECORRUPT},
        {"mini stream size beyond its chain",
         [&](auto& b) { PutU32(b, layout.DirEntryOffset(0) + 120, 0x00100000u); }, u"Small",
         kOpenStream, STG_E_DOCFILECORRUPT},
        {"cyclic directory chain",
         [&](auto& b) {
             // Eight entries of 128 bytes, the root and seven streams, fill two sectors; the
             // second is linked back to the first.
             PutU32(b, layout.FatEntryOffset(layout.firstDirSector + 1), layout.firstDirSector);
         },
         u"Package", kOpen, STG_E_DOCFILECORRUPT},
        {"directory start out of range", [&](auto& b) { PutU32(b, 48, 0x10000u); }, u"Package",
         kOpen, STG_E_DOCFILECORRUPT},
        {"FAT sector count beyond the file", [&](auto& b) { PutU32(b, 44, 0xFFFFFFFFu); },
         u"Package", kOpen, STG_E_DOCFILECORRUPT},
        {"FAT sector out of range", [&](auto& b) { PutU32(b, 76, 0x00FFFFFFu); }, u"Package", kOpen,
         STG_E_DOCFILECORRUPT},
        {"more FAT sectors than the DIFAT lists", [&](auto& b) { PutU32(b, 44, 110); }, u"Package",
         kOpen, STG_E_DOCFILECORRUPT},
        {"root entry of the wrong type",
         [&](auto& b) { b[layout.DirEntryOffset(0) + 66] = kCfbTypeStorage; }, u"Package", kOpen,
         STG_E_DOCFILECORRUPT},
        {"file cut inside the stream's data",
         [&](auto& b) { b.resize(layout.SectorOffset(pkgStart + 50) + 100); }, u"Package", kOpen,
         STG_E_DOCFILECORRUPT},
        {"name length beyond its field", [&](auto& b) { b[layout.DirEntryOffset(1) + 64] = 66; },
         u"Package", kOpenStream, STG_E_FILENOTFOUND},
        {"sibling links that loop",
         [&](auto& b) {
             // Left links lead to the entry itself and right links to entry 1, so a search for an
             // absent name never runs out of links. It has to stop on its own and answer not
             // found.
             for (uint32_t i = 1; i <= streams.size(); ++i) {
                 PutU32(b, layout.DirEntryOffset(i) + 68, i);
                 PutU32(b, layout.DirEntryOffset(i) + 72, 1);
             }
         },
         u"NotThere", kOpenStream, STG_E_FILENOTFOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto damaged = bytes;
        c.damage(damaged);
        Ref<IStorage> storage;
        HRESULT hr = OpenStorage(damaged, storage);
        if (c.stage == kOpen) {
            EXPECT_EQ(c.expected, hr);
            continue;
        }
        ASSERT_EQ(S_OK, hr);
        Ref<IStream> stream;
        hr = storage->OpenStream(c.stream, nullptr, kReadMode, 0, &stream);
        if (c.stage == kOpenStream) {
            EXPECT_EQ(c.expected, hr);
            EXPECT_EQ(nullptr, stream.p);
            continue;
        }
        ASSERT_EQ(S_OK, hr);
        std::vector<uint8_t> got;
        EXPECT_EQ(c.expected, ReadAll(stream.p, &got));
    }
}

TEST(CompoundFileTest, SizeHighHalfIsIgnoredInVersion3ButRefusedInVersion4) {
    for (uint16_t version : {3, 4}) {
        SCOPED_TRACE(version);
        CfbOptions options;
        options.majorVersion = version;
        CfbLayout layout;
        const auto streams = SampleStreams();
        auto bytes = BuildCompoundFile(streams, options, &layout);
        // Offset 124 is the upper half of the 64-bit size, so the stream claims more than 2^62
        // bytes. Version 3 drops that half and the low 70000 counts.
        PutU32(bytes, layout.DirEntryOffset(1) + 124, 0x40000000u);  // size high half
        Ref<IStorage> storage;
        ASSERT_EQ(S_OK, OpenStorage(bytes, storage));
        Ref<IStream> stream;
        HRESULT hr = storage->OpenStream(u"Package", nullptr, kReadMode, 0, &stream);
        if (version == 3) {
            ASSERT_EQ(S_OK, hr);
            std::vector<uint8_t> got;
            ASSERT_EQ(S_OK, ReadAll(stream.p, &got));
            EXPECT_EQ(streams[0].data, got);
        } else {
            EXPECT_EQ(STG_E_DOCFILECORRUPT, hr);
        }
    }
}

TEST(CompoundFileTest, ReadingTheLastSectorCutShortFailsInsteadOfReadingPastTheEnd) {
    CfbLayout layout;
    std::vector<CfbStreamInput> streams = {{u"Package", Pattern(10000, 9)}};
    auto bytes = BuildCompoundFile(streams, {}, &layout);
    // Move the stream to the last sector of the file, then cut that sector.
    const uint32_t last = static_cast<uint32_t>(bytes.size() / 512 - 2);
    std::vector<uint8_t> extra(512, 0);
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    const uint32_t appended = last + 1;
    // 10000 bytes take 20 sectors, so the last one is start + 19. Its end-of-chain mark is
    // replaced by a link to the appended sector.
    const uint32_t lastOfStream = layout.streamStart[0] + 19;
    PutU32(bytes, layout.FatEntryOffset(lastOfStream), appended);
    // 20 * 512 = 10240 bytes lie before the appended sector, so a size of 10440 leaves 200 for it.
    // After the cut below 112 remain, 88 too few. The chain still has the right length for the
    // size, so both opens succeed and the read has to notice.
    PutU32(bytes, layout.DirEntryOffset(1) + 120, 10000 + 440);  // 200 bytes in the appended sector
    PutU32(bytes, layout.FatEntryOffset(appended), kCfbEndOfChain);
    bytes.resize(bytes.size() - 400);  // the appended sector keeps 112 bytes

    Ref<IStorage> storage;
    ASSERT_EQ(S_OK, OpenStorage(bytes, storage));
    Ref<IStream> stream;
    ASSERT_EQ(S_OK, storage->OpenStream(u"Package", nullptr, kReadMode, 0, &stream));
    std::vector<uint8_t> got;
    EXPECT_EQ(STG_E_DOCFILECORRUPT, ReadAll(stream.p, &got, 20000));
}

// Random damage anywhere in the file never crashes, hangs or reads out of
// bounds (the sanitizer build checks the latter).
TEST(CompoundFileTest, RandomDamageIsHandled) {
    for (uint16_t version : {3, 4}) {
        CfbOptions options;
        options.majorVersion = version;
        const auto bytes = BuildCompoundFile(SampleStreams(), options);
        std::mt19937 rng(1234 + version);
        for (int round = 0; round < 300; ++round) {
            auto damaged = bytes;
            const int flips = 1 + static_cast<int>(rng() % 8);
            for (int f = 0; f < flips; ++f) {
                // Aim most damage at the header and the tables at the end.
                size_t at = rng() % 2 ? rng() % 512 : damaged.size() - 1 - rng() % 2048;
                damaged[at % damaged.size()] = static_cast<uint8_t>(rng());
            }
            Ref<IStorage> storage;
            if (OpenStorage(damaged, storage) != S_OK) continue;
            for (const auto& expected : SampleStreams()) {
                Ref<IStream> stream;
                if (storage->OpenStream(expected.name.c_str(), nullptr, kReadMode, 0, &stream) !=
                    S_OK) {
                    continue;
                }
                std::vector<uint8_t> got;
                ReadAll(stream.p, &got, 4096);
                // The limit is the size of "Package", the largest sample.
                EXPECT_LE(got.size(), 70000u);
            }
        }
    }
}

}  // namespace
