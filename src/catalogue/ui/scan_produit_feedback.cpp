/*
 * Presents a scan-history entry on a card by translating its status into a colour, a glyph and a
 * word. The constructor and setEntree store a copy of the entry and call appliquer, which rewrites
 * the whole card; a change of language calls it too, on the stored entry. The translations are
 * static and depend on their argument and, for the texts, on the active language, so they can be
 * used without a card.
 */
#include "catalogue/ui/scan_produit_feedback.h"

#include "core/language_notifier.h"
#include "core/langue_active.h"
#include "ui/forms/form_style.h"
#include "ui/page.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/module_theme.h"

#include <QLabel>
#include <QLocale>

namespace zelvan {

namespace {
constexpr QRgb kBleuGris = CouleursPages::bleuGris;
} // namespace

ScanProduitFeedback::ScanProduitFeedback(const EntreeHistoriqueScan& entree, QWidget* parent)
    : ListTileCard(parent), m_entree(entree), m_statut(new QLabel) {
    setObjectName(QStringLiteral("scan-feedback"));
    m_statut->setObjectName(QStringLiteral("scan-feedback-status"));
    // Plain text is forced because QLabel's default mode guesses the format and could render a
    // text that looks like markup.
    m_statut->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_statut, 11, QFont::Bold);
    setFin(m_statut);
    setOpaciteAvatar(0.15);
    connect(&LangueActive::notifier(), &LanguageNotifier::changed, this, [this] { appliquer(); });
    appliquer();
}

void ScanProduitFeedback::setEntree(const EntreeHistoriqueScan& entree) {
    m_entree = entree;
    appliquer();
}

// The switches on the status have no default, so a compiler can warn when a new status is not
// handled. enPause leaves the switch and takes the final return, as would a value outside the
// enumeration. Refused and error share a colour here; their glyph and label tell them apart.
QColor ScanProduitFeedback::couleurStatut(StatutScanProduit statut) {
    switch (statut) {
    case StatutScanProduit::pret:
    case StatutScanProduit::recherche:
        return QColor::fromRgb(ModuleTheme::information);
    case StatutScanProduit::trouve:
        return QColor::fromRgb(ModuleTheme::success);
    case StatutScanProduit::inconnu:
        return QColor::fromRgb(ModuleTheme::warning);
    case StatutScanProduit::refuse:
    case StatutScanProduit::erreur:
        return QColor::fromRgb(ModuleTheme::error);
    case StatutScanProduit::enPause:
        break;
    }
    return QColor::fromRgb(kBleuGris);
}

Glyphes::Glyphe ScanProduitFeedback::glypheStatut(StatutScanProduit statut) {
    using G = Glyphes::Glyphe;
    switch (statut) {
    case StatutScanProduit::pret:
    case StatutScanProduit::recherche:
        return G::ScannerQr;
    case StatutScanProduit::trouve:
        return G::ValiderCercle;
    case StatutScanProduit::inconnu:
        return G::AideCercle;
    case StatutScanProduit::refuse:
        return G::Interdit;
    case StatutScanProduit::erreur:
        return G::ErreurCercle;
    case StatutScanProduit::enPause:
        break;
    }
    return G::PauseCercle;
}

// The language is read at the time of the call, so a caller that keeps the text must ask again
// after a change of language, as appliquer does.
QString ScanProduitFeedback::libelleStatut(StatutScanProduit statut) {
    switch (statut) {
    case StatutScanProduit::pret:
        return Page::selon(QStringLiteral("Prêt"), QStringLiteral("Ready"));
    case StatutScanProduit::recherche:
        return Page::selon(QStringLiteral("Recherche"), QStringLiteral("Searching"));
    case StatutScanProduit::trouve:
        return Page::selon(QStringLiteral("Trouvé"), QStringLiteral("Found"));
    case StatutScanProduit::inconnu:
        return Page::selon(QStringLiteral("Inconnu"), QStringLiteral("Unknown"));
    case StatutScanProduit::refuse:
        return Page::selon(QStringLiteral("Refusé"), QStringLiteral("Refused"));
    case StatutScanProduit::erreur:
        return Page::selon(QStringLiteral("Erreur"), QStringLiteral("Error"));
    case StatutScanProduit::enPause:
        break;
    }
    return Page::selon(QStringLiteral("En pause"), QStringLiteral("Paused"));
}

// manuel takes the final return, which also makes manual entry the answer for a source not listed.
QString ScanProduitFeedback::libelleSource(SourceScanProduit source) {
    switch (source) {
    case SourceScanProduit::camera:
        return Page::selon(QStringLiteral("Caméra"), QStringLiteral("Camera"));
    case SourceScanProduit::hid:
        return Page::selon(QStringLiteral("Lecteur"), QStringLiteral("Reader"));
    case SourceScanProduit::manuel:
        break;
    }
    return Page::selon(QStringLiteral("Saisie manuelle"), QStringLiteral("Manual entry"));
}

QString ScanProduitFeedback::texteQuantite(double quantite) {
    return DisplayFormats::decimal(quantite);
}

// One colour, taken from the status, serves both the accent and the status text. Each property is
// set again on every call, so nothing of the previous entry remains when a card is reused.
void ScanProduitFeedback::appliquer() {
    const QColor couleur = couleurStatut(m_entree.statut);
    setGlyphe(glypheStatut(m_entree.statut));
    setCouleurAccent(couleur);
    setTitre(m_entree.produit ? m_entree.produit->nom : m_entree.message);
    QStringList lignes;
    lignes << Page::selon(QStringLiteral("Code : "), QStringLiteral("Code: ")) + m_entree.code;
    lignes << Page::selon(QStringLiteral("Source : "), QStringLiteral("Source: ")) +
                  libelleSource(m_entree.source);
    // The test is on the presence of a quantity, not on its value: a quantity of 0 still gets its
    // line, while an absent one leaves the subtitle at two lines, code and source.
    if (m_entree.quantiteApres) {
        lignes << Page::selon(QStringLiteral("Quantité : "), QStringLiteral("Quantity: ")) +
                      texteQuantite(*m_entree.quantiteApres);
    }
    setSousTitre(lignes.join(QLatin1Char('\n')));
    // A cancellation replaces the word alone: a found product that was undone reads as cancelled
    // but keeps the success colour and the found glyph.
    m_statut->setText(m_entree.annule ? Page::selon(QStringLiteral("Annulé"), QStringLiteral("Cancelled"))
                                      : libelleStatut(m_entree.statut));
    FormStyle::appliquerCouleurTexte(m_statut, couleur);
}

} // namespace zelvan
