// Readings recorded to CSV: the rows as the window shows them, the menu item
// and its state, and each way a file can fail, after which the link goes on.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include "link/protocol.h"
#include "tests/support/full_disk.h"
#include "tests/window/dialogs.h"
#include "tests/window/form_fixture.h"
#include "tests/window/frames.h"
#include "window/readings_file.h"

namespace {

const char HEADER[] = "time_iso8601,input_voltage_V,output_voltage_V,output_current_A,peak_current_A,"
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

void Write_File(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(Readings_File, TimeIsLocalWithMillisecondsAndItsOffset)
{
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1767323045678, Qt::UTC);
    const QString text = Iso_Local_Time(instant);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.678[+-]\d\d:\d\d$)").match(text).hasMatch())
        << text.toStdString();
    EXPECT_EQ(QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
}

// --record goes on with an existing file; the menu, after its dialog asked,
// starts afresh. A header goes only into an empty file.
TEST(Readings_File, OpenModes)
{
    struct Case {
        const char *name;
        QByteArray before;
        Readings_File::Open_Mode mode;
        int headers, rows;
    };
    const QByteArray one_row = QByteArray(HEADER) + "\n2026-01-02T03:04:05.000+00:00,1.0,2.0,3.0,4.0,5.0,0,0,1\n";
    const Case cases[] = {
        {"append to a recording", one_row, Readings_File::Open_Mode::APPEND, 1, 2},
        {"append to an empty file", "", Readings_File::Open_Mode::APPEND, 1, 1},
        {"replace", one_row, Readings_File::Open_Mode::REPLACE, 1, 1},
    };
    Reading reading;
    reading.time = QDateTime::currentDateTime();
    reading.values = {"12.5", "13.6", "4.7", "15.8", "3.9"};
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("run.csv");
        Write_File(path, c.before);
        Readings_File file;
        QString error;
        ASSERT_TRUE(file.Start(path, c.mode, error)) << error.toStdString();
        ASSERT_TRUE(file.Write(reading, error)) << error.toStdString();
        file.Stop();
        const QStringList lines = Lines_Of(path);
        EXPECT_EQ(lines.count(HEADER), c.headers) << c.name;
        EXPECT_EQ(lines.first(), HEADER) << c.name;
        EXPECT_EQ(lines.size() - c.headers, c.rows) << c.name;
        EXPECT_TRUE(lines.last().endsWith(",12.5,13.6,4.7,15.8,3.9,0,0,0")) << c.name;
    }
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
    Device_Sends(Status(0x00, {0, 11, 15, 12, 0, 0, 9, 255, 1, 1}));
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
    const QRegularExpression row_shape(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d),(.*)$)");
    const QString values[] = {"12.5,13.6,4.7,15.8,3.9,0,1,1", "11.0,12.15,0.0,255.9,1.1,1,0,0"};
    QDateTime last;
    for (int k = 0; k < 2; ++k) {
        const auto match = row_shape.match(rows[k]);
        ASSERT_TRUE(match.hasMatch()) << rows[k].toStdString();
        EXPECT_EQ(match.captured(2), values[k]);
        const QDateTime time = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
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
    EXPECT_FALSE(form->Recording());
    EXPECT_EQ(form->Record_Action->text(), "&Record Readings…");
    ASSERT_NE(Problem_Box(), nullptr);
    EXPECT_EQ(Problem_Box()->text(), form->Record_Message());

    Device_Sends(Status(0x15, {1, 11, 6, 13, 7, 4, 8, 15, 9, 3}));
    EXPECT_EQ(form->Edit1->text(), "11.1");
    EXPECT_TRUE(Link.connected);
    EXPECT_EQ(form->Trend_Readings().Latest().input_v, 11.1f);
    Problem_Box()->close();
}

INSTANTIATE_TEST_SUITE_P(Table, Recording_Failure, ::testing::ValuesIn(Failures),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
