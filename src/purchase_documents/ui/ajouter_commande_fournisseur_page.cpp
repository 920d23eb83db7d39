#include "purchase_documents/ui/ajouter_commande_fournisseur_page.h"

#include "catalogue/produit_service.h"
#include "catalogue/ui/produits_liste_modele.h"
#include "core/horloge.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/ui/cadre_formulaire_document_achat.h"
#include "purchasing/fournisseur_service.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/responsive_row.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
} // namespace

struct AjouterCommandeFournisseurPage::Chargement : LectureFormulaireAchat {
    std::optional<CommandeFournisseurComplete> commande;
};

AjouterCommandeFournisseurPage::AjouterCommandeFournisseurPage(
    ServicesPagesDocumentsAchat services, std::optional<qint64> commandeId,
    std::optional<AssistantZelvanPreparationReapprovisionnement> proposition, QWidget* parent)
    : Page(parent), m_services(services), m_commandeId(commandeId), m_proposition(std::move(proposition)) {
    setObjectName(QStringLiteral("commande-fournisseur-form-page"));
    using C = CadreFormulaireDocumentAchat;
    C cadre = C::ouvrir(this);
    m_cadre = cadre.cadre;
    m_formulaire = cadre.formulaire;
    QVBoxLayout* ff = cadre.champs;
    m_fournisseur = new SelectField;
    m_fournisseur->setObjectName(QStringLiteral("order-form-supplier"));
    connect(m_fournisseur, &SelectField::valeurChoisie, this, [this] { majEtat(); });
    ff->addWidget(m_fournisseur);
    m_livraison = new ChampDate(false);
    m_livraison->setObjectName(QStringLiteral("order-form-delivery"));
    ff->addWidget(m_livraison);

    m_produit = C::boutonContour(QStringLiteral("order-form-product"), G::Recherche);
    connect(m_produit, &QPushButton::clicked, this, &AjouterCommandeFournisseurPage::ouvrirChoixProduit);
    ff->addWidget(m_produit);
    auto* champs = new ResponsiveRow(430);
    m_quantite = C::champ(QStringLiteral("order-form-quantity"), QStringLiteral("1"));
    m_prix = C::champ(QStringLiteral("order-form-price"));
    m_remise = C::champ(QStringLiteral("order-form-line-discount"), QStringLiteral("0"));
    champs->ajouter(m_quantite);
    champs->ajouter(m_prix);
    champs->ajouter(m_remise);
    ff->addWidget(champs);
    m_ajouter = C::boutonContour(QStringLiteral("order-form-add"), G::Plus);
    connect(m_ajouter, &QPushButton::clicked, this, &AjouterCommandeFournisseurPage::ajouter);
    ff->addWidget(m_ajouter);
    m_zoneLignes = C::zoneLignes(QStringLiteral("order-form-lines"), m_layoutLignes);
    ff->addWidget(m_zoneLignes);
    m_remiseGlobale = C::champ(QStringLiteral("order-form-discount"), QStringLiteral("0"));
    ff->addWidget(m_remiseGlobale);
    m_observations = C::observations(QStringLiteral("order-form-notes"));
    ff->addWidget(m_observations);
    m_enregistrer = C::boutonEnregistrer(QStringLiteral("order-form-save"));
    connect(m_enregistrer, &QPushButton::clicked, this, &AjouterCommandeFournisseurPage::enregistrer);
    ff->addWidget(m_enregistrer);
    m_sauvegarde = cadre.fermer(
        QStringLiteral("order-form"), [this] { charger(); }, *m_enregistrer, [this] { majEtat(); });
    m_squelette = cadre.squelette;
    connectRetranslation();
    charger();
}

AjouterCommandeFournisseurPage::~AjouterCommandeFournisseurPage() = default;

void AjouterCommandeFournisseurPage::charger() {
    CommandeFournisseurService& commandes = m_services.commandes;
    // A copy of the references: the read may outlive the page.
    const ServicesPagesDocumentsAchat s = m_services;
    const std::optional<qint64> id = m_commandeId;
    CadreFormulaireDocumentAchat::lire<Chargement>(
        this, m_chargement, m_erreur, [this] { majEtat(); },
        [&commandes, s, id] {
            Chargement c;
            c.lireBase(s.fournisseurs, s.produits, s.autorisations);
            if (id)
                c.commande = commandes.recupererParId(*id);
            return c;
        },
        [this](const Chargement& c) { appliquer(c); });
}

