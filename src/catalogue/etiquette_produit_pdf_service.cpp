/*
 * Lays out product labels and draws them into a PDF, on A4 sheets or on long pages for a roll.
 * generer has the sheet computed, then validates and encodes each line once, stacks its items with
 * Pile into an EtiquettePreparee, and draws that result at each cell showing a copy. Label
 * geometry is in points, while text positions and symbol areas are in device units, k to the
 * point; mixing the two puts items ten times off. Faces and their metrics are shared through one
 * Polices tied to the writer, which must therefore outlive it.
 */
#include "catalogue/etiquette_produit_pdf_service.h"

#include "catalogue/code_produit_exception.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/planche_etiquettes_service.h"
#include "core/enterprise_context.h"
#include "core/language_notifier.h"
#include "printing/barcode_renderer.h"
#include "printing/boites_pages_pdf.h"
#include "printing/polices_documents.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace zelvan {

namespace {

// Device units per point: the writer works at 720 dots per inch, so that text is measured
// with a tenth of a point's precision while every size here stays in points.
constexpr int resolution = 720;
// 720 / 72 gives 10 device units per point, so a label 100 points wide covers 1000 units.
constexpr double k = resolution / 72.0;
constexpr double mm = MiseEnPageEtiquettes::pointsParMm;
const QColor grisFonce(0x61, 0x61, 0x61);

QPageSize taillePage(const QSizeF& points) {
    // ExactMatch keeps the size as given; a fuzzy match could replace it with a nearby standard
    // size.
    return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
}

std::optional<TypeSymbole> symbologie(const QString& typeCode) {
    if (typeCode == QLatin1String("EAN13")) {
        return TypeSymbole::ean13;
    }
    if (typeCode == QLatin1String("EAN8")) {
        return TypeSymbole::ean8;
    }
    if (typeCode == QLatin1String("UPC_A")) {
        return TypeSymbole::upcA;
    }
    if (typeCode == QLatin1String("QR")) {
        return TypeSymbole::qr;
    }
    if (typeCode == QLatin1String("CODE39")) {
        return TypeSymbole::code39;
    }
    if (typeCode == QLatin1String("CODE128") || typeCode == QLatin1String("INTERNE") ||
        typeCode == QLatin1String("AUTRE")) {
        return TypeSymbole::code128;
    }
    return std::nullopt;
}

// The faces of one document, each measured once on its writer.
class Polices {
public:
    explicit Polices(QPaintDevice* device) : m_device(device) {}

