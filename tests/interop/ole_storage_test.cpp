// Compound files written by our writer are read by an independent reader,
// Debian's python3-olefile: every stream with its size and bytes, the
// storages, and the presentation stream that the cache adds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "host/host_object_record.h"
#include "platform/compound_file.h"
#include "support/imported_document.h"
#include "support/ole_fixture.h"

namespace {

using namespace mw::platform;

// Two tests flatten a compound file into sorted text rows of path, size and checksum, once in C++
// and once through a Python script, then compare the lists. Collect walks a CompoundNode tree for
// the expected rows, while ListWithOlefile puts the file's bytes in /tmp, runs the script and
// reads its output. Rows match only while both sides use the same checksum, '/' separator and '?'
// for control characters, so a format change must be made on both.
constexpr const char* kPython = "/usr/bin/python3";

// Lists the streams of a compound file as "path size crc32" lines, sorted.
constexpr const char* kListScript = R"PY(
import sys, zlib, olefile
ole = olefile.OleFileIO(sys.argv[1])
rows = []
for entry in ole.listdir(streams=True, storages=False):
    data = ole.openstream(entry).read()
    rows.append('/'.join(entry) + ' %d %08x' % (len(data), zlib.crc32(data) & 0xffffffff))
for r in sorted(rows):
    print(r)
)PY";

// Each UTF-16 unit becomes one byte, so names must be ASCII to compare equal.
std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x20 ? '?' : static_cast<char>(c));
    return out;
}

uint32_t Crc32(const std::vector<uint8_t>& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        crc ^= b;
        // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch. With the inverted start and end values this
        // equals zlib.crc32.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Storages add only a path prefix, so an empty one yields no row, just as the script lists streams
// alone. Part0 inside Sub becomes "Sub/Part0 3 " plus its checksum.
void Collect(const CompoundNode& node, const std::string& prefix, std::vector<std::string>* rows) {
    for (const CompoundNode& c : node.children) {
        const std::string path = prefix + Utf8(c.name);
        if (c.type == kCfbTypeStorage) {
            Collect(c, path + "/", rows);
        } else {
            char tail[40];
            std::snprintf(tail, sizeof tail, " %zu %08x", c.data.size(), Crc32(c.data));
            rows->push_back(path + tail);
        }
    }
}

// olefile prints control characters of names as they are; ours become '?'.
std::string Normalise(const std::string& line) {
    std::string out;
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would turn
    // into '?' too.
    for (char c : line) out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    return out;
}

// Uses EXPECT because ASSERT needs a void function; execution therefore continues after a failure,
// hence the null checks on pipe.
std::vector<std::string> ListWithOlefile(const std::vector<uint8_t>& file) {
    char path[] = "/tmp/mwdocx_olefile_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    close(fd);
    const std::string script = std::string(path) + ".py";
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before Python starts.
    std::ofstream(script) << kListScript;
    const std::string command = std::string(kPython) + " " + script + " " + path;
    std::vector<std::string> rows;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char line[512];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        rows.push_back(Normalise(s));
    }
    if (pipe != nullptr) {
        // A Python exception, such as olefile not being installed, gives a nonzero status and
        // fails here.
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    std::remove(path);
    std::remove(script.c_str());
    return rows;
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

TEST(OleStorageInterop, OlefileReadsEveryStreamOfAWrittenFile) {
    CompoundNode root;
    root.type = kCfbTypeRoot;
    root.SetStream(u"\x01" u"Ole", Pattern(20, 1));
    // The literal is split because C is a hex digit and would otherwise be absorbed into the \x01
    // escape.
    root.SetStream(u"\x01" u"CompObj", Pattern(107, 2));
    root.SetStream(u"Contents", Pattern(9000, 3));
    root.SetStream(u"Tiny", Pattern(1, 4));
    CompoundNode sub;
    sub.name = u"Sub";
    sub.type = kCfbTypeStorage;
    // Sizes run from 3 to 4003 bytes, all under the format's 4096-byte mini stream cutoff, whereas
    // Contents with 9000 lies above it.
    for (int i = 0; i < 9; ++i) sub.SetStream(u"Part" + std::u16string(1, char16_t(u'0' + i)), Pattern(500 * i + 3, 10 + i));
    root.children.push_back(sub);
    const std::vector<uint8_t> wmf = Pattern(5000, 5);
    // Must precede both the write and Collect, so that the added stream is in the file and in the
    // expected rows.
    ASSERT_TRUE(CacheMetafilePresentation(&root, wmf.data(), wmf.size(), 2540, 1270));

    std::vector<uint8_t> file;
    ASSERT_EQ(WriteCompoundTree(root, &file), S_OK);
    std::vector<std::string> expected;
    Collect(root, "", &expected);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> actual = ListWithOlefile(file);
    // The script sorted the raw names; replacing \x01 by '?' can change the order, since '?' sorts
    // after digits.
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
}

TEST(OleStorageInterop, OlefileReadsTheStorageOfAnImportedEmbeddedObject) {
    const std::string object =
        "<w:object w:dxaOrig=\"1440\" w:dyaOrig=\"720\">"
        "<v:shape id=\"s1\" style=\"width:1in;height:.5in\"><v:imagedata r:id=\"rImg\"/></v:shape>"
        "<o:OLEObject Type=\"Embed\" ShapeID=\"s1\" DrawAspect=\"Content\" r:id=\"rOle\"/></w:object>";
    const std::vector<uint8_t> embedding = mwtest::SampleEmbedding();
    mwtest::ImportedDocument imported(mwtest::OlePackage(
        mwtest::VmlDocument(object), mwtest::AsString(mwtest::SmallPng()), "image1.png",
        mwtest::AsString(embedding)));
    ASSERT_EQ(imported.Code(), 0);
    const auto objects = mwtest::InlineObjects(imported);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(objects[0].type, 0x8001u);
    const std::vector<uint8_t>& r = objects[0].record;
    mw::hostobj::OleItem item;
    ASSERT_TRUE(mw::hostobj::OleItem::DecodeFrom(r.data() + 20, r.data() + r.size(), &item));
    const uint8_t* bytes = r.data() + 20 + mw::hostobj::OleItem::kStorage;
    const std::vector<uint8_t> storage(bytes, bytes + item.storageLength);

    CompoundNode written;
    ASSERT_EQ(ReadCompoundTree(storage.data(), storage.size(), &written), S_OK);
    std::vector<std::string> expected;
    // The expected rows come from our own reader here, so this checks that two readers agree on
    // the same bytes.
    Collect(written, "", &expected);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> actual = ListWithOlefile(storage);
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
    // The original three streams and the presentation.
    EXPECT_EQ(actual.size(), 4u);
}

}  // namespace
