/*
 * Lays out a customer document as a ticket, from the shop's heading down to the paper cut, by
 * appending to one `EscPosBuilder` whose order of calls is the printed order. `generer` refuses an
 * oversized statement first, then sets up the printer, then writes each block, skipping those
 * whose setting is off or whose text is blank. Amounts with a currency go through `formatMontant`,
 * while the figures of a line go through `nombreLigne` to stay short. `payloadQr` is static so
 * that the PDF can encode the same text.
 */
#include "customers/document_client_esc_pos_service.h"

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/l10n/app_localizations.h"
#include "core/langue_active.h"
#include "core/statistique_format.h"
#include "core/zelvan_exception.h"
#include "printing/esc_pos_builder.h"
#include "printing/esc_pos_text.h"

#include <QImage>
#include <cmath>

namespace zelvan {

namespace {

// Text made only of spaces counts as blank, so it prints neither an empty line nor a label without
// a value.
bool renseigne(const QString& texte) {
    return !texte.trimmed().isEmpty();
}

} // namespace

QString DocumentClientEscPosService::messageReleveTropLong() {
    return LangueActive::selon("Ce relevé est trop long pour une impression thermique. Utilisez le PDF A4.",
                               "This statement is too long for thermal printing. Use the A4 PDF.");
}

QString DocumentClientEscPosService::payloadQr(const DocumentClient& document, const Entreprise& entreprise) {
    // Falls back on the uuid so that the "ENT-" part still identifies a shop whose record has no
    // id.
    const QString entrepriseId = entreprise.id ? QString::number(*entreprise.id) : entreprise.uuid;
    // With id 7 and reference "R-12", the text ends in "|ENT-7|R-12". The reference stays last, so
    // a "|" inside it cannot shift the fields before it.
    return QStringLiteral("ZVC|") + TypesDocumentClient::prefixe(document.type) + QStringLiteral("|ENT-") +
           entrepriseId + QLatin1Char('|') + document.reference;
}

QString DocumentClientEscPosService::nombreLigne(double valeur) {
    // The comparison is exact: 2.0 prints "2", but 1.999 is not whole and prints "2,00" once
    // rounded to two decimals.
    if (std::isfinite(valeur) && valeur == std::round(valeur)) {
        return QString::number(valeur, 'f', 0);
    }
    return QString::number(valeur, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QByteArray DocumentClientEscPosService::generer(bool coupe, const DocumentClientComplet& complet,
                                                const Entreprise& entreprise,
                                                const Etablissement& etablissement, int largeurPapierMm,
                                                const std::optional<QByteArray>& logo, bool tiroir,
                                                const DocumentVenteSettings& reglages) const {
    const DocumentClient& d = complet.document;
    // Applies to account statements only: 20 lines pass and 21 throw, while an invoice of any
    // length is printed.
    if (d.type == TypeDocumentClient::releveCompte && complet.lignes.size() > lignesMaxReleve) {
        throw StateError(messageReleveTropLong());
    }
    const QString separateur = LangueActive::selon(" : ", ": ");
    // A blank currency falls back on the same default as the PDF, so both forms name the same one.
    const QString devise = renseigne(d.devise) ? d.devise.trimmed() : QStringLiteral("FCFA");
    const auto montant = [&](double valeur) { return formatMontant(valeur, devise); };
    const StyleEscPos droite{false, AlignementEscPos::droite};
    const StyleEscPos droiteGras{true, AlignementEscPos::droite};

    // The builder's codec normalises every text and sends "?" for a control character: only
    // the builder's own calls below emit commands.
    EscPosBuilder b(largeurPapierMm, EscPosSingleByteCodec::cp850());
    // Read from the builder's profile rather than from the argument, so the logo and QR sizes
    // follow the layout the builder really chose.
    const bool large = b.profil().largeurMm == 80;
    // The reset comes first because it clears the printer's settings; a character table chosen
    // before it would be lost and accented letters would print wrong.
    b.initialiser().tableCaracteres();
    if (reglages.afficherLogo && logo && !logo->isEmpty()) {
        QImage image;
        // Bytes that do not decode are skipped and the ticket goes on without a logo.
        if (image.loadFromData(*logo) && !image.isNull()) {
            b.image(image, large ? 360 : 240);
        }
    }
    b.texte(entreprise.nomAffiche(), StyleEscPos::titre());
    if (renseigne(etablissement.nom)) {
        b.texte(etablissement.nom.trimmed(), StyleEscPos::centre());
    }
    if (reglages.afficherCoordonnees) {
        for (const QString& champ : {etablissement.adresse, etablissement.telephone, etablissement.email}) {
            if (renseigne(champ)) {
                b.texte(champ.trimmed(), StyleEscPos::centre());
            }
        }
    }
    b.regle(QLatin1Char('-'));
    b.texte(localizedCustomerDocumentType(d.type, documentL10n()).toUpper(), StyleEscPos::titre());
    if (d.type == TypeDocumentClient::proforma) {
        b.texte(LangueActive::selon("Document non définitif", "Non-final document").toUpper(),
                StyleEscPos::titre());
    }
    b.texte(LangueActive::selon("Référence : ", "Reference: ") + d.reference);
    b.texte(LangueActive::selon("Date : ", "Date: ") +
            d.dateDocument.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    b.texte(LangueActive::selon("Client : ", "Customer: ") + d.clientNomHistorique);
    if (reglages.afficherTelephoneClient && renseigne(d.clientTelephoneHistorique)) {
        b.texte(LangueActive::selon("Téléphone : ", "Phone: ") + d.clientTelephoneHistorique.trimmed());
    }
    if (renseigne(d.utilisateurNom)) {
        b.texte(LangueActive::selon("Utilisateur : ", "User: ") + d.utilisateurNom.trimmed());
    }
    b.regle(QLatin1Char('-'));
    for (const DocumentClientLigne& l : complet.lignes) {
        b.texte(l.produitNomHistorique, StyleEscPos::libelleColonne());
        QString detail = nombreLigne(l.quantite);
        if (renseigne(l.uniteHistorique)) {
            detail += QLatin1Char(' ') + l.uniteHistorique.trimmed();
        }
        // A quantity of 2.5 "kg" at 1000 with a stored total of 2500 gives "2,50 kg x 1000 =
        // 2500". The right side is the stored line total, not a product worked out here, so it can
        // differ from quantity times price.
        detail += QStringLiteral(" x ") + nombreLigne(l.prixUnitaire) + QStringLiteral(" = ") +
                  nombreLigne(l.totalLigne);
        b.texte(detail);
        // A delivery note adds the progress of each line: 3 delivered out of 5 ends in "3 / 5".
        if (d.type == TypeDocumentClient::bonLivraison) {
            b.texte(LangueActive::selon("Livré : ", "Delivered: ") + nombreLigne(l.quantiteLivree) +
                    QStringLiteral(" / ") + nombreLigne(l.quantite));
        }
    }
    b.regle(QLatin1Char('-'));
    // Printed even at zero, unlike the paid and due amounts below, which appear only when
    // positive.
    b.texte(QStringLiteral("TOTAL") + separateur + montant(d.total), droiteGras);
    if (d.montantPaye > 0) {
        b.texte(LangueActive::selon("PAYÉ", "PAID") + separateur + montant(d.montantPaye), droite);
    }
    if (d.resteDu > 0) {
        b.texte(LangueActive::selon("RESTE DÛ", "BALANCE DUE") + separateur + montant(d.resteDu), droiteGras);
    }
    for (const PaiementDocumentClient& p : complet.paiements) {
        // The type is printed as stored, such as "ACOMPTE", and is not translated.
        b.texte(p.type + QLatin1Char(' ') + p.reference + QStringLiteral(" : ") + montant(p.montant));
    }
    if (reglages.afficherQrCode) {
        // Level L is the lowest QR error correction, which leaves the most room for data. The
        // reference is repeated below in plain text for reading without a scanner.
        b.qrCode(payloadQr(d, entreprise).toUtf8(), large ? 5 : 4, NiveauCorrectionQr::L);
        b.texte(d.reference, StyleEscPos::centre());
    }
    if (renseigne(d.notes)) {
        b.texte(LangueActive::selon("Observations : ", "Notes: ") + d.notes.trimmed());
    }
    if (renseigne(reglages.messagePied)) {
        b.texte(reglages.messagePied.trimmed(), StyleEscPos::centre());
    }
    if (reglages.afficherSignatureZelvan) {
        b.texte(QStringLiteral("ZelVan Rozududu"), StyleEscPos::centre());
    }
    // The pulse depends on the caller's flag alone, not on whether the document holds a payment.
    if (tiroir) {
        b.ouvrirTiroir();
    }
    b.avancer(3);
    if (coupe) {
        // The cutter sits beyond the print head, so the paper has to move further before the cut
        // or the last lines would stay behind it. Without a cut, only the three lines above are
        // fed.
        b.sautsDeLigne(5);
        b.couper();
    }
    return b.octets();
}

} // namespace zelvan
