#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One row of `utilisateurs`.
struct Utilisateur {
    std::optional<qint64> id;
    QString uuid;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;
    QString nomComplet;
    QString nomUtilisateur;
    QString nomUtilisateurNormalise;
    QString motDePasseHash;
    QString motDePasseSalt;
    qint64 roleId = 0;
    bool actif = true;
    bool doitChangerMotDePasse = true;
    QDateTime dateCreation;
    std::optional<QDateTime> dateModification;
    std::optional<QDateTime> derniereConnexion;

    static constexpr int longueurMaxNomUtilisateur = 64;
    static constexpr int longueurMaxNomComplet = 120;

    // Unicode compatibility folding (NFKC: full-width letters, ligatures and other look-alike
    // forms become the plain ones), case folding, then trimmed: the form the table requires,
    // uniqueness is judged on and sign-in looks up.
    static QString normaliserNomUtilisateur(const QString& nom);
    // The normalised form of a name as typed once it has lost its NUL and bidirectional
    // controls: what a sign-in looks up, so that the name typed at creation still finds the
    // account stored without them.
    static QString formeSaisie(const QString& nom);
    // True when the text holds a control character, a format character (zero-width spaces
    // and joiners, direction marks), a line or paragraph separator, an unassigned or private
    // code point, or another character drawn as nothing (fillers, variation selectors).
    static bool contientCaractereInvisible(const QString& texte);
    // Why the user name or the full name is refused, in French; nothing when it is fine.
    // They are judged once cleaned (trimmed, without NUL and bidirectional controls, which
    // are dropped rather than refused); any other invisible character is refused.
    static std::optional<QString> erreurNomUtilisateur(const QString& nom);
    static std::optional<QString> erreurNomComplet(const QString& nom);

    // The same account with both names cleaned as they are stored.
    Utilisateur avecNomsNettoyes() const;

    // Fails with an argument error when `entrepriseId`, `roleId` or `dateCreation` is missing.
    static Utilisateur fromMap(const QVariantMap& ligne);
    // `id` only when present; names trimmed; the normalised name derived from
    // `nomUtilisateur` when it is empty; absent dates as null.
    QVariantMap toMap() const;
};

} // namespace zelvan
