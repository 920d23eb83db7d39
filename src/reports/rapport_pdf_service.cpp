/*
 * Turns an already computed report into a one-table PDF held in memory, hands it to the share
 * service and records the export in the audit journal. The rights are demanded first, then PdfFlow
 * lays out the blocks and the bytes travel in a FichierRapport with the file name, type, period
 * label and language. Sharing and recording work from that value alone, so neither needs the
 * report again. A caller that runs the three steps apart, for instance on different threads, has
 * to keep their order: build, share, record.
 */
#include "reports/rapport_pdf_service.h"

#include "core/audit_writer.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "platform/document_share_service.h"
#include "printing/pdf_flow.h"

#include <cmath>

namespace zelvan {

namespace {

const QColor bleuFonce(0x0D, 0x2B, 0x5E);
const QColor grisFonce(0x42, 0x42, 0x42);
const QColor grisClair(0xBD, 0xBD, 0xBD);
const QColor grisTexte(0x75, 0x75, 0x75);

// The literals hold accented letters such as those of "Bénéfice", so they are decoded as UTF-8; a
// Latin-1 conversion would garble them.
QString selon(bool francais, const char* fr, const char* en) {
    return QString::fromUtf8(francais ? fr : en);
}

TextePdf texte(const QString& t, double taille, bool gras = false, Qt::Alignment alignement = Qt::AlignLeft,
               const QColor& couleur = Qt::black) {
    TextePdf p;
    p.texte = t;
    p.taille = taille;
    p.gras = gras;
    p.alignement = alignement;
    p.couleur = couleur;
    return p;
}

} // namespace

RapportPdfService::RapportPdfService(PermissionAuthorizer& autorisations, DocumentShareService& partage,
                                     AuditWriter& audit)
    : m_autorisations(autorisations), m_partage(partage), m_audit(audit) {}

FichierRapport RapportPdfService::preparer(const QDateTime& moment, const QString& libellePeriode,
                                           const Rapport& rapport, bool francais) {
    // Both rights are demanded before document() runs, so the figures are laid out after the check
    // and not before it.
    m_autorisations.exiger(PermissionsApplication::rapportsExporter);
    m_autorisations.exiger(PermissionsApplication::financesStatistiques);
    FichierRapport f;
    f.octets = document(moment, libellePeriode, rapport, francais);
    f.nomFichier = nomFichier(moment, francais);
    f.mime = QStringLiteral("application/pdf");
    f.libellePeriode = libellePeriode;
    f.francais = francais;
    return f;
}

std::optional<QString> RapportPdfService::partager(const FichierRapport& fichier) {
    // The right may have gone while the file was built.
    m_autorisations.exiger(PermissionsApplication::rapportsExporter);
    DocumentPartage d;
    d.octets = fichier.octets;
    d.nomFichier = fichier.nomFichier;
    d.mime = fichier.mime;
    // The language is the one stored in the file, so the subject matches the document even if the
    // display language changed since it was built. A label "Mars" gives "Rapport - Mars" or
    // "Report - Mars", and the message body repeats it.
    d.sujet = selon(fichier.francais, "Rapport - ", "Report - ") + fichier.libellePeriode;
    d.texte = d.sujet;
    return m_partage.partager(d);
}

void RapportPdfService::journaliser(const FichierRapport& fichier) {
    // The journal text stays French whatever the document's language; the file name in brackets
    // still shows which one was exported, by its Rapport_ or Report_ prefix.
    m_audit.enregistrerSilencieusement(QStringLiteral("export_pdf"),
                                       QStringLiteral("Export PDF du rapport ") + fichier.libellePeriode +
                                           QStringLiteral(" (") + fichier.nomFichier + QLatin1Char(')'),
                                       QStringLiteral("rapports"));
}

void RapportPdfService::exporterRapport(const QDateTime& moment, const QString& libellePeriode,
                                        const Rapport& rapport, bool francais) {
    const FichierRapport f = preparer(moment, libellePeriode, rapport, francais);
    // The returned path is dropped, so a dismissed dialog is recorded like a saved file. An
    // exception thrown here leaves the method before journaliser, and nothing is recorded.
    partager(f);
    journaliser(f);
}

QString RapportPdfService::montant(double valeur) {
    // NaN and infinities become 0 because converting them to an integer is undefined. Halves round
    // away from zero: -1250.5 prints as "-1251 FCFA".
    const double arrondi = std::isfinite(valeur) ? std::round(valeur) : 0.0;
    return QString::number(static_cast<qint64>(arrondi)) + QStringLiteral(" FCFA");
}

QString RapportPdfService::nomFichier(const QDateTime& moment, bool francais) {
    // The day alone enters the name, so two exports of one day in the same language propose the
    // same file name.
    return selon(francais, "Rapport_", "Report_") + moment.date().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".pdf");
}

