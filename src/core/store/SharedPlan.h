#pragma once

#include "core/files/FileStore.h"
#include "core/store/StoreFailure.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <optional>

/// The seat plan of one list (the master seat list, or an event), kept
/// with the list wherever the installation keeps its lists, as the bytes of
/// a plan file. It remembers the version it loaded, so that a save never
/// replaces, unsaid, a plan another desk saved meanwhile.
class SharedPlan {
public:
    virtual ~SharedPlan() = default;

    /// The largest plan read: far beyond a plan of the largest size.
    static constexpr qint64 MaxBytes = 64 * 1024 * 1024;
    /// How long a save waits for another desk's save of the plan.
    static constexpr int WaitMilliseconds = 2000;

    enum class Status {
        Loaded,    // bytes holds the plan
        Missing,   // the list has no plan
        Unreadable // there is one but it cannot be read: nothing may be saved over it
    };
    struct Opened {
        Status status = Status::Missing;
        QByteArray bytes;
        /// Why it is unreadable: the store's facts when it gives them;
        /// otherwise the plan is larger than MaxBytes in a store that keeps
        /// no file (oversized), or else what the file layer found of its file.
        std::optional<StoreFailure> failure;
        bool oversized = false;
        FileStore::ReadFailure file;
    };
    /// Reads the plan as saved now, and counts it as loaded.
    virtual Opened load() = 0;

    enum class Outcome {
        Saved,
        ChangedElsewhere, // another desk saved a different plan since it was loaded: nothing written
        Busy,             // another desk is saving the plan at this moment: holder names it
        Failed            // failure, or the file layer's read or write, says why
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString holder;
        std::optional<StoreFailure> failure;
        /// A folder's plan file could not be read again, or written (or removed).
        FileStore::ReadFailure read;
        FileStore::WriteFailure write;
    };
    /// Saves bytes as the plan (empty bytes: the list has no plan any more),
    /// unless another desk saved a different plan since it was loaded; that
    /// plan then counts as loaded, so a second save replaces it.
    virtual Result save(const QByteArray& bytes) = 0;
};

/// The plan of a list kept as a file of the program folder, beside the
/// list's own file: its name is the list file's name followed by ".pianta"
/// ("Elenco_Posti.lst.pianta", "Gita.eve.pianta"), so it never ends as an
/// event archive does and is never listed as one, and no two lists share a
/// plan even where letter case is ignored, since no two lists' files may
/// differ in case alone. Saved as every list is: under the save lock (its
/// own), through a temporary file, synced and renamed.
class FolderPlan : public SharedPlan {
public:
    explicit FolderPlan(const QString& listPath);

    static constexpr QLatin1StringView Extension{".pianta"};
    /// The plan file of the list file at listPath.
    static QString PathFor(const QString& listPath) { return listPath + Extension; }

    QString path() const { return m_path; }
    Opened load() override;
    Result save(const QByteArray& bytes) override;

private:
    QString m_path;
    bool m_loadedExisted = false;
    QByteArray m_loaded;
};
