// The settings file: what is written, what a failed write leaves behind, and
// every fault a file to load can have, named with its field and value.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/full_disk.h"
#include "window/settings_file.h"

namespace {

// Checks the settings file from both ends: its JSON text and the file on disk. Sample() gives one
// valid set of settings, and Sample_Json() passes it through the program's own writer, so
// Refused_File starts from a text that parses. The rows of Bad_Files then spoil one thing each,
// and Parse_Settings_File must name it exactly and leave the settings it was handed alone. The
// last tests write into a temporary folder, with writes that succeed, are refused or fail part
// way.
Settings_File Sample()
{
    Settings_File file;
    // Each number is an index into the list of its setting. The first, 15, is current_limit and
    // stands for "20.0"; the second is the Input Low Limit, which a later test sets to -1.
    file.settings = {15, 3, 2, 0, 1, 4, 0, 1, 0, 1, 1, 1};
    file.device_revision = QStringLiteral("SIM 1.0");
    // The zone is a fixed 3600 seconds, written as +01:00, so the expected text does not depend on
    // the machine's own time zone.
    file.saved = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), QTimeZone(3600));
    return file;
}

QJsonObject Sample_Json() { return QJsonDocument::fromJson(Settings_File_Json(Sample())).object(); }

TEST(Settings_File, HoldsVersionTimeRevisionAndEverySettingAsIndexAndText)
{
    const QJsonObject root = Sample_Json();
    // keys() returns the names sorted, whatever order they were written in.
    EXPECT_EQ(root.keys(), QStringList({"device_revision", "format_version", "saved", "settings"}));
    EXPECT_EQ(root["format_version"].toInt(), 1);
    EXPECT_EQ(root["saved"].toString(), "2026-01-02T03:04:05.678+01:00");
    EXPECT_EQ(root["device_revision"].toString(), "SIM 1.0");
    const QJsonObject settings = root["settings"].toObject();
    EXPECT_EQ(settings.size(), SETTING_COUNT);
    EXPECT_EQ(settings["current_limit"].toObject(), QJsonObject({{"index", 15}, {"text", "20.0"}}));
    EXPECT_EQ(settings["slow_blow_time"].toObject(), QJsonObject({{"index", 4}, {"text", "500Ms"}}));
    EXPECT_EQ(settings["enable_at_low_limit"].toObject(), QJsonObject({{"index", 0}, {"text", "Off"}}));
    EXPECT_EQ(settings["fuse_type"].toObject(), QJsonObject({{"index", 1}, {"text", "Slow Blow"}}));

    Settings_File back;
    QString error;
    ASSERT_TRUE(Parse_Settings_File(Settings_File_Json(Sample()), back, error)) << error.toStdString();
    EXPECT_EQ(back.settings, Sample().settings);
    EXPECT_EQ(back.device_revision, "SIM 1.0");
    // QDateTime compares instants, so this alone would accept another offset; the text comparison
    // above pins +01:00.
    EXPECT_EQ(back.saved, Sample().saved);
}

// ---- files that are refused whole

struct Bad_File {
    const char *name;
    std::function<void(QJsonObject &)> spoil;
    const char *error;
    friend void PrintTo(const Bad_File &c, std::ostream *os) { *os << c.name; }
};

// toObject() returns copies, so the entry must be put back into settings and settings into root;
// leave out either step and the change is lost. An undefined value removes the field. A field name
// the entry lacks is added, which the "unit" row relies on.
void Set_Field(QJsonObject &root, const QString &setting, const QString &field, const QJsonValue &value)
{
    QJsonObject settings = root["settings"].toObject();
    QJsonObject entry = settings[setting].toObject();
    if (value.isUndefined())
        entry.remove(field);
    else
        entry[field] = value;
    settings[setting] = entry;
    root["settings"] = settings;
}

// Works on a setting as a whole: removes it when value is undefined, otherwise replaces it or adds
// it, as with output_voltage. The changed copy has to go back into root here too.
void Set_Setting(QJsonObject &root, const QString &setting, const QJsonValue &value)
{
    QJsonObject settings = root["settings"].toObject();
    if (value.isUndefined())
        settings.remove(setting);
    else
        settings[setting] = value;
    root["settings"] = settings;
}

