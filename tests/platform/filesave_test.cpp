// Rewriting a file in place: only a regular file is opened, never blocking,
// and a rewrite keeps the file's blocks for the former bytes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileSave.h"
#include "tests/support/ReadAll.h"
#include "tests/support/TempDir.h"

namespace {

// What stands at the path when the rewrite opens it (a FIFO swapped in after
// a check, say) is looked at on the open file, which a FIFO without a reader
// cannot hold up.
TEST(FileSaveTest, RewriteOpensOnlyARegularFile) {
    TempDir dir;
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path("folder"));
    for (const std::string& path : {fifo, dir.Path("folder"), dir.Path("missing")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(platform::RewriteFile(path.c_str(), "new"), platform::SaveResult::NotOpened);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
}

TEST(FileSaveTest, RewriteGrowsAndShrinksTheFile) {
    TempDir dir;
    const std::string path = dir.Write("file", "0123456789");
    EXPECT_EQ(platform::RewriteFile(path.c_str(), "abc"), platform::SaveResult::Saved);
    EXPECT_EQ(ReadAll(path), "abc");
    EXPECT_EQ(platform::RewriteFile(path.c_str(), "a longer text than before"), platform::SaveResult::Saved);
    EXPECT_EQ(ReadAll(path), "a longer text than before");
}

}  // namespace
