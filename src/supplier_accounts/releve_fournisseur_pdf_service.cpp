/*
 * Lays a statement out as an A4 document by queuing blocks in a PdfFlow, which produces the bytes
 * at the end. The small helpers above the methods fix the sizes, alignments and number formats, so
 * that the layout code reads as a list of blocks. Nothing is calculated here: balances, ages and
 * warnings arrive ready in the statement. The period text is static and shared with the thermal
 * ticket, which passes its own separator, so both documents word the period alike.
 */
#include "supplier_accounts/releve_fournisseur_pdf_service.h"

#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/l10n/app_localizations.h"
#include "printing/nom_fichier_document.h"
#include "printing/pdf_flow.h"

namespace zelvan {

namespace {

// Tables use the smaller size because they carry six or seven columns across the page.
constexpr double tailleTexte = 10;
constexpr double tailleTableau = 8;
const QColor fondEntete(0xCF, 0xD8, 0xDC);

QString selon(const char* francais, const char* anglais) {
    return QString::fromUtf8(documentL10n().isFrench() ? francais : anglais);
}

TextePdf texte(const QString& t, double taille = tailleTexte, bool gras = false,
               Qt::Alignment alignement = Qt::AlignLeft) {
    TextePdf p;
    p.texte = t;
    p.taille = taille;
    p.gras = gras;
    p.alignement = alignement;
    return p;
}

// Two decimals with a point and no thousands separator, whatever the system locale: 1234.5 gives
// "1234.50".
QString montant(double v) {
    return QString::number(v, 'f', 2);
}

// The currency goes on the balances and the debt totals; the table cells use montant alone, which
// keeps their columns narrow.
QString devise(double v) {
    return montant(v) + QStringLiteral(" FCFA");
}

QString jour(const QDateTime& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

CellulePdf cellule(const QString& t, bool gras = false, Qt::Alignment alignement = Qt::AlignLeft) {
    return CellulePdf(texte(t, tailleTableau, gras, alignement));
}

QList<CellulePdf> entete(const QList<QString>& titres, const QList<bool>& aDroite) {
    QList<CellulePdf> cellules;
    // value(i) gives false past the end of the list, so a shorter aDroite leaves the remaining
    // headings on the left instead of reading out of range.
    for (qsizetype i = 0; i < titres.size(); ++i)
        cellules << cellule(titres[i], true, aDroite.value(i) ? Qt::AlignRight : Qt::AlignLeft);
    return cellules;
}

} // namespace

QString ReleveFournisseurPdfService::textePeriode(const ReleveCompteFournisseur& releve,
                                                  const QString& separateur) {
    // Without bounds one phrase replaces the whole range. With a single bound, a word stands in
    // for the other, so the separator has text on both sides.
    if (!releve.dateDebut && !releve.dateFin)
        return selon("Toutes les opérations", "All operations");
    return (releve.dateDebut ? jour(*releve.dateDebut) : selon("Origine", "Origin")) + separateur +
           (releve.dateFin ? jour(*releve.dateFin) : selon("Aujourd’hui", "Today"));
}

QString ReleveFournisseurPdfService::nomFichier(const ReleveCompteFournisseur& releve) {
    return QStringLiteral("releve_") +
           nomPourNomFichier(releve.fournisseurNom, QStringLiteral("fournisseur")) + QStringLiteral(".pdf");
}

QByteArray ReleveFournisseurPdfService::generer(const ReleveCompteFournisseur& releve,
                                                const Entreprise& entreprise,
                                                const Etablissement& etablissement,
                                                const QDateTime& emission) const {
    const bool francais = documentL10n().isFrench();
    const QString sep = francais ? QStringLiteral(" : ") : QStringLiteral(": ");
    const QString titre = selon("RELEVÉ DE COMPTE FOURNISSEUR", "SUPPLIER ACCOUNT STATEMENT");
    const ResumeReleveFournisseur& s = releve.resume;

    // The margin is in points: 56.69 / 72 × 2.54 is about 2 cm.
    PdfFlow flux(FormatPagePdf::a4(marge));
    flux.setTitre(titre + QLatin1Char(' ') + releve.fournisseurNom);
    // These blocks are collected apart from the body because they repeat on each page. An address
    // made of spaces is left out, which avoids an empty line there.
    QList<BlocPdf> haut{texte(entreprise.nomAffiche(), 17, true), texte(etablissement.nom)};
    if (!etablissement.adresse.trimmed().isEmpty())
        haut << texte(etablissement.adresse);
    haut << EspacePdf{8};
    flux.setEntete(haut);

    flux.ajouter(texte(titre, 16, true, Qt::AlignHCenter));
    flux.ajouter(EspacePdf{8});
    flux.ajouter(texte(selon("Fournisseur : ", "Supplier: ") + releve.fournisseurNom));
    // The telephone and the address are skipped when empty, so that no label stands without a
    // value.
    if (!releve.fournisseurTelephone.isEmpty())
        flux.ajouter(texte(selon("Téléphone : ", "Phone: ") + releve.fournisseurTelephone));
    if (!releve.fournisseurAdresse.isEmpty())
        flux.ajouter(texte(selon("Adresse", "Address") + QStringLiteral(": ") + releve.fournisseurAdresse));
    flux.ajouter(texte(selon("Période : ", "Period: ") + textePeriode(releve, QStringLiteral(" - "))));
    flux.ajouter(
        texte(selon("Édité le : ", "Issued on: ") + emission.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));

    flux.ajouter(EspacePdf{10});
    TableauPdf soldes;
    // The row reads as a sum from left to right: 100 opening + 50 purchases − 30 payments = 120
    // closing. The four amounts are rounded separately, so the printed figures can differ by a
    // cent from that sum.
    soldes.largeurs = {1, 1, 1, 1};
    soldes.remplissage = 2;
    soldes.lignes.append(
        {CellulePdf(texte(selon("Solde d’ouverture", "Opening balance") + sep + devise(s.soldeOuverture))),
         CellulePdf(texte(selon("Achats", "Purchases") + sep + devise(s.totalAchats))),
         CellulePdf(texte(selon("Paiements", "Payments") + sep + devise(s.totalPaiements))),
         CellulePdf(texte(selon("Solde de clôture", "Closing balance") + sep + devise(s.soldeCloture),
                          tailleTexte, true))});
    flux.ajouter(soldes);

    flux.ajouter(EspacePdf{10});
    TableauPdf operations;
    // The widths, the headings, the alignment flags and the cells of each row share one column
    // order, so adding or moving a column means changing all four.
    operations.largeurs = {1.1, 1.6, 2, 1.1, 1.1, 1.1};
    operations.remplissage = 2;
    operations.bordures = true;
    operations.fondEntete = fondEntete;
    operations.entete =
        entete({QStringLiteral("Date"), selon("Référence", "Reference"), selon("Étiquette", "Label"),
                selon("Débit", "Debit"), selon("Crédit", "Credit"), selon("Solde", "Balance")},
               {false, false, false, true, true, true});
    operations.lignes.reserve(releve.lignes.size());
    // Debit and credit are both printed, a zero as "0.00", where the ticket shows one of the two.
    for (const LigneReleveFournisseur& l : releve.lignes)
        operations.lignes.append({cellule(jour(l.date)), cellule(l.reference), cellule(l.libelle),
                                  cellule(montant(l.debit), false, Qt::AlignRight),
                                  cellule(montant(l.credit), false, Qt::AlignRight),
                                  cellule(montant(l.solde), false, Qt::AlignRight)});
    flux.ajouter(operations);

    flux.ajouter(EspacePdf{12});
    flux.ajouter(
        texte(selon("Dettes ouvertes", "Open debts") + QStringLiteral(" (%1)").arg(s.nombreDettesOuvertes),
              tailleTexte, true));
    // An empty list gives a sentence in place of a table that would have headings and no rows.
    if (releve.dettesOuvertes.isEmpty()) {
        flux.ajouter(texte(selon("Aucune dette ouverte.", "No open debts.")));
    } else {
        TableauPdf dettes;
        dettes.largeurs = {1.6, 1, 1, 1.1, 1.1, 1.1, 1.3};
        dettes.remplissage = 2;
        dettes.bordures = true;
        dettes.fondEntete = fondEntete;
        dettes.entete =
            entete({selon("Bon d’achat", "Purchase bill"), QStringLiteral("Date"),
                    selon("Échéance", "Due date"), QStringLiteral("Initial"), selon("PAYÉ", "PAID"),
                    selon("Restant", "Remaining"), selon("Ancienneté", "Age")},
                   {false, false, false, true, true, true, false});
        // A bill without a due date shows a text in that column, and its age is then the "not due"
        // one. The age is a stored French text, so it stays French under English headings.
        for (const DetteFournisseurOuverteResume& d : releve.dettesOuvertes)
            dettes.lignes.append(
                {cellule(d.reference), cellule(jour(d.dateAchat)),
                 cellule(d.dateEcheance ? jour(*d.dateEcheance) : selon("Non renseignée", "Not provided")),
                 cellule(montant(d.montantInitial), false, Qt::AlignRight),
                 cellule(montant(d.montantPaye), false, Qt::AlignRight),
                 cellule(montant(d.resteDu), false, Qt::AlignRight), cellule(d.anciennete)});
        flux.ajouter(dettes);
    }
    // This line prints even when no debt is open, with zeros. The overdue amount is a part of the
    // open one and must not be added to it.
    flux.ajouter(EspacePdf{6});
    flux.ajouter(texte(selon("Dettes ouvertes", "Open debts") + sep + devise(s.totalDettesOuvertes) +
                       QStringLiteral(" — ") + selon("Échu", "Overdue") + sep + devise(s.totalDettesEchues)));

    // The whole section, title included, disappears when the statement has no warning.
    if (!releve.anomalies.isEmpty()) {
        flux.ajouter(EspacePdf{10});
        flux.ajouter(texte(selon("Avertissements", "Warnings"), tailleTexte, true));
        for (const QString& anomalie : releve.anomalies)
            flux.ajouter(texte(QStringLiteral("• ") + anomalie));
    }

    flux.ajouter(EspacePdf{30});
    TableauPdf signatures;
    signatures.largeurs = {1, 1};
    signatures.lignes.append(
        {CellulePdf(texte(selon("Établi par", "Prepared by"), tailleTexte, true)),
         CellulePdf(texte(selon("Validation", "Approval"), tailleTexte, true, Qt::AlignRight))});
    flux.ajouter(signatures);
    return flux.generer();
}

} // namespace zelvan
