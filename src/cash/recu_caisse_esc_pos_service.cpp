#include "cash/recu_caisse_esc_pos_service.h"

#include "core/enterprise_context.h"
#include "core/l10n/app_localizations.h"
#include "printing/esc_pos_builder.h"

namespace zelvan {

QString RecuCaisseEscPosService::selon(const char* francais, const char* anglais) {
    return QString::fromUtf8(documentL10n().isFrench() ? francais : anglais);
}

QString RecuCaisseEscPosService::vide(const QString& texte) {
    return texte.trimmed().isEmpty() ? selon("Non renseigné", "Not provided") : texte;
}

QString RecuCaisseEscPosService::dateHeure(const RecuCaisse& recu) {
    const QDateTime date = recu.dateValidation.value_or(recu.dateCreation);
    return date.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString RecuCaisseEscPosService::montant(double montant) {
    return QString::number(montant, 'f', 2) + QStringLiteral(" FCFA");
}

QString RecuCaisseEscPosService::titre(const RecuCaisse& recu) {
    return recu.estEntree() ? selon("REÇU D’ENTRÉE DE CAISSE", "CASH RECEIPT")
                            : selon("REÇU DE SORTIE DE CAISSE", "CASH DISBURSEMENT RECEIPT");
}

QByteArray RecuCaisseEscPosService::generer(const EnterpriseContext& contexte, bool couperPapier,
                                            const RecuCaisseComplet& complet, int largeurPapierMm) const {
    const RecuCaisse& r = complet.recu;
    // The builder encodes every text through the codec, which normalises it first and sends
    // "?" for a control character: only the builder's own calls below emit commands.
    EscPosBuilder b(largeurPapierMm, EscPosSingleByteCodec::cp850());
    b.initialiser().tableCaracteres();
    b.texte(contexte.entreprise.nomAffiche(), StyleEscPos::titre());
    b.texte(contexte.etablissement.nom, StyleEscPos::centre());
    b.regle(QLatin1Char('-'));
    b.texte(titre(r), StyleEscPos::titre());
    b.texte(selon("Référence : ", "Reference: ") + r.reference);
    b.texte(selon("Date : ", "Date: ") + dateHeure(r));
    b.texte(selon("Caisse", "Cash register") + QStringLiteral(": #") + QString::number(r.caisseId));
    b.texte(selon("Opération : ", "Operation: ") + r.libelleType());
    b.regle(QLatin1Char('-'));
    b.texte(selon("MONTANT : ", "AMOUNT: ") + montant(r.montant), StyleEscPos::titre());
    b.regle(QLatin1Char('-'));
    const QString deuxPoints = QStringLiteral(": ");
    b.texte(selon("Motif", "Reason") + deuxPoints + r.motif);
    if (!r.description.trimmed().isEmpty()) {
        b.texte(QStringLiteral("Description") + deuxPoints + r.description);
    }
    if (!r.modePaiement.trimmed().isEmpty()) {
        b.texte(selon("Mode", "Method") + deuxPoints + r.modePaiement);
    }
    if (!r.nomRemettantOuBeneficiaire.trimmed().isEmpty()) {
        const QString personne =
            r.estEntree() ? selon("Remettant", "Payer") : selon("Bénéficiaire", "Beneficiary");
        b.texte(personne + QStringLiteral(" : ") + r.nomRemettantOuBeneficiaire);
    }
    b.texte(selon("Caissier", "Cashier") + deuxPoints + vide(r.utilisateurValidationNom));
    b.texte(selon("Statut : ", "Status: ") + r.statut);
    if (r.estAnnule()) {
        b.texte(selon("ANNULÉ", "CANCELLED") + deuxPoints + r.motifAnnulation);
    }
    b.sautsDeLigne(1);
    b.texte(selon("Signature : __________________", "Signature: __________________"));
    b.texte(selon("Merci.", "Thank you."), StyleEscPos::centre());
    b.sautsDeLigne(3);
    if (couperPapier) {
        b.couper();
    }
    return b.octets();
}

} // namespace zelvan
