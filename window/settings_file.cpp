/*
 * Turns a device's settings into JSON and back, and carries that JSON to and from disk.
 * Settings_Table drives both directions: its keys name the fields, and its lists supply the text
 * written beside an index and later compared with it. Saving checks the indexes, builds the whole
 * text in memory and then replaces the target in one commit. Loading opens the file, bounds its
 * size and hands the bytes to Parse_Settings_File, which works inwards from document to root
 * fields to single settings and stops at the first fault.
 */
#include "settings_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

#include "local_time.h"
#include "plain_file.h"

namespace {

// Writer and parser share these names. Changing one makes files already saved unreadable: the new
// name is missing and the old one is unknown.
const char FIELD_VERSION[] = "format_version";
const char FIELD_SAVED[] = "saved";
const char FIELD_REVISION[] = "device_revision";
const char FIELD_SETTINGS[] = "settings";
// These two sit inside each setting's own object, not at the root.
const char FIELD_INDEX[] = "index";
const char FIELD_TEXT[] = "text";

// A value as a reader of the file would write it.
QString Shown(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // 17 digits tell any two doubles apart, so a value just off a whole number is not shown as
    // that number; 3 still shows as 3, and 0.1 as 0.10000000000000001.
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::String: return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

// The value of a field that must be there; false, with error, when it is not.
bool Present(const QJsonObject &object, const QString &prefix, const char *key, QJsonValue &value,
             QString &error)
{
    // value() gives Undefined only for an absent key. An explicit null counts as present and is
    // left to the caller's type check, which can then show it.
    value = object.value(QLatin1String(key));
    if (!value.isUndefined())
        return true;
    error = QStringLiteral("Field \"%1%2\" is missing.").arg(prefix, QLatin1String(key));
    return false;
}

// Builds messages such as: Field "saved" is 5: not a date and time.
QString Bad(const QString &field, const QJsonValue &value, const QString &why)
{
    // One arg() call fills all three places in a single pass, so a "%3" inside a value from the
    // file is printed as it stands.
    return QStringLiteral("Field \"%1\" is %2: %3.").arg(field, Shown(value), why);
}

// The first field of object not among known, as an error; empty when none.
QString Unknown_Field(const QJsonObject &object, const QString &prefix, const QStringList &known)
{
    // QJsonObject keeps its keys sorted, so the first unknown field is the first by name, not by
    // place in the file.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!known.contains(it.key()))
            return QStringLiteral("Unknown field \"%1%2\" (%3).").arg(prefix, it.key(), Shown(it.value()));
    return QString();
}

// Takes 3 and 3.0 alike, since JSON has one number type, and refuses 3.5 and "3". On false, out is
// untouched.
bool Whole_Number(const QJsonValue &value, int &out)
{
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    // The bounds lie inside the range of int; casting a double beyond that range is undefined
    // behaviour.
    if (v != std::floor(v) || v < -1e9 || v > 1e9)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Checks one setting and stores its index. The index is stored before its range is checked, so on
// false it may hold a refused value; the caller must pass a scratch copy.
bool Parse_Setting(int setting, const QJsonObject &settings, int &index, QString &error)
{
    const Setting_Info &info = Settings_Table[setting];
    const QString prefix = QLatin1String(FIELD_SETTINGS) + QLatin1Char('.');
    const QString field = prefix + QLatin1String(info.key);
    QJsonValue value;
    if (!Present(settings, prefix, info.key, value, error))
        return false;
    if (!value.isObject()) {
        error = Bad(field, value, QStringLiteral("not an object with an index and a text"));
        return false;
    }
    const QJsonObject entry = value.toObject();
    error = Unknown_Field(entry, field + QLatin1Char('.'), {QLatin1String(FIELD_INDEX), QLatin1String(FIELD_TEXT)});
    if (!error.isEmpty())
        return false;

    QJsonValue index_value, text_value;
    if (!Present(entry, field + QLatin1Char('.'), FIELD_INDEX, index_value, error))
        return false;
    const QString index_field = field + QLatin1Char('.') + QLatin1String(FIELD_INDEX);
    if (!Whole_Number(index_value, index)) {
        error = Bad(index_field, index_value, QStringLiteral("not a whole number"));
        return false;
    }
    // Must come before the text check, which uses index to subscript the list.
    if (!Index_In_List(setting, index)) {
        error = Bad(index_field, index_value,
                    QStringLiteral("outside the list (0 to %1)").arg(info.entries.size() - 1));
        return false;
    }
    if (!Present(entry, field + QLatin1Char('.'), FIELD_TEXT, text_value, error))
        return false;
    // The type is tested too because toString() gives an empty string for a non-string, which
    // would match an empty entry. Comparing the text catches a file whose index now points at a
    // different entry of the list.
    if (!text_value.isString() || text_value.toString() != info.entries[index]) {
        error = Bad(field + QLatin1Char('.') + QLatin1String(FIELD_TEXT), text_value,
                    QStringLiteral("entry %1 of the list is \"%2\"").arg(index).arg(info.entries[index]));
        return false;
    }
    return true;
}

} // namespace

QByteArray Settings_File_Json(const Settings_File &file)
{
    QJsonObject settings;
    for (int s = 0; s < SETTING_COUNT; ++s) {
        // The index is not checked here: value() yields an empty text for one outside the list,
        // and the result would be a file the parser refuses. Write_Settings_File checks before
        // calling.
        const int index = file.settings[s];
        settings.insert(QLatin1String(Settings_Table[s].key),
                        QJsonObject{{QLatin1String(FIELD_INDEX), index},
                                    {QLatin1String(FIELD_TEXT), Settings_Table[s].entries.value(index)}});
    }
    // Local time with its offset, so the file says when and where it was made.
    const QJsonObject root{
        {QLatin1String(FIELD_VERSION), SETTINGS_FORMAT_VERSION},
        {QLatin1String(FIELD_SAVED), Iso_Local_Time(file.saved)},
        {QLatin1String(FIELD_REVISION), file.device_revision},
        {QLatin1String(FIELD_SETTINGS), settings},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool Write_Settings_File(const QString &path, const Settings_File &file, QString &error)
{
    // Done before the disk is touched, so a bad index leaves the target alone.
    for (int s = 0; s < SETTING_COUNT; ++s) {
        if (!Index_In_List(s, file.settings[s])) {
            error = QStringLiteral("%1 shows no entry of its list.").arg(QLatin1String(Settings_Table[s].title));
            return false;
        }
    }
    // QSaveFile writes beside the target and renames on commit; without
    // the direct-write fallback a folder that refuses the temporary file
    // fails the save instead of truncating the old file. Unbuffered, because
    // a buffered QSaveFile takes a short write (a full disk) for success at
    // commit and renames the truncated file over the old one.
    // The rename would put a file in place of a FIFO or a device.
    const QString kind = Not_Plain_File(path);
    if (!kind.isEmpty()) {
        error = QStringLiteral("Cannot write %1: it is %2, not a regular file.").arg(path, kind);
        return false;
    }
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = QStringLiteral("Cannot write %1: %2.").arg(path, out.errorString());
        return false;
    }
    const QByteArray json = Settings_File_Json(file);
    const qint64 written = out.write(json);
    // write() returns -1 on an error, which the message shows as 0 bytes.
    if (written != json.size()) {
        error = QStringLiteral("Cannot write %1: only %2 of %3 bytes went in; is the disk full?")
                    .arg(path)
                    .arg(std::max<qint64>(written, 0))
                    .arg(json.size());
        // Drops the temporary file; the target has not been touched yet.
        out.cancelWriting();
        return false;
    }
    // Only here does the new file take the target's place. A failed rename is reported like a
    // failed write.
    if (!out.commit()) {
        error = QStringLiteral("Cannot write %1: %2.").arg(path, out.errorString());
        return false;
    }
    return true;
}

bool Parse_Settings_File(const QByteArray &json, Settings_File &out, QString &error)
{
    if (json.trimmed().isEmpty()) {
        error = QStringLiteral("The file is empty.");
        return false;
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        error = QStringLiteral("The file is not JSON: %1 at byte %2.")
                    .arg(parse_error.errorString())
                    .arg(parse_error.offset);
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("The file holds no JSON object.");
        return false;
    }
    const QJsonObject root = document.object();
    // Without this, {} would be reported as a missing version field.
    if (root.isEmpty()) {
        error = QStringLiteral("The file holds no settings.");
        return false;
    }

    // The version first: another version may differ in every other field.
    QJsonValue version, saved, revision, settings_value;
    int version_number = 0;
    if (!Present(root, QString(), FIELD_VERSION, version, error))
        return false;
    // Kept apart from the next check so that "1" in quotes is told it must be a number, while 2 or
    // 1.5 is told which version is read.
    if (!version.isDouble()) {
        error = Bad(QLatin1String(FIELD_VERSION), version, QStringLiteral("must be a number"));
        return false;
    }
    if (!Whole_Number(version, version_number) || version_number != SETTINGS_FORMAT_VERSION) {
        error = Bad(QLatin1String(FIELD_VERSION), version,
                    QStringLiteral("this program reads version %1").arg(SETTINGS_FORMAT_VERSION));
        return false;
    }
    error = Unknown_Field(root, QString(),
                          {QLatin1String(FIELD_VERSION), QLatin1String(FIELD_SAVED),
                           QLatin1String(FIELD_REVISION), QLatin1String(FIELD_SETTINGS)});
    if (!error.isEmpty())
        return false;

    Settings_File file;
    if (!Present(root, QString(), FIELD_SAVED, saved, error))
        return false;
    file.saved = QDateTime::fromString(saved.toString(), Qt::ISODateWithMs);
    // A value that is not a string reaches fromString() as an empty text and gives an invalid
    // time, so parsing before the type test does no harm.
    if (!saved.isString() || !file.saved.isValid()) {
        error = Bad(QLatin1String(FIELD_SAVED), saved, QStringLiteral("not a date and time"));
        return false;
    }
    if (!Present(root, QString(), FIELD_REVISION, revision, error))
        return false;
    // Only the type is checked; an empty revision is accepted.
    if (!revision.isString()) {
        error = Bad(QLatin1String(FIELD_REVISION), revision, QStringLiteral("not a text"));
        return false;
    }
    file.device_revision = revision.toString();
    if (!Present(root, QString(), FIELD_SETTINGS, settings_value, error))
        return false;
    if (!settings_value.isObject()) {
        error = Bad(QLatin1String(FIELD_SETTINGS), settings_value, QStringLiteral("not an object"));
        return false;
    }
    const QJsonObject settings = settings_value.toObject();
    // Refusing keys outside the table here, and missing ones in Parse_Setting, means the file must
    // hold exactly the table's settings.
    QStringList keys;
    for (const Setting_Info &info : Settings_Table)
        keys << QLatin1String(info.key);
    error = Unknown_Field(settings, QLatin1String(FIELD_SETTINGS) + QLatin1Char('.'), keys);
    if (!error.isEmpty())
        return false;
    for (int s = 0; s < SETTING_COUNT; ++s)
        if (!Parse_Setting(s, settings, file.settings[s], error))
            return false;

    // The only write to out, reached once every check has passed.
    out = file;
    error.clear();
    return true;
}

bool Read_Settings_File(const QString &path, Settings_File &out, QString &error)
{
    QString why;
    // From here the descriptor is ours to close until the QFile takes it over.
    const int fd = Open_Plain_File(path, O_RDONLY, why);
    QFile in;
    if (fd < 0 || !in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // A failed open() has not taken the descriptor, so AutoCloseHandle will not close it.
        if (fd >= 0)
            ::close(fd);
        error = QStringLiteral("Cannot read %1: %2.").arg(path, fd < 0 ? why : in.errorString());
        return false;
    }
    // Exactly 65536 bytes still pass; 65537 do not.
    if (in.size() > SETTINGS_FILE_MAX_BYTES) {
        error = QStringLiteral("%1 is %2 bytes long, too long for a settings file.").arg(path).arg(in.size());
        return false;
    }
    // The read is bounded as well, so a file that grows after the size check cannot fill memory.
    return Parse_Settings_File(in.read(SETTINGS_FILE_MAX_BYTES + 1), out, error);
}
