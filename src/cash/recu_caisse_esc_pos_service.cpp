/*
 * Lays out a cash receipt as ESC/POS bytes for a thermal printer, from the heading down to the
 * signature line and the optional cut. `generer` feeds the builder from top to bottom, so the
 * order of the calls is the order on paper. The small helpers format the title, date, amount and
 * blank values, and labels follow the active language.
 */
#include "cash/recu_caisse_esc_pos_service.h"

#include "core/enterprise_context.h"
#include "core/langue_active.h"
#include "printing/esc_pos_builder.h"

namespace zelvan {

// Only the test trims; a text with content is returned with its spaces.
QString RecuCaisseEscPosService::vide(const QString& texte) {
    return texte.trimmed().isEmpty() ? LangueActive::selon("Non renseigné", "Not provided") : texte;
}

// A receipt not yet validated has no validation date and shows its creation date instead.
QString RecuCaisseEscPosService::dateHeure(const RecuCaisse& recu) {
    const QDateTime date = recu.dateValidation.value_or(recu.dateCreation);
    return date.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Two decimals with a point and no thousands separator, whatever the system locale: 12500 prints
// as "12500.00 FCFA".
QString RecuCaisseEscPosService::montant(double montant) {
    return QString::number(montant, 'f', 2) + QStringLiteral(" FCFA");
}

QString RecuCaisseEscPosService::titre(const RecuCaisse& recu) {
    return recu.estEntree() ? LangueActive::selon("REÇU D’ENTRÉE DE CAISSE", "CASH RECEIPT")
                            : LangueActive::selon("REÇU DE SORTIE DE CAISSE", "CASH DISBURSEMENT RECEIPT");
}

QByteArray RecuCaisseEscPosService::generer(const EnterpriseContext& contexte, bool couperPapier,
                                            const RecuCaisseComplet& complet, int largeurPapierMm) const {
    const RecuCaisse& r = complet.recu;
    // The builder encodes every text through the codec, which normalises it first and sends
    // "?" for a control character: only the builder's own calls below emit commands.
    EscPosBuilder b(largeurPapierMm, EscPosSingleByteCodec::cp850());
    // The reset comes first because in ESC/POS it also restores the default character table;
    // selecting the table before it would be undone and accents would print wrong.
    b.initialiser().tableCaracteres();
    b.texte(contexte.entreprise.nomAffiche(), StyleEscPos::titre());
    b.texte(contexte.etablissement.nom, StyleEscPos::centre());
    b.regle(QLatin1Char('-'));
    b.texte(titre(r), StyleEscPos::titre());
    b.texte(LangueActive::selon("Référence : ", "Reference: ") + r.reference);
    b.texte(LangueActive::selon("Date : ", "Date: ") + dateHeure(r));
    b.texte(LangueActive::selon("Caisse", "Cash register") + QStringLiteral(": #") +
            QString::number(r.caisseId));
    b.texte(LangueActive::selon("Opération : ", "Operation: ") + r.libelleType());
    b.regle(QLatin1Char('-'));
    b.texte(LangueActive::selon("MONTANT : ", "AMOUNT: ") + montant(r.montant), StyleEscPos::titre());
    b.regle(QLatin1Char('-'));
    const QString deuxPoints = QStringLiteral(": ");
    b.texte(LangueActive::selon("Motif", "Reason") + deuxPoints + r.motif);
    // This line and the mode and person lines are skipped when blank, so the ticket has no label
    // without a value. The motive and the cashier are printed in every case.
    if (!r.description.trimmed().isEmpty()) {
        b.texte(QStringLiteral("Description") + deuxPoints + r.description);
    }
    if (!r.modePaiement.trimmed().isEmpty()) {
        b.texte(LangueActive::selon("Mode", "Method") + deuxPoints + r.modePaiement);
    }
    if (!r.nomRemettantOuBeneficiaire.trimmed().isEmpty()) {
        // One field holds the other party for both directions, so the label has to follow the
        // type: who handed the money in, or who received it.
        const QString personne = r.estEntree() ? LangueActive::selon("Remettant", "Payer")
                                               : LangueActive::selon("Bénéficiaire", "Beneficiary");
        b.texte(personne + QStringLiteral(" : ") + r.nomRemettantOuBeneficiaire);
    }
    // The cashier shown is the user who validated, not the one who created the receipt, so a draft
    // without that name prints the "not provided" text.
    b.texte(LangueActive::selon("Caissier", "Cashier") + deuxPoints + vide(r.utilisateurValidationNom));
    b.texte(LangueActive::selon("Statut : ", "Status: ") + r.statut);
    // A cancelled receipt can still be printed, and this line then gives the reason beside the
    // status.
    if (r.estAnnule()) {
        b.texte(LangueActive::selon("ANNULÉ", "CANCELLED") + deuxPoints + r.motifAnnulation);
    }
    b.sautsDeLigne(1);
    b.texte(LangueActive::selon("Signature : __________________", "Signature: __________________"));
    b.texte(LangueActive::selon("Merci.", "Thank you."), StyleEscPos::centre());
    // The blank lines push the last text past the cutter or tear bar, so they must come before the
    // cut and are needed without one too.
    b.sautsDeLigne(3);
    if (couperPapier) {
        b.couper();
    }
    return b.octets();
}

} // namespace zelvan
