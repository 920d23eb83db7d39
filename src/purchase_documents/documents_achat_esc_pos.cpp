/*
 * Renders purchase orders and goods receipts as ESC/POS bytes for a thermal printer, and supplies
 * the number, date and QR texts that the PDFs share. Each generation opens a builder for the paper
 * width, writes the header, the lines and the closing texts in French or English, then adds the
 * feed with the optional drawer and cut commands. The bytes are returned to the caller; nothing is
 * sent to a printer here.
 */
#include "purchase_documents/documents_achat_esc_pos.h"

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/language_notifier.h"
#include "printing/esc_pos_builder.h"
#include "printing/esc_pos_text.h"

#include <cmath>

namespace zelvan {

namespace DocumentsAchatTexte {
// A value is whole when flooring leaves it unchanged, so 3.0 gives "3". The test comes before
// rounding: 2.999 is not whole and gives "3,00".
QString figure(double valeur) {
    // Infinity equals its own floor, and casting it to an integer is undefined, hence the finite
    // test first.
    if (std::isfinite(valeur) && valeur == std::floor(valeur))
        return QString::number(static_cast<qint64>(valeur));
    // QString::number writes a decimal point whatever the locale, so the comma is put in by hand.
    return QString::number(valeur, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The same day-first order serves both languages, and an invalid moment gives an empty text.
QString date(const QDateTime& moment) {
    return moment.date().toString(QStringLiteral("dd/MM/yyyy"));
}

QString contenuQrReception(const QString& reference) {
    return QStringLiteral("ZVC|BRF|") + reference;
}
} // namespace DocumentsAchatTexte

namespace {
namespace F = DocumentsAchatTexte;

// Any language value other than "fr" gives the English texts.
bool francais(const LanguageNotifier& langue) {
    return langue.value() == QLatin1String("fr");
}

// Every text once through the ticket normaliser, then the builder's CP850 codec.
void ligne(EscPosBuilder& b, const QString& texte, StyleEscPos style = StyleEscPos::simple()) {
    b.texte(normalizeEscPosText(texte), style);
}

// The feed precedes the cut because the blade sits beyond the print head: without it the last
// lines would be cut through or left inside.
void fin(EscPosBuilder& b, bool tiroir, bool couper) {
    if (tiroir)
        b.ouvrirTiroir();
    b.avancer(3);
    if (couper)
        b.couper();
}
} // namespace

QByteArray CommandeFournisseurEscPosService::generer(bool couperPapier, const CommandeFournisseurComplete& c,
                                                     const Entreprise& entreprise,
                                                     const Etablissement& etablissement, int largeurPapierMm,
                                                     bool ouvrirTiroirCaisse, bool prixVisibles) const {
    const bool fr = francais(m_langue);
    // The labels hold accented letters, so they are decoded as UTF-8. French comes first in each
    // pair.
    const auto selon = [fr](const char* f, const char* e) { return QString::fromUtf8(fr ? f : e); };
    const QString deuxPoints = fr ? QStringLiteral(" : ") : QStringLiteral(": ");
    const CommandeFournisseur& cmd = c.commande;
    // A width other than 80 falls back to the narrow layout, so 0 or 76 is treated as 58.
    EscPosBuilder b(largeurPapierMm == 80 ? 80 : 58, EscPosSingleByteCodec::cp850());
    // The reset must come first, as it would undo a code table chosen before it.
    b.initialiser().tableCaracteres();
    ligne(b, entreprise.nomAffiche(), StyleEscPos::titre());
    ligne(b, etablissement.nom, StyleEscPos::centre());
    b.regle(QLatin1Char('-'));
    ligne(b, selon("BON DE COMMANDE FOURNISSEUR", "SUPPLIER PURCHASE ORDER"), StyleEscPos::titre());
    ligne(b, selon("Référence : ", "Reference: ") + cmd.reference);
    ligne(b, selon("Date : ", "Date: ") + F::date(cmd.dateCommande));
    ligne(b, selon("Fournisseur : ", "Supplier: ") + cmd.fournisseurNomHistorique);
    b.regle(QLatin1Char('-'));
    for (const auto& l : c.lignes) {
        ligne(b, l.produitNomHistorique, StyleEscPos::libelleColonne());
        // Without the price right the line stops at "3 kg", and the jump to the next line also
        // skips the discount.
        if (!prixVisibles) {
            ligne(b, F::figure(l.quantite) + QLatin1Char(' ') + l.uniteHistorique);
            continue;
        }
        // A quantity of 2.5 kg at 1000 with a stored total of 2500 prints "2,50 kg x 1000 = 2500".
        // The total is read from the line, not recomputed.
        ligne(b, F::figure(l.quantite) + QLatin1Char(' ') + l.uniteHistorique + QStringLiteral(" x ") +
                     F::figure(l.prixAchatPrevu) + QStringLiteral(" = ") + F::figure(l.totalLigne));
        if (l.remise > 0)
            ligne(b, selon("Remise", "Discount") + deuxPoints + F::figure(l.remise));
    }
    b.regle(QLatin1Char('-'));
    if (prixVisibles)
        ligne(b, QStringLiteral("TOTAL") + deuxPoints + F::figure(cmd.total) + QLatin1Char(' ') + cmd.devise,
              StyleEscPos::enteteColonne());
    if (!cmd.observations.trimmed().isEmpty())
        ligne(b, selon("Observations : ", "Notes: ") + cmd.observations);
    fin(b, ouvrirTiroirCaisse, couperPapier);
    return b.octets();
}

QByteArray BonReceptionFournisseurEscPosService::generer(bool couperPapier,
                                                         const BonReceptionFournisseurComplet& c,
                                                         const Entreprise& entreprise,
                                                         const Etablissement& etablissement,
                                                         int largeurPapierMm, bool ouvrirTiroirCaisse,
                                                         bool prixVisibles) const {
    const bool fr = francais(m_langue);
    const auto selon = [fr](const char* f, const char* e) { return QString::fromUtf8(fr ? f : e); };
    const BonReceptionFournisseur& bon = c.bon;
    // One test decides both the paper width and the QR module size, so the two cannot disagree.
    const bool large = largeurPapierMm == 80;
    EscPosBuilder b(large ? 80 : 58, EscPosSingleByteCodec::cp850());
    b.initialiser().tableCaracteres();
    ligne(b, entreprise.nomAffiche(), StyleEscPos::titre());
    ligne(b, etablissement.nom);
    b.regle(QLatin1Char('-'));
    ligne(b, selon("BON DE RÉCEPTION FOURNISSEUR", "SUPPLIER RECEIPT"), StyleEscPos::titre());
    ligne(b, selon("Référence : ", "Reference: ") + bon.reference);
    ligne(b, selon("Fournisseur : ", "Supplier: ") + bon.fournisseurNomHistorique);
    if (!bon.commandeFournisseurReference.trimmed().isEmpty())
        ligne(b, selon("Commande : ", "Order: ") + bon.commandeFournisseurReference);
    // The status is printed as stored; only its label follows the language.
    ligne(b, selon("Statut : ", "Status: ") + bon.statut);
    b.regle(QLatin1Char('-'));
    for (const auto& l : c.lignes) {
        ligne(b, l.produitNomHistorique);
        QString recue = selon("Reçue", "Received") + QStringLiteral(": ") + F::figure(l.quantiteRecue) +
                        QLatin1Char(' ') + l.uniteHistorique;
        // The cost continues the quantity's line, as in "Reçue: 4 kg P.A.: 250".
        if (prixVisibles)
            recue += QLatin1Char(' ') + selon("P.A.", "Cost") + QStringLiteral(": ") +
                     F::figure(l.prixAchatUnitaire);
        ligne(b, recue);
        if (!l.numeroLot.trimmed().isEmpty())
            ligne(b, selon("Lot", "Batch") + QStringLiteral(": ") + l.numeroLot);
    }
    if (!bon.observations.trimmed().isEmpty())
        ligne(b, selon("Observations : ", "Notes: ") + bon.observations);
    // The QR content skips the ticket normaliser, so a scan gives the same text as the PDF's code.
    b.qrCode(F::contenuQrReception(bon.reference).toUtf8(), large ? 5 : 4, NiveauCorrectionQr::L,
             AlignementEscPos::centre);
    ligne(b, selon("Réceptionnaire", "Received by") + QStringLiteral(": __________________"));
    fin(b, ouvrirTiroirCaisse, couperPapier);
    return b.octets();
}

} // namespace zelvan
