// Opening bundles: the test bundle built beside this test, and broken variants of it made in
// a temporary folder (manifests, missing executable, missing factory).
#include "TestBundles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using zk::test::BundleDir;

// The expected values come from the manifest of the built test bundle. Nothing is freed through a
// fixture here, so the test closes the handle itself.
TEST(BundleOpen, ReadsTheManifest) {
    ZKBundleRef bundle = nullptr;
    ASSERT_EQ(ZKBundleOpen(FAKE_BUNDLE_DIR, &bundle), noErr) << ZKBundleLastError();
    EXPECT_STREQ(ZKBundleGetName(bundle), "FakeUnit");
    EXPECT_EQ(ZKBundleGetVersion(bundle), 0x010203u);
    const AudioComponentDescription* d = ZKBundleGetDescription(bundle);
    ASSERT_NE(d, nullptr);
    // A four-letter code packs its first letter into the highest byte: 'a' 0x61, 'u' 0x75, 'f'
    // 0x66, 'x' 0x78 give 0x61756678.
    EXPECT_EQ(d->componentType, 0x61756678u);         // 'aufx'
    EXPECT_EQ(d->componentSubType, 0x466b5531u);      // 'FkU1'
    EXPECT_EQ(d->componentManufacturer, 0x5a6b5473u); // 'ZkTs'
    // EXPECT_STREQ fails on a null pointer, so a successful open must still leave a string to
    // read.
    EXPECT_STREQ(ZKBundleLastError(), "");
    ZKBundleClose(bundle);
}

// Open reports a null argument as paramErr, while the getters have no status to return and answer
// null or 0. Close returns nothing, so its check is simply that the call comes back.
TEST(BundleOpen, NullArguments) {
    ZKBundleRef bundle = nullptr;
    EXPECT_EQ(ZKBundleOpen(nullptr, &bundle), paramErr);
    EXPECT_EQ(ZKBundleOpen(FAKE_BUNDLE_DIR, nullptr), paramErr);
    EXPECT_EQ(ZKBundleGetName(nullptr), nullptr);
    EXPECT_EQ(ZKBundleGetDescription(nullptr), nullptr);
    EXPECT_EQ(ZKBundleGetVersion(nullptr), 0u);
    ZKBundleClose(nullptr);
}

// Each row builds a bundle with one defect and checks three things: the status, the cleared output
// handle and a message that names the culprit.
TEST(BundleOpen, BrokenBundlesAreRefusedWithAReason) {
    // The row without an executable uses this complete manifest, so the absent file is the only
    // thing that can make it fail.
    const std::string good =
        zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "FakeUnitFactory", "FakeUnit.so");
    // The non-ASCII manufacturer is four bytes long (Z, c3, a9, T), so a check of the length alone
    // would let it through. The two-part version and the 256 show that a version needs three parts
    // and that the minor part must stay below 256.
    const struct {
        const char* what;
        std::string manifest; // empty: no manifest file at all
        // True for the manifest rows, so that an absent executable cannot be the reason for their
        // failure.
        bool withExecutable;
        OSStatus expected;
        // Matched as a substring: the wording of a message may change, but it has to keep the
        // field, file or symbol named here.
        const char* mentions;
    } cases[] = {
        {"no manifest", "", true, kZKBundleErr_NotFound, "manifest"},
        {"not JSON", "{\"name\": ", true, kZKBundleErr_BadManifest, "JSON"},
        {"not an object", "[1, 2]", true, kZKBundleErr_BadManifest, "object"},
        {"missing field", R"({"name":"x","type":"aufx","subtype":"FkU1","manufacturer":"ZkTs",
           "version":"1.0.0","factory":"FakeUnitFactory"})",
         true, kZKBundleErr_BadManifest, "executable"},
        {"number for a string", R"({"name":7,"type":"aufx","subtype":"FkU1","manufacturer":"ZkTs",
           "version":"1.0.0","factory":"FakeUnitFactory","executable":"FakeUnit.so"})",
         true, kZKBundleErr_BadManifest, "name"},
        {"empty name",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "FakeUnitFactory", "FakeUnit.so", ""),
         true, kZKBundleErr_BadManifest, "name"},
        {"three-letter type",
         zk::test::manifest("auf", "FkU1", "ZkTs", "1.0.0", "FakeUnitFactory", "FakeUnit.so"), true,
         kZKBundleErr_BadManifest, "type"},
        {"five-letter subtype",
         zk::test::manifest("aufx", "FkU12", "ZkTs", "1.0.0", "FakeUnitFactory", "FakeUnit.so"),
         true, kZKBundleErr_BadManifest, "subtype"},
        {"non-ASCII manufacturer",
         zk::test::manifest("aufx", "FkU1", "Z\xc3\xa9T", "1.0.0", "FakeUnitFactory",
                            "FakeUnit.so"),
         true, kZKBundleErr_BadManifest, "manufacturer"},
        {"control character in a code",
         zk::test::manifest("aufx", "Fk\\tU", "ZkTs", "1.0.0", "FakeUnitFactory", "FakeUnit.so"),
         true, kZKBundleErr_BadManifest, "subtype"},
        {"two-part version",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0", "FakeUnitFactory", "FakeUnit.so"), true,
         kZKBundleErr_BadManifest, "version"},
        {"minor out of range",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.256.0", "FakeUnitFactory", "FakeUnit.so"),
         true, kZKBundleErr_BadManifest, "version"},
        {"signed version",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.-1.0", "FakeUnitFactory", "FakeUnit.so"),
         true, kZKBundleErr_BadManifest, "version"},
        {"factory not an identifier",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "Fake Factory", "FakeUnit.so"), true,
         kZKBundleErr_BadManifest, "factory"},
        {"factory starting with a digit",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "9Factory", "FakeUnit.so"), true,
         kZKBundleErr_BadManifest, "factory"},
        {"executable with a folder",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "FakeUnitFactory", "../../x.so"), true,
         kZKBundleErr_BadManifest, "executable"},
        {"executable absolute",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "FakeUnitFactory", "/lib/libc.so.6"),
         true, kZKBundleErr_BadManifest, "executable"},
        {"executable dot-dot",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "FakeUnitFactory", ".."), true,
         kZKBundleErr_BadManifest, "executable"},
        {"executable missing", good, false, kZKBundleErr_NotFound, "executable"},
        {"factory symbol missing",
         zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "NoSuchFactory", "FakeUnit.so"), true,
         kZKBundleErr_NoFactory, "NoSuchFactory"},
    };
    // The checks are EXPECTs labelled with c.what, so one failing row is identified and the
    // remaining rows still run.
    for (const auto& c : cases) {
        BundleDir dir(c.manifest, c.withExecutable);
        // Starts as a non-null dummy: finding nullptr afterwards proves that the failed open wrote
        // to the output. A null start would prove nothing.
        ZKBundleRef bundle = reinterpret_cast<ZKBundleRef>(1);
        EXPECT_EQ(ZKBundleOpen(dir.path().c_str(), &bundle), c.expected) << c.what;
        EXPECT_EQ(bundle, nullptr) << c.what;
        EXPECT_NE(std::string(ZKBundleLastError()).find(c.mentions), std::string::npos)
            << c.what << ": " << ZKBundleLastError();
    }
}