    // Returns the index of a face, adding it on first use. The key joins size and weight, so 6.5
    // bold is 6.5g and 6.5 regular is 6.5r. Indices stay valid because the lists only grow, but a
    // reference from police or mesures may dangle once a new face is added.
    int indice(double taille, bool gras) {
        const QString cle = QString::number(taille) + (gras ? QLatin1Char('g') : QLatin1Char('r'));
        if (const auto trouve = m_indices.constFind(cle); trouve != m_indices.cend()) {
            return *trouve;
        }
        const QFont police = PolicesDocuments::police(taille, gras);
        m_polices.append(police);
        m_mesures.append(QFontMetricsF(police, m_device));
        const int i = static_cast<int>(m_polices.size()) - 1;
        m_indices.insert(cle, i);
        return i;
    }
    const QFont& police(int i) const { return m_polices.at(i); }
    const QFontMetricsF& mesures(int i) const { return m_mesures.at(i); }

private:
    QPaintDevice* m_device;
    QHash<QString, int> m_indices;
    QList<QFont> m_polices;
    QList<QFontMetricsF> m_mesures;
};

// At most `lignesMax` lines of `texte` within `largeur` device units, cut at white space (a
// word wider than the line is cut where it overflows); the last line kept ends with an
// ellipsis when text is left over.
QStringList couper(const QString& texte, const QFontMetricsF& mesures, double largeur, int lignesMax) {
    static const QRegularExpression blancs(QStringLiteral("\\s+"));
    const QStringList mots = texte.split(blancs, Qt::SkipEmptyParts);
    QStringList lignes;
    QString courante;
    qsizetype mot = 0;
    // The text not yet placed: the line being built, then the words from mot onward, so that the
    // last line is shortened from the whole remainder.
    const auto reste = [&] {
        QStringList r;
        if (!courante.isEmpty()) {
            r << courante;
        }
        for (qsizetype i = mot; i < mots.size(); ++i) {
            r << mots.at(i);
        }
        return r.join(QLatin1Char(' '));
    };
    while (mot < mots.size()) {
        // The last permitted line takes the whole remainder, and elidedText shortens it only if it
        // is too wide. With lignesMax at 2, this is reached as soon as one line is full. lignesMax
        // must be at least 1, or the test never matches and the count has no limit.
        if (static_cast<int>(lignes.size()) == lignesMax - 1) {
            lignes << mesures.elidedText(reste(), Qt::ElideRight, largeur);
            return lignes;
        }
        const QString candidat =
            courante.isEmpty() ? mots.at(mot) : courante + QLatin1Char(' ') + mots.at(mot);
        if (mesures.horizontalAdvance(candidat) <= largeur) {
            courante = candidat;
            ++mot;
            continue;
        }
        if (courante.isEmpty()) {
            // A word wider than the line: as many of its characters as fit, the rest goes on.
            const QString& seul = mots.at(mot);
            // Starting at one character guarantees progress even when the width cannot hold a
            // single one.
            qsizetype n = 1;
            while (n < seul.size() && mesures.horizontalAdvance(seul.left(n + 1)) <= largeur) {
                ++n;
            }
            lignes << seul.left(n);
            const QString suite = seul.mid(n);
            // Reached for a one-character word wider than the line, which has no tail to carry
            // over.
            if (suite.isEmpty()) {
                ++mot;
            } else {
                courante = suite;
                ++mot;
                // The tail starts the next line as a word of its own.
                if (mesures.horizontalAdvance(courante) > largeur) {
                    // A tail that is still too wide goes back in front of the remaining words and
                    // is cut by a recursive call. The last-line test above has left at least one
                    // line unused, so the limit passed on is 1 or more.
                    QStringList restants = mots.mid(mot);
                    restants.prepend(courante);
                    courante.clear();
                    return lignes + couper(restants.join(QLatin1Char(' ')), mesures, largeur,
                                           lignesMax - static_cast<int>(lignes.size()));
                }
            }
            continue;
        }
        // The word that did not fit is not consumed: mot stays, and the next turn tries it on an
        // empty line.
        lignes << courante;
        courante.clear();
    }
    if (!courante.isEmpty()) {
        lignes << courante;
    }
    // Blank text gives one empty line, so the item still takes up a line's height in the stack.
    if (lignes.isEmpty()) {
        lignes << QString();
    }
    return lignes;
}

// A linear code is read only with white space on either side of its bars: ten modules (the
// narrowest bar's width) are kept free on each side inside the code's area, and the bars are
// stretched over the rest. A QR code keeps its square, centred in the area.
QRectF zoneAvecSilence(const SymboleCodeBarres& symbole, const QRectF& zone) {
    if (symbole.type == TypeSymbole::qr || symbole.estVide() || symbole.largeur <= 0) {
        return zone;
    }
    // The narrowest rectangle with a positive width counts as one module; the full width is the
    // starting value, so the division below never meets a zero.
    double module = symbole.largeur;
    for (const QRectF& r : symbole.rectangles) {
        if (r.width() > 0) {
            module = std::min(module, r.width());
        }
    }
    const double modules = symbole.largeur / module;
    // The area is shared between the bars and 20 silent modules. For 95 modules in an area 230
    // units wide, each side keeps 230 * 10 / 115 = 20 units and the bars get 190, or 2 units per
    // module.
    const double silence = zone.width() * 10 / (modules + 20);
    return zone.adjusted(silence, 0, -silence, 0);
}

// One label of a line, laid out once in label coordinates (points from its top left corner)
// and drawn at every cell that shows it.
struct EtiquettePreparee {
    struct Texte {
        int police = 0;
        QColor couleur = Qt::black;
        // Relative to the label's corner; dessiner adds the cell's origin.
        QPointF position; // start of the baseline, device units
        QString texte;
    };
    QList<Texte> textes;
    SymboleCodeBarres symbole;
    QRectF zoneSymbole; // device units

