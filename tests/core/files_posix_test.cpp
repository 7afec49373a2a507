// The files where the system's own behaviour is what is tested: a disk that
// fills part way (a file size limit), the system's words for a missing folder,
// a file deleted while open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/core/file_checks.h"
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
