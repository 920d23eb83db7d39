/*
 * Writes the ticket from top to bottom into one builder and returns its bytes, so the order of the
 * calls is the order on the paper. The totals come from the summary and are not added up from the
 * printed lines: a statement filtered to payments still shows the purchases of the whole period.
 * The labels follow the document language, while references and names print as stored.
 */
#include "supplier_accounts/releve_fournisseur_esc_pos_service.h"

#include "core/enterprise_context.h"
#include "core/l10n/app_localizations.h"
#include "printing/esc_pos_builder.h"
#include "supplier_accounts/releve_fournisseur_pdf_service.h"

namespace zelvan {

namespace {

QString selon(const char* francais, const char* anglais) {
    return QString::fromUtf8(documentL10n().isFrench() ? francais : anglais);
}

QString montant(double v) {
    return QString::number(v, 'f', 2);
}

} // namespace

QByteArray ReleveFournisseurEscPosService::generer(const EnterpriseContext& contexte, bool couperPapier,
                                                   int largeurPapierMm,
                                                   const ReleveCompteFournisseur& releve) const {
    const QString sep = documentL10n().isFrench() ? QStringLiteral(" : ") : QStringLiteral(": ");
    const ResumeReleveFournisseur& s = releve.resume;
    // The builder encodes every text through the codec, which normalises it first and sends
    // "?" for a control character: only the builder's own calls below emit commands.
    EscPosBuilder b(largeurPapierMm == 80 ? 80 : 58, EscPosSingleByteCodec::cp850());
    // The reset comes first: it puts the printer back to its defaults, which would undo a
    // character table chosen before it.
    b.initialiser().tableCaracteres();
    b.texte(contexte.entreprise.nomAffiche(), StyleEscPos::titre());
    b.texte(selon("RELEVÉ DE COMPTE FOURNISSEUR", "SUPPLIER ACCOUNT STATEMENT"), StyleEscPos::titre());
    b.texte(releve.fournisseurNom);
    b.texte(selon("Période : ", "Period: ") +
            ReleveFournisseurPdfService::textePeriode(releve, QStringLiteral("-")));
    b.regle(QLatin1Char('-'));
    b.texte(selon("Solde d’ouverture", "Opening balance") + sep + montant(s.soldeOuverture));
    for (const LigneReleveFournisseur& l : releve.lignes) {
        b.texte(l.date.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') + l.reference);
        // A line that owes nothing prints as a payment, even when it pays nothing either.
        const QString mouvement = l.debit > 0
                                      ? selon("Débit", "Debit") + QLatin1Char(' ') + montant(l.debit)
                                      : selon("Crédit", "Credit") + QLatin1Char(' ') + montant(l.credit);
        // The balance also counts operations the filter left out. With payments alone listed, a
        // bill of 100 and a payment of 40 print one line, with a balance of 60.
        b.texte(mouvement + QStringLiteral("  ") + selon("Solde", "Balance") + QLatin1Char(' ') +
                montant(l.solde));
    }
    b.regle(QLatin1Char('-'));
    b.texte(selon("Achats", "Purchases") + sep + montant(s.totalAchats));
    b.texte(selon("Paiements", "Payments") + sep + montant(s.totalPaiements));
    b.texte(selon("SOLDE DE CLÔTURE", "CLOSING BALANCE") + sep + montant(s.soldeCloture),
            StyleEscPos::libelleColonne());
    b.texte(selon("Dettes ouvertes", "Open debts") + QStringLiteral(": ") +
            QString::number(s.nombreDettesOuvertes));
    b.texte(selon("Restant", "Remaining") + sep + montant(s.totalDettesOuvertes));
    if (releve.lignes.size() > lignesLongues)
        b.texte(selon("ATTENTION : relevé long (%1 opérations).", "WARNING: long statement (%1 operations).")
                    .arg(releve.lignes.size()));
    // The feed comes before the cut so that the last lines have moved past the blade.
    b.sautsDeLigne(3);
    if (couperPapier)
        b.couper();
    return b.octets();
}

} // namespace zelvan
