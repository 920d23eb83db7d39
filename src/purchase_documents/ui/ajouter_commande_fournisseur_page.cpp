/*
 * Fills and saves the draft of a purchase order, starting from a stored draft, a restocking
 * proposal or an empty form. appliquer turns the loaded order or the proposal into lines that
 * carry their product when it is still known, plus its name, code and unit. Lines are not editable
 * in place: ajouter appends, retirer removes, and afficherLignes redraws the list after each
 * change. enregistrer converts the lines into order lines and lets the service create or modify
 * the draft in a task.
 */
#include "purchase_documents/ui/ajouter_commande_fournisseur_page.h"

#include "catalogue/ui/produits_liste_modele.h"
#include "core/horloge.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/ui/cadre_formulaire_document_achat.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/styled_label.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

// Stays empty for a new order. A proposal is not part of the load, as the page holds it from
// construction.
struct AjouterCommandeFournisseurPage::Chargement : LectureFormulaireAchat {
    std::optional<CommandeFournisseurComplete> commande;
};

// If both an order id and a proposal are given, the loaded order wins, because appliquer looks at
// the proposal only when no order was read.
AjouterCommandeFournisseurPage::AjouterCommandeFournisseurPage(
    ServicesPagesDocumentsAchat services, std::optional<qint64> commandeId,
    std::optional<AssistantZelvanPreparationReapprovisionnement> proposition, QWidget* parent)
    : FormulaireDocumentAchatPage(services, QStringLiteral("commande-fournisseur-form-page"),
                                  QStringLiteral("order-form"), FiltreProduit::actifs, parent),
      m_commandeId(commandeId), m_proposition(std::move(proposition)) {
    using C = CadreFormulaireDocumentAchat;
    connect(m_fournisseur, &SelectField::valeurChoisie, this, [this] { majEtat(); });
    m_livraison = new ChampDate(false);
    m_livraison->setObjectName(QStringLiteral("order-form-delivery"));
    m_champs->addWidget(m_livraison);
    m_remise = C::champ(QStringLiteral("order-form-line-discount"), QStringLiteral("0"));
    ajouterSaisieProduit(m_champs, {m_remise});
    ajouterBoutonAjout(m_champs, [this] { ajouter(); });
    ajouterZoneLignes();
    m_remiseGlobale = C::champ(QStringLiteral("order-form-discount"), QStringLiteral("0"));
    m_champs->addWidget(m_remiseGlobale);
    ajouterObservations();
    terminerFormulaire(C::boutonEnregistrer(QStringLiteral("order-form-save")));
}

AjouterCommandeFournisseurPage::~AjouterCommandeFournisseurPage() = default;

void AjouterCommandeFournisseurPage::charger() {
    const std::optional<qint64> id = m_commandeId;
    lire<Chargement>(
        [id](Chargement& c, const ServicesPagesDocumentsAchat& s) {
            if (id)
                c.commande = s.commandes.recupererParId(*id);
        },
        [this](const Chargement& c) { appliquer(c); });
}

// Replaces the lines with the loaded ones, so a reload drops changes that were not saved. The
// lines are filled before retranslate, which draws them.
void AjouterCommandeFournisseurPage::appliquer(const Chargement& c) {
    m_lignes.vider();
    // Returns a copy of the loaded product, or nothing when it is no longer in the list. The early
    // return matters because two empty optionals compare equal, so an empty id could match a
    // product without one.
    const auto produitDe = [this](std::optional<qint64> id) -> std::optional<Produit> {
        if (!id)
            return std::nullopt;
        for (const Produit& p : m_produits)
            if (p.id == id)
                return p;
        return std::nullopt;
    };
    std::optional<qint64> fournisseur;
    if (c.commande) {
        const CommandeFournisseur& commande = c.commande->commande;
        fournisseur = commande.fournisseurId;
        m_livraison->setDate(commande.dateLivraisonPrevue
                                 ? std::optional<QDate>(commande.dateLivraisonPrevue->date())
                                 : std::nullopt);
        m_remiseGlobale->setText(DisplayFormats::saisie(commande.remise));
        m_observations->setText(commande.observations);
        for (const auto& l : c.commande->lignes) {
            Ligne ligne;
            ligne.produit = produitDe(l.produitId);
            // The names stored with the order are kept beside the product, so a line whose product
            // is gone can still be shown and saved.
            ligne.nom = l.produitNomHistorique;
            ligne.code = l.codeProduitHistorique;
            ligne.unite = l.uniteHistorique;
            ligne.quantite = l.quantite;
            ligne.prix = l.prixAchatPrevu;
            ligne.remise = l.remise;
            m_lignes.reprendre(ligne);
        }
    } else if (m_proposition) {
        fournisseur = m_proposition->fournisseurCommunId();
        for (const auto& l : m_proposition->lignes) {
            // The proposal is checked against the products just loaded: an unknown or inactive
            // product, or a suggestion of 0 or less, gives no line.
            const auto produit = produitDe(l.produitId);
            if (!produit || !produit->actif || l.quantiteSuggeree <= 0)
                continue;
            Ligne ligne;
            ligne.produit = produit;
            ligne.nom = produit->nom;
            ligne.code = produit->codeBarres;
            ligne.unite = produit->unite;
            ligne.quantite = static_cast<double>(l.quantiteSuggeree);
            ligne.prix = l.prixAchat;
            m_lignes.reprendre(ligne);
        }
    }
    retranslate();
    // The supplier is chosen once its entries exist; one no longer in the directory leaves
    // the choice empty, and the form cannot be saved.
    bool connu = false;
    for (const Fournisseur& f : m_fournisseurs)
        connu = connu || (fournisseur && f.id == fournisseur);
    // connu can only be true when fournisseur holds a value, which makes the dereference valid.
    m_fournisseur->setValeur(connu ? QVariant(*fournisseur) : QVariant());
    afficherLignes();
    majEtat();
}

