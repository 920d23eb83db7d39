/*
 * Turns a payment history into a PDF report or an XLSX workbook and hands the finished file to the
 * share service. Preparing checks the export right, then produces the bytes, the file name and the
 * MIME type that sharing passes on. The report is laid out through PdfFlow. The spreadsheet goes
 * through a grid of cells marked as text or number, which is written as worksheet XML and packed
 * with a fixed set of package parts.
 */
#include "payments/export_paiements_electroniques.h"

#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"
#include "platform/document_share_service.h"
#include "platform/paquet_zip.h"
#include "printing/classeur_xlsx.h"
#include "printing/pdf_flow.h"

#include <QHash>
#include <algorithm>

namespace zelvan {

namespace {

using Cellule = ExportPaiementsElectroniques::CelluleExcel;

QString texte(const char* francais, const char* anglais, bool fr) {
    return QString::fromUtf8(fr ? francais : anglais);
}

// An absent value becomes an empty string, so the cell is still written and the columns after it
// keep their place.
QString rogne(const std::optional<QString>& t) {
    return t ? t->trimmed() : QString();
}

const QString entetePartie = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");

// Joins lines with a line feed, none after the last, as the constant parts are written.
QString lignes(std::initializer_list<const char*> texteLignes) {
    // The XML declaration goes in first because XML allows nothing before it, not even a blank
    // line.
    QStringList l{entetePartie};
    for (const char* t : texteLignes)
        l << QString::fromUtf8(t);
    return l.join(QLatin1Char('\n'));
}

} // namespace

// The number is turned into text here, and the flag tells the sheet writer to emit it as a numeric
// cell, which a spreadsheet can add up, instead of as a string.
ExportPaiementsElectroniques::CelluleExcel ExportPaiementsElectroniques::CelluleExcel::nombre(double valeur) {
    CelluleExcel c(texteNombre(valeur));
    c.estNombre = true;
    return c;
}

ExportPaiementsElectroniques::ExportPaiementsElectroniques(PermissionAuthorizer& autorisations,
                                                           Horloge& horloge, DocumentShareService& partage)
    : m_autorisations(autorisations), m_horloge(horloge), m_partage(partage) {}

FichierExportPaiements
ExportPaiementsElectroniques::preparer(Format format, const HistoriquePaiements& historique, bool francais) {
    // The page hides the button without the right; the check here is the one that counts.
    if (!m_autorisations.peut(PermissionsApplication::rapportsExporter))
        throw ZelvanException(messagePermission());
    // The clock is read once, so the time in the file name, the one printed at the end of the
    // report and the one given to the package agree even if the minute changes during the work.
    const QDateTime maintenant = m_horloge.maintenant();
    FichierExportPaiements f;
    if (format == Format::pdf) {
        f.octets = genererPdf(historique, francais, maintenant);
        f.nomFichier = nomExport(QStringLiteral("pdf"), maintenant);
        f.mime = mimePdf();
    } else {
        // Reached for whatever is not PDF: a new value of Format would get a spreadsheet until it
        // has a branch of its own.
        f.octets = genererXlsx(grilleExcel(historique, francais), maintenant);
        f.nomFichier = nomExport(QStringLiteral("xlsx"), maintenant);
        f.mime = mimeXlsx();
    }
    return f;
}

// Sends a file made by preparer without touching its bytes, and returns the service's answer
// unchanged for the caller to interpret.
std::optional<QString> ExportPaiementsElectroniques::partager(const FichierExportPaiements& fichier) {
    DocumentPartage d;
    d.octets = fichier.octets;
    d.nomFichier = fichier.nomFichier;
    d.mime = fichier.mime;
    d.sujet = sujet();
    return m_partage.partager(d);
}

// The local time is written to the minute, 14:07 ending the name with _1407, so two exports of one
// format within the same minute share a name.
QString ExportPaiementsElectroniques::nomExport(const QString& extension, const QDateTime& maintenant) {
    return QStringLiteral("paiements_electroniques_") +
           maintenant.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmm")) + QLatin1Char('.') + extension;
}

// ---- Report ----

QByteArray ExportPaiementsElectroniques::genererPdf(const HistoriquePaiements& h, bool fr,
                                                    const QDateTime& maintenant, int* pages) {
    using A = AffichageHistoriquePaiements;
    FormatPagePdf format;
    // A4 in landscape, in points; with the margins of 24 on both sides, 841.89 - 48 = 793.89
    // points of width are left for the content.
    format.taille = QSizeF(841.89, 595.28);
    format.marges = QMarginsF(24, 24, 24, 24);
    PdfFlow flux(format);
    const QString titre = texte("Historique des paiements électroniques", "Electronic payment history", fr);
    flux.setTitre(titre);
    flux.setCreateur(QStringLiteral("ZelVan Rozududu"));
    flux.setAuteur(QStringLiteral("ZelVan Rozududu"));

    flux.ajouter(TextePdf{QStringLiteral("ZelVan Rozududu"), 18, true});
    flux.ajouter(EspacePdf{4});
    flux.ajouter(TextePdf{titre, 16, true});
    flux.ajouter(EspacePdf{4});
    flux.ajouter(TextePdf{h.resumeFiltres(fr)});
    flux.ajouter(EspacePdf{12});
    // The three figures on one line, a few spaces apart; a narrower page wraps them.
    const QString ecart = QString(6, QLatin1Char(' '));
    flux.ajouter(TextePdf{
        QStringList{texte("Transactions : ", "Transactions: ", fr) + QString::number(h.paiements.size()),
                    texte("Montant affiché : ", "Displayed amount: ", fr) + A::montant(h.montantAffiche()),
                    texte("Remboursé : ", "Refunded: ", fr) + A::montant(h.montantRembourse())}
            .join(ecart)});
    flux.ajouter(EspacePdf{14});

    TableauPdf table;
    // One width for each of the eight columns. This list, entetes and the valeurs of each row
    // follow the same order, so adding or moving a column means changing all three.
    table.largeurs = {1.8, 1.5, 1.2, 1.1, 1.2, 1.2, 1.2, 1.5};
    table.fondEntete = QColor(238, 238, 238);
    table.repeterEntete = false;
    table.bordures = true;
    table.couleurBordures = QColor(189, 189, 189);
    table.remplissage = 4;
    const struct {
        const char* fr;
        const char* en;
    } entetes[] = {{"Référence", "Reference"}, {"Vente", "Sale"},      {"Mode", "Method"},
                   {"Montant", "Amount"},      {"Statut", "Status"},   {"Date", "Date"},
                   {"Remboursé", "Refunded"},  {"Utilisateur", "User"}};
    for (const auto& e : entetes)
        table.entete.append(CellulePdf(TextePdf{texte(e.fr, e.en, fr), 8, true}));
    table.lignes.reserve(h.paiements.size());
    for (const PaiementElectronique& p : h.paiements) {
        // Amounts are formatted as display text here, whereas the spreadsheet keeps them as
        // numbers. The refunded total is not read from the payment: the history works it out from
        // the payment's reference.
        const QString valeurs[] = {p.reference,
                                   p.venteReference,
                                   ModesPaiement::libelle(p.modePaiement),
                                   A::montant(p.montant),
                                   A::libelleStatut(p.statut, fr),
                                   A::date(p.dateCreation),
                                   A::montant(h.totalRembourse(p.reference)),
                                   p.utilisateurNom.trimmed()};
        QList<CellulePdf> ligne;
        for (const QString& v : valeurs)
            ligne.append(CellulePdf(TextePdf{v, 7}));
        table.lignes.append(std::move(ligne));
    }
    // The table is moved into the flow and must not be used after this line; rows have to be added
    // before it.
    flux.ajouter(std::move(table));
    flux.ajouter(EspacePdf{12});
    flux.ajouter(TextePdf{texte("Export généré le ", "Export generated on ", fr) + A::date(maintenant), 8});
    QByteArray octets = flux.generer();
    // Read after generer, once the pages have been laid out. The pointer may be null, and preparer
    // leaves the argument out.
    if (pages)
        *pages = flux.nombrePages();
    return octets;
}

// ---- Spreadsheet ----

ExportPaiementsElectroniques::GrilleExcel
ExportPaiementsElectroniques::grilleExcel(const HistoriquePaiements& h, bool fr) {
    using A = AffichageHistoriquePaiements;
    GrilleExcel grille;
    // One row per payment plus the header: 20 payments make 21 rows.
    grille.reserve(h.paiements.size() + 1);
    const struct {
        const char* fr;
        const char* en;
    } entetes[] = {{"Référence paiement", "Payment reference"},
                   {"Référence vente", "Sale reference"},
                   {"Mode", "Method"},
                   {"Montant", "Amount"},
                   {"Statut", "Status"},
                   {"Date", "Date"},
                   {"Référence opérateur", "Operator reference"},
                   {"Utilisateur", "User"},
                   {"Montant remboursé", "Refunded amount"},
                   // U+02BC in J and L, U+2019 in K, as the headers have always been written.
                   {"Date dʼannulation", "Cancellation date"},
                   {"Motif d’annulation", "Cancellation reason"},
                   {"Utilisateur dʼannulation", "Cancellation user"}};
    QList<Cellule> entete;
    for (const auto& e : entetes)
        entete.append(Cellule(texte(e.fr, e.en, fr)));
    // Must be appended before the payments: the sheet writer knows the header only by its being
    // row 0 and gives that row the bold style.
    grille.append(std::move(entete));
    // A list holds a handful of modes and statuses: each label is worked out once.
    QHash<QString, QString> modes;
    // Status labels depend on the language while the key is the code alone. The cache lives for
    // this one call, so French and English labels cannot mix.
    QHash<QString, QString> statuts;
    const auto libelle = [](QHash<QString, QString>& cache, const QString& code, auto calcul) {
        // On a miss the label is computed and inserted, and the iterator then points at the new
        // entry, so both paths end on a stored label. The lambda returns a copy of it, since a
        // later insert may move the entries of the table.
        auto it = cache.constFind(code);
        if (it == cache.cend())
            it = cache.insert(code, calcul(code));
        return *it;
    };
    const auto mode = [](const QString& code) { return ModesPaiement::libelle(code); };
    const auto statut = [fr](const QString& code) { return A::libelleStatut(code, fr); };
    for (const PaiementElectronique& p : h.paiements) {
        // Twelve cells in the order of the headers above. A payment that was not cancelled gets an
        // empty string for the date rather than no cell, which would shift the reason and the user
        // one column to the left.
        grille.append({Cellule(p.reference), Cellule(p.venteReference),
                       Cellule(libelle(modes, p.modePaiement, mode)), Cellule::nombre(p.montant),
                       Cellule(libelle(statuts, p.statut, statut)), Cellule(A::date(p.dateCreation)),
                       Cellule(rogne(p.referenceOperateur)), Cellule(p.utilisateurNom.trimmed()),
                       Cellule::nombre(h.totalRembourse(p.reference)),
                       Cellule(p.dateAnnulation ? A::date(*p.dateAnnulation) : QString()),
                       Cellule(p.motifAnnulation.trimmed()), Cellule(p.utilisateurAnnulation.trimmed())});
    }
    return grille;
}

namespace {

// Appends one code point as one to four UTF-8 bytes: the lead byte carries the high bits, each
// following byte six more. For é, U+00E9, the shift by 6 gives 3 and the low six bits give 0x29,
// hence the bytes C3 A9. The caller must pass a whole code point, since half a surrogate pair
// would give three bytes that are not valid UTF-8.
void ajouterUtf8(QByteArray& x, char32_t c) {
    if (c < 0x80) {
        x.append(static_cast<char>(c));
    } else if (c < 0x800) {
        x.append(static_cast<char>(0xC0 | (c >> 6)));
        x.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        x.append(static_cast<char>(0xE0 | (c >> 12)));
        x.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        x.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        x.append(static_cast<char>(0xF0 | (c >> 18)));
        x.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        x.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        x.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The cell text as UTF-8, written straight into the sheet: what XML 1.0 forbids dropped,
// then the five entities. One pass gives the bytes of retirerHorsXml, echapperXml and
// toUtf8 one after the other (no replacement text holds a character another one replaces
// but the ampersand, which is handled first there and here alike), without their copies.
void ajouterTexteCellule(QByteArray& x, const QString& t) {
    // Counts UTF-16 units, not characters: one beyond U+FFFF takes two units, which the loop has
    // to read together.
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = t.at(i).unicode();
        // A pair is joined into one code point, D83D DE00 giving U+1F600, and its second unit is
        // skipped. A high half without its partner is dropped, as neither UTF-8 nor XML can hold
        // it; the bounds test comes first so that a text ending in one is not read past its end.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(t.at(i + 1).unicode())) {
                ajouterUtf8(x, QChar::surrogateToUcs4(static_cast<char16_t>(c), t.at(i + 1).unicode()));
                ++i;
            }
            continue;
        }
        // A low half seen here has no high half before it, because the branch above consumes those
        // that do. U+FFFE and U+FFFF are not XML characters either.
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            continue;
        // Inside the switch, continue moves on to the next character of the text, while break only
        // leaves the switch. Characters without an entity therefore go on to the control check
        // below.
        switch (c) {
        case u'&':
            x.append("&amp;");
            continue;
        case u'<':
            x.append("&lt;");
            continue;
        case u'>':
            x.append("&gt;");
            continue;
        case u'"':
            x.append("&quot;");
            continue;
        case u'\'':
            x.append("&apos;");
            continue;
        default:
            break;
        }
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows, so a cell text with several lines keeps its breaks.
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            continue;
        ajouterUtf8(x, c);
    }
}

// The worksheet as the bytes that go into the package.
QByteArray feuilleUtf8(const ExportPaiementsElectroniques::GrilleExcel& grille) {
    QByteArray x;
    // About 110 bytes a cell: one allocation for the whole sheet in most cases.
    x.reserve(256 + grille.size() * 12 * 110);
    x.append(entetePartie.toUtf8());
    x.append("\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">\n"
             "<sheetData>\n");
    // The letters of each column once for the whole sheet.
    qsizetype colonnes = 0;
    // Rows may differ in length, and the widest one sets how many letters are prepared, so
    // lettres[c] below stays in range. An empty grid gives no letters and a sheet without rows.
    for (const auto& rangee : grille)
        colonnes = std::max(colonnes, rangee.size());
    QList<QByteArray> lettres;
    // Excel columns are numbered from 1 and the list is indexed from 0, so lettres[0] belongs to
    // column 1.
    for (qsizetype c = 1; c <= colonnes; ++c)
        lettres.append(ExportPaiementsElectroniques::nomColonneExcel(static_cast<int>(c)).toLatin1());
    for (qsizetype r = 0; r < grille.size(); ++r) {
        // Rows are numbered from 1 too: the cell grille[1][3], the amount of the first payment, is
        // written as D2.
        const QByteArray numero = QByteArray::number(r + 1);
        const bool entete = r == 0;
        x.append("<row r=\"");
        x.append(numero);
        x.append("\">\n");
        const auto& rangee = grille[r];
        for (qsizetype c = 0; c < rangee.size(); ++c) {
            const auto& cel = rangee[c];
            x.append("<c r=\"");
            x.append(lettres[c]);
            x.append(numero);
            x.append('"');
            if (cel.estNombre) {
                // Style 1 is the second entry of cellXfs in the styles part, the one with the bold
                // font. Reordering those entries would change how the header looks.
                if (entete)
                    x.append(" s=\"1\"");
                x.append("><v>");
                // Copied without escaping, so a cell flagged as a number must hold plain number
                // text, as CelluleExcel::nombre makes it.
                x.append(cel.valeur.toLatin1());
                x.append("</v></c>\n");
            } else {
                // The text sits in the cell itself, which is why the package has no shared strings
                // part.
                x.append(entete ? " t=\"inlineStr\" s=\"1\">" : " t=\"inlineStr\">");
                // Without this attribute a reader may drop the blanks at the start and end of the
                // text.
                x.append("<is><t xml:space=\"preserve\">");
                ajouterTexteCellule(x, cel.valeur);
                x.append("</t></is></c>\n");
            }
        }
        x.append("</row>\n");
    }
    x.append("</sheetData>\n</worksheet>\n");
    return x;
}

} // namespace