// The manifest is valid and a file of the right name exists, so the open gets past the NotFound
// cases and has to fail on the content with LoadFailed.
TEST(BundleOpen, AnExecutableThatIsNotALibraryIsRefused) {
    BundleDir dir(
        zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "FakeUnitFactory", "FakeUnit.so"),
        false);
    // These 15 bytes do not start with the ELF magic, so they are reported as a foreign format.
    // The 10-byte prefix in the next test does start with it and is reported as cut short.
    dir.writeFile("Contents/x86_64-linux/FakeUnit.so", "not an ELF file");
    ZKBundleRef bundle = nullptr;
    EXPECT_EQ(ZKBundleOpen(dir.path().c_str(), &bundle), kZKBundleErr_LoadFailed);
    EXPECT_NE(std::string(ZKBundleLastError()).find("not an ELF file"), std::string::npos)
        << ZKBundleLastError();
}

// An executable cut short (an interrupted copy, a full disk) would be mapped past its end and
// kill the host with SIGBUS on the first missing page: it is refused before the loader sees it.
TEST(BundleOpen, AnExecutableCutShortOrForAnotherProcessorIsRefused) {
    // Binary mode keeps the bytes exactly as they are on disk; the cuts below are made at byte
    // offsets.
    std::ifstream in(FAKE_UNIT_SO, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also stops the test when the file could not be read: whole would then be empty and the write
    // at offset 18 below would be out of range.
    ASSERT_GT(whole.size(), 4096u);
    std::string otherMachine = whole;
    // e_machine is a two-byte little-endian field at offset 18. 183 fits in its low byte and the
    // high byte is already 0 for x86-64, so one write is enough. The size stays the same, so this
    // row cannot be refused as cut short.
    otherMachine[18] = static_cast<char>(183); // e_machine: another processor's number
    // The cuts stop at different depths: 10 bytes end inside the 16-byte identification, 64 bytes
    // are exactly a 64-bit ELF header with nothing after it, and the last cut lacks a single byte.
    const struct {
        const char* what;
        std::string bytes;
        const char* mentions;
    } cases[] = {
        {"10 bytes", whole.substr(0, 10), "cut short"},
        {"the ELF header only", whole.substr(0, 64), "cut short: its program headers"},
        {"half", whole.substr(0, whole.size() / 2), "cut short"},
        {"all but the last byte", whole.substr(0, whole.size() - 1), "cut short"},
        {"another processor", otherMachine, "another processor"},
    };
    for (const auto& c : cases) {
        // Passing false leaves the executable out, so that the altered bytes can be written under
        // the name the manifest gives.
        BundleDir dir(
            zk::test::manifest("aufx", "FkU1", "ZkTs", "1.0.0", "FakeUnitFactory", "FakeUnit.so"),
            false);
        dir.writeFile("Contents/x86_64-linux/FakeUnit.so", c.bytes);
        ZKBundleRef bundle = nullptr;
        EXPECT_EQ(ZKBundleOpen(dir.path().c_str(), &bundle), kZKBundleErr_LoadFailed) << c.what;
        EXPECT_EQ(bundle, nullptr);
        // Copied once, so that all three checks below look at the same text.
        const std::string message = ZKBundleLastError();
        EXPECT_NE(message.find("FakeUnit.so: "), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
        // The message has to stay on a single line, whatever the reason for the refusal.
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    }
}

// A folder that does not exist gives the same status as a folder without a manifest.
TEST(BundleOpen, MissingFolder) {
    ZKBundleRef bundle = nullptr;
    EXPECT_EQ(ZKBundleOpen("/nonexistent/X.component", &bundle), kZKBundleErr_NotFound);
}

} // namespace