    void dessiner(QPainter& p, const Polices& polices, const QPointF& origine) const {
        // The origin arrives in points, whereas the stored positions are already in device units,
        // so only the origin is scaled.
        const QPointF o(origine.x() * k, origine.y() * k);
        symbole.dessiner(p, zoneSymbole.translated(o));
        for (const Texte& t : textes) {
            p.setFont(polices.police(t.police));
            p.setPen(t.couleur);
            p.drawText(t.position + o, t.texte);
        }
    }
};

// The items of a label from top to bottom, stacked in its inner area and centred across it.
class Pile {
public:
    // The faces are held by reference and must outlive the stack; the inner area is in points.
    Pile(Polices& polices, const QRectF& interieur) : m_polices(polices), m_interieur(interieur) {}

    void texte(const QString& texte, double taille, bool gras, const QColor& couleur, int lignesMax) {
        const int police = m_polices.indice(taille, gras);
        // The metrics are fetched after indice, since adding a face may move the list they live
        // in.
        const QFontMetricsF& m = m_polices.mesures(police);
        Element e;
        e.police = police;
        e.couleur = couleur;
        e.lignes =
            lignesMax <= 1
                ? QStringList{m.elidedText(texte.simplified(), Qt::ElideRight, m_interieur.width() * k)}
                : couper(texte, m, m_interieur.width() * k, lignesMax);
        // Font metrics are in device units, so the height is brought back to points like the other
        // heights of the stack.
        e.hauteur = e.lignes.size() * m.height() / k;
        m_elements.append(e);
    }
    // A gap keeps police at -1, which makes disposer move down without drawing.
    void espace(double hauteur) {
        Element e;
        e.hauteur = hauteur;
        m_elements.append(e);
    }
    void symbole(const SymboleCodeBarres& symbole, double hauteur, double margeCote) {
        Element e;
        e.estSymbole = true;
        e.hauteur = hauteur;
        e.margeCote = margeCote;
        m_elements.append(e);
        // The stack holds a single symbol: a second call would replace the first one's bars while
        // both elements kept their place.
        m_symbole = symbole;
    }

