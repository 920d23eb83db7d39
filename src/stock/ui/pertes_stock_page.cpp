/*
 * Shows the recorded losses as cards, with a summary of their number and total value and chips
 * that filter by type. A chosen chip goes through changerFiltre() to charger(), which reads the
 * whole filtered list on a worker and hands it to the model. afficher() then recomputes the
 * summary from the model's rows and picks the list's state. Rights are asked for again at each
 * display, so a session change needs a redraw but no new read.
 */
#include "stock/ui/pertes_stock_page.h"

#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "stock/perte_stock_service.h"
#include "stock/ui/affichage_lots.h"
#include "stock/ui/pertes_modele.h"
#include "stock/ui/vue_icone_stock.h"
#include "ui/feedback/detail_dialog.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zelvan {

PertesStockPage::PertesStockPage(PerteStockService& pertes, SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_pertes(pertes), m_securite(securite) {
    setObjectName(QStringLiteral("pertes-stock-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView;
    m_liste->setObjectName(QStringLiteral("losses-list"));
    m_modele = new PertesModele(this);
    m_liste->setModele(m_modele);

    auto* resume = new Card;
    resume->setObjectName(QStringLiteral("losses-summary"));
    resume->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    resume->contenu()->setContentsMargins(16, 14, 16, 14);
    auto* ligne = new QHBoxLayout;
    ligne->setSpacing(12);
    auto* icone = new VueIconeStock(Glyphes::Glyphe::ArgentBarre, 26);
    icone->setCouleur(AffichageLots::rouge());
    ligne->addWidget(icone, 0, Qt::AlignVCenter);
    m_compte = new StyledLabel;
    m_compte->setObjectName(QStringLiteral("losses-count"));
    m_compte->setTaille(12.5, QFont::DemiBold);
    ligne->addWidget(m_compte, 1);
    m_total = new StyledLabel;
    m_total->setObjectName(QStringLiteral("losses-total"));
    m_total->setTaille(13, QFont::Bold);
    m_total->setCouleurFixe(AffichageLots::rouge());
    ligne->addWidget(m_total, 0, Qt::AlignRight | Qt::AlignVCenter);
    resume->contenu()->addLayout(ligne);
    m_liste->ajouterEntete(resume);

    m_chips = new FilterChips(QStringLiteral("losses-filter-"));
    m_chips->setObjectName(QStringLiteral("losses-filter"));
    m_liste->ajouterEntete(m_chips);
    // Chip values are ints: -1 stands for all types and becomes an empty filter, while other
    // values are cast back to the enum. This needs the enum's own values to stay at 0 or above.
    connect(m_chips, &FilterChips::valeurChoisie, this, [this](const QVariant& valeur) {
        const int v = valeur.toInt();
        changerFiltre(v < 0 ? std::nullopt : std::optional<TypePerteStock>(static_cast<TypePerteStock>(v)));
    });
    connect(m_liste, &ModelCardListView::carteActivee, this, [this](int l) { detail(l); });
    // Another session may have other rights. retranslate() passes the current right to the model
    // and redraws the summary, so lost values appear or disappear without a reload.
    connect(&m_securite.session(), &AuthSessionNotifier::changed, this, [this] { retranslate(); });
    m_cadre->setBody(m_liste);

    layout->addWidget(new PermissionGuard(QStringLiteral("pertes.voir"), m_cadre, m_securite));
    // Comes after the widgets are built, since retranslate() uses the scaffold, the chips, the
    // model and the summary labels.
    connectRetranslation();
    charger();
}

// One test for the cards, the total and the dialog's value row, so the three agree on who may see
// lost values.
bool PertesStockPage::voitValeur() const {
    return m_securite.peut(QStringLiteral("finances.valeur_stock"));
}

void PertesStockPage::retranslate() {
    m_cadre->setTitle(
        selon(QStringLiteral("Pertes et destructions"), QStringLiteral("Losses and destructions")));
    m_chips->setOptions({{selon(QStringLiteral("Tous"), QStringLiteral("All")), -1},
                         {AffichageLots::libelleTypePerte(TypePerteStock::peremption),
                          static_cast<int>(TypePerteStock::peremption)},
                         {AffichageLots::libelleTypePerte(TypePerteStock::destruction),
                          static_cast<int>(TypePerteStock::destruction)}});
    m_chips->setLibelles({selon(QStringLiteral("Tous"), QStringLiteral("All")),
                          AffichageLots::libelleTypePerte(TypePerteStock::peremption),
                          AffichageLots::libelleTypePerte(TypePerteStock::destruction)});
    // The selection is set again from m_filtre once the options have been replaced, with the same
    // -1 for no filter as in the chip handler.
    m_chips->setValeur(m_filtre ? static_cast<int>(*m_filtre) : -1);
    // The cards hold translated words, so the model is reset before the page is drawn again. The
    // losses themselves do not depend on the language and are not read again.
    m_modele->rafraichir(voitValeur());
    afficher();
}

// The chip is set here as well, so that a call from elsewhere than the chips still leaves the
// selected chip matching the filter.
void PertesStockPage::changerFiltre(std::optional<TypePerteStock> type) {
    m_filtre = type;
    m_chips->setValeur(m_filtre ? static_cast<int>(*m_filtre) : -1);
    charger();
}

// Reads the losses for the current filter. An error left by an earlier read is not cleared here:
// afficher() tests m_chargement first, so it stays hidden during the load, and the callbacks then
// set m_erreur to match the outcome.
void PertesStockPage::charger() {
    m_chargement = true;
    afficher();
    PerteStockService& pertes = m_pertes;
    // Copied for the worker, so a chip chosen during the read does not change the filter of the
    // read under way.
    const std::optional<TypePerteStock> filtre = m_filtre;
    m_lecture.lancer<QList<PerteStock>>(
        this, [&pertes, filtre] { return pertes.recupererPertes(filtre); },
        [this](const QList<PerteStock>& lues) {
            // The right is asked for when the rows arrive, not when the read starts, so a session
            // that changed in between is taken into account. The model is filled before
            // afficher(), which counts and sums its rows.
            m_modele->remplacer(lues, voitValeur());
            m_erreur = false;
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr) {
            // The previous list stays: the summary still describes it.
            m_erreur = true;
            m_chargement = false;
            afficher();
        });
}

// Redraws the summary, then shows one list state: loading, error, empty or cards, in that order.
// The summary is computed from the rows held by the model, so during a reload it still describes
// the previous list.
void PertesStockPage::afficher() {
    const qsizetype n = m_modele->pertes().size();
    m_compte->setText(n == 0   ? selon(QStringLiteral("Aucune opération"), QStringLiteral("No operations"))
                      : n == 1 ? selon(QStringLiteral("1 opération"), QStringLiteral("1 operation"))
                               : QString::number(n) +
                                     selon(QStringLiteral(" opérations"), QStringLiteral(" operations")));
    // The total adds up the rows on display, so it follows the filter: losses of 12.5 and 7.5 give
    // 20. With no rows it is 0.
    double somme = 0;
    for (const PerteStock& perte : m_modele->pertes()) {
        somme += perte.valeurPerte;
    }
    m_total->setText(AffichageLots::montant(somme));
    // The amount is hidden without the right to stock values, while the number of operations stays
    // visible.
    m_total->setVisible(voitValeur());
    if (m_chargement) {
        m_liste->afficherChargement();
    } else if (m_erreur) {
        m_liste->afficherErreur(selon(QStringLiteral("Impossible de charger l’historique des pertes."),
                                      QStringLiteral("Unable to load the loss history.")),
                                selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")));
    } else if (n == 0) {
        m_liste->afficherVide(
            selon(QStringLiteral("Aucune perte enregistrée."), QStringLiteral("No losses recorded.")));
    } else {
        m_liste->afficherElements();
    }
}

// Opens the detail of a row, or returns null when the row is outside the model. The dialog is
// deleted on closing, so the returned pointer is valid only until then.
DetailDialog* PertesStockPage::detail(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount()) {
        return nullptr;
    }
    // A reference into the model's list, which a reload replaces. It is used only while the rows
    // are being filled in and must not be kept for later, for example in a handler of the dialog.
    const PerteStock& perte = m_modele->pertes().at(ligne);
    auto* dialogue = new DetailDialog(perte.reference, this);
    dialogue->setObjectName(QStringLiteral("loss-detail"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->ajouterLigne(selon(QStringLiteral("Produit"), QStringLiteral("Product")), perte.produitNom);
    dialogue->ajouterLigne(selon(QStringLiteral("Lot"), QStringLiteral("Batch")), perte.numeroLot);
    dialogue->ajouterLigne(QStringLiteral("Type"), AffichageLots::libelleTypePerte(perte.type));
    dialogue->ajouterLigne(selon(QStringLiteral("Quantité"), QStringLiteral("Quantity")),
                           AffichageLots::quantite(perte.quantite));
    // Unit cost and lost value depend on two separate rights, so a user may see one row, both or
    // neither. A missing right leaves the row out instead of showing it blank.
    if (m_securite.peut(QStringLiteral("finances.prix_achat"))) {
        dialogue->ajouterLigne(selon(QStringLiteral("Coût unitaire"), QStringLiteral("Unit cost")),
                               AffichageLots::montant(perte.coutUnitaire));
    }
    if (voitValeur()) {
        dialogue->ajouterLigne(selon(QStringLiteral("Valeur perdue"), QStringLiteral("Lost value")),
                               AffichageLots::montant(perte.valeurPerte));
    }
    dialogue->ajouterLigne(selon(QStringLiteral("Motif"), QStringLiteral("Reason")), perte.motif);
    dialogue->ajouterLigne(
        selon(QStringLiteral("Observation / preuve"), QStringLiteral("Observation / proof")),
        perte.observation.isEmpty() ? selon(QStringLiteral("Non renseignée"), QStringLiteral("Not provided"))
                                    : perte.observation);
    dialogue->ajouterLigne(selon(QStringLiteral("Utilisateur"), QStringLiteral("User")),
                           perte.utilisateur.isEmpty()
                               ? selon(QStringLiteral("Non renseigné"), QStringLiteral("Not provided"))
                               : perte.utilisateur);
    dialogue->ajouterLigne(QStringLiteral("Date"), AffichageLots::dateHeure(perte.dateCreation));
    dialogue->setLibelleFermer(selon(QStringLiteral("Fermer"), QStringLiteral("Close")));
    dialogue->open();
    return dialogue;
}

} // namespace zelvan