void AjouterCommandeFournisseurPage::retranslate() {
    retraduireCadre(m_commandeId ? selon("Modifier le bon de commande", "Edit purchase order")
                                 : selon("Nouveau bon de commande", "New purchase order"),
                    selon("Ajouter le produit", "Add product"));
    CadreFormulaireDocumentAchat::proposerFournisseurs(*m_fournisseur, m_fournisseurs,
                                                       m_fournisseur->valeur());
    m_livraison->setLibelle(selon("Date prévue de livraison", "Expected delivery date"));
    m_livraison->activerCalendrier(selon("Date prévue de livraison", "Expected delivery date"));
    m_prix->setLibelle(QStringLiteral("Prix d’achat prévu"));
    m_remise->setLibelle(QStringLiteral("Remise ligne"));
    m_remiseGlobale->setLibelle(QStringLiteral("Remise globale"));
    afficherLignes();
    majEtat();
}

void AjouterCommandeFournisseurPage::majEtat() {
    const bool occupe = suivreEtat(true);
    const QDate aujourdhui = m_services.horloge.aujourdhui();
    // The range is computed again at each update, so its start follows the current day while the
    // form stays open.
    m_livraison->setPlage(aujourdhui, aujourdhui.addDays(3650));
    // An existing order keeps its supplier: modifierBrouillon has no parameter for it, so a new
    // choice would be lost.
    m_fournisseur->setEnabled(!m_commandeId && !occupe);
    // Without the purchase-price right the planned prices stay out of sight.
    m_prix->setVisible(m_prixVisibles);
    m_remise->setVisible(m_prixVisibles);
    m_remiseGlobale->setVisible(m_prixVisibles);
    // The visible text changes during a save, while the accessible name stays the same.
    m_enregistrer->setText(occupe ? selon("Enregistrement…", "Saving…") : selon("Enregistrer", "Save"));
    m_enregistrer->setAccessibleName(selon("Enregistrer", "Save"));
}

void AjouterCommandeFournisseurPage::ajouter() {
    const SaisieProduit saisie = saisieProduit();
    // A line discount that cannot be read counts as 0 here, unlike the global discount in
    // enregistrer.
    const double remise = AffichageDocumentsAchat::lire(m_remise->text()).value_or(0.0);
    // Each entry is a line of its own, a product already ordered included.
    if (!saisie.complete() ||
        !m_lignes.ajouterSaisie(*saisie.produit, *saisie.quantite, *saisie.prix, remise).accepte()) {
        MessageBar::show(this, messageEntreeInvalide(), MessageBar::Kind::Error);
        return;
    }
    // Reached only after the line was accepted; a refused entry stays in the fields so that it can
    // be corrected.
    viderSaisieProduit();
    m_remise->setText(QStringLiteral("0"));
    afficherLignes();
    majEtat();
}

// The line record judges the index and a refused removal changes nothing. The redraw is needed
// because each remove button holds the position its line had when drawn.
void AjouterCommandeFournisseurPage::retirer(int index) {
    if (enregistrementEnCours() || !m_lignes.retirer(index).accepte())
        return;
    afficherLignes();
}

