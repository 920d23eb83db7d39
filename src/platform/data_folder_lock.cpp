#include "platform/data_folder_lock.h"

#include <QDir>

namespace zelvan {

DataFolderLock::DataFolderLock(const QString& folder) : m_lock(QDir(folder).filePath(fileName())) {
    // Only a dead owner makes the lock stale: a program may stay open for weeks.
    m_lock.setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock() {
    if (m_lock.isLocked()) {
        m_lock.unlock();
    }
}

bool DataFolderLock::tryLock() {
    return m_lock.isLocked() || m_lock.tryLock(0);
}

} // namespace zelvan
