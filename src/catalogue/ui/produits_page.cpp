/*
 * Runs the products page: reads the catalogue in the background, hands it to the model and reacts
 * to the search, the segments and the row buttons. What the list shows follows from m_chargement,
 * m_erreur and the model's row count, which afficher() turns into one of four states. Search and
 * segment changes go through appliquerFiltres(), which ends in afficher(). A deletion, a form
 * closed with a result and closed statistics each read the whole catalogue again. Rights are read
 * at construction and again at each session change.
 */
#include "catalogue/ui/produits_page.h"

#include "catalogue/impression_etiquette_depuis_flux_service.h"
#include "catalogue/produit_service.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_dialog.h"
#include "ui/forms/search_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/chargeur_vignettes.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// The number of labels of one product, 1 at first.
class QuantiteEtiquettesDialog : public FormDialog {
public:
    // Only collects text: valider() accepts whatever was typed, and the caller checks the range
    // once the dialog has closed.
    QuantiteEtiquettesDialog(const QString& nom, QWidget* parent)
        : FormDialog(QStringLiteral("products-labels-dialog"),
                     Page::selon("Étiquettes — ", "Labels — ") + nom, 360, parent),
          m_champ(new TextField) {
        m_champ->setObjectName(QStringLiteral("products-labels-quantity"));
        m_champ->setLibelle(Page::selon("Quantité d’étiquettes", "Label quantity"));
        m_champ->setAide(Page::selon("Nombre d’autocollants à imprimer (1 à 10 000).",
                                     "Number of stickers to print (1 to 10,000)."));
        // A hint for on-screen keyboards only. A physical keyboard can still enter letters, so the
        // text has to be parsed with care later.
        m_champ->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        m_champ->setText(QStringLiteral("1"));
        corps()->addWidget(m_champ);
        setBoutons(QStringLiteral("products-labels-cancel"), Page::selon("Annuler", "Cancel"),
                   QStringLiteral("products-labels-continue"), Page::selon("Continuer", "Continue"));
        validerSurEntree(m_champ);
        // The dialog is not shown yet at this point, so the focus is asked for on the next turn of
        // the event loop. The line edit is the timer's context, so nothing runs if it is destroyed
        // first.
        QTimer::singleShot(0, m_champ->lineEdit(), qOverload<>(&QWidget::setFocus));
    }
    void valider() override { accept(); }
    QString texte() const { return m_champ->text(); }

private:
    TextField* m_champ;
};
} // namespace

// The widgets come first, because majDroits(), the translation and chargerProduits() at the end
// use the button, the model, the segments and the list. `services` has been moved from, so the
// body must read m_services.
ProduitsPage::ProduitsPage(ServicesFormulaireProduit services, QWidget* parent)
    : Page(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("produits-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView;
    m_liste->setObjectName(QStringLiteral("products-list"));
    m_modele = new ProduitsListeModele(this);
    // 48 has to stay equal to the thumbnail side used by the model's cards.
    m_vignettes = new ChargeurVignettes(m_services.images, 48, this);
    m_modele->setVignettes(m_vignettes);
    m_liste->setModele(m_modele);

    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("products-search"));
    m_liste->ajouterEntete(m_recherche);
    m_segments = new FilterChips(QStringLiteral("products-filter-"));
    m_segments->setObjectName(QStringLiteral("products-filters"));
    m_liste->ajouterEntete(m_segments);
    m_cadre->setBody(m_liste);

    auto* ajouter = new QPushButton;
    ajouter->setObjectName(QStringLiteral("products-add"));
    ajouter->setIcon(Glyphes::icone(Glyphes::Glyphe::Plus, Qt::white));
    ajouter->setIconSize(QSize(26, 26));
    ajouter->setFixedSize(ModuleTheme::floatingActionSize, ModuleTheme::floatingActionSize);
    m_cadre->setFloatingActionButton(ajouter);
    m_ajouter = ajouter;
    connect(ajouter, &QPushButton::clicked, this, [this] { ouvrirFormulaire(std::nullopt); });

    connect(m_recherche, &SearchField::texteModifie, this, [this] { appliquerFiltres(); });
    connect(m_segments, &FilterChips::valeurChoisie, this,
            [this](const QVariant& v) { setFiltre(static_cast<FiltreProduit>(v.toInt())); });
    connect(m_liste, &ModelCardListView::reessayer, this, &ProduitsPage::chargerProduits);
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int ligne, const QString& id) {
        // The row number comes from the view, so it is checked against the rows the model has now
        // before being used as an index.
        if (ligne < 0 || ligne >= m_modele->rowCount()) {
            return;
        }
        // A copy, not a reference into the model, because each load replaces the model's list.
        const Produit produit = m_modele->produit(ligne);
        if (id == ProduitsListeModele::idModifier()) {
            ouvrirFormulaire(produit);
        } else if (id == ProduitsListeModele::idSupprimer()) {
            supprimerProduit(produit);
        } else if (id == ProduitsListeModele::idEtiquettes()) {
            imprimerEtiquettes(produit);
        }
    });
    connect(m_liste, &ModelCardListView::carteActivee, this, [this](int ligne) {
        if (ligne >= 0 && ligne < m_modele->rowCount()) {
            ouvrirStatistiques(m_modele->produit(ligne));
        }
    });
    connect(&m_services.securite.session(), &AuthSessionNotifier::changed, this, &ProduitsPage::majDroits);

    layout->addWidget(new PermissionGuard(QStringLiteral("produits.voir"), m_cadre, m_services.securite));
    majDroits();
    connectRetranslation();
    chargerProduits();
}

