#include "kestrel/game/store/storage.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "kestrel/text/path.hpp"
#include "temp_env.hpp"

namespace kestrel::game::store {
namespace {
namespace KESTREL_UNITY_ID {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The names in a folder that are not records: what a write left behind.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() != ".json") out.push_back(entry.path().filename().string());
    return out;
}

class StorageTest : public ::testing::Test {
  protected:
    TempDir temp;
    fs::path dir = temp.path() / "user" / "VardenholmAscendant";  // not created yet
    FileStorage storage{dir};
};

// Key rule: 1 to 64 bytes, each of a-z, 0-9, '_' and '-'.
TEST_F(StorageTest, KeyRule) {
    for (const std::string& key :
         std::vector<std::string>{"settings", "a", "quick-1_save", "0", std::string(64, 'z')}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(validate_storage_key(key).has_value());
    }
    const std::string rejected[] = {"",    std::string(65, 'a'), "Settings", "a.b", "a/b", "a\\b",
                                    "a b", "caf\xC3\xA9",        "..",       "a\nb"};
    UnavailableStorage unavailable;
    for (const std::string& key : rejected) {
        SCOPED_TRACE(key);
        const StorageError error{key, "invalid storage key"};
        EXPECT_EQ(validate_storage_key(key).error(), error);
        EXPECT_EQ(storage.read(key).error(), error);
        EXPECT_EQ(storage.write(key, "x").error(), error);
        EXPECT_EQ(storage.remove(key).error(), error);
        EXPECT_EQ(unavailable.read(key).error(), error);
    }
    EXPECT_FALSE(fs::exists(dir)) << "a rejected key touches no file";
}

TEST_F(StorageTest, WriteReadRemove) {
    EXPECT_EQ(storage.read("settings").value(), std::nullopt);
    EXPECT_TRUE(storage.remove("settings").has_value()) << "removing a missing record succeeds";

    ASSERT_TRUE(storage.write("settings", "{\"a\":1}").has_value()) << "creates the folder and its parents";
    EXPECT_EQ(read_file(dir / "settings.json"), "{\"a\":1}");
    ASSERT_TRUE(storage.write("settings", "{}").has_value());
    EXPECT_EQ(storage.read("settings").value(), "{}");
    EXPECT_TRUE(leftovers(dir).empty());

    const std::string binary("\0\xFF\n", 3);
    ASSERT_TRUE(storage.write("slot-1", binary).has_value());
    EXPECT_EQ(storage.read("slot-1").value(), binary);

    ASSERT_TRUE(storage.remove("settings").has_value());
    EXPECT_EQ(storage.read("settings").value(), std::nullopt);
    EXPECT_EQ(storage.describe(), dir.string());
}

#ifndef _WIN32
// Linux only: the expected reasons are the Linux system's own wording.
// An I/O failure names the operation, the path and the system's reason.
TEST_F(StorageTest, FailuresNameTheOperationAndPath) {
    const fs::path record = dir / "blocked.json";
    fs::create_directories(record / "inside");  // the record's name is taken by a folder that is not empty
    EXPECT_EQ(storage.read("blocked").error().message, "cannot read " + record.string() + ": Is a directory");
    EXPECT_EQ(storage.remove("blocked").error().message,
              "cannot delete " + record.string() + ": Is a directory");
    const auto written = storage.write("blocked", "new");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().key, "blocked");
    EXPECT_TRUE(written.error().message.starts_with("cannot write " + record.string() + ": "))
        << written.error().message;
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << "the temporary file is removed";

    write_file(temp.path() / "file", "");
    FileStorage under_file(temp.path() / "file" / "sub");
    EXPECT_EQ(under_file.write("settings", "x").error(),
              (StorageError{"settings", "cannot create " + (temp.path() / "file" / "sub").string() +
                                            ": Not a directory"}));
}

#endif

// A file far larger than any record is refused by its size, before its bytes are held in memory; one at the
// limit still reads.
TEST_F(StorageTest, ARecordPastTheSizeLimitIsRefusedUnread) {
    ASSERT_TRUE(storage.write("save_base_auto", "{}").has_value());
    const fs::path record = dir / "save_base_auto.json";
    fs::resize_file(record, kMaxRecordBytes + 1);  // sparse: no disk is spent on it
    EXPECT_EQ(storage.read("save_base_auto").error(),
              (StorageError{"save_base_auto", "cannot read " + record.string() + ": File too large"}));
    fs::resize_file(record, kMaxRecordBytes);
    const auto at_limit = storage.read("save_base_auto");
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error().text();
    EXPECT_EQ((*at_limit)->size(), kMaxRecordBytes);
}

