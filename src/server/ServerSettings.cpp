#include "ServerSettings.h"

#include "core/files/Cp1252.h"
#include "core/files/FileStore.h"
#include "core/access/IniFile.h"
#include "core/rows/Rows.h"
#include "server/FileReasons.h"

#include <QRegularExpression>

#include <algorithm>

namespace Server {

namespace {

const QStringList& knownKeys()
{
    static const QStringList keys{QStringLiteral("Host"),
                                  QStringLiteral("Port"),
                                  QStringLiteral("Database"),
                                  QStringLiteral("User"),
                                  QStringLiteral("TLS"),
                                  QStringLiteral("TLSRootCert"),
                                  QStringLiteral("TLSCert"),
                                  QStringLiteral("TLSKey"),
                                  QStringLiteral("ConnectTimeout"),
                                  QStringLiteral("StatementTimeout"),
                                  QStringLiteral("LockTimeout"),
                                  QStringLiteral("Service")};
    return keys;
}

const QStringList& tlsModes()
{
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

// A settings file is a few lines; anything far larger is no settings file.
constexpr qint64 MaxSettingsSize = 64 * 1024;

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Every key of the file with its section, as the INI store would match them.
struct Key {
    QString section;
    QString name;
};

QList<Key> keysOf(const QByteArray& bytes)
{
    QList<Key> keys;
    QString section;
    const QList<QByteArray> lines = QByteArray(bytes).replace('\r', '\n').split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            section = Cp1252::Decode(trimmed.mid(1, trimmed.size() - 2).trimmed());
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if (equals > 0)
            keys.append({section, Cp1252::Decode(trimmed.first(equals).trimmed())});
    }
    return keys;
}

// A ';' becomes a blank in the Qt driver's option string, and a control
// character has no place in a connection setting.
bool plainValue(const QString& value)
{
    return std::none_of(value.begin(), value.end(), [](QChar c) {
        return c == QLatin1Char(';') || c.category() == QChar::Other_Control;
    });
}

bool validHost(const QString& host)
{
    if (host.startsWith(QLatin1Char('/')))
        return plainValue(host);
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*\\.?$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*$"));
    return name.match(host).hasMatch() || ipv6.match(host).hasMatch();
}

std::optional<int> wholeNumber(const QString& text, int low, int high)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

QString badValue(const QString& key, const QString& value)
{
    return QStringLiteral("il valore \"%1\" di %2 non è valido").arg(value, key);
}

} // namespace

QString Settings::serverName() const
{
    if (!hosts.isEmpty())
        return hosts.join(QStringLiteral(", "));
    return QStringLiteral("(servizio %1)").arg(service);
}

bool Settings::isLocal() const
{
    return !hosts.isEmpty() && std::all_of(hosts.begin(), hosts.end(), IsLocalHost);
}

QString Settings::connectOptions() const
{
    QStringList options;
    const auto add = [&options](const char* key, const QString& value) {
        if (!value.isEmpty())
            options.append(QLatin1String(key) + QLatin1Char('=') + QuoteOption(value));
    };
    QStringList portList;
    for (const int port : ports)
        portList.append(QString::number(port));
    add("port", portList.join(QLatin1Char(',')));
    add("connect_timeout", QString::number(connectTimeoutSeconds));
    // With a standby among the hosts, only the primary takes saves.
    add("target_session_attrs", QStringLiteral("read-write"));
    add("application_name", QStringLiteral("Velmora"));
    // A desk on Wi-Fi or a VPN learns of a dead link in about a minute.
    add("keepalives", QStringLiteral("1"));
    add("keepalives_idle", QStringLiteral("30"));
    add("keepalives_interval", QStringLiteral("10"));
    add("keepalives_count", QStringLiteral("3"));
    add("sslmode", tlsMode);
    add("sslrootcert", tlsRootCert);
    add("sslcert", tlsCert);
    add("sslkey", tlsKey);
    add("service", service);
    return options.join(QLatin1Char(' '));
}

QString SettingsPath()
{
    return Rows::ProgramFolder() + SettingsFileName;
}

bool Configured()
{
    return FileStore::Exists(SettingsPath());
}

bool IsLocalHost(const QString& host)
{
    return host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')) ||
           host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

QString QuoteOption(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<Settings> ReadSettings(const QString& path, QString* error)
{
    FileStore::ReadFailure refused;
    const std::optional<QByteArray> bytes = FileStore::ReadAll(path, MaxSettingsSize, &refused);
    if (!bytes) {
        fail(error, QStringLiteral("non è stato possibile leggere %1: %2")
                        .arg(SettingsFileName, FileReasons::Of(refused)));
        return std::nullopt;
    }
    const QList<Key> keys = keysOf(*bytes);
    bool hasSection = false;
    QStringList seen;
    for (const Key& key : keys) {
        if (key.name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0) {
            fail(error,
                 QStringLiteral("%1 contiene la chiave %2: la password del database non si scrive nella "
                                "cartella del programma (usare il file .pgpass dell'utente, un "
                                "certificato del client o un file di servizio di PostgreSQL)")
                     .arg(SettingsFileName, key.name));
            return std::nullopt;
        }
        if (key.section.compare(SettingsSection, Qt::CaseInsensitive) != 0)
            continue;
        hasSection = true;
        const auto known = std::find_if(knownKeys().begin(), knownKeys().end(), [&key](const QString& name) {
            return name.compare(key.name, Qt::CaseInsensitive) == 0;
        });
        if (known == knownKeys().end()) {
            fail(error,
                 QStringLiteral("%1 contiene la chiave sconosciuta %2").arg(SettingsFileName, key.name));
            return std::nullopt;
        }
        if (seen.contains(*known)) {
            fail(error, QStringLiteral("in %1 la chiave %2 compare più volte").arg(SettingsFileName, *known));
            return std::nullopt;
        }
        seen.append(*known);
    }
    if (!hasSection) {
        fail(error, QStringLiteral("%1 non ha la sezione [%2]").arg(SettingsFileName, SettingsSection));
        return std::nullopt;
    }

    const IniFile ini(path);
    std::optional<QString> failure;
    const auto value = [&](const char* key) {
        const QString name = QLatin1String(key);
        const QString text = ini.read(SettingsSection, name).value_or(QString());
        if (!failure && !plainValue(text))
            failure = badValue(name, text);
        return text;
    };

    Settings settings;
    const QString hostText = value("Host");
    if (!hostText.isEmpty()) {
        for (const QString& part : hostText.split(QLatin1Char(','))) {
            const QString host = part.trimmed();
            if (host.isEmpty() || !validHost(host)) {
                fail(error, badValue(QStringLiteral("Host"), hostText));
                return std::nullopt;
            }
            settings.hosts.append(host);
        }
    }
    const QString portText = value("Port");
    if (!portText.isEmpty()) {
        for (const QString& part : portText.split(QLatin1Char(','))) {
            const std::optional<int> port = wholeNumber(part.trimmed(), 1, 65535);
            if (!port) {
                fail(error, badValue(QStringLiteral("Port"), portText));
                return std::nullopt;
            }
            settings.ports.append(*port);
        }
        if (settings.ports.size() > 1 && settings.ports.size() != settings.hosts.size()) {
            fail(error, QStringLiteral("Port deve indicare una porta sola o una per ogni server di Host"));
            return std::nullopt;
        }
    }
    settings.database = value("Database");
    settings.user = value("User");
    const QString tls = value("TLS").toLower();
    if (!tls.isEmpty() && !tlsModes().contains(tls)) {
        fail(error, badValue(QStringLiteral("TLS"), tls));
        return std::nullopt;
    }
    settings.tlsRootCert = value("TLSRootCert");
    settings.tlsCert = value("TLSCert");
    settings.tlsKey = value("TLSKey");
    const struct {
        const char* key;
        int* target;
        int low;
    } numbers[] = {{"ConnectTimeout", &settings.connectTimeoutSeconds, 1},
                   {"StatementTimeout", &settings.statementTimeoutSeconds, 0},
                   {"LockTimeout", &settings.lockTimeoutSeconds, 0}};
    for (const auto& number : numbers) {
        const QString text = value(number.key);
        if (text.isEmpty())
            continue;
        const std::optional<int> parsed = wholeNumber(text, number.low, 86400);
        if (!parsed) {
            fail(error, badValue(QLatin1String(number.key), text));
            return std::nullopt;
        }
        *number.target = *parsed;
    }
    settings.service = value("Service");
    static const QRegularExpression serviceName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (!settings.service.isEmpty() && !serviceName.match(settings.service).hasMatch()) {
        fail(error, badValue(QStringLiteral("Service"), settings.service));
        return std::nullopt;
    }
    if (failure) {
        fail(error, *failure);
        return std::nullopt;
    }
    if (settings.hosts.isEmpty() && settings.service.isEmpty()) {
        fail(error, QStringLiteral("%1 non indica il server: manca Host (o Service)").arg(SettingsFileName));
        return std::nullopt;
    }
    // A server reached over a network proves who it is, unless the
    // installation says otherwise.
    settings.tlsMode = tls;
    if (settings.tlsMode.isEmpty() && !settings.hosts.isEmpty() && !settings.isLocal())
        settings.tlsMode = QStringLiteral("verify-full");
    return settings;
}

} // namespace Server
