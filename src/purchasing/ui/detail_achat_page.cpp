/*
 * Shows one purchase as a header card above a card for each line, from a record given at
 * construction and lines read in the background. charger() starts the read and keeps its outcome
 * in m_lignes, m_erreur and m_chargement, from which afficher() rebuilds both layouts.
 * retranslate() also ends in afficher(), so a language change redraws the page without a new read.
 * The widgets must exist before either method runs, since both use them without null checks.
 */
#include "purchasing/ui/detail_achat_page.h"

#include "catalogue/impression_etiquette_depuis_flux_service.h"

#include "purchasing/achat_service.h"
#include "purchasing/ui/affichage_achats.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/forms/form_style.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

// Plain text is forced because QLabel otherwise detects markup: a product name containing "<b>" is
// then shown as typed.
QLabel* texte(const QString& contenu, qreal taille = 10.5, QFont::Weight poids = QFont::Normal,
              QRgb couleur = ModuleTheme::onSurface) {
    auto* l = new QLabel(contenu);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    FormStyle::appliquerPolice(l, taille, poids);
    FormStyle::appliquerCouleurTexte(l, QColor::fromRgb(couleur));
    return l;
}

// A line's card: its amount sits at the right from 430 pixels of width, under the lines
// below that, right-aligned.
class CarteLigneAchat : public Card {
public:
    // Both widgets arrive without a parent; adding them to the grid makes the card their owner.
    CarteLigneAchat(QWidget* lignes, QLabel* montant) : m_lignes(lignes), m_montant(montant) {
        setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        contenu()->setContentsMargins(16, 12, 16, 12);
        m_grille = new QGridLayout;
        m_grille->setHorizontalSpacing(16);
        m_grille->setVerticalSpacing(6);
        contenu()->addLayout(m_grille);
        // Fills the grid straight away, so the card has a usable size hint before its first resize
        // event.
        placer(true);
    }
    bool montantADroite() const { return m_aDroite; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        Card::resizeEvent(event);
        // The width tested is that of the whole card, its two 16-pixel side margins included, so
        // at 430 the grid itself has at most 398 pixels.
        placer(event->size().width() >= 430);
    }

private:
    void placer(bool aDroite) {
        // A resize from 600 to 500 pixels changes nothing and stops here, which avoids a new
        // layout pass at each step of a drag. The count test keeps the shortcut from applying
        // while the grid does not yet hold both widgets.
        if (aDroite == m_aDroite && m_grille->count() == 2)
            return;
        m_aDroite = aDroite;
        // removeWidget() takes the widgets out of the grid without deleting them, so the same two
        // objects move between the arrangements.
        m_grille->removeWidget(m_lignes);
        m_grille->removeWidget(m_montant);
        m_grille->addWidget(m_lignes, 0, 0);
        if (aDroite) {
            m_grille->addWidget(m_montant, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
            m_grille->setColumnStretch(0, 1);
        } else {
            m_grille->addWidget(m_montant, 1, 0, Qt::AlignRight);
        }
    }
    QWidget* m_lignes;
    QLabel* m_montant;
    QGridLayout* m_grille = nullptr;
    bool m_aDroite = false;
};

} // namespace