// Each unreadable record moved aside keeps its own copy: a second one never replaces the first.
TEST_F(StorageTest, SetAsideKeepsEveryEarlierCopy) {
    for (const std::string_view name :
         {"settings.json.corrupt", "settings.json.corrupt.2", "settings.json.corrupt.3"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(storage.write("settings", name).has_value());
        const auto kept = storage.set_aside("settings");
        ASSERT_TRUE(kept.has_value()) << kept.error().text();
        EXPECT_EQ(*kept, name);
        EXPECT_FALSE(fs::exists(dir / "settings.json"));
    }
    for (const std::string_view name :
         {"settings.json.corrupt", "settings.json.corrupt.2", "settings.json.corrupt.3"})
        EXPECT_EQ(read_file(dir / name), std::string(name)) << "each copy holds its own bytes";
}

#ifndef _WIN32
// Linux only: a file size limit, temporary names of process ids that are known to run or not, and writers
// in forked processes are Linux's.
// A write that fails after the temporary file exists (here: the file size limit is reached while writing)
// leaves the old record in place and removes the temporary file. Runs in a child process, which alone
// gets the limit.
// In a child process, which alone gets the limit: a record larger than the file size limit fails while
// its bytes are written.
[[noreturn]] void write_over_size_limit(FileStorage& storage) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto written = storage.write("settings", std::string(4096, 'n'));
    const std::string expected =
        "cannot write " + (storage.dir() / "settings.json").string() + ": File too large";
    const bool ok = !written && written.error().message == expected;
    if (!ok) std::fprintf(stderr, "write: %s\n", written ? "succeeded" : written.error().text().c_str());
    std::exit(ok ? 0 : 1);
}

// A write that fails after the temporary file exists leaves the old record in place and removes the
// temporary file.
TEST_F(StorageTest, FailedWriteKeepsTheOldRecord) {
    ASSERT_TRUE(storage.write("settings", "old").has_value());
    EXPECT_EXIT(write_over_size_limit(storage), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(storage.read("settings").value(), "old");
    EXPECT_TRUE(leftovers(dir).empty());
}

// A write killed before its rename leaves its temporary file; the next write of that key removes it once
// the process that made it is gone, and leaves alone what is not such a file.
TEST_F(StorageTest, StaleTemporaryFilesOfDeadWritersGo) {
    ASSERT_TRUE(storage.write("settings", "old").has_value());
    const std::string own = fmt::format("settings.json.{}-7.tmp", ::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"settings.json.2147483646-0.tmp", true},  // no such process
        {"settings.json.1-0.tmp", false},          // a process that runs
        {own, false},                              // this process: a write of its own may be under way
        {"settings.json.tmp", false},              // not a name this storage gives
        {"settings.json.x-0.tmp", false},
        {"slot-1.json.2147483646-0.tmp", false},  // another key's
    };
    for (const Case& c : cases)
        write_file(dir / c.name, "partial");
    ASSERT_TRUE(storage.write("settings", "new").has_value());
    EXPECT_EQ(storage.read("settings").value(), "new");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed);
    }
}

#endif

