/*
 * Reads the INI file that puts an installation's lists on a PostgreSQL server, checks it, and
 * turns the outcome into libpq connection options. ReadSettings first checks the keys of the raw
 * bytes, then runs a chain of readers that fill one Settings through a shared Values object,
 * stopping at the first fault. The checks report through fail(), whose false result ends the
 * chain. The order of the chain matters: ports are counted against the hosts already read, and
 * Values can judge stray characters only in values it has already fetched. connectOptions() and
 * hostOptions() later build their strings from the checked fields through options().
 */
#include "ServerSettings.h"

#include "core/access/IniFile.h"
#include "core/files/Cp1252.h"
#include "core/files/FileStore.h"
#include "core/rows/Rows.h"

#include <QRegularExpression>

#include <algorithm>

namespace Server {

namespace {

// The spelling here is the one a RepeatedKey fault shows. A key that a reader below asks for must
// also stand in this list, or checkKeys refuses every file that holds it.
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
                                  QStringLiteral("NetworkTimeout"),
                                  QStringLiteral("Service")};
    return keys;
}

// All in lower case, as libpq spells them; readTls lowers the file's text before it looks here.
const QStringList& tlsModes()
{
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

// A settings file is a few lines; anything far larger is no settings file.
constexpr qint64 MaxSettingsSize = 64 * 1024;

using Fault = StoreFailure::SettingsFault;

// Returns false in every case, so a check can end with "return fail(...)". The failure may be
// null, and then only the result tells.
bool fail(StoreFailure* failure, Fault fault, const QString& key = QString(), const QString& value = QString())
{
    // The whole failure is reset first, so nothing of an earlier attempt stays in it; whatever a
    // caller adds must be set after this call.
    if (failure) {
        *failure = {};
        failure->kind = StoreFailure::Kind::Settings;
        failure->fileName = SettingsFileName;
        failure->settings = fault;
        failure->key = key;
        failure->value = value;
    }
    return false;
}

// Every key of the file with its section, as the INI store would match them.
struct Key {
    // Empty for a key that stands before the first section header.
    QString section;
    QString name;
};

// Walks the lines while remembering the last header seen. For example "[ Server ]" followed by
// "Host = db1" gives the section "Server" and the name "Host"; the value is left for Values to
// read.
QList<Key> keysOf(const QByteArray& bytes)
{
    QList<Key> keys;
    QString section;
    // Turning each CR into LF takes CRLF and lone CR line ends alike; the empty line that CRLF
    // leaves behind is skipped below.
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
        // A line without '=' or with nothing before it gives no key.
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

// Takes a socket folder, a host name or IPv4 address, or text shaped like an IPv6 address. Only
// the form is checked; nothing is resolved.
bool validHost(const QString& host)
{
    if (host.startsWith(QLatin1Char('/')))
        return plainValue(host);
    // Each label starts and ends with a letter or digit and may hold hyphens between:
    // "db-1.example.it" passes, "db-.example.it" does not. One closing dot is allowed, and dotted
    // IPv4 addresses match as well.
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*\\.?$"));
    // At least one colon is required, so "::1" passes here. The groups are not counted.
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*$"));
    return name.match(host).hasMatch() || ipv6.match(host).hasMatch();
}

std::optional<int> wholeNumber(const QString& text, int low, int high)
{
    // Nine digits at most keep toInt() within range, since 999999999 is below the limit of a
    // 32-bit int. Signs, blanks and empty text are turned away too.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

// Hosts come before the service when both are given.
QString Settings::serverName() const
{
    if (!hosts.isEmpty())
        return hosts.join(QStringLiteral(", "));
    return QStringLiteral("(servizio %1)").arg(service);
}

bool Settings::isLocal() const
{
    // The test for empty is needed because all_of is true on an empty list: a server named only by
    // a service would otherwise count as local.
    return !hosts.isEmpty() && std::all_of(hosts.begin(), hosts.end(), IsLocalHost);
}

// Ports 5432 and 5433 become "5432,5433", which libpq pairs with the hosts in order. With no ports
// the text is empty and options() leaves the key out.
QString Settings::connectOptions() const
{
    QStringList portList;
    for (const int port : ports)
        portList.append(QString::number(port));
    // With a standby among the hosts, only the primary takes saves.
    return options(portList.join(QLatin1Char(',')), QStringLiteral("read-write"));
}

QString Settings::hostOptions(int index) const
{
    // A single port serves every host, otherwise the one at the same index: with ports 5432 and
    // 5433, index 1 gives 5433. No ports, or an index past the end, leaves the port out.
    const QString port = ports.isEmpty()        ? QString()
                         : ports.size() == 1    ? QString::number(ports.first())
                         : index < ports.size() ? QString::number(ports[index])
                                                : QString();
    return options(port, QStringLiteral("any"));
}

QString Settings::options(const QString& port, const QString& sessionAttrs) const
{
    QStringList options;
    // An empty value adds no key at all, so libpq falls back to the service file, its environment
    // variables or its own default.
    const auto add = [&options](const char* key, const QString& value) {
        if (!value.isEmpty())
            options.append(QLatin1String(key) + QLatin1Char('=') + QuoteOption(value));
    };
    add("port", port);
    add("connect_timeout", QString::number(connectTimeoutSeconds));
    add("target_session_attrs", sessionAttrs);
    add("application_name", QStringLiteral("Velmora"));
    // A link that goes silent (Wi-Fi, a VPN, a cable pulled) ends the
    // connection once NetworkTimeout passes: data sent and never
    // acknowledged, or an idle connection whose probes go unanswered.
    const int network = networkTimeoutSeconds;
    // libpq wants milliseconds here, while the keepalive settings below are in seconds: 10 becomes
    // 10000.
    add("tcp_user_timeout", QString::number(qint64(network) * 1000));
    add("keepalives", QStringLiteral("1"));
    // With a NetworkTimeout of 10 the first probe goes out after 5 idle seconds and the next ones
    // 2 seconds apart. At 1 the divisions give 0, which libpq takes as the system's default, hence
    // the floor of 1.
    add("keepalives_idle", QString::number(std::max(1, network / 2)));
    add("keepalives_interval", QString::number(std::max(1, network / 4)));
    add("keepalives_count", QStringLiteral("3"));
    add("sslmode", tlsMode);
    add("sslrootcert", tlsRootCert);
    add("sslcert", tlsCert);
    add("sslkey", tlsKey);
    // In libpq an option given in the string wins over the same one in the service file, so the
    // timeouts above hold for a service too.
    add("service", service);
    return options.join(QLatin1Char(' '));
}

QString SettingsPath()
{
    // Joined without a separator, so the folder's text has to end with one.
    return Rows::ProgramFolder() + SettingsFileName;
}

// Looks only at whether the file exists: one with mistakes still counts as configured, and
// ReadSettings then tells what is wrong with it.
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
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before a quote would be doubled too and the quote would end the value. The text it's becomes
    // 'it\'s'.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

// The file's bytes, or nothing with the file layer's finding.
std::optional<QByteArray> readFile(const QString& path, StoreFailure* failure)
{
    FileStore::ReadFailure refused;
    std::optional<QByteArray> bytes = FileStore::ReadAll(path, MaxSettingsSize, &refused);
    if (!bytes && failure) {
        // Called before the finding is stored, because fail() clears the whole failure.
        fail(failure, Fault::Unreadable);
        failure->file = refused;
    }
    return bytes;
}

bool isPassword(const Key& key)
{
    return key.name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

bool inServer(const Key& key)
{
    return key.section.compare(SettingsSection, Qt::CaseInsensitive) == 0;
}

// The key as a message names it: a key of another section with its section.
QString keyName(const Key& key)
{
    return inServer(key) || key.section.isEmpty() ? key.name
                                                  : QStringLiteral("[%1] %2").arg(key.section, key.name);
}

// No password anywhere, a [Server] section, and every key known and given
// once: a key the program does not read is a mistake (or a password under
// another name), wherever it stands.
bool checkKeys(const QList<Key>& keys, StoreFailure* failure)
{
    // A pass of its own over all sections, so a password is told ahead of any other fault. The
    // failure carries the key's name and not its value.
    for (const Key& key : keys) {
        if (isPassword(key))
            return fail(failure, Fault::Password, key.name);
    }
    // A [Server] section with no key in it names no server either.
    if (std::none_of(keys.begin(), keys.end(), inServer))
        return fail(failure, Fault::NoSection, SettingsSection);
    QStringList seen;
    for (const Key& key : keys) {
        const auto known = std::find_if(knownKeys().begin(), knownKeys().end(), [&key](const QString& name) {
            return name.compare(key.name, Qt::CaseInsensitive) == 0;
        });
        if (!inServer(key) || known == knownKeys().end())
            return fail(failure, Fault::UnknownKey, keyName(key));
        // Compared by the listed spelling, so "host" and "HOST" count as the same key given twice.
        if (seen.contains(*known))
            return fail(failure, Fault::RepeatedKey, *known);
        seen.append(*known);
    }
    return true;
}

// The values of [Server], each read once. The first that holds a ';' or a
// control character is told after the checks of each key's own form.
class Values {
public:
    explicit Values(const QString& path) : m_ini(path) {}

    // A missing key and an empty value both give empty text, which the readers take as not set.
    // Only the first bad value is kept for plain().
    QString operator()(const char* key)
    {
        const QString name = QLatin1String(key);
        const QString text = m_ini.read(SettingsSection, name).value_or(QString());
        if (!m_bad && !plainValue(text))
            m_bad = std::pair(name, text);
        return text;
    }
    // Judges only what has been read so far, so it must come after the last reader.
    bool plain(StoreFailure* failure) const
    {
        return !m_bad || fail(failure, Fault::BadValue, m_bad->first, m_bad->second);
    }

private:
    const IniFile m_ini;
    std::optional<std::pair<QString, QString>> m_bad;
};

bool readHosts(Values& value, Settings& settings, StoreFailure* failure)
{
    const QString hostText = value("Host");
    if (hostText.isEmpty())
        return true;
    for (const QString& part : hostText.split(QLatin1Char(','))) {
        const QString host = part.trimmed();
        // One bad part refuses the whole value, and so does an empty one, as in "db1,,db2" or
        // after a closing comma.
        if (host.isEmpty() || !validHost(host))
            return fail(failure, Fault::BadValue, QStringLiteral("Host"), hostText);
        settings.hosts.append(host);
    }
    return true;
}

bool readPorts(Values& value, Settings& settings, StoreFailure* failure)
{
    const QString portText = value("Port");
    if (portText.isEmpty())
        return true;
    for (const QString& part : portText.split(QLatin1Char(','))) {
        const std::optional<int> port = wholeNumber(part.trimmed(), 1, 65535);
        if (!port)
            return fail(failure, Fault::BadValue, QStringLiteral("Port"), portText);
        settings.ports.append(*port);
    }
    // Needs readHosts to have run. One port fits any number of hosts; two ports with three hosts,
    // or with a service alone, are refused.
    if (settings.ports.size() > 1 && settings.ports.size() != settings.hosts.size())
        return fail(failure, Fault::PortsPerHost);
    return true;
}

// These have no form of their own to check; plain() covers them later.
bool readNames(Values& value, Settings& settings)
{
    settings.database = value("Database");
    settings.user = value("User");
    return true;
}

bool readTls(Values& value, Settings& settings, StoreFailure* failure)
{
    // "Verify-Full" is accepted and kept as "verify-full", the form that goes to libpq.
    settings.tlsMode = value("TLS").toLower();
    if (!settings.tlsMode.isEmpty() && !tlsModes().contains(settings.tlsMode))
        return fail(failure, Fault::BadValue, QStringLiteral("TLS"), settings.tlsMode);
    settings.tlsRootCert = value("TLSRootCert");
    settings.tlsCert = value("TLSCert");
    settings.tlsKey = value("TLSKey");
    return true;
}

bool readTimeouts(Values& value, Settings& settings, StoreFailure* failure)
{
    // A low of 0 lets a limit be switched off; the connect and network timeouts must be at least 1
    // second.
    const struct {
        const char* key;
        int* target;
        int low;
    } numbers[] = {{"ConnectTimeout", &settings.connectTimeoutSeconds, 1},
                   {"StatementTimeout", &settings.statementTimeoutSeconds, 0},
                   {"LockTimeout", &settings.lockTimeoutSeconds, 0},
                   {"NetworkTimeout", &settings.networkTimeoutSeconds, 1}};
    for (const auto& number : numbers) {
        const QString text = value(number.key);
        // Leaves the default that Settings gives the field.
        if (text.isEmpty())
            continue;
        // The ceiling of 86400 seconds is one day; as milliseconds, 86400000, it still fits an
        // int.
        const std::optional<int> parsed = wholeNumber(text, number.low, 86400);
        if (!parsed)
            return fail(failure, Fault::BadValue, QLatin1String(number.key), text);
        *number.target = *parsed;
    }
    return true;
}

bool readService(Values& value, Settings& settings, StoreFailure* failure)
{
    settings.service = value("Service");
    static const QRegularExpression serviceName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (!settings.service.isEmpty() && !serviceName.match(settings.service).hasMatch())
        return fail(failure, Fault::BadValue, QStringLiteral("Service"), settings.service);
    return true;
}

// Either a host or a service is enough; serverName() relies on one of them being there.
bool namesServer(const Settings& settings, StoreFailure* failure)
{
    if (settings.hosts.isEmpty() && settings.service.isEmpty())
        return fail(failure, Fault::NoServer);
    return true;
}

} // namespace

std::optional<Settings> ReadSettings(const QString& path, StoreFailure* failure)
{
    const std::optional<QByteArray> bytes = readFile(path, failure);
    if (!bytes || !checkKeys(keysOf(*bytes), failure))
        return std::nullopt;
    Values values(path);
    Settings settings;
    if (!readHosts(values, settings, failure) || !readPorts(values, settings, failure) ||
        !readNames(values, settings) || !readTls(values, settings, failure) ||
        !readTimeouts(values, settings, failure) || !readService(values, settings, failure) ||
        !values.plain(failure) || !namesServer(settings, failure))
        return std::nullopt;
    // A server reached over a network proves who it is, unless the
    // installation says otherwise.
    if (settings.tlsMode.isEmpty() && !settings.hosts.isEmpty() && !settings.isLocal())
        settings.tlsMode = QStringLiteral("verify-full");
    // With the host db1.example.it and no TLS key the mode is now verify-full; with localhost, or
    // a service alone, it stays empty and options() sends no sslmode.
    return settings;
}

} // namespace Server