    // The symbol gives up height when the texts would leave the box, never below half its
    // own: the price and the texts under it stay on the label.
    EtiquettePreparee disposer() {
        double total = 0;
        for (const Element& e : m_elements) {
            total += e.hauteur;
        }
        const double trop = total - m_interieur.height();
        for (Element& e : m_elements) {
            if (e.estSymbole && trop > 0) {
                // A symbol 40 points high with an excess of 12 shrinks to 28; with an excess of 30
                // it stops at 20, half its height.
                e.hauteur = std::max(e.hauteur / 2, e.hauteur - trop);
            }
        }
        EtiquettePreparee etiquette;
        etiquette.symbole = m_symbole;
        double y = m_interieur.top();
        for (const Element& e : m_elements) {
            if (e.estSymbole) {
                // The side margin comes off both ends first, then zoneAvecSilence takes the silent
                // modules out of what is left.
                etiquette.zoneSymbole = zoneAvecSilence(
                    m_symbole, QRectF((m_interieur.left() + e.margeCote) * k, y * k,
                                      (m_interieur.width() - 2 * e.margeCote) * k, e.hauteur * k));
            } else if (e.police >= 0) {
                const QFontMetricsF& m = m_polices.mesures(e.police);
                double ligneY = y * k;
                for (const QString& ligne : e.lignes) {
                    const double largeur = m.horizontalAdvance(ligne);
                    // Half of the free width goes to the left of the line, which centres it in the
                    // inner area.
                    const double x = m_interieur.left() * k + (m_interieur.width() * k - largeur) / 2;
                    // drawText places text by its baseline, so the ascent is added to the top of
                    // the line.
                    etiquette.textes.append({e.police, e.couleur, QPointF(x, ligneY + m.ascent()), ligne});
                    ligneY += m.height();
                }
            }
            y += e.hauteur;
        }
        return etiquette;
    }

private:
    struct Element {
        // Stays at -1 for a gap and for the symbol, neither of which has text to draw.
        int police = -1;
        QColor couleur = Qt::black;
        QStringList lignes;
        double hauteur = 0;
        bool estSymbole = false;
        double margeCote = 0;
    };
    Polices& m_polices;
    QRectF m_interieur;
    QList<Element> m_elements;
    SymboleCodeBarres m_symbole;
};

struct LigneValidee {
    // Borrowed from the computed sheet, not owned: the sheet must stay alive while the labels are
    // laid out.
    const LigneEtiquetteProduit* ligne = nullptr;
    QString code;
    SymboleCodeBarres symbole;
};

QString prixBrut(double montant) {
    // llround takes halves away from zero, and the digits are not grouped: 1499.5 gives 1500 FCFA,
    // where formatMontant would give 1 500.
    return QString::number(static_cast<qint64>(std::llround(montant))) + QStringLiteral(" FCFA");
}

EtiquettePreparee etiquetteA4(Polices& polices, const ConfigurationEtiquetteProduit& configuration,
                              const StyleEtiquetteA4& style, const MiseEnPageEtiquettes& mise,
                              const QString& commerce, const LigneValidee& v) {
    // The margins are 0.8 mm at the sides and 0.5 mm above and below, so a 50 x 30 mm label keeps
    // 48.4 x 29 mm for its items.
    const QRectF interieur(0.8 * mm, 0.5 * mm, mise.largeurPt - 1.6 * mm, mise.hauteurPt - 1.0 * mm);
    Pile pile(polices, interieur);
    // An item appears only if the configuration asks for it and the style has room for it; small
    // labels leave out the shop name even when it is selected.
    if (configuration.afficherCommerce() && style.commerceVisible) {
        pile.texte(commerce, style.taillePoliceCommerce, true, grisFonce, 1);
    }
    if (configuration.afficherNomProduit()) {
        pile.texte(v.ligne->produit.nom, style.taillePoliceNom, true, Qt::black, style.lignesNomMax);
    }
    pile.espace(0.3 * mm);
    // With 1 mm off each side, the symbol of a 50 mm wide label gets 46.4 mm, silent modules
    // included.
    pile.symbole(v.symbole, style.hauteurCodeBarresPt, 1.0 * mm);
    if (style.texteCodeVisible) {
        pile.texte(v.code, style.taillePoliceCode, false, Qt::black, 1);
    }
    if (configuration.afficherPrix()) {
        pile.texte(EtiquetteProduitPdfService::formatMontant(v.ligne->produit.prixVente) +
                       QStringLiteral(" FCFA"),
                   style.taillePolicePrix, true, Qt::black, 1);
    }
    if (style.secondairesVisibles && configuration.afficherCategorie()) {
        pile.texte(v.ligne->produit.categorie, style.taillePoliceSecondaire, false, Qt::black, 1);
    }
    if (style.secondairesVisibles && configuration.afficherUnite() && !v.ligne->produit.unite.isEmpty()) {
        pile.texte(v.ligne->produit.unite, style.taillePoliceSecondaire, false, Qt::black, 1);
    }
    return pile.disposer();
}

EtiquettePreparee etiquetteRouleau(Polices& polices, const ConfigurationEtiquetteProduit& configuration,
                                   const MiseEnPageEtiquettes& mise, const QString& commerce,
                                   const LigneValidee& v) {
    // The height was converted from millimetres to points and comes back with a rounding error;
    // the tolerance keeps a 20 mm label compact.
    const bool compacte = mise.hauteurPt / mm <= 20.0 + 1e-9;
    const QRectF interieur(1.0 * mm, 1.0 * mm, mise.largeurPt - 2.0 * mm, mise.hauteurPt - 2.0 * mm);
    Pile pile(polices, interieur);
    if (configuration.afficherCommerce() && !compacte) {
        pile.texte(commerce, 5, true, Qt::black, 1);
    }
    if (configuration.afficherNomProduit()) {
        // A compact label has a single 5-point line for the name instead of two lines at 6 points,
        // and drops the shop name and the code's text. The category and the unit are not read for
        // a roll.
        pile.texte(v.ligne->produit.nom, compacte ? 5 : 6, true, Qt::black, compacte ? 1 : 2);
    }
    pile.symbole(v.symbole, (compacte ? 7.0 : 10.0) * mm, 0);
    if (!compacte) {
        pile.texte(v.code, 5, false, Qt::black, 1);
    }
    if (configuration.afficherPrix()) {
        pile.texte(prixBrut(v.ligne->produit.prixVente), compacte ? 6 : 7, true, Qt::black, 1);
    }
    return pile.disposer();
}

} // namespace

