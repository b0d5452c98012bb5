#pragma once

#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"

#include <QList>
#include <QString>

/// Why a store could not do what a window asked: the facts only, each store
/// giving its own cause (the file layer's finding, the server's words). The
/// kit words them (kit/StoreNotices), and the window tells them.
struct StoreFailure {
    enum class Kind {
        // A list file of the program folder.
        FileRefused,    // the list's file could not be read: file, name (empty for the seat list)
        LockObstructed, // something else stands where a save's lock goes: obstacle, lockFile
        // A database server.
        Unreachable,   // no connection to the server: cause
        Refused,       // the server did not carry out a statement: cause
        Settings,      // the installation's settings file cannot be used: cause
        MissingEvent,  // the event is not on the server: name
        Unreadable,    // the list's rows fail the checks a file's rows pass: name (empty for the seat list),
                       // file (which check)
        NoRights,      // the role may not use Velmora's tables: user
        NewerTables,   // the tables are at version found, newer than latest
        MissingTables, // the tables lack the steps after found up to latest, which user may not apply
        Unprepared,    // the tables could not be created or upgraded: cause
        LeftBehind,  // the only server that takes saves (host) is on timeline, lower than seenTimeline, which
                     // another server of its cluster was seen on: a primary replaced by its standby
        TimedOut,    // a statement had no answer within seconds and was cancelled
        NoAnswer,    // no answer within seconds, not even to a cancel: the connection was given up
        Unconfirmed, // committed on the server, but its synchronous standby did not confirm it within seconds
        BrokenRow,   // a row of the list on the server holds a line end or a NUL: name (empty for the seat
                     // list), row (from 1)
        Locked,      // what held (a table of the server) stayed locked by something else past the step's
                     // budget for all its lock waits, seconds
        Unsettled,   // the answer to a save's commit was lost, and whether it was made could not be found
                     // out: cause
        GivenUp,     // the person stopped waiting: the operation was given up, nothing of it made
        NoServerLibrary, // the server's library (fileName) is missing from the program folder (no cause) or
                         // cannot be loaded: cause
    };
    /// What a lock that ran out was waited for (Locked): the rows of the
    /// lists, the unsaved changes kept for the desks, the marks of who has a
    /// list open, the record of saves, the lists themselves.
    enum class Held { Nothing, Rows, Copies, Presence, Saves, Lists };
    Kind kind = Kind::Refused;
    /// The server as the settings name it (the hosts, or the service).
    QString server;
    /// The reason given by the server, libpq or the settings, on one line.
    QString cause;
    /// The event (FileRefused, Unreachable, MissingEvent, Unreadable).
    QString name;
    /// The database role (NoRights, MissingTables).
    QString user;
    /// Table versions (NewerTables, MissingTables) and the missing steps.
    int found = 0;
    int latest = 0;
    QList<int> missingSteps;
    /// The host left behind, its timeline and the higher one seen (LeftBehind).
    QString host;
    qint64 timeline = 0;
    qint64 seenTimeline = 0;
    /// The deadline that passed (TimedOut, NoAnswer, Unconfirmed), or the
    /// budget of the lock waits (Locked).
    int seconds = 0;
    Held held = Held::Nothing;
    /// The row, counted from 1 (BrokenRow).
    int row = 0;
    /// Why the file layer refused the list's file, and its name as it stands
    /// (FileRefused); which check the rows failed (Unreadable).
    FileStore::ReadFailure file;
    QString fileName;
    /// What is wrong with the settings file (Settings; fileName names it): the
    /// key and the value concerned, file when it could not be read.
    enum class SettingsFault {
        Unreadable,   // file
        Password,     // key: a password has no place in the program folder
        NoSection,    // no [Server] section (key: its name)
        UnknownKey,   // key, "[section] key" for a key of another section
        RepeatedKey,  // key
        BadValue,     // key, value
        PortsPerHost, // Port names neither one port nor one for each host
        NoServer,     // neither Host nor Service
    };
    SettingsFault settings = SettingsFault::Unreadable;
    QString key;
    QString value;
    /// What stands in the lock's place, and the lock's file name (LockObstructed).
    SaveLock::Obstacle obstacle = SaveLock::Obstacle::None;
    QString lockFile;

    /// The list's file refused: name is the event's (empty for the seat
    /// list), fileName the file's as it stands (empty: as the name makes it).
    static StoreFailure Refusal(const QString& name, const FileStore::ReadFailure& file,
                                const QString& fileName = QString())
    {
        StoreFailure failure;
        failure.kind = Kind::FileRefused;
        failure.name = name;
        failure.file = file;
        failure.fileName = fileName;
        return failure;
    }
};
