#pragma once

#include <QString>

namespace zelvan::cles {

// The keys of `parametres` that more than one file reads or writes, in one place so that
// a key is spelt once.
inline const QString entrepriseActive = QStringLiteral("contexte.entrepriseId");
inline const QString etablissementActif = QStringLiteral("contexte.etablissementId");
inline const QString identifiantAppareil = QStringLiteral("licence.identifiantAppareil");
inline const QString deviceIdSynchronisation = QStringLiteral("synchronisation.cloud.deviceId");
inline const QString langue = QStringLiteral("apparence.langue");
inline const QString theme = QStringLiteral("apparence.theme");
inline const QString geometrieFenetre = QStringLiteral("apparence.fenetre.geometrie");
inline const QString versionEula = QStringLiteral("legal.eula.version");
inline const QString versionConfidentialite = QStringLiteral("legal.privacy.version");
inline const QString sessionUtilisateurId = QStringLiteral("auth.session.utilisateurId");
inline const QString sessionIdentifiant = QStringLiteral("auth.session.identifiant");
inline const QString sessionDateCreation = QStringLiteral("auth.session.dateCreation");
inline const QString comptesBancaires = QStringLiteral("paiement.comptesBancaires");

} // namespace zelvan::cles
