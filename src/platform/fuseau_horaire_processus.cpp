/*
 * Points TZ at /etc/localtime; the variable is set first, since tzset reads the environment when
 * it is called.
 */
#include "platform/fuseau_horaire_processus.h"

#include <QtGlobal>
#include <ctime>

#ifdef Q_OS_LINUX
#include <QFileInfo>
#endif

namespace zelvan {

void FuseauHoraireProcessus::fixer() {
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
#endif
}

} // namespace zelvan
