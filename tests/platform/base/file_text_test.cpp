#include "platform/base/file_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

class FileTextTest : public ::testing::Test {
protected:
    FileTextTest() {
        std::string pattern = (fs::temp_directory_path() / "vantorel-file-text-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    }
    ~FileTextTest() override {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// Sets the process's umask until the end of the scope, also when an assertion ends the test.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

mode_t permissionsOf(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A rename the file system refuses (a folder stands where the file goes) leaves no temporary
// file behind and the folder as it was.
TEST_F(FileTextTest, ARefusedRenameLeavesNoTemporaryFile) {
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ / "defaults" / "inside");
    const std::string error = writeFileAtomically((dir_ / "defaults").string(), "text\n");
    EXPECT_NE(error.find("rename"), std::string::npos) << error;
    EXPECT_EQ(entries(), (std::vector<std::string>{"defaults"}));
    EXPECT_TRUE(fs::is_directory(dir_ / "defaults" / "inside"));
}

// A limit on what is read: the whole text up to it, nothing (EFBIG) beyond it.
TEST_F(FileTextTest, ReadingStopsAtTheLimit) {
    ASSERT_FALSE(dir_.empty());
    const std::string text(20000, 'x');
    std::ofstream(dir_ / "f") << text;
    const struct {
        std::size_t limit;
        bool read;
    } cases[] = {{20000, true}, {20001, true}, {19999, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        int err = 0;
        const auto got = readFileText((dir_ / "f").string(), &err, c.limit);
        EXPECT_EQ(got.has_value(), c.read);
        if (got) {
            EXPECT_EQ(*got, text);
        } else {
            EXPECT_EQ(err, EFBIG);
        }
    }
}

// The folders the write makes are the user's alone (0700) whatever the umask, so that no one
// else can put a file of their own, or a FIFO, in the place of the settings or the autostart
// entry; a folder that existed keeps its mode.
TEST_F(FileTextTest, TheFoldersItMakesAreTheUsersAloneWhateverTheUmask) {
    ASSERT_FALSE(dir_.empty());
    for (const mode_t mask : {0000, 0022, 0077, 0277}) {
        SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << mask);
        const fs::path existing = dir_ / ("existing-" + std::to_string(mask));
        fs::create_directory(existing);
        ASSERT_EQ(::chmod(existing.c_str(), 0775), 0);
        std::string error;
        {
            const ScopedUmask umask(mask);
            error = writeFileAtomically((existing / "config/vantorel/defaults").string(), "text\n");
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(permissionsOf(existing), 0775u);
        EXPECT_EQ(permissionsOf(existing / "config"), 0700u);
        EXPECT_EQ(permissionsOf(existing / "config/vantorel"), 0700u);
        EXPECT_EQ(permissionsOf(existing / "config/vantorel/defaults") & 0077, 0u);
    }
}

}  // namespace
}  // namespace platform