MiseEnPageEtiquettes MiseEnPageEtiquettes::depuis(const PlancheEtiquettesApercu& planche) {
    MiseEnPageEtiquettes m;
    m.largeurPt = planche.largeurMm * pointsParMm;
    m.hauteurPt = planche.hauteurMm * pointsParMm;
    m.colonnes = planche.colonnes;
    // On a roll this is how many labels share one long page. Labels of 30 mm give floor(1002 / 32)
    // = 31, which take 31 * 30 + 30 * 2 = 990 mm with the gaps between them. The minimum of 1
    // keeps generer from dividing by zero for a very tall label.
    m.lignesParPage = planche.estThermique
                          ? std::max(1, static_cast<int>(std::floor(1002.0 / (planche.hauteurMm + 2.0))))
                          : planche.lignes;
    return m;
}

StyleEtiquetteA4 StyleEtiquetteA4::pour(double largeurPt, double hauteurPt) {
    const double largeurMm = largeurPt / MiseEnPageEtiquettes::pointsParMm;
    const double hauteurMm = hauteurPt / MiseEnPageEtiquettes::pointsParMm;
    StyleEtiquetteA4 s;
    // Either dimension is enough: a label 30 mm wide and 50 mm high is small too. The extra half
    // millimetre absorbs the rounding of the conversion from points.
    if (hauteurMm <= 20.5 || largeurMm <= 30.5) {
        s.palier = Palier::petit;
        s.taillePoliceNom = 6.5;
        s.taillePolicePrix = 8;
        s.taillePoliceCode = 5.5;
        s.taillePoliceCommerce = 5;
        s.taillePoliceSecondaire = 5;
        s.hauteurCodeBarresPt = 8 * MiseEnPageEtiquettes::pointsParMm;
        s.lignesNomMax = 1;
        s.texteCodeVisible = false;
        s.commerceVisible = false;
        s.secondairesVisibles = false;
    } else if (hauteurMm > 30.5) {
        s.palier = Palier::grand;
        s.taillePoliceNom = 10;
        s.taillePolicePrix = 11;
        s.taillePoliceCode = 7.5;
        s.taillePoliceCommerce = 6.5;
        s.taillePoliceSecondaire = 6;
        s.hauteurCodeBarresPt = 17 * MiseEnPageEtiquettes::pointsParMm;
        s.lignesNomMax = 2;
        s.texteCodeVisible = true;
        s.commerceVisible = true;
        s.secondairesVisibles = true;
    } else {
        s.palier = Palier::moyen;
        // Only the sizes that depend on the width are set; the other fields keep the defaults of
        // the type. A 40 x 30 mm label gets 8 points for the name and 9 for the price.
        s.taillePoliceNom = largeurMm >= 50 ? 9 : 8;
        s.taillePolicePrix = largeurMm >= 50 ? 10 : 9;
    }
    return s;
}

EtiquetteProduitPdfService::EtiquetteProduitPdfService(const LanguageNotifier& langue) : m_langue(langue) {}

QString EtiquetteProduitPdfService::selon(const QString& francais, const QString& anglais) const {
    // Any language other than fr gets the English text.
    return m_langue.value() == QLatin1String("fr") ? francais : anglais;
}

QString EtiquetteProduitPdfService::formatMontant(double montant) {
    const qint64 arrondi = std::llround(montant);
    // The sign is set aside before grouping. Counted as a character, it would turn -123456 into a
    // minus, a space and then 123 456.
    const QString chiffres = QString::number(arrondi < 0 ? -arrondi : arrondi);
    QString groupe;
    for (qsizetype i = 0; i < chiffres.size(); ++i) {
        // A space goes in where the number of digits left is a multiple of three: 1234567 gets one
        // before the 2 and one before the 5, giving 1 234 567.
        if (i > 0 && (chiffres.size() - i) % 3 == 0) {
            groupe += QLatin1Char(' ');
        }
        groupe += chiffres.at(i);
    }
    return arrondi < 0 ? QLatin1Char('-') + groupe : groupe;
}

