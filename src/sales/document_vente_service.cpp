/*
 * Lays out a recorded sale as a PDF, either an A4 invoice that may run over several pages or a
 * single-page ticket for 58 or 80 mm paper. Both paths start from the same checks, amounts and
 * shared blocks for the sale's identity, its QR code and the invitation to pay, then part ways at
 * the format test. The invoice is added to its flow as it is built. The ticket is first gathered
 * as a column of blocks, because its page height depends on the finished content, and only then is
 * its flow created.
 */
#include "sales/document_vente_service.h"

#include "core/language_notifier.h"
#include "printing/barcode_renderer.h"
#include "printing/format_nombre_pdf.h"
#include "printing/image_document.h"
#include "printing/pdf_flow.h"
#include "sales/document_vente_exception.h"

#include <QDateTime>
#include <QImage>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

// The operators' QR pictures that really loaded. The count, from 0 to 2, decides whether the
// invitation is possible and how much height the ticket estimate sets aside for it.
struct Images {
    std::optional<QImage> mtn;
    std::optional<QImage> orange;
    int nombre() const { return (mtn ? 1 : 0) + (orange ? 1 : 0); }
};

// Missing, empty or undecodable bytes give nothing, so a bad picture is dropped and the document
// is still made.
std::optional<QImage> imageDe(const std::optional<QByteArray>& octets) {
    if (!octets || octets->isEmpty()) {
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(*octets) || image.isNull()) {
        return std::nullopt;
    }
    return image;
}

std::optional<QImage> imageOperateur(bool actif, const QString& chemin) {
    // A disabled operator or a blank path ends here, before any file is read.
    if (!actif || chemin.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return imageDe(lireImageDocument(chemin));
}

QString datePdf(const QString& iso) {
    QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        moment = QDateTime::fromString(iso, Qt::ISODate);
    }
    // The quotes make the word between date and time literal instead of a format code:
    // "2024-05-03T14:30:00" becomes "03/05/2024 à 14:30". A text that is no ISO date is printed as
    // it stands.
    return moment.isValid() ? moment.toString(QStringLiteral("dd/MM/yyyy 'à' HH:mm")) : iso;
}

TextePdf texte(const QString& t, double taille, bool gras = false, Qt::Alignment a = Qt::AlignLeft,
               bool mono = false) {
    TextePdf p;
    p.texte = t;
    p.taille = taille;
    p.gras = gras;
    p.alignement = a;
    p.mono = mono;
    return p;
}

EspacePdf espace(double h) {
    return EspacePdf{h};
}

} // namespace

const DocumentVenteThermalLayout& DocumentVenteThermalLayout::mm58() {
    // Built once, on first use, and shared by reference afterwards. The values are given by
    // position, so reordering the fields of the type would silently shift the sizes.
    static const DocumentVenteThermalLayout l{58.0, 3.0, 9.0, 6.0, 8.0, 6.0, 7.5};
    return l;
}

const DocumentVenteThermalLayout& DocumentVenteThermalLayout::mm80() {
    static const DocumentVenteThermalLayout l{80.0, 4.0, 10.0, 6.5, 9.0, 6.5, 8.0};
    return l;
}

// The language object is kept by reference and must outlive the service; the loader is owned and
// may be empty.
DocumentVenteService::DocumentVenteService(const LanguageNotifier& langue,
                                           ChargeurPaiements chargeurPaiements)
    : m_langue(langue), m_chargeurPaiements(std::move(chargeurPaiements)) {}

QString DocumentVenteService::selon(const QString& francais, const QString& anglais) const {
    // Read at each call, so the document follows the language in force when it is made; anything
    // but "fr" falls back to English.
    return m_langue.value() == QLatin1String("fr") ? francais : anglais;
}

