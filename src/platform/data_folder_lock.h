#pragma once

#include <QLockFile>
#include <QString>

namespace zelvan {

// A lock file in the data folder, held while the program runs: two programs on one data
// folder would share the stored sign-in and context keys while each keeps its own state.
// A lock left by a program that died (its process is gone) is taken over.
class DataFolderLock {
public:
    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    static QString fileName() { return QStringLiteral("zelvan.lock"); }

    // False when another running program holds the lock, or the folder refuses the file.
    bool tryLock();
    bool isLocked() const { return m_lock.isLocked(); }
    // Why `tryLock` failed: another program holds the lock (rather than a file system error).
    bool heldByAnotherProgram() const { return m_lock.error() == QLockFile::LockFailedError; }

private:
    QLockFile m_lock;
};

} // namespace zelvan
