// Readings recorded to CSV: the rows as the window shows them, the menu item
// and its state, and each way a file can fail, after which the link goes on.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/settings_file.h"
#include "link/protocol.h"
#include "tests/support/full_disk.h"
#include "tests/support/stderr_capture.h"
#include "tests/window/dialogs.h"
#include "tests/window/form_fixture.h"
#include "tests/window/frames.h"
#include "window/plain_tip.h"

namespace {

const char HEADER[] = "local_time,utc_offset,input_voltage_V,output_voltage_V,output_current_A,peak_current_A,"
                      "average_current_A,in_low_lamp_0_1,hi_current_lamp_0_1,enabled_lamp_0_1";

// Five tenths pairs, tenths first, as the device sends them.
Bytes Status(uint8_t status, const Bytes &pairs)
{
    Bytes frame{0xFD, status, 0x00, RSP_STATUS};
    for (uint8_t byte : pairs)
        frame.push_back(byte);
    frame.push_back(0xFE);
    return frame;
}

QStringList Lines_Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

class Recording : public Form_Fixture {
protected:
    void Device_Sends(const Bytes &frame)
    {
        Put_Rx(frame);
        Tick();
    }
    QMessageBox *Problem_Box() const { return form->findChild<QMessageBox *>("Record_Problem_Box"); }
};

TEST_F(Recording, MenuRecordsEachStatusFrameAsShownUntilStopped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    const QString title = form->windowTitle();
    const QRect client = form->Client->geometry();
    With_Dialogs([&] { form->Record_Action->trigger(); }, {Choose_File(path)});
    ASSERT_TRUE(form->Recording());
    EXPECT_EQ(form->Record_Action->text(), "Stop &Recording");
    EXPECT_TRUE(form->Record_Action->toolTip().contains(path)) << form->Record_Action->toolTip().toStdString();
    EXPECT_EQ(form->Record_Label->text(), "● Recording");
    EXPECT_TRUE(form->Record_Label->toolTip().contains(path));
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(form->Client->geometry(), client) << "the controls stay where they were";

    Connect();
    const QStringList connect_rows = Lines_Of(path).mid(1); // the frames Connect() took
    Device_Sends(Status(0x15, {5, 12, 6, 13, 7, 4, 8, 15, 9, 3}));
    Device_Sends({0xFD, 0, 0, RSP_SETTINGS, 1, 2, 3, 4, 5, 6, 0, 0, 1, 2, 3, 4, 'R', 0xFE}); // no row
    Device_Sends(Status(0x00, {0, 11, 15, 12, 0, 0, 9, 255, 1, 1})); // "12.15": shown, no row
    Device_Sends(Status(0x00, {0, 11, 5, 12, 0, 0, 9, 255, 1, 1}));
    EXPECT_EQ(form->Edit2->text(), "12.5");
    EXPECT_TRUE(form->Record_Action->toolTip().contains(QString("%1 rows").arg(connect_rows.size() + 2)));
    form->Record_Action->trigger();
    EXPECT_FALSE(form->Recording());
    EXPECT_EQ(form->Record_Action->text(), "&Record Readings…");
    EXPECT_EQ(form->Record_Label->text(), "");
    Device_Sends(Status(0x15, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));

    const QStringList lines = Lines_Of(path);
    ASSERT_EQ(lines.size(), 1 + connect_rows.size() + 2);
    EXPECT_EQ(lines[0], HEADER);
    const QStringList rows = lines.mid(1 + connect_rows.size());
    const QRegularExpression row_shape(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}),UTC([+-]\d\d:\d\d),(.*)$)");
    const QString values[] = {"12.5,13.6,4.7,15.8,3.9,0,1,1", "11.0,12.5,0.0,255.9,1.1,1,0,0"};
    QDateTime last;
    for (int k = 0; k < 2; ++k) {
        const auto match = row_shape.match(rows[k]);
        ASSERT_TRUE(match.hasMatch()) << rows[k].toStdString();
        EXPECT_EQ(match.captured(3), values[k]);
        const QDateTime time =
            QDateTime::fromString(match.captured(1).replace(' ', 'T') + match.captured(2), Qt::ISODateWithMs);
        EXPECT_LE(qAbs(time.secsTo(QDateTime::currentDateTime())), 60);
        if (k > 0) {
            EXPECT_GE(time, last);
        }
        last = time;
    }
    EXPECT_EQ(form->Record_Message(), "");
}