// Adds up a ticket's height in whole millimetres without laying it out. On 80 mm paper, three
// short-named items (53 + 18), three filled shop fields (9), the customer (4) and the QR code (25)
// give 109. The result is a lower bound for the page: the generator takes the measured height when
// that is greater.
int DocumentVenteService::hauteurEstimeeMm(const DocumentVenteTicketData& d, bool large, int imagesChargees,
                                           bool invitation) {
    int h = large ? 53 : 50;
    h += static_cast<int>(d.lignes.size()) * (large ? 6 : 8);
    int lignesNom = 0;
    for (const DetailVente& l : d.lignes) {
        // Whole division counts the extra lines of a long name: 45 characters add 2 on 80 mm paper
        // (45 / 20) and 1 on 58 mm (45 / 30), at 3 mm each. A name shorter than the divisor adds
        // none. The 58 mm divisor is larger because the name has the full width there.
        lignesNom += static_cast<int>(l.nomProduit.size()) / (large ? 20 : 30);
    }
    h += 3 * lignesNom;
    for (const QString& t : {d.etablissement.nom, d.etablissement.adresse, d.etablissement.telephone,
                             d.etablissement.email, d.entreprise.niu, d.entreprise.rccm}) {
        if (!t.trimmed().isEmpty()) {
            h += 3;
        }
    }
    if (d.parametres.afficherLogo && d.logo && !d.logo->isEmpty()) {
        h += 15;
    }
    if (d.parametres.afficherClient) {
        h += 4;
    }
    if (!d.parametres.messagePied.trimmed().isEmpty()) {
        h += 5;
    }
    // A long currency label is repeated beside the amounts and can push them onto a second line,
    // hence the extra room above 8 characters.
    if (d.devise.trimmed().size() > 8) {
        h += large ? 25 : 12;
    }
    if (d.parametres.afficherQrCode) {
        h += 25;
    }
    if (invitation) {
        // Two loaded images add 42 x 2 + 28 = 112 mm. The image count matters only when the
        // invitation is printed.
        h += 42 * imagesChargees + 28;
    }
    // The floor keeps a very small sale from giving a stub of a page. The ceiling limits the
    // estimate alone, not the final page, which can still grow to the measured content.
    return std::clamp(h, 78, large ? 750 : 900);
}