QByteArray EtiquetteProduitPdfService::generer(const ConfigurationEtiquetteProduit& configuration,
                                               const EnterpriseContext& contexte,
                                               const QList<LigneEtiquetteProduit>& lignes) const {
    // An empty list ends here as well, since none_of holds for it.
    if (std::none_of(lignes.begin(), lignes.end(),
                     [](const LigneEtiquetteProduit& l) { return l.quantite >= 1; })) {
        throw CodeProduitException(
            selon(QStringLiteral("Aucune étiquette sélectionnée."), QStringLiteral("No label selected.")));
    }
    const PlancheEtiquettesApercu planche =
        PlancheEtiquettesService::instance().calculer(configuration, lignes);
    if (!planche.valide) {
        // Relies on an invalid sheet carrying at least one error; the first one becomes the
        // message.
        throw CodeProduitException(planche.erreurs.first());
    }
    const MiseEnPageEtiquettes mise = MiseEnPageEtiquettes::depuis(planche);

    // Every code is checked and encoded before anything is drawn, once per line: its copies
    // share the one symbol.
    QHash<const LigneEtiquetteProduit*, qsizetype> indices;
    QList<LigneValidee> validees;
    // For each printed copy, the position of its line in validees, and later in preparees, which
    // is filled in the same order.
    QList<qsizetype> indiceParEtiquette;
    indiceParEtiquette.reserve(planche.etiquettes.size());
    for (const EtiquetteAImprimer& e : planche.etiquettes) {
        // Lines are told apart by address: copies pointing to the same line are encoded once,
        // while two separate lines with equal codes are encoded twice.
        auto trouve = indices.constFind(e.get());
        if (trouve == indices.cend()) {
            CodeProduitService::validerCode(e->code, e->typeCode);
            std::optional<TypeSymbole> type = symbologie(e->typeCode);
            // A code a Code 128 cannot carry as it is would scan as another one.
            if (PlancheEtiquettesService::codeImprimeEnQr(e->code, e->typeCode)) {
                type = TypeSymbole::qr;
            }
            if (!type) {
                throw CodeProduitException(selon(QStringLiteral("Format d’étiquette incompatible."),
                                                 QStringLiteral("Incompatible label format.")));
            }
            LigneValidee v;
            v.ligne = e.get();
            v.code = CodeProduitService::normaliserCode(e->code, e->typeCode);
            // The symbol is built from the normalised code, the same text that is printed under
            // it.
            v.symbole = BarcodeRenderer::preparer(*type, v.code.toUtf8());
            validees.append(v);
            trouve = indices.insert(e.get(), validees.size() - 1);
        }
        indiceParEtiquette.append(*trouve);
    }

    // Comes before Polices requests its first face below.
    PolicesDocuments::enregistrer();
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter ecrivain(&tampon);
    // Set before any face is measured, because the metrics depend on the writer's resolution.
    ecrivain.setResolution(resolution);
    ecrivain.setCreator(QString());

    const QString commerce = contexte.entreprise.nomAffiche();
    const bool rouleau = planche.estThermique;
    const double largeurRouleauPt = planche.largeurSupportMm * mm;
    const auto hauteurRouleau = [&](qsizetype n) {
        // The height of a roll page with n labels: 5 mm at each end and 2 mm between labels. Three
        // labels of 30 mm give 90 + 10 + 4 = 104 mm.
        return n * mise.hauteurPt + 10 * mm + std::max<qsizetype>(0, n - 1) * 2 * mm;
    };

    // The pages: on A4, the empty cells then the labels; on a roll, the labels alone.
    const qsizetype total = planche.etiquettes.size();
    const qsizetype videsAvant = rouleau ? 0 : planche.videsAvant;
    const qsizetype parPage =
        rouleau ? mise.lignesParPage : static_cast<qsizetype>(mise.colonnes) * mise.lignesParPage;
    const qsizetype cellules = videsAvant + total;
    // Rounds up to whole pages: 2 empty cells and 25 labels at 24 per page make 27 cells, and (27
    // + 23) / 24 gives 2 pages.
    const qsizetype nombrePages = (cellules + parPage - 1) / parPage;
    QList<QSizeF> tailles;
    for (qsizetype page = 0; page < nombrePages; ++page) {
        // The last page may hold fewer cells, 3 in that case; on a roll it is then shorter, while
        // an A4 page keeps its size.
        const qsizetype n = std::min(parPage, cellules - page * parPage);
        tailles.append(rouleau ? QSizeF(largeurRouleauPt, hauteurRouleau(n)) : QSizeF(595.28, 841.89));
    }
    // The first page takes its layout when the painter begins, so it is set before that. With no
    // margins, coordinates start at the paper's corner.
    ecrivain.setPageLayout(QPageLayout(taillePage(tailles.first()), QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    Polices polices(&ecrivain);
    const StyleEtiquetteA4 style = StyleEtiquetteA4::pour(mise.largeurPt, mise.hauteurPt);
    QList<EtiquettePreparee> preparees;
    preparees.reserve(validees.size());
    for (const LigneValidee& v : validees) {
        // Layout is done once per line, however many copies it has; drawing only moves the result.
        preparees.append(rouleau ? etiquetteRouleau(polices, configuration, mise, commerce, v)
                                 : etiquetteA4(polices, configuration, style, mise, commerce, v));
    }

    QPainter peintre(&ecrivain);
    QPen bordure(rouleau ? QColor(Qt::black) : grisFonce);
    bordure.setWidthF(0.4 * k);
    bordure.setJoinStyle(Qt::MiterJoin);
    for (qsizetype page = 0; page < nombrePages; ++page) {
        if (page > 0) {
            if (rouleau) {
                // A new size applies from the next newPage, so it must be set before that call. A4
                // pages share one size and skip this.
                ecrivain.setPageSize(taillePage(tailles.at(page)));
            }
            ecrivain.newPage();
        }
        const qsizetype premiere = page * parPage;
        const qsizetype derniere = std::min(cellules, premiere + parPage);
        for (qsizetype cellule = premiere; cellule < derniere; ++cellule) {
            const qsizetype etiquette = cellule - videsAvant;
            // With 2 empty cells before the labels, cells 0 and 1 give -2 and -1 and stay blank,
            // border included; cell 2 shows label 0.
            if (etiquette < 0) {
                continue;
            }
            const qsizetype rang = cellule - premiere;
            QPointF origine;
            if (rouleau) {
                // The label is centred across the roll; the 5 mm at the top are half of the 10
                // counted in hauteurRouleau.
                origine = QPointF((largeurRouleauPt - mise.largeurPt) / 2,
                                  5 * mm + rang * (mise.hauteurPt + 2 * mm));
            } else {
                // Cells fill row by row. With 3 columns of 50 x 30 mm labels, rank 7 is row 2,
                // column 1, whose corner lies at 5 + 52 = 57 mm across and 5 + 64 = 69 mm down.
                const qsizetype ligne = rang / mise.colonnes;
                const qsizetype colonne = rang % mise.colonnes;
                origine = QPointF(5 * mm + colonne * (mise.largeurPt + 2 * mm),
                                  5 * mm + ligne * (mise.hauteurPt + 2 * mm));
            }
            const QRectF boite(origine.x() * k, origine.y() * k, mise.largeurPt * k, mise.hauteurPt * k);
            // Set again for each label, because dessiner leaves the painter with the colour of its
            // last text.
            peintre.setPen(bordure);
            peintre.setBrush(Qt::NoBrush);
            if (rouleau) {
                peintre.drawRect(boite);
            } else {
                peintre.drawRoundedRect(boite, 1 * mm * k, 1 * mm * k);
            }
            preparees.at(indiceParEtiquette.at(etiquette)).dessiner(peintre, polices, origine);
        }
    }
    // Ending the painter completes the PDF in the buffer, so it must come before the bytes are
    // used.
    peintre.end();
    tampon.close();
    // tailles has one entry per page, in page order, and must stay in step with the pages drawn
    // above.
    return ecrireBoitesPagesExactes(octets, tailles);
}

} // namespace zelvan
