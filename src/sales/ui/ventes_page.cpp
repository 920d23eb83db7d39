/*
 * Reads the sales history page by page and shows it as cards. charger() starts again from the
 * first page, and chargerSuite() adds the following ones from the cursor in m_suivant; both run
 * through m_lecture. What they read goes into m_liste, from which afficher() builds the cards, the
 * empty notice or the error. A card opens a DetailVentePage, and a true result from it leads to
 * marquerAnnulee(), which updates the list's copy and the badge without a new read. The checkout
 * button depends on both a factory and a permission.
 */
#include "sales/ui/ventes_page.h"

#include "core/message_erreur_application_service.h"
#include "sales/ui/detail_vente_page.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/forms/form_style.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_view.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {
// Rounds to a whole amount before formatting, halves going away from zero: 1249.5 is passed on as
// 1250.
QString fcfa(double montant) {
    return DisplayFormats::montant(std::round(montant));
}
} // namespace

VentesPage::VentesPage(VenteService& ventes, SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_ventes(ventes), m_securite(securite) {
    setObjectName(QStringLiteral("ventes-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_rafraichir = m_cadre->addAction(QStringLiteral("sales-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      QStringLiteral("Actualiser"), [this] { charger(); });
    m_vue = new CardListView(820);
    m_vue->setObjectName(QStringLiteral("sales-list"));
    m_vue->setIconeVide(Glyphes::Glyphe::Recu, QColor::fromRgb(ModuleTheme::onSurfaceVariant), 56);
    m_vue->setIconeErreur(Glyphes::Glyphe::ErreurContour, QColor::fromRgb(ModuleTheme::error), 48);
    FormStyle::appliquerPolice(m_vue->labelVide(), 13.5, QFont::Bold);
    connect(m_vue, &CardListView::reessayer, this, &VentesPage::charger);
    connect(m_vue, &CardListView::finApprochee, this, &VentesPage::chargerSuite);
    m_cadre->setBody(m_vue);
    m_caissePro = new QPushButton;
    m_caissePro->setObjectName(QStringLiteral("sales-checkout"));
    m_caissePro->setIcon(Glyphes::icone(Glyphes::Glyphe::Caisse, Qt::white));
    m_caissePro->setIconSize(QSize(24, 24));
    m_cadre->setFloatingActionButton(m_caissePro);
    // An extended button with its label: wider than the frame's round one, placed by its size.
    m_caissePro->setFixedSize(170, ModuleTheme::floatingActionSize);
    connect(m_caissePro, &QPushButton::clicked, this, &VentesPage::ouvrirCaissePro);
    layout->addWidget(new PermissionGuard(QStringLiteral("ventes.voir"), m_cadre, m_securite));
    connectRetranslation();
    // Comes last because charger() touches the button, the refresh action and the view, all of
    // which must exist by then.
    charger();
}

QString VentesPage::ligneDetail(const VenteGroupe& v, bool francais) {
    return DisplayFormats::dateHeure(v.dateVente) + QStringLiteral(" • ") +
           QString::number(v.nombreArticles) +
           (francais ? QStringLiteral(" vente(s) • Bénéfice : ") : QStringLiteral(" sale(s) • Profit: ")) +
           fcfa(v.benefice);
}

// An empty function takes the button away again, since majCaissePro() tests the factory itself.
void VentesPage::setFabriqueCaissePro(FabriqueCaissePro fabrique) {
    m_fabriqueCaissePro = std::move(fabrique);
    majCaissePro();
}

// The permission is asked at each call, and charger() calls this first, so a changed right shows
// at the next reload.
void VentesPage::majCaissePro() {
    m_caissePro->setVisible(m_fabriqueCaissePro && m_securite.peut(QStringLiteral("ventes.creer")));
}

// Tests the factory and the permission again, as the method is public and the right may have
// changed since the button was last updated. Without a Navigator around the page nothing happens.
void VentesPage::ouvrirCaissePro() {
    auto* nav = Navigator::of(this);
    if (!nav || !m_fabriqueCaissePro || !m_securite.peut(QStringLiteral("ventes.creer"))) {
        return;
    }
    // The result comes back once the checkout closes, when this page may already be destroyed; the
    // pointer is then null and the callback does nothing.
    QPointer<VentesPage> moi(this);
    nav->push(m_fabriqueCaissePro(), [moi](const QVariant& resultat) {
        if (moi && resultat.toBool()) {
            moi->charger();
        }
    });
}

void VentesPage::retranslate() {
    m_cadre->setTitle(selon("Gestion des ventes", "Sales management"));
    m_caissePro->setText(selon("Caisse Pro", "Pro register"));
    m_caissePro->setToolTip(selon("Caisse Pro", "Pro register"));
    m_caissePro->setAccessibleName(m_caissePro->text());
    m_rafraichir->setToolTip(selon("Actualiser", "Refresh"));
    m_rafraichir->setAccessibleName(m_rafraichir->toolTip());
    // During a load the view shows its waiting state, which the cards of the old list would
    // replace. The end of the load calls afficher(), by then in the new language.
    if (!m_chargement) {
        afficher();
    }
}

// Each of its three ways out, refused permission, page read and failure, ends in fin().
// m_suiteEnCours is cleared here because the next-page read it stands for is overtaken by this
// one.
void VentesPage::charger() {
    majCaissePro();
    m_chargement = true;
    m_suiteEnCours = false;
    m_erreur.reset();
    m_rafraichir->setEnabled(false);
    m_vue->afficherChargement();
    // Holds nothing but the page pointer, so the two callbacks can keep copies of it after
    // charger() has returned.
    const auto fin = [this] {
        m_chargement = false;
        m_rafraichir->setEnabled(true);
        afficher();
    };
    // Nothing is read until the user may see it.
    if (!m_securite.peut(QStringLiteral("ventes.voir"))) {
        // A read started while the user still had the right must not fill the list afterwards.
        m_lecture.annuler();
        m_liste.clear();
        m_suivant.reset();
        fin();
        return;
    }
    m_lecture.lancer<PageVentes>(
        this, [&ventes = m_ventes] { return ventes.recupererPageVentes(taillePage); },
        [this, fin](const PageVentes& page) {
            m_liste = page.ventes;
            m_suivant = page.suivant;
            fin();
        },
        [this, fin](std::exception_ptr erreur) {
            m_liste.clear();
            m_suivant.reset();
            m_erreur = BackgroundTask::message(erreur);
            fin();
        });
}

// Lets one next-page read through at a time. It stops after the last page, when m_suivant is
// empty, and after an error, until charger() clears it.
void VentesPage::chargerSuite() {
    if (m_chargement || m_suiteEnCours || !m_suivant || m_erreur) {
        return;
    }
    m_suiteEnCours = true;
    m_lecture.lancer<PageVentes>(
        this,
        [&ventes = m_ventes, curseur = m_suivant] { return ventes.recupererPageVentes(taillePage, curseur); },
        [this](const PageVentes& page) {
            m_suiteEnCours = false;
            m_suivant = page.suivant;
            QList<QWidget*> cartes;
            for (const VenteGroupe& v : page.ventes) {
                m_liste << v;
                cartes << carte(v);
            }
            // Only the new cards are handed over; those already shown keep their entries in
            // m_badges, whereas afficher() rebuilds everything.
            m_vue->ajouterElements(cartes);
        },
        [this](std::exception_ptr erreur) {
            m_suiteEnCours = false;
            // The rows already read stay in m_liste, but the error takes their place in the view.
            // Retrying goes through charger() and so starts again from the first page.
            m_suivant.reset();
            m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
}

void VentesPage::afficher() {
    // These badges belong to the cards about to be replaced; carte() fills the map again for the
    // new ones.
    m_badges.clear();
    if (m_erreur) {
        m_vue->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
    } else if (m_liste.isEmpty()) {
        m_vue->afficherVide(selon("Aucune vente enregistrée", "No sales recorded"));
    } else {
        QList<QWidget*> cartes;
        for (const VenteGroupe& v : m_liste) {
            cartes << carte(v);
        }
        m_vue->afficherElements(cartes);
    }
}

QWidget* VentesPage::carte(const VenteGroupe& v) {
    auto* c = new ListTileCard;
    c->setObjectName(QStringLiteral("sale-%1").arg(v.id.value_or(0)));
    c->setGlyphe(Glyphes::Glyphe::Devise);
    c->setTitre(v.reference);
    c->setLignesMax(2);
    c->setSousTitre(ligneDetail(v, Page::francais()));
    auto* fin = new QWidget;
    auto* colonne = new QVBoxLayout(fin);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(4);
    auto* montant = new QLabel(fcfa(v.montantTotal));
    montant->setObjectName(QStringLiteral("sale-amount"));
    montant->setTextFormat(Qt::PlainText);
    montant->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FormStyle::appliquerPolice(montant, 11.5, QFont::Bold);
    FormStyle::appliquerCouleurTexte(montant, QColor::fromRgb(ModuleTheme::success));
    colonne->addWidget(montant);
    auto* badge = new QLabel(selon("ANNULÉ", "CANCELLED"));
    badge->setObjectName(QStringLiteral("sale-cancelled-badge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setAlignment(Qt::AlignCenter);
    FormStyle::appliquerPolice(badge, 8.5, QFont::Bold);
    badge->setStyleSheet(
        StylesPages::pastilleTexte(QColor::fromRgb(ModuleTheme::error), 9, QStringLiteral("2px 8px")));
    // Built for valid sales too and merely hidden, so that marquerAnnulee() can reveal it without
    // rebuilding the card.
    badge->setVisible(v.estAnnulee());
    colonne->addWidget(badge, 0, Qt::AlignRight);
    c->setFin(fin);
    if (v.id) {
        m_badges.insert(*v.id, badge);
    }
    c->setActivable(true);
    // The sale is captured by value, because a click may come long after the list element it was
    // built from has been replaced.
    connect(c, &ListTileCard::active, this, [this, v] { ouvrirDetail(v); });
    return c;
}

void VentesPage::ouvrirDetail(const VenteGroupe& vente) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    QPointer<VentesPage> pageVivante(this);
    const std::optional<qint64> id = vente.id;
    // The state shown may be older than the stored one: the detail starts from the list's copy.
    VenteGroupe actuelle = vente;
    for (const VenteGroupe& v : m_liste) {
        if (v.id == id) {
            actuelle = v;
        }
    }
    auto* detail = new DetailVentePage(actuelle, m_ventes, m_securite);
    detail->setOuvertureDocument(m_ouvertureDocument);
    navigateur->push(detail, [pageVivante, id](const QVariant& resultat) {
        // Only a true result marks the sale as cancelled; any other way of leaving the detail
        // changes nothing.
        if (pageVivante && id && resultat.toBool()) {
            pageVivante->marquerAnnulee(*id);
        }
    });
}

// Changes the copy in m_liste as well as the badge, so that a later afficher(), after a language
// change for instance, still shows the sale as cancelled.
void VentesPage::marquerAnnulee(qint64 venteId) {
    for (VenteGroupe& v : m_liste) {
        if (v.id == venteId) {
            v.statut = VenteGroupe::statutAnnulee;
        }
    }
    // Null for an id without a badge, and also once the card holding it has been destroyed.
    if (QWidget* badge = m_badges.value(venteId)) {
        badge->setVisible(true);
    }
}

} // namespace zelvan
