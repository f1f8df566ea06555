#include "platform/desktop/user_defaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/desktop/file_defaults_storage.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> folderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The type bits of what stands at the path itself (a link is not followed); 0 when nothing does.
mode_t nodeType(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A listening socket's node at the path; the socket itself is closed again, the node stays.
void makeSocket(const fs::path& p) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(p.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, p.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Runs `work` on a thread of its own and says whether it came back within ten seconds. Nothing
// writes to the FIFO at `fifo`, so an open or read of it that waits for a writer waits for ever;
// when `work` does not come back, the FIFO gets a writer for a moment again and again, which ends
// such a wait, so that the test fails instead of hanging.
bool returnsWithoutBlocking(const std::function<void()>& work, const fs::path& fifo) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    const bool returned = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    worker.join();
    return returned;
}

class FileDefaultsTest : public ::testing::Test {
protected:
    FileDefaultsTest() {
        std::string pattern = (fs::temp_directory_path() / "vantorel-defaults-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
        path_ = (dir_ / "defaults").string();
    }
    ~FileDefaultsTest() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Empties the folder between the cases of a table.
    void clearFolder() const {
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    }

    fs::path dir_;
    std::string path_;
};

// Every kind of value, and keys as the program makes them (per-display keys carry the
// screen's name) or as a damaged program might.
Dictionary everyKind() {
    return Dictionary{
        {"Sensivity", Value(7.0)},
        {"MaxApps", Value(7)},
        {"EnableRequiredAcceleration", Value(true)},
        {"DisableOnDockSide", Value(false)},
        {"DisableDisplay_Built-in Retina Display", Value(true)},
        {"ThankYouBanner", Value(Date{1767225600.125})},
        {"text", Value("say \"hi\"\\ \n\ttab \x01 Ünïcødé ✓")},
        {"empty text", Value("")},
        {"", Value(1)},
        {"key \"quoted\"\nwith a line end", Value(2)},
        {"int extremes", Value(List{Value(std::numeric_limits<std::int64_t>::min()),
                                    Value(std::numeric_limits<std::int64_t>::max())})},
        {"doubles", Value(List{Value(0.1), Value(1.0 / 3), Value(5e-324), Value(1.7976931348623157e308),
                               Value(-0.0), Value(1e21), Value(123456789.123456789), Value(-2003.0)})},
        {"nested", Value(Dictionary{{"a b", Value(List{})},
                                    {"c", Value(Dictionary{})},
                                    {"d", Value(Dictionary{{"e", Value(List{Value("x"), Value(1.5)})}})}})},
    };
}

TEST_F(FileDefaultsTest, EveryTypeRoundTripsExactly) {
    const Dictionary contents = everyKind();
    FileDefaultsStorage(path_).save(contents);
    const Dictionary loaded = FileDefaultsStorage(path_).load();
    EXPECT_EQ(loaded, contents);
    // Value equality treats -0 and 0 alike; the file must not.
    EXPECT_TRUE(std::signbit(*(*loaded.at("doubles").list())[4].toDouble()));
}

TEST_F(FileDefaultsTest, ANumberKeepsItsType) {
    {
        UserDefaults d(std::make_shared<FileDefaultsStorage>(path_));
        d.setDouble("Sensivity", 7.0);
        d.setInteger("MaxApps", 7);
    }
    UserDefaults again(std::make_shared<FileDefaultsStorage>(path_));
    EXPECT_EQ(again.object("Sensivity")->kind(), Value::Kind::Double);
    EXPECT_EQ(again.object("MaxApps")->kind(), Value::Kind::Integer);
}

TEST_F(FileDefaultsTest, EverySetIsSavedAtOnce) {
    UserDefaults d(std::make_shared<FileDefaultsStorage>(path_));
    d.setBool("OpenAtStartup", true);
    EXPECT_EQ(FileDefaultsStorage(path_).load(), (Dictionary{{"OpenAtStartup", Value(true)}}));
    d.removeObject("OpenAtStartup");
    EXPECT_TRUE(FileDefaultsStorage(path_).load().empty());
}

TEST_F(FileDefaultsTest, ACrashBeforeTheRenameLeavesTheOldContents) {
    const Dictionary before{{"Sensivity", Value(7.5)}};
    const Dictionary after{{"Sensivity", Value(3.0)}, {"MaxApps", Value(9)}};
    FileDefaultsStorage storage(path_);
    storage.save(before);
    std::string temporary;
    std::string temporaryText;
    storage.setBeforeRenameHook([&](const std::string& t) {
        temporary = t;
        temporaryText = readFile(t);
        return false;  // the process dies here
    });
    storage.save(after);
    // The temporary file was complete and in the same folder...
    EXPECT_EQ(temporaryText, defaults_file::encode(after));
    EXPECT_EQ(fs::path(temporary).parent_path(), dir_);
    EXPECT_TRUE(fs::exists(temporary));
    // ...and the file still holds the old contents, which the next run reads; the stray
    // temporary file is ignored.
    EXPECT_EQ(FileDefaultsStorage(path_).load(), before);
    // A later save goes through as usual.
    FileDefaultsStorage next(path_);
    next.save(after);
    EXPECT_TRUE(next.lastSaveSucceeded());
    EXPECT_EQ(FileDefaultsStorage(path_).load(), after);
}

struct CorruptCase {
    const char* name;
    std::string bytes;
};

TEST_F(FileDefaultsTest, AnUnparsableFileIsSetAsideAndTheStoreStartsEmpty) {
    const CorruptCase cases[] = {
        {"not a defaults file", std::string("\x89PNG\r\n\x1a\n\0\0binary", 16)},
        {"empty file", ""},
        {"no line end after the last entry", "vantorel-defaults 1\n\"a\" int 1"},
        {"unknown type", "vantorel-defaults 1\n\"a\" float 1\n"},
        {"integer with a fraction", "vantorel-defaults 1\n\"a\" int 1.5\n"},
        {"bad Boolean", "vantorel-defaults 1\n\"a\" bool yes\n"},
        {"key given twice", "vantorel-defaults 1\n\"a\" int 1\n\"a\" int 2\n"},
        {"unterminated text", "vantorel-defaults 1\n\"a\" string \"abc\n"},
        {"unclosed list", "vantorel-defaults 1\n\"a\" list [int 1\n"},
        {"truncated in the middle", "vantorel-defaults 1\n\"Sensivity\" dou"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        writeFile(path_, c.bytes);
        ::testing::internal::CaptureStderr();
        FileDefaultsStorage storage(path_);
        const Dictionary loaded = storage.load();
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loaded.empty());
        // Set aside under the next free name: earlier ones are never overwritten.
        const std::string aside = path_ + ".corrupt-" + std::to_string(n);
        ASSERT_TRUE(storage.setAsidePath());
        EXPECT_EQ(*storage.setAsidePath(), aside);
        EXPECT_EQ(readFile(aside), c.bytes);
        EXPECT_FALSE(fs::exists(path_));
        EXPECT_NE(message.find("'" + path_ + "'"), std::string::npos) << message;
        EXPECT_NE(message.find("'" + aside + "'"), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    EXPECT_EQ(readFile(path_ + ".corrupt-1"), cases[0].bytes);
}

TEST_F(FileDefaultsTest, AfterSettingAsideTheNextSaveWritesAFreshFile) {
    writeFile(path_, "garbage");
    ::testing::internal::CaptureStderr();
    UserDefaults d(std::make_shared<FileDefaultsStorage>(path_));
    ::testing::internal::GetCapturedStderr();
    d.setInteger("MaxApps", 5);
    EXPECT_EQ(FileDefaultsStorage(path_).load(), (Dictionary{{"MaxApps", Value(5)}}));
    EXPECT_EQ(readFile(path_ + ".corrupt-1"), "garbage");
}

TEST_F(FileDefaultsTest, AFailedSaveSaysSoAndKeepsTheValuesInMemory) {
    // A folder that cannot be made: its would-be parent is a plain file (this holds even
    // for the superuser, whom permission bits do not stop).
    writeFile(dir_ / "blocker", "x");
    const std::string path = (dir_ / "blocker" / "vantorel" / "defaults").string();
    auto storage = std::make_shared<FileDefaultsStorage>(path);
    UserDefaults d(storage);
    ::testing::internal::CaptureStderr();
    d.setDouble("Sensivity", 12.5);
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(storage->lastSaveSucceeded());
    EXPECT_EQ(d.object("Sensivity"), Value(12.5));
    EXPECT_NE(message.find("'" + path + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("in memory"), std::string::npos) << message;
    EXPECT_EQ(readFile(dir_ / "blocker"), "x");
}

TEST_F(FileDefaultsTest, AFolderWithoutWritePermissionKeepsItsOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop the superuser";
    FileDefaultsStorage storage(path_);
    storage.save(Dictionary{{"MaxApps", Value(4)}});
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    ::testing::internal::CaptureStderr();
    storage.save(Dictionary{{"MaxApps", Value(8)}});
    const std::string message = ::testing::internal::GetCapturedStderr();
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_FALSE(storage.lastSaveSucceeded());
    EXPECT_NE(message.find(path_), std::string::npos);
    EXPECT_EQ(FileDefaultsStorage(path_).load(), (Dictionary{{"MaxApps", Value(4)}}));
    EXPECT_EQ(folderEntries(dir_), (std::vector<std::string>{"defaults"}));
}

// A file that could not be read says nothing about the settings in it: it stays where and as
// it is, the run goes on with the defaults, and no save of that run writes over it.
TEST_F(FileDefaultsTest, AFileThatCannotBeReadIsLeftAloneAndNeverWrittenOver) {
    const std::string good = "vantorel-defaults 1\n\"MaxApps\" int 4\n";
    std::string huge = "vantorel-defaults 1\n";
    for (int i = 0; huge.size() <= FileDefaultsStorage::kMaxFileBytes; ++i)
        huge += "\"key " + std::to_string(i) + "\" string \"" + std::string(100, 'x') + "\"\n";
    const struct {
        const char* name;
        std::function<void()> make;  // puts the unreadable file in place
        std::string reason;          // what the line says
        std::function<bool()> unchanged;
    } cases[] = {
        {"a folder (EISDIR)", [&] { fs::create_directories(fs::path(path_) / "inside"); }, "Is a directory",
         [&] { return fs::is_directory(fs::path(path_) / "inside"); }},
        {"an I/O error (EIO)", [&] { fs::create_symlink("/proc/self/mem", path_); }, "Input/output error",
         [&] { return fs::is_symlink(path_) && fs::read_symlink(path_) == "/proc/self/mem"; }},
        {"larger than 1 MB, though well formed", [&] { writeFile(path_, huge); }, "larger than 1 MB",
         [&] { return readFile(path_) == huge; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path_);
        c.make();
        ::testing::internal::CaptureStderr();
        auto storage = std::make_shared<FileDefaultsStorage>(path_);
        UserDefaults d(storage);
        const std::string loadMessage = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(d.dictionaryRepresentation().empty());
        EXPECT_FALSE(storage->setAsidePath());
        EXPECT_NE(loadMessage.find("'" + path_ + "'"), std::string::npos) << loadMessage;
        EXPECT_NE(loadMessage.find(c.reason), std::string::npos) << loadMessage;
        EXPECT_NE(loadMessage.find("left as it is"), std::string::npos) << loadMessage;
        EXPECT_EQ(std::count(loadMessage.begin(), loadMessage.end(), '\n'), 1) << loadMessage;

        // The run goes on with its settings in memory; none reaches the file.
        ::testing::internal::CaptureStderr();
        d.setInteger("MaxApps", 9);
        d.removeObject("MaxApps");
        d.setBool("OpenAtStartup", true);
        const std::string saveMessage = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(d.object("OpenAtStartup"), Value(true));
        EXPECT_FALSE(storage->lastSaveSucceeded());
        EXPECT_NE(saveMessage.find("in memory"), std::string::npos) << saveMessage;
        EXPECT_TRUE(c.unchanged());
        EXPECT_EQ(folderEntries(dir_), (std::vector<std::string>{"defaults"}));
    }

    // Out of descriptors (EMFILE), in a child process whose limit leaves no descriptor free.
    fs::remove_all(path_);
    writeFile(path_, good);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        const rlimit limit{3, 3};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        UserDefaults d(std::make_shared<FileDefaultsStorage>(path_));
        const bool startedEmpty = d.dictionaryRepresentation().empty();
        d.setInteger("MaxApps", 9);
        ::_exit(startedEmpty ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child read the file although it had no descriptor free";
    EXPECT_EQ(readFile(path_), good);
    EXPECT_EQ(folderEntries(dir_), (std::vector<std::string>{"defaults"}));
}

// Two runs of the program share one file: a change made in one is not undone by the next save
// of the other, which reads the file again when it changed since it read it.
TEST_F(FileDefaultsTest, ASaveNeverUndoesAChangeMadeElsewhere) {
    FileDefaultsStorage(path_).save(Dictionary{{"Sensivity", Value(7.5)}});
    UserDefaults first(std::make_shared<FileDefaultsStorage>(path_));
    UserDefaults second(std::make_shared<FileDefaultsStorage>(path_));
    first.setBool("OpenAtStartup", true);
    second.setInteger("MaxApps", 5);
    EXPECT_EQ(second.object("OpenAtStartup"), Value(true));
    first.removeObject("Sensivity");
    second.setDouble("Sensivity", 3.0);
    first.removeObject("MaxApps");
    EXPECT_EQ(FileDefaultsStorage(path_).load(),
              (Dictionary{{"OpenAtStartup", Value(true)}, {"Sensivity", Value(3.0)}}));
    EXPECT_EQ(first.dictionaryRepresentation(), FileDefaultsStorage(path_).load());

    // The user removes the file by hand: the next change starts from no settings.
    fs::remove(path_);
    second.setInteger("MaxApps", 2);
    EXPECT_EQ(FileDefaultsStorage(path_).load(), (Dictionary{{"MaxApps", Value(2)}}));
}

TEST_F(FileDefaultsTest, AMissingFileIsAnEmptyStoreWithoutAMessage) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(FileDefaultsStorage(path_).load().empty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Only a regular file is read. A FIFO with no writer would hold an open or a read for ever; a
// socket or a device holds no settings. Each is left where and as it is, like a file that
// cannot be read: the run goes on with the defaults and nothing is saved over it.
TEST_F(FileDefaultsTest, ANodeThatIsNotARegularFileIsNeitherWaitedForNorWrittenOver) {
    const fs::path target = dir_ / "fifo";
    const struct {
        const char* name;
        std::function<void()> make;
        std::function<bool()> unchanged;
        std::vector<std::string> entries;
    } cases[] = {
        {"a FIFO",
         [&] { ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0); },
         [&] { return nodeType(path_) == S_IFIFO; },
         {"defaults"}},
        {"a symbolic link to a FIFO",
         [&] {
             ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
             fs::create_symlink(target, path_);
         },
         [&] { return fs::read_symlink(path_) == target && nodeType(target) == S_IFIFO; },
         {"defaults", "fifo"}},
        {"a socket", [&] { makeSocket(path_); }, [&] { return nodeType(path_) == S_IFSOCK; }, {"defaults"}},
        {"a symbolic link to a device",
         [&] { fs::create_symlink("/dev/null", path_); },
         [&] { return nodeType(path_) == S_IFLNK && fs::read_symlink(path_) == "/dev/null"; },
         {"defaults"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearFolder();
        c.make();
        std::shared_ptr<FileDefaultsStorage> storage;
        std::unique_ptr<UserDefaults> d;
        ::testing::internal::CaptureStderr();
        const bool loaded = returnsWithoutBlocking(
            [&] {
                storage = std::make_shared<FileDefaultsStorage>(path_);
                d = std::make_unique<UserDefaults>(storage);
            },
            path_);
        const std::string loadMessage = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << "the load waited on the node";
        EXPECT_TRUE(d->dictionaryRepresentation().empty());
        EXPECT_FALSE(storage->setAsidePath());
        EXPECT_NE(loadMessage.find("'" + path_ + "' is not a regular file"), std::string::npos)
            << loadMessage;
        EXPECT_NE(loadMessage.find("left as it is"), std::string::npos) << loadMessage;
        EXPECT_EQ(std::count(loadMessage.begin(), loadMessage.end(), '\n'), 1) << loadMessage;

        ::testing::internal::CaptureStderr();
        const bool saved = returnsWithoutBlocking([&] { d->setInteger("MaxApps", 9); }, path_);
        const std::string saveMessage = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(saved) << "the save waited on the node";
        EXPECT_EQ(d->object("MaxApps"), Value(9));
        EXPECT_FALSE(storage->lastSaveSucceeded());
        EXPECT_NE(saveMessage.find("in memory"), std::string::npos) << saveMessage;
        EXPECT_TRUE(c.unchanged());
        EXPECT_EQ(folderEntries(dir_), c.entries);
    }
}

// The file is replaced by a FIFO while the program runs: the next change neither waits on it
// (the store looks whether the file changed before it saves) nor replaces it.
TEST_F(FileDefaultsTest, AFileReplacedByAFifoWhileRunningIsNeitherWaitedForNorWrittenOver) {
    const struct {
        const char* name;
        std::function<void(UserDefaults&, FileDefaultsStorage&)> change;
    } ways[] = {
        {"a change of the user defaults",
         [](UserDefaults& d, FileDefaultsStorage&) { d.setInteger("MaxApps", 9); }},
        {"a save of the store alone",
         [](UserDefaults&, FileDefaultsStorage& s) {
             s.save(Dictionary{{"MaxApps", Value(9)}});
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        clearFolder();
        FileDefaultsStorage(path_).save(Dictionary{{"MaxApps", Value(4)}});
        auto storage = std::make_shared<FileDefaultsStorage>(path_);
        UserDefaults d(storage);
        EXPECT_EQ(d.object("MaxApps"), Value(4));
        fs::remove(path_);
        ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);

        ::testing::internal::CaptureStderr();
        const bool returned = returnsWithoutBlocking([&] { way.change(d, *storage); }, path_);
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(returned) << "the change waited on the FIFO";
        EXPECT_FALSE(storage->lastSaveSucceeded());
        EXPECT_NE(message.find("'" + path_ + "'"), std::string::npos) << message;
        EXPECT_NE(message.find("in memory"), std::string::npos) << message;
        EXPECT_EQ(nodeType(path_), S_IFIFO);
        EXPECT_EQ(folderEntries(dir_), (std::vector<std::string>{"defaults"}));
    }
}

// A save stopped by a crash or a kill leaves its temporary file; the next run's first load
// removes it. Only a regular file of this user whose name is exactly the save's pattern, and
// which is old enough that no save under way can own it, is removed.
TEST_F(FileDefaultsTest, TheFirstLoadRemovesStaleTemporariesOfASaveAndNothingElse) {
    const Dictionary saved{{"MaxApps", Value(4)}};
    FileDefaultsStorage(path_).save(saved);
    const auto makeOld = [](const fs::path& p) {
        const timespec longAgo{1000000000, 0};  // 2001
        const timespec times[2] = {longAgo, longAgo};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    };
    const auto oldFile = [&](const std::string& name) {
        writeFile(dir_ / name, "vantorel-defaults 1\n");
        makeOld(dir_ / name);
    };
    // Removed.
    oldFile(".defaults.tmp-Ab3xY9");
    oldFile(".defaults.tmp-000000");
    // Kept: other names...
    for (const char* name :
         {".defaults.tmp-Ab3xY", ".defaults.tmp-Ab3xY9z", ".defaults.tmp-Ab.xY9", ".defaults.tmp-",
          "defaults.tmp-Ab3xY9", ".other.tmp-Ab3xY9", "defaults.corrupt-1"})
        oldFile(name);
    // ...what is not a regular file...
    fs::create_directory(dir_ / ".defaults.tmp-Dir123");
    makeOld(dir_ / ".defaults.tmp-Dir123");
    oldFile("target");
    fs::create_symlink(dir_ / "target", dir_ / ".defaults.tmp-Lnk123");
    makeOld(dir_ / ".defaults.tmp-Lnk123");
    ASSERT_EQ(::mkfifo((dir_ / ".defaults.tmp-Fif123").c_str(), 0600), 0);
    makeOld(dir_ / ".defaults.tmp-Fif123");
    // ...a file of another user (only the superuser can give one away)...
    std::vector<std::string> kept = {".defaults.tmp-",
                                     ".defaults.tmp-Ab.xY9",
                                     ".defaults.tmp-Ab3xY",
                                     ".defaults.tmp-Ab3xY9z",
                                     ".defaults.tmp-Dir123",
                                     ".defaults.tmp-Fif123",
                                     ".defaults.tmp-Lnk123",
                                     ".defaults.tmp-New123",
                                     ".other.tmp-Ab3xY9",
                                     "defaults",
                                     "defaults.corrupt-1",
                                     "defaults.tmp-Ab3xY9",
                                     "target"};
    if (::geteuid() == 0) {
        oldFile(".defaults.tmp-Own123");
        ASSERT_EQ(::lchown((dir_ / ".defaults.tmp-Own123").c_str(), 65534, 65534), 0);
        kept.push_back(".defaults.tmp-Own123");
    }
    // ...and a young one, which a save of another run may be writing right now.
    writeFile(dir_ / ".defaults.tmp-New123", "vantorel-defaults 1\n");
    std::sort(kept.begin(), kept.end());

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(FileDefaultsStorage(path_).load(), saved);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(folderEntries(dir_), kept);
}

// Two runs share the file: the first load of one never breaks a save that the other has under way.
TEST_F(FileDefaultsTest, AStartingRunLeavesTheTemporaryOfASaveUnderWayAlone) {
    const Dictionary saved{{"MaxApps", Value(4)}};
    FileDefaultsStorage writer(path_);
    bool keptWhileWriting = false;
    writer.setBeforeRenameHook([&](const std::string& temporary) {
        FileDefaultsStorage(path_).load();  // another run starts now
        keptWhileWriting = fs::exists(temporary);
        return true;
    });
    writer.save(saved);
    EXPECT_TRUE(keptWhileWriting);
    EXPECT_TRUE(writer.lastSaveSucceeded());
    EXPECT_EQ(FileDefaultsStorage(path_).load(), saved);
    EXPECT_EQ(folderEntries(dir_), (std::vector<std::string>{"defaults"}));
}

}  // namespace
}  // namespace platform
