// A failed allocation never crashes or leaks (the sanitizer build checks
// leaks), and never leaves a document half-changed.
#include "config/config_heap.h"
#include "document/key_transfer.h"
#include "document/value_document.h"
#include "support/document_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Fails the allocation numbered g_failAt (counting from 1), and only that one.
int g_allocationNumber = 0;
// Counting starts at 1 because FailNth raises the number before it compares.
int g_failAt = 0;
bool FailNth(size_t) {
    return ++g_allocationNumber == g_failAt;
}

class AllocationFailure : public ::testing::Test {
protected:
    // Sets the count back to zero, so n counts from this call and allocations made earlier in the
    // test do not matter.
    void FailAllocation(int n) {
        g_allocationNumber = 0;
        g_failAt = n;
        ConfigHeapSetFailureHookForTesting(FailNth);
    }
    // True once the hook has refused an allocation. With n = 5 and a call that needs four, the
    // count stops at 4 and this is false, which tells a loop that it has gone past the last
    // allocation.
    bool Failed() const { return g_allocationNumber >= g_failAt; }
    // The hook is global, so it is removed here too, in case a test ends before doing so itself.
    void TearDown() override { ConfigHeapSetFailureHookForTesting(nullptr); }
};

// The comment line of 901 characters is over the 511 that a line field holds, so the document
// carries it as a long line.
const std::string kFile = "# head\n[S] #c\na = 1\nb = {1,2,3}\n#" + std::string(900, 'x') + "\n[T]\nc = 3\n";

// A file whose lines fill several of a document's blocks of lines, with a
// long line (a block of its own) between them.
std::string ManyBlocksFile() {
    std::string file = "[S]\n";
    for (int i = 0; i < 1500; ++i)
        file += "key_" + std::to_string(i) + " = " + std::to_string(i) + " #c\n";
    file += "#" + std::string(900, 'y') + "\n";
    for (int i = 0; i < 1500; ++i)
        file += "other_" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    return file;
}

TEST_F(AllocationFailure, ReadingGivesTheFreshDocumentAndSaysSo) {
    for (const std::string& file : {kFile, ManyBlocksFile()}) {
        // The reference is taken before any hook is set, so it describes a complete read.
        std::string whole = Describe(DocumentFromBytes(file).get());
        // Needs no upper bound: each round fails one allocation further on, and the first n beyond
        // the last allocation of the read ends the loop.
        for (int n = 1;; ++n) {
            FailAllocation(n);
            ConfigReadStatus status = ConfigReadOk;
            DocumentPtr doc = DocumentFromBytes(file, &status);
            bool failed = Failed();
            ConfigHeapSetFailureHookForTesting(nullptr);
            if (!failed) {
                EXPECT_EQ(Describe(doc.get()), whole);
                break;
            }
            SCOPED_TRACE(n);
            EXPECT_EQ(status, ConfigReadNoMemory);
            if (doc) { // null only when even the fresh document could not be had
                EXPECT_EQ(Describe(doc.get()), "raw|# config file||\n");
            }
        }
    }
}

// Each set either succeeds in full or reports 1 and changes nothing.
TEST_F(AllocationFailure, SettingSucceedsInFullOrChangesNothing) {
    // One set changes a key, one adds a key to a section that is there, and one adds both section
    // and key.
    struct Set {
        const char* section;
        const char* key;
        const char* value;
    } sets[] = {{"S", "a", "10"}, {"S", "new", "1"}, {"U", "k", "2"}};
    for (int n = 1; n < 20; ++n) {
        DocumentPtr doc = DocumentFromBytes(kFile);
        DocumentPtr expected = DocumentFromBytes(kFile);
        FailAllocation(n);
        int results[3];
        // All three sets run under one count, so a refusal hits one of them and the others still
        // go through. If the second fails, the results are 0, 1, 0.
        for (int i = 0; i < 3; ++i)
            results[i] = ConfigDocumentSet(doc.get(), sets[i].section, sets[i].key, sets[i].value);
        bool failed = Failed();
        ConfigHeapSetFailureHookForTesting(nullptr);
        SCOPED_TRACE(n);
        // Replays just the sets that reported success, now without the hook. A failed set that
        // left part of its change behind would make the two written forms differ.
        for (int i = 0; i < 3; ++i)
            if (results[i] == 0)
                ConfigDocumentSet(expected.get(), sets[i].section, sets[i].key, sets[i].value);
        EXPECT_EQ(Serialize(doc.get()), Serialize(expected.get()));
        if (!failed)
            break;
    }
}

TEST_F(AllocationFailure, ArrayParseGivesNullWithCountZero) {
    for (int n = 1; n < 10; ++n) {
        for (const char* type : {"int", "str"}) {
            FailAllocation(n);
            // Starts at -1, so a 0 after a failure must have been stored by the call.
            int32_t count = -1;
            void* block = ParseArrayValue("{1, 2, 3}", &count, type);
            bool failed = Failed();
            ConfigHeapSetFailureHookForTesting(nullptr);
            if (failed) {
                EXPECT_EQ(block, nullptr) << type << " " << n;
                EXPECT_EQ(count, 0) << type << " " << n;
            } else {
                EXPECT_EQ(count, 3);
            }
            ConfigHeapFree(block);
        }
    }
}

TEST_F(AllocationFailure, TextArrayLoadStoresNothingItCannotKeep) {
    for (int n = 1; n < 10; ++n) {
        DocumentPtr doc = DocumentFromBytes("#h\n[S]\nlist = {a,b}\n");
        ConfigDocumentFind(doc.get(), "S", "list"); // builds the index before failures start
        // Both start as null, so a pointer stored before the failure would show.
        const char* elements[2] = {nullptr, nullptr};
        int32_t count = 2;
        FailAllocation(n);
        int result = TransferKey(doc.get(), "load", "S", "list", "str", elements, &count);
        bool failed = Failed();
        ConfigHeapSetFailureHookForTesting(nullptr);
        if (!failed) {
            EXPECT_STREQ(elements[1], "b");
            break;
        }
        EXPECT_EQ(elements[0], nullptr) << n;
        EXPECT_EQ(elements[1], nullptr) << n;
        (void)result;
    }
}

TEST_F(AllocationFailure, WritingFailsWithoutTouchingTheFile) {
    DocumentPtr doc = DocumentFromBytes(kFile);
    FailAllocation(1); // the serialized bytes
    // release() gives the document up, so nothing in this test frees it afterwards, although the
    // write fails.
    EXPECT_EQ(ConfigDocumentWrite(doc.release(), "unused.cfg", 1), 1);
    ConfigHeapSetFailureHookForTesting(nullptr);
    // Opening for reading does not create a file, so a failed open shows that the write left none
    // behind.
    EXPECT_FALSE(std::ifstream("unused.cfg").good());
}

} // namespace