// The messages are compared whole. The index is judged before the text: with index 26 the text is
// still "20.0", yet the message speaks of the index. In wrong_text the index stays 15, so the text
// must equal entry 15. The bad indexes sit at the edges: 26 is one past 25, -1 one below 0, and 2
// one past a switch's 1.
const Bad_File Bad_Files[] = {
    {"index_out_of_range", [](QJsonObject &r) { Set_Field(r, "current_limit", "index", 26); },
     "Field \"settings.current_limit.index\" is 26: outside the list (0 to 25)."},
    {"negative_index", [](QJsonObject &r) { Set_Field(r, "input_low_limit", "index", -1); },
     "Field \"settings.input_low_limit.index\" is -1: outside the list (0 to 7)."},
    {"switch_index_2", [](QJsonObject &r) { Set_Field(r, "soft_start", "index", 2); },
     "Field \"settings.soft_start.index\" is 2: outside the list (0 to 1)."},
    {"index_not_whole", [](QJsonObject &r) { Set_Field(r, "enable_low_limit", "index", 1.5); },
     "Field \"settings.enable_low_limit.index\" is 1.5: not a whole number."},
    {"index_as_text", [](QJsonObject &r) { Set_Field(r, "enable_low_limit", "index", "2"); },
     "Field \"settings.enable_low_limit.index\" is \"2\": not a whole number."},
    {"missing_setting", [](QJsonObject &r) { Set_Setting(r, "soft_start", QJsonValue::Undefined); },
     "Field \"settings.soft_start\" is missing."},
    {"missing_index", [](QJsonObject &r) { Set_Field(r, "fuse_type", "index", QJsonValue::Undefined); },
     "Field \"settings.fuse_type.index\" is missing."},
    {"missing_text", [](QJsonObject &r) { Set_Field(r, "ignition_hold_time", "text", QJsonValue::Undefined); },
     "Field \"settings.ignition_hold_time.text\" is missing."},
    {"wrong_text", [](QJsonObject &r) { Set_Field(r, "current_limit", "text", "21.0"); },
     "Field \"settings.current_limit.text\" is \"21.0\": entry 15 of the list is \"20.0\"."},
    {"text_with_unit", [](QJsonObject &r) { Set_Field(r, "fuse_type", "text", "Slow"); },
     "Field \"settings.fuse_type.text\" is \"Slow\": entry 1 of the list is \"Slow Blow\"."},
    {"setting_not_an_object", [](QJsonObject &r) { Set_Setting(r, "current_limit", 15); },
     "Field \"settings.current_limit\" is 15: not an object with an index and a text."},
    {"bad_format_version", [](QJsonObject &r) { r["format_version"] = 2; },
     "Field \"format_version\" is 2: this program reads version 1."},
    {"format_version_as_text", [](QJsonObject &r) { r["format_version"] = "1"; },
     "Field \"format_version\" is \"1\": must be a number."},
    {"missing_format_version", [](QJsonObject &r) { r.remove("format_version"); },
     "Field \"format_version\" is missing."},
    {"missing_saved", [](QJsonObject &r) { r.remove("saved"); }, "Field \"saved\" is missing."},
    {"saved_not_a_time", [](QJsonObject &r) { r["saved"] = "yesterday"; },
     "Field \"saved\" is \"yesterday\": not a date and time."},
    {"revision_not_text", [](QJsonObject &r) { r["device_revision"] = 7; },
     "Field \"device_revision\" is 7: not a text."},
    {"settings_not_an_object", [](QJsonObject &r) { r["settings"] = QJsonArray{1, 2}; },
     "Field \"settings\" is [1,2]: not an object."},
    {"unknown_field", [](QJsonObject &r) { r["colour"] = "red"; }, "Unknown field \"colour\" (\"red\")."},
    {"unknown_setting", [](QJsonObject &r) { Set_Setting(r, "output_voltage", QJsonObject{{"index", 1}}); },
     "Unknown field \"settings.output_voltage\" ({\"index\":1})."},
    {"unknown_field_in_a_setting", [](QJsonObject &r) { Set_Field(r, "current_limit", "unit", "A"); },
     "Unknown field \"settings.current_limit.unit\" (\"A\")."},
};

