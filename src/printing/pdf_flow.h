#pragma once

#include "printing/barcode_renderer.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <variant>

namespace zelvan {

// The page of a flow: its size and margins in PDF points (1/72 inch).
struct FormatPagePdf {
    QSizeF taille{595.28, 841.89};
    QMarginsF marges{32, 32, 32, 32};

    static constexpr double pointsParMillimetre = 72.0 / 25.4;
    // A4 portrait with `marge` points on every side.
    static FormatPagePdf a4(double marge = 32);
    // A page of `largeurMm` by `hauteurMm` with `margeMm` on every side, converted at
    // 72/25.4 points per millimetre (a thermal roll's page).
    static FormatPagePdf millimetres(double largeurMm, double hauteurMm, double margeMm);
    double largeurContenu() const { return taille.width() - marges.left() - marges.right(); }
};

// A paragraph: its size in points, bold, alignment, and the fonts of a document (Liberation
// Sans, or Liberation Mono for `mono`). Wrapped at word boundaries to the width it is given
// (a word longer than the width is cut); `lignesMax` above 0 keeps that many lines at most;
// `sansRetour` keeps it on one line whatever its length (a dotted rule); `couleur` is the
// colour of its letters.
struct TextePdf {
    QString texte;
    double taille = 9;
    bool gras = false;
    Qt::Alignment alignement = Qt::AlignLeft;
    int lignesMax = 0;
    bool sansRetour = false;
    bool mono = false;
    QColor couleur = Qt::black;
};

// One cell of a table row: paragraphs one under the other, and room left free on its right.
struct CellulePdf {
    QList<TextePdf> paragraphes;
    double margeDroite = 0;

    CellulePdf() = default;
    CellulePdf(TextePdf texte, double droite = 0) : paragraphes{std::move(texte)}, margeDroite(droite) {}
};

// Rows of cells over columns of relative widths (the widths share the flow's width in their
// proportions). A header row, when given, is drawn on `fondEntete` and, with
// `repeterEntete`, again at the top of every page the table continues on; rows never split.
// `bordures` draws a thin frame of `couleurBordures` round each cell; `remplissage` is the
// inner space of a cell on every side. `fondLignesImpaires` fills the first, third… body
// rows, counted from the table's first row whatever page they land on.
struct TableauPdf {
    QList<double> largeurs;
    QList<CellulePdf> entete;
    QColor fondEntete = Qt::transparent;
    bool repeterEntete = true;
    QList<QList<CellulePdf>> lignes;
    bool bordures = false;
    QColor couleurBordures = QColor(160, 160, 160);
    double remplissage = 0;
    QColor fondLignesImpaires = Qt::transparent;

    QColor fondLigne(qsizetype ligne) const {
        return ligne % 2 == 0 ? fondLignesImpaires : QColor(Qt::transparent);
    }
};

// A picture fitted inside `boite` without distortion, placed by `alignement` across the flow.
// Its height is the fitted picture's; an image that is null takes no room.
struct ImagePdf {
    QImage image;
    QSizeF boite;
    Qt::Alignment alignement = Qt::AlignHCenter;
};

// A prepared QR code or barcode drawn as filled rectangles in `taille`.
struct SymbolePdf {
    SymboleCodeBarres symbole;
    QSizeF taille;
    Qt::Alignment alignement = Qt::AlignHCenter;
};

// A horizontal line across the flow.
struct SeparateurPdf {
    double epaisseur = 0.6;
    QColor couleur = QColor(120, 120, 120);
};

// Empty vertical room.
struct EspacePdf {
    double hauteur = 0;
};

using BlocPdf = std::variant<TextePdf, TableauPdf, ImagePdf, SymbolePdf, SeparateurPdf, EspacePdf>;

// The one PDF layout of the system, on QPdfWriter and QPainter: blocks flowed down the pages
// of one format, a header drawn at the top and a footer at the bottom of every page, and
// tables that continue on the next page. It lays everything out twice: first to count the
// pages, then to draw, so that a footer can say "Page n/N". Text is written as text with
// the bundled fonts only (PolicesDocuments), pictures as images, codes as vector shapes.
//
//     PdfFlow flux(FormatPagePdf::a4());
//     flux.setEntete({TextePdf{nom, 16, true}});
//     flux.setPied([](int n, int total) { return QList<BlocPdf>{TextePdf{...}}; });
//     flux.ajouter(TableauPdf{...});
//     QByteArray pdf = flux.generer();
class PdfFlow {
public:
    using Pied = std::function<QList<BlocPdf>(int numero, int total)>;

    explicit PdfFlow(FormatPagePdf format);

    void setTitre(const QString& titre) { m_titre = titre; }
    void setCreateur(const QString& createur) { m_createur = createur; }
    // The document's author in its information dictionary (none when empty).
    void setAuteur(const QString& auteur) { m_auteur = auteur; }
    void setEntete(QList<BlocPdf> entete) { m_entete = std::move(entete); }
    // Built once per page with its number (from 1) and the page count.
    void setPied(Pied pied) { m_pied = std::move(pied); }
    // A word drawn across the middle of every page, under the content, at 45 degrees (a
    // draft that must never pass for the document itself); none when its text is empty.
    void setFiligrane(TextePdf filigrane) { m_filigrane = std::move(filigrane); }
    void ajouter(BlocPdf bloc) { m_corps.append(std::move(bloc)); }
    void ajouter(const QList<BlocPdf>& blocs) { m_corps.append(blocs); }

    // The document's bytes.
    QByteArray generer();
    // The pages of the last `generer`.
    int nombrePages() const { return m_nombrePages; }

    // The height, in points, that `blocs` take one under the other in a column of `largeur`
    // points, as the flow lays them out (what a page sized to its content needs).
    static double hauteurColonne(const QList<BlocPdf>& blocs, double largeur);

private:
    FormatPagePdf m_format;
    QString m_titre;
    QString m_createur;
    QString m_auteur;
    QList<BlocPdf> m_entete;
    Pied m_pied;
    TextePdf m_filigrane;
    QList<BlocPdf> m_corps;
    int m_nombrePages = 0;
};

} // namespace zelvan