#ifndef _WIN32
// Linux only: the writers are forked processes.
// Two processes write one key over and over while a third reads it: every read sees one whole record, on
// the disk and on a memory file system.
void race_writers_and_a_reader(const fs::path& dir) {
    const std::string records[] = {std::string(48 * 1024, 'a'), std::string(16 * 1024, 'b')};
    FileStorage storage(dir);
    ASSERT_TRUE(storage.write("slot-1", records[0]).has_value());
    std::vector<pid_t> writers;
    for (const std::string& record : records) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileStorage mine(dir);
            int failed = 0;
            for (int i = 0; i < 150; ++i)
                failed += mine.write("slot-1", record).has_value() ? 0 : 1;
            std::_Exit(failed == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    int torn = 0;
    int reads = 0;
    for (bool running = true; running; ++reads) {
        const auto read = storage.read("slot-1");
        ASSERT_TRUE(read.has_value()) << read.error().text();
        ASSERT_TRUE(read->has_value());
        if (**read != records[0] && **read != records[1]) ++torn;
        running = false;
        for (const pid_t pid : writers) {
            // Looks without reaping, so that the exit status is still there to check below.
            siginfo_t info{};
            running = running ||
                      (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       info.si_pid == 0);
        }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    for (const pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write succeeds";
    }
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST_F(StorageTest, ConcurrentWritersNeverTearARecord) {
    {
        SCOPED_TRACE("disk");
        race_writers_and_a_reader(dir);
    }
    if (fs::is_directory("/dev/shm")) {
        SCOPED_TRACE("tmpfs");
        const TempDir shm("/dev/shm");
        race_writers_and_a_reader(shm.path() / "store");
    }
}

#endif

#ifndef _WIN32
// Linux only: the fallbacks to XDG_DATA_HOME and HOME (Windows has APPDATA alone).
TEST(UserDataDir, FromTheEnvironment) {
    struct Case {
        const char* appdata;
        const char* xdg;
        const char* home;
        std::optional<fs::path> dir;
    };
    const Case cases[] = {
        {"/tmp/app", "/tmp/xdg", "/tmp/home", fs::path("/tmp/app/VardenholmAscendant")},
        {"relative", "/tmp/xdg", "/tmp/home", fs::path("/tmp/xdg/VardenholmAscendant")},
        {"", nullptr, "/tmp/home", fs::path("/tmp/home/.local/share/VardenholmAscendant")},
        {nullptr, "xdg", "/tmp/home", fs::path("/tmp/home/.local/share/VardenholmAscendant")},
        {nullptr, nullptr, "home", std::nullopt},
        {"", "", "", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.appdata ? c.appdata : "(unset)") << " " << (c.xdg ? c.xdg : "(unset)") << " "
                     << (c.home ? c.home : "(unset)"));
        testing::ScopedEnv env;
        for (auto [name, value] :
             {std::pair{"APPDATA", c.appdata}, {"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}}) {
            if (value) {
                env.set(name, value);
            } else {
                env.unset(name);
            }
        }
        EXPECT_EQ(user_data_dir(), c.dir);
        const auto store = open_user_storage();
        EXPECT_EQ(
            store->describe(),
            c.dir ? c.dir->string() : "(unavailable: no user data directory (APPDATA / HOME is not set))");
    }
}

#endif

TEST(UnavailableStorage, ReadsNothingAndRefusesWrites) {
    testing::ScopedEnv env;
    env.user_data_at(std::nullopt);
    const auto store = open_user_storage();
    EXPECT_EQ(store->read("settings").value(), std::nullopt);
    const StorageError refused{"settings", "no user data directory (APPDATA / HOME is not set)"};
    EXPECT_EQ(store->write("settings", "{}").error(), refused);
    EXPECT_EQ(store->remove("settings").error(), refused);
    EXPECT_EQ(store->write("Bad.Key", "{}").error().message, refused.message) << "writes check no key";
    EXPECT_EQ(store->read("Bad.Key").error().message, "invalid storage key");
    EXPECT_EQ(refused.text(), "settings: no user data directory (APPDATA / HOME is not set)");
}

// The other variables are unset, so that every system answers alike: APPDATA alone, and only when absolute.
TEST(UserDataDir, FromAppdataSetUnsetOrRelative) {
    const TempDir temp;
    struct Case {
        std::optional<std::string> appdata;
        bool found;
    };
    const Case cases[] = {
        {kestrel::text::path_string(temp.path()), true},
        {std::nullopt, false},
        {"", false},
        {"AppData", false},
        {"relative/AppData", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appdata.value_or("(unset)"));
        testing::ScopedEnv env;
        env.user_data_at(std::nullopt);
        if (c.appdata) env.set("APPDATA", *c.appdata);
        const auto dir = user_data_dir();
        EXPECT_EQ(dir, c.found ? std::optional<fs::path>(temp.path() / "VardenholmAscendant") : std::nullopt);
        const auto store = open_user_storage();
        EXPECT_EQ(store->describe(),
                  c.found ? kestrel::text::path_text(*dir)
                          : "(unavailable: no user data directory (APPDATA / HOME is not set))");
    }
}

// A user named 김민수 has the roaming folder C:\Users\김민수\AppData\Roaming on Windows: the store reaches
// it by its wide name, and a save written there reads back whole.
TEST(UserDataDir, AHangulUserFolderHoldsTheRecords) {
    const TempDir temp;
    const fs::path roaming = temp.path() / kestrel::text::path_from_utf8("Users") /
                             kestrel::text::path_from_utf8("\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98") /
                             "AppData" / "Roaming";
    testing::ScopedEnv env;
    env.user_data_at(roaming);
    ASSERT_EQ(user_data_dir(), roaming / "VardenholmAscendant");
    const auto store = open_user_storage();
    EXPECT_EQ(store->describe(), kestrel::text::path_text(roaming / "VardenholmAscendant"));
    const std::string record = "{\"label\":\"\xea\xb9\x80\xeb\xaf\xbc\xec\x88\x98\"}";
    ASSERT_TRUE(store->write("save_base_1", record).has_value());
    EXPECT_EQ(read_file(roaming / "VardenholmAscendant" / "save_base_1.json"), record);
    EXPECT_EQ(store->read("save_base_1").value(), record);
    EXPECT_TRUE(leftovers(roaming / "VardenholmAscendant").empty());
    ASSERT_TRUE(store->remove("save_base_1").has_value());
    EXPECT_FALSE(fs::exists(roaming / "VardenholmAscendant" / "save_base_1.json"));
}

// A record's name taken by a link is replaced by the new record, never written through: what the link
// points at stays as it was.
TEST_F(StorageTest, AWriteReplacesALinkAtTheRecordsName) {
    const fs::path target = temp.path() / "elsewhere.json";
    write_file(target, "not the game's");
    fs::create_directories(dir);
    std::error_code error;
    fs::create_symlink(target, dir / "settings.json", error);
    if (error) GTEST_SKIP() << "this system does not let the test make a link: " << error.message();
    ASSERT_TRUE(storage.write("settings", "{}").has_value());
    EXPECT_EQ(read_file(target), "not the game's");
    EXPECT_FALSE(fs::is_symlink(dir / "settings.json"));
    EXPECT_EQ(storage.read("settings").value(), "{}");
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::game::store