QString ExportPaiementsElectroniques::feuilleExcel(const GrilleExcel& grille) {
    // Decodes the very bytes that go into the package, so the text returned here cannot differ
    // from the sheet in the exported file.
    return QString::fromUtf8(feuilleUtf8(grille));
}

// The parts name one another: the content types and the relationships give the paths, and the r:id
// in the workbook must match an Id in its relationships. Renaming a part or an identifier in one
// place only leaves a workbook that does not open.
const QList<std::pair<QString, QString>>& ExportPaiementsElectroniques::partiesConstantes() {
    // Built on the first call and kept for the life of the program, so the reference returned
    // stays valid and later exports reuse the same texts.
    static const QList<std::pair<QString, QString>> parties{
        {QStringLiteral("[Content_Types].xml"),
         lignes(
             {R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)",
              R"(  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)",
              R"(  <Default Extension="xml" ContentType="application/xml"/>)",
              R"(  <Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)",
              R"(  <Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)",
              R"(  <Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)",
              R"(</Types>)"})},
        {QStringLiteral("_rels/.rels"),
         lignes(
             {R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)",
              R"(  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)",
              R"(</Relationships>)"})},
        {QStringLiteral("xl/workbook.xml"),
         lignes({R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")",
                 R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)",
                 R"(  <sheets>)", R"(    <sheet name="Paiements" sheetId="1" r:id="rId1"/>)",
                 R"(  </sheets>)", R"(</workbook>)"})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         lignes(
             {R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)",
              R"(  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)",
              R"(  <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)",
              R"(</Relationships>)"})},
        {QStringLiteral("xl/styles.xml"),
         lignes({R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)",
                 R"(  <fonts count="2">)", R"(    <font><sz val="11"/><name val="Calibri"/></font>)",
                 R"(    <font><b/><sz val="11"/><name val="Calibri"/></font>)", R"(  </fonts>)",
                 R"(  <fills count="2">)", R"(    <fill><patternFill patternType="none"/></fill>)",
                 R"(    <fill><patternFill patternType="gray125"/></fill>)", R"(  </fills>)",
                 R"(  <borders count="1"><border/></borders>)", R"(  <cellStyleXfs count="1">)",
                 R"(    <xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)", R"(  </cellStyleXfs>)",
                 R"(  <cellXfs count="2">)",
                 R"(    <xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)",
                 R"(    <xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0"/>)", R"(  </cellXfs>)",
                 R"(</styleSheet>)"})},
    };
    return parties;
}

