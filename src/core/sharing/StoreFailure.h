#pragma once

#include <QString>

/// Why a store that keeps its lists on a database server could not do what
/// a window asked: the facts only. The kit words them (kit/ServerNotices),
/// and the window tells them.
struct StoreFailure {
    enum class Kind {
        Unreachable,   // no connection to the server: cause
        Refused,       // the server did not carry out a statement: cause
        Settings,      // the installation's settings file cannot be used: cause
        MissingEvent,  // the event is not on the server: name
        Unreadable,    // the list's rows fail the checks a file's rows pass: name (empty for the seat list),
                       // cause
        NoRights,      // the role may not use Velmora's tables: user
        NewerTables,   // the tables are at version found, newer than latest
        MissingTables, // the tables lack the steps after found up to latest, which user may not apply
        Unprepared,    // the tables could not be created or upgraded: cause
    };
    Kind kind = Kind::Refused;
    /// The server as the settings name it (the hosts, or the service).
    QString server;
    /// The reason given by the server, libpq or the settings, on one line.
    QString cause;
    /// The event (Unreachable, MissingEvent).
    QString name;
    /// The database role (NoRights, MissingTables).
    QString user;
    /// Table versions (NewerTables, MissingTables) and the missing steps.
    int found = 0;
    int latest = 0;
    QString steps;
};