ProduitsPage::~ProduitsPage() = default;

// Labels and statistics need both a service supplied to the page and the matching right; without
// either one, the label button or the tap on a row is absent. The model ignores unchanged values,
// so running this at every session change costs little.
void ProduitsPage::majDroits() {
    m_ajouter->setVisible(m_services.securite.peut(QStringLiteral("produits.creer")));
    m_modele->setActions(m_services.securite.peut(QStringLiteral("produits.modifier")),
                         m_services.securite.peut(QStringLiteral("produits.supprimer")),
                         m_services.etiquettes &&
                             m_services.securite.peut(QStringLiteral("codes_produits.imprimer")));
    m_modele->setActivable(m_services.statistiques &&
                           m_services.securite.peut(QStringLiteral("finances.statistiques")));
}

void ProduitsPage::retranslate() {
    m_cadre->setTitle(selon("Gestion du stock", "Inventory management"));
    m_recherche->setIndication(selon("Nom, code-barres ou QR Code...", "Name, barcode or QR code..."));
    const QString ajouter = selon("Ajouter un produit", "Add a product");
    m_ajouter->setToolTip(ajouter);
    m_ajouter->setAccessibleName(ajouter);
    m_segments->setOptions(
        {{selon("Actif", "Active"), static_cast<int>(FiltreProduit::actifs)},
         {selon("Inactif", "Inactive"), static_cast<int>(FiltreProduit::inactifs)},
         {selon("Tous", "All"), static_cast<int>(FiltreProduit::tous)},
         {selon("⚠ Stock faible", "⚠ Low stock"), static_cast<int>(FiltreProduit::stockFaible)}});
    // The options have just been replaced by the translated ones, so the chosen segment is set
    // again from m_filtre.
    m_segments->setValeur(static_cast<int>(m_filtre));
    m_liste->vueListe()->setAccessibleName(selon("Produits", "Products"));
    // The loading, empty and error states carry text too, so they are shown again in the new
    // language.
    afficher();
}

// Sets the chips as well as m_filtre, so a call made from code leaves the two in agreement.
void ProduitsPage::setFiltre(FiltreProduit filtre) {
    m_filtre = filtre;
    m_segments->setValeur(static_cast<int>(filtre));
    appliquerFiltres();
}

void ProduitsPage::chargerProduits() {
    // Without the right to view products nothing is read and the current state stays as it is.
    if (!m_services.securite.peut(QStringLiteral("produits.voir"))) {
        return;
    }
    // Both flags change before afficher(), so a retry replaces the error with the loading state at
    // once.
    m_chargement = true;
    m_erreur = false;
    afficher();
    // The work captures only a reference to the product service, not the page's widgets, which
    // belong to the interface thread. The service must outlive the task.
    BackgroundTask::lancer<QList<Produit>>(
        this, [&produits = m_services.produits] { return produits.recupererProduits(); },
        [this](const QList<Produit>& produits) {
            // The model's rows still point into the former list until appliquerFiltres() runs, so
            // both calls stay together in this callback.
            m_modele->setProduits(produits);
            m_chargement = false;
            appliquerFiltres();
        },
        [this](std::exception_ptr erreur) {
            // Shown as the error state with its retry, not as an empty catalogue, and with
            // the reason after the page's own sentence.
            m_erreur = true;
            m_raisonErreur = BackgroundTask::message(erreur);
            m_chargement = false;
            // The model still holds the products of the last successful load, but afficher() tests
            // m_erreur before the row count, so the error is what appears.
            appliquerFiltres();
        });
}

void ProduitsPage::appliquerFiltres() {
    m_modele->appliquerFiltres(m_recherche->text(), m_filtre);
    afficher();
}

// The order of the tests is the priority. Typing in the search during a load also ends here and
// must keep the loading state, and a failed first load has no rows but must not read as an empty
// catalogue.
void ProduitsPage::afficher() {
    if (m_chargement) {
        m_liste->afficherChargement();
    } else if (m_erreur) {
        m_liste->afficherErreur(
            avecRaison(selon("Impossible de charger les produits.", "Unable to load the products."),
                       m_raisonErreur),
            selon("Réessayer", "Retry"));
    } else if (m_modele->rowCount() == 0) {
        m_liste->afficherVide(selon("Aucun produit", "No products"));
    } else {
        m_liste->afficherElements();
    }
}

