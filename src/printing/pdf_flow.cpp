/*
 * Lays out a list of blocks on pages of one format and returns the finished PDF as bytes. It works
 * in two passes: the first measures each block and records its page and height position, the
 * second draws from those records, which lets the footer show the total page count. Both passes
 * use the same measuring helper on the same writer, so what is drawn fills the space reserved for
 * it. Tables are the one kind of body block split between pages, and only between rows. The boxes
 * and the author are written into the bytes once painting has ended.
 */
#include "printing/pdf_flow.h"

#include "printing/boites_pages_pdf.h"

#include "printing/polices_documents.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <numeric>

namespace zelvan {

namespace {

// Device units per point: the writer works at 720 dots per inch, so that text is measured
// with a tenth of a point's precision while every size here stays in points.
constexpr int resolution = 720;
// Equals 10, so the 0.5-point table border is drawn 5 units wide. Sizes are multiplied by it only
// when they reach the painter or a text line.
constexpr double k = resolution / 72.0;

// ExactMatch stops Qt from replacing a size that is merely close to a standard one with that
// standard size.
QPageSize taillePage(const QSizeF& points) {
    return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
}

// Measures and draws blocks on one writer; every size in and out is in points.
class Mise {
public:
    // Measuring needs the device alone; the painter stays null until setPeintre, which must come
    // before any drawing call.
    explicit Mise(QPaintDevice* device) : m_device(device) {}
    void setPeintre(QPainter* peintre) { m_peintre = peintre; }

    // The visit picks the overload for the block's type. A new block type needs both a hauteurDe
    // and a dessinerBloc, and the two must agree or the blocks below it will overlap or drift.
    double hauteur(const BlocPdf& bloc, double largeur) const {
        return std::visit([&](const auto& b) { return hauteurDe(b, largeur); }, bloc);
    }
    void dessiner(const BlocPdf& bloc, double x, double y, double largeur) const {
        std::visit([&](const auto& b) { dessinerBloc(b, x, y, largeur); }, bloc);
    }
    double hauteurColonne(const QList<BlocPdf>& blocs, double largeur) const {
        double h = 0;
        for (const BlocPdf& b : blocs) {
            h += hauteur(b, largeur);
        }
        return h;
    }
    void dessinerColonne(const QList<BlocPdf>& blocs, double x, double y, double largeur) const {
        for (const BlocPdf& b : blocs) {
            dessiner(b, x, y, largeur);
            y += hauteur(b, largeur);
        }
    }

    // Table parts used by the flow's page breaks.
    QList<double> largeursColonnes(const TableauPdf& t, double largeur) const {
        // The widths are relative weights: 1, 1 and 2 over 400 points give 100, 100 and 200. A sum
        // of zero gives zero-width columns instead of a division by zero.
        const double somme = std::accumulate(t.largeurs.begin(), t.largeurs.end(), 0.0);
        QList<double> l;
        for (const double w : t.largeurs) {
            l.append(somme > 0 ? largeur * w / somme : 0);
        }
        return l;
    }
    // The tallest cell sets the height, with the padding added above and below. Cells beyond the
    // last column are ignored, as they are when the row is drawn.
    double hauteurRangee(const TableauPdf& t, const QList<CellulePdf>& rangee, double largeur) const {
        const QList<double> colonnes = largeursColonnes(t, largeur);
        double h = 0;
        for (int i = 0; i < rangee.size() && i < colonnes.size(); ++i) {
            h = std::max(h, hauteurCellule(rangee[i], colonnes[i] - 2 * t.remplissage));
        }
        return h + 2 * t.remplissage;
    }
    void dessinerRangee(const TableauPdf& t, const QList<CellulePdf>& rangee, double x, double y,
                        double largeur, const QColor& fond) const {
        const QList<double> colonnes = largeursColonnes(t, largeur);
        const double h = hauteurRangee(t, rangee, largeur);
        // The background goes first, since anything painted before it would be covered. A fully
        // transparent colour skips the fill.
        if (fond.alpha() > 0) {
            m_peintre->fillRect(QRectF(x * k, y * k, largeur * k, h * k), fond);
        }
        double cx = x;
        // Runs over the columns, not the cells, so a row with too few cells still gets its
        // complete grid of borders.
        for (int i = 0; i < colonnes.size(); ++i) {
            if (i < rangee.size()) {
                dessinerCellule(rangee[i], cx + t.remplissage, y + t.remplissage,
                                colonnes[i] - 2 * t.remplissage);
            }
            if (t.bordures) {
                m_peintre->save();
                QPen stylo(t.couleurBordures);
                stylo.setWidthF(0.5 * k);
                m_peintre->setPen(stylo);
                m_peintre->setBrush(Qt::NoBrush);
                m_peintre->drawRect(QRectF(cx * k, y * k, colonnes[i] * k, h * k));
                m_peintre->restore();
            }
            cx += colonnes[i];
        }
    }

private:
    // The layout is held by pointer because QTextLayout cannot be copied; the height is in points,
    // unlike the layout's own coordinates.
    struct Lignes {
        std::unique_ptr<QTextLayout> layout;
        double hauteur = 0;
    };

