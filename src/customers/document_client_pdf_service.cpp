/*
 * Composes a customer document as an A4 PDF by filling one `PdfFlow` from top to bottom. The page
 * header and footer are registered first; the title, information table, product lines, payments,
 * totals, notes and QR code are then added in reading order, and `generer` on the flow turns them
 * into bytes at the end. The small helpers above the method build the styled paragraphs and rows
 * that those blocks share. Amounts are printed as stored in the document: nothing is summed or
 * checked here.
 */
#include "customers/document_client_pdf_service.h"

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/l10n/app_localizations.h"
#include "core/langue_active.h"
#include "customers/document_client_esc_pos_service.h"
#include "printing/barcode_renderer.h"
#include "printing/format_nombre_pdf.h"
#include "printing/pdf_flow.h"

namespace zelvan {

namespace {

// Trims before testing, so a field holding only spaces is left out like an empty one.
bool renseigne(const QString& texte) {
    return !texte.trimmed().isEmpty();
}

// The defaults describe ordinary body text, so callers name a size, weight or alignment only where
// a block departs from it.
TextePdf texte(const QString& t, double taille = 10, bool gras = false,
               Qt::Alignment alignement = Qt::AlignLeft) {
    TextePdf p;
    p.texte = t;
    p.taille = taille;
    p.gras = gras;
    p.alignement = alignement;
    return p;
}

// An invalid date gives an empty string, which is why the optional dates are tested before their
// row is added.
QString dateHeure(const QDateTime& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// A header or body row of a table, one paragraph a cell.
QList<CellulePdf> rangee(const QStringList& valeurs, double taille, bool gras,
                         const QList<Qt::Alignment>& alignements) {
    QList<CellulePdf> cellules;
    for (int i = 0; i < valeurs.size(); ++i) {
        // A column without an alignment of its own falls back to the left instead of reading past
        // the list. One cell is made per value, so the values must match the column widths of the
        // table they go into.
        cellules << CellulePdf(texte(valeurs.at(i), taille, gras, alignements.value(i, Qt::AlignLeft)), 4);
    }
    return cellules;
}

} // namespace

QByteArray DocumentClientPdfService::generer(const DocumentClientComplet& complet,
                                             const Entreprise& entreprise, const Etablissement& etablissement,
                                             const std::optional<QByteArray>& logo,
                                             const DocumentVenteSettings& reglages) const {
    const DocumentClient& d = complet.document;
    const QString libelleType = localizedCustomerDocumentType(d.type, documentL10n());
    const QString devise = renseigne(d.devise) ? d.devise.trimmed() : QStringLiteral("FCFA");
    // Used for the totals only; table cells show the bare number, which keeps the columns narrow.
    const auto montant = [&](double valeur) { return formatNombrePdf(valeur) + QLatin1Char(' ') + devise; };
    const FormatPagePdf format = FormatPagePdf::a4(marge);
    // The width left between the margins, needed below to give the information table its second
    // column.
    const double largeur = format.largeurContenu();

    PdfFlow flux(format);
    flux.setTitre(libelleType + QLatin1Char(' ') + d.reference);
    flux.setAuteur(entreprise.nomAffiche());
    flux.setCreateur(QStringLiteral("ZelVan Rozududu"));

    QList<BlocPdf> entete;
    if (reglages.afficherLogo && logo && !logo->isEmpty()) {
        QImage image;
        // Bytes that do not decode leave the header without a logo.
        if (image.loadFromData(*logo) && !image.isNull()) {
            entete << ImagePdf{image, QSizeF(64, 64), Qt::AlignLeft};
        }
    }
    entete << texte(entreprise.nomAffiche(), 16, true);
    if (renseigne(etablissement.nom)) {
        entete << texte(etablissement.nom.trimmed());
    }
    if (reglages.afficherCoordonnees) {
        for (const QString& champ : {etablissement.adresse, etablissement.telephone, etablissement.email}) {
            if (renseigne(champ)) {
                entete << texte(champ.trimmed());
            }
        }
        // The two registration numbers follow the same setting as the address and phone. The
        // ticket, by contrast, leaves them out.
        if (renseigne(entreprise.niu)) {
            entete << texte(QStringLiteral("NIU : ") + entreprise.niu.trimmed());
        }
        if (renseigne(entreprise.rccm)) {
            entete << texte(QStringLiteral("RCCM : ") + entreprise.rccm.trimmed());
        }
    }
    entete << EspacePdf{4} << SeparateurPdf{} << EspacePdf{10};
    flux.setEntete(entete);

    // Copied into a local and captured by value, so the footer does not depend on `reglages` when
    // the flow calls it back.
    const QString message = reglages.messagePied.trimmed();
    // A callback is needed because the page total is known only once the content has been laid
    // out. Page 2 of 3 prints "Page 2/3" on the right; a blank message leaves the left cell empty
    // and the number in place.
    flux.setPied([message](int numero, int total) {
        TableauPdf pied;
        pied.largeurs = {3, 1};
        pied.lignes.append({CellulePdf(texte(message, 8)),
                            CellulePdf(texte(QStringLiteral("Page %1/%2").arg(numero).arg(total), 8, false,
                                             Qt::AlignRight))});
        return QList<BlocPdf>{EspacePdf{6}, pied};
    });

    flux.ajouter(texte(libelleType.toUpper(), 18, true, Qt::AlignHCenter));
    // Only a proforma carries this notice, in red under the title, so that it is not taken for a
    // final document.
    if (d.type == TypeDocumentClient::proforma) {
        TextePdf avertissement = texte(LangueActive::selon("Document non définitif", "Non-final document"),
                                       10, false, Qt::AlignHCenter);
        avertissement.couleur = QColor(0xD3, 0x2F, 0x2F);
        flux.ajouter(avertissement);
    }
    flux.ajouter(EspacePdf{12});

    TableauPdf informations;
    // The second width is what remains after the label column, so the two add up to the content
    // width whatever the margin.
    informations.largeurs = {largeurLibelle, largeur - largeurLibelle};
    // Adds one row, with the label in bold. The colon is appended here, so labels are passed
    // without it.
    const auto information = [&](const QString& libelle, const QString& valeur) {
        informations.lignes.append(
            {CellulePdf(texte(libelle + QStringLiteral(" :"), 10, true), 6), CellulePdf(texte(valeur))});
    };
    information(LangueActive::selon("Référence", "Reference"), d.reference);
    information(QStringLiteral("Date"), dateHeure(d.dateDocument));
    // The stored code, such as "BROUILLON", is turned into a label in the document's language.
    information(LangueActive::selon("Statut", "Status"),
                localizedCustomerDocumentStatus(d.statut, documentL10n()));
    information(LangueActive::selon("Client", "Customer"), d.clientNomHistorique);
    if (reglages.afficherTelephoneClient && renseigne(d.clientTelephoneHistorique)) {
        information(LangueActive::selon("Téléphone", "Phone"), d.clientTelephoneHistorique.trimmed());
    }
    if (renseigne(d.clientAdresseHistorique)) {
        information(LangueActive::selon("Adresse", "Address"), d.clientAdresseHistorique.trimmed());
    }
    if (renseigne(d.utilisateurNom)) {
        information(LangueActive::selon("Créé par", "Created by"), d.utilisateurNom.trimmed());
    }
    // Both tests are needed: the optional may be filled with a date that is not valid, and the row
    // would then show a label with nothing beside it.
    if (d.validiteJusquAu && d.validiteJusquAu->isValid()) {
        information(LangueActive::selon("Valable jusqu’au", "Valid until"), dateHeure(*d.validiteJusquAu));
    }
    if (d.dateLivraisonPrevue && d.dateLivraisonPrevue->isValid()) {
        information(LangueActive::selon("Livraison prévue", "Expected delivery"),
                    dateHeure(*d.dateLivraisonPrevue));
    }
    informations.remplissage = 1.5;
    flux.ajouter(informations);
    flux.ajouter(EspacePdf{14});

    const Qt::Alignment gauche = Qt::AlignLeft;
    const Qt::Alignment droite = Qt::AlignRight;
    // A document without lines gets no table at all, rather than a header row standing alone.
    if (!complet.lignes.isEmpty()) {
        TableauPdf lignes;
        // The five figures add up to 100, so widening one column means narrowing another to keep
        // them readable as percentages.
        lignes.largeurs = {44, 12, 12, 15, 17};
        lignes.fondEntete = QColor(0xCF, 0xD8, 0xDC);
        lignes.remplissage = 3;
        // One alignment per column, shared by the header and body rows so that titles sit over
        // their figures. Text goes left and numbers right.
        const QList<Qt::Alignment> alignements{gauche, gauche, droite, droite, droite};
        lignes.entete =
            rangee({LangueActive::selon("Désignation", "Description"), LangueActive::selon("Unité", "Unit"),
                    LangueActive::selon("Quantité", "Quantity"), LangueActive::selon("P.U.", "Unit"),
                    QStringLiteral("Total")},
                   9, true, alignements);
        for (const DocumentClientLigne& l : complet.lignes) {
            lignes.lignes.append(
                rangee({l.produitNomHistorique, l.uniteHistorique, formatNombrePdf(l.quantite),
                        formatNombrePdf(l.prixUnitaire), formatNombrePdf(l.totalLigne)},
                       9, false, alignements));
        }
        flux.ajouter(lignes);
    }

    // The spacing is inside the condition as well, so a document without payments leaves no double
    // gap before the totals.
    if (!complet.paiements.isEmpty()) {
        flux.ajouter(EspacePdf{14});
        TableauPdf paiements;
        // These widths also add up to 100, with the most room given to the payment method.
        paiements.largeurs = {18, 22, 16, 26, 18};
        paiements.remplissage = 2;
        const QList<Qt::Alignment> alignements{gauche, gauche, gauche, gauche, droite};
        paiements.entete = rangee({QStringLiteral("Date"), LangueActive::selon("Référence", "Reference"),
                                   QStringLiteral("Type"), LangueActive::selon("Mode", "Method"),
                                   LangueActive::selon("Montant", "Amount")},
                                  8, true, alignements);
        for (const PaiementDocumentClient& p : complet.paiements) {
            paiements.lignes.append(rangee(
                {dateHeure(p.datePaiement), p.reference, p.type, p.modePaiement, formatNombrePdf(p.montant)},
                8, false, alignements));
        }
        flux.ajouter(paiements);
    }

    flux.ajouter(EspacePdf{14});
    const QString separateur = LangueActive::selon(" : ", ": ");
    // Adds one right-aligned line to the flow at once, so the order of the calls below is the
    // printed order. Size and weight are raised only for the grand total.
    const auto total = [&](const QString& libelle, double valeur, double taille = 10, bool gras = false) {
        flux.ajouter(texte(libelle + separateur + montant(valeur), taille, gras, droite));
    };
    total(LangueActive::selon("Sous-total", "Subtotal"), d.sousTotal);
    // Zero amounts are left out. With a subtotal of 1000, a discount of 100, no tax and a total of
    // 900, the lines printed are subtotal, discount and TOTAL.
    if (d.remise > 0) {
        total(LangueActive::selon("Remise", "Discount"), d.remise);
    }
    if (d.taxe > 0) {
        total(QStringLiteral("Taxes"), d.taxe);
    }
    total(QStringLiteral("TOTAL"), d.total, 13, true);
    if (d.montantPaye > 0) {
        total(LangueActive::selon("PAYÉ", "PAID"), d.montantPaye);
    }
    if (d.resteDu > 0) {
        total(LangueActive::selon("RESTE DÛ", "BALANCE DUE"), d.resteDu);
    }

    if (renseigne(d.notes)) {
        flux.ajouter(EspacePdf{12});
        flux.ajouter(texte(LangueActive::selon("Observations : ", "Notes: ") + d.notes.trimmed()));
    }
    if (renseigne(d.conditions)) {
        // The gap is 4 when notes come just before, to keep the two texts together, and 12 when
        // the conditions follow the totals directly.
        flux.ajouter(EspacePdf{renseigne(d.notes) ? 4.0 : 12.0});
        flux.ajouter(texte(LangueActive::selon("Conditions", "Terms and conditions") + QStringLiteral(": ") +
                           d.conditions.trimmed()));
    }
    if (reglages.afficherQrCode) {
        flux.ajouter(EspacePdf{14});
        // Encodes the payload built by the ticket service, so scanning either form of a document
        // gives the same text.
        flux.ajouter(
            SymbolePdf{BarcodeRenderer::preparer(
                           TypeSymbole::qr, DocumentClientEscPosService::payloadQr(d, entreprise).toUtf8()),
                       QSizeF(coteQr, coteQr), Qt::AlignHCenter});
        flux.ajouter(EspacePdf{3});
        // Repeats the reference in small print under the symbol, for a reader without a scanner.
        flux.ajouter(texte(d.reference, 8, false, Qt::AlignHCenter));
    }
    // Comes last because the page count used by the footer depends on every block added above.
    return flux.generer();
}

} // namespace zelvan