// Each way the file can fail: recording stops with the reason, the menu
// offers a new one, and the link and the window go on as before.
struct Failure {
    const char *name;
    const char *path; // under a fresh temporary folder
    // Done once recording has begun, before the next status frame.
    void (*spoil)(const QString &dir);
    bool disk_full;
    const char *message; // %1: the path
    friend void PrintTo(const Failure &f, std::ostream *os) { *os << f.name; }
};

const Failure Failures[] = {
    {"disk_full", "run.csv", nullptr, true,
     "Recording stopped after 0 rows.\nCannot write to %1: only 10 of "},
    {"folder_removed", "sub/run.csv", [](const QString &dir) { QDir(dir + "/sub").removeRecursively(); }, false,
     "Recording stopped after 0 rows.\n%1 was deleted (or its folder was removed)."},
    {"folder_missing_at_start", "missing/run.csv", nullptr, false,
     "Cannot record to %1: No such file or directory.\nNothing is being recorded."},
};

class Recording_Failure : public Recording, public ::testing::WithParamInterface<Failure> {};

TEST_P(Recording_Failure, StopsWithTheReasonAndTheLinkGoesOn)
{
    const Failure &failure = GetParam();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    const QString path = dir.filePath(failure.path);
    Connect();
    Stderr_Capture err;
    form->Start_Recording(path, Readings_File::Open_Mode::REPLACE);
    if (failure.spoil)
        failure.spoil(dir.path());
    {
        // Room for the header and 10 bytes of the first row.
        std::optional<Full_Disk> full;
        if (failure.disk_full)
            full.emplace(sizeof HEADER + 10);
        Device_Sends(Status(0x15, {5, 12, 6, 13, 7, 4, 8, 15, 9, 3}));
    }
    EXPECT_TRUE(form->Record_Message().startsWith(QString(failure.message).arg(path)))
        << form->Record_Message().toStdString();
    // On standard error too, in one line, for a window nobody watches.
    const std::string told = err.Text();
    EXPECT_NE(told.find(form->Record_Message().replace('\n', ' ').toStdString() + '\n'), std::string::npos) << told;
    EXPECT_FALSE(form->Recording());
    EXPECT_EQ(form->Record_Action->text(), "&Record Readings…");
    ASSERT_NE(Problem_Box(), nullptr);
    EXPECT_EQ(Problem_Box()->text(), form->Record_Message());

    Device_Sends(Status(0x15, {1, 11, 6, 13, 7, 4, 8, 15, 9, 3}));
    EXPECT_EQ(form->Edit1->text(), "11.1");
    EXPECT_TRUE(Link.connected);
    EXPECT_EQ(form->Trend_Readings().Latest().values[0], 11.1f);
    Problem_Box()->close();
}

// A second recording counts its own rows, from nought.
TEST_F(Recording, ASecondRecordingCountsItsOwnRows)
{
    QTemporaryDir dir;
    Connect();
    const QString paths[] = {dir.filePath("first.csv"), dir.filePath("second.csv")};
    const int frames[] = {3, 2};
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(form->Start_Recording(paths[run], Readings_File::Open_Mode::REPLACE));
        EXPECT_TRUE(Tip_Text(form->Record_Label->toolTip()).endsWith("; 0 rows so far"))
            << form->Record_Label->toolTip().toStdString();
        for (int k = 0; k < frames[run]; ++k)
            Device_Sends(Status(0x15, {5, 12, 6, 13, 7, 4, 8, 15, 9, 3}));
        EXPECT_TRUE(Tip_Text(form->Record_Label->toolTip()).endsWith(QString("; %1 rows so far").arg(frames[run])))
            << "run " << run << ": " << form->Record_Label->toolTip().toStdString();
        EXPECT_EQ(form->Readings().Rows(), frames[run]);
        form->Stop_Recording();
    }
    // A failure in the second run counts the second run's rows.
    ASSERT_TRUE(form->Start_Recording(paths[0], Readings_File::Open_Mode::APPEND));
    Device_Sends(Status(0x15, {5, 12, 6, 13, 7, 4, 8, 15, 9, 3}));
    QFile::remove(paths[0]);
    Device_Sends(Status(0x15, {5, 12, 6, 13, 7, 4, 8, 15, 9, 3}));
    EXPECT_TRUE(form->Record_Message().startsWith("Recording stopped after 1 rows.")) << form->Record_Message().toStdString();
    if (Problem_Box())
        Problem_Box()->close();
}

