// The files where the system's own behaviour is what is tested: a disk that
// fills part way (a file size limit) or will not take a flush, the system's
// words for a missing folder, a save killed part way, a file deleted while
// open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/file_posix.h"

#include "tests/core/file_checks.h"
#include "tests/support/child_process.h"
#include "tests/support/full_disk.h"
#include "tests/support/scratch_dir.h"

namespace {

// A write that fails part way (here: a file size limit, as a full disk
// would) leaves the old file whole and no temporary file behind.
TEST(Settings_File, FailedWriteLeavesTheOldFileAsItWas)
{
    const Scratch dir("settings-file");
    const std::string path = dir / "settings.json";
    std::ofstream(path) << "old settings\n";

    std::string error;
    bool written;
    {
        Full_Disk full;
        written = Write_Settings_File(path, Sample_Settings(), error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(error.rfind("Cannot write " + path + ": only 100 of ", 0), 0u) << error;
    EXPECT_EQ(Contents(path), "old settings\n");
    EXPECT_EQ(Files_In(dir / ""), std::vector<std::string>({"settings.json"}));
}

TEST(Settings_File, FolderThatIsNotThereGivesAClearMessage)
{
    const Scratch dir("settings-file");
    const std::string path = dir / "gone/settings.json";
    std::string error;
    EXPECT_FALSE(Write_Settings_File(path, Sample_Settings(), error));
    EXPECT_EQ(error, "Cannot write " + path + ": No such file or directory.");
}

// The two ways a save writes: an unnamed file named at the end, and, where
// the file system cannot make one, a temporary file of ours.
struct Save_Way {
    const char *name;
    bool unnamed;
    friend void PrintTo(const Save_Way &w, std::ostream *os) { *os << w.name; }
};

const Save_Way SAVE_WAYS[] = {{"unnamed_file", true}, {"named_temporary_file", false}};

class Save_Ways : public ::testing::TestWithParam<Save_Way> {
protected:
    void SetUp() override { Replace_File_Unnamed = GetParam().unnamed; }
    void TearDown() override
    {
        Replace_File_Unnamed = true;
        File_Sync = real_sync;
        Replace_File_Written = nullptr;
    }
    int (*const real_sync)(int) = File_Sync;
};

std::string Way_Name(const ::testing::TestParamInfo<Save_Way> &info) { return info.param.name; }

// The data written but not on the disk: a save that says it saved would
// lose the settings at the next power cut.
TEST_P(Save_Ways, AFlushTheDiskRefusesFailsTheSaveAndLeavesTheOldFile)
{
    const Scratch dir("settings-file");
    const std::string path = dir / "settings.json";
    const std::string fresh = dir / "fresh.json";
    std::ofstream(path) << "old settings\n";
    File_Sync = [](int) {
        errno = EIO;
        return -1;
    };
    std::string error;
    EXPECT_FALSE(Write_Settings_File(path, Sample_Settings(), error));
    EXPECT_EQ(error, "Cannot write " + path + ": Input/output error.");
    EXPECT_FALSE(Write_Settings_File(fresh, Sample_Settings(), error));
    EXPECT_EQ(Contents(path), "old settings\n");
    EXPECT_EQ(Files_In(dir / ""), std::vector<std::string>({"settings.json"})) << "no temporary file, no new file";
}

// Killed after writing, before the rename: the old file stands, and no
// temporary file is in sight, at the latest once the next save is done.
// Files that only look like ours stay.
TEST_P(Save_Ways, ASaveKilledPartWayLeavesNoTemporaryFile)
{
    const Scratch dir("settings-file");
    const std::string path = dir / "kill.json";
    std::ofstream(path) << "old settings\n";
    std::ofstream(dir / "kill.json.backup") << "a copy\n";
    std::ofstream(dir / ".kill.json.tmp-mine") << "not ours\n";
    const std::vector<std::string> others = {".kill.json.tmp-mine", "kill.json", "kill.json.backup"};
    const auto listed = [&] {
        std::vector<std::string> names = Files_In(dir / "");
        std::sort(names.begin(), names.end());
        return names;
    };

    Child_Process child([&path]() -> int {
        Replace_File_Written = [](const std::string &) { ::raise(SIGKILL); };
        std::string error;
        Write_Settings_File(path, Sample_Settings(), error);
        ::_exit(0);
    });
    child.Wait();
    ASSERT_EQ(child.End_Signal(), SIGKILL) << "the save was not killed part way";
    EXPECT_EQ(Contents(path), "old settings\n");
    std::vector<std::string> left;
    for (const std::string &name : listed())
        if (std::find(others.begin(), others.end(), name) == others.end())
            left.push_back(name);
    if (GetParam().unnamed) {
        EXPECT_EQ(left, std::vector<std::string>());
    } else {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind(".kill.json.tmp-", 0), 0u) << left[0];
    }

    std::string error;
    ASSERT_TRUE(Write_Settings_File(path, Sample_Settings(), error)) << error;
    EXPECT_NE(Contents(path), "old settings\n");
    EXPECT_EQ(listed(), others);
}

// A save still going on elsewhere (another copy of the program) keeps its
// temporary file while a second save of the same file runs.
TEST(Settings_File, ASaveGoingOnElsewhereKeepsItsTemporaryFile)
{
    const Scratch dir("settings-file");
    const std::string path = dir / "both.json";
    int written[2], go_on[2];
    ASSERT_EQ(::pipe(written), 0);
    ASSERT_EQ(::pipe(go_on), 0);
    Child_Process child([&path, &written, &go_on]() -> int {
        static int written_fd, go_on_fd;
        written_fd = written[1];
        go_on_fd = go_on[0];
        Replace_File_Unnamed = false;
        Replace_File_Written = [](const std::string &) {
            char c = 'w';
            (void)!::write(written_fd, &c, 1);
            (void)!::read(go_on_fd, &c, 1);
        };
        Settings_File settings = Sample_Settings();
        settings.device_revision = "ELSEWHERE";
        std::string error;
        ::_exit(Write_Settings_File(path, settings, error) ? 0 : 1);
    });
    char c = 0;
    ASSERT_EQ(::read(written[0], &c, 1), 1);
    std::string error;
    EXPECT_TRUE(Write_Settings_File(path, Sample_Settings(), error)) << error;
    EXPECT_EQ(Files_In(dir / "").size(), 2u) << "the other save's temporary file was taken away";
    (void)!::write(go_on[1], &c, 1);
    EXPECT_EQ(child.Wait(), 0) << "the other save failed";
    EXPECT_NE(Contents(path).find("ELSEWHERE"), std::string::npos);
    EXPECT_EQ(Files_In(dir / ""), std::vector<std::string>({"both.json"}));
    for (const int fd : {written[0], written[1], go_on[0], go_on[1]})
        ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Files, Save_Ways, ::testing::ValuesIn(SAVE_WAYS), Way_Name);

// A disk that fills mid-row: the part that went in is taken out again, and
// a recording started afterwards goes on after the last whole row.
TEST(Readings_File, AFullDiskLeavesOnlyWholeRowsBeforeAndAfterARestart)
{
    const Scratch dir("readings-file");
    const std::string path = dir / "run.csv";
    const Reading reading = Sample_Reading();
    const int64_t row = int64_t(Readings_Line(reading).size());
    Readings_File file;
    std::string error;
    ASSERT_TRUE(file.Start(path, Readings_File::Open_Mode::REPLACE, error)) << error;
    {
        // Room for the header, two rows and part of a third.
        const Full_Disk full(sizeof READINGS_HEADER + 2 * row + row / 2);
        for (int k = 0; k < 3; ++k)
            file.Write(reading, error);
    }
    EXPECT_FALSE(file.Recording());
    EXPECT_EQ(file.Rows(), 2);
    EXPECT_EQ(error, "Cannot write to " + path + ": only " + std::to_string(row / 2) + " of " + std::to_string(row) +
                         " bytes of a row went in, and were taken out again; is the disk full?");
    EXPECT_EQ(int64_t(std::filesystem::file_size(path)), int64_t(sizeof READINGS_HEADER) + 2 * row);
    Expect_Whole_Rows(path, "after the fill");

    ASSERT_TRUE(file.Start(path, Readings_File::Open_Mode::APPEND, error)) << error;
    ASSERT_TRUE(file.Write(reading, error)) << error;
    file.Stop();
    EXPECT_EQ(Lines_Of(path).size(), 1u + 3);
    Expect_Whole_Rows(path, "after the restart");
}

TEST(Readings_File, AFileDeletedWhileRecordingStopsIt)
{
    const Scratch dir("readings-file");
    const std::string path = dir / "run.csv";
    Readings_File file;
    std::string error;
    ASSERT_TRUE(file.Start(path, Readings_File::Open_Mode::REPLACE, error)) << error;
    std::filesystem::remove(path);
    EXPECT_FALSE(file.Write(Sample_Reading(), error));
    EXPECT_EQ(error, path + " was deleted (or its folder was removed).");
    EXPECT_FALSE(file.Recording());
}

} // namespace
