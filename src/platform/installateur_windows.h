#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace zelvan {

// The signature of a file as the Windows shell reports it: whether its Authenticode status is
// "Valid", the signer certificate's subject and thumbprint (empty when unsigned) and the file's
// product version (empty when it has none).
struct ResultatAuthenticode {
    bool valide = false;
    QString sujet;
    QString empreinte;
    QString versionProduit;

    // Reads the one JSON object the verification command prints ("Status", "Subject",
    // "Thumbprint", "ProductVersion"). Output that is not a JSON object fails with
    // "AUTHENTICODE_INVALIDE".
    static ResultatAuthenticode depuisSortie(const QByteArray& sortie);
};

// A failure of the Windows-only steps, with its upper-case code ("AUTHENTICODE_INDISPONIBLE",
// "AUTHENTICODE_INVALIDE", "LANCEMENT_IMPOSSIBLE"); the maintenance services turn it into their
// own failure and message.
class InstallateurWindowsException : public std::runtime_error {
public:
    explicit InstallateurWindowsException(const QString& code)
        : std::runtime_error(code.toStdString()), m_code(code) {}
    QString code() const { return m_code; }

private:
    QString m_code;
};

// Reads a file's Authenticode signature and product version.
class VerificateurAuthenticode {
public:
    virtual ~VerificateurAuthenticode() = default;
    virtual ResultatAuthenticode verifier(const QString& chemin) = 0;
};

// Starts a PowerShell script, given as the Base64 of its UTF-16LE text, in a process that
// outlives the application.
class LanceurDetache {
public:
    virtual ~LanceurDetache() = default;
    virtual void demarrerPowerShellEncode(const QString& base64) = 0;
};

// The PowerShell texts and arguments, kept apart from the processes so that they are the same
// on every platform.
namespace powershell {
// A value written into a script: between single quotes, each single quote doubled, so that
// nothing in it is read as code.
QString litteral(const QString& valeur);
// The one-line command that prints a file's signature and product version as one JSON object.
QString commandeVerification(const QString& chemin);
QStringList argumentsVerification(const QString& chemin);
QStringList argumentsScriptEncode(const QString& base64);
// The text as UTF-16 little-endian bytes (each code unit's low byte, then its high byte), the
// form "-EncodedCommand" takes once in Base64.
QByteArray utf16Le(const QString& texte);
} // namespace powershell

// The verifier that runs "powershell.exe". It waits at most `limite` for the shell: a shell that
// does not answer is killed, so that the page never waits for good; a shell that cannot start,
// is killed or ends with another code than 0 fails with "AUTHENTICODE_INDISPONIBLE".
class VerificateurAuthenticodePowerShell : public VerificateurAuthenticode {
public:
    explicit VerificateurAuthenticodePowerShell(QString programme = QStringLiteral("powershell.exe"),
                                                std::chrono::milliseconds limite = std::chrono::seconds(60));
    ResultatAuthenticode verifier(const QString& chemin) override;

private:
    QString m_programme;
    std::chrono::milliseconds m_limite;
};

// The launcher that starts "powershell.exe" detached from the application.
class LanceurDetachePowerShell : public LanceurDetache {
public:
    void demarrerPowerShellEncode(const QString& base64) override;
};

// Where the shell is missing (every platform but Windows): the verifier answers
// "AUTHENTICODE_INDISPONIBLE" unless it is given the result to answer, and the launcher
// records the scripts it would start instead of starting them.
class InstallateurWindowsEnregistreur : public VerificateurAuthenticode, public LanceurDetache {
public:
    ResultatAuthenticode verifier(const QString& chemin) override;
    void demarrerPowerShellEncode(const QString& base64) override;

    // The page runs the update on a thread of its own while a test reads what was recorded.
    void repondre(std::optional<ResultatAuthenticode> resultat);
    QStringList cheminsVerifies() const;
    QStringList scriptsDemarres() const;

private:
    mutable std::mutex m_mutex;
    std::optional<ResultatAuthenticode> m_resultat;
    QStringList m_cheminsVerifies;
    QStringList m_scripts;
};

// The real objects of this platform: the shell's verifier and launcher on Windows, one
// recorder for both elsewhere.
struct InstallateurWindows {
    std::shared_ptr<VerificateurAuthenticode> verificateur;
    std::shared_ptr<LanceurDetache> lanceur;

    static InstallateurWindows dePlateforme();
};

} // namespace zelvan