class Refused_File : public ::testing::TestWithParam<Bad_File> {};

TEST_P(Refused_File, NamesTheFieldAndValueAndGivesNothing)
{
    QJsonObject root = Sample_Json();
    GetParam().spoil(root);
    Settings_File out;
    // No list has an entry -7, so if the parser stored any setting before it refused the file, the
    // comparison at the end would show it.
    out.settings.fill(-7);
    QString error;
    EXPECT_FALSE(Parse_Settings_File(QJsonDocument(root).toJson(), out, error));
    EXPECT_EQ(error.toStdString(), GetParam().error);
    Device_Settings untouched;
    untouched.fill(-7);
    EXPECT_EQ(out.settings, untouched);
}

INSTANTIATE_TEST_SUITE_P(Settings_File, Refused_File, ::testing::ValuesIn(Bad_Files),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Settings_File, TextThatIsNoJsonObjectIsRefused)
{
    // Only the start of each message is compared, which leaves room for detail after "not JSON".
    // Blanks and line breaks alone count as empty, and an object without fields gets its own
    // message rather than the one for a missing field.
    const std::pair<QByteArray, const char *> texts[] = {
        {"{\"format_version\": 1,", "The file is not JSON"},
        {"", "The file is empty."},
        {" \n\t\n", "The file is empty."},
        {"[1, 2]", "The file holds no JSON object."},
        {"{}", "The file holds no settings."},
        {"{ }\n", "The file holds no settings."},
    };
    for (const auto &[text, error_start] : texts) {
        Settings_File out;
        QString error;
        EXPECT_FALSE(Parse_Settings_File(text, out, error)) << text.constData();
        EXPECT_TRUE(error.startsWith(QLatin1String(error_start))) << error.toStdString();
    }
}

// ---- writing

TEST(Settings_File, WrittenFileReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    QString error;
    ASSERT_TRUE(Write_Settings_File(path, Sample(), error)) << error.toStdString();
    Settings_File back;
    ASSERT_TRUE(Read_Settings_File(path, back, error)) << error.toStdString();
    EXPECT_EQ(back.settings, Sample().settings);
    // The listing shows that no temporary file stays beside the finished one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"settings.json"}));
}

TEST(Settings_File, SettingsWithoutAnEntryAreNotWritten)
{
    QTemporaryDir dir;
    Settings_File file = Sample();
    // Position 1 is the Input Low Limit, and -1 selects nothing in its list. The message uses the
    // label, not the JSON name input_low_limit.
    file.settings[1] = -1;
    QString error;
    EXPECT_FALSE(Write_Settings_File(dir.filePath("settings.json"), file, error));
    EXPECT_EQ(error, "Input Low Limit (Volts) shows no entry of its list.");
    EXPECT_FALSE(QFile::exists(dir.filePath("settings.json")));
}

// A write that fails part way (here: a file size limit, as a full disk
// would) leaves the old file whole and no temporary file behind.
TEST(Settings_File, FailedWriteLeavesTheOldFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old settings\n");
    old.close();

    QString error;
    bool written;
    {
        // The limit holds for this block only, so the checks below run without it; written is
        // declared outside to carry the result over.
        Full_Disk full;
        written = Write_Settings_File(path, Sample(), error);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.startsWith("Cannot write " + path + ": ")) << error.toStdString();
    // Opening again goes by the path, so this reads whatever file now stands there, even if the
    // old one had been replaced.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old settings\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"settings.json"}));
}

TEST(Settings_File, FolderThatIsNotThereGivesAClearMessage)
{
    QTemporaryDir dir;
    // Nothing here creates the folder "gone", and the write must fail rather than make it. The
    // reason after the path is left open.
    const QString path = dir.filePath("gone/settings.json");
    QString error;
    EXPECT_FALSE(Write_Settings_File(path, Sample(), error));
    EXPECT_TRUE(error.startsWith("Cannot write " + path + ": ")) << error.toStdString();
}

} // namespace
