#pragma once

#include <QString>
#include <exception>

namespace zelvan {

// The sentence the about page shows for a failed update check, in French or English.
QString messageErreurVerificationMiseAJour(bool francais, std::exception_ptr erreur);

// "Windows " and the installed version's part before the "+".
QString versionAfficheeAPropos(const QString& versionInstallee);

} // namespace zelvan