    // Breaks a text into positioned lines. Measuring and drawing both come through here with the
    // same width, which keeps the height reserved equal to the height drawn.
    Lignes disposer(const TextePdf& t, double largeur) const {
        Lignes r;
        QString texte = t.texte;
        // QTextLayout handles a single paragraph and does not break at a newline; the line
        // separator character forces the break inside it.
        texte.replace(QLatin1Char('\n'), QChar::LineSeparator);
        r.layout = std::make_unique<QTextLayout>(texte, PolicesDocuments::police(t.taille, t.gras, t.mono),
                                                 m_device);
        QTextOption option(t.alignement);
        option.setWrapMode(t.sansRetour ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        r.layout->setTextOption(option);
        // Keeps the layout data after endLayout, as the text may be drawn straight afterwards.
        r.layout->setCacheEnabled(true);
        r.layout->beginLayout();
        double y = 0;
        int n = 0;
        while (true) {
            // Zero or less means no limit. Lines past the limit are neither measured nor drawn,
            // and nothing marks the cut.
            if (t.lignesMax > 0 && n >= t.lignesMax) {
                break;
            }
            QTextLine ligne = r.layout->createLine();
            if (!ligne.isValid()) {
                break;
            }
            // Padding and margins can leave a narrow column with no width or a negative one, so
            // the line gets at least one device unit.
            ligne.setLineWidth(std::max(1.0, largeur * k));
            ligne.setPosition(QPointF(0, y));
            y += ligne.height();
            ++n;
            // NoWrap still obeys forced line separators, so stopping here is what holds the text
            // to its first line.
            if (t.sansRetour) {
                break;
            }
        }
        r.layout->endLayout();
        r.hauteur = y / k;
        return r;
    }

    // The right margin is taken off the width here and again in dessinerCellule; both must use the
    // same width or the paragraphs wrap differently from their measure.
    double hauteurCellule(const CellulePdf& c, double largeur) const {
        double h = 0;
        for (const TextePdf& p : c.paragraphes) {
            h += hauteurDe(p, largeur - c.margeDroite);
        }
        return h;
    }
    void dessinerCellule(const CellulePdf& c, double x, double y, double largeur) const {
        for (const TextePdf& p : c.paragraphes) {
            dessinerBloc(p, x, y, largeur - c.margeDroite);
            y += hauteurDe(p, largeur - c.margeDroite);
        }
    }

    double hauteurDe(const TextePdf& t, double largeur) const {
        // An empty paragraph is measured as a single space, so it keeps the height of a line and
        // serves as a blank one although nothing is drawn.
        if (t.texte.isEmpty()) {
            return disposer(TextePdf{QStringLiteral(" "), t.taille, t.gras}, largeur).hauteur;
        }
        return disposer(t, largeur).hauteur;
    }
    void dessinerBloc(const TextePdf& t, double x, double y, double largeur) const {
        if (t.texte.isEmpty()) {
            return;
        }
        Lignes l = disposer(t, largeur);
        m_peintre->setPen(t.couleur);
        l.layout->draw(m_peintre, QPointF(x * k, y * k));
    }

    // Height of the table in one piece, as used inside a column such as the page header. Body
    // tables do not come through here: generer places their rows one by one.
    double hauteurDe(const TableauPdf& t, double largeur) const {
        double h = t.entete.isEmpty() ? 0 : hauteurRangee(t, t.entete, largeur);
        for (const auto& rangee : t.lignes) {
            h += hauteurRangee(t, rangee, largeur);
        }
        return h;
    }
    void dessinerBloc(const TableauPdf& t, double x, double y, double largeur) const {
        if (!t.entete.isEmpty()) {
            dessinerRangee(t, t.entete, x, y, largeur, t.fondEntete);
            y += hauteurRangee(t, t.entete, largeur);
        }
        for (qsizetype r = 0; r < t.lignes.size(); ++r) {
            dessinerRangee(t, t.lignes[r], x, y, largeur, t.fondLigne(r));
            y += hauteurRangee(t, t.lignes[r], largeur);
        }
    }

    static QSizeF ajustee(const ImagePdf& i, double largeur) {
        if (i.image.isNull()) {
            return {};
        }
        // Without a box the image fits a square as wide as the space available: 200 by 100 pixels
        // in 150 points gives 150 by 75. Small images are enlarged in the same way, and a box
        // wider than the space is narrowed to it.
        QSizeF boite = i.boite.isEmpty() ? QSizeF(largeur, largeur) : i.boite;
        boite.setWidth(std::min(boite.width(), largeur));
        return QSizeF(i.image.size()).scaled(boite, Qt::KeepAspectRatio);
    }
    static double xAligne(Qt::Alignment a, double x, double largeur, double w) {
        if (a & Qt::AlignHCenter) {
            return x + (largeur - w) / 2;
        }
        if (a & Qt::AlignRight) {
            return x + largeur - w;
        }
        return x;
    }
    double hauteurDe(const ImagePdf& i, double largeur) const { return ajustee(i, largeur).height(); }
    void dessinerBloc(const ImagePdf& i, double x, double y, double largeur) const {
        const QSizeF s = ajustee(i, largeur);
        if (s.isEmpty()) {
            return;
        }
        const QRectF cible(xAligne(i.alignement, x, largeur, s.width()) * k, y * k, s.width() * k,
                           s.height() * k);
        m_peintre->drawImage(cible, i.image);
    }

    double hauteurDe(const SymbolePdf& s, double) const { return s.taille.height(); }
    void dessinerBloc(const SymbolePdf& s, double x, double y, double largeur) const {
        // Only the width yields to the space available; the height stays as given, matching what
        // hauteurDe reports.
        const double w = std::min(s.taille.width(), largeur);
        s.symbole.dessiner(*m_peintre, QRectF(xAligne(s.alignement, x, largeur, w) * k, y * k, w * k,
                                              s.taille.height() * k));
    }

    double hauteurDe(const SeparateurPdf& s, double) const { return s.epaisseur; }
    void dessinerBloc(const SeparateurPdf& s, double x, double y, double largeur) const {
        m_peintre->fillRect(QRectF(x * k, y * k, largeur * k, s.epaisseur * k), s.couleur);
    }

    double hauteurDe(const EspacePdf& e, double) const { return e.hauteur; }
    void dessinerBloc(const EspacePdf&, double, double, double) const {}

    QPaintDevice* m_device;
    QPainter* m_peintre = nullptr;
};

// Where each body block, or the rows of a table, lands.
struct Placement {
    // Counted from zero; the footer adds one.
    int page = 0;
    double y = 0;
    // Index in the body. A table spread over several pages has one placement for each stretch of
    // rows, all with the same index.
    int bloc = 0;
    // Rows of a table placed here, and whether its header is drawn above them.
    int premiereLigne = 0;
    // One past the last row of the stretch.
    int finLignes = 0;
    bool avecEntete = false;
};

QByteArray boitesExactes(const QByteArray& pdf, const QSizeF& taille) {
    return ecrireBoitesPagesExactes(pdf, {taille});
}

} // namespace

FormatPagePdf FormatPagePdf::a4(double marge) {
    // A4 in points; the margin is in points too.
    return FormatPagePdf{QSizeF(595.28, 841.89), QMarginsF(marge, marge, marge, marge)};
}

FormatPagePdf FormatPagePdf::millimetres(double largeurMm, double hauteurMm, double margeMm) {
    const double m = margeMm * pointsParMillimetre;
    return FormatPagePdf{QSizeF(largeurMm * pointsParMillimetre, hauteurMm * pointsParMillimetre),
                         QMarginsF(m, m, m, m)};
}

PdfFlow::PdfFlow(FormatPagePdf format) : m_format(format) {
    PolicesDocuments::enregistrer();
}

// Measures on a throwaway writer and draws nothing. The resolution must be the one generer sets,
// or the wrapping and heights could differ from the final document.
double PdfFlow::hauteurColonne(const QList<BlocPdf>& blocs, double largeur) {
    PolicesDocuments::enregistrer();
    QBuffer tampon;
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter ecrivain(&tampon);
    ecrivain.setResolution(resolution);
    return Mise(&ecrivain).hauteurColonne(blocs, largeur);
}

QByteArray PdfFlow::generer() {
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter ecrivain(&tampon);
    ecrivain.setResolution(resolution);
    ecrivain.setTitle(m_titre);
    ecrivain.setCreator(m_createur);
    // The page margins are zero so that the painter's origin is the corner of the page; the
    // format's own margins are applied by hand through x, haut and bas.
    ecrivain.setPageLayout(QPageLayout(taillePage(m_format.taille), QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    Mise mise(&ecrivain);

    const double largeur = m_format.largeurContenu();
    const double x = m_format.marges.left();
    const double hauteurEntete = mise.hauteurColonne(m_entete, largeur);
    // The footer's height with a two-digit count stands for every page's.
    const double hauteurPied = m_pied ? mise.hauteurColonne(m_pied(99, 99), largeur) : 0;
    // The body lives between haut and bas, the same on each page. With a page 842 high, margins of
    // 40, a header of 60 and a footer of 20, it runs from 100 to 782.
    const double haut = m_format.marges.top() + hauteurEntete;
    const double bas = m_format.taille.height() - m_format.marges.bottom() - hauteurPied;

    // First pass: where everything goes.
    QList<Placement> placements;
    int page = 0;
    double y = haut;
    for (int i = 0; i < m_corps.size(); ++i) {
        const BlocPdf& bloc = m_corps[i];
        if (const auto* t = std::get_if<TableauPdf>(&bloc)) {
            const double hEntete = t->entete.isEmpty() ? 0 : mise.hauteurRangee(*t, t->entete, largeur);
            // The open stretch of rows: it grows until a page break or the end of the table closes
            // it and stores it.
            Placement p{page, y, i, 0, 0, !t->entete.isEmpty()};
            double yy = y + hEntete;
            for (int r = 0; r < t->lignes.size(); ++r) {
                const double h = mise.hauteurRangee(*t, t->lignes[r], largeur);
                // A row that would cross the bottom moves to the next page, with the header
                // when it repeats (or when the table had not begun); a row too tall for any page
                // is drawn where it stands when it opens one.
                const bool debutDePage = r == p.premiereLigne && p.y <= haut + 0.01;
                // With haut 100, bas 780, and a header and rows of 20, a table starting at 720
                // puts rows 0 and 1 at 740 and 760. Row 2 would end at 800, so it opens the next
                // page, at 120 under a repeated header. The 0.01 absorbs rounding in the sums, so
                // a row ending exactly at bas stays.
                if (yy + h > bas + 0.01 && !debutDePage) {
                    // A stretch without rows is dropped, so a header is not left alone at the
                    // bottom when the first row moves on.
                    if (r > p.premiereLigne) {
                        p.finLignes = r;
                        placements.append(p);
                    }
                    ++page;
                    const bool entete = !t->entete.isEmpty() && (t->repeterEntete || r == 0);
                    p = Placement{page, haut, i, r, r, entete};
                    yy = haut + (entete ? hEntete : 0);
                }
                yy += h;
            }
            // Closes the last stretch. A table with no rows is stored too, which still gets its
            // header drawn.
            p.finLignes = static_cast<int>(t->lignes.size());
            placements.append(p);
            y = yy;
            continue;
        }
        const double h = mise.hauteur(bloc, largeur);
        // A block is moved whole, never split. The second test leaves a block taller than the body
        // at the top of a page, where moving it again would only add an empty page.
        if (y + h > bas + 0.01 && y > haut + 0.01) {
            ++page;
            y = haut;
        }
        placements.append(Placement{page, y, i});
        y += h;
    }
    m_nombrePages = page + 1;

    // Second pass: the drawing, now that the page count is known.
    QPainter peintre(&ecrivain);
    mise.setPeintre(&peintre);
    int courante = 0;
    // Draws what surrounds the body, before the body itself, so the watermark lies underneath. The
    // number received counts from zero.
    auto cadre = [&](int numero) {
        if (!m_filigrane.texte.isEmpty()) {
            const double cote = m_format.taille.width();
            const double h = mise.hauteur(m_filigrane, cote);
            peintre.save();
            // With the origin at the centre of the page, the turn pivots there; drawing from minus
            // half the width and height centres the text, which rises to the right.
            peintre.translate(m_format.taille.width() / 2 * k, m_format.taille.height() / 2 * k);
            peintre.rotate(-45);
            mise.dessiner(m_filigrane, -cote / 2, -h / 2, cote);
            peintre.restore();
        }
        mise.dessinerColonne(m_entete, x, m_format.marges.top(), largeur);
        if (m_pied) {
            // The footer starts at bas and grows downwards, into the space reserved with the
            // two-digit measure.
            mise.dessinerColonne(m_pied(numero + 1, m_nombrePages), x, bas, largeur);
        }
    };
    // Starting the painter has already opened the first page, so it gets its frame without
    // newPage. An empty body therefore still yields one framed page.
    cadre(0);
    for (const Placement& p : placements) {
        // Placements were stored in page order, so moving forward is enough; a page cannot be
        // reopened once newPage has been called.
        while (courante < p.page) {
            ecrivain.newPage();
            ++courante;
            cadre(courante);
        }
        const BlocPdf& bloc = m_corps[p.bloc];
        if (const auto* t = std::get_if<TableauPdf>(&bloc)) {
            double yy = p.y;
            if (p.avecEntete) {
                mise.dessinerRangee(*t, t->entete, x, yy, largeur, t->fondEntete);
                yy += mise.hauteurRangee(*t, t->entete, largeur);
            }
            // The row index counts from the start of the table, not of the stretch, so a
            // background that depends on it carries on across the page break.
            for (int r = p.premiereLigne; r < p.finLignes; ++r) {
                mise.dessinerRangee(*t, t->lignes[r], x, yy, largeur, t->fondLigne(r));
                yy += mise.hauteurRangee(*t, t->lignes[r], largeur);
            }
            continue;
        }
        mise.dessiner(bloc, x, p.y, largeur);
    }
    while (courante + 1 < m_nombrePages) {
        ecrivain.newPage();
        ++courante;
        cadre(courante);
    }
    // Ending the painter makes the writer finish the PDF, including its cross-reference table and
    // trailer. The bytes are incomplete before that, so the steps that rewrite them must come
    // after.
    peintre.end();
    tampon.close();
    const QByteArray exactes = boitesExactes(octets, m_format.taille);
    return m_auteur.isEmpty() ? exactes : ecrireAuteurPdf(exactes, m_auteur);
}

} // namespace zelvan