void AjouterCommandeFournisseurPage::afficherLignes() {
    viderLignes();
    for (int i = 0; i < m_lignes.taille(); ++i) {
        const Ligne& l = m_lignes.at(i);
        QList<QWidget*> details;
        if (!l.produit)
            details << new StyledLabel(selon("Produit supprimé", "Deleted product"),
                                       StyledLabel::Role::Erreur);
        // Quantity 3, price 20 and discount 5 read as 3 × 20 − 5; without the right to see prices
        // only the quantity is shown.
        QString detail = DisplayFormats::decimal(l.quantite);
        if (m_prixVisibles)
            detail += QStringLiteral(" × ") + DisplayFormats::decimal(l.prix) + QStringLiteral(" − ") +
                      DisplayFormats::decimal(l.remise);
        details << new StyledLabel(detail, StyledLabel::Role::Secondaire);
        QToolButton* retirer = CadreFormulaireDocumentAchat::boutonRetirer(
            QStringLiteral("order-form-line-delete-%1").arg(i), selon("Retirer", "Remove"));
        // The local button hides the method of the same name, hence the this->.
        connect(retirer, &QToolButton::clicked, this, [this, i] { this->retirer(i); });
        m_layoutLignes->addWidget(CadreFormulaireDocumentAchat::carteLigne(
            QStringLiteral("order-form-line-%1").arg(i), l.nom, details, retirer));
    }
}

// Does nothing while a save or a load is under way, or when the supplier or the lines are missing.
void AjouterCommandeFournisseurPage::enregistrer() {
    const auto fournisseur = fournisseurChoisi();
    if (m_sauvegarde->enCours() || m_chargement || !fournisseur || m_lignes.estVide())
        return;
    // With prices visible, a global discount that cannot be read is sent as -1, so a typing error
    // does not pass for no discount. With prices hidden the user cannot correct the field, so the
    // fallback is 0.
    const double remise = m_prixVisibles
                              ? AffichageDocumentsAchat::lire(m_remiseGlobale->text()).value_or(-1.0)
                              : AffichageDocumentsAchat::lire(m_remiseGlobale->text()).value_or(0.0);
    QList<CommandeFournisseurLigne> lignes;
    for (int i = 0; i < m_lignes.taille(); ++i) {
        const Ligne& l = m_lignes.at(i);
        CommandeFournisseurLigne c;
        // A new order has no id yet, so its lines carry 0.
        c.commandeFournisseurId = m_commandeId.value_or(0);
        c.produitId = l.produit ? l.produit->id : std::nullopt;
        // A known product gives its present name, code and unit, so saving an edited draft
        // refreshes them. A deleted product keeps the values loaded with the order.
        c.produitNomHistorique = l.produit ? l.produit->nom : l.nom;
        c.codeProduitHistorique = l.produit ? l.produit->codeBarres : l.code;
        c.uniteHistorique = l.produit ? l.produit->unite : l.unite;
        c.quantite = l.quantite;
        c.prixAchatPrevu = l.prix;
        c.remise = l.remise;
        // The discount is an amount taken once from the whole line, not per unit and not a
        // percentage: 3 × 20 − 5 gives 55.
        c.totalLigne = l.quantite * l.prix - l.remise;
        // The position in the list, counted from 0, so gaps left by removed lines disappear on
        // save.
        c.ordre = i;
        lignes << c;
    }
    const auto date = m_livraison->date();
    // The chosen day becomes local midnight; no date stays empty.
    const std::optional<QDateTime> livraison =
        date ? std::optional<QDateTime>(QDateTime(*date, QTime(0, 0), Qt::LocalTime)) : std::nullopt;
    const QString observations = m_observations->text();
    const std::optional<qint64> id = m_commandeId;
    const qint64 fournisseurId = *fournisseur;
    CommandeFournisseurService& service = m_services.commandes;
    // Everything but the service is captured by value, so the task does not read the page's
    // fields. The service is held by reference and must outlive the task.
    m_sauvegarde->lancerEnTache<bool>(
        [&service, id, fournisseurId, lignes, livraison, observations, remise] {
            if (id)
                service.modifierBrouillon(*id, livraison, lignes, observations, remise);
            else
                service.creerBrouillon(livraison, fournisseurId, lignes, observations, remise);
            return true;
        },
        [](const bool&) -> EnregistrementFormulaire::Issue { return QVariant(true); });
}

} // namespace zelvan