QByteArray ExportPaiementsElectroniques::genererXlsx(const GrilleExcel& grille, const QDateTime& quand) {
    PaquetZip paquet;
    for (const auto& [nom, contenu] : partiesConstantes())
        paquet.ajouter(nom, contenu.toUtf8());
    // The path must remain the one declared in the content types and targeted by rId1 of the
    // workbook's relationships, or the sheet would not be found.
    paquet.ajouter(QStringLiteral("xl/worksheets/sheet1.xml"), feuilleUtf8(grille));
    return paquet.generer(quand);
}

// This and the next function forward to the shared workbook code, while the export itself applies
// the same rules in ajouterTexteCellule. A change to what is dropped or escaped has to be made in
// both places to keep them equal.
QString ExportPaiementsElectroniques::retirerHorsXml(const QString& t) {
    return ClasseurXlsx::retirerHorsXml(t);
}

QString ExportPaiementsElectroniques::echapperXml(const QString& t) {
    return ClasseurXlsx::echapperXml(t);
}

QString ExportPaiementsElectroniques::nomColonneExcel(int colonne) {
    return ClasseurXlsx::nomColonneExcel(colonne);
}

QString ExportPaiementsElectroniques::texteNombre(double v) {
    return ClasseurXlsx::texteNombre(v);
}

} // namespace zelvan