void ProduitsPage::imprimerEtiquettes(const Produit& produit) {
    if (!m_services.etiquettes)
        return;
    auto* dialogue = new QuantiteEtiquettesDialog(produit.nom, this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ProduitsPage> page(this);
    // The handler holds its own copy of the product, as the caller's reference may be gone when
    // the user answers. The dialog can still be read here because WA_DeleteOnClose deletes it
    // later, from the event loop.
    connect(dialogue, &QDialog::finished, dialogue, [page, dialogue, produit](int r) {
        if (page && r == QDialog::Accepted)
            page->poursuivreEtiquettes(produit, dialogue->texte());
    });
    // open() returns at once, so the rest of the work happens in the handler above.
    dialogue->open();
}

void ProduitsPage::poursuivreEtiquettes(const Produit& produit, const QString& quantite) {
    bool ok = false;
    // toInt() refuses anything but a plain integer: " 12 " gives 12 once trimmed, while an empty
    // text, "12,5" and "1 000" leave `ok` false. Both bounds, 1 and 10000, are accepted.
    const int n = quantite.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 10000) {
        MessageBar::show(this, QStringLiteral("Saisissez un entier entre 1 et 10 000."),
                         MessageBar::Kind::Error);
        return;
    }
    DemandeEtiquettes demande;
    demande.titre = selon("Imprimer les étiquettes", "Print labels");
    demande.reference = produit.nom;
    // Product and quantity are captured by value, so the request does not depend on this call's
    // variables when it is run. It yields a single line for `n` labels, not `n` lines.
    demande.preparer = [produit, n](ImpressionEtiquetteDepuisFluxService& flux) {
        return QList<LigneEtiquetteDepuisDocument>{flux.preparerLigneDocument(produit, n)};
    };
    m_services.etiquettes(this, demande, {});
}

// Checks the service and the right itself, as it can be called without a tap on a row, and returns
// null when either is missing. Outside a navigator the page is returned without being shown.
QWidget* ProduitsPage::ouvrirStatistiques(const Produit& produit) {
    if (!m_services.statistiques || !m_services.securite.peut(QStringLiteral("finances.statistiques"))) {
        return nullptr;
    }
    QWidget* page = m_services.statistiques(produit);
    QPointer<ProduitsPage> pageVivante(this);
    if (Navigator* navigateur = Navigator::of(this)) {
        // The list is read again when the statistics close: the stock may have moved meanwhile.
        navigateur->push(page, [pageVivante](const QVariant&) {
            if (pageVivante) {
                pageVivante->chargerProduits();
            }
        });
    }
    return page;
}

// An empty `produit` opens the form for a new product, as the add button does; otherwise the form
// receives the product to edit.
AjouterProduitPage* ProduitsPage::ouvrirFormulaire(const std::optional<Produit>& produit) {
    auto* formulaire = new AjouterProduitPage(m_services, produit);
    QPointer<ProduitsPage> pageVivante(this);
    // Outside a navigator the form is the caller's to show.
    if (Navigator* navigateur = Navigator::of(this)) {
        navigateur->push(formulaire, [pageVivante](const QVariant& resultat) {
            // An invalid result means the form closed without returning anything, so the list is
            // not read again. Statistics differ: closing them always reloads.
            if (pageVivante && resultat.isValid()) {
                pageVivante->chargerProduits();
            }
        });
    }
    return formulaire;
}

// Asks first, deletes in the background, then reloads the catalogue instead of removing the row
// locally. On failure the reason is shown and the list stays as it was.
void ProduitsPage::supprimerProduit(const Produit& produit) {
    QPointer<ProduitsPage> pageVivante(this);
    ConfirmationDialog* dialogue = ConfirmationDialog::demander(
        this, QStringLiteral("Confirmation"),
        selon("Voulez-vous supprimer ", "Do you want to delete ") + produit.nom + selon(" ?", "?"),
        selon("Supprimer", "Delete"), selon("Annuler", "Cancel"), [pageVivante, produit](bool oui) {
            // The answer may come after the page is gone, hence the QPointer. A product without an
            // id has nothing to delete by, so a yes does nothing for it.
            if (!pageVivante || !oui || !produit.id) {
                return;
            }
            ProduitsPage* page = pageVivante;
            BackgroundTask::lancer(
                page,
                [&produits = page->m_services.produits, id = *produit.id] { produits.supprimerProduit(id); },
                [page, nom = produit.nom] {
                    // The reload only starts here, so the message can appear while the list still
                    // shows its loading state.
                    page->chargerProduits();
                    MessageBar::show(page, nom + selon(" supprimé", " deleted"), MessageBar::Kind::Success);
                },
                [page](std::exception_ptr erreur) { MessageBar::showFailure(page, {}, erreur); });
        });
    if (dialogue) {
        dialogue->setObjectName(QStringLiteral("product-delete-confirmation"));
        dialogue->boutonConfirmer()->setCouleurs(QColor::fromRgb(ModuleTheme::error), Qt::white);
    }
}

} // namespace zelvan
