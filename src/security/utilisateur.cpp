#include "security/utilisateur.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

QString Utilisateur::normaliserNomUtilisateur(const QString& nom) {
    return nom.trimmed().toLower();
}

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
    u.actif = ValeurLigne::drapeau(ligne, QStringLiteral("actif"), true);
    u.doitChangerMotDePasse = ValeurLigne::drapeau(ligne, QStringLiteral("doitChangerMotDePasse"), true);
    u.dateCreation = ValeurLigne::dateRequise(ligne, QStringLiteral("dateCreation"));
    u.dateModification = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateModification"));
    u.derniereConnexion = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("derniereConnexion"));
    return u;
}

QVariantMap Utilisateur::toMap() const {
    QVariantMap m;
    if (id) {
        m.insert(QStringLiteral("id"), *id);
    }
    m.insert(QStringLiteral("uuid"), uuid);
    m.insert(QStringLiteral("entrepriseId"), entrepriseId);
    m.insert(QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId));
    m.insert(QStringLiteral("nomComplet"), nomComplet.trimmed());
    m.insert(QStringLiteral("nomUtilisateur"), nomUtilisateur.trimmed());
    m.insert(QStringLiteral("nomUtilisateurNormalise"),
             normaliserNomUtilisateur(nomUtilisateurNormalise.isEmpty() ? nomUtilisateur
                                                                        : nomUtilisateurNormalise));
    m.insert(QStringLiteral("motDePasseHash"), motDePasseHash);
    m.insert(QStringLiteral("motDePasseSalt"), motDePasseSalt);
    m.insert(QStringLiteral("roleId"), roleId);
    m.insert(QStringLiteral("actif"), actif ? 1 : 0);
    m.insert(QStringLiteral("doitChangerMotDePasse"), doitChangerMotDePasse ? 1 : 0);
    m.insert(QStringLiteral("dateCreation"), DateIso::local(dateCreation));
    m.insert(QStringLiteral("dateModification"), ValeurLigne::ouNull(dateModification));
    m.insert(QStringLiteral("derniereConnexion"), ValeurLigne::ouNull(derniereConnexion));
    return m;
}

} // namespace zelvan