void AjouterCommandeFournisseurPage::appliquer(const Chargement& c) {
    m_fournisseurs = c.fournisseurs;
    m_produits = c.produits;
    m_prixVisibles = c.prixVisibles;
    m_lignes.vider();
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
        m_fournisseurEdite = commande.fournisseurId;
        m_livraison->setDate(commande.dateLivraisonPrevue
                                 ? std::optional<QDate>(commande.dateLivraisonPrevue->date())
                                 : std::nullopt);
        m_remiseGlobale->setText(DisplayFormats::saisie(commande.remise));
        m_observations->setText(commande.observations);
        for (const auto& l : c.commande->lignes) {
            Ligne ligne;
            ligne.produit = produitDe(l.produitId);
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
    m_chargement = false;
    retranslate();
    // The supplier is chosen once its entries exist; one no longer in the directory leaves
    // the choice empty, and the form cannot be saved.
    bool connu = false;
    for (const Fournisseur& f : m_fournisseurs)
        connu = connu || (fournisseur && f.id == fournisseur);
    m_fournisseur->setValeur(connu ? QVariant(*fournisseur) : QVariant());
    afficherLignes();
    majEtat();
}

std::optional<qint64> AjouterCommandeFournisseurPage::fournisseurChoisi() const {
    return CadreFormulaireDocumentAchat::fournisseurChoisi(*m_fournisseur);
}

void AjouterCommandeFournisseurPage::retranslate() {
    m_cadre->setTitle(m_commandeId ? selon("Modifier le bon de commande", "Edit purchase order")
                                   : selon("Nouveau bon de commande", "New purchase order"));
    CadreFormulaireDocumentAchat::proposerFournisseurs(*m_fournisseur, m_fournisseurs,
                                                       m_fournisseur->valeur());
    m_fournisseur->setLibelle(selon("Fournisseur", "Supplier"));
    m_livraison->setLibelle(selon("Date prévue de livraison", "Expected delivery date"));
    m_livraison->activerCalendrier(selon("Date prévue de livraison", "Expected delivery date"));
    m_quantite->setLibelle(QStringLiteral("Quantité"));
    m_prix->setLibelle(QStringLiteral("Prix d’achat prévu"));
    m_remise->setLibelle(QStringLiteral("Remise ligne"));
    m_ajouter->setText(selon("Ajouter le produit", "Add product"));
    m_ajouter->setAccessibleName(m_ajouter->text());
    m_remiseGlobale->setLibelle(QStringLiteral("Remise globale"));
    m_observations->setLibelle(QStringLiteral("Observations"));
    afficherLignes();
    majEtat();
}

void AjouterCommandeFournisseurPage::majEtat() {
    const bool occupe = m_sauvegarde && m_sauvegarde->enCours();
    // A form has no "not found": a record that cannot be read is the read's failure.
    m_squelette->suivre(m_chargement, m_erreur, !m_chargement && !m_erreur, {});
    const QDate aujourdhui = m_services.horloge.aujourdhui();
    m_livraison->setPlage(aujourdhui, aujourdhui.addDays(3650));
    m_fournisseur->setEnabled(!m_commandeId && !occupe);
    // Without the purchase-price right the planned prices stay out of sight.
    m_prix->setVisible(m_prixVisibles);
    m_remise->setVisible(m_prixVisibles);
    m_remiseGlobale->setVisible(m_prixVisibles);
    CadreFormulaireDocumentAchat::libellerProduit(*m_produit, m_produits, m_produitId, true);
    m_enregistrer->setText(occupe ? selon("Enregistrement…", "Saving…") : selon("Enregistrer", "Save"));
    m_enregistrer->setAccessibleName(selon("Enregistrer", "Save"));
    m_enregistrer->setEnabled(!occupe);
}

void AjouterCommandeFournisseurPage::ouvrirChoixProduit() {
    if (!m_chargement)
        CadreFormulaireDocumentAchat::ouvrirChoixProduit(this, m_produits, FiltreProduit::actifs,
                                                         [this](qint64 id) { choisirProduit(id); });
}

void AjouterCommandeFournisseurPage::choisirProduit(qint64 produitId) {
    CadreFormulaireDocumentAchat::prendreProduit(m_produits, produitId, m_produitId, *m_prix);
    majEtat();
}

void AjouterCommandeFournisseurPage::ajouter() {
    const std::optional<Produit> produit = produitParmi(m_produits, m_produitId);
    const auto quantite = AffichageDocumentsAchat::lire(m_quantite->text());
    const std::optional<double> prix =
        CadreFormulaireDocumentAchat::prixDeLaLigne(m_prixVisibles, *m_prix, produit);
    const double remise = AffichageDocumentsAchat::lire(m_remise->text()).value_or(0.0);
    // Each entry is a line of its own, a product already ordered included.
    if (!produit || !quantite || !prix ||
        !m_lignes.ajouterSaisie(*produit, quantite.value_or(0), prix.value_or(0), remise).accepte()) {
        MessageBar::show(this, messageEntreeInvalide(), MessageBar::Kind::Error);
        return;
    }
    m_produitId.reset();
    m_quantite->setText(QStringLiteral("1"));
    m_prix->setText(QString());
    m_remise->setText(QStringLiteral("0"));
    afficherLignes();
    majEtat();
}

void AjouterCommandeFournisseurPage::retirer(int index) {
    if ((m_sauvegarde && m_sauvegarde->enCours()) || !m_lignes.retirer(index).accepte())
        return;
    afficherLignes();
}

void AjouterCommandeFournisseurPage::afficherLignes() {
    while (QLayoutItem* item = m_layoutLignes->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_lignes.taille(); ++i) {
        const Ligne& l = m_lignes.at(i);
        QList<QWidget*> details;
        if (!l.produit)
            details << new StyledLabel(selon("Produit supprimé", "Deleted product"),
                                       StyledLabel::Role::Erreur);
        QString detail = DisplayFormats::decimal(l.quantite);
        if (m_prixVisibles)
            detail += QStringLiteral(" × ") + DisplayFormats::decimal(l.prix) + QStringLiteral(" − ") +
                      DisplayFormats::decimal(l.remise);
        details << new StyledLabel(detail, StyledLabel::Role::Secondaire);
        QToolButton* retirer = CadreFormulaireDocumentAchat::boutonRetirer(
            QStringLiteral("order-form-line-delete-%1").arg(i), selon("Retirer", "Remove"));
        connect(retirer, &QToolButton::clicked, this, [this, i] { this->retirer(i); });
        m_layoutLignes->addWidget(CadreFormulaireDocumentAchat::carteLigne(
            QStringLiteral("order-form-line-%1").arg(i), l.nom, details, retirer));
    }
}

void AjouterCommandeFournisseurPage::enregistrer() {
    const auto fournisseur = fournisseurChoisi();
    if (m_sauvegarde->enCours() || m_chargement || !fournisseur || m_lignes.estVide())
        return;
    const double remise = m_prixVisibles
                              ? AffichageDocumentsAchat::lire(m_remiseGlobale->text()).value_or(-1.0)
                              : AffichageDocumentsAchat::lire(m_remiseGlobale->text()).value_or(0.0);
    QList<CommandeFournisseurLigne> lignes;
    for (int i = 0; i < m_lignes.taille(); ++i) {
        const Ligne& l = m_lignes.at(i);
        CommandeFournisseurLigne c;
        c.commandeFournisseurId = m_commandeId.value_or(0);
        c.produitId = l.produit ? l.produit->id : std::nullopt;
        c.produitNomHistorique = l.produit ? l.produit->nom : l.nom;
        c.codeProduitHistorique = l.produit ? l.produit->codeBarres : l.code;
        c.uniteHistorique = l.produit ? l.produit->unite : l.unite;
        c.quantite = l.quantite;
        c.prixAchatPrevu = l.prix;
        c.remise = l.remise;
        c.totalLigne = l.quantite * l.prix - l.remise;
        c.ordre = i;
        lignes << c;
    }
    const auto date = m_livraison->date();
    const std::optional<QDateTime> livraison =
        date ? std::optional<QDateTime>(QDateTime(*date, QTime(0, 0), Qt::LocalTime)) : std::nullopt;
    const QString observations = m_observations->text();
    const std::optional<qint64> id = m_commandeId;
    const qint64 fournisseurId = *fournisseur;
    CommandeFournisseurService& service = m_services.commandes;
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
