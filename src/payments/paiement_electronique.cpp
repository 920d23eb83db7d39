/*
 * Converts a payment between its column map and its struct, and copies it with chosen fields
 * replaced. The creation instant lives in two fields, a QDateTime of whole milliseconds and the
 * microseconds left over. definirDateCreation splits an instant into the two and
 * dateCreationMicros joins them again, so code that changes one field alone would alter the
 * instant that toMap stores.
 */
#include "payments/paiement_electronique.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

namespace {

// A missing or null column stays absent, with no fallback to the current time: a payment that was
// not cancelled must not acquire a cancellation date.
std::optional<QDateTime> dateLisible(const QVariantMap& ligne, const QString& cle) {
    const QVariant valeur = ligne.value(cle);
    if (valeur.isNull())
        return std::nullopt;
    return DateIso::lire(valeur.toString());
}

} // namespace

PaiementElectronique PaiementElectronique::fromMap(const QVariantMap& ligne) {
    PaiementElectronique p;
    p.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    p.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    p.venteReference = ValeurLigne::texte(ligne, QStringLiteral("venteReference"));
    p.modePaiement = ValeurLigne::texte(ligne, QStringLiteral("modePaiement"));
    p.montant = ValeurLigne::decimal(ligne, QStringLiteral("montant"), 0.0);
    p.statut = ValeurLigne::texte(ligne, QStringLiteral("statut"), QStringLiteral("en_attente"));
    const QVariant creation = ligne.value(QStringLiteral("dateCreation"));
    // Read as a count of microseconds because a QDateTime would already have dropped the last
    // three digits.
    const auto micros = creation.isNull() ? std::nullopt : DateIso::lireMicrosecondes(creation.toString());
    p.definirDateCreation(micros ? *micros : DateIso::microsecondesMaintenant());
    p.referenceOperateur = ValeurLigne::texteOptionnel(ligne, QStringLiteral("referenceOperateur"));
    p.utilisateurNom = ValeurLigne::texte(ligne, QStringLiteral("utilisateurNom"));
    p.entrepriseId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("entrepriseId"));
    p.etablissementId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    p.dateAnnulation = dateLisible(ligne, QStringLiteral("dateAnnulation"));
    p.motifAnnulation = ValeurLigne::texte(ligne, QStringLiteral("motifAnnulation"));
    p.utilisateurAnnulation = ValeurLigne::texte(ligne, QStringLiteral("utilisateurAnnulation"));
    p.observation = ValeurLigne::texte(ligne, QStringLiteral("observation"));
    return p;
}

qint64 PaiementElectronique::dateCreationMicros() const {
    // With 5 ms in `dateCreation` and 250 in `microsCreation`, the result is 5250.
    return dateCreation.toMSecsSinceEpoch() * 1000 + microsCreation;
}

void PaiementElectronique::definirDateCreation(qint64 micros) {
    qint64 millis = micros / 1000;
    qint64 reste = micros % 1000;
    // Division in C++ truncates toward zero, so an instant before the epoch leaves a negative
    // remainder: -1 gives 0 ms and -1, corrected to -1 ms and 999, which joins back to -1. This
    // keeps `microsCreation` within 0..999.
    if (reste < 0) {
        reste += 1000;
        --millis;
    }
    dateCreation = QDateTime::fromMSecsSinceEpoch(millis);
    microsCreation = static_cast<int>(reste);
}

QVariantMap PaiementElectronique::toMap() const {
    // The creation date is passed as a full microsecond count only when there are microseconds to
    // keep; otherwise the QDateTime alone says everything.
    return {
        {QStringLiteral("reference"), reference},
        {QStringLiteral("venteReference"), venteReference},
        {QStringLiteral("modePaiement"), modePaiement},
        {QStringLiteral("montant"), montant},
        {QStringLiteral("statut"), statut},
        {QStringLiteral("dateCreation"),
         microsCreation != 0 ? DateIso::localMicro(dateCreationMicros()) : DateIso::local(dateCreation)},
        {QStringLiteral("referenceOperateur"), ValeurLigne::ouNull(referenceOperateur)},
        {QStringLiteral("utilisateurNom"), utilisateurNom},
        {QStringLiteral("entrepriseId"), ValeurLigne::ouNull(entrepriseId)},
        {QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId)},
        {QStringLiteral("dateAnnulation"), ValeurLigne::ouNull(dateAnnulation)},
        {QStringLiteral("motifAnnulation"), motifAnnulation},
        {QStringLiteral("utilisateurAnnulation"), utilisateurAnnulation},
        {QStringLiteral("observation"), observation},
    };
}

PaiementElectronique PaiementElectronique::copyWith(const Changements& c) const {
    // An absent change means "keep", so this method cannot clear an optional field such as
    // `dateAnnulation`. A text can be emptied, because a given empty string counts as a change.
    PaiementElectronique copie = *this;
    if (c.id)
        copie.id = c.id;
    if (c.statut)
        copie.statut = *c.statut;
    if (c.entrepriseId)
        copie.entrepriseId = c.entrepriseId;
    if (c.etablissementId)
        copie.etablissementId = c.etablissementId;
    if (c.dateAnnulation)
        copie.dateAnnulation = c.dateAnnulation;
    if (c.motifAnnulation)
        copie.motifAnnulation = *c.motifAnnulation;
    if (c.utilisateurAnnulation)
        copie.utilisateurAnnulation = *c.utilisateurAnnulation;
    return copie;
}

} // namespace zelvan