INSTANTIATE_TEST_SUITE_P(Table, Recording_Failure, ::testing::ValuesIn(Failures),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- files that are not regular files

// Waits for the operation under test to end; if it has not ended after a
// long while, it is stuck on the FIFO: opens the FIFO's other end so that
// it gets free and the test fails instead of hanging.
class Fifo_Rescue {
public:
    explicit Fifo_Rescue(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { Run(); }) {}
    ~Fifo_Rescue() { Done(); }
    // The operation has ended; true if it needed rescuing.
    bool Done()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return rescued_;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; }))
            return;
        rescued_ = true;
        // Whichever end the operation waits for: a reader opens at once, a
        // writer once the reader is there.
        std::vector<int> ends{::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK)};
        while (!done_) {
            const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer); // the reader sees the end of the file
            }
            wake_.wait_for(lock, std::chrono::milliseconds(50));
        }
        for (int fd : ends)
            if (fd >= 0)
                ::close(fd);
    }

    std::string fifo_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> rescued_{false};
    std::thread thread_;
};

struct Odd_File {
    const char *name;
    const char *kind; // as the refusal names it
    // Makes it at path; false when this machine cannot.
    bool (*make)(const std::string &path);
};

const Odd_File Odd_Files[] = {
    {"fifo", "a FIFO", [](const std::string &path) { return ::mkfifo(path.c_str(), 0666) == 0; }},
    {"socket", "a socket",
     [](const std::string &path) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
         // Left bound and listening for the test's length: a live socket.
         return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(fd, 1) == 0;
     }},
    // The null device's numbers, made where the test may replace it.
    {"character_device", "a character device",
     [](const std::string &path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
};

struct File_Operation {
    const char *name;
    const char *refusal; // %1: the path, %2: what it is
    // Runs it on the form; returns what the program said.
    QString (*run)(TForm1 &form, const QString &path);
};

const File_Operation File_Operations[] = {
    {"record", "Cannot record to %1: it is %2, not a regular file.\nNothing is being recorded.",
     [](TForm1 &form, const QString &path) {
         form.Start_Recording(path, Readings_File::Open_Mode::REPLACE);
         return form.Record_Message();
     }},
    // --record goes on with the file it names.
    {"record_option", "Cannot record to %1: it is %2, not a regular file.\nNothing is being recorded.",
     [](TForm1 &form, const QString &path) {
         form.Start_Recording(path, Readings_File::Open_Mode::APPEND);
         return form.Record_Message();
     }},
    {"save", "Cannot write %1: it is %2, not a regular file.",
     [](TForm1 &form, const QString &path) { return form.Save_Settings_File(path); }},
    {"load", "Cannot read %1: it is %2, not a regular file.",
     [](TForm1 &, const QString &path) {
         Settings_File file;
         std::string error;
         Read_Settings_File(path.toStdString(), file, error);
         return QString::fromStdString(error);
     }},
};

struct Odd_File_Case {
    File_Operation operation;
    Odd_File file;
};

void PrintTo(const Odd_File_Case &c, std::ostream *os) { *os << c.operation.name << " of a " << c.file.name; }

class Not_A_Regular_File : public Recording, public ::testing::WithParamInterface<Odd_File_Case> {};

// Refused at once, with what it is, and left as it was.
TEST_P(Not_A_Regular_File, IsRefusedWithoutWaitingAndLeftAlone)
{
    const Odd_File_Case &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("odd");
    if (!c.file.make(path.toStdString()))
        GTEST_SKIP() << "cannot make " << c.file.kind << " here: " << std::strerror(errno);
    Connect();
    Device_Sends({0xFD, 0, 0, RSP_SETTINGS, 1, 2, 3, 4, 5, 6, 0, 0, 1, 2, 3, 4, 'R', 0xFE});
    struct stat before;
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &before), 0);

    Fifo_Rescue rescue(path.toStdString());
    const QString said = c.operation.run(*form, path);
    EXPECT_FALSE(rescue.Done()) << "the program waited on the " << c.file.kind;

    EXPECT_EQ(said, QString(c.operation.refusal).arg(path, c.file.kind));
    EXPECT_FALSE(form->Recording());
    struct stat after;
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (Problem_Box())
        Problem_Box()->close();
}

std::vector<Odd_File_Case> Odd_File_Cases()
{
    std::vector<Odd_File_Case> cases;
    for (const File_Operation &operation : File_Operations)
        for (const Odd_File &file : Odd_Files)
            cases.push_back({operation, file});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Not_A_Regular_File, ::testing::ValuesIn(Odd_File_Cases()), [](const auto &info) {
    return std::string(info.param.operation.name) + "_" + info.param.file.name;
});

} // namespace
