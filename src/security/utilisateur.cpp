/*
 * Converts an account to and from a database row and holds the rules for its two names. A typed
 * name is first cleaned, then checked by the two error functions; `avecNomsNettoyes()` applies the
 * same cleaning to the values to store, and `formeSaisie()` applies it before normalising for a
 * lookup. `toMap()` does not validate, so the checks have to come before it.
 */
#include "security/utilisateur.h"

#include "core/date_iso.h"
#include "core/forme_nom_utilisateur.h"
#include "core/texte_saisi.h"
#include "core/valeur_ligne.h"

namespace zelvan {

QString Utilisateur::normaliserNomUtilisateur(const QString& nom) {
    return FormeNomUtilisateur::normaliser(nom);
}

// Cleaning comes first, as it does for the stored name, so both reach the normaliser in the same
// state.
QString Utilisateur::formeSaisie(const QString& nom) {
    return normaliserNomUtilisateur(TexteSaisi::nettoyer(nom));
}

// Works on a copy and leaves `nomUtilisateurNormalise` as it was, even if the cleaned user name
// differs.
Utilisateur Utilisateur::avecNomsNettoyes() const {
    Utilisateur u = *this;
    u.nomComplet = TexteSaisi::nettoyer(nomComplet);
    u.nomUtilisateur = TexteSaisi::nettoyer(nomUtilisateur);
    return u;
}

bool Utilisateur::contientCaractereInvisible(const QString& texte) {
    // Goes through whole code points, not UTF-16 units. Otherwise each half of a surrogate pair
    // would fall in the surrogate category, and a valid character above U+FFFF would be refused.
    for (const char32_t c : texte.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
        // The categories above are not enough: Unicode classes fillers among letters and variation
        // selectors among marks, so the switch lets them through.
        const bool dessineRien = c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
                                 (c >= 0x180B && c <= 0x180F) || c == 0x2800 || c == 0x3164 || c == 0xFFA0 ||
                                 (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
        if (dessineRien)
            return true;
    }
    return false;
}

// The first failing rule gives the message, so blanks alone are reported as a missing name. The
// length is that of the cleaned name in UTF-16 units: 64 pass, 65 are refused, and a character
// above U+FFFF counts for two.
std::optional<QString> Utilisateur::erreurNomUtilisateur(const QString& saisi) {
    const QString nom = TexteSaisi::nettoyer(saisi);
    if (nom.isEmpty())
        return QStringLiteral("Le nom d’utilisateur est obligatoire.");
    if (nom.size() > longueurMaxNomUtilisateur)
        return QStringLiteral("Le nom d’utilisateur ne doit pas dépasser %1 caractères.")
            .arg(longueurMaxNomUtilisateur);
    if (contientCaractereInvisible(nom))
        return QStringLiteral("Le nom d’utilisateur ne doit contenir ni caractère de contrôle ni caractère "
                              "invisible.");
    return std::nullopt;
}

// Same order of checks as for the user name, with the limit of 120.
std::optional<QString> Utilisateur::erreurNomComplet(const QString& saisi) {
    const QString nom = TexteSaisi::nettoyer(saisi);
    if (nom.isEmpty())
        return QStringLiteral("Le nom complet est obligatoire.");
    if (nom.size() > longueurMaxNomComplet)
        return QStringLiteral("Le nom complet ne doit pas dépasser %1 caractères.")
            .arg(longueurMaxNomComplet);
    if (contientCaractereInvisible(nom))
        return QStringLiteral(
            "Le nom complet ne doit contenir ni caractère de contrôle ni caractère invisible.");
    return std::nullopt;
}

// Takes the names as the row holds them, without cleaning or checking them again.
Utilisateur Utilisateur::fromMap(const QVariantMap& ligne) {
    Utilisateur u;
    u.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    u.uuid = ValeurLigne::texte(ligne, QStringLiteral("uuid"));
    u.entrepriseId = ValeurLigne::entierRequis(ligne, QStringLiteral("entrepriseId"));
    u.etablissementId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    u.nomComplet = ValeurLigne::texte(ligne, QStringLiteral("nomComplet"));
    u.nomUtilisateur = ValeurLigne::texte(ligne, QStringLiteral("nomUtilisateur"));
    u.nomUtilisateurNormalise = ValeurLigne::texte(ligne, QStringLiteral("nomUtilisateurNormalise"));
    u.motDePasseHash = ValeurLigne::texte(ligne, QStringLiteral("motDePasseHash"));
    u.motDePasseSalt = ValeurLigne::texte(ligne, QStringLiteral("motDePasseSalt"));
    u.roleId = ValeurLigne::entierRequis(ligne, QStringLiteral("roleId"));
    // Both flags are given `true` as fallback, the same value as the struct's own defaults.
    u.actif = ValeurLigne::drapeau(ligne, QStringLiteral("actif"), true);
    u.doitChangerMotDePasse = ValeurLigne::drapeau(ligne, QStringLiteral("doitChangerMotDePasse"), true);
    u.dateCreation = ValeurLigne::dateRequise(ligne, QStringLiteral("dateCreation"));
    u.dateModification = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateModification"));
    u.derniereConnexion = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("derniereConnexion"));
    return u;
}

QVariantMap Utilisateur::toMap() const {
    QVariantMap m;
    // Without an id the key is left out altogether, whereas an absent `etablissementId` is written
    // as an explicit null.
    if (id) {
        m.insert(QStringLiteral("id"), *id);
    }
    m.insert(QStringLiteral("uuid"), uuid);
    m.insert(QStringLiteral("entrepriseId"), entrepriseId);
    m.insert(QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId));
    // Only trims the ends; dropping NUL and bidirectional controls is left to
    // `avecNomsNettoyes()`.
    m.insert(QStringLiteral("nomComplet"), nomComplet.trimmed());
    m.insert(QStringLiteral("nomUtilisateur"), nomUtilisateur.trimmed());
    // A normalised name already present wins over `nomUtilisateur`. After renaming "anna" to
    // "emma", a caller must empty or recompute it, or "anna" is written again.
    m.insert(QStringLiteral("nomUtilisateurNormalise"),
             normaliserNomUtilisateur(nomUtilisateurNormalise.isEmpty() ? nomUtilisateur
                                                                        : nomUtilisateurNormalise));
    m.insert(QStringLiteral("motDePasseHash"), motDePasseHash);
    m.insert(QStringLiteral("motDePasseSalt"), motDePasseSalt);
    m.insert(QStringLiteral("roleId"), roleId);
    // Flags are written as the integers 1 and 0 rather than as booleans.
    m.insert(QStringLiteral("actif"), actif ? 1 : 0);
    m.insert(QStringLiteral("doitChangerMotDePasse"), doitChangerMotDePasse ? 1 : 0);
    m.insert(QStringLiteral("dateCreation"), DateIso::local(dateCreation));
    m.insert(QStringLiteral("dateModification"), ValeurLigne::ouNull(dateModification));
    m.insert(QStringLiteral("derniereConnexion"), ValeurLigne::ouNull(derniereConnexion));
    return m;
}

} // namespace zelvan