QByteArray RapportPdfService::document(const QDateTime& moment, const QString& libellePeriode,
                                       const Rapport& r, bool fr) {
    PdfFlow flux(FormatPagePdf::a4(32));
    flux.setTitre(selon(fr, "Rapport de stock", "Stock report"));
    flux.setCreateur(QStringLiteral("ZelVan Rozududu"));
    flux.setAuteur(QStringLiteral("ZelVan Rozududu"));

    // The band: one header row on dark blue, the name on the left, the title on the right.
    TableauPdf bande;
    bande.largeurs = {1, 1};
    bande.entete = {CellulePdf(texte(QStringLiteral("ZelVan Rozududu"), 16, true, Qt::AlignLeft, Qt::white)),
                    CellulePdf(texte(selon(fr, "RAPPORT DE STOCK", "STOCK REPORT"), 16, true, Qt::AlignRight,
                                     Qt::white))};
    bande.fondEntete = bleuFonce;
    bande.remplissage = 14;
    flux.ajouter(bande);
    flux.ajouter(EspacePdf{20});

    // The label is printed as the page passed it, in English too.
    flux.ajouter(texte(selon(fr, "Période : ", "Period: ") + libellePeriode, 13, true));
    flux.ajouter(EspacePdf{14});

    TableauPdf table;
    table.largeurs = {1, 1};
    table.entete = {
        CellulePdf(texte(selon(fr, "Indicateur", "Indicator"), 11, true, Qt::AlignLeft, Qt::white)),
        CellulePdf(
            texte(selon(fr, "Montant / Nombre", "Amount / Count"), 11, true, Qt::AlignLeft, Qt::white))};
    table.fondEntete = grisFonce;
    table.bordures = true;
    table.couleurBordures = grisClair;
    table.remplissage = 8;
    // The rows print in this order. Amounts go through montant(), while the product count is a
    // plain number without currency. The report's counts of sales, purchases and low stock are not
    // printed.
    const QList<std::pair<QString, QString>> lignes = {
        {selon(fr, "Ventes", "Sales"), montant(r.chiffreAffaires)},
        {selon(fr, "Achats", "Purchases"), montant(r.montantAchats)},
        {selon(fr, "Bénéfice", "Profit"), montant(r.benefice)},
        {selon(fr, "Valeur du stock", "Stock value"), montant(r.valeurStock)},
        {selon(fr, "Nombre de produits", "Number of products"), QString::number(r.nombreProduits)},
    };
    for (const auto& [libelle, valeur] : lignes) {
        table.lignes.append({CellulePdf(texte(libelle, 11)), CellulePdf(texte(valeur, 11))});
    }
    flux.ajouter(table);

    // The foot of the page, whatever room the table left.
    const QString genere =
        selon(fr, "Généré le ", "Generated on ") + moment.date().toString(QStringLiteral("dd/MM/yyyy"));
    // The text is captured by value, so the callback owns it however late the flow calls it. Its
    // two integers are ignored: the foot reads the same wherever it is drawn, with the day of the
    // caller's moment and not of the clock.
    flux.setPied([genere](int, int) {
        return QList<BlocPdf>{SeparateurPdf{0.6, grisClair}, EspacePdf{4},
                              texte(genere, 8, false, Qt::AlignLeft, grisTexte)};
    });
    return flux.generer();
}

} // namespace zelvan
