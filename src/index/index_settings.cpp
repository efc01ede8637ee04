// Reads the patient index's settings from the settings file.
#include "index/index_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <stdexcept>

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

}  // namespace

std::string IniPathInFolder(const std::string& startFolder) {
    return S(QDir(Q(startFolder)).filePath("KESTO2.INI"));
}

IndexSettings ReadIndexSettings(const std::string& iniPath) {
    IndexSettings settings;
    const QFileInfo ini(Q(iniPath));
    settings.SqliteFile = S(QDir::cleanPath(ini.absoluteDir().filePath("KESTO2.sqlite")));
    const QSettings file(Q(iniPath), QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        throw std::runtime_error("The settings file \"" + iniPath + "\" cannot be read.");

    const QString driver = file.value("Database/Driver").toString().trimmed().toUpper();
    if (driver.isEmpty() || driver == "SQLITE" || driver == "QSQLITE") return settings;
    if (driver != "PSQL" && driver != "QPSQL" && driver != "POSTGRESQL")
        throw std::runtime_error("The settings file \"" + iniPath +
                                 "\" names an unknown database in [Database] Driver: \"" + S(driver) +
                                 "\" (use SQLITE or PSQL).");
    settings.Driver = IndexSettings::Kind::Postgres;
    settings.Host = S(file.value("Database/Host").toString().trimmed());
    settings.Name = S(file.value("Database/Name").toString().trimmed());
    settings.User = S(file.value("Database/User").toString().trimmed());
    const QString port = file.value("Database/Port").toString().trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        const int value = port.toInt(&ok);
        if (!ok || value < 1 || value > 65535)
            throw std::runtime_error("The settings file \"" + iniPath +
                                     "\" holds an unusable [Database] Port: \"" + S(port) + "\".");
        settings.Port = value;
    }
    return settings;
}