// Makes the whole document and returns its bytes. The A4 branch returns from inside the method, so
// everything after it concerns tickets only.
QByteArray DocumentVenteService::genererDocument(const DocumentVenteTicketData& d,
                                                 FormatPapierImpression format) const {
    // Read for each document, so changed payment settings apply to the next one; with no loader,
    // default-built settings stand in.
    const PaiementsElectroniquesSettings paiements =
        m_chargeurPaiements ? m_chargeurPaiements() : PaiementsElectroniquesSettings{};
    Images images{imageOperateur(paiements.mtnActif, paiements.mtnQrImagePath),
                  imageOperateur(paiements.orangeActif, paiements.orangeQrImagePath)};
    const double resteDu = d.resteDu.value_or(0.0);
    // A cancelled sale, a balance of zero or unknown, or no loaded operator image each suffices to
    // leave the invitation out.
    const bool invitation = !d.annulee && resteDu > 0 && images.nombre() > 0;
    // A sale without lines or with a blank reference is refused before any layout, with a message
    // in the user's language.
    if (d.lignes.isEmpty() || d.vente.reference.trimmed().isEmpty()) {
        throw DocumentVenteException(
            selon(QStringLiteral("Les informations de cette vente sont incomplètes."),
                  QStringLiteral("The sale information is incomplete.")));
    }

    const bool a4 = format == FormatPapierImpression::a4;
    // True for A4 as well, since only 58 mm is excluded. The 80 mm layout picked for A4 is
    // harmless: that branch returns before using it.
    const bool large = format != FormatPapierImpression::thermique58mm;
    const DocumentVenteThermalLayout& l =
        large ? DocumentVenteThermalLayout::mm80() : DocumentVenteThermalLayout::mm58();
    const DocumentVenteSettings& p = d.parametres;
    const QString devise = d.deviseAffichee();
    const auto avec = [&](double v) { return formatNombrePdf(v) + QLatin1Char(' ') + devise; };
    // French typography puts a space before the colon, English does not.
    const QString deuxPoints = selon(QStringLiteral(" : "), QStringLiteral(": "));
    const std::optional<QImage> logo = p.afficherLogo ? imageDe(d.logo) : std::nullopt;
    const bool m = !a4; // the ticket's monospaced face
    // Fixes the typeface once for the whole document, so the shared blocks below come out
    // monospaced on a ticket and proportional on the invoice.
    const auto t = [&](const QString& s, double taille, bool gras = false, Qt::Alignment a = Qt::AlignLeft) {
        return texte(s, taille, gras, a, m);
    };

    // The lines naming the sale and its customer, the same on every format.
    const auto identiteVente = [&](double taille) {
        QList<BlocPdf> b;
        b << t(selon(QStringLiteral("Référence : "), QStringLiteral("Reference: ")) + d.vente.reference,
               taille);
        b << t(selon(QStringLiteral("Date : "), QStringLiteral("Date: ")) + datePdf(d.vente.dateVente),
               taille);
        if (p.afficherVendeur && d.vendeurAffiche()) {
            b << t(selon(QStringLiteral("Vendeur : "), QStringLiteral("Seller: ")) + *d.vendeurAffiche(),
                   taille);
        }
        if (p.afficherClient) {
            b << t(selon(QStringLiteral("Client : "), QStringLiteral("Customer: ")) + d.clientNom(), taille);
            if (p.afficherTelephoneClient && d.clientTelephone()) {
                b << t(selon(QStringLiteral("Téléphone : "), QStringLiteral("Phone: ")) +
                           *d.clientTelephone(),
                       taille);
            }
        }
        return b;
    };
    const auto blocQr = [&](double cote) {
        QList<BlocPdf> b;
        // The content is encoded as UTF-8. The side is the caller's choice: 72 on A4, 58 on an 80
        // mm ticket, 48 on a 58 mm one.
        b << SymbolePdf{BarcodeRenderer::preparer(TypeSymbole::qr, d.contenuQrCode().toUtf8()),
                        QSizeF(cote, cote)};
        b << espace(2);
        b << t(d.vente.reference, 7, false, Qt::AlignHCenter);
        return b;
    };
    const auto blocInvitation = [&](bool compact) {
        QList<BlocPdf> b;
        // Picks between the A4 and ticket values written side by side: c(12, 9) is 12 on the
        // invoice and 9 on a ticket. Both formats thus keep the same order and texts.
        const auto c = [&](double plein, double petit) { return compact ? petit : plein; };
        b << SeparateurPdf{};
        b << t(selon(QStringLiteral("Merci pour votre achat"), QStringLiteral("Thank you for your purchase")),
               c(12, 9), true, Qt::AlignHCenter);
        b << espace(c(8, 5));
        b << t(selon(QStringLiteral("Reste à payer : "), QStringLiteral("Balance due: ")) + avec(resteDu),
               c(10, 8), true, Qt::AlignHCenter);
        b << espace(c(10, 6));
        // Each image is tested before it is dereferenced, because the invitation needs only one of
        // the two.
        if (images.mtn) {
            b << t(selon(QStringLiteral("Payer par MTN MoMo"), QStringLiteral("Pay with MTN MoMo")), c(10, 8),
                   true, Qt::AlignHCenter);
            b << espace(4) << ImagePdf{*images.mtn, QSizeF(c(96, 72), c(96, 72))} << espace(c(10, 6));
        }
        if (images.orange) {
            b << t(selon(QStringLiteral("Payer par Orange Money"), QStringLiteral("Pay with Orange Money")),
                   c(10, 8), true, Qt::AlignHCenter);
            b << espace(4) << ImagePdf{*images.orange, QSizeF(c(96, 72), c(96, 72))} << espace(c(8, 5));
        }
        // The reference closes the block so the customer can quote it with the transfer and the
        // payment can be matched to this sale.
        b << t(selon(QStringLiteral("Référence à communiquer : "), QStringLiteral("Payment reference: ")) +
                   d.vente.reference,
               c(9, 7), true, Qt::AlignHCenter);
        return b;
    };
    const QString annulee = selon(QStringLiteral("VENTE ANNULÉE"), QStringLiteral("SALE CANCELLED"));

    if (a4) {
        PdfFlow flux(FormatPagePdf::a4(32));
        flux.setTitre(selon(QStringLiteral("Facture "), QStringLiteral("Invoice ")) + d.vente.reference);
        flux.setCreateur(QStringLiteral("ZelVan Rozududu"));
        flux.setAuteur(QStringLiteral("ZelVan Rozududu"));
        QList<BlocPdf> entete;
        if (logo) {
            entete << ImagePdf{*logo, QSizeF(72, 72)};
        }
        entete << t(d.entreprise.nomAffiche(), 16, true);
        if (!d.etablissement.nom.trimmed().isEmpty()) {
            entete << t(d.etablissement.nom.trimmed(), 9);
        }
        if (p.afficherCoordonnees) {
            for (const QString& champ :
                 {d.etablissement.adresse, d.etablissement.telephone, d.etablissement.email}) {
                if (!champ.trimmed().isEmpty()) {
                    entete << t(champ.trimmed(), 9);
                }
            }
            if (!d.entreprise.niu.trimmed().isEmpty()) {
                entete << t(QStringLiteral("NIU : ") + d.entreprise.niu.trimmed(), 9);
            }
            if (!d.entreprise.rccm.trimmed().isEmpty()) {
                entete << t(QStringLiteral("RCCM : ") + d.entreprise.rccm.trimmed(), 9);
            }
        }
        entete << espace(10) << SeparateurPdf{} << espace(12);
        flux.setEntete(entete);
        const QString message = p.messagePied.trimmed();
        const bool signature = p.afficherSignatureZelvan;
        // The footer is a function because its text depends on the page number and the page count.
        // It copies the message and the flag, so it does not rely on the sale data or the settings
        // when it is called.
        flux.setPied([message, signature](int numero, int total) {
            CellulePdf gauche;
            gauche.paragraphes << texte(message, 8);
            if (signature) {
                gauche.paragraphes << texte(QStringLiteral("ZelVan Rozududu"), 6);
            }
            TableauPdf pied;
            // Shares, not lengths: the message and signature take three quarters of the width, the
            // page number one quarter.
            pied.largeurs = {3, 1};
            pied.lignes = {{gauche, CellulePdf(texte(QStringLiteral("Page %1/%2").arg(numero).arg(total), 8,
                                                     false, Qt::AlignRight))}};
            return QList<BlocPdf>{espace(8), SeparateurPdf{0.4}, espace(4), pied};
        });

        flux.ajouter(
            t(selon(QStringLiteral("FACTURE"), QStringLiteral("INVOICE")), 18, true, Qt::AlignHCenter));
        flux.ajouter(espace(4));
        flux.ajouter(identiteVente(9));
        flux.ajouter(espace(16));
        TableauPdf tableau;
        tableau.bordures = true;
        tableau.remplissage = 3;
        tableau.fondEntete = QColor(207, 216, 220);
        // Asks for the column titles again when the items run on to another page.
        tableau.repeterEntete = true;
        const Qt::Alignment droite = Qt::AlignRight;
        tableau.entete
            << CellulePdf(t(selon(QStringLiteral("N°"), QStringLiteral("No.")), 9, true))
            << CellulePdf(t(selon(QStringLiteral("Désignation"), QStringLiteral("Description")), 9, true))
            << CellulePdf(t(selon(QStringLiteral("Quantité"), QStringLiteral("Quantity")), 9, true, droite));
        // One share per column, in the order of the headings. Headings, shares and the cells of
        // each row must stay equal in number: five with unit prices (shares adding up to 10.1),
        // four without (8.3).
        tableau.largeurs = {0.7, 4.5, 1.3};
        if (p.afficherPrixUnitaire) {
            tableau.entete << CellulePdf(
                t(selon(QStringLiteral("Prix unitaire"), QStringLiteral("Unit price")), 9, true, droite));
            tableau.largeurs << 1.8;
        }
        tableau.entete << CellulePdf(t(QStringLiteral("Total"), 9, true, droite));
        tableau.largeurs << 1.8;
        for (int i = 0; i < d.lignes.size(); ++i) {
            const DetailVente& ligne = d.lignes[i];
            QList<CellulePdf> rangee{CellulePdf(t(QString::number(i + 1), 9)),
                                     CellulePdf(t(ligne.nomProduit, 9)),
                                     CellulePdf(t(ligne.quantiteFormatee(), 9, false, droite))};
            // Must follow the same setting as the heading above. The invoice drops the whole
            // column when prices are hidden, whereas the 80 mm ticket keeps it and prints a dash.
            if (p.afficherPrixUnitaire) {
                rangee << CellulePdf(t(formatNombrePdf(ligne.prixVenteUnitaire), 9, false, droite));
            }
            rangee << CellulePdf(t(formatNombrePdf(ligne.sousTotal), 9, false, droite));
            tableau.lignes << rangee;
        }
        flux.ajouter(tableau);
        flux.ajouter(espace(14));
        flux.ajouter(t(QStringLiteral("TOTAL") + deuxPoints + avec(d.vente.montantTotal), 12, true, droite));
        // A cancelled sale shows the mark in place of the paid and due amounts, but its total
        // stays.
        if (d.annulee) {
            flux.ajouter(espace(4));
            flux.ajouter(t(annulee, 12, true, droite));
        } else {
            // Presence is what counts: a known payment of 0 is printed, an unknown one is left
            // out.
            if (d.montantPaye) {
                flux.ajouter(t(selon(QStringLiteral("PAYÉ"), QStringLiteral("PAID")) + deuxPoints +
                                   avec(*d.montantPaye),
                               10, false, droite));
            }
            if (resteDu > 0) {
                flux.ajouter(t(selon(QStringLiteral("RESTE DÛ"), QStringLiteral("BALANCE DUE")) + deuxPoints +
                                   avec(resteDu),
                               10, false, droite));
            }
        }
        const QString mode = d.vente.modePaiement.value_or(QString()).trimmed();
        if (p.afficherModePaiement && !mode.isEmpty()) {
            flux.ajouter(espace(5));
            flux.ajouter(t(
                selon(QStringLiteral("Mode de paiement : "), QStringLiteral("Payment method: ")) + mode, 9));
        }
        if (p.afficherQrCode) {
            flux.ajouter(espace(16));
            flux.ajouter(blocQr(72));
        }
        // Placed after the totals and the QR code, with the larger A4 sizes.
        if (invitation) {
            flux.ajouter(espace(18));
            flux.ajouter(blocInvitation(false));
        }
        return flux.generer();
    }

    // The thermal column.
    const QString pointilles(large ? 48 : 32, QLatin1Char('.'));
    const auto regle = [&] {
        // One string of dots, 48 or 32 by paper width, asked to stay on a single line so that it
        // cannot wrap into a second row of dots.
        TextePdf r = t(pointilles, l.tailleTexte);
        r.sansRetour = true;
        return r;
    };
    // Blocks are only collected here. They cannot go straight into a flow, because a flow needs
    // its page height at creation and that height is measured from this list.
    QList<BlocPdf> c;
    if (logo) {
        c << ImagePdf{*logo, large ? QSizeF(42, 42) : QSizeF(34, 34)};
    }
    c << t(d.entreprise.nomAffiche().toUpper(), l.tailleEnseigne, true, Qt::AlignHCenter);
    if (!d.etablissement.nom.trimmed().isEmpty()) {
        c << t(d.etablissement.nom.trimmed(), l.tailleCoordonnees, false, Qt::AlignHCenter);
    }
    if (p.afficherCoordonnees) {
        for (const QString& champ :
             {d.etablissement.adresse, d.etablissement.telephone, d.etablissement.email}) {
            if (!champ.trimmed().isEmpty()) {
                c << t(champ.trimmed(), l.tailleCoordonnees, false, Qt::AlignHCenter);
            }
        }
        if (!d.entreprise.niu.trimmed().isEmpty()) {
            c << t(QStringLiteral("NIU : ") + d.entreprise.niu.trimmed(), l.tailleCoordonnees, false,
                   Qt::AlignHCenter);
        }
        if (!d.entreprise.rccm.trimmed().isEmpty()) {
            c << t(QStringLiteral("RCCM : ") + d.entreprise.rccm.trimmed(), l.tailleCoordonnees, false,
                   Qt::AlignHCenter);
        }
    }
    c << espace(3) << regle();
    c << t(selon(QStringLiteral("TICKET DE VENTE"), QStringLiteral("SALES RECEIPT")), l.tailleTitre, true,
           Qt::AlignHCenter);
    c << espace(2);
    c << identiteVente(l.tailleTexte);
    c << espace(2) << regle();
    // Shared by the heading and the item rows, so the columns line up. The shares add up to 11.3,
    // which gives the product name about 46 % of the width.
    const QList<double> colonnes80{5.2, 1.1, 2.2, 2.8};
    if (large) {
        TableauPdf entete;
        entete.largeurs = colonnes80;
        entete.lignes = {
            {CellulePdf(t(selon(QStringLiteral("Produit"), QStringLiteral("Product")), 6, true)),
             CellulePdf(t(selon(QStringLiteral("Qté"), QStringLiteral("Qty")), 6, true, Qt::AlignRight)),
             CellulePdf(t(selon(QStringLiteral("P.U."), QStringLiteral("Unit")), 6, true, Qt::AlignRight)),
             CellulePdf(t(QStringLiteral("Total"), 6, true, Qt::AlignRight))}};
        c << entete << regle();
    }
    for (const DetailVente& ligne : d.lignes) {
        c << espace(2);
        if (large) {
            TableauPdf rangee;
            rangee.largeurs = colonnes80;
            // The dash for a hidden unit price keeps four cells in the row, matching the four
            // shares.
            rangee.lignes = {{CellulePdf(t(ligne.nomProduit, 6.5, true), 3),
                              CellulePdf(t(ligne.quantiteFormatee(), 6.5, false, Qt::AlignRight)),
                              CellulePdf(t(p.afficherPrixUnitaire ? formatNombrePdf(ligne.prixVenteUnitaire)
                                                                  : QStringLiteral("-"),
                                           6.5, false, Qt::AlignRight)),
                              CellulePdf(t(formatNombrePdf(ligne.sousTotal), 6.5, false, Qt::AlignRight))}};
            c << rangee;
        } else {
            // On 58 mm paper the name takes a full line, and the row under it holds "2 x 500" on
            // the left and the line total on the right.
            c << t(ligne.nomProduit, 6.5, true);
            TableauPdf rangee;
            rangee.largeurs = {6, 4};
            const QString detail = p.afficherPrixUnitaire
                                       ? ligne.quantiteFormatee() + QStringLiteral(" x ") +
                                             formatNombrePdf(ligne.prixVenteUnitaire)
                                       : selon(QStringLiteral("Qté"), QStringLiteral("Qty")) +
                                             QLatin1Char(' ') + ligne.quantiteFormatee();
            rangee.lignes = {{CellulePdf(t(detail, 6)),
                              CellulePdf(t(formatNombrePdf(ligne.sousTotal), 6, false, Qt::AlignRight))}};
            c << rangee;
        }
        c << espace(2) << regle();
    }
    const auto rangeeMontant = [&](const QString& libelle, const QString& montant, double taille, bool gras) {
        TableauPdf r;
        // The amount gets five sevenths of the width, since it carries the currency and is usually
        // longer than its label.
        r.largeurs = {2, 5};
        r.lignes = {
            {CellulePdf(t(libelle, taille, gras)), CellulePdf(t(montant, taille, gras, Qt::AlignRight))}};
        return r;
    };
    // The rule before the total follows the one that closed the last item, giving a double line
    // there and a single one after the total.
    c << regle() << rangeeMontant(QStringLiteral("TOTAL"), avec(d.vente.montantTotal), l.tailleTotal, true)
      << regle();
    if (d.annulee) {
        // The paid and due rows are skipped for a cancelled sale, so the strip asks for no money.
        c << espace(2) << t(annulee, l.tailleTitre, true, Qt::AlignHCenter);
    } else {
        if (d.montantPaye) {
            c << rangeeMontant(selon(QStringLiteral("PAYÉ"), QStringLiteral("PAID")), avec(*d.montantPaye),
                               l.tailleTexte, false);
        }
        if (resteDu > 0) {
            c << rangeeMontant(selon(QStringLiteral("RESTE DÛ"), QStringLiteral("BALANCE DUE")),
                               avec(resteDu), l.tailleTexte, true);
        }
    }
    const QString mode = d.vente.modePaiement.value_or(QString()).trimmed();
    if (p.afficherModePaiement && !mode.isEmpty()) {
        c << espace(2)
          << t(selon(QStringLiteral("Paiement : "), QStringLiteral("Payment: ")) + mode, l.tailleTexte);
    }
    if (p.afficherQrCode) {
        c << espace(4);
        c << blocQr(large ? 58 : 48);
    }
    if (invitation) {
        c << espace(5);
        // The compact sizes fit the narrow column: images are 72 wide here against 96 on A4.
        c << blocInvitation(true);
    }
    if (!p.messagePied.trimmed().isEmpty()) {
        c << espace(5) << t(p.messagePied.trimmed(), l.tailleTexte, false, Qt::AlignHCenter);
    }
    if (p.afficherSignatureZelvan) {
        c << t(QStringLiteral("ZelVan Rozududu"), l.tailleCoordonnees, false, Qt::AlignHCenter);
    }

    // The page is as high as the estimate, or as the column itself when that is taller: a
    // long ticket keeps its totals and its QR code.
    const double marge = l.margeMm * FormatPagePdf::pointsParMillimetre;
    // The usable width after both margins: 72 mm on 80 mm paper, 52 mm on 58 mm. It has to match
    // the width of the page created below, or the text would wrap differently from what was
    // measured.
    const double largeurContenu = l.largeurMm * FormatPagePdf::pointsParMillimetre - 2 * marge;
    // Measures the real column in points, adds both margins and one point of slack against
    // rounding, then converts to millimetres. A 300-point column on 80 mm paper gives about 114.2
    // mm.
    const double contenuMm =
        (PdfFlow::hauteurColonne(c, largeurContenu) + 2 * marge + 1) / FormatPagePdf::pointsParMillimetre;
    // Rounding up never cuts the content: 114.2 becomes 115, which wins over an estimate of 109.
    // For a short column the estimate wins and leaves some blank paper.
    const double hauteurMm =
        std::max<double>(hauteurEstimeeMm(d, large, images.nombre(), invitation), std::ceil(contenuMm));
    // The height is final from here on, so any block added to the column must be added before the
    // measurement above.
    PdfFlow flux(FormatPagePdf::millimetres(l.largeurMm, hauteurMm, l.margeMm));
    flux.setTitre(selon(QStringLiteral("Ticket "), QStringLiteral("Receipt ")) + d.vente.reference);
    flux.setCreateur(QStringLiteral("ZelVan Rozududu"));
    flux.setAuteur(QStringLiteral("ZelVan Rozududu"));
    flux.ajouter(c);
    return flux.generer();
}

} // namespace zelvan