DetailAchatPage::DetailAchatPage(AchatGroupe achat, AchatService& achats, SecurityContextService& securite,
                                 QWidget* parent)
    : Page(parent), m_achat(std::move(achat)), m_achats(achats), m_securite(securite) {
    setObjectName(QStringLiteral("detail-achat-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_etiquettes = m_cadre->addAction(QStringLiteral("purchase-labels"),
                                      Glyphes::icone(Glyphes::Glyphe::Imprimante, Qt::white),
                                      QStringLiteral("Imprimer les étiquettes"), [this] {
                                          // The button can be visible for a purchase that has no
                                          // id, since its visibility depends on the callback and
                                          // the permission alone; the id is therefore tested at
                                          // the click.
                                          if (m_ouvrirEtiquettes && m_achat.id)
                                              m_ouvrirEtiquettes(this, m_achat);
                                      });
    // Hidden until retranslate() finds both a callback and the right to print.
    m_etiquettes->setVisible(false);
    auto* colonne = new CenteredScrollColumn(820);
    colonne->setCentrageVertical(false);
    colonne->setMarges(16, 16);
    colonne->colonne()->setSpacing(12);
    auto* entete = new QWidget;
    m_entete = new QVBoxLayout(entete);
    m_entete->setContentsMargins(0, 0, 0, 0);
    colonne->colonne()->addWidget(entete);
    auto* lignes = new QWidget;
    lignes->setObjectName(QStringLiteral("purchase-detail-lines"));
    m_contenu = new QVBoxLayout(lignes);
    m_contenu->setContentsMargins(0, 0, 0, 0);
    m_contenu->setSpacing(12);
    m_squelette = new SqueletteDetail(QStringLiteral("purchase-detail"), lignes);
    connect(m_squelette, &SqueletteDetail::reessayer, this, &DetailAchatPage::charger);
    colonne->colonne()->addWidget(m_squelette);
    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    connectRetranslation();
    // The load comes last because charger() calls afficher() at once, which needs the two layouts
    // and the skeleton created above.
    charger();
}

DetailAchatPage::OuvrirEtiquettes DetailAchatPage::etiquettesDepuis(zelvan::OuvrirEtiquettes flux) {
    // An empty flow must give an empty result: a lambda wrapped around it would test as true, show
    // the button and throw std::bad_function_call when clicked.
    if (!flux)
        return {};
    return [flux](QWidget* page, const AchatGroupe& achat) {
        if (!achat.id)
            return;
        DemandeEtiquettes demande;
        demande.titre = selon("Étiquettes de l’achat", "Purchase labels");
        demande.reference = achat.reference;
        // The id is copied so that the preparer, which may run after this call has returned, holds
        // no reference to the caller's purchase.
        const qint64 id = *achat.id;
        demande.preparer = [id](ImpressionEtiquetteDepuisFluxService& service) {
            return service.preparerDepuisAchat(id);
        };
        flux(page, demande, {});
    };
}

void DetailAchatPage::setOuvrirEtiquettes(OuvrirEtiquettes ouvrir) {
    m_ouvrirEtiquettes = std::move(ouvrir);
    // Visibility is worked out in retranslate(), so a callback set after construction shows its
    // button only through this call.
    retranslate();
}

QStringList DetailAchatPage::lignesDetail(const DetailAchat& d) {
    using namespace AffichageAchats;
    // Six values give five strings, because the stock before and after the purchase share one.
    return {selon("Quantité : ", "Quantity: ") + quantite(d.quantite),
            selon("Prix unitaire : ", "Unit price: ") + fcfa(d.prixAchatUnitaire),
            selon("Ancien stock : ", "Previous stock: ") + quantite(d.ancienStock) +
                selon(" → Nouveau stock : ", " → New stock: ") + quantite(d.nouveauStock),
            selon("Ancien prix : ", "Previous price: ") + fcfa(d.ancienPrixAchat),
            selon("Prix moyen : ", "Average price: ") + fcfa(d.nouveauPrixAchatMoyen)};
}

void DetailAchatPage::retranslate() {
    m_cadre->setTitle(selon("Détail de l’achat", "Purchase details"));
    m_etiquettes->setToolTip(selon("Imprimer les étiquettes", "Print labels"));
    m_etiquettes->setAccessibleName(m_etiquettes->toolTip());
    // The permission is asked again at each pass, so a change of rights shows up at the next
    // retranslate() and not before.
    m_etiquettes->setVisible(m_ouvrirEtiquettes &&
                             m_securite.peut(QStringLiteral("codes_produits.imprimer")));
    m_etiquettes->setEnabled(!m_chargement);
    afficher();
}

void DetailAchatPage::charger() {
    // The state is reset before afficher() so that a retry shows loading instead of the former
    // error. m_lignes is not cleared and keeps the lines of the last successful read.
    m_chargement = true;
    m_erreur.reset();
    afficher();
    if (!m_achat.id) {
        // A record never stored has no lines to read.
        m_chargement = false;
        afficher();
        return;
    }
    // The worker function receives the service and a copied id rather than the page, so it touches
    // no widget or page field outside the GUI thread. The service has to outlive the read.
    AchatService& achats = m_achats;
    const qint64 id = *m_achat.id;
    BackgroundTask::lancer<QList<DetailAchat>>(
        this, [&achats, id] { return achats.consulterDetailsAchat(id); },
        [this](const QList<DetailAchat>& lignes) {
            // The fields are updated before afficher(), which draws from them alone; called
            // earlier, it would still show the loading state.
            m_lignes = lignes;
            m_chargement = false;
            m_etiquettes->setEnabled(true);
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_erreur = BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

void DetailAchatPage::afficher() {
    // takeAt() hands over each layout item, which is deleted here, while its widget goes through
    // deleteLater() and lives until the event loop runs again. The trailing stretch is an item
    // without a widget, hence the test.
    for (QVBoxLayout* l : {m_entete, m_contenu})
        while (QLayoutItem* item = l->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->deleteLater();
            delete item;
        }
    // The purchase's header is known from the list; its lines are what the page reads.
    if (!m_chargement)
        m_entete->addWidget(entete());
    // Content counts as present only with lines and no error, so lines kept from an earlier read
    // do not pass for the result of a failed one.
    m_squelette->suivre(m_chargement, m_erreur, !m_lignes.isEmpty() && !m_erreur,
                        selon("Aucun détail trouvé pour cet achat.", "No details found for this purchase."));
    for (const DetailAchat& d : m_lignes)
        m_contenu->addWidget(carteLigne(d));
    // The stretch absorbs the spare height and keeps the cards at the top; the next rebuild
    // removes it with them.
    m_contenu->addStretch(1);
}

QWidget* DetailAchatPage::entete() {
    using namespace AffichageAchats;
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("purchase-header"));
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(16, 14, 16, 14);
    carte->contenu()->setSpacing(6);
    auto* titre = new QWidget;
    auto* ligneTitre = new QHBoxLayout(titre);
    ligneTitre->setContentsMargins(0, 0, 0, 0);
    ligneTitre->addWidget(texte(m_achat.reference, 18, QFont::Bold), 1);
    if (m_achat.estAnnule()) {
        auto* badge = new QLabel(marqueAnnule());
        badge->setObjectName(QStringLiteral("purchase-cancelled-badge"));
        badge->setTextFormat(Qt::PlainText);
        FormStyle::appliquerPolice(badge, 8.5, QFont::Bold);
        badge->setStyleSheet(
            StylesPages::pastilleTexte(QColor::fromRgb(ModuleTheme::error), 9, QStringLiteral("2px 8px")));
        ligneTitre->addWidget(badge, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    carte->contenu()->addWidget(titre);
    const QRgb secondaire = ModuleTheme::onSurfaceVariant;
    carte->contenu()->addWidget(
        texte(DisplayFormats::dateHeure(m_achat.dateAchat), 10.5, QFont::Normal, secondaire));
    carte->contenu()->addWidget(texte(selon("Fournisseur : ", "Supplier: ") + fournisseur(m_achat)));
    // A missing, empty or blank payment mode ends as the same empty string and shows the "not
    // provided" text.
    const QString mode = m_achat.modePaiement.value_or(QString()).trimmed();
    carte->contenu()->addWidget(
        texte(selon("Paiement : ", "Payment: ") + (mode.isEmpty() ? selon("Non renseignée", "Not provided")
                                                                  : AffichageAchats::modePaiement(mode))));
    // The article count is a floating-point number, rounded for display only: 2.4 shows as 2 and
    // 2.5 as 3, since std::round takes halves away from zero.
    carte->contenu()->addWidget(
        texte(selon("Articles : ", "Items: ") +
              QString::number(static_cast<qint64>(std::round(m_achat.nombreArticles)))));
    auto* total =
        texte(selon("Montant total : ", "Total amount: ") + fcfa(m_achat.montantTotal), 11, QFont::Bold);
    total->setObjectName(QStringLiteral("purchase-total"));
    carte->contenu()->addWidget(total);
    return carte;
}

QWidget* DetailAchatPage::carteLigne(const DetailAchat& d) {
    auto* lignes = new QWidget;
    auto* colonne = new QVBoxLayout(lignes);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(3);
    auto* nom = texte(d.nomProduit, 11.5, QFont::DemiBold);
    // Caps the name at two text lines plus 2 pixels: a line spacing of 18 gives 38. A longer name
    // is cut there instead of stretching the card.
    nom->setMaximumHeight(nom->fontMetrics().lineSpacing() * 2 + 2);
    colonne->addWidget(nom);
    for (const QString& l : lignesDetail(d))
        colonne->addWidget(texte(l, 10, QFont::Normal, ModuleTheme::onSurfaceVariant));
    auto* montant = texte(AffichageAchats::fcfa(d.sousTotal), 12, QFont::Bold, ModuleTheme::primary);
    montant->setObjectName(QStringLiteral("purchase-line-amount"));
    // texte() turns wrapping on; it is turned off here so that an amount with spaces in it stays
    // on one line.
    montant->setWordWrap(false);
    auto* carte = new CarteLigneAchat(lignes, montant);
    carte->setObjectName(QStringLiteral("purchase-line"));
    return carte;
}

} // namespace zelvan
