/*
 * Checks a file's Authenticode signature through a PowerShell process and starts encoded scripts
 * detached. The check builds a command whose output is one JSON object, runs it under a time limit
 * and parses the result into a status, signer, thumbprint and product version. Failures come out
 * as an exception carrying a short code: one for a check that could not run, one for output that
 * could not be understood, one for a launch that failed. On Windows the two roles get the
 * PowerShell classes; elsewhere one recorder fills both and starts nothing.
 */
#include "platform/installateur_windows.h"

#include <QProcess>
#include <nlohmann/json.hpp>

namespace zelvan {

namespace {

QString texte(const nlohmann::json& objet, const char* cle) {
    const auto it = objet.find(cle);
    // A missing key, a null or a number all read as an empty text, so only a real string can give
    // a valid status.
    if (it == objet.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

QString sansBlancs(const QString& valeur) {
    QString resultat;
    resultat.reserve(valeur.size());
    for (const QChar c : valeur) {
        if (!c.isSpace()) {
            resultat.append(c);
        }
    }
    return resultat;
}

} // namespace

ResultatAuthenticode ResultatAuthenticode::depuisSortie(const QByteArray& sortie) {
    nlohmann::json objet;
    try {
        objet = nlohmann::json::parse(sortie.trimmed().toStdString());
    } catch (const nlohmann::json::exception&) {
        throw InstallateurWindowsException(QStringLiteral("AUTHENTICODE_INVALIDE"));
    }
    if (!objet.is_object()) {
        throw InstallateurWindowsException(QStringLiteral("AUTHENTICODE_INVALIDE"));
    }
    ResultatAuthenticode resultat;
    // An exact match: `NotSigned` or any other status gives a result marked not valid, not an
    // exception.
    resultat.valide = texte(objet, "Status") == QLatin1String("Valid");
    resultat.sujet = texte(objet, "Subject").trimmed();
    resultat.empreinte = sansBlancs(texte(objet, "Thumbprint")).toUpper();
    resultat.versionProduit = texte(objet, "ProductVersion").trimmed();
    return resultat;
}

namespace powershell {

QString litteral(const QString& valeur) {
    QString double_ = valeur;
    // In PowerShell's single quotes a doubled apostrophe stands for one: `l'app` becomes
    // `'l''app'`.
    double_.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + double_ + QLatin1Char('\'');
}

QString commandeVerification(const QString& chemin) {
    // Both %1 marks take the same quoted path, and -LiteralPath keeps brackets in it from acting
    // as wildcards.
    const QString p = litteral(chemin);
    // The shell writes its console in the machine's code page unless told otherwise; a signer's
    // subject may hold accented letters.
    return QStringLiteral("[Console]::OutputEncoding=[Text.Encoding]::UTF8;"
                          "$s=Get-AuthenticodeSignature -LiteralPath %1;$c=$s.SignerCertificate;"
                          "$v=(Get-Item -LiteralPath %1).VersionInfo.ProductVersion;"
                          "[pscustomobject]@{Status=$s.Status.ToString();"
                          "Subject=$(if($c){$c.Subject}else{''});"
                          "Thumbprint=$(if($c){$c.Thumbprint}else{''});"
                          "ProductVersion=$(if($v){$v}else{''})}|ConvertTo-Json -Compress")
        .arg(p);
}

QStringList argumentsVerification(const QString& chemin) {
    return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
            commandeVerification(chemin)};
}

// -EncodedCommand expects the base64 of UTF-16 little-endian text, the byte order `utf16Le`
// produces.
QStringList argumentsScriptEncode(const QString& base64) {
    return {QStringLiteral("-NoProfile"),       QStringLiteral("-NonInteractive"),
            QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-EncodedCommand"),  base64};
}

QByteArray utf16Le(const QString& texte) {
    QByteArray octets;
    octets.reserve(texte.size() * 2);
    // `é` (U+00E9) gives the bytes E9 00; a character outside the basic plane goes as its two
    // surrogates, four bytes.
    for (const QChar c : texte) {
        const char16_t unite = c.unicode();
        octets.append(static_cast<char>(unite & 0xFF));
        octets.append(static_cast<char>((unite >> 8) & 0xFF));
    }
    return octets;
}

} // namespace powershell

VerificateurAuthenticodePowerShell::VerificateurAuthenticodePowerShell(QString programme,
                                                                       std::chrono::milliseconds limite)
    : m_programme(std::move(programme)), m_limite(limite) {}

ResultatAuthenticode VerificateurAuthenticodePowerShell::verifier(const QString& chemin) {
    QProcess processus;
    // Error text stays out of the output that is parsed as JSON.
    processus.setProcessChannelMode(QProcess::SeparateChannels);
    processus.start(m_programme, powershell::argumentsVerification(chemin), QIODevice::ReadOnly);
    if (!processus.waitForStarted(static_cast<int>(m_limite.count()))) {
        throw InstallateurWindowsException(QStringLiteral("AUTHENTICODE_INDISPONIBLE"));
    }
    // Each wait has the whole limit, so the calling thread may be held for up to about twice that.
    if (!processus.waitForFinished(static_cast<int>(m_limite.count()))) {
        processus.kill();
        // Gives the killed process time to end before the QProcess object is destroyed.
        processus.waitForFinished(5000);
        throw InstallateurWindowsException(QStringLiteral("AUTHENTICODE_INDISPONIBLE"));
    }
    if (processus.exitStatus() != QProcess::NormalExit || processus.exitCode() != 0) {
        throw InstallateurWindowsException(QStringLiteral("AUTHENTICODE_INDISPONIBLE"));
    }
    return ResultatAuthenticode::depuisSortie(processus.readAllStandardOutput());
}

void LanceurDetachePowerShell::demarrerPowerShellEncode(const QString& base64) {
    // Success means only that the process started; it runs on by itself and its outcome is not
    // reported here.
    if (!QProcess::startDetached(QStringLiteral("powershell.exe"),
                                 powershell::argumentsScriptEncode(base64))) {
        throw InstallateurWindowsException(QStringLiteral("LANCEMENT_IMPOSSIBLE"));
    }
}

ResultatAuthenticode InstallateurWindowsEnregistreur::verifier(const QString& chemin) {
    std::lock_guard verrou(m_mutex);
    // Recorded before the answer is looked at, so a failed check leaves its path too.
    m_cheminsVerifies.append(chemin);
    if (!m_resultat) {
        throw InstallateurWindowsException(QStringLiteral("AUTHENTICODE_INDISPONIBLE"));
    }
    return *m_resultat;
}

void InstallateurWindowsEnregistreur::demarrerPowerShellEncode(const QString& base64) {
    std::lock_guard verrou(m_mutex);
    m_scripts.append(base64);
}

void InstallateurWindowsEnregistreur::repondre(std::optional<ResultatAuthenticode> resultat) {
    std::lock_guard verrou(m_mutex);
    // Serves every later check until replaced; no value makes them fail as unavailable.
    m_resultat = std::move(resultat);
}

QStringList InstallateurWindowsEnregistreur::cheminsVerifies() const {
    std::lock_guard verrou(m_mutex);
    return m_cheminsVerifies;
}

QStringList InstallateurWindowsEnregistreur::scriptsDemarres() const {
    std::lock_guard verrou(m_mutex);
    return m_scripts;
}

InstallateurWindows InstallateurWindows::dePlateforme() {
#ifdef Q_OS_WIN
    return {std::make_shared<VerificateurAuthenticodePowerShell>(),
            std::make_shared<LanceurDetachePowerShell>()};
#else
    auto enregistreur = std::make_shared<InstallateurWindowsEnregistreur>();
    return {enregistreur, enregistreur};
#endif
}

} // namespace zelvan
